#include "Form.h"

#include "Texts.h"

#include "fbkit/Client.h"
#include "fbkit/Connect.h"

#include <stdexcept>

namespace denominaciya {

namespace {
// An error whose text is already the whole message for the operator.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
} // namespace

Form::Form(MainView& view) : view_(view) { fbkit::Client::instance(); }

void Form::btnRunClick() {
    // An empty divisor would reach the statements as null and wipe every
    // amount; refuse it before anything is opened.
    const QString divisor = view_.Edit2Text();
    if (divisor.trimmed().isEmpty())
        throw RunError(kDivisorMissing);

    // All three values are read before anything is built, so a value of the
    // wrong type leaves the connection string as it was.
    if (const auto fromSettings = zavron::ConnectSettings::connectionString(kPortRule))
        view_.setE_DBText(*fromSettings);
    const QString charset = zavron::ConnectSettings::charset();

    // A new connection at every run, so a wrong password at one run does not
    // spoil the next.
    fbkit::connectAsSysdba(IBDatabase1, view_.E_DBText().toStdString(), view_.E_PassText().toStdString(),
                           charset.toStdString());

    // Nothing marks a database as denominated, so every run divides again:
    // the operator's answer is the only guard.
    if (!view_.confirm(kConfirm.arg(divisor, view_.E_DBText())))
        return;

    divideAll(divisor.toStdString());
    view_.showMessage(kDone);
}

void Form::divideAll(const std::string& divisor) {
    // All four tables or none: a run that stops half-way would leave some
    // tables divided and others not, and a second run would divide the first
    // ones twice.
    IBTransaction1.start();
    try {
        for (const char* statement : kStatements) {
            IBSQL1.setSql(statement);
            IBSQL1.setParam("zero", fbkit::Value(divisor));
            IBSQL1.open();
        }
    } catch (const std::exception& e) {
        // Work that was never committed does not survive, even when the
        // rollback itself fails because the connection is gone.
        try {
            IBTransaction1.setInactive();
        } catch (const std::exception&) {
        }
        throw RunError(kFailedNothingChanged.arg(QString::fromStdString(e.what())));
    }
    try {
        IBTransaction1.commit();
    } catch (const std::exception& e) {
        // A refused commit leaves the transaction open: rolling it back
        // restores every amount. Only a rollback that the server answered
        // says so: when the connection is gone, the client library ends the
        // transaction on its own side, and the server may or may not have kept
        // the commit.
        const QString serverText = QString::fromStdString(e.what());
        bool rolledBack = false;
        try {
            IBTransaction1.setInactive();
            rolledBack = IBDatabase1.ping();
        } catch (const std::exception&) {
        }
        throw RunError((rolledBack ? kFailedNothingChanged : kCommitUnknown).arg(serverText));
    }
}

} // namespace denominaciya
