// Start-up and connection: the prefill of the connection string from the
// settings, and the connect command.

#include "Form.h"
#include "database/ConnectSettings.h"

#include "fbkit/Connect.h"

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
        fbkit::connectAsSysdba(IBDatabase1, view_.E_DB().text().toStdString(), view_.edPAss().text().toStdString(),
                               ConnectSettings::charset().toStdString());
    } catch (const std::exception& e) {
        lastConnect_.error = QString::fromUtf8(e.what());
        throw;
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
    if (overrides.database)
        view_.E_DB().setText(*overrides.database);
    if (overrides.password)
        view_.edPAss().setText(*overrides.password);
}

} // namespace catloader
