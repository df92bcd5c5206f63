// Repeat imports on an embedded store database: the price field, updating
// the goods item that holds a row's barcode, the review that writes nothing
// and agrees with the upload that follows, and the question on held barcodes.

#include "GoodsFixture.h"
#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "goods/Price.h"
#include "review/XlsxTable.h"
#include "sheet/ColumnMap.h"
#include "sheet/OperatorRegional.h"
#include "sheet/reader/Workbook.h"

#include <gtest/gtest.h>

using namespace catloader;
using sheettest::Cell;
using sheettest::Grid;

namespace {

const std::string Store =
    zt::test::GoodsReferences + zt::test::SecondGoodsGroup +
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, FIDPARENT, "
    "FIDSPECGROOP, FPRICE) VALUES (5, 'Дрель', '4600000000013', 1, 1, 'Д-1', 'старая', 0, 1, 7, 100.5);\n"
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, FIDPARENT, "
    "FIDSPECGROOP, FPRICE) VALUES (6, 'Пила', '4600000000020', 1, 1, 'П-1', '', 1, NULL, 0, NULL);\n"
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) VALUES (7, 'Двойник А', "
    "'4600000000037', 1, 1);\n"
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) VALUES (8, 'Двойник Б', "
    "'4600000000037', 1, 1);\n"
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, FIDPARENT, "
    "FIDSPECGROOP, FPRICE) VALUES (9, 'Лампа', '4600000000044', 1, 2, 'Л-1', 'E27', 1, 2, 0, 10);\n"
    "SET GENERATOR GEN_TGOODS_ID TO 10;\n";

const Grid::value_type Headers{"Наименование", "Штрихкод",   "Ед",     "Гарантия",
                               "Артикул",      "Коментарий", "Группа", "Цена"};

// The operator's decimal separator, for price texts.
std::string sep() {
    return operatorRegional().decimalSeparator;
}

// One workbook with a row for each case. What the upload does with it, with
// and without updating, is in the cases below.
Grid caseRows() {
    return {
        Headers,
        // 2: new, a price with digit groups (a no-break space and a blank)
        {"Новый", "4601111111116", "шт", "Без гарантии", "Н-1", "", "Электрика",
         "1\u00a0234 567" + sep() + "5"},
        // 3: held once, every value as the item has it
        {"Дрель", "4600000000013", "шт", "Без гарантии", "Д-1", "старая", "Инструмент", Cell::num(100.5)},
        // 4: held once, every field changed
        {"Пила дисковая", "4600000000020", "кг", "12 мес", "П-2", "новая", "Электрика", Cell::num(7.123456)},
        // 5: held by two goods items
        {"Двойник", "4600000000037", "шт", "Без гарантии"},
        // 6: a unit the store lacks
        {"Кабель", "4601111111123", "м", "Без гарантии"},
        // 7: a price that is no number
        {"Дешёвый", "4601111111130", "шт", "Без гарантии", {}, {}, {}, "дёшево"},
        // 8: held once, only the name given anew (the other cells are empty)
        {"Лампа LED", "  4600000000044 ", {}, {}, {}, {}, {}, {}},
        // 9: the barcode row 2 brings, offered again
        {"Новый 2", "4601111111116", "шт", "Без гарантии"},
        // 10: a negative price
        {"Возврат", "4601111111147", "шт", "Без гарантии", {}, {}, {}, Cell::num(-5)},
    };
}

struct Outcome {
    const char* what;
    bool updateExisting;
    int batch;
    QStringList actions; // per data row
    int loaded, updated, unchanged, notLoaded, generated;
    int generatorAfter; // GEN_TGOODS_ID after the upload
};

class Repeat : public ::testing::Test {
protected:
    zt::test::TempDir dir;
    MemoryView view;
    Form form{view};

    void SetUp() override {
        view.e_DB.value = QString::fromStdString(zt::test::createStoreDb(dir.file("store.fdb"), Store));
        form.btnDBParamClick();
        ASSERT_TRUE(form.IBDatabase1.connected());
        zt::test::fieldsInOrder(form, FieldCount);
        zt::test::chooseDefaultUnitAndWarranty(view);
    }

    void workbook(const Grid& rows) {
        const std::string path = dir.file("goods.xlsx");
        sheettest::writeGridXlsx(path, rows);
        view.e_File.value = QString::fromStdString(path);
    }
    void review() {
        runHandler(view, [&] { form.B_ReviewClick(); });
    }
    void upload() {
        runHandler(view, [&] { form.B_UploadClick(); });
    }

    // Every column of every goods item and the generator, as a second reader sees them.
    std::vector<QStringList> rows(const std::string& sql) {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql(sql);
        q.open();
        std::vector<QStringList> all;
        for (; !q.eof(); q.next()) {
            QStringList r;
            for (int i = 0; i < q.fieldCount(); ++i)
                r << (q.field(i).isNull() ? QStringLiteral("null")
                                          : QString::fromStdString(q.field(i).asString()));
            all.push_back(r);
        }
        tr.commit();
        return all;
    }
    std::vector<QStringList> store() {
        return rows(
            "select FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, FIDPARENT, "
            "FIDSPECGROOP, FPRICE from TGOODS order by FID");
    }
    QStringList item(int id) {
        for (const QStringList& r : store())
            if (r[0] == QString::number(id)) return r;
        return {};
    }
    int generator() { return rows("select GEN_ID(GEN_TGOODS_ID, 0) from RDB$DATABASE")[0][0].toInt(); }
};

class Agree : public Repeat, public ::testing::WithParamInterface<Outcome> {};

// The review and the upload after it agree row by row and in every count;
// the review writes nothing and touches no generator.
TEST_P(Agree, ReviewThenUpload) {
    const Outcome& c = GetParam();
    form.uploadOptions.updateExisting = c.updateExisting;
    form.uploadOptions.batchRows = c.batch;
    workbook(caseRows());
    const std::vector<QStringList> before = store();

    review();
    const ReviewResult& r = form.lastReview();
    ASSERT_TRUE(r.ran) << (view.shown.empty() ? "" : view.shown.back().text.toStdString());
    EXPECT_EQ(view.reviewsShown, 1);
    QStringList actions;
    for (const ReviewRow& row : r.rows)
        actions << row.action;
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(store(), before);
    EXPECT_EQ(generator(), 10);
    // The review asks nothing and shows no row error.
    EXPECT_TRUE(view.shown.empty());

    view.questionAnswers = {zavron::Answer::Yes};
    upload();
    const UploadReport& u = form.lastUpload();
    ASSERT_TRUE(u.finished);
    EXPECT_EQ(u.title(), r.report.title());
    EXPECT_EQ(u.details(), r.report.details());
    EXPECT_EQ(u.loaded, c.loaded);
    EXPECT_EQ(u.updated, c.updated);
    EXPECT_EQ(u.unchanged, c.unchanged);
    EXPECT_EQ(int(u.notLoaded.size()), c.notLoaded);
    EXPECT_EQ(u.barcodesGenerated, c.generated);
    EXPECT_EQ(generator(), c.generatorAfter);
    EXPECT_EQ(int(store().size()), int(before.size()) + c.loaded - c.updated);
    // The reasons the report gives for the rows not loaded.
    const QString details = u.details();
    EXPECT_TRUE(details.contains(QString::fromUtf8("Строка 6: единицы измерения \"м\" нет в справочнике")));
    EXPECT_TRUE(details.contains(QString::fromUtf8("Строка 7: Цена \"дёшево\": не число")));
    EXPECT_TRUE(details.contains(QString::fromUtf8("Строка 10: Цена \"-5\": отрицательная цена")));
    EXPECT_EQ(details.contains(QString::fromUtf8("Строка 5: штрихкод 4600000000037 есть у 2 товаров")),
              c.updateExisting);
}

const QStringList UpdateActions{"insert", "unchanged", "update", "skip", "skip",
                                "skip",   "update",    "update", "skip"};
const QStringList InsertActions{"insert", "insert", "insert", "insert", "skip",
                                "skip",   "insert", "insert", "skip"};

INSTANTIATE_TEST_SUITE_P(Goods, Agree,
                         ::testing::Values(
                             // One insert (11), four rows that spend an identifier each (11 + 4).
                             Outcome{"update_per_row", true, 0, UpdateActions, 4, 3, 1, 4, 0, 15},
                             Outcome{"update_in_batches", true, 3, UpdateActions, 4, 3, 1, 4, 0, 15},
                             // Every held barcode (rows 3, 4, 5, 8) and the one row 2 brings (row 9)
                             // is made anew.
                             Outcome{"insert_per_row", false, 0, InsertActions, 6, 0, 0, 3, 5, 19},
                             Outcome{"insert_in_batches", false, 4, InsertActions, 6, 0, 0, 3, 5, 19}),
                         [](const auto& info) { return std::string(info.param.what); });

// An update writes only the fields whose column is chosen and whose cell is
// not empty; the identifier, FPRINT and FIDSPECGROOP stay, and no identifier
// is drawn.
TEST_F(Repeat, UpdatesWriteOnlyChosenNonEmptyFields) {
    form.uploadOptions.updateExisting = true;
    workbook(caseRows());
    const QStringList drill = item(5);
    upload();
    ASSERT_TRUE(form.lastUpload().finished);
    // Row 4: every field changed; FPRINT 1 and FIDSPECGROOP 0 as they were.
    EXPECT_EQ(item(6), (QStringList{"6", "Пила дисковая", "4600000000020", "2", "2", "П-2", "новая", "1", "2",
                                    "0", "7.1235"}));
    // Row 8: the name alone; the empty cells leave article, comment, unit,
    // warranty, group and price as they were.
    EXPECT_EQ(item(9), (QStringList{"9", "Лампа LED", "4600000000044", "1", "2", "Л-1", "E27", "1", "2", "0",
                                    "10.0000"}));
    // Row 3: unchanged, FPRINT 0 and FIDSPECGROOP 7 untouched.
    EXPECT_EQ(item(5), drill);
    // Row 9 updated the item row 2 inserted (identifier 11): its name only
    // (its comment column is chosen, but the cell is empty).
    EXPECT_EQ(item(11), (QStringList{"11", "Новый 2", "4601111111116", "1", "1", "Н-1", "", "1", "2", "0",
                                     "1234567.5000"}));

    // Columns not chosen are not written, even where the row has cells.
    for (const Field f : {Field::Article, Field::Comment, Field::Price, Field::Unit})
        form.state().columns.set(f, 0);
    workbook({Headers, {"Пила", "4600000000020", "шт", "Без гарантии", "X", "Y", "Электрика", Cell::num(1)}});
    upload();
    EXPECT_EQ(form.lastUpload().updated, 1);
    EXPECT_EQ(item(6),
              (QStringList{"6", "Пила", "4600000000020", "2", "1", "П-2", "новая", "1", "2", "0", "7.1235"}));
}

// Prices: the number as it is, a text in the operator's format with digit
// groups, rounded half away from zero to four places as the server rounds;
// no price column leaves FPRICE null.
TEST_F(Repeat, PricesAreStoredAsTheServerRounds) {
    workbook({Headers,
              {"А", {}, {}, {}, {}, {}, {}, Cell::num(0.00005)},
              {"Б", {}, {}, {}, {}, {}, {}, "12" + sep() + "34565"},
              {"В", {}, {}, {}, {}, {}, {}, " 1 000 "},
              {"Г", {}, {}, {}, {}, {}, {}, {}},
              {"Д", {}, {}, {}, {}, {}, {}, "12 34"}});
    upload();
    EXPECT_EQ(form.lastUpload().loaded, 4) << form.lastUpload().details().toStdString();
    std::vector<QStringList> prices =
        rows("select FGOODSNAME, FPRICE from TGOODS where FID > 10 order by FID");
    EXPECT_EQ(prices, (std::vector<QStringList>{
                          {"А", "0.0001"}, {"Б", "12.3457"}, {"В", "1000.0000"}, {"Г", "null"}}));
    EXPECT_TRUE(
        form.lastUpload().details().contains(QString::fromUtf8("Строка 6: Цена \"12 34\": не число")));

    form.state().columns.set(Field::Price, 0);
    workbook({Headers, {"Е", {}, {}, {}, {}, {}, {}, "дёшево"}});
    upload();
    EXPECT_EQ(rows("select FPRICE from TGOODS where FGOODSNAME = 'Е'"), (std::vector<QStringList>{{"null"}}));
}

// The price text rules on their own.
TEST(PriceText, Reading) {
    struct Case {
        const char* text;
        const char* separator;
        long long amount; // -1: not a price
    };
    const Case cases[] = {
        {"12,5", ",", 125000},
        {"1 234,56", ",", 12345600},
        {"1\u00a0234\u202f567,1", ",", 12345671000},
        {"0,00005", ",", 1},
        {"0,000049", ",", 0},
        {",5", ",", 5000},
        {"5,", ",", 50000},
        {"1.5", ".", 15000},
        {"+3", ",", 30000},
        {"-0", ",", 0},
        {"1.5", ",", -1},
        {"12 34", ",", -1},
        {"1234 567", ",", -1},
        {"1 234 56", ",", -1},
        {"abc", ",", -1},
        {"120 руб", ",", -1},
        {"", ",", -1},
        {"-1", ",", -1},
        {"99999999999,9999", ",", 999999999999999},
        {"99999999999,99995", ",", -1},
    };
    for (const Case& c : cases) {
        const goods::PriceReading r =
            goods::readPriceText(QString::fromUtf8(c.text), QString::fromUtf8(c.separator));
        EXPECT_EQ(r.amount ? *r.amount : -1, c.amount) << c.text;
        EXPECT_EQ(r.amount.has_value(), r.error.isEmpty()) << c.text;
    }
    EXPECT_EQ(goods::priceParam(12345600), "1234.56");
    EXPECT_EQ(goods::priceParam(5), "0.0005");
}

// "Нет" to the question on held barcodes writes nothing: no record, no
// identifier drawn.
TEST_F(Repeat, NoToTheQuestionWritesNothing) {
    workbook(caseRows());
    const std::vector<QStringList> before = store();
    upload(); // no answer given: the default button, "Нет"
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].text,
              QString::fromUtf8("В базе уже есть товары с 4 штрихкодами из файла. Эти строки "
                                "будут добавлены как новые товары с новыми штрихкодами. "
                                "Продолжить?"));
    EXPECT_EQ(view.shown[0].style, zavron::style::QuestionYesNo);
    EXPECT_TRUE(form.lastUpload().declined);
    EXPECT_EQ(store(), before);
    EXPECT_EQ(generator(), 10);

    // With updating on, nothing is asked.
    view.shown.clear();
    form.uploadOptions.updateExisting = true;
    upload();
    EXPECT_TRUE(form.lastUpload().finished);
    for (const ShownBox& b : view.shown)
        EXPECT_NE(b.style, zavron::style::QuestionYesNo) << b.text.toStdString();
}

