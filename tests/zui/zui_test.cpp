// What both tools' windows share: a handler's uncaught error reaches the error
// box, and the program's window speaks the operator's language in Qt's own
// standard buttons (the test runs with LC_ALL=ru_RU.UTF-8).

#include "zui/Handler.h"
#include "zui/MainWindow.h"
#include "zui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

// Declared in Qt's namespace so gtest prints a QString as quoted text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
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
        // The second argument receives each text runHandler would put in the error box.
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
    // A zero-delay timer fires once runMainWindow's event loop is running. The window is taken as
    // the active one, or else the first top-level widget. The button texts are read while that
    // loop is live, and closing the window ends it. With no window the loop is quit directly so
    // the test cannot hang.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activeWindow() ? QApplication::activeWindow()
                                             : QApplication::topLevelWidgets().value(0);
        buttons = standardButtons();
        if (shown)
            shown->close();
        else
            QApplication::quit();
    });
    // The error reporter fails the test, since making a plain QWidget must not raise.
    const int status = zavron::runMainWindow([] { return std::make_unique<QWidget>(); },
                                             [](const QString& t) { ADD_FAILURE() << t.toStdString(); });
    EXPECT_EQ(status, 0);
    ASSERT_NE(shown, nullptr);
    // The expected texts assume the Russian locale the test runs under; Yes and No carry keyboard
    // mnemonics.
    EXPECT_EQ(buttons, (QStringList{"&Да", "&Нет", "Повторить", "Отмена"}));
}

// The factory throws, so no window exists; the error reaches the reporter with its text and the
// status is 1.
TEST(RunMainWindow, AWindowThatCannotBeMadeIsReportedAndEndsWithOne) {
    QStringList errors;
    const int status = zavron::runMainWindow(
        []() -> std::unique_ptr<QWidget> {
            throw std::runtime_error("InterBase library x not found in the path");
        },
        [&](const QString& t) { errors << t; });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, QStringList{"InterBase library x not found in the path"});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

// The Qt box: icon and buttons from the style, the default button, the
// answer of a click or of closing the box, plain text with CR line breaks
// made Qt's, the owner unless the box is centred on the screen.
struct BoxCase {
    const char* label;
    zavron::BoxStyle style;
    std::optional<zavron::Answer> defaultButton;
    bool centred;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultShown;
    // NoButton here means the box is dismissed with Escape instead of a click.
    QMessageBox::StandardButton press; // NoButton: close with Escape
    zavron::Answer answer;
};

class QtBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtBox, ShowsTheStyleAndReturnsTheAnswer) {
    const BoxCase& c = GetParam();
    QWidget owner;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultShown = QMessageBox::NoButton;
    QString text, title, details;
    QWidget* parent = nullptr;
    // The timer is queued before qtBox runs its modal loop, so it fires inside that loop, where
    // the active modal widget is the box. It records what the box shows, then clicks or presses
    // Escape.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        buttons = box->standardButtons();
        defaultShown = box->standardButton(box->defaultButton());
        text = box->text();
        title = box->windowTitle();
        details = box->detailedText();
        parent = box->parentWidget();
        if (c.press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.press)->click();
    });
    // The message holds a bare CR and HTML-like markup. The box must show the CR as a Qt line
    // break and keep the markup as literal text.
    zavron::Box box =
        zavron::box("Отсутствует соединение\rDatabase <b>state</b>", "Ошибка подключения", c.style);
    box.defaultButton = c.defaultButton;
    box.centred = c.centred;
    // CRLF in the details must also become a single line break.
    box.details = "a\r\nb";
    EXPECT_EQ(zavron::qtBox(&owner, box), c.answer);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(defaultShown, c.defaultShown);
    EXPECT_EQ(text, "Отсутствует соединение\nDatabase <b>state</b>");
    EXPECT_EQ(title, "Ошибка подключения");
    EXPECT_EQ(details, "a\nb");
    // A centred box has no parent; otherwise the owner passed to qtBox is its parent.
    EXPECT_EQ(parent, c.centred ? nullptr : &owner);
}

