#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace fbkit {

// An error of the database layer: the text that the client library or the
// server gives (lines joined with CR LF, as the store tools have always shown
// them) and the error codes of the status vector in their order (none for
// errors that the layer raises itself).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text, long code = 0)
        : std::runtime_error(text), codes_(code ? std::vector<long>{code} : std::vector<long>{}) {}
    Error(const std::string& text, std::vector<long> codes)
        : std::runtime_error(text), codes_(std::move(codes)) {}
    // The first code (0 when there is none).
    long code() const { return codes_.empty() ? 0 : codes_.front(); }
    // Every code, the first one included: a network failure, for one, comes
    // as a general code followed by the particular one.
    const std::vector<long>& codes() const { return codes_; }
    bool has(long code) const { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); }

private:
    std::vector<long> codes_;
};

// The client library could not be loaded.
class ClientLibraryMissing : public Error {
public:
    using Error::Error;
};

// Error codes the tools tell apart.
inline constexpr long kIscExcept = 335544517;    // exception raised by a procedure or trigger
inline constexpr long kIscCancelled = 335544794; // the server cancelled the call on request
// The layer gave the connection up: the server did not answer a call, not even
// a request to cancel it (see Database::setWaitHandler). Not a server code.
inline constexpr long kConnectionGivenUp = -1;

// The connection was given up while a call was on its way: whether the server
// carried the call out (a commit, say) is not known. Ask again on a new
// connection (probeRow in Database.h).
class ConnectionGivenUp : public Error {
public:
    explicit ConnectionGivenUp(const std::string& text) : Error(text, kConnectionGivenUp) {}
};

// Whether an error leaves the outcome of the call unknown: the connection was
// given up or broke (the server went away, the network failed) while the call
// was under way. A refusal by the server (a constraint, an exception, a
// cancelled call) is not.
inline bool outcomeUnknown(const Error& e) {
    switch (e.code()) {
    case kConnectionGivenUp:
    case 335544721: // isc_network_error
    case 335544726: // isc_net_read_err
    case 335544727: // isc_net_write_err
    case 335544741: // isc_lost_db_connection
    case 335544856: // isc_att_shutdown
        return true;
    default:
        return false;
    }
}

} // namespace fbkit
