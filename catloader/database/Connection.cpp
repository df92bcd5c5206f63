// Start-up and connection: the prefill of the connection string from the
// settings, and the connect command.

#include "Form.h"
#include "database/ConnectSettings.h"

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
// reaches the default error box; success enables the workbook button.
void Form::btnDBParamClick() {
    IBDatabase1.close();
    IBDatabase1.setDatabaseName(view_.E_DB().text().toStdString());
    IBDatabase1.clearParams();
    IBDatabase1.addParam("user_name=SYSDBA");
    IBDatabase1.addParam("password=" + view_.edPAss().text().toStdString());
    IBDatabase1.addParam("lc_ctype=" + ConnectSettings::charset().toStdString());
    IBDatabase1.open();
    view_.B_SelectFile().setEnabled(true);
}

} // namespace catloader
