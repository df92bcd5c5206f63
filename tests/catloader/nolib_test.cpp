// Without the client library the window is not created: the error box shows
// the library's message and the program ends with a non-zero status. The test
// runs under a Russian operator's settings: Qt's own buttons already speak
// Russian in that first box.

#include "UMain.h"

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
    catloader::ui::setErrorBoxFunction([&](QWidget* owner, const QString& text) {
        hadOwner = owner != nullptr;
        shown << text;
        cancelButton = QMessageBox(QMessageBox::Critical, "", text, QMessageBox::Cancel).button(QMessageBox::Cancel)->text();
    });

    EXPECT_NE(catloader::runMainWindow(), 0);

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front(), QString::fromStdString(fbkit::Client::missingMessage(missing)));
    EXPECT_FALSE(hadOwner);
    EXPECT_EQ(cancelButton.toStdString(), "Отмена");
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    catloader::ui::setErrorBoxFunction({});
}
