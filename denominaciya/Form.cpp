#include "Form.h"

#include "Divisor.h"
#include "Texts.h"

#include "fbkit/Client.h"
#include "fbkit/Connect.h"
#include "fbkit/Messages.h"

#include <QLocale>

#include <stdexcept>

namespace denominaciya {

namespace {
// An error whose text is already the whole message for the operator.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The error's text for the operator: a database failure that the operator can
// act on gets a Russian line that says so before the server's text.
QString forOperator(const std::exception& e) {
    return QString::fromStdString(fbkit::operatorText(e));
}

// One select over a table: its non-zero amounts, and those among them that
// the statement would store as 0. In "COL=COL/:zero" the server gives the
// parameter the column's type, divides (the quotient has the places of both)
// and rounds the quotient to the column's places on assignment; the select
// does the same with casts, since outside an assignment the parameter has no
// type to take.
std::string zeroCountSql(const AmountColumns& t) {
    std::string nonZero, zeroed;
    for (const char* c : t.columns) {
        const std::string col = c;
        const std::string type = std::string("type of column ") + t.table + "." + col;
        if (!nonZero.empty()) {
            nonZero += " + ";
            zeroed += " + ";
        }
        nonZero += "iif(" + col + " <> 0, 1, 0)";
        zeroed += "iif(" + col + " <> 0 and cast(" + col + "/cast(:zero as " + type + ") as " + type +
                  ") = 0, 1, 0)";
    }
    return "select sum(" + nonZero + "), sum(" + zeroed + ") from " + t.table;
}

// Ends a transaction that holds no change; a connection that is gone ends it
// on the client's side anyway.
void dropQuietly(fbkit::Transaction& tr) {
    try {
        tr.setInactive();
    } catch (const std::exception&) {
    }
}
} // namespace

Form::Form(MainView& view) : view_(view) {
    fbkit::Client::instance();
}

void Form::btnRunClick() {
    // A divisor that is no number greater than 1 would fail at the server,
    // turn every sign or multiply the amounts; an empty one would reach the
    // statements as null and wipe every amount. Refuse it before anything is
    // opened.
    const Divisor divisor = checkDivisor(view_.Edit2Text());
    if (!divisor.ok()) throw RunError(divisor.error);

    // All three values are read before anything is built, so a value of the
    // wrong type leaves the connection string as it was.
    if (const auto fromSettings = zavron::ConnectSettings::connectionString(kPortRule))
        view_.setE_DBText(*fromSettings);
    const QString charset = zavron::ConnectSettings::charset();

    // A new connection at every run, so a wrong password at one run does not
    // spoil the next.
    const std::string serverDivisor = divisor.serverText.toStdString();
    ZeroCount count;
    try {
        fbkit::connectAsSysdba(IBDatabase1, view_.E_DBText().toStdString(), view_.E_PassText().toStdString(),
                               charset.toStdString());
        count = countZeroed(serverDivisor);
    } catch (const fbkit::Error& e) {
        dropQuietly(IBTransaction1);
        throw RunError(forOperator(e));
    }

    // Nothing marks a database as denominated, so every run divides again:
    // the operator's answer is the only guard. The count was taken in the
    // transaction that divides, so it holds for what is divided.
    const QLocale locale = QLocale::system();
    const QString zeroed =
        kZeroed.arg(locale.toString(qlonglong(count.zeroed)), locale.toString(qlonglong(count.nonZero)));
    if (!view_.confirm(kConfirm.arg(divisor.shown, zeroed, view_.E_DBText()))) {
        // "No" leaves nothing behind on the server: no transaction, no
        // connection.
        dropQuietly(IBTransaction1);
        try {
            IBDatabase1.close();
        } catch (const std::exception&) {
        }
        return;
    }

    divideAll(serverDivisor);
    view_.showMessage(kDone);
}

ZeroCount Form::countZeroed(const std::string& divisor) {
    if (!IBTransaction1.active()) IBTransaction1.start();
    ZeroCount count;
    for (const AmountColumns& t : kAmountColumns) {
        IBSQL1.setSql(zeroCountSql(t));
        IBSQL1.setParam("zero", fbkit::Value(divisor));
        IBSQL1.open();
        count.nonZero += IBSQL1.field(0).asInt64();
        count.zeroed += IBSQL1.field(1).asInt64();
        IBSQL1.close();
    }
    return count;
}

void Form::divideAll(const std::string& divisor) {
    // All four tables or none: a run that stops half-way would leave some
    // tables divided and others not, and a second run would divide the first
    // ones twice. The transaction is the one the count ran in.
    if (!IBTransaction1.active()) IBTransaction1.start();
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
        throw RunError(kFailedNothingChanged.arg(forOperator(e)));
    }
    try {
        IBTransaction1.commit();
    } catch (const std::exception& e) {
        // A refused commit leaves the transaction open: rolling it back
        // restores every amount. Only a rollback that the server answered
        // says so: when the connection is gone, the client library ends the
        // transaction on its own side, and the server may or may not have kept
        // the commit.
        const QString serverText = forOperator(e);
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
