// The denomination run against real store databases: the embedded engine for
// the amounts and the refusals, a loopback server for the password.

#include "Amounts.h"
#include "Settings.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "Texts.h"
#include "fbkit/Connect.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace denominaciya;
using namespace zt::test;

namespace {

const QString kDb = "D:\\base\\store.fdb";

// ---------------------------------------------------------------- settings

struct SettingsCase {
    const char* name;
    bool group;
    std::vector<std::pair<QString, QVariant>> values;
    std::optional<QString> expected; // nothing: the settings give no string
    QString error;                   // non-empty: reading raises this
};

class Settings : public ::testing::TestWithParam<SettingsCase> {
protected:
    PrivateSettings settings;
};

TEST_P(Settings, ConnectionString) {
    const SettingsCase& c = GetParam();
    if (c.group)
        settings.write(c.values);
    else
        settings.clear();
    if (!c.error.isEmpty()) {
        try {
            zavron::ConnectSettings::connectionString(kPortRule);
            FAIL() << "no error raised";
        } catch (const zavron::SettingsError& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), c.error);
        }
        return;
    }
    EXPECT_EQ(zavron::ConnectSettings::connectionString(kPortRule), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Settings,
    ::testing::Values(
        SettingsCase{"NoGroup", false, {{"Host", "srv"}}, std::nullopt, {}},
        SettingsCase{"GroupWithoutValues", true, {{"Charset", "WIN1251"}}, QString(""), {}},
        SettingsCase{"HostAndPath", true, {{"Host", "srv"}, {"Path", kDb}}, "srv:" + kDb, {}},
        SettingsCase{"EmptyPort", true, {{"Host", "srv"}, {"Path", kDb}, {"Port", ""}}, "srv:" + kDb, {}},
        SettingsCase{
            "Port3050", true, {{"Host", "srv"}, {"Path", kDb}, {"Port", "3050"}}, "srv/3050:" + kDb, {}},
        SettingsCase{
            "Port3051", true, {{"Host", "srv"}, {"Path", kDb}, {"Port", "3051"}}, "srv/3051:" + kDb, {}},
        SettingsCase{"NoHostPathAlone",
                     true,
                     {{"Path", "/var/db/store.fdb"}, {"Port", "3051"}},
                     QString("/var/db/store.fdb"),
                     {}},
        SettingsCase{"TextEndsAtNul",
                     true,
                     {{"Host", QString("srv") + QChar(0) + "junk"}, {"Path", kDb}},
                     "srv:" + kDb,
                     {}},
        SettingsCase{"HostNotText",
                     true,
                     {{"Host", QByteArray("srv")}, {"Path", kDb}},
                     std::nullopt,
                     "Invalid data type for 'Host'"},
        SettingsCase{"PortNotText",
                     true,
                     {{"Host", "srv"}, {"Path", kDb}, {"Port", QStringList{"3050", "3051"}}},
                     std::nullopt,
                     "Invalid data type for 'Port'"}),
    [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------------------------------- runs

class Run : public ::testing::Test {
protected:
    PrivateSettings settings;
    TempDir dir;
    std::string path;
    MemoryView view;
    std::unique_ptr<Form> form;

    virtual std::string extraSql() const { return {}; }

    void SetUp() override {
        path = createStoreDb(dir.file("store.fdb"), kAmountsSql + extraSql());
        view.connection = QString::fromStdString(path);
        form = std::make_unique<Form>(view);
    }
    void run() {
        runHandler(view, [this] { form->btnRunClick(); });
    }
    Amounts amounts() const { return readAmounts(path); }
};

TEST_F(Run, DividesEveryAmountOnceAndReports) {
    // No settings group: the connection string the window holds is used.
    run();
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.messages, QStringList{kDone});
    ASSERT_EQ(view.questions.size(), 1);
    EXPECT_TRUE(view.questions[0].contains("на 10?")) << view.questions[0].toStdString();
    EXPECT_EQ(view.connection.toStdString(), path);
    EXPECT_FALSE(form->IBTransaction1.active());
    EXPECT_EQ(amounts(), kTenth);
}

TEST_F(Run, EveryRunDividesAgain) {
    run();
    run();
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.messages, (QStringList{kDone, kDone}));
    EXPECT_EQ(amounts(), kHundredth);
}

