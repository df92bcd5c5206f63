// Supplier files as they come: headers below a few title rows (the header row
// chooser, "авто"), the column choices kept per header texts, and the choice
// of columns by their usual names; on the window's handlers over an embedded
// store database and workbooks written here.

#include "Settings.h"
#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "sheet/RememberedChoices.h"
#include "sheet/reader/HeaderRow.h"

#include <gtest/gtest.h>

using namespace catloader;
using sheettest::Cell;
using sheettest::Grid;

namespace {

// Four title rows (a name, a date as a number after a text, an empty row, a
// note), the headers in row 5, the goods from row 6; row 7's unit is not in
// the reference table.
const Grid TitledBook{
    {"ООО «Поставщик»"},
    {"Прайс-лист на", Cell::num(45292)},
    {},
    {"Цены указаны с НДС"},
    {"Наименование", "Штрихкод", "Ед", "Гарантия"},
    {"Дрель", "4601234567893", "шт", "12 мес"},
    {"Ящик гвоздей", {}, "ящик", "12 мес"},
    {"Молоток", {}, "шт", {}},
};

struct SupplierFiles : ::testing::Test {
    static inline zt::test::TempDir dir;
    static inline std::string db;
    zt::test::PrivateSettings settings;
    MemoryView view;
    Form form{view};
    const ColumnMap& map = form.columns();
    int files = 0;

    static void SetUpTestSuite() {
        db = zt::test::createStoreDb(dir.file("supplier.fdb"),
                                     "insert into TUNITS (FID, FUNITNAME) values (1, 'шт');\n"
                                     "insert into TUNITS (FID, FUNITNAME) values (2, 'кг');\n"
                                     "insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес');\n"
                                     "insert into TWARRANTY (FID, FWARRANTYNAME) values (2, '6 мес');\n"
                                     "commit;\n");
    }
    void SetUp() override { startAndConnect(form); }
    void startAndConnect(Form& f) {
        f.start([&f](Handler h) { runHandler(f.view(), [&] { (f.*h)(); }); });
        f.view().E_DB().setText(QString::fromStdString(db));
        f.btnDBParamClick();
        ASSERT_TRUE(f.connected());
    }

    std::string workbook(const Grid& rows) {
        const std::string path = dir.file("supplier" + std::to_string(++files) + ".xlsx");
        sheettest::writeGridXlsx(path, rows);
        return path;
    }
    void scan(const std::string& path) {
        view.dialogAnswers.push_back(QString::fromStdString(path));
        runHandler(view, [&] { form.B_SelectFileClick(); });
    }
    void headerRow(const QString& item) {
        const int i = int(view.cb_HeaderRow.items.indexOf(item));
        ASSERT_GE(i, 0) << item.toStdString();
        view.cb_HeaderRow.setCurrentIndex(i);
        runHandler(view, [&] { form.CB_HeaderRowChange(); });
    }
    // The operator picks a header in a column chooser; its change handler runs.
    void choose(Field f, const QString& item) {
        auto& c = static_cast<MemoryChooser&>(view.columnChooser(f));
        const int i = int(c.items.indexOf(item));
        ASSERT_GE(i, 0) << item.toStdString();
        c.setCurrentIndex(i);
        static const std::pair<Field, Handler> handlers[] = {
            {Field::Name, &Form::CB_naimChange},   {Field::Barcode, &Form::CB_barcodeChange},
            {Field::Unit, &Form::CB_izmChange},    {Field::Warranty, &Form::CB_warrantyChange},
            {Field::Article, &Form::CB_SKUChange}, {Field::Comment, &Form::CB_CommentChange},
            {Field::Group, &Form::CB_groupChange},
        };
        for (const auto& [field, h] : handlers)
            if (field == f) runHandler(view, [&] { (form.*h)(); });
    }
    static void pick(MemoryChooser& c, const QString& item) {
        const int i = int(c.items.indexOf(item));
        ASSERT_GE(i, 0) << item.toStdString();
        c.setCurrentIndex(i);
    }
    void upload() {
        view.progressDialog.hideRowErrors = true;
        runHandler(view, [&] { form.B_UploadClick(); });
    }
    std::vector<int> entries() const {
        std::vector<int> v;
        for (const Field f : AllFields)
            v.push_back(map[f]);
        return v;
    }
    std::vector<ShownBox::Kind> errors() const {
        std::vector<ShownBox::Kind> k;
        for (const auto& b : view.shown)
            if (b.kind == ShownBox::Error) k.push_back(b.kind);
        return k;
    }
};

const QStringList TitledHeaders{"Наименование", "Штрихкод", "Ед", "Гарантия"};

} // namespace