using zavron::Answer;
namespace style = zavron::style;
// Escape answers Ok on an error box, Cancel on the warning and No on the question. Without an
// explicit default, the warning preselects Retry. The notice shows no icon.
INSTANTIATE_TEST_SUITE_P(Boxes, QtBox,
                         ::testing::Values(BoxCase{"ErrorOk",
                                                   style::ErrorOk,
                                                   {},
                                                   false,
                                                   QMessageBox::Critical,
                                                   QMessageBox::Ok,
                                                   QMessageBox::Ok,
                                                   QMessageBox::Ok,
                                                   Answer::Ok},
                                           BoxCase{"ErrorOkClosed",
                                                   style::ErrorOk,
                                                   {},
                                                   false,
                                                   QMessageBox::Critical,
                                                   QMessageBox::Ok,
                                                   QMessageBox::Ok,
                                                   QMessageBox::NoButton,
                                                   Answer::Ok},
                                           BoxCase{"WarningRetry",
                                                   style::WarningRetryCancel,
                                                   {},
                                                   false,
                                                   QMessageBox::Warning,
                                                   QMessageBox::Retry | QMessageBox::Cancel,
                                                   QMessageBox::Retry,
                                                   QMessageBox::Retry,
                                                   Answer::Retry},
                                           BoxCase{"WarningCancel",
                                                   style::WarningRetryCancel,
                                                   {},
                                                   false,
                                                   QMessageBox::Warning,
                                                   QMessageBox::Retry | QMessageBox::Cancel,
                                                   QMessageBox::Retry,
                                                   QMessageBox::Cancel,
                                                   Answer::Cancel},
                                           BoxCase{"WarningClosed",
                                                   style::WarningRetryCancel,
                                                   {},
                                                   false,
                                                   QMessageBox::Warning,
                                                   QMessageBox::Retry | QMessageBox::Cancel,
                                                   QMessageBox::Retry,
                                                   QMessageBox::NoButton,
                                                   Answer::Cancel},
                                           BoxCase{"QuestionDefaultNoYes", style::QuestionYesNo, Answer::No,
                                                   false, QMessageBox::Question,
                                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                                   QMessageBox::Yes, Answer::Yes},
                                           BoxCase{"QuestionClosed", style::QuestionYesNo, Answer::No, false,
                                                   QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                                   QMessageBox::No, QMessageBox::NoButton, Answer::No},
                                           BoxCase{"NoticeCentred",
                                                   style::Notice,
                                                   {},
                                                   true,
                                                   QMessageBox::NoIcon,
                                                   QMessageBox::Ok,
                                                   QMessageBox::Ok,
                                                   QMessageBox::Ok,
                                                   Answer::Ok}),
                         [](const auto& info) { return std::string(info.param.label); });

// Every box goes through the function in force; an empty one puts the Qt
// box back.
TEST(BoxFunction, IsReplaceable) {
    QStringList seen;
    // The replacement receives each box and its return value becomes showBox's answer, so no Qt
    // box appears.
    zavron::setBoxFunction([&](QWidget*, const zavron::Box& b) {
        seen << b.text;
        return Answer::Retry;
    });
    EXPECT_EQ(zavron::showBox(nullptr, zavron::errorBox("Файл не найден")), Answer::Retry);
    EXPECT_EQ(seen, QStringList{"Файл не найден"});
    // An empty function puts the Qt box back, which the timer below answers by clicking Ok.
    zavron::setBoxFunction({});
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(zavron::showBox(nullptr, zavron::notice("готово")), Answer::Ok);
    // Still one entry: the replacement was not called for the second box.
    EXPECT_EQ(seen.size(), 1);
}

TEST(DisplayText, BreaksLinesOnCrAndCrLf) {
    // CR and CRLF each become one LF and LF stays as it is, so "a\rb\r\nc\nd" yields four lines.
    EXPECT_EQ(zavron::displayText("a\rb\r\nc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(zavron::displayText("\r"), "\n");
}

} // namespace
