#pragma once

// Test support: the tools' settings in a private folder.

#include "StoreDb.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace zt::test {

// Points the settings at a private folder for the object's life: the user's
// scope and the machine-wide scope alike, so that neither the developer's own
// settings nor the machine's can leak into a test, and no test writes them.
class PrivateSettings {
public:
    PrivateSettings();
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    // Replaces the user's "Connect" group by `values`.
    void write(const std::vector<std::pair<QString, QVariant>>& values);
    // Removes every setting of the user's scope, the group included.
    void clear();
    // The settings file of a scope as an operator would write it (INI text,
    // backslashes doubled).
    void writeFile(const QByteArray& ini, QSettings::Scope scope = QSettings::UserScope);

private:
    TempDir dir_;
};

} // namespace zt::test
