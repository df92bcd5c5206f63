// Value lists from the workbook and the reference uploads, on workbooks the
// tests write and an embedded store database; the value list's membership
// test against the plain rule.

#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "refbooks/ListedValues.h"
#include "refbooks/ReferenceBooks.h"
#include "sheet/ColumnMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace catloader;

namespace {

// Cells of the grid workbooks: a text, a number, an error value.
using sheettest::Cell;
using Cells = std::vector<Cell>;
inline Cell T(std::string s) {
    return Cell(std::move(s));
}
inline Cell N(double v) {
    return Cell::num(v);
}
inline Cell E(std::string code) {
    return Cell::error(std::move(code));
}

const QString CR(QChar(13));

// The handlers of each book's two buttons, the table behind it, the length
// its name column takes, and the column of the workbooks below that holds it.
struct Buttons {
    const ReferenceBook* book;
    void (Form::*list)();
    void (Form::*upload)();
    const char* table;
    const char* column;
    int maxLength;
    int sheetColumn;
};
const Buttons UnitButtons{
    &refbook::Units, &Form::B_IzmFromFileClick, &Form::B_Upload_EdIzmClick, "TUNITS", "FUNITNAME", 100, 2};
const Buttons WarrantyButtons{&refbook::Warranties,
                              &Form::B_WarrantyFromFileClick,
                              &Form::B_Upload_WarrantyClick,
                              "TWARRANTY",
                              "FWARRANTYNAME",
                              100,
                              3};
const Buttons GroupButtons{
    &refbook::Groups, &Form::B_FromFileClick, &Form::B_LoadGroupClick, "TGOODSGROOP", "FGROUPNAME", 250, 4};

void PrintTo(const Buttons& b, std::ostream* os) {
    *os << b.book->name;
}

QStringList items(ListBoxView& l) {
    QStringList r;
    for (int i = 0; i < l.count(); ++i)
        r << l.item(i);
    return r;
}
QStringList items(ChooserView& c) {
    QStringList r;
    for (int i = 0; i < c.count(); ++i)
        r << c.itemText(i);
    return r;
}

// A connected window over a fresh store database.
struct Window : ::testing::Test {
    zt::test::TempDir dir;
    MemoryView view;
    Form form{view};
    void SetUp() override {
        view.e_DB.value = QString::fromStdString(zt::test::createStoreDb(dir.file("store.fdb")));
        form.btnDBParamClick();
        ASSERT_TRUE(form.IBDatabase1.connected());
    }
    // Writes the workbook, picks it (the header scan) and chooses the headers
    // as the operator picks them from the lists.
    void pick(const std::vector<Cells>& rows, const std::vector<std::pair<Field, QString>>& chosen) {
        const std::string path = dir.file("book.xlsx");
        sheettest::writeGridXlsx(path, rows);
        view.dialogAnswers.push_back(QString::fromStdString(path));
        form.B_SelectFileClick();
        const ColumnMap& map = form.columns();
        for (const auto& [field, text] : chosen) {
            ChooserView& c = view.columnChooser(field);
            const int i = int(items(c).indexOf(text));
            ASSERT_GE(i, 0) << text.toStdString();
            c.setCurrentIndex(i);
        }
        view.shown.clear();
    }
    // The summary box an upload ends with, taken out of `view.shown`, which
    // then holds the row boxes alone.
    std::optional<ShownBox> summary;
    void run(void (Form::*handler)()) {
        summary.reset();
        runHandler(view, [&] { (form.*handler)(); });
        if (!view.shown.empty() && view.shown.back().kind == ShownBox::Message) {
            summary = view.shown.back();
            view.shown.pop_back();
        }
    }
    // A select run in a transaction of its own: the first column as text.
    QStringList select(const std::string& sql) {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql(sql);
        q.open();
        QStringList r;
        for (; !q.eof(); q.next())
            r << QString::fromStdString(q.field(0).asString());
        tr.commit();
        return r;
    }
    QStringList names(const Buttons& b) {
        return select(std::string("select ") + b.column + " from " + b.table + " order by FID");
    }
    void insert(const Buttons& b, int id, const QString& name) {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql(std::string("insert into ") + b.table + " (FID, " + b.column + ") values (?, ?)");
        q.setParams({id, name.toStdString()});
        q.open();
        tr.commit();
    }
    QString texts() const {
        QString r;
        for (const ShownBox& b : view.shown)
            r += "[" + b.caption + "] " + b.text + "\n";
        return r;
    }
};

// The headers: the goods name, then the value column of each book.
const Cells Header{T("Наименование"), T("Ед"), T("Гарантия"), T("Группа")};
const std::vector<std::pair<Field, QString>> AllChosen{{Field::Name, "Наименование"},
                                                       {Field::Unit, "Ед"},
                                                       {Field::Warranty, "Гарантия"},
                                                       {Field::Group, "Группа"}};

// A row with the same value in the column of each book.
Cells row(Cell name, Cell v) {
    return {name, v, v, v};
}

class ValueList : public Window, public ::testing::WithParamInterface<Buttons> {};
class Upload : public Window, public ::testing::WithParamInterface<Buttons> {};

} // namespace

