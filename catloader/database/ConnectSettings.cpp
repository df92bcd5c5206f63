#include "database/ConnectSettings.h"

#include <QSettings>

namespace catloader {

namespace {
constexpr const char* kGroup = "Connect";

QSettings open() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2"); }

QString textOr(const QString& name, const QString& fallback) {
    const QVariant v = open().value(QString(kGroup) + "/" + name);
    return v.isValid() && v.typeId() == QMetaType::QString ? v.toString() : fallback;
}
} // namespace

bool ConnectSettings::keyExists() { return open().childGroups().contains(kGroup); }

QString ConnectSettings::readString(const QString& name) {
    const QVariant v = open().value(QString(kGroup) + "/" + name);
    if (!v.isValid())
        return {};
    if (v.typeId() != QMetaType::QString)
        throw SettingsError(QString("Invalid data type for '%1'").arg(name).toStdString());
    // The text ends at its first NUL character, as a registry string does.
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString ConnectSettings::defaultPassword() { return textOr("DefaultPassword", "plumtiger"); }

QString ConnectSettings::charset() {
    const QString cs = textOr("Charset", "WIN1251").trimmed();
    return cs.isEmpty() ? QString("WIN1251") : cs;
}

} // namespace catloader
