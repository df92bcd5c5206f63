#pragma once

#include <string>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
} // namespace Firebird

namespace fbkit {

// The Firebird client library, loaded once per process at run time.
class Client {
public:
    // The loaded library; loads it on first use. Throws ClientLibraryMissing
    // with the message the tools show when the library cannot be loaded.
    static Client& instance();

    // The file name that is loaded ("libfbclient.so.2" unless changed).
    static std::string libraryName();
    // Changes the file name to load; takes effect while nothing is loaded yet.
    static void setLibraryName(const std::string& name);
    // The text shown when the library cannot be loaded.
    static std::string missingMessage(const std::string& name);

    Firebird::IMaster* master() const { return master_; }
    Firebird::IUtil* util() const { return util_; }
    Firebird::IProvider* provider() const { return provider_; }

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

private:
    explicit Client(Firebird::IMaster* master);
    Firebird::IMaster* master_;
    Firebird::IUtil* util_;
    Firebird::IProvider* provider_;
};

} // namespace fbkit