TEST_F(Run, SettingsWithoutHostOpenThePathLocally) {
    settings.write({{"Path", QString::fromStdString(path)}, {"Port", "3050"}});
    view.connection = "elsewhere:/nothing.fdb";
    run();
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.connection.toStdString(), path);
    EXPECT_EQ(amounts(), kTenth);
}

// Runs that end before, at or after the connection without changing anything.
struct RefusedCase {
    const char* name;
    std::function<void(MemoryView&, PrivateSettings&)> prepare;
    QString errorStart;  // what the error box must begin with ("" for no box)
    QString errorPart;   // and contain
    bool staysConnected; // whether the connection is left open
};

class Refused : public Run, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, NothingChanges) {
    const RefusedCase& c = GetParam();
    c.prepare(view, settings);
    run();
    if (c.errorStart.isEmpty()) {
        EXPECT_EQ(view.errors, QStringList{});
    } else {
        ASSERT_EQ(view.errors.size(), 1);
        EXPECT_TRUE(view.errors[0].startsWith(c.errorStart)) << view.errors[0].toStdString();
        EXPECT_TRUE(view.errors[0].contains(c.errorPart, Qt::CaseInsensitive))
            << view.errors[0].toStdString();
    }
    EXPECT_EQ(view.messages, QStringList{});
    // Only a run that gets past every check asks; "No" is its only way here.
    EXPECT_EQ(view.questions.size(), c.errorStart.isEmpty() ? 1 : 0);
    EXPECT_EQ(form->IBDatabase1.connected(), c.staysConnected);
    EXPECT_FALSE(form->IBTransaction1.active());
    EXPECT_EQ(amounts(), kOriginal);
}

const QString kFailed = kFailedNothingChanged.arg("");

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        // The divisor is refused before anything is opened: no connection,
        // no question (the process runs in the C locale: "." separates places).
        RefusedCase{"DivisorZero", [](MemoryView& v, PrivateSettings&) { v.divisor = "0"; },
                    kDivisorNotAboveOne.arg("0"), "", false},
        RefusedCase{"DivisorNegative", [](MemoryView& v, PrivateSettings&) { v.divisor = "-1"; },
                    kDivisorNotAboveOne.arg("-1"), "", false},
        RefusedCase{"DivisorNotANumber", [](MemoryView& v, PrivateSettings&) { v.divisor = "abc"; },
                    kDivisorNotANumber.arg("abc", "2.5"), "", false},
        RefusedCase{"DivisorWithComma", [](MemoryView& v, PrivateSettings&) { v.divisor = "0,1"; },
                    kDivisorNotANumber.arg("0,1", "2.5"), "", false},
        RefusedCase{"DivisorEmpty",
                    [](MemoryView& v, PrivateSettings&) {
                        v.divisor = "";
                        v.connection = "/no/such/dir/store.fdb";
                    },
                    kDivisorMissing, kDivisorMissing, false},
        RefusedCase{"DivisorBlank", [](MemoryView& v, PrivateSettings&) { v.divisor = "  "; },
                    kDivisorMissing, kDivisorMissing, false},
        RefusedCase{"AnsweredNo", [](MemoryView& v, PrivateSettings&) { v.answer = false; }, "", "", false},
        RefusedCase{"SettingsWithoutValues",
                    [](MemoryView&, PrivateSettings& s) {
                        s.write({{"Charset", "WIN1251"}});
                    },
                    "Database name is missing", "", false},
        RefusedCase{"PortNotText",
                    [](MemoryView&, PrivateSettings& s) {
                        s.write({{"Host", "srv"}, {"Path", "x"}, {"Port", QStringList{"1", "2"}}});
                    },
                    "Invalid data type for 'Port'", "", false},
        RefusedCase{"NoSuchFile",
                    [](MemoryView& v, PrivateSettings&) { v.connection = "/no/such/dir/store.fdb"; },
                    "Файл базы данных не найден",
                    "\r\nI/O error during \"open\" operation for file \"/no/such/dir/store.fdb\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ "No" answered

// Attachments and transactions on the database other than the asking one's
// own (the embedded engine of this process sees every attachment to the file).
std::pair<int, int> othersOnDatabase(const std::string& path) {
    fbkit::Database db;
    fbkit::connectAsSysdba(db, path, "any", "UTF8");
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    q.setSql("select (select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
             "and MON$SYSTEM_FLAG = 0), (select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID <> "
             "CURRENT_CONNECTION) from RDB$DATABASE");
    q.open();
    const std::pair<int, int> out{q.field(0).asInteger(), q.field(1).asInteger()};
    tr.commit();
    db.close();
    return out;
}

// A view that looks at the database while the question is up.
struct WatchingView : MemoryView {
    std::function<void()> whileAsked;
    bool confirm(const QString& text) override {
        whileAsked();
        return MemoryView::confirm(text);
    }
};

TEST(AnsweredNo, LeavesNoAttachmentAndNoTransaction) {
    TempDir dir;
    const std::string path = createStoreDb(dir.file("store.fdb"), kAmountsSql);
    WatchingView view;
    view.connection = QString::fromStdString(path);
    view.answer = false;
    std::pair<int, int> whileAsked;
    view.whileAsked = [&] { whileAsked = othersOnDatabase(path); };
    Form form(view);
    runHandler(view, [&] { form.btnRunClick(); });
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.questions.size(), 1);
    // While asking, the run holds its connection and the counting transaction...
    EXPECT_EQ(whileAsked, std::make_pair(1, 1));
    // ...and "No" ends both.
    EXPECT_EQ(othersOnDatabase(path), std::make_pair(0, 0));
    EXPECT_FALSE(form.IBDatabase1.connected());
    EXPECT_EQ(view.messages, QStringList{});
    EXPECT_EQ(readAmounts(path), kOriginal);
}

