// The goods upload on an embedded store database with workbooks the tests
// write: the records it inserts, the identifiers and the generator, the
// barcode rule, cleaning and cutting, rows that are not loaded and the
// report, Cancel and the row error boxes switched off.

#include "GoodsFixture.h"
#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace catloader;
using sheettest::Cell;
using sheettest::Grid;

namespace {

const std::string References =
    zt::test::GoodsReferences + zt::test::SecondGoodsGroup +
    // Goods already in the store, under identifiers the generator has passed.
    "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) "
    "VALUES (5, 'Старый товар', '4600000000013', 1, 1);\n"
    "SET GENERATOR GEN_TGOODS_ID TO 10;\n"
    // An insert the database refuses.
    "ALTER TABLE TGOODS ADD CONSTRAINT CK_TGOODS_TEST CHECK (FGOODSNAME <> 'запрещено');\n";

// A TGOODS record as text, null as "null".
struct Goods {
    int id;
    QString name, barcode, unit, warranty, article, comment, print, parent, specGroup;
};

bool operator==(const Goods& a, const Goods& b) {
    return a.id == b.id && a.name == b.name && a.barcode == b.barcode && a.unit == b.unit &&
           a.warranty == b.warranty && a.article == b.article && a.comment == b.comment &&
           a.print == b.print && a.parent == b.parent && a.specGroup == b.specGroup;
}
void PrintTo(const Goods& g, std::ostream* os) {
    *os << g.id;
    for (const QString* s : {&g.name, &g.barcode, &g.unit, &g.warranty, &g.article, &g.comment, &g.print,
                             &g.parent, &g.specGroup})
        *os << " | " << s->toStdString();
}

// The barcode the database makes for an identifier with prefix 2: the prefix,
// the identifier padded to eleven digits and the EAN-13 check digit.
QString ean(int id) {
    const QString digits = "2" + QString::number(id).rightJustified(11, '0');
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].digitValue()) * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

const Grid::value_type Headers{"Наименование", "Штрихкод",   "Ед",    "Гарантия",
                               "Артикул",      "Коментарий", "Группа"};

struct Upload : ::testing::Test {
    zt::test::TempDir dir;
    MemoryView view;
    Form form{view};

    void SetUp() override {
        view.e_DB.value = QString::fromStdString(zt::test::createStoreDb(dir.file("store.fdb"), References));
        form.btnDBParamClick();
        ASSERT_TRUE(form.IBDatabase1.connected());
        // Columns 1 to 7: the workbooks here have no price column.
        zt::test::fieldsInOrder(form, 7);
    }

    void workbook(Grid rows) {
        const std::string path = dir.file("goods.xlsx");
        sheettest::writeGridXlsx(path, rows);
        view.e_File.value = QString::fromStdString(path);
    }
    // A workbook of the headers and these data rows.
    void rows(const Grid& data) {
        Grid all{Headers};
        all.insert(all.end(), data.begin(), data.end());
        workbook(all);
    }
    static void choose(MemoryChooser& c, QStringList items, int index) {
        c.items = std::move(items);
        c.index = index;
    }

