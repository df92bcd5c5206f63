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
inline constexpr long kIscExcept = 335544517; // exception raised by a procedure or trigger

} // namespace fbkit