// ------------------------------------------------------------- zero count

// Amounts at the edge of what four places hold, in every money column, and a
// thousand prices 0.01 ... 10.00. Divided by 10, 0.0004 gives 0.00004 and is
// stored as 0; 0.0005 gives 0.00005, rounded away from 0 to 0.0001, and
// 0.0009 gives 0.0001 (the quotient is not cut off to four places). Divided by
// 100 000, prices below 5.00 become 0 (499 of them) and 5.00 gives 0.0001.
const std::string kEdgeAmountsSql = R"(
INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'pcs');
INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT, FPRICE) VALUES (1, 'Null', 1, NULL);
INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT, FPRICE) VALUES (2, 'Zero', 1, 0);
INSERT INTO TDOCUMTITLES (FID, FSUMM, FRECEIVED) VALUES (1, -0.0004, 0.0009);
INSERT INTO TDOCUMTITLES (FID, FSUMM, FRECEIVED) VALUES (2, -0.0005, NULL);
INSERT INTO TDOCUMCONTENT (FID, FDOC, FGOODS, FQUANT, FPURCH, FDIFF, FRETAIL) VALUES (1, 1, 1, 0.001, 0.0004, -0.0004, 0.0005);
INSERT INTO TSTORE (FID, FGOODS, FQUANT, FPURCH, FRETAIL) VALUES (1, 1, 0.001, 0.0004, 0);
SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 1;
BEGIN
  WHILE (I <= 1000) DO BEGIN
    INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT, FPRICE) VALUES (:I + 100, 'G' || :I, 1, :I * 0.01);
    I = I + 1;
  END
END^
SET TERM ; ^
)";

// The amounts of the eight columns that are 0.
int zerosIn(const std::string& path) {
    fbkit::Database db;
    fbkit::connectAsSysdba(db, path, "any", "UTF8");
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    int zeros = 0;
    for (const AmountColumns& t : kAmountColumns)
        for (const char* c : t.columns) {
            q.setSql(std::string("select count(*) from ") + t.table + " where " + c + " = 0");
            q.open();
            zeros += q.field(0).asInteger();
            q.close();
        }
    tr.commit();
    db.close();
    return zeros;
}

struct ZeroCase {
    const char* name;
    QString divisor;
    int zeroed;
};

class ZeroCountRun : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(ZeroCountRun, ConfirmationCountsWhatTheDivisionZeroes) {
    const ZeroCase& c = GetParam();
    TempDir dir;
    const std::string path = createStoreDb(dir.file("store.fdb"), kEdgeAmountsSql);
    const int nonZero = 1000 + 7;
    const int zerosBefore = zerosIn(path);