    // What a second reader sees.
    std::vector<Goods> goods(int fromId = 11) {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql("select FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, FPRINT, FIDPARENT, "
                 "FIDSPECGROOP from TGOODS where FID >= ? order by FID");
        q.setParams({fromId});
        q.open();
        std::vector<Goods> all;
        for (; !q.eof(); q.next()) {
            auto f = [&](int i) {
                return q.field(i).isNull() ? QStringLiteral("null")
                                           : QString::fromStdString(q.field(i).asString());
            };
            all.push_back({q.field(0).asInteger(), f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9)});
        }
        tr.commit();
        return all;
    }
    std::int64_t generator() {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql(sql::CurrentGoodsId);
        q.open();
        const std::int64_t v = q.field(0).asInt64();
        tr.commit();
        return v;
    }
    // Another client of the database draws an identifier.
    std::int64_t drawElsewhere() {
        fbkit::Database other;
        other.setDatabaseName(view.e_DB.value.toStdString());
        other.addParam("user_name=SYSDBA");
        other.addParam("password=x");
        other.open();
        fbkit::Transaction tr(other);
        fbkit::Query q(other, tr);
        q.setSql(sql::NextGoodsId);
        q.open();
        const std::int64_t v = q.field(0).asInt64();
        tr.commit();
        other.close();
        return v;
    }

    std::vector<ShownBox> boxesOf(ShownBox::Kind kind) const {
        std::vector<ShownBox> r;
        for (const ShownBox& b : view.shown)
            if (b.kind == kind) r.push_back(b);
        return r;
    }
    const ShownBox& finalBox() const { return view.shown.back(); }
    void upload() {
        runHandler(view, [&] { form.B_UploadClick(); });
    }
    // Every box shown, for failure messages.
    std::string shownText() const {
        std::string all;
        for (const ShownBox& b : view.shown)
            all += "[" + b.caption.toStdString() + "] " + b.text.toStdString() + " | " +
                   b.details.toStdString() + "\n";
        return all;
    }
};

} // namespace

TEST_F(Upload, LoadsEveryColumnOfEveryRowAndReports) {
    choose(view.cb_Spr_Izm, {"шт", "кг"}, 1);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    choose(view.cb_SprGroup, {"Электрика"}, 0);
    rows({{"Молоток", "4600000000020", "шт", "12 мес", "M-1", "стальной", "Инструмент"},
          {"Провод"},
          {"Лампа", "2", "кг", "Без гарантии", "L", "", "Нет такой"}});
    upload();

    const QString n = "null";
    EXPECT_EQ(goods(), (std::vector<Goods>{
                           {11, "Молоток", "4600000000020", "1", "2", "M-1", "стальной", "1", "1", "0"},
                           // Empty cells: the defaults; no article or comment.
                           {12, "Провод", ean(12), "2", "1", "", "", "1", "2", "0"},
                           // A group the table lacks: no group.
                           {13, "Лампа", ean(13), "2", "1", "L", "", "1", n, "0"},
                       }));
    EXPECT_EQ(generator(), 13); // ends at the last record
    EXPECT_EQ(view.lblSpecGroop_.value, "0");
    EXPECT_FALSE(form.trReading.active());
    EXPECT_FALSE(form.trWriting.active());
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(finalBox().kind, ShownBox::Message);
    EXPECT_EQ(finalBox().text, "Загрузка завершена");
    EXPECT_EQ(finalBox().details, "Загружено строк: 3\nНе загружено строк: 0\nСгенерировано штрихкодов: 2");
    // The progress dialog was opened once with the row count and is closed.
    EXPECT_EQ(view.progressDialog.starts, 1);
    EXPECT_EQ(view.progressDialog.total, 3);
    EXPECT_EQ(view.progressDialog.done, 3);
    EXPECT_FALSE(view.progressDialog.open);
}

TEST_F(Upload, NoNameColumnDrawsOneIdentifierAndInsertsNothing) {
    form.state().columns.set(Field::Name, 0);
    rows({{"Молоток"}});
    upload();
    ASSERT_EQ(view.shown.size(), 1u) << shownText();
    EXPECT_EQ(view.shown[0].text, "Не выбрана колонка с наименованием");
    EXPECT_TRUE(goods().empty());
    EXPECT_EQ(generator(), 11);
    EXPECT_EQ(view.progressDialog.starts, 0);
}

TEST_F(Upload, EmptyNameInRowTwoInsertsNothingAndDrawsNothing) {
    rows({{Cell(), "4600000000020"}, {"Молоток"}, {Cell()}, {"Гвоздь"}});
    upload();
    EXPECT_TRUE(goods().empty());
    EXPECT_EQ(generator(), 10);
    // The rows below the first empty name are not loaded, and the final box says so.
    EXPECT_EQ(finalBox().text, "Загрузка завершена\nНиже первой пустой строки (строка 2) есть строки с "
                               "наименованием: 2, они не загружены");
    EXPECT_EQ(form.lastUpload().namedBelow, 2);
    EXPECT_FALSE(form.trReading.active());
}

