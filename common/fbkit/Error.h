#pragma once

#include <stdexcept>
#include <string>

namespace fbkit {

// An error of the database layer: the text that the client library or the
// server gives (lines joined with CR LF, as the store tools have always shown
// them) and the first error code of the status vector (0 when none, e.g. for
// errors that the layer raises itself).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text, long code = 0) : std::runtime_error(text), code_(code) {}
    long code() const { return code_; }

private:
    long code_;
};

// The client library could not be loaded.
class ClientLibraryMissing : public Error {
public:
    using Error::Error;
};

// Error codes the tools tell apart.
inline constexpr long kIscExcept = 335544517; // exception raised by a procedure or trigger

} // namespace fbkit
