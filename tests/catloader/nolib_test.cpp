// Without the client library the window is not created: the error box shows
// the library's message and the program ends with a non-zero status. The test
// runs under a Russian operator's settings: Qt's own buttons already speak
// Russian in that first box.

#include "UMain.h"
#include "zui/MessageBox.h"

#include "fbkit/Client.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(StartWithoutClientLibrary, ShowsTheMessageAndCreatesNoWindow) {
    const std::string missing = "libfbclient-absent.so.9";
    fbkit::Client::setLibraryName(missing);
    QStringList shown;
    bool hadOwner = false;
    QString cancelButton;
    zavron::setBoxFunction([&](QWidget* owner, const zavron::Box& box) {
        EXPECT_EQ(box.style, zavron::style::ErrorOk);
        hadOwner = owner != nullptr;
        shown << box.text;
        cancelButton = QMessageBox(QMessageBox::Critical, "", box.text, QMessageBox::Cancel)
                           .button(QMessageBox::Cancel)
                           ->text();
        return zavron::Answer::Ok;
    });

    EXPECT_NE(catloader::runMainWindow(), 0);

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), QString::fromStdString(fbkit::Client::missingMessage(missing)));
    EXPECT_FALSE(hadOwner);
    EXPECT_EQ(cancelButton.toStdString(), "Отмена");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    zavron::setBoxFunction({});
}
