#include "zui/MainWindow.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace zavron {

bool installQtTranslations() {
    // The operator's languages in order of preference (LANGUAGE, LC_ALL,
    // LC_MESSAGES, LANG on Linux; the account's display language on Windows).
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.release());
    return true;
}

int runMainWindow(const std::function<std::unique_ptr<QWidget>()>& create,
                  const std::function<void(const QString&)>& showError) {
    installQtTranslations();
    std::unique_ptr<QWidget> window;
    try {
        window = create();
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return 1;
    }
    window->show();
    return QApplication::exec();
}

} // namespace zavron