TEST_F(Upload, NotConnectedEndsBeforeTheWorkbook) {
    MemoryView idle;
    Form closed(idle);
    idle.e_File.value = "/nonexistent.xlsx"; // never opened
    runHandler(idle, [&] { closed.B_UploadClick(); });
    ASSERT_EQ(idle.shown.size(), 1u);
    EXPECT_EQ(idle.shown[0].caption, "Ошибка подключения");
    EXPECT_EQ(idle.lblSpecGroop_.value, "0");
    EXPECT_EQ(idle.progressDialog.starts, 0);
}

// The name column: cleaning (tabs, line feeds, carriage returns each one
// blank), cutting to 250, 30 and 500 characters after cleaning, quotes kept,
// an empty text loaded as an empty name.
struct TextCase {
    const char* what;
    Cell name, article, comment;
    QString storedName, storedArticle, storedComment;
};

class Texts : public Upload, public ::testing::WithParamInterface<TextCase> {};

TEST_P(Texts, AreCleanedAndCut) {
    const TextCase& c = GetParam();
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    rows({{c.name, {}, {}, {}, c.article, c.comment}});
    upload();
    const std::vector<Goods> g = goods();
    ASSERT_EQ(g.size(), 1u) << finalBox().details.toStdString();
    EXPECT_EQ(g[0].name, c.storedName);
    EXPECT_EQ(g[0].article, c.storedArticle);
    EXPECT_EQ(g[0].comment, c.storedComment);
}

