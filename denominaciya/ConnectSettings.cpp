#include "ConnectSettings.h"

namespace denominaciya {

std::optional<QString> ConnectSettings::connectionString() {
    if (!keyExists())
        return std::nullopt;
    // All three are read before anything is built, so a value of the wrong
    // type leaves the caller's connection string as it was.
    const QString host = readString("Host");
    const QString path = readString("Path");
    const QString port = readString("Port");
    return buildConnectionString(host, path, port);
}

QString buildConnectionString(const QString& host, const QString& path, const QString& port) {
    if (host.isEmpty())
        return path;
    if (port.isEmpty())
        return host + ":" + path;
    return host + "/" + port + ":" + path;
}

} // namespace denominaciya