    MemoryView view;
    view.connection = QString::fromStdString(path);
    view.divisor = c.divisor;
    Form form(view);
    runHandler(view, [&] { form.btnRunClick(); });
    ASSERT_EQ(view.errors, QStringList{});
    ASSERT_EQ(view.questions.size(), 1);
    const QLocale locale = QLocale::system();
    const QString expected = kZeroed.arg(locale.toString(c.zeroed), locale.toString(nonZero));
    EXPECT_TRUE(view.questions[0].contains(expected)) << view.questions[0].toStdString();
    // The server's own division zeroed exactly those.
    EXPECT_EQ(zerosIn(path) - zerosBefore, c.zeroed);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeroCountRun,
                         ::testing::Values(ZeroCase{"Ten", "10", 4},
                                           ZeroCase{"HundredThousand", "100000", 499 + 7},
                                           ZeroCase{"Two", "2", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A database that refuses the third statement for some divisors: a stock
// record's retail amount may not fall below 1 (75.5 / 100 does, 75.5 / 10 not).
class ThirdStatementRefused : public Run {
protected:
    std::string extraSql() const override {
        return "ALTER TABLE TSTORE ADD CONSTRAINT CK_TSTORE_RETAIL "
               "CHECK (FRETAIL IS NULL OR FRETAIL = 0 OR FRETAIL >= 1);\n";
    }
};

TEST_F(ThirdStatementRefused, LeavesAllFourTablesAsTheyWere) {
    view.divisor = "100";
    run();
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith(kFailed)) << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("CK_TSTORE_RETAIL")) << view.errors[0].toStdString();
    EXPECT_EQ(view.messages, QStringList{});
    EXPECT_FALSE(form->IBTransaction1.active());
    EXPECT_EQ(amounts(), kOriginal);

    // The failed run left nothing half done: the next one divides exactly once.
    view.divisor = "10";
    view.errors.clear();
    run();
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.messages, QStringList{kDone});
    EXPECT_EQ(amounts(), kTenth);
}

// The commit itself refused, after all four statements ran: a trigger on
// commit raises for a transaction that divided the goods prices, once (it
// clears its flag in a transaction of its own).
const std::string kDividedFlagSql = R"(
SET TERM ^ ;
CREATE TRIGGER T_GOODS_DIVIDED FOR TGOODS AFTER UPDATE AS
  DECLARE X INTEGER;
BEGIN
  X = RDB$SET_CONTEXT('USER_TRANSACTION', 'DIVIDED', '1');
END^
SET TERM ; ^
)";

class CommitRefused : public Run {
protected:
    std::string extraSql() const override {
        return kDividedFlagSql + R"(
CREATE EXCEPTION E_PERIOD_CLOSED 'Период закрыт: изменения не сохранены';
CREATE TABLE T_REFUSE_ONCE (N INTEGER);
INSERT INTO T_REFUSE_ONCE VALUES (1);
SET TERM ^ ;
CREATE TRIGGER T_COMMIT_REFUSED ON TRANSACTION COMMIT AS BEGIN
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'DIVIDED') = '1' AND EXISTS (SELECT 1 FROM T_REFUSE_ONCE)) THEN BEGIN
    IN AUTONOMOUS TRANSACTION DO DELETE FROM T_REFUSE_ONCE;
    EXCEPTION E_PERIOD_CLOSED;
  END
END^
SET TERM ; ^
)";
    }
};

TEST_F(CommitRefused, RollsBackAllFourAndSaysNothingChanged) {
    run();
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith(kFailed)) << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("Период закрыт: изменения не сохранены"))
        << view.errors[0].toStdString();
    EXPECT_EQ(view.messages, QStringList{});
    EXPECT_FALSE(form->IBTransaction1.active());
    EXPECT_EQ(amounts(), kOriginal);

    // The refusal left nothing half done: the next run divides exactly once.
    view.errors.clear();
    run();
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.messages, QStringList{kDone});
    EXPECT_EQ(amounts(), kTenth);
}

// ---------------------------------------------------------- loopback server

