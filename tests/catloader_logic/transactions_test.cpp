// Transaction control, the database error dialog and the bracket of a
// database step, run on an embedded store database.

#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"

#include <gtest/gtest.h>

using namespace catloader;

namespace {

const QString CR(QChar(13));

struct Connected : ::testing::Test {
    zt::test::TempDir dir;
    MemoryView view;
    Form form{view};
    void SetUp() override {
        view.e_DB.value = QString::fromStdString(zt::test::createStoreDb(dir.file("store.fdb")));
        form.btnDBParamClick();
    }
    const ShownBox& lastBox() const { return view.shown.back(); }
    // The unit names as a fresh transaction sees them.
    QStringList units() {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql("select FUNITNAME from TUNITS order by FID");
        q.open();
        QStringList names;
        for (; !q.eof(); q.next())
            names << QString::fromStdString(q.field(0).asString());
        tr.commit();
        return names;
    }
};

} // namespace

// ShowDbError: caption and text by the code, and by the exception number for
// the database's own exceptions.
struct DbErrorCase {
    long code;
    QString detail;
    QString caption;
    QString text;
};

class ShowDbErrorTable : public ::testing::TestWithParam<DbErrorCase> {};

TEST_P(ShowDbErrorTable, CaptionAndText) {
    const auto& c = GetParam();
    MemoryView view;
    Form form(view);
    view.boxAnswers.push_back(zavron::Answer::Retry);
    EXPECT_EQ(form.ShowDbError(c.code, c.detail, zavron::style::WarningRetryCancel), zavron::Answer::Retry);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].caption, c.caption);
    EXPECT_EQ(view.shown[0].text, c.text);
    EXPECT_EQ(view.shown[0].style, zavron::style::WarningRetryCancel); // the caller's style, unchanged
}

const QString exc1 = "exception 1\r\n-E_QTY\r\n-Не хватает [[3]] шт";
INSTANTIATE_TEST_SUITE_P(
    Codes, ShowDbErrorTable,
    ::testing::Values(
        DbErrorCase{1, "d", "Ошибка подключения", "Отсутствует соединение с сервером" + CR + "d"},
        DbErrorCase{2, "d", "Ошибка получения даннх",
                    "Не удалось получить требуемые данные от сервера." + CR + "d"},
        DbErrorCase{3, "d", "Ошибка сохранения даннх",
                    "Не удалось сохранить требуемые данные на сервере" + CR + "d"},
        DbErrorCase{4, "d", "Ошибка сохранения даннх",
                    "В текущий момент происходит другой процесс записи данных" + CR + "d"},
        DbErrorCase{5, "d", "Ошибка удаления записи", "Невозможно удалить выбранную запись" + CR + "d"},
        DbErrorCase{6, "d", "Ошибка внесения в документ", "Выбранного товара нет на складе"},
        DbErrorCase{7, "d", "Ошибка оформления документа", "Не удалось оформить документ" + CR + "d"},
        DbErrorCase{9, "d", "Неизвестная ошибка", "Error: 9" + CR + "d"},
        DbErrorCase{0, "d", "Неизвестная ошибка", "Error: 0" + CR + "d"},
        DbErrorCase{335544517, exc1, "Недостаточно количества", "Не хватает количества для позиции №3"},
        DbErrorCase{335544517, "exception 2\r\n-E_EDIT", "Ошибка редактирования",
                    "Данный документ запрещено редактировать"},
        DbErrorCase{335544517, "no number here", "Объявленное исключение БД", "no number here"},
        DbErrorCase{335544517, "exception 0\r\nx", "Объявленное исключение БД", "exception 0\r\nx"},
        // A number the table does not know shows the declared-exception box too.
        DbErrorCase{335544517, "exception 7\r\n-E_OTHER\r\n-text", "Объявленное исключение БД",
                    "exception 7\r\n-E_OTHER\r\n-text"}));

TEST(ExceptionDetail, NumberAndBracketedText) {
    struct {
        QString detail;
        int number;
        QString bracketed;
    } cases[] = {
        {"exception 1\r\n-E\r\n-нет [[12]]", 1, "12"},
        {"exception 25\r-E", 25, ""},
        {"exception 3", 0, ""},     // no CR after the number
        {"Exception 3\r", 0, ""},   // the case counts
        {"exception abc\r", 0, ""}, // not a number
        {"x [[a]] y ]] z", 0, "a"}, // the first "]]" after "[["
        {"[[ open only", 0, ""},    // no "]]"
        {"[[]]", 0, ""},            // nothing between
        {"]] before [[", 0, ""},    // "]]" only before "[["
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExceptionNumber(c.detail), c.number) << c.detail.toStdString();
        EXPECT_EQ(BracketedText(c.detail), c.bracketed) << c.detail.toStdString();
    }
}

TEST(ControlTransactionClosed, EveryCallChecksTheConnectionFirst) {
    MemoryView view;
    Form form(view);
    for (int selector : {0, 1, 2, 3, 7}) {
        for (int action : {0, 1, 2, 9}) {
            view.shown.clear();
            EXPECT_FALSE(form.ControlTransaction(selector, action));
            ASSERT_EQ(view.shown.size(), 1u);
            EXPECT_EQ(view.shown[0].caption, "Ошибка подключения");
            EXPECT_EQ(view.shown[0].text,
                      "Отсутствует соединение с сервером" + CR + "Database state is not connect");
            EXPECT_EQ(view.shown[0].style, zavron::style::ErrorOk);
        }
    }
    EXPECT_FALSE(form.trReading.active());
}

