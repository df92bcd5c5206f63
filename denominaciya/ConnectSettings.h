#pragma once

// The connection settings: organisation "ZAVRON", application "ZAVRONv2",
// group "Connect" (on Windows the registry key
// HKEY_CURRENT_USER\Software\ZAVRON\ZAVRONv2\Connect). Only read, never written.

#include <QString>

#include <optional>
#include <stdexcept>

namespace denominaciya {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConnectSettings {
public:
    // Whether the group exists at all.
    static bool keyExists();
    // A value as text: a missing value reads as "", a value that is not text
    // raises "Invalid data type for '<name>'". The text ends at its first NUL.
    static QString readString(const QString& name);
    // The connection character set ("Charset"; WIN1251 when missing or empty).
    static QString charset();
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
