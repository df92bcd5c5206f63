/*
 * Reads the tools' connection settings from the current user's store and joins host, path and port
 * into a connection string. Every value read opens a fresh QSettings through userSettings() and
 * goes through value() and asText(), so a value that is not text raises SettingsError and a text
 * value is cut at its first NUL.
 */
#include "zsettings/ConnectSettings.h"
#include "zsettings/Settings.h"

#include <QSettings>

#include <memory>

namespace zavron {

namespace {
constexpr const char* kGroup = "Connect";

std::unique_ptr<QSettings> open() {
    return userSettings();
}

QVariant value(const QString& name) {
    return open()->value(QString(kGroup) + "/" + name);
}

QString asText(const QString& name, const QVariant& v) {
    if (v.typeId() != QMetaType::QString)
        throw SettingsError(QString("Invalid data type for '%1'").arg(name).toStdString());
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}
} // namespace

std::unique_ptr<QSettings> userSettings() {
    auto s = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2");
    s->setFallbacksEnabled(false);
    return s;
}

QString buildConnectionString(const QString& host, const QString& path, const QString& port, PortRule rule) {
    if (host.isEmpty()) return path;
    // The port is compared as exact text. For host "srv", path "db" and port "3050", UnlessDefault
    // gives "srv:db" and Always gives "srv/3050:db". An empty port gives "srv:db" under either
    // rule.
    const bool withPort = !port.isEmpty() && (rule == PortRule::Always || port != QLatin1String("3050"));
    return withPort ? host + "/" + port + ":" + path : host + ":" + path;
}

bool ConnectSettings::keyExists() {
    return open()->childGroups().contains(kGroup);
}

QString ConnectSettings::readString(const QString& name) {
    const QVariant v = value(name);
    return v.isValid() ? asText(name, v) : QString();
}

std::optional<QString>
ConnectSettings::connectionString(PortRule rule, const std::function<void(const QString&)>& progress) {
    if (!keyExists()) return std::nullopt;
    const QString host = readString("Host");
    if (progress) progress(host);
    const QString path = readString("Path");
    // An empty port is passed here, so the intermediate string is "host:path" whatever the rule.
    if (progress) progress(buildConnectionString(host, path, QString(), rule));
    const QString port = readString("Port");
    const QString whole = buildConnectionString(host, path, port, rule);
    if (progress) progress(whole);
    return whole;
}

QString ConnectSettings::charset() {
    const QString cs = readString("Charset").trimmed();
    return cs.isEmpty() ? QStringLiteral("WIN1251") : cs;
}

QString ConnectSettings::defaultPassword() {
    const QVariant v = value("DefaultPassword");
    // isValid() tells a missing value from a present one, so a value stored as empty text stays
    // empty and only a missing one gets the built-in text.
    return v.isValid() ? asText("DefaultPassword", v) : kBuiltInPassword;
}

} // namespace zavron
