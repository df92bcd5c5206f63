// Header scan, column choice and the data check preview, run on the window's
// handlers over an embedded store database and workbooks written here.

#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "sheet/ColumnMap.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace catloader;
using sheettest::Cell;
using sheettest::Grid;

namespace {

const QString Generated = "Генерируется";

// A connected window state: units "шт", "кг" (kg returned last) and two
// warranty periods.
struct Columns : ::testing::Test {
    static inline zt::test::TempDir dir;
    static inline std::string db;
    MemoryView view;
    Form form{view};
    const ColumnMap& map = form.columns();
    int files = 0;

    static void SetUpTestSuite() {
        db = zt::test::createStoreDb(dir.file("columns.fdb"),
                                     "insert into TUNITS (FID, FUNITNAME) values (1, 'шт');\n"
                                     "insert into TUNITS (FID, FUNITNAME) values (2, 'кг');\n"
                                     "insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес');\n"
                                     "insert into TWARRANTY (FID, FWARRANTYNAME) values (2, '6 мес');\n"
                                     "commit;\n");
    }
    void SetUp() override {
        view.e_DB.value = QString::fromStdString(db);
        form.btnDBParamClick();
    }

    std::string workbook(const Grid& rows) {
        const std::string path = dir.file("book" + std::to_string(++files) + ".xlsx");
        sheettest::writeGridXlsx(path, rows);
        return path;
    }
    // The operator picks the file (nothing when the dialog is cancelled).
    void scan(const std::optional<std::string>& path) {
        view.dialogAnswers.push_back(path ? std::optional<QString>(QString::fromStdString(*path))
                                          : std::nullopt);
        runHandler(view, [&] { form.B_SelectFileClick(); });
    }
    // The operator picks an item of a column chooser; its change handler runs.
    void choose(Field f, const QString& item) {
        ChooserView& c = view.columnChooser(f);
        const int i = int(static_cast<MemoryChooser&>(c).items.lastIndexOf(item));
        ASSERT_GE(i, 0) << item.toStdString();
        c.setCurrentIndex(i);
        changed(f);
    }
    // Runs the change handler of the field's column chooser.
    void changed(Field f) {
        runHandler(view, [&] {
            switch (f) {
            case Field::Name:
                form.CB_naimChange();
                break;
            case Field::Barcode:
                form.CB_barcodeChange();
                break;
            case Field::Unit:
                form.CB_izmChange();
                break;
            case Field::Warranty:
                form.CB_warrantyChange();
                break;
            case Field::Article:
                form.CB_SKUChange();
                break;
            case Field::Comment:
                form.CB_CommentChange();
                break;
            case Field::Group:
                form.CB_groupChange();
                break;
            case Field::Price:
                form.CB_PriceChange();
                break;
            }
        });
    }
    void preview() {
        runHandler(view, [&] { form.B_PreviewClick(); });
    }
    QStringList gridRow(int r) const {
        QStringList cells;
        for (int c = 0; c < 8; ++c)
            cells << view.sg_preview.cell(c, r);
        return cells;
    }
    std::vector<int> entries() const {
        std::vector<int> v;
        for (const Field f : AllFields)
            v.push_back(map[f]);
        return v;
    }
    std::vector<ShownBox::Kind> boxKinds() const {
        std::vector<ShownBox::Kind> k;
        for (const auto& b : view.shown)
            k.push_back(b.kind);
        return k;
    }
};

const std::vector<Cell> Header{"Наименование", "Штрихкод",   "Ед",     "Гарантия",
                               "Артикул",      "Примечание", "Группа", "Цена"};

} // namespace

