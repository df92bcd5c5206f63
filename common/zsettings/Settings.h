#pragma once

// The settings store of the store tools: organisation "ZAVRON", application
// "ZAVRONv2" (on Windows HKEY_CURRENT_USER\Software\ZAVRON\ZAVRONv2), the
// current user's scope only.

#include <QSettings>

#include <memory>

namespace zavron {

// The current user's settings, without Qt's fall-back to the machine-wide
// ones (/etc/xdg, HKEY_LOCAL_MACHINE) for a missing value.
std::unique_ptr<QSettings> userSettings();

} // namespace zavron
