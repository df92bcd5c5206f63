#pragma once

// The connection settings both tools read: organisation "ZAVRON",
// application "ZAVRONv2", group "Connect" (on Windows the registry key
// HKEY_CURRENT_USER\Software\ZAVRON\ZAVRONv2\Connect). Read only.

#include <QString>

#include <stdexcept>

namespace catloader {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ConnectSettings {
public:
    // Whether the group exists at all.
    static bool keyExists();
    // A value as text: a missing value reads as "", a value that is not text
    // raises "Invalid data type for '<name>'".
    static QString readString(const QString& name);
    // The default text of the password field (setting "DefaultPassword").
    static QString defaultPassword();
    // The connection character set (setting "Charset", WIN1251 by default).
    static QString charset();
};

} // namespace catloader