INSTANTIATE_TEST_SUITE_P(
    Goods, Texts,
    ::testing::Values(
        TextCase{"controls", "a\tb\nc\r\nd", "x\ty", "1\r\n2", "a b c  d", "x y", "1  2"},
        // Every other character below code 32 too (written as spreadsheet programs escape them).
        TextCase{"other controls", "a_x0000_b_x0007_c_x001B__x001F_d", "x_x0001_y", "1_x0008_2", "a b c  d",
                 "x y", "1 2"},
        TextCase{"long", std::string(300, 'N'), std::string(40, 'A'), std::string(600, 'C'),
                 QString(250, 'N'), QString(30, 'A'), QString(500, 'C')},
        // Cut after cleaning: 28 letters, a line break of two, then more.
        TextCase{"cut after cleaning", "Я", std::string(28, 'A') + "\r\nZZZ", "", "Я",
                 QString(28, 'A') + "  ", ""},
        TextCase{"quote", "Д'Артаньян \"Мушкетёр\"", "O'Neil", "", "Д'Артаньян \"Мушкетёр\"", "O'Neil", ""},
        TextCase{"empty text", "", "", "", "", "", ""},
        TextCase{"Cyrillic cut", std::string("Ж") + std::string(260, 'x'), "", "", "Ж" + QString(249, 'x'),
                 "", ""}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The barcode: the workbook's when it is longer than 7 characters once trimmed
// and no goods item holds it; otherwise made for the record's own identifier.
struct BarcodeCase {
    const char* what;
    int column; // the barcode column (0: none)
    Cell cell;
    QString stored; // "" : made by the database
};

class Barcodes : public Upload, public ::testing::WithParamInterface<BarcodeCase> {};

TEST_P(Barcodes, FollowTheRule) {
    const BarcodeCase& c = GetParam();
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    form.state().columns.set(Field::Barcode, c.column);
    rows({{"Первый", c.cell}, {"Второй", c.cell}});
    // A barcode a goods item holds is asked about first: "Да" goes on.
    view.questionAnswers = {zavron::Answer::Yes};
    upload();
    const std::vector<Goods> g = goods();
    ASSERT_EQ(g.size(), 2u) << finalBox().details.toStdString();
    EXPECT_EQ(g[0].barcode, c.stored.isEmpty() ? ean(11) : c.stored);
    // The second row offers the same barcode, which the first now holds.
    EXPECT_EQ(g[1].barcode, ean(12));
}

INSTANTIATE_TEST_SUITE_P(
    Goods, Barcodes,
    ::testing::Values(BarcodeCase{"no_column", 0, "4600000000037", ""},
                      BarcodeCase{"seven_characters_in_blanks", 2, "   1234567   ", ""},
                      BarcodeCase{"empty_cell", 2, Cell(), ""},
                      BarcodeCase{"unused_13_digits_trimmed", 2, " 4600000000037\t", "4600000000037"},
                      BarcodeCase{"held_by_a_goods_item", 2, "4600000000013", ""},
                      BarcodeCase{"held_as_a_number", 2, Cell::num(4600000000037.0), "4600000000037"}),
    [](const auto& info) { return std::string(info.param.what); });

// Unit and warranty: an empty cell takes the default; a text the reference
// table lacks (no default chosen, a leading blank) leaves the row out.
struct DefaultCase {
    const char* what;
    int unitIndex; // selected item of {"шт", "кг"} (-1: none)
    Cell unitCell;
    QString unit; // the unit identifier stored, "" : the row is not loaded
    QString reason;
};

class Defaults : public Upload, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(Defaults, ForEmptyCells) {
    const DefaultCase& c = GetParam();
    choose(view.cb_Spr_Izm, {"шт", "кг"}, c.unitIndex);
    choose(view.cb_Spr_Warranty, {"Без гарантии", "12 мес"}, 1);
    rows({{"Товар", {}, c.unitCell, {}}});
    upload();
    const std::vector<Goods> g = goods();
    if (c.unit.isEmpty()) {
        EXPECT_TRUE(g.empty());
        EXPECT_EQ(finalBox().details,
                  "Загружено строк: 0\nНе загружено строк: 1\nСгенерировано штрихкодов: 0\n"
                  "Не загружены:\nСтрока 2: " +
                      c.reason);
        // The row spent identifier 11; the one drawn after it is given back.
        EXPECT_EQ(generator(), 11);
        return;
    }
    ASSERT_EQ(g.size(), 1u) << finalBox().details.toStdString();
    EXPECT_EQ(g[0].unit, c.unit);
    EXPECT_EQ(g[0].warranty, "2");
}

INSTANTIATE_TEST_SUITE_P(Goods, Defaults,
                         ::testing::Values(DefaultCase{"empty_cell_default", 1, Cell(), "2", ""},
                                           DefaultCase{"cell_wins", 1, "шт", "1", ""},
                                           DefaultCase{"no_default_chosen", -1, Cell(), "",
                                                       "единицы измерения \"\" нет в справочнике"},
                                           // Not trimmed: a leading blank finds no unit (the server
                                           // itself ignores trailing blanks when it compares).
                                           DefaultCase{"leading_blank", 0, " шт", "",
                                                       "единицы измерения \" шт\" нет в справочнике"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Upload, GroupNullWhenNoColumnAndNoDefault) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    form.state().columns.set(Field::Group, 0);
    rows({{"Товар"}});
    upload();
    ASSERT_EQ(goods().size(), 1u);
    EXPECT_EQ(goods()[0].parent, "null");
}

// A row whose unit or warranty the tables lack, or whose insert fails, is
// not loaded: one error box for it, the rows after it load with their own
// values, its identifier is spent and not used again, and the report lists it.
TEST_F(Upload, RowsNotLoadedAreReportedAndTheOthersLoad) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    rows({{"Первый", {}, "кг"},
          {"запрещено", {}, "кг"},
          {"Третий", {}, "ящик"},
          {"Четвёртый", {}, {}, "вечная"},
          {"Пятый", {}, "шт"}});
    upload();

    const std::vector<Goods> g = goods();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].id, 11);
    EXPECT_EQ(g[0].unit, "2");
    // 12 went to the refused insert, 13 and 14 to the rows left out before
    // their insert; none is used again.
    EXPECT_EQ(g[1].id, 15);
    EXPECT_EQ(g[1].name, "Пятый");
    EXPECT_EQ(g[1].unit, "1");
    EXPECT_EQ(generator(), 15);

    const std::vector<ShownBox> errors = boxesOf(ShownBox::Box);
    ASSERT_EQ(errors.size(), 3u);
    for (const ShownBox& b : errors) {
        EXPECT_EQ(b.caption, "Ошибка получения даннх");
        EXPECT_EQ(b.style, zavron::style::ErrorOk);
    }
    EXPECT_NE(errors[0].text.indexOf("CK_TGOODS_TEST"), -1) << errors[0].text.toStdString();
    EXPECT_EQ(errors[1].text,
              "Не удалось получить требуемые данные от сервера.\rСтрока 4: единицы измерения \"ящик\" "
              "нет в справочнике, строка не загружена");
    EXPECT_EQ(errors[2].text,
              "Не удалось получить требуемые данные от сервера.\rСтрока 5: гарантийного срока "
              "\"вечная\" нет в справочнике, строка не загружена");

    EXPECT_EQ(finalBox().text, "Загрузка завершена");
    const QStringList details = finalBox().details.split('\n');
    ASSERT_EQ(details.size(), 7) << finalBox().details.toStdString();
    EXPECT_EQ(details.mid(0, 5), (QStringList{"Загружено строк: 2", "Не загружено строк: 3",
                                              "Сгенерировано штрихкодов: 2", "Не загружены:", details[4]}));
    EXPECT_TRUE(details[4].startsWith("Строка 3: ")) << details[4].toStdString();
    EXPECT_NE(details[4].indexOf("CK_TGOODS_TEST"), -1);
    EXPECT_EQ(details[4].indexOf('\r'), -1); // the server's lines joined on one line
    EXPECT_EQ(details[5], "Строка 4: единицы измерения \"ящик\" нет в справочнике");
    EXPECT_EQ(details[6], "Строка 5: гарантийного срока \"вечная\" нет в справочнике");
    // The progress counted the rows not loaded as they came.
    EXPECT_EQ(view.progressDialog.failed, 3);
}

