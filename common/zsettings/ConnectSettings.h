#pragma once

// The connection settings of the store tools: organisation "ZAVRON",
// application "ZAVRONv2", group "Connect" (on Windows the registry key
// HKEY_CURRENT_USER\Software\ZAVRON\ZAVRONv2\Connect). Only read, never
// written. Each tool builds its connection string by its own rule.

#include <QString>

#include <stdexcept>

namespace zavron {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConnectSettings {
public:
    // Whether the group exists at all.
    static bool keyExists();
    // A value as text: a missing value reads as "", a value that is not text
    // raises "Invalid data type for '<name>'". The text ends at its first NUL,
    // as a registry string does.
    static QString readString(const QString& name);
    // The connection character set ("Charset"; WIN1251 when missing or empty).
    static QString charset();
};

} // namespace zavron
