/*
 * Reads the default password from the user's native settings; a missing entry or a value that is
 * not text gives the built-in one.
 */
#include "database/ConnectSettings.h"

#include <QSettings>

namespace catloader {

QString ConnectSettings::defaultPassword() {
    const QVariant v = QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2")
                           .value("Connect/DefaultPassword");
    return v.isValid() && v.typeId() == QMetaType::QString ? v.toString() : QStringLiteral("plumtiger");
}

} // namespace catloader
