/*
 * Loads the Firebird client library on first request and keeps one Client, holding the master,
 * util and provider interfaces, for the rest of the process. The library file name lives in a
 * function-local static, so it can be changed before the first instance() call; after loading,
 * changes have no effect.
 */
#include "fbkit/Client.h"

#include "fbkit/Error.h"

#include <firebird/Interface.h>

#include <dlfcn.h>
#include <memory>

namespace fbkit {

namespace {
std::string& configuredName() {
    static std::string name = "libfbclient.so.2";
    return name;
}
std::unique_ptr<Client>& loaded() {
    static std::unique_ptr<Client> client;
    return client;
}
} // namespace

std::string Client::libraryName() {
    return configuredName();
}

void Client::setLibraryName(const std::string& name) {
    configuredName() = name;
}

std::string Client::missingMessage(const std::string& name) {
    return "InterBase library " + name +
           " not found in the path. Please install InterBase to use this functionality";
}

Client::Client(Firebird::IMaster* master)
    : master_(master), util_(master->getUtilInterface()), provider_(master->getDispatcher()) {}

Client& Client::instance() {
    auto& client = loaded();
    // Later calls return the same Client without reading the configured name again.
    if (client) return *client;
    const std::string name = configuredName();
    // The handle is kept for the life of the process: the library's own
    // shutdown runs at exit, after every attachment has been released.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) throw ClientLibraryMissing(missingMessage(name));
    using MasterFn = Firebird::IMaster* (*)();
    // A missing entry point and a null master both throw the same message as a failed dlopen.
    auto entry = reinterpret_cast<MasterFn>(dlsym(handle, "fb_get_master_interface"));
    Firebird::IMaster* master = entry ? entry() : nullptr;
    if (!master) throw ClientLibraryMissing(missingMessage(name));
    // Only a fully obtained master is stored, so after a failure nothing is loaded and the next
    // call tries again.
    client.reset(new Client(master));
    return *client;
}

} // namespace fbkit
