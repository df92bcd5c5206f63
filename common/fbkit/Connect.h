#pragma once

// Connecting as both tools do: anew, as the administrator SYSDBA, with the
// operator's password and the connection character set. The database name
// travels to the server as UTF-8, so a path may hold any letters.

#include "fbkit/Database.h"

#include <string>

namespace fbkit {

// Closes `db` (committing what is active), then opens it on `connection`
// (UTF-8) with the given password and lc_ctype. Throws fbkit::Error when the
// server refuses; the connection stays closed then.
void connectAsSysdba(Database& db, const std::string& connection, const std::string& password,
                     const std::string& charset);

} // namespace fbkit
