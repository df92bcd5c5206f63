#pragma once

// The connection settings of the store tools: organisation "ZAVRON",
// application "ZAVRONv2", group "Connect" (on Windows the registry key
// HKEY_CURRENT_USER\Software\ZAVRON\ZAVRONv2\Connect). Only the current user's
// settings are read, never the machine-wide ones, and nothing is written.
// Both tools read them here; they differ only in when the port joins the
// connection string (PortRule).

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace zavron {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// When the port is written into the connection string.
enum class PortRule {
    UnlessDefault, // a port that is set and is not exactly "3050" (the import tool)
    Always,        // any port that is set, "3050" included (the denomination tool)
};

// The connection string from host, database path and port, in the form the
// Firebird client understands: "host:path", or "host/port:path" when `rule`
// admits the port (compared exactly, with no trimming). Without a host it is
// the path alone, which the embedded engine opens as a local file.
QString buildConnectionString(const QString& host, const QString& path, const QString& port, PortRule rule);

class ConnectSettings {
public:
    // Whether the group exists at all.
    static bool keyExists();

    // A value as text: a missing value reads as "", a value that is not text
    // raises "Invalid data type for '<name>'". The text ends at its first NUL,
    // as a registry string does.
    static QString readString(const QString& name);

    // The connection string from "Host", "Path" and "Port", read in this
    // order; nothing when the group is missing. A value that is not text
    // raises SettingsError. `progress`, when given, receives the string as it
    // stands after each value read: the host alone, then host and path, then
    // the whole string, so a caller that shows it keeps what was built before
    // the value that failed.
    static std::optional<QString> connectionString(PortRule rule,
                                                   const std::function<void(const QString&)>& progress = {});

    // The connection character set ("Charset"; WIN1251 when missing or empty).
    static QString charset();

    // The initial text of the import tool's password field: "DefaultPassword",
    // or kBuiltInPassword when the value is missing. Raises SettingsError for
    // a value that is not text.
    static QString defaultPassword();
    static inline const QString kBuiltInPassword = QStringLiteral("plumtiger");
};

} // namespace zavron
