/*
 * Reconnects a Database as SYSDBA in a fixed order: close, set the name, replace the parameters,
 * then open.
 */
#include "fbkit/Connect.h"

namespace fbkit {

void connectAsSysdba(Database& db, const std::string& connection, const std::string& password,
                     const std::string& charset) {
    db.close();
    db.setDatabaseName(connection);
    db.clearParams();
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.addParam("lc_ctype=" + charset);
    db.open();
}

} // namespace fbkit