TEST_F(Columns, ScanListsTheHeaderRowUpToTheFirstGap) {
    // Column 6 is empty, so column 7 is never offered; an empty text and a
    // repeated header are listed as they come.
    const std::string path = workbook({{"Имя", "", "Код", "Имя", Cell::num(2023), {}, "Скрытый"}});
    view.cb_naim.shown = "typed before";
    view.cb_SprGroup.items = {"old group"};
    scan(path);
    EXPECT_EQ(view.e_File.value, QString::fromStdString(path));
    const QStringList headers{"Имя", "", "Код", "Имя", "2023"};
    EXPECT_EQ(view.cb_naim.items, headers);
    EXPECT_EQ(view.cb_naim.index, -1);
    EXPECT_EQ(view.cb_naim.shown, "typed before");
    for (const Field f : AllFields) {
        if (f == Field::Name) continue;
        auto& c = static_cast<MemoryChooser&>(view.columnChooser(f));
        EXPECT_EQ(c.items, headers + QStringList{NoData});
        EXPECT_EQ(c.index, headers.size());
    }
    // The entries say what the choosers show: no name column, "Нет данных".
    EXPECT_EQ(entries(), (std::vector<int>{-1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(view.cb_SprGroup.items.isEmpty());
    // The default lists were reloaded, the last row returned selected.
    EXPECT_EQ(view.cb_Spr_Izm.items.size(), 2);
    EXPECT_EQ(view.cb_Spr_Izm.index, 1);
    EXPECT_EQ(view.cb_Spr_Warranty.items.size(), 2);
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(Columns, ScanOfAWorkbookWithEmptyA1OffersOnlyTheNoDataItem) {
    scan(workbook({{{}, "Код"}, {"x", "y"}}));
    EXPECT_TRUE(view.cb_naim.items.isEmpty());
    EXPECT_EQ(view.cb_izm.items, QStringList{NoData});
    EXPECT_EQ(view.cb_izm.index, 0);
}

TEST_F(Columns, ANewWorkbookNeverKeepsTheColumnsOfTheLastOne) {
    scan(workbook({Header}));
    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    EXPECT_EQ(map.name(), 1);
    EXPECT_EQ(map.unit(), 3);
    scan(workbook({{"Ед", "Наименование"}}));
    EXPECT_EQ(map.name(), -1);
    EXPECT_EQ(map.unit(), 0);
}

TEST_F(Columns, CancelledDialogOnlyReloadsTheDefaults) {
    scan(workbook({Header}));
    view.cb_Spr_Izm.items = {"stale"};
    scan(std::nullopt);
    EXPECT_EQ(view.cb_naim.items.size(), int(Header.size()));
    EXPECT_EQ(view.cb_Spr_Izm.items, (QStringList{"шт", "кг"}));
}

// A workbook that cannot be opened leaves no header of the earlier one
// offered and no column of it in force.
TEST_F(Columns, UnreadableWorkbookLeavesNoStaleHeaders) {
    scan(workbook({Header}));
    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    view.cb_Spr_Izm.items = {"stale"};
    const std::string broken = dir.file("broken.xlsx");
    std::ofstream(broken) << "not a workbook";
    scan(broken);
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(view.e_File.value, QString::fromStdString(broken));
    for (const Field f : AllFields)
        EXPECT_EQ(view.columnChooser(f).count(), 0) << fieldInfo(f).key;
    EXPECT_EQ(entries(), std::vector<int>(8, -1));
    EXPECT_EQ(view.cb_Spr_Izm.items, QStringList{}); // emptied; the default lists did not run
}

// After a header cell that cannot be read, no column chosen for the earlier
// workbook stays in force.
TEST_F(Columns, AHeaderCellErrorLeavesEveryEntryAtMinusOne) {
    scan(workbook({Header}));
    choose(Field::Name, "Наименование");
    choose(Field::Barcode, "Штрихкод");
    ASSERT_EQ(map.name(), 1);
    scan(workbook({{"Наименование", Cell::error("#REF!"), "Ед"}}));
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(entries(), std::vector<int>(8, -1));
}

// A chooser whose text no longer selects an item names no column: its entry
// is -1, as after the header scan, whatever it was before.
TEST_F(Columns, AChooserWithNoItemSelectedHasNoColumn) {
    scan(workbook({Header}));
    for (const Field f : AllFields) {
        choose(f, QString::fromUtf8(f == Field::Name ? "Наименование" : "Группа"));
        ASSERT_GE(map[f], 1) << fieldInfo(f).key;
        view.columnChooser(f).setCurrentIndex(-1); // the operator cleared or edited the text
        static_cast<MemoryChooser&>(view.columnChooser(f)).shown = "Наимен";
        changed(f);
        EXPECT_EQ(map[f], -1) << fieldInfo(f).key;
    }
    EXPECT_TRUE(view.shown.empty());
}

// The change handler opens the workbook whatever was chosen: with the file
// gone, also "Нет данных" ends in the error box.
TEST_F(Columns, AChangeHandlerOpensTheWorkbookAlsoForNoData) {
    const std::string path = workbook({Header});
    scan(path);
    std::remove(path.c_str());
    choose(Field::Barcode, NoData);
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(map.barcode(), 0); // the scan's "Нет данных" stays
}

// The preview finds the name by text, the other columns by value: a number
// header passes for the name and ends the barcode's lookup.
TEST_F(Columns, PreviewFindsTheNameByTextAndTheOthersByValue) {
    scan(workbook({{"Наименование", Cell::num(2023), "Код"}, {"Чай", Cell::num(1), "4600000000001"}}));
    // The choice itself compares by value and stops at the number.
    choose(Field::Name, "Наименование");
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    view.shown.clear();
    view.cb_barcode.setCurrentIndex(2); // "Код", chosen without its handler
    preview();
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(map.name(), 1);
    EXPECT_EQ(map.barcode(), -1); // set to -1 first, then the lookup failed at column 2
}

TEST_F(Columns, PreviewOfAWorkbookThatCannotBeOpened) {
    scan(workbook({Header, {"Чай", "4600000000001"}}));
    choose(Field::Name, "Наименование");
    const std::string broken = dir.file("broken-preview.xlsx");
    std::ofstream(broken) << "not a workbook";
    view.e_File.value = QString::fromStdString(broken);
    preview();
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_TRUE(form.lastPreview().rows.empty());
    EXPECT_EQ(gridRow(1), QStringList(8, QString()));
}

TEST_F(Columns, ErrorValueInTheHeaderStopsTheScanThere) {
    scan(workbook({{"A", "B", Cell::error("#N/A"), "D"}}));
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(view.cb_naim.items, (QStringList{"A", "B"}));
    EXPECT_EQ(view.cb_izm.items, (QStringList{"A", "B"})); // no "Нет данных", no selection
    EXPECT_EQ(view.cb_izm.index, -1);
}

TEST_F(Columns, ChoiceFindsTheRightmostEqualHeader) {
    scan(workbook({{"Имя", "Код", "Имя"}}));
    choose(Field::Name, "Имя");
    EXPECT_EQ(map.name(), 3);
    view.cb_naim.index = 0; // the first of the two equal items
    runHandler(view, [&] { form.CB_naimChange(); });
    EXPECT_EQ(map.name(), 3);
    choose(Field::Barcode, "Код");
    EXPECT_EQ(map.barcode(), 2);
    choose(Field::Barcode, NoData);
    EXPECT_EQ(map.barcode(), 0);
}

TEST_F(Columns, NumberHeaderIsFoundButBreaksATextLookupAfterIt) {
    scan(workbook({{"Имя", Cell::num(2023), "Код"}}));
    choose(Field::Article, "2023");
    EXPECT_EQ(map.article(), 2);
    EXPECT_TRUE(view.shown.empty());
    // "Код" does not read as a number: the lookup ends at column 2 with a
    // conversion error, before it reaches column 3.
    choose(Field::Barcode, "Код");
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(map.barcode(), 0);
    view.shown.clear();
    choose(Field::Name, "Имя"); // the match in column 1 is kept
    EXPECT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(map.name(), 1);
    view.shown.clear();
    choose(Field::Barcode, NoData);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(map.barcode(), 0);
}

TEST_F(Columns, ReferenceBoxesFollowTheChoiceAndTheNoteFollowsTheBoxes) {
    scan(workbook({Header}));
    view.b_Upload_EdIzm.enabled = true;
    choose(Field::Unit, "Ед");
    EXPECT_TRUE(view.groupBox1.visible);
    EXPECT_FALSE(view.b_Upload_EdIzm.enabled);
    EXPECT_TRUE(view.label10.visible);
    choose(Field::Warranty, "Гарантия");
    choose(Field::Group, "Группа");
    EXPECT_TRUE(view.groupBox2.visible && view.groupBox5.visible);
    // The note stays while any box is shown.
    choose(Field::Unit, NoData);
    choose(Field::Warranty, NoData);
    EXPECT_FALSE(view.groupBox1.visible || view.groupBox2.visible);
    EXPECT_TRUE(view.label10.visible);
    choose(Field::Group, NoData);
    EXPECT_FALSE(view.groupBox5.visible);
    EXPECT_FALSE(view.label10.visible);
    // The other fields have no box.
    choose(Field::Article, "Артикул");
    EXPECT_FALSE(view.label10.visible);
}

TEST_F(Columns, EmptyWarrantyTableLeavesNoDefault) {
    MemoryView v;
    Form f(v);
    v.e_DB.value = QString::fromStdString(zt::test::createStoreDb(dir.file("empty.fdb")));
    f.btnDBParamClick();
    f.LoadDefaultLists();
    EXPECT_TRUE(v.cb_Spr_Warranty.items.isEmpty());
    EXPECT_EQ(v.cb_Spr_Warranty.index, -1);
}

// A units statement that fails: one error box of kind 2, the unit chooser
// left empty, and the warranty list still read.
TEST_F(Columns, DefaultListsGoOnAfterAFailingStatement) {
    MemoryView v;
    Form f(v);
    v.e_DB.value = QString::fromStdString(zt::test::createStoreDb(
        dir.file("broken-units.fdb"), "insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес');\n"
                                      "commit;\n"
                                      "alter table TUNITS alter column FUNITNAME to FUNITNAME_GONE;\n"
                                      "commit;\n"));
    f.btnDBParamClick();
    v.cb_Spr_Izm.items = {"stale"};
    f.LoadDefaultLists();
    ASSERT_EQ(v.shown.size(), 1u);
    EXPECT_EQ(v.shown[0].caption, "Ошибка получения даннх");
    EXPECT_TRUE(v.shown[0].text.startsWith("Не удалось получить требуемые данные от сервера."))
        << v.shown[0].text.toStdString();
    EXPECT_TRUE(v.cb_Spr_Izm.items.isEmpty());
    EXPECT_EQ(v.cb_Spr_Izm.index, -1);
    EXPECT_EQ(v.cb_Spr_Warranty.items, QStringList{"12 мес"});
    EXPECT_EQ(v.cb_Spr_Warranty.index, 0);
    EXPECT_EQ(f.lastDefaultLists().warranties, QStringList{"12 мес"});
}

// The connection lost after the units: the warranty begin refuses, says so,
// and the warranty chooser, already emptied, stays empty.
TEST_F(Columns, DefaultListsStopWhenTheWarrantyBeginIsRefused) {
    MemoryView v;
    Form f(v);
    v.e_DB.value = QString::fromStdString(zt::test::createStoreDb(
        dir.file("refused-warranty.fdb"), "alter table TUNITS alter column FUNITNAME to FUNITNAME_GONE;\n"
                                          "commit;\n"));
    f.btnDBParamClick();
    v.cb_Spr_Warranty.items = {"stale"};
    // The units' error box is where the connection goes.
    v.onBox = [&](const ShownBox&) {
        if (v.shown.size() == 1) f.IBDatabase1.close();
    };
    f.LoadDefaultLists();
    ASSERT_EQ(v.shown.size(), 2u);
    EXPECT_EQ(v.shown[1].caption, "Ошибка подключения");
    EXPECT_TRUE(v.shown[1].text.startsWith("Отсутствует соединение с сервером"))
        << v.shown[1].text.toStdString();
    EXPECT_TRUE(v.cb_Spr_Warranty.items.isEmpty());
    EXPECT_EQ(v.cb_Spr_Warranty.index, -1);
}

// The preview.

namespace {
Grid goods(int rows) {
    Grid g{Header};
    for (int r = 2; r <= rows + 1; ++r)
        g.push_back({"Товар " + std::to_string(r), "46000000000" + std::to_string(r), "шт", "12 мес",
                     "A-" + std::to_string(r), "прим", "Группа"});
    return g;
}
} // namespace

TEST_F(Columns, PreviewShowsAtMostSixRowsAndStopsAtTheFirstEmptyName) {
    // The rows below the first empty name that have one are counted to the
    // sheet's end (also beyond the six rows read for the grid) and named in
    // the status line.
    struct {
        Grid grid;
        int shown;
        QString status;
    } cases[] = {
        {goods(20), 6, ""},
        {[] {
             Grid g = goods(3);
             g.push_back({{}, "x"});
             g.push_back({"after the gap"});
             return g;
         }(),
         3,
         "Ниже первой пустой строки (строка 5) есть строки с наименованием: 1, они не показаны и не будут "
         "загружены"},
        {[] {
             Grid g = goods(12);
             g[1][0] = Cell();
             g[12][0] = Cell(); // row 13: not counted
             return g;
         }(),
         0,
         "Ниже первой пустой строки (строка 2) есть строки с наименованием: 10, они не показаны и не будут "
         "загружены"},
        {[] {
             Grid g = goods(2);
             g.push_back({{}, "x"}); // no name below: nothing to say
             g.push_back({{}, "y"});
             return g;
         }(),
         2, ""},
    };
    for (auto& c : cases) {
        scan(workbook(c.grid));
        choose(Field::Name, "Наименование");
        view.lblStatus_.value.clear();
        preview();
        EXPECT_TRUE(view.shown.empty());
        EXPECT_EQ(form.lastPreview().namedBelowLine, c.status);
        EXPECT_EQ(view.lblStatus_.value, c.status);
        EXPECT_EQ(gridRow(0), (QStringList{"Наименование", "Штрихкод", "Ед. изм", "Гарантия", "Артикул",
                                           "Коментарий", "Группа", "Цена"}));
        for (int r = 1; r <= 6; ++r) {
            const QStringList row = gridRow(r);
            if (r <= c.shown)
                EXPECT_EQ(row[0], QString("Товар %1").arg(r + 1));
            else
                EXPECT_EQ(row, QStringList(8, QString())) << r;
        }
    }
}

TEST_F(Columns, PreviewCellRules) {
    Grid g{Header};
    g.push_back({"Дрель\nударная", {}, {}, "24 мес", "", Cell::num(5), {}, Cell::num(12.5)});
    g.push_back({"Молоток", Cell::num(4607012345678), "кг", {}, "M", "c", "Инструмент", "1 200,50"});
    scan(workbook(g));
    for (const Field f : AllFields)
        choose(f, Header[size_t(f)].text.c_str());
    view.cb_Spr_Izm.index = 0; // default unit "шт"
    view.cb_Spr_Warranty.index = 1;
    preview();
    EXPECT_TRUE(view.shown.empty());
    // An empty barcode cell shows nothing (a column is chosen); an empty unit
    // or warranty cell shows the default; an empty group cell nothing.
    // The price as the cell's text.
    EXPECT_EQ(gridRow(1), (QStringList{"Дрель\nударная", "", "шт", "24 мес", "", "5", "", "12.5"}));
    EXPECT_EQ(gridRow(2),
              (QStringList{"Молоток", "4607012345678", "кг", "6 мес", "M", "c", "Инструмент", "1 200,50"}));
    EXPECT_EQ(entries(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // "Нет данных": the barcode is generated, unit, warranty and group stay
    // empty, article and comment too.
    for (const Field f : AllFields)
        if (f != Field::Name) choose(f, NoData);
    preview();
    EXPECT_EQ(gridRow(1), (QStringList{"Дрель\nударная", Generated, "", "", "", "", "", ""}));
    EXPECT_EQ(entries(), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));

    // No default unit selected: an empty unit cell shows nothing.
    choose(Field::Unit, "Ед");
    view.cb_Spr_Izm.index = -1;
    preview();
    EXPECT_EQ(gridRow(1)[2], "");
    EXPECT_EQ(gridRow(2)[2], "кг");
    // Pressing it again gives the same grid and entries.
    const QStringList first = gridRow(1);
    const std::vector<int> before = entries();
    preview();
    EXPECT_EQ(gridRow(1), first);
    EXPECT_EQ(entries(), before);
}

TEST_F(Columns, PreviewMessages) {
    scan(workbook(goods(2)));
    choose(Field::Name, "Наименование");
    preview();
    ASSERT_TRUE(view.shown.empty());

    // No default warranty: nothing else happens, the grid stays.
    view.cb_Spr_Warranty.index = -1;
    preview();
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].kind, ShownBox::Message);
    EXPECT_EQ(view.shown[0].text, "Не указан гарантийный срок по-умолчанию. Заполните хоть одну строку в "
                                  "справочнике Гарантии в ZAVRON");
    EXPECT_EQ(gridRow(1)[0], "Товар 2");

    // No name chosen: the grid holds the titles only.
    view.shown.clear();
    view.cb_Spr_Warranty.index = 0;
    view.cb_naim.index = -1;
    preview();
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].text, "Не выбрана колонка с названием товара");
    EXPECT_EQ(gridRow(0)[0], "Наименование");
    EXPECT_EQ(gridRow(1), QStringList(8, QString()));
    EXPECT_EQ(map.name(), -1);
}

TEST_F(Columns, PreviewFailsAtTheFirstRowWhenAChosenTextIsInNoHeader) {
    scan(workbook(goods(2)));
    choose(Field::Name, "Наименование");
    // Text typed into the unit chooser that selects no item is not a chosen
    // text; here an item the new header row no longer has.
    view.cb_izm.items.append("Единица");
    view.cb_izm.index = int(view.cb_izm.items.size()) - 1;
    preview();
    ASSERT_EQ(boxKinds(), std::vector<ShownBox::Kind>{ShownBox::Error});
    EXPECT_EQ(map.unit(), -1);
    // The cells to the left of the unit were written.
    EXPECT_EQ(gridRow(1)[0], "Товар 2");
    EXPECT_EQ(gridRow(1)[1], Generated);
    EXPECT_EQ(gridRow(1)[2], "");
}

// The workbook is read once and kept while its file is unchanged: a handler
// that needs more rows than the kept one holds reads it again, a changed file
// is read again, and read whole (as on the command line) one read serves
// every handler.
TEST_F(Columns, TheWorkbookIsKeptWhileTheFileIsUnchanged) {
    const std::string path = workbook(goods(8)); // more rows than the preview shows
    scan(path);                                  // the header row only
    EXPECT_EQ(form.workbooks().opens(), 1);
    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    EXPECT_EQ(form.workbooks().opens(), 1);
    preview(); // seven rows: read again
    EXPECT_EQ(form.workbooks().opens(), 2);
    runHandler(view, [&] { form.B_IzmFromFileClick(); }); // every row: read again
    preview();
    runHandler(view, [&] { form.B_FromFileClick(); });
    EXPECT_EQ(form.workbooks().opens(), 3);
    EXPECT_TRUE(view.shown.empty());

    // A preview whose rows end at an empty name within the rows it shows
    // reads the whole sheet to count the named rows below.
    sheettest::writeGridXlsx(path, goods(3));
    form.workbooks().clear();
    preview();
    EXPECT_EQ(form.workbooks().opens(), 5);
    runHandler(view, [&] { form.B_FromFileClick(); }); // the whole sheet is kept
    EXPECT_EQ(form.workbooks().opens(), 5);

    // A new file at the same path (one more row) is read again.
    sheettest::writeGridXlsx(path, goods(4));
    runHandler(view, [&] { form.B_IzmFromFileClick(); });
    EXPECT_EQ(form.workbooks().opens(), 6);
    EXPECT_EQ(form.lastValueList().values, QStringList{"шт"});
    preview();
    EXPECT_EQ(form.lastPreview().rows.size(), 4u);

    MemoryView v;
    Form whole(v);
    whole.workbooks().setWholeSheets(true);
    v.e_DB.value = QString::fromStdString(db);
    whole.btnDBParamClick();
    v.dialogAnswers.push_back(QString::fromStdString(path));
    for (const Handler h : {&Form::B_SelectFileClick, &Form::CB_naimChange, &Form::B_PreviewClick,
                            &Form::B_IzmFromFileClick, &Form::B_Upload_EdIzmClick, &Form::B_UploadClick})
        runHandler(v, [&] { (whole.*h)(); });
    EXPECT_EQ(whole.workbooks().opens(), 1);
}
