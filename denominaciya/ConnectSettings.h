#pragma once

// The denomination tool's connection string from the shared settings.

#include "zsettings/ConnectSettings.h"

#include <QString>

#include <optional>

namespace denominaciya {

using SettingsError = zavron::SettingsError;

// The shared connection settings, and this tool's connection string.
class ConnectSettings : public zavron::ConnectSettings {
public:
    // The connection string the settings give, or nothing when the group is
    // missing. Raises SettingsError for a value that is not text.
    static std::optional<QString> connectionString();
};

// The connection string from host, port and database path, in the form the
// Firebird client understands: "host:path", or "host/port:path" for any
// non-empty port. Without a host it is the path alone, which the embedded
// engine opens as a local file.
QString buildConnectionString(const QString& host, const QString& path, const QString& port);

} // namespace denominaciya
