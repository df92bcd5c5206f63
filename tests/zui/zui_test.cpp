// What both tools' windows share: a handler's uncaught error reaches the error
// box, and the program's window speaks the operator's language in Qt's own
// standard buttons (the test runs with LC_ALL=ru_RU.UTF-8).

#include "zui/Handler.h"
#include "zui/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

TEST(RunHandler, AnUncaughtErrorReachesTheErrorBoxWithItsText) {
    struct Case {
        std::function<void()> handler;
        QStringList shown;
    } const cases[] = {
        {[] {}, {}},
        {[] { throw std::runtime_error("Файл не найден"); }, {"Файл не найден"}},
        {[] { throw 42; }, {"Unknown error"}},
    };
    for (const Case& c : cases) {
        QStringList shown;
        zavron::runHandler(c.handler, [&](const QString& t) { shown << t; });
        EXPECT_EQ(shown, c.shown);
    }
}

// The button texts of a standard box, as the operator would see them.
QStringList standardButtons() {
    QMessageBox box(QMessageBox::Question, "", "",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Retry | QMessageBox::Cancel);
    QStringList texts;
    for (const auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Retry, QMessageBox::Cancel})
        texts << box.button(b)->text();
    return texts;
}

TEST(RunMainWindow, ShowsTheWindowInTheOperatorsLanguageUntilItCloses) {
    QWidget* shown = nullptr;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeWindow() ? QApplication::activeWindow() : QApplication::topLevelWidgets().value(0);
        buttons = standardButtons();
        if (shown)
            shown->close();
        else
            QApplication::quit();
    });
    const int status = zavron::runMainWindow([] { return std::make_unique<QWidget>(); },
                                             [](const QString& t) { ADD_FAILURE() << t.toStdString(); });
    EXPECT_EQ(status, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(buttons, (QStringList{"&Да", "&Нет", "Повторить", "Отмена"}));
}

TEST(RunMainWindow, AWindowThatCannotBeMadeIsReportedAndEndsWithOne) {
    QStringList errors;
    const int status = zavron::runMainWindow(
        []() -> std::unique_ptr<QWidget> { throw std::runtime_error("InterBase library x not found in the path"); },
        [&](const QString& t) { errors << t; });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, QStringList{"InterBase library x not found in the path"});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