TEST_P(ValueList, ListsEachValueOnceInTheOrderOfItsFirstRow) {
    const Buttons& b = GetParam();
    pick({Header, row(T("a"), N(5)),                  // a number: listed as its cell text
          row(T("b"), T("5")),                        // a text that reads the same: not again
          row(T("c"), N(5)),                          // the number again: not again
          row(T("d"), T("шт")), row(T("e"), T("ШТ")), // another case: listed
          row(T("f"), T("шт ")),                      // a trailing blank: listed
          row(T("g"), T("  ")),                       // blanks only: listed unchanged
          row(T("h"), {}),                            // empty: adds nothing
          row(T("i"), T("шт")),                       // already listed
          row(T("j"), T("it's")),                     // a quote
          row({}, T("после")),                        // the first empty name ends the rows
          row(T("k"), T("позже"))},
         AllChosen);
    const QStringList listed{"5", "шт", "ШТ", "шт ", "  ", "it's"};
    ButtonView& upload = (view.*b.book->upload)();
    upload.setEnabled(false);
    ChooserView& defaults = (view.*b.book->defaults)();
    defaults.addItem("из базы");
    defaults.setCurrentIndex(0);
    for (int press = 0; press < 2; ++press) { // a second press rebuilds the list, not doubles it
        run(b.list);
        EXPECT_EQ(texts(), "");
        EXPECT_EQ(items((view.*b.book->listBox)()), listed);
        EXPECT_EQ(items(defaults), listed);
        EXPECT_EQ(defaults.currentIndex(), -1);
        EXPECT_TRUE(upload.isEnabled());
        // "k" below the empty name: its value is not listed, and the status
        // line says so.
        EXPECT_EQ(form.lastValueList().namedBelow, 1);
        EXPECT_EQ(view.lblStatus_.value,
                  "Ниже первой пустой строки (строка 12) есть строки с наименованием: 1, "
                  "их значения не включены в список");
    }
    const ColumnMap& map = form.columns();
    EXPECT_EQ(map.name(), 1);
    EXPECT_EQ(map[b.book->field], b.sheetColumn);
    EXPECT_EQ(names(b), QStringList()); // nothing written
}

// A column that the header row does not have lists nothing, and the upload
// button is enabled all the same.
TEST_P(ValueList, AColumnNotInTheHeaderRowListsNothing) {
    const Buttons& b = GetParam();
    pick({{T("Наименование"), T("Другое")}, {T("a"), T("x")}}, {{Field::Name, "Наименование"}});
    // The chooser still offers a header of an earlier workbook.
    const ColumnMap& map = form.columns();
    view.columnChooser(b.book->field).addItem("Ед");
    view.columnChooser(b.book->field).setCurrentIndex(view.columnChooser(b.book->field).count() - 1);
    (view.*b.book->upload)().setEnabled(false);
    run(b.list);
    EXPECT_EQ(texts(), "");
    EXPECT_EQ((view.*b.book->listBox)().count(), 0);
    EXPECT_EQ(map[b.book->field], -1);
    EXPECT_TRUE((view.*b.book->upload)().isEnabled());
}