TEST_F(Upload, RowErrorBoxesSwitchedOffStillReportTheRows) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    view.progressDialog.hideRowErrors = true;
    rows({{"запрещено"}, {"Товар", {}, "ящик"}, {"Хороший"}});
    upload();
    EXPECT_TRUE(boxesOf(ShownBox::Box).empty());
    EXPECT_EQ(goods().size(), 1u);
    EXPECT_EQ(form.lastUpload().notLoaded.size(), 2u);
    EXPECT_EQ(form.lastUpload().notLoaded[1].row, 3);
}

// Cancel stops after the current row; the final box says after which
// workbook row the upload stopped and how many rows were never tried.
TEST_F(Upload, CancelStopsAfterTheCurrentRow) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    view.progressDialog.cancelAt = 2;
    rows({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    upload();
    EXPECT_EQ(goods().size(), 2u);
    EXPECT_EQ(generator(), 12);
    EXPECT_EQ(finalBox().text, "Загрузка прервана после строки 3: остановлена оператором");
    EXPECT_EQ(finalBox().details, "Загружено строк: 2\nНе загружено строк: 0\nСгенерировано штрихкодов: 2\n"
                                  "Не обработано строк: 3");
    EXPECT_EQ(form.lastUpload().stoppedAfterRow, 3);
    EXPECT_FALSE(view.progressDialog.open);
    EXPECT_FALSE(form.trReading.active());
}

// Cancel in a batch: the rows taken so far are written and committed, the
// rest never tried.
TEST_F(Upload, CancelInABatchCommitsTheRowsTaken) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    form.uploadOptions.batchRows = 2;
    view.progressDialog.cancelAt = 3;
    rows({{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    upload();
    EXPECT_EQ(goods().size(), 3u);
    EXPECT_EQ(generator(), 13);
    EXPECT_EQ(finalBox().text, "Загрузка прервана после строки 4: остановлена оператором");
    EXPECT_EQ(finalBox().details, "Загружено строк: 3\nНе загружено строк: 0\nСгенерировано штрихкодов: 3\n"
                                  "Не обработано строк: 2");
    EXPECT_FALSE(form.trWriting.active());
}

// A row's identifier is drawn as the row is written, in the row's own
// statement; a row left out before its insert spends one all the same (the
// next row's draw, or the end of the upload, takes it). Nothing drawn is
// given back, so another client drawing meanwhile never gets an identifier
// that the upload uses too.
struct DrawCase {
    const char* what;
    int drawsAfterRow;     // another client draws when this many rows are done (0: never)
    int theirs;            // the identifier it gets, from the generator's start
    std::vector<int> ours; // the identifiers of the records loaded, likewise
    int generatorAtEnd;    // likewise
};

class Draws : public Upload, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(Draws, OneIdentifierPerRow) {
    const DrawCase& c = GetParam();
    const std::int64_t start = generator();
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    // The last row is left out before its insert: it spends its identifier.
    rows({{"А"}, {"Б"}, {"В", {}, "ящик"}});
    std::int64_t theirs = 0;
    std::vector<std::int64_t> standing;
    view.progressDialog.onUpdate = [&](const MemoryProgress& p) {
        if (!p.open || p.done == 0) return;
        standing.push_back(generator());
        if (p.done == c.drawsAfterRow) theirs = drawElsewhere();
    };
    upload();
    std::vector<int> ours;
    for (const Goods& g : goods(int(start) + 1))
        ours.push_back(g.id - int(start));
    EXPECT_EQ(ours, c.ours);
    EXPECT_EQ(theirs ? theirs - start : 0, c.theirs);
    EXPECT_EQ(generator() - start, c.generatorAtEnd);
    if (c.drawsAfterRow == 0) {
        // The generator never runs ahead of the rows written.
        EXPECT_EQ(standing, (std::vector<std::int64_t>{start + 1, start + 2, start + 2}));
    }
    EXPECT_EQ(form.lastUpload().notLoaded.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Goods, Draws,
                         ::testing::Values(DrawCase{"nobody_else", 0, 0, {1, 2}, 3},
                                           DrawCase{"after_the_first_row", 1, 2, {1, 3}, 4},
                                           // Before the identifier the last row spends.
                                           DrawCase{"after_the_last_row", 3, 3, {1, 2}, 4}),
                         [](const auto& info) { return std::string(info.param.what); });

// The barcode procedure belongs to the store database and may write: what it
// writes is committed, whether it makes the barcode of a row without one or
// of a row whose barcode a goods item already holds.
TEST_F(Upload, BarcodeProcedureMayWrite) {
    auto execute = [&](const char* statement) {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql(statement);
        q.open();
        tr.commit();
    };
    execute("CREATE TABLE TBARCODE_LOG (FID INTEGER)");
    execute("ALTER PROCEDURE PGOODS_CREATE_EAN13 (PREFIX VARCHAR(12), VIN_ID INTEGER) "
            "RETURNS (BARCODE VARCHAR(13)) AS BEGIN "
            // (a statement text of its own: a colon would read as our parameter marker)
            "EXECUTE STATEMENT ('INSERT INTO TBARCODE_LOG (FID) VALUES (?)') (VIN_ID); "
            "BARCODE = PREFIX || LPAD(CAST(VIN_ID AS VARCHAR(12)), 12, '0'); SUSPEND; END");
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    rows({{"Без кода"}, {"Занятый код", "4600000000013"}, {"Свой код", "4600000000037"}});
    view.questionAnswers = {zavron::Answer::Yes};
    upload();

    // The one box is the question on the held barcode.
    ASSERT_EQ(boxesOf(ShownBox::Box).size(), 1u) << shownText();
    EXPECT_EQ(boxesOf(ShownBox::Box)[0].text, heldBarcodesQuestion(1));
    const std::vector<Goods> g = goods();
    ASSERT_EQ(g.size(), 3u) << finalBox().details.toStdString();
    EXPECT_EQ(g[0].barcode, "2000000000011");
    EXPECT_EQ(g[1].barcode, "2000000000012");
    EXPECT_EQ(g[2].barcode, "4600000000037");

    fbkit::Transaction tr(form.IBDatabase1);
    fbkit::Query q(form.IBDatabase1, tr);
    q.setSql("select FID from TBARCODE_LOG order by FID");
    q.open();
    std::vector<int> logged;
    for (; !q.eof(); q.next())
        logged.push_back(q.field(0).asInteger());
    tr.commit();
    EXPECT_EQ(logged, (std::vector<int>{11, 12}));
}

// The bracket catches every error raised inside it and leaves no transaction open.
TEST_F(Upload, StepCatchesEveryErrorAndRollsBack) {
    const std::function<void()> throwers[] = {
        [] { throw std::runtime_error("not a database error"); },
        [] { throw 42; },
    };
    for (int selector : {tx::Reading, tx::Writing}) {
        for (const auto& work : throwers) {
            view.shown.clear();
            EXPECT_EQ(form.dbStep(selector, work), StepResult::Failed);
            EXPECT_FALSE(form.trReading.active());
            EXPECT_FALSE(form.trWriting.active());
            ASSERT_EQ(view.shown.size(), 1u);
            EXPECT_EQ(view.shown[0].caption, "Ошибка получения даннх");
        }
    }
}

// The barcode procedure's own exception shows as a declared exception, not
// under the caption of the store's exception number 1.
TEST_F(Upload, BarcodeRangeExceptionIsNotShownAsShortQuantity) {
    form.IBStoredProc1.setParam("PREFIX", "12345");
    form.IBStoredProc1.setParam("VIN_ID", 2147483647);
    try {
        form.IBStoredProc1.execProc();
        FAIL() << "no exception";
    } catch (const fbkit::Error& e) {
        form.trReading.rollback();
        EXPECT_EQ(e.code(), fbkit::kIscExcept);
        form.ShowDbError(e.code(), QString::fromUtf8(e.what()), zavron::style::ErrorOk);
        EXPECT_EQ(view.shown.back().caption, "Объявленное исключение БД");
        EXPECT_NE(view.shown.back().text.indexOf("E_EAN13_RANGE"), -1);
    }
}

// One table of uploads run under both writers: row by row, and in batches of
// two rows, so that batches end mid-workbook and a refused row sits inside
// one. Each case gives the same records, generator and report under both.
struct WriterCase {
    const char* what;
    Grid rows;
    std::vector<std::pair<int, QString>> goods; // identifier and barcode ("" : made by the database)
    int generatorAtEnd;
    QString text;        // the final box's text
    QStringList details; // its details, line by line; "*" + text: a line that holds the text
    int rowBoxes;        // row error boxes shown
};

class BothWriters : public Upload, public ::testing::WithParamInterface<std::tuple<WriterCase, int>> {};

TEST_P(BothWriters, GiveTheSameOutcome) {
    const auto& [c, batch] = GetParam();
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    form.uploadOptions.batchRows = batch;
    rows(c.rows);
    upload();
    std::vector<std::pair<int, QString>> stored;
    for (const Goods& g : goods())
        stored.push_back({g.id, g.barcode});
    std::vector<std::pair<int, QString>> expected = c.goods;
    for (auto& [id, barcode] : expected)
        if (barcode.isEmpty()) barcode = ean(id);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(generator(), c.generatorAtEnd);
    EXPECT_EQ(finalBox().text, c.text);
    const QStringList details = finalBox().details.split('\n');
    ASSERT_EQ(details.size(), c.details.size()) << finalBox().details.toStdString();
    for (qsizetype i = 0; i < details.size(); ++i) {
        if (c.details[i].startsWith('*'))
            EXPECT_TRUE(details[i].contains(c.details[i].mid(1))) << details[i].toStdString();
        else
            EXPECT_EQ(details[i], c.details[i]);
    }
    EXPECT_EQ(int(boxesOf(ShownBox::Box).size()), c.rowBoxes) << shownText();
    EXPECT_FALSE(form.trReading.active());
    EXPECT_FALSE(form.trWriting.active());
}

const WriterCase WriterCases[] = {
    {"mixed",
     {{"Альфа", "4600000000037"},
      {"запрещено"},               // refused by the server
      {"Гамма", {}, "ящик"},       // no such unit
      {"Дельта", "4600000000037"}, // held by row 2, of the same batch
      {"Эпсилон", {}, {}, {}, {}, Cell::error("#DIV/0!")},
      {"Дзета_x0001__x001B_", {}, {}, {}, "A_x0007_B"},
      {"Эта", {}, {}, {}, "\xF0\x9F\x98\x80"}, // outside WIN1251
      {"Тета"},
      {Cell()},
      {"Ниже пустой"}},
     {{11, "4600000000037"}, {14, ""}, {16, ""}, {18, ""}},
     18,
     "Загрузка завершена\nНиже первой пустой строки (строка 10) есть строки с наименованием: 1, они не "
     "загружены",
     {"Загружено строк: 4", "Не загружено строк: 4", "Сгенерировано штрихкодов: 3",
      "Не загружены:", "*CK_TGOODS_TEST", "Строка 4: единицы измерения \"ящик\" нет в справочнике",
      "Строка 6: колонка 6: значение ячейки \"#DIV/0!\" не читается",
      "Строка 8: Артикул: символ U+1F600 не поддерживается кодировкой базы WIN1251"},
     4},
    {"last_rows_not_loaded",
     {{"Один"}, {"Два", {}, "ящик"}, {"Три", {}, "бочка"}},
     {{11, ""}},
     13,
     "Загрузка завершена",
     {"Загружено строк: 1", "Не загружено строк: 2", "Сгенерировано штрихкодов: 1",
      "Не загружены:", "Строка 3: единицы измерения \"ящик\" нет в справочнике",
      "Строка 4: единицы измерения \"бочка\" нет в справочнике"},
     2},
    {"one_barcode_thrice",
     {{"Один", " 4600000000037 "},
      {"Два", "4600000000037"},
      {"Три", "4600000000037"},
      {"Четыре", "4600000000044"}},
     {{11, "4600000000037"}, {12, ""}, {13, ""}, {14, "4600000000044"}},
     14,
     "Загрузка завершена",
     {"Загружено строк: 4", "Не загружено строк: 0", "Сгенерировано штрихкодов: 2"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Goods, BothWriters,
                         ::testing::Combine(::testing::ValuesIn(WriterCases), ::testing::Values(0, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) ? "_in_batches" : "_row_by_row");
                         });

// A character the database's WIN1251 columns cannot hold refuses its row
// before anything is sent, naming the field and the character.
TEST_F(Upload, CharacterOutsideTheDatabaseCharsetRefusesTheRow) {
    choose(view.cb_Spr_Izm, {"шт"}, 0);
    choose(view.cb_Spr_Warranty, {"Без гарантии"}, 0);
    rows({{"\xF0\x9F\x98\x80 имя"},
          {"Б", "4600000000\xE2\x80\xAE"},
          {"В", {}, {}, {}, "\xE4\xB8\xAD"},
          {"Г", {}, {}, {}, {}, "ok \xF0\x9F\x98\x80"},
          {"Ёлка №1 «ель» — €"}});
    upload();
    ASSERT_EQ(goods().size(), 1u) << finalBox().details.toStdString();
    EXPECT_EQ(goods()[0].name, "Ёлка №1 «ель» — €");
    const auto& notLoaded = form.lastUpload().notLoaded;
    ASSERT_EQ(notLoaded.size(), 4u);
    EXPECT_EQ(notLoaded[0].reason, "Наименование: символ U+1F600 не поддерживается кодировкой базы WIN1251");
    EXPECT_EQ(notLoaded[1].reason, "Штрихкод: символ U+202E не поддерживается кодировкой базы WIN1251");
    EXPECT_EQ(notLoaded[2].reason, "Артикул: символ U+4E2D не поддерживается кодировкой базы WIN1251");
    EXPECT_EQ(notLoaded[3].reason, "Комментарий: символ U+1F600 не поддерживается кодировкой базы WIN1251");
    EXPECT_EQ(boxesOf(ShownBox::Box).at(0).text,
              "Не удалось получить требуемые данные от сервера.\rСтрока 2: "
              "Наименование: символ U+1F600 не поддерживается кодировкой базы "
              "WIN1251, строка не загружена");
}