// No name column: the review draws no identifier (the upload draws one).
TEST_F(Repeat, ReviewWithoutANameColumnTouchesNothing) {
    workbook(caseRows());
    form.state().columns.set(Field::Name, 0);
    review();
    EXPECT_FALSE(form.lastReview().ran);
    EXPECT_EQ(generator(), 10);
    upload();
    EXPECT_EQ(generator(), 11);
}

// The review's table written as an xlsx workbook reads back with our own reader.
TEST(ReviewBook, ReadsBackWithOurReader) {
    zt::test::TempDir dir;
    review::XlsxTable t;
    t.sheetName = "Проверка загрузки";
    t.titles = {"Строка", "Действие", "Подробности"};
    t.numberColumns = {true};
    t.rows = {{"2", "добавить", "штрихкод 4601111111116 (из файла)"},
              {"3", "обновить", "наименование: \"Пила\" -> \"Пила дисковая\"; цена: нет -> 7,1235"},
              {"4", "не загружать", "Цена \"дёшево\": не число"}};
    const std::string path = dir.file("review.xlsx");
    ASSERT_EQ(review::writeXlsxTable(path, t), "");
    sheet::Workbook book = sheet::Workbook::open(path);
    const sheet::Regional regional;
    EXPECT_EQ(sheet::cellText(book.cell(1, 1), regional), "Строка");
    EXPECT_EQ(book.cell(2, 1).kind, sheet::Kind::Number);
    EXPECT_EQ(book.cell(3, 1).number, 3);
    EXPECT_EQ(sheet::cellText(book.cell(3, 3), regional), t.rows[1][2]);
    EXPECT_EQ(sheet::cellText(book.cell(4, 2), regional), "не загружать");
    EXPECT_TRUE(sheet::isEmpty(book.cell(5, 1)));
}

} // namespace