// The unit list finds its column by the header's text, the warranty and group
// lists by its value: a header holding the number 12 is "12.0" only by value.
TEST_P(ValueList, TheUnitHeaderByTextTheOthersByValue) {
    const Buttons& b = GetParam();
    pick({{T("Наименование"), N(12), N(12), N(12)}, {T("a"), T("x"), T("x"), T("x")}},
         {{Field::Name, "Наименование"}});
    const ColumnMap& map = form.columns();
    view.columnChooser(b.book->field).addItem("12.0");
    view.columnChooser(b.book->field).setCurrentIndex(view.columnChooser(b.book->field).count() - 1);
    run(b.list);
    EXPECT_EQ(texts(), "");
    const bool byText = b.book == &refbook::Units;
    EXPECT_EQ(map[b.book->field], byText ? -1 : 4); // the rightmost match
    EXPECT_EQ(items((view.*b.book->listBox)()), byText ? QStringList() : QStringList{"x"});
}

INSTANTIATE_TEST_SUITE_P(Books, ValueList, ::testing::Values(UnitButtons, WarrantyButtons, GroupButtons));

// Every row's value is compared with every item listed: a number after texts
// that do not read as numbers ends the list at its row; the items listed
// before stay, and the upload button keeps its state.
TEST_F(Window, AWarrantyListFailsAtTheFirstNumberAfterAText) {
    pick({Header, row(T("a"), T("нет")), row(T("b"), T("год")), row(T("c"), N(12)), row(T("d"), T("x"))},
         AllChosen);
    view.b_Upload_Warranty.enabled = false;
    run(&Form::B_WarrantyFromFileClick);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].kind, ShownBox::Error);
    EXPECT_TRUE(view.shown[0].text.startsWith("Строка 4: ")) << view.shown[0].text.toStdString();
    EXPECT_EQ(items(view.lb_Warranty), (QStringList{"нет", "год"}));
    EXPECT_FALSE(view.b_Upload_Warranty.enabled);
}

TEST_P(Upload, InsertsWhatTheTableLacksEachValueOnce) {
    const Buttons& b = GetParam();
    insert(b, 1000, "шт");
    const std::string tooLong(std::size_t(b.maxLength) + 1, 'x');
    pick({Header, row(T("a"), T("шт")),               // in the table: not inserted
          row(T("b"), T("ШТ")),                       // another case: inserted
          row(T("c"), T("шт ")),                      // a trailing blank: the server finds "шт"
          row(T("d"), T("кг")), row(T("e"), T("кг")), // inserted once
          row(T("f"), T("it's")),                     // the quote is stored as it is
          row(T("g"), {}),                            // empty: skipped
          row(T("h"), T(tooLong)),                    // refused by the server: one box, the rows go on
          row(T("i"), T("м")), row(T("j"), T("кг")),
          row({}, T("после")), // the first empty name ends the rows
          row(T("k"), T("позже"))},
         AllChosen);
    run(b.list); // fills the default chooser from the file
    const QStringList fileList = items((view.*b.book->defaults)());
    run(b.upload);

    EXPECT_EQ(names(b), (QStringList{"ШТ", "кг", "it's", "м", "шт"}));
    const ReferenceUploadResult& r = form.lastReferenceUpload();
    EXPECT_EQ(r.inserted, (QStringList{"ШТ", "кг", "it's", "м"}));
    EXPECT_EQ(r.failed, 1);
    EXPECT_FALSE(r.stopped);
    ASSERT_EQ(view.shown.size(), 1u) << texts().toStdString();
    EXPECT_EQ(view.shown[0].caption, "Ошибка получения даннх");
    EXPECT_EQ(view.shown[0].style, zavron::style::ErrorOk);
    EXPECT_TRUE(view.shown[0].text.startsWith("Не удалось получить требуемые данные от сервера." + CR));
    // The summary counts the values and names the one that failed, with
    // the warning icon.
    const QString title = QString::fromUtf8(b.book->progressTitle);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text, title + ": завершена. Добавлено значений: 4, уже были в базе: 2, с ошибкой: 1");
    EXPECT_TRUE(summary->warning);
    EXPECT_EQ(summary->style.icon, zavron::Icon::Warning);
    EXPECT_TRUE(summary->details.startsWith("Добавлены: ШТ, кг, it's, м\nНе загружены:\nСтрока 9: «" +
                                            QString::fromStdString(tooLong) + "»: "))
        << summary->details.toStdString();
    EXPECT_EQ(summary->details.count('\n'), 2); // one line for the failure

    // Identifiers come from the table's generator. The value too long is
    // refused by the existence query already (the server types the parameter
    // like the column), so no identifier is drawn for it.
    EXPECT_EQ(select(std::string("select FID from ") + b.table + " order by FID"),
              (QStringList{"1", "2", "3", "4", "1000"}));

    // The unit and warranty defaults are the database's again; the group
    // default keeps the values listed from the file.
    EXPECT_EQ(items(view.cb_Spr_Izm), select("select FUNITNAME from TUNITS"));
    EXPECT_EQ(items(view.cb_Spr_Warranty), select("select FWARRANTYNAME from TWARRANTY"));
    EXPECT_EQ(view.cb_Spr_Izm.currentIndex(), view.cb_Spr_Izm.count() - 1);
    if (b.book == &refbook::Groups) {
        EXPECT_EQ(items(view.cb_SprGroup), fileList);
    }

    // The progress dialog counted the ten rows and is closed.
    EXPECT_EQ(view.progressDialog.starts, 1);
    EXPECT_FALSE(view.progressDialog.open);
    EXPECT_EQ(view.progressDialog.done, 10);
    EXPECT_EQ(view.progressDialog.total, 10);

    // Again: everything is found now.
    view.shown.clear();
    run(b.upload);
    EXPECT_EQ(form.lastReferenceUpload().inserted, QStringList());
    EXPECT_EQ(view.shown.size(), 1u) << texts().toStdString(); // the value too long, again
    EXPECT_EQ(names(b).size(), 5);

    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text, title + ": завершена. Добавлено значений: 0, уже были в базе: 6, с ошибкой: 1");

    // With "Не показывать ошибки по строкам" ticked, the failure is still
    // counted but its box is not shown: the summary names it.
    view.shown.clear();
    view.progressDialog.hideRowErrors = true;
    run(b.upload);
    EXPECT_EQ(form.lastReferenceUpload().failed, 1);
    EXPECT_TRUE(view.shown.empty()) << texts().toStdString();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->details.contains("Строка 9: «" + QString::fromStdString(tooLong) + "»: "))
        << summary->details.toStdString();
}

