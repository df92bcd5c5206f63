// Start-up and connection: the prefill of the connection string from the
// settings, and the connect command.

#include "Form.h"
#include "database/ConnectSettings.h"
#include "sheet/RememberedChoices.h"

#include "fbkit/Connect.h"
#include "fbkit/Messages.h"

#include <stdexcept>

namespace catloader {

// Prefill of E_DB from the settings, in the form the client library
// understands: "host:path", or "host/port:path" when a port other than the
// server's default 3050 is set, or the path alone when no host is set (the
// embedded engine opens the file). A value that is not text stops the prefill
// there, leaving what was built before it, and the error is shown.
void Form::FormCreate() {
    EditView& db = view_.E_DB();
    ConnectSettings::connectionString(kPortRule, [&db](const QString& built) { db.setText(built); });
}

// Connect: close, then open anew as SYSDBA with the typed password and the
// current connection string. A failure leaves the connection closed and
// reaches the default error box; success enables the workbook button, which
// stays enabled from then on.
void Form::btnDBParamClick() {
    lastConnect_ = {};
    IBDatabase1.close();
    try {
        fbkit::connectAsSysdba(IBDatabase1, view_.E_DB().text().toStdString(),
                               view_.edPAss().text().toStdString(), ConnectSettings::charset().toStdString());
    } catch (const std::exception& e) {
        // The operator reads what happened in Russian first; the server's
        // own text follows with every detail.
        if (const auto* db = dynamic_cast<const fbkit::Error*>(&e))
            lastConnect_.failure = fbkit::failureOf(*db);
        const std::string text = fbkit::operatorText(e);
        lastConnect_.error = QString::fromStdString(text);
        throw std::runtime_error(text);
    }
    lastConnect_.connected = true;
    view_.B_SelectFile().setEnabled(true);
}

// The start of the window and of the command line.
void Form::start(const std::function<void(Handler)>& run, const StartOverrides& overrides) {
    // The built-in password first: a password setting that is not text is
    // reported and leaves it in place.
    view_.edPAss().setText(ConnectSettings::kBuiltInPassword);
    runHandler(view_, [this] { view_.edPAss().setText(ConnectSettings::defaultPassword()); });
    run(&Form::FormCreate);
    if (overrides.database) view_.E_DB().setText(*overrides.database);
    if (overrides.password) view_.edPAss().setText(*overrides.password);

    // The header row chooser: rows 1 to 50 and "авто", the one kept in the
    // settings chosen (row 1 when none is kept).
    ChooserView& headerRow = view_.CB_HeaderRow();
    headerRow.clear();
    for (int row = 1; row <= MaxHeaderRow; ++row)
        headerRow.addItem(QString::number(row));
    headerRow.addItem(AutoHeaderRow);
    QString chosen = overrides.headerRow.value_or(QString());
    if (!overrides.headerRow) runHandler(view_, [&] { chosen = savedHeaderRow(); });
    if (!applyHeaderRow(chosen)) applyHeaderRow(QStringLiteral("1"));
}

} // namespace catloader
