// The header scan, a column choice and the preview through the real widgets:
// the buttons and choosers run their handlers, and the handlers' view of the
// window is what the operator sees.

#include "UMain.h"
#include "zui/MessageBox.h"

#include "SheetFiles.h"
#include "StoreDb.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace catloader;

namespace {

// Each test gets a private settings folder, a recorder for every box, a two-row goods workbook,
// and a shown window already connected to a fresh store database holding the unit "шт" and the
// warranty "12 мес".
class ColumnsWindow : public ::testing::Test {
protected:
    zt::test::TempDir dir;
    QStringList errors, notices;
    std::string workbook;
    std::unique_ptr<TfrmMain> window;

    void SetUp() override {
        // User-scope settings go to the temporary folder, so choices the window saves, such as the
        // header row, never reach the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
        // A notice has no icon; the error box and the database boxes have
        // the error icon.
        zavron::setBoxFunction([this](QWidget*, const zavron::Box& box) {
            (box.style.icon == zavron::Icon::None ? notices : errors) << box.text;
            return zavron::Answer::Cancel;
        });
        workbook = dir.file("goods.xlsx");
        // The second goods row leaves its unit empty; the preview fills it with the default unit.
        sheettest::writeGridXlsx(workbook, {{"Наименование", "Ед"}, {"Дрель", "шт"}, {"Молоток", {}}});
        // The lambda reads `workbook` when it is called, so a test may rewrite that file before
        // clicking "Файл".
        ui::setOpenFileFunction(
            [this](QWidget*) { return std::optional<QString>(QString::fromStdString(workbook)); });
        // The box function is installed first, so any box shown while the window is built is
        // recorded.
        window = std::make_unique<TfrmMain>();
        window->show();
        const std::string db = zt::test::createStoreDb(
            dir.file("store.fdb"),
            "insert into TUNITS (FID, FUNITNAME) values (1, 'шт');\n"
            "insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес');\ncommit;\n");
        child<QLineEdit>("E_DB")->setText(QString::fromStdString(db));
        child<QPushButton>("btnDBParam")->click();
    }
    void TearDown() override {
        // The window goes before the hooks are cleared, so boxes it shows while closing still
        // reach the lambdas that capture this fixture.
        window.reset();
        zavron::setBoxFunction({});
        ui::setOpenFileFunction({});
    }
    template <class T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The operator picks an item from the list.
    void pick(const char* combo, int index) {
        QComboBox* c = child<QComboBox>(combo);
        c->setCurrentIndex(index);
        emit c->activated(index);
    }
};

} // namespace

TEST_F(ColumnsWindow, ScanChoiceAndPreview) {
    QComboBox* naim = child<QComboBox>("CB_naim");
    naim->setEditText("выберите");
    child<QPushButton>("B_SelectFile")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(child<QLineEdit>("E_File")->text(), QString::fromStdString(workbook));
    EXPECT_EQ(naim->count(), 2);
    EXPECT_EQ(naim->currentIndex(), -1);
    EXPECT_EQ(naim->currentText(), "выберите"); // the text shown before the scan stays
    QComboBox* izm = child<QComboBox>("CB_izm");
    EXPECT_EQ(izm->currentText(), "Нет данных");
    EXPECT_EQ(child<QComboBox>("CB_Spr_Izm")->currentText(), "шт");

    pick("CB_naim", 0);
    pick("CB_izm", 1);
    EXPECT_TRUE(child<QGroupBox>("GroupBox1")->isVisible());
    EXPECT_TRUE(child<QLabel>("Label10")->isVisible());
    EXPECT_FALSE(child<QPushButton>("B_Upload_EdIzm")->isEnabled());
    // Column numbers count from 1: item 1 of CB_izm is "Ед", the workbook's second column.
    EXPECT_EQ(window->form().columns().unit(), 2);

    child<QPushButton>("B_Preview")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    QTableWidget* grid = child<QTableWidget>("SG_preview");
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Ед. изм");
    EXPECT_EQ(grid->item(0, 0)->text(), "Дрель");
    // Column 1 has no workbook column chosen, so it shows "Генерируется".
    EXPECT_EQ(grid->item(0, 1)->text(), "Генерируется");
    EXPECT_EQ(grid->item(1, 2)->text(), "шт"); // the default unit for the empty cell

    // Index 2 is the entry after the two header names.
    pick("CB_izm", 2); // "Нет данных"
    EXPECT_FALSE(child<QGroupBox>("GroupBox1")->isVisible());
    EXPECT_FALSE(child<QLabel>("Label10")->isVisible());
}

TEST_F(ColumnsWindow, HeaderRowChooserAndAutoFieldsButton) {
    // The same path is rewritten with a title row above the headers, so only the automatic choice
    // finds row 2.
    sheettest::writeGridXlsx(workbook,
                             {{"Прайс-лист"}, {"Название", "Ед. изм.", "Прочее"}, {"Дрель", "шт", "x"}});
    QComboBox* rows = child<QComboBox>("CB_HeaderRow");
    // 50 row numbers, then "авто" as item 50.
    EXPECT_EQ(rows->count(), 51);
    EXPECT_EQ(rows->currentText(), "1");
    EXPECT_EQ(rows->itemText(50), "авто");
    QLabel* status = child<QLabel>("lblStatus");

    // The header row is chosen before the file, so the scan uses it.
    pick("CB_HeaderRow", 50); // "авто"
    child<QPushButton>("B_SelectFile")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(child<QComboBox>("CB_naim")->count(), 3);
    EXPECT_EQ(status->text(), "Строка заголовков найдена: 2");

    child<QPushButton>("B_AutoFields")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(child<QComboBox>("CB_naim")->currentText(), "Название");
    EXPECT_EQ(child<QComboBox>("CB_izm")->currentText(), "Ед. изм.");
    EXPECT_TRUE(child<QGroupBox>("GroupBox1")->isVisible()); // the unit's change handler ran
    EXPECT_EQ(window->form().columns().name(), 1);
    EXPECT_EQ(window->form().columns().unit(), 2);
    EXPECT_TRUE(status->text().startsWith("Подобраны колонки: ")) << status->text().toStdString();

    // The choice is kept for the next start.
    window.reset();
    // The new window reads the settings saved by the previous one; it is neither shown nor
    // connected, because only the chooser is checked.
    window = std::make_unique<TfrmMain>();
    EXPECT_EQ(child<QComboBox>("CB_HeaderRow")->currentText(), "авто");
}