// Everything loaded: the summary has no warning; the unit and warranty
// defaults the operator chose stay chosen when the reloaded lists still
// offer them, else the last is chosen as after any reload.
TEST_P(Upload, TheDefaultsTheOperatorChoseSurviveTheReload) {
    const Buttons& b = GetParam();
    insert(UnitButtons, 1001, "шт");
    insert(UnitButtons, 1002, "кг");
    insert(WarrantyButtons, 1001, "12 мес");
    insert(WarrantyButtons, 1002, "6 мес");
    pick({Header, row(T("a"), T("упак"))}, AllChosen);
    ASSERT_EQ(items(view.cb_Spr_Izm), (QStringList{"шт", "кг"}));
    view.cb_Spr_Izm.setCurrentIndex(0);      // "шт", not the last
    view.cb_Spr_Warranty.setCurrentIndex(0); // "12 мес"
    run(b.upload);
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->warning);
    EXPECT_EQ(summary->style, zavron::style::Notice);
    EXPECT_EQ(view.cb_Spr_Izm.chosenText(), "шт");
    EXPECT_EQ(view.cb_Spr_Warranty.chosenText(), "12 мес");

    // A default the database does not hold: the last item, as before.
    view.cb_Spr_Izm.items << "только в списке";
    view.cb_Spr_Izm.setCurrentIndex(view.cb_Spr_Izm.count() - 1);
    run(b.upload);
    EXPECT_FALSE(items(view.cb_Spr_Izm).contains("только в списке"));
    EXPECT_EQ(view.cb_Spr_Izm.currentIndex(), view.cb_Spr_Izm.count() - 1);
}

// The group insert writes fstate 0.
TEST_F(Window, AGroupInsertedHasStateZero) {
    pick({Header, row(T("a"), T("Чай"))}, AllChosen);
    run(&Form::B_LoadGroupClick);
    EXPECT_EQ(select("select FGROUPNAME || ' ' || FSTATE from TGOODSGROOP"), QStringList{"Чай 0"});
}

