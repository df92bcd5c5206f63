// The window "Деноминация" on Qt's offscreen platform: its controls as it
// opens, and the button bound to the run.

#include "Amounts.h"
#include "Settings.h"
#include "StoreDb.h"

#include "Texts.h"
#include "UMain.h"
#include "zui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace denominaciya;
using namespace zt::test;

namespace {

// Replaces message boxes with a function, so each test runs without a person. Box texts are
// collected by kind.
class Window : public ::testing::Test {
protected:
    PrivateSettings settings;
    TempDir dir;
    QStringList questions, messages, errors;

    // The window's boxes, told apart by their icon; each has the window's
    // caption, the question defaults to No.
    void SetUp() override {
        // Every box must carry the window's caption. A question must offer Yes/No with No as
        // default, and is answered Yes so the run goes ahead. Error boxes go to errors, boxes with
        // any other icon go to messages, and both are answered Ok.
        zavron::setBoxFunction([this](QWidget*, const zavron::Box& box) {
            EXPECT_EQ(box.caption, "Деноминация");
            switch (box.style.icon) {
            case zavron::Icon::Question:
                EXPECT_EQ(box.style.buttons, zavron::Buttons::YesNo);
                EXPECT_EQ(box.defaultButton, zavron::Answer::No);
                questions << box.text;
                return zavron::Answer::Yes;
            case zavron::Icon::Error:
                errors << box.text;
                break;
            default:
                messages << box.text;
                break;
            }
            return zavron::Answer::Ok;
        });
    }
    // Resetting the function after each test keeps later code from calling the lambda, which
    // captures this, after the fixture is gone.
    void TearDown() override { zavron::setBoxFunction({}); }
};

TEST_F(Window, InitialState) {
    TfrmMain w;
    w.show();
    EXPECT_EQ(w.objectName(), "frmMain");
    EXPECT_EQ(w.windowTitle(), kCaption);
    // The window opens at a fixed 210 by 125 size.
    EXPECT_EQ(w.size(), QSize(210, 125));

    // findChild by object name must return the same widgets the members point to.
    ASSERT_EQ(w.findChild<QLabel*>("Label1"), w.Label1);
    ASSERT_EQ(w.findChild<QLineEdit*>("E_Pass"), w.E_Pass);
    ASSERT_EQ(w.findChild<QLineEdit*>("Edit2"), w.Edit2);
    ASSERT_EQ(w.findChild<QPushButton*>("btnRun"), w.btnRun);
    ASSERT_EQ(w.findChild<QLineEdit*>("E_DB"), w.E_DB);

    EXPECT_EQ(w.Label1->text(), "Пароль");
    EXPECT_EQ(w.E_Pass->text(), "");
    EXPECT_EQ(w.E_Pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.Edit2->text(), "10");
    EXPECT_EQ(w.btnRun->text(), "ДЕНОМИНИРОВАТЬ");
    // E_DB holds a preset connection string but is hidden, as checked below. Only code changes it,
    // as the run test does.
    EXPECT_EQ(w.E_DB->text(), "127.0.0.1:D:\\denZAVRON_DB_2.0.7\\ZAVRON_DB_2.0.7.FDB");
    EXPECT_TRUE(w.Label1->isVisible());
    EXPECT_TRUE(w.E_Pass->isVisible());
    EXPECT_TRUE(w.Edit2->isVisible());
    EXPECT_TRUE(w.btnRun->isVisible());
    EXPECT_FALSE(w.E_DB->isVisible());

    // Layout: the password row above, the divisor directly left of the button.
    EXPECT_LT(w.Label1->x(), w.E_Pass->x());
    // Coordinates are only compared relative to each other, so exact placement can change without
    // breaking the test.
    EXPECT_LT(w.E_Pass->y(), w.btnRun->y());
    EXPECT_LT(w.Edit2->x(), w.btnRun->x());
    EXPECT_LT(w.Edit2->width(), w.E_Pass->width());

    // Tab order btnRun, E_DB, Edit2, E_Pass; the button has the focus.
    EXPECT_EQ(w.focusWidget(), w.btnRun);
    EXPECT_EQ(w.btnRun->nextInFocusChain(), w.E_DB);
    EXPECT_EQ(w.E_DB->nextInFocusChain(), w.Edit2);
    EXPECT_EQ(w.Edit2->nextInFocusChain(), w.E_Pass);
}

// With the divisor cleared, the click gives the missing-divisor error before any question. The
// database is never connected.
TEST_F(Window, ButtonRefusesAnEmptyDivisor) {
    TfrmMain w;
    w.Edit2->clear();
    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{kDivisorMissing});
    EXPECT_EQ(questions, QStringList{});
    EXPECT_FALSE(w.form().IBDatabase1.connected());
}

// A real run on a temporary database: the password is typed key by key and the divisor is 10. The
// single question must name the divisor but never show the password, and the stored amounts must
// equal kTenth.
TEST_F(Window, ButtonRunsTheDenomination) {
    const std::string path = createStoreDb(dir.file("store.fdb"), kAmountsSql);
    TfrmMain w;
    w.E_DB->setText(QString::fromStdString(path));
    QTest::keyClicks(w.E_Pass, "secret");
    w.Edit2->setText("10");
    QTest::mouseClick(w.btnRun, Qt::LeftButton);
    EXPECT_EQ(errors, QStringList{});
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("на 10?"));
    EXPECT_FALSE(questions[0].contains("secret"));
    EXPECT_EQ(messages, QStringList{kDone});
    EXPECT_EQ(readAmounts(path), kTenth);
}

} // namespace

// The QApplication is built before gtest starts, because every TfrmMain and QTest click needs an
// application object to exist.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
