#pragma once

#include "zsettings/ConnectSettings.h"

namespace catloader {

using SettingsError = zavron::SettingsError;

// The shared connection settings, and the import tool's own default password.
class ConnectSettings : public zavron::ConnectSettings {
public:
    // The initial text of the password field (setting "DefaultPassword";
    // "plumtiger" when it is missing or not text).
    static QString defaultPassword();
};

} // namespace catloader
