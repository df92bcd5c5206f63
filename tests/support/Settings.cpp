/*
 * Sends Qt's native-format settings for both the user and the machine-wide scope into a private
 * temporary folder by changing QSettings' process-wide paths in the constructor. Every QSettings
 * object made afterwards with the same organisation and application names lands there. write and
 * clear go through QSettings for the user scope, while writeFile puts raw INI bytes at the file
 * QSettings then reads.
 */
#include "Settings.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace zt::test {

namespace {
QString scopeDir(const std::string& root, QSettings::Scope scope) {
    return QString::fromStdString(root) + (scope == QSettings::UserScope ? "/user" : "/system");
}
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZAVRON", "ZAVRONv2");
}
} // namespace

PrivateSettings::PrivateSettings() {
    for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(QSettings::NativeFormat, scope, scopeDir(dir_.path(), scope));
}

void PrivateSettings::write(const std::vector<std::pair<QString, QVariant>>& values) {
    QSettings s = userSettings();
    s.clear();
    for (const auto& [name, value] : values)
        s.setValue("Connect/" + name, value);
    s.sync();
}

void PrivateSettings::clear() {
    QSettings s = userSettings();
    s.clear();
    s.sync();
}

void PrivateSettings::writeFile(const QByteArray& ini, QSettings::Scope scope) {
    // Scope folder, then organisation folder, then application name plus ".conf": the file
    // native-format QSettings opens on Unix for these names.
    const QString dir = scopeDir(dir_.path(), scope) + "/ZAVRON";
    QDir().mkpath(dir);
    QFile f(dir + "/ZAVRONv2.conf");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ini) != ini.size())
        throw std::runtime_error("cannot write " + f.fileName().toStdString());
}

} // namespace zt::test