TEST(RunOverServer, WrongPasswordChangesNothingAndTheNextRunWorks) {
    PrivateSettings settings;
    LoopbackServer server("right-pw");
    const std::string path = server.createStoreDb("store.fdb", kAmountsSql);
    settings.write({{"Host", "127.0.0.1"},
                    {"Port", QString::number(server.port())},
                    {"Path", QString::fromStdString(path)}});
    ASSERT_EQ(zavron::ConnectSettings::connectionString(kPortRule)->toStdString(),
              server.connectionString(path));

    MemoryView view;
    Form form(view);
    view.password = "wrong-pw";
    runHandler(view, [&] { form.btnRunClick(); });
    ASSERT_EQ(view.errors.size(), 1);
    // The server's text, under a Russian line that says what to do.
    EXPECT_TRUE(view.errors[0].startsWith("Неверное имя пользователя или пароль. "))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("\r\nYour user name and password are not defined"))
        << view.errors[0].toStdString();
    EXPECT_EQ(view.questions, QStringList{});
    EXPECT_FALSE(form.IBDatabase1.connected());
    EXPECT_EQ(readAmounts(server.connectionString(path), "right-pw"), kOriginal);

    view.errors.clear();
    view.password = "right-pw";
    runHandler(view, [&] { form.btnRunClick(); });
    EXPECT_EQ(view.errors, QStringList{});
    EXPECT_EQ(view.messages, QStringList{kDone});
    EXPECT_EQ(view.connection.toStdString(), server.connectionString(path));
    form.IBDatabase1.close();
    EXPECT_EQ(readAmounts(server.connectionString(path), "right-pw"), kTenth);

    // With the server gone, a run says so.
    server.kill();
    view.messages.clear();
    view.questions.clear();
    runHandler(view, [&] { form.btnRunClick(); });
    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(view.errors[0].startsWith("Сервер базы данных не отвечает. "))
        << view.errors[0].toStdString();
    EXPECT_TRUE(view.errors[0].contains("\r\nUnable to complete network request to host \"127.0.0.1\"."))
        << view.errors[0].toStdString();
    EXPECT_EQ(view.questions, QStringList{});
    EXPECT_EQ(view.messages, QStringList{});
}

// The server dies while the commit is under way, after all four statements
// ran. The commit waits in a trigger on commit for a row that the test holds
// locked; once the trigger has marked (in a transaction of its own) that the
// commit has begun, the test kills the server. Neither the commit nor the
// rollback can get an answer then: the run says the outcome is unknown.
TEST(RunOverServer, ServerKilledDuringTheCommitLeavesTheOutcomeUnknown) {
    PrivateSettings settings;
    LoopbackServer server("pw");
    const std::string path = server.createStoreDb("store.fdb", kAmountsSql + kDividedFlagSql + R"(
CREATE TABLE T_COMMIT_BEGUN (N INTEGER);
CREATE TABLE T_COMMIT_GATE (N INTEGER);
INSERT INTO T_COMMIT_GATE VALUES (1);
SET TERM ^ ;
CREATE TRIGGER T_COMMIT_WAITS ON TRANSACTION COMMIT AS BEGIN
  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'DIVIDED') = '1') THEN BEGIN
    IN AUTONOMOUS TRANSACTION DO INSERT INTO T_COMMIT_BEGUN VALUES (1);
    UPDATE T_COMMIT_GATE SET N = N + 1;
  END
END^
SET TERM ; ^
)");
    const std::string connection = server.connectionString(path);

    std::promise<void> gateHeld;
    std::thread killer([&] {
        bool held = false;
        try {
            fbkit::Database db;
            db.setDatabaseName(connection);
            db.addParam("user_name=SYSDBA");
            db.addParam("password=pw");
            db.open();
            fbkit::Transaction hold(db);
            fbkit::Transaction look(db);
            fbkit::Query lock(db, hold);
            lock.setSql("update T_COMMIT_GATE set N = N + 1");
            lock.open();
            held = true;
            gateHeld.set_value();
            fbkit::Query begun(db, look);
            begun.setSql("select count(*) from T_COMMIT_BEGUN");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (;;) {
                begun.open();
                const int n = begun.field(0).asInteger();
                look.commit();
                if (n > 0 || std::chrono::steady_clock::now() > deadline) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            server.kill(); // while the row is still locked
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            server.kill();
        }
        if (!held) gateHeld.set_value();
    });

    MemoryView view;
    view.connection = QString::fromStdString(connection);
    view.password = "pw";
    Form form(view);
    gateHeld.get_future().wait();
    runHandler(view, [&] { form.btnRunClick(); });
    killer.join();

    ASSERT_EQ(view.errors.size(), 1);
    EXPECT_TRUE(
        view.errors[0].startsWith(kCommitUnknown.arg("") + "Соединение с сервером базы данных потеряно. "))
        << view.errors[0].toStdString();
    EXPECT_EQ(view.messages, QStringList{});
    EXPECT_FALSE(form.IBTransaction1.active());
    // The commit never completed: the amounts, read from the file once the
    // server is gone, are as they were.
    EXPECT_EQ(readAmounts(path), kOriginal);
}

} // namespace