// An insert that the table refuses (its identifier is taken): the writing
// step is rolled back and shown once, the identifier drawn is not given back,
// and the value is tried again in its next row.
TEST_F(Window, AnInsertRefusedByTheTableIsShownOnceAndTheNextRowsLoad) {
    insert(UnitButtons, 2, "занят");
    pick({Header, row(T("a"), T("а")), row(T("b"), T("б")), row(T("c"), T("б")), row(T("d"), T("в"))},
         AllChosen);
    run(&Form::B_Upload_EdIzmClick);
    ASSERT_EQ(view.shown.size(), 1u) << texts().toStdString();
    EXPECT_EQ(view.shown[0].caption, "Ошибка получения даннх");
    EXPECT_EQ(form.lastReferenceUpload().inserted, (QStringList{"а", "б", "в"}));
    EXPECT_EQ(form.lastReferenceUpload().failed, 1);
    EXPECT_EQ(select("select FID || ' ' || FUNITNAME from TUNITS order by FID"),
              (QStringList{"1 а", "2 занят", "3 б", "4 в"}));
    EXPECT_FALSE(form.trWriting.active());
    EXPECT_FALSE(form.trReading.active());
}

INSTANTIATE_TEST_SUITE_P(Books, Upload, ::testing::Values(UnitButtons, WarrantyButtons, GroupButtons));

// "Нет данных" chosen for the value column, in a workbook that has a column
// with that header: the unit and warranty uploads take it as no column and
// end before any database step; the group upload scans the header row for
// it like for any other text and loads that column.
TEST_P(Upload, NoDataIsAHeaderOnlyForGroups) {
    const Buttons& b = GetParam();
    pick({{T("Наименование"), T("Нет данных"), T("Нет данных"), T("Нет данных")}, row(T("a"), T("Г1"))},
         {{Field::Name, "Наименование"}, {b.book->field, "Нет данных"}});
    view.cb_Spr_Izm.items = {"до"};
    run(b.upload);
    if (b.book == &refbook::Groups) {
        EXPECT_EQ(texts(), "");
        EXPECT_EQ(names(b), QStringList{"Г1"});
        EXPECT_EQ(form.columns().group(), 4); // the rightmost match
    } else {
        ASSERT_EQ(view.shown.size(), 1u);
        EXPECT_EQ(view.shown[0].kind, ShownBox::Error);
        EXPECT_TRUE(view.shown[0].text.contains("Нет данных")) << view.shown[0].text.toStdString();
        EXPECT_EQ(names(b), QStringList());
        EXPECT_EQ(form.columns()[b.book->field], 0);
        EXPECT_EQ(items(view.cb_Spr_Izm), QStringList{"до"}); // the default lists were not reloaded
    }
}

// Ways an upload ends early. Each starts with a unit column of four values.
struct EarlyEnd {
    const char* name;
    std::function<void(Window&)> arrange;
    QStringList inserted;
    bool defaultsReloaded;
    QString box; // the caption (or error text start) of the one box shown; "" for none
};

void PrintTo(const EarlyEnd& e, std::ostream* os) {
    *os << e.name;
}

class EarlyEnds : public Window, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEnds, StopsWhereItShould) {
    const EarlyEnd& e = GetParam();
    pick({Header, row(T("a"), T("а")), row(T("b"), T("б")), row(T("c"), T("в")), row(T("d"), T("г"))},
         AllChosen);
    e.arrange(*this);
    view.cb_Spr_Izm.items = {"до"};
    run(&Form::B_Upload_EdIzmClick);
    EXPECT_EQ(form.lastReferenceUpload().inserted, e.inserted);
    EXPECT_EQ(names(UnitButtons), e.inserted);
    EXPECT_EQ(items(view.cb_Spr_Izm) != QStringList{"до"}, e.defaultsReloaded);
    if (e.box.isEmpty()) {
        EXPECT_EQ(texts(), "");
    } else {
        ASSERT_EQ(view.shown.size(), 1u) << texts().toStdString();
        EXPECT_TRUE(view.shown[0].caption == e.box || view.shown[0].text.startsWith(e.box))
            << texts().toStdString();
    }
    EXPECT_FALSE(view.progressDialog.open);
    if (form.trWriting.active()) form.trWriting.rollback();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyEnds,
    ::testing::Values(
        // Cancel in the progress dialog: after the current row; the default
        // lists are still reloaded.
        EarlyEnd{"Cancel", [](Window& w) { w.view.progressDialog.cancelAt = 2; }, {"а", "б"}, true, ""},
        // Another write is running and the operator cancels the wait: the
        // upload stops at once, without reloading the default lists.
        EarlyEnd{
            "WritingBusy", [](Window& w) { w.form.trWriting.start(); }, {}, false, "Ошибка сохранения даннх"},
        // A cell holding an error value ends the upload with a text that
        // names its row; what was inserted before stays.
        EarlyEnd{"ErrorValue",
                 [](Window& w) {
                     sheettest::writeGridXlsx(w.dir.file("book.xlsx"),
                                              {Header, row(T("a"), T("а")), row(T("b"), T("б")),
                                               row(T("c"), E("#N/A")), row(T("d"), T("г"))});
                 },
                 {"а", "б"},
                 false,
                 "Строка 4: "},
        // The connection is gone: the first begin refuses and says so.
        EarlyEnd{
            "NotConnected", [](Window& w) { w.form.IBDatabase1.close(); }, {}, false, "Ошибка подключения"}),
    [](const auto& info) { return std::string(info.param.name); });