// ---------------------------------------------------------------------------
// The header row.

class HeaderRowChoice : public SupplierFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeaderRowChoice, CountsEveryRowFromTheHeaderRowAndReportsTheSheetsRows) {
    const QString item = QString::fromUtf8(GetParam());
    headerRow(item);
    scan(workbook(TitledBook));
    ASSERT_TRUE(errors().empty()) << view.shown.front().text.toStdString();
    EXPECT_EQ(view.cb_naim.items, TitledHeaders);
    EXPECT_EQ(form.lastHeaderScan().headerRow, 5);
    EXPECT_EQ(form.state().headerRow, 5);
    if (item == AutoHeaderRow) {
        EXPECT_EQ(form.lastHeaderScan().status, "Строка заголовков найдена: 5");
        EXPECT_EQ(view.lblStatus_.value, form.lastHeaderScan().status);
    } else {
        EXPECT_TRUE(form.lastHeaderScan().status.isEmpty());
    }

    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    choose(Field::Warranty, "Гарантия");
    EXPECT_EQ(entries(), (std::vector<int>{1, 0, 3, 4, 0, 0, 0, 0}));

    // The preview shows the data rows below the header row.
    runHandler(view, [&] { form.B_PreviewClick(); });
    ASSERT_EQ(form.lastPreview().rows.size(), 3u);
    EXPECT_EQ(form.lastPreview().rows[0].value(0), "Дрель");
    EXPECT_EQ(form.lastPreview().rows[2].value(0), "Молоток");

    // The unit value list reads the same rows.
    runHandler(view, [&] { form.B_IzmFromFileClick(); });
    EXPECT_EQ(form.lastValueList().values, (QStringList{"шт", "ящик"}));

    // The goods upload: rows 6 and 8 loaded, row 7 reported by its own number.
    upload();
    const UploadReport& r = form.lastUpload();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.loaded, 2);
    ASSERT_EQ(r.notLoaded.size(), 1u);
    EXPECT_EQ(r.notLoaded[0].row, 7);
    EXPECT_NE(r.details().indexOf("Строка 7: "), -1) << r.details().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderRowChoice, ::testing::Values("5", "авто"),
                         [](const auto& info) { return std::string(info.index == 0 ? "row_5" : "auto"); });

TEST_F(SupplierFiles, AutoThatFindsNoHeaderRowSaysSoAndKeepsRowOne) {
    // Never three texts without a number to their right.
    headerRow(AutoHeaderRow);
    scan(workbook(
        {{"Прайс", "на", Cell::num(2024)}, {"Товар", Cell::num(10)}, {"Дрель", "шт", Cell::num(1500)}}));
    ASSERT_TRUE(errors().empty());
    EXPECT_EQ(form.state().headerRow, 1);
    EXPECT_EQ(view.cb_naim.items, (QStringList{"Прайс", "на", "2024"}));
    EXPECT_EQ(form.lastHeaderScan().status,
              "Строка заголовков не найдена в первых 50 строках (нужны три текста без "
              "чисел правее них): заголовки взяты из строки 1");
    EXPECT_EQ(view.lblStatus_.value, form.lastHeaderScan().status);
    // "авто" stays chosen: the next workbook is searched again.
    scan(workbook(TitledBook));
    EXPECT_EQ(form.state().headerRow, 5);
}

