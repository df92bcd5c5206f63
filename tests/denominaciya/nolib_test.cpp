// Without the client library the window is not created: the program shows
// the library's message and ends with a non-zero status. The test runs under a
// Russian operator's settings: Qt's own buttons already speak Russian in that
// first box.

#include "UMain.h"
#include "zui/MessageBox.h"

#include "fbkit/Client.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ClientLibraryMissing, ShowsTheMessageAndEnds) {
    const std::string name = "libfbclient-not-installed.so.9";
    fbkit::Client::setLibraryName(name);
    QStringList errors;
    QString cancelButton;
    zavron::setBoxFunction([&](QWidget*, const zavron::Box& box) {
        EXPECT_EQ(box.style, zavron::style::ErrorOk);
        errors << box.text;
        cancelButton = QMessageBox(QMessageBox::Critical, "", box.text, QMessageBox::Cancel)
                           .button(QMessageBox::Cancel)
                           ->text();
        return zavron::Answer::Ok;
    });
    EXPECT_EQ(denominaciya::runMainWindow(), 1);
    EXPECT_EQ(errors, QStringList{QString::fromStdString(fbkit::Client::missingMessage(name))});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(cancelButton.toStdString(), "Отмена");
    zavron::setBoxFunction({});
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