TEST_F(Connected, ReadingTransactions) {
    for (auto [selector, tr] : {std::pair{0, &form.trReading}, {3, &form.trReading}, {2, &form.trSnapShot}}) {
        EXPECT_TRUE(form.ControlTransaction(selector, tx::Commit)); // inactive: nothing to do
        EXPECT_TRUE(form.ControlTransaction(selector, tx::Begin));
        EXPECT_TRUE(tr->active());
        EXPECT_TRUE(form.ControlTransaction(selector, tx::Begin)); // already active: kept
        EXPECT_TRUE(form.ControlTransaction(selector, tx::Rollback));
        EXPECT_FALSE(tr->active());
        EXPECT_TRUE(form.ControlTransaction(selector, tx::Rollback));
    }
    EXPECT_TRUE(form.ControlTransaction(9, tx::Begin)); // no transaction for that selector
    EXPECT_TRUE(form.ControlTransaction(0, 9));         // unknown action
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(Connected, WritingTransaction) {
    // Commit and rollback of an inactive writing transaction are not tested first.
    EXPECT_THROW(form.ControlTransaction(tx::Writing, tx::Commit), fbkit::Error);
    EXPECT_THROW(form.ControlTransaction(tx::Writing, tx::Rollback), fbkit::Error);

    EXPECT_TRUE(form.ControlTransaction(tx::Writing, tx::Begin));
    ASSERT_TRUE(form.trWriting.active());

    // Busy: Retry shows the box again while the transaction stays active; Cancel refuses.
    view.boxAnswers = {zavron::Answer::Retry, zavron::Answer::Retry, zavron::Answer::Cancel};
    EXPECT_FALSE(form.ControlTransaction(tx::Writing, tx::Begin));
    ASSERT_EQ(view.shown.size(), 3u);
    for (const auto& box : view.shown) {
        EXPECT_EQ(box.caption, "Ошибка сохранения даннх");
        EXPECT_EQ(box.text, "В текущий момент происходит другой процесс записи данных" + CR +
                                "Writing transaction is run");
        EXPECT_EQ(box.style, zavron::style::WarningRetryCancel);
    }
    EXPECT_TRUE(form.trWriting.active());

    // Any other answer lets the step run in the active transaction.
    view.boxAnswers = {zavron::Answer::Ok};
    EXPECT_TRUE(form.ControlTransaction(tx::Writing, tx::Begin));
    EXPECT_TRUE(form.trWriting.active());

    // Retry after the transaction ended starts a new one.
    form.ControlTransaction(tx::Writing, tx::Commit);
    EXPECT_FALSE(form.trWriting.active());
    EXPECT_TRUE(form.ControlTransaction(tx::Writing, tx::Begin));
    EXPECT_TRUE(form.ControlTransaction(tx::Writing, tx::Rollback));
    EXPECT_FALSE(form.trWriting.active());
}

TEST_F(Connected, StepBracketReportsAndRollsBack) {
    // A refused statement: rolled back, the code-2 box with the server's text.
    const StepResult failed = form.dbStep(tx::Writing, [&] {
        form.IBQuery1.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
        form.IBQuery1.setParams({1, "шт"});
        form.IBQuery1.open();
        form.IBQuery1.setParams({1, "кг"}); // the same key again
        form.IBQuery1.open();
    });
    EXPECT_EQ(failed, StepResult::Failed);
    EXPECT_FALSE(form.trWriting.active());
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(lastBox().caption, "Ошибка получения даннх");
    EXPECT_TRUE(lastBox().text.startsWith("Не удалось получить требуемые данные от сервера." + CR));
    EXPECT_TRUE(lastBox().text.contains("PK_TUNITS")) << lastBox().text.toStdString();
    EXPECT_TRUE(units().isEmpty()); // nothing of the failed step stayed

    // A good step is committed.
    EXPECT_EQ(form.dbStep(tx::Writing,
                          [&] {
                              form.IBQuery1.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
                              form.IBQuery1.setParams({1, "O'Brien"});
                              form.IBQuery1.open();
                          }),
              StepResult::Done);
    EXPECT_FALSE(form.trWriting.active());
    EXPECT_EQ(units(), QStringList{"O'Brien"});
}

TEST_F(Connected, LoadDefaultLists) {
    zt::test::TempDir other;
    const std::string path =
        zt::test::createStoreDb(other.file("units.fdb"),
                                "insert into TUNITS values (1, 'шт');\ninsert into TUNITS values (2, 'кг');\n"
                                "insert into TUNITS values (3, 'м');\ninsert into TUNITS values (4, 'л');\n"
                                "insert into TUNITS values (5, 'уп');\n");
    view.e_DB.value = QString::fromStdString(path);
    form.btnDBParamClick();
    view.cb_Spr_Warranty.items = {"old"};
    form.LoadDefaultLists();
    EXPECT_EQ(view.cb_Spr_Izm.items, (QStringList{"шт", "кг", "м", "л", "уп"}));
    EXPECT_EQ(view.cb_Spr_Izm.index, 4);               // the last row the database returned
    EXPECT_TRUE(view.cb_Spr_Warranty.items.isEmpty()); // TWARRANTY is empty
    EXPECT_EQ(view.cb_Spr_Warranty.index, -1);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_FALSE(form.trReading.active());

    // Not connected: one report; the unit list is emptied, the warranty list kept.
    form.IBDatabase1.close();
    view.cb_Spr_Warranty.items = {"12 мес"};
    form.LoadDefaultLists();
    EXPECT_TRUE(view.cb_Spr_Izm.items.isEmpty());
    EXPECT_EQ(view.cb_Spr_Warranty.items, QStringList{"12 мес"});
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].caption, "Ошибка подключения");
}
