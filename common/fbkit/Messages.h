#pragma once

// Russian texts for the database failures an operator meets most: the
// server's or client library's English text keeps every detail, and a first
// line in Russian says what happened and what to do about it.

#include "fbkit/Error.h"

#include <exception>
#include <string>

namespace fbkit {

// Status codes the failures are told by (the names of Firebird's iberror.h).
inline constexpr long kIscLogin = 335544472;            // isc_login
inline constexpr long kIscIoError = 335544344;          // isc_io_error
inline constexpr long kIscIoOpenErr = 335544734;        // isc_io_open_err
inline constexpr long kIscConnLost = 335544648;         // isc_conn_lost
inline constexpr long kIscNetworkError = 335544721;     // isc_network_error
inline constexpr long kIscNetReadErr = 335544726;       // isc_net_read_err
inline constexpr long kIscNetWriteErr = 335544727;      // isc_net_write_err
inline constexpr long kIscLostDbConnection = 335544741; // isc_lost_db_connection
inline constexpr long kIscAttShutdown = 335544856;      // isc_att_shutdown
inline constexpr long kIscNoPriv = 335544352;           // isc_no_priv

enum class Failure {
    Other,              // none of the below: the text stays as it is
    Login,              // wrong user name or password
    FileNotFound,       // the database file cannot be opened (missing, or no access)
    ServerNotAnswering, // no connection to the server could be made
    ConnectionLost,     // an open connection broke
    NoWriteAccess,      // the server may not write the database file (its permissions)
};

// What kind of failure the error's status codes say it is.
Failure failureOf(const Error& error);

// The Russian line for a failure, in UTF-8 ("" for Failure::Other).
std::string failureLine(Failure failure);

// The error's text for the operator, in UTF-8: for a failure that failureOf
// knows, the Russian line, a line break (CR LF, as between the lines of the
// server's own text) and the error's own text; any other error's own text.
std::string operatorText(const Error& error);
// The same for any exception: a database error as above, any other its own
// text.
std::string operatorText(const std::exception& error);

} // namespace fbkit