TEST_F(SupplierFiles, AutoReadsNoMoreThanTheFirstFiftyRowsOfALongWorkbook) {
    Grid rows{{"Прайс-лист"}, {"Наименование", "Ед", "Цена"}};
    rows.reserve(100'002);
    for (int i = 0; i < 100'000; ++i)
        rows.push_back({"Товар " + std::to_string(i), "шт", Cell::num(i)});
    const std::string path = workbook(rows);
    headerRow(AutoHeaderRow);
    scan(path);
    ASSERT_TRUE(errors().empty());
    EXPECT_EQ(form.state().headerRow, 2);
    choose(Field::Name, "Наименование");
    // One open for the search, the header scan and the change handler, and it
    // kept rows 1-50 only: row 60 reads as empty.
    EXPECT_EQ(form.workbooks().opens(), 1);
    {
        const HandlerWorkbook kept = form.workbook(sheet::kHeaderSearchRows);
        EXPECT_EQ(form.workbooks().opens(), 1);
        EXPECT_FALSE(kept.isEmpty(50, 1));
        EXPECT_TRUE(kept.isEmpty(60, 1));
    }
    const HandlerWorkbook whole = form.workbook();
    EXPECT_EQ(form.workbooks().opens(), 2);
    EXPECT_FALSE(whole.isEmpty(60, 1));
}

TEST_F(SupplierFiles, TheHeaderRowIsKeptAndAScannedWorkbookIsScannedAnew) {
    // Row 1 by default: the workbook's first row is offered.
    EXPECT_EQ(view.cb_HeaderRow.items.size(), 51);
    EXPECT_EQ(view.cb_HeaderRow.chosenText(), "1");
    EXPECT_EQ(view.cb_HeaderRow.items.last(), AutoHeaderRow);
    scan(workbook(TitledBook));
    EXPECT_EQ(view.cb_naim.items, QStringList{"ООО «Поставщик»"});
    // Choosing row 5 offers row 5's headers at once.
    headerRow("5");
    EXPECT_EQ(view.cb_naim.items, TitledHeaders);
    EXPECT_EQ(view.cb_izm.chosenText(), NoData);
    EXPECT_EQ(savedHeaderRow(), "5");
    headerRow(AutoHeaderRow);
    EXPECT_EQ(savedHeaderRow(), AutoHeaderRow);

    // The next start chooses the row kept.
    MemoryView next;
    Form again{next};
    startAndConnect(again);
    EXPECT_EQ(next.cb_HeaderRow.chosenText(), AutoHeaderRow);
    EXPECT_TRUE(again.state().autoHeaderRow);
}

// ---------------------------------------------------------------------------
// Remembered choices.

namespace {
const Grid::value_type Headers{"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул"};
}

TEST_F(SupplierFiles, ASecondFileWithTheSameHeadersGetsTheSameChoices) {
    scan(workbook({Headers, {"Дрель", "4601234567893", "шт", "12 мес", "ДУ-1"}}));
    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    choose(Field::Article, "Артикул");
    pick(view.cb_Spr_Izm, "шт"); // not the last item, which the default lists choose
    pick(view.cb_Spr_Warranty, "12 мес");
    view.cb_SprGroup.items = {"Инструмент"};
    view.cb_SprGroup.index = 0;
    upload();
    ASSERT_EQ(form.lastUpload().loaded, 1);

    // Next week's file: the same headers, other goods.
    scan(workbook({Headers, {"Молоток", {}, "кг", {}, "М-5"}}));
    EXPECT_TRUE(form.lastHeaderScan().restored);
    EXPECT_EQ(view.cb_naim.chosenText(), "Наименование");
    EXPECT_EQ(view.cb_izm.chosenText(), "Ед");
    EXPECT_EQ(view.cb_SKU.chosenText(), "Артикул");
    EXPECT_EQ(view.cb_barcode.chosenText(), NoData);
    EXPECT_EQ(entries(), (std::vector<int>{1, 0, 3, 0, 5, 0, 0, 0}));
    // The change handler ran: the unit box is shown, its upload waits.
    EXPECT_TRUE(view.groupBox1.visible);
    EXPECT_FALSE(view.b_Upload_EdIzm.enabled);
    EXPECT_EQ(view.cb_Spr_Izm.chosenText(), "шт");
    EXPECT_EQ(view.cb_Spr_Warranty.chosenText(), "12 мес");
    EXPECT_EQ(view.cb_SprGroup.chosenText(), "Инструмент");
    EXPECT_EQ(form.lastHeaderScan().status,
              "Колонки выбраны как при прошлой загрузке файла с теми же заголовками "
              "(полей: 3, значений по умолчанию: 3)");
    EXPECT_EQ(view.lblStatus_.value, form.lastHeaderScan().status);
    // The operator can change any of them.
    choose(Field::Unit, NoData);
    EXPECT_EQ(map.unit(), 0);

    // A file with one header renamed is another layout: nothing is chosen.
    Grid::value_type renamed = Headers;
    renamed[2] = "Единица";
    scan(workbook({renamed, {"Молоток", {}, "кг", {}, "М-5"}}));
    EXPECT_FALSE(form.lastHeaderScan().restored);
    EXPECT_EQ(view.cb_naim.currentIndex(), -1);
    EXPECT_EQ(entries(), (std::vector<int>{-1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view.cb_Spr_Izm.chosenText(), "кг");
    EXPECT_TRUE(form.lastHeaderScan().status.isEmpty());
    EXPECT_TRUE(view.lblStatus_.value.isEmpty());
}

TEST_F(SupplierFiles, AnUploadThatLoadedNothingKeepsNothing) {
    const std::string path = workbook({Headers, {"Ящик", {}, "ящик"}});
    scan(path);
    choose(Field::Name, "Наименование");
    choose(Field::Unit, "Ед");
    upload();
    ASSERT_EQ(form.lastUpload().loaded, 0);
    EXPECT_FALSE(loadChoices({"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул"}));
    scan(path);
    EXPECT_FALSE(form.lastHeaderScan().restored);
}

TEST_F(SupplierFiles, AKeptHeaderNoLongerInTheRowIsSkipped) {
    const QStringList headers{"Наименование", "Ед"};
    RememberedChoices kept;
    kept.headers = headers;
    kept.columns = {{Field::Name, "Наименование"}, {Field::Barcode, "Штрихкод"}, {Field::Unit, "Ед"}};
    kept.defaultUnit = "пуд"; // not in the unit list any more
    saveChoices(kept);
    scan(workbook({{"Наименование", "Ед"}, {"Дрель", "шт"}}));
    EXPECT_TRUE(form.lastHeaderScan().restored);
    EXPECT_EQ(entries(), (std::vector<int>{1, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(view.cb_Spr_Izm.chosenText(), "кг");
    EXPECT_NE(form.lastHeaderScan().status.indexOf("полей: 2, значений по умолчанию: 0"), -1);
}

// ---------------------------------------------------------------------------
// "Подобрать колонки".

TEST_F(SupplierFiles, AutoFieldsChoosesTheOpenFieldsByTheirUsualNames) {
    scan(workbook({{"№", "Название", "Штрих-код", "Ед. изм.", "Код товара", "Артикул", "Описание"},
                   {Cell::num(1), "Дрель", "4601234567893", "шт", "A1", "B1", "мощная"}}));
    choose(Field::Comment, "Название"); // the operator's own choice stays
    runHandler(view, [&] { form.B_AutoFieldsClick(); });
    ASSERT_TRUE(errors().empty());
    // The comment keeps "Название", so the name finds none; the article fits
    // two headers and is left to the operator.
    EXPECT_EQ(entries(), (std::vector<int>{-1, 3, 4, 0, 0, 2, 0, 0}));
    EXPECT_TRUE(view.groupBox1.visible); // the unit's change handler ran
    EXPECT_EQ(form.lastAutoFields().chosen, 2);
    EXPECT_EQ(
        form.lastAutoFields().status,
        "Подобраны колонки: Штрихкод товара — «Штрих-код», Единицы измерения — «Ед. изм.»; выберите сами "
        "(подходит несколько заголовков): Артикул товара");
    EXPECT_EQ(view.lblStatus_.value, form.lastAutoFields().status);
}

TEST_F(SupplierFiles, AutoFieldsBeforeAnyFileSaysSo) {
    runHandler(view, [&] { form.B_AutoFieldsClick(); });
    EXPECT_EQ(form.lastAutoFields().status, "Колонки не подобраны: сначала выберите файл");
}