// The value list's membership test gives what the plain rule gives (compare
// the value with every item listed, from the first to the last), failures
// included, on sequences drawn from values of every kind that read alike.
TEST(ListedValuesRule, SameItemsAndFailuresAsComparingWithEveryItem) {
    using sheet::CellValue;
    const sheet::Regional regional = sheet::Regional::fromLocaleName("C");
    const std::vector<CellValue> pool{
        CellValue::makeNumber(5),      CellValue::makeNumber(12),         CellValue::makeNumber(0.5),
        CellValue::makeNumber(-0.0),   CellValue::makeText("5"),          CellValue::makeText("12"),
        CellValue::makeText("0.5"),    CellValue::makeText("12.0"),       CellValue::makeText("0"),
        CellValue::makeText("шт"),     CellValue::makeText(""),           CellValue::makeText("TRUE"),
        CellValue::makeText("1"),      CellValue::makeText("03/14/2024"), CellValue::makeCurrency(120000),
        CellValue::makeCurrency(5000), CellValue::makeDate(45365),        CellValue::makeBool(true),
        CellValue::makeBool(false),    CellValue::makeError("#N/A"),
    };
    struct Outcome {
        std::vector<std::string> items;
        int failedAt = -1; // the position that failed, -1 for none
        std::string error;
        bool operator==(const Outcome&) const = default;
    };
    auto plain = [&](const std::vector<CellValue>& values) {
        Outcome o;
        for (std::size_t i = 0; i < values.size(); ++i) {
            try {
                bool equal = false;
                for (const std::string& item : o.items)
                    equal = sheet::valueEqual(item, values[i], regional) || equal;
                if (!equal) o.items.push_back(sheet::cellText(values[i], regional));
            } catch (const sheet::Error& e) {
                o.failedAt = int(i);
                o.error = e.what();
                break;
            }
        }
        return o;
    };
    auto listed = [&](const std::vector<CellValue>& values) {
        Outcome o;
        ListedValues list(regional);
        for (std::size_t i = 0; i < values.size(); ++i) {
            try {
                if (!list.contains(values[i])) list.add(sheet::cellText(values[i], regional));
            } catch (const sheet::Error& e) {
                o.failedAt = int(i);
                o.error = e.what();
                break;
            }
        }
        o.items = list.items();
        return o;
    };
    std::uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    int failures = 0;
    for (int n = 0; n < 3000; ++n) {
        std::vector<CellValue> values(2 + next() % 14);
        for (CellValue& v : values) // errors are rare, or every sequence would end at one
            v = pool[next() % (next() % 8 == 0 ? pool.size() : pool.size() - 1)];
        const Outcome a = plain(values), b = listed(values);
        ASSERT_EQ(a.items, b.items) << "sequence " << n;
        ASSERT_EQ(a.failedAt, b.failedAt) << "sequence " << n;
        ASSERT_EQ(a.error, b.error) << "sequence " << n;
        failures += a.failedAt >= 0;
    }
    // Both kinds of outcome were met.
    EXPECT_GT(failures, 100);
    EXPECT_LT(failures, 2900);
}
