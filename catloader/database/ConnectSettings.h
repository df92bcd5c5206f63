#pragma once

// The import tool reads the shared connection settings; its own rule writes
// a port into the connection string only when it is not the server's default.

#include "zsettings/ConnectSettings.h"

namespace catloader {

using SettingsError = zavron::SettingsError;
using ConnectSettings = zavron::ConnectSettings;

inline constexpr zavron::PortRule kPortRule = zavron::PortRule::UnlessDefault;

} // namespace catloader
