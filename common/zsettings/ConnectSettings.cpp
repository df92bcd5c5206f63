#include "zsettings/ConnectSettings.h"

#include <QSettings>

namespace zavron {

namespace {
constexpr const char* kGroup = "Connect";

QSettings open() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2"); }
} // namespace

bool ConnectSettings::keyExists() { return open().childGroups().contains(kGroup); }

QString ConnectSettings::readString(const QString& name) {
    const QVariant v = open().value(QString(kGroup) + "/" + name);
    if (!v.isValid())
        return {};
    if (v.typeId() != QMetaType::QString)
        throw SettingsError(QString("Invalid data type for '%1'").arg(name).toStdString());
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString ConnectSettings::charset() {
    const QString cs = readString("Charset").trimmed();
    return cs.isEmpty() ? QStringLiteral("WIN1251") : cs;
}

} // namespace zavron
