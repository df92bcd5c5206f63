// The Firebird layer against real databases: the embedded engine for the
// behaviour of queries and transactions, a loopback server for the network path.

#include "StoreDb.h"

#include "fbkit/Client.h"
#include "fbkit/Database.h"
#include "fbkit/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

using namespace fbkit;
using zt::test::TempDir;

namespace {

struct Fixture : ::testing::Test {
    TempDir dir;
    std::string path;
    Database db;
    void SetUp() override {
        path =
            zt::test::createStoreDb(dir.file("store.fdb"), "CREATE EXCEPTION E_QTY 'Не хватает';\n"
                                                           "SET TERM ^ ;\n"
                                                           "CREATE PROCEDURE P_FAIL (N INTEGER) AS BEGIN\n"
                                                           "  EXCEPTION E_QTY 'Не хватает [[' || N || ']]';\n"
                                                           "END^\n"
                                                           "SET TERM ; ^\n");
        db.setDatabaseName(path);
        db.addParam("user_name=SYSDBA");
        db.addParam("password=whatever");
        db.addParam("lc_ctype=WIN1251");
        db.open();
    }
};

} // namespace

TEST_F(Fixture, SelectRowsRecordCountAndEof) {
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    for (int i = 1; i <= 3; ++i) {
        q.setParams({i, std::string("шт") + std::to_string(i)});
        q.open();
    }
    tr.commit();

    q.setSql("select FUNITNAME from TUNITS order by FID");
    q.open(); // starts the transaction by itself
    EXPECT_TRUE(tr.active());
    EXPECT_EQ(q.recordCount(), 1); // rows fetched so far, not the full count
    std::vector<std::string> names;
    while (!q.eof()) {
        names.push_back(q.field(0).asString());
        q.next();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"шт1", "шт2", "шт3"}));
    tr.commit();
    EXPECT_FALSE(q.isOpen()); // ending the transaction closed the query

    q.setSql("select FID from TUNITS where FUNITNAME = ?");
    q.setParams({"нет такой"});
    q.open();
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_TRUE(q.eof());
    q.close();

    q.setSql("select COUNT(FID) from TUNITS where FUNITNAME = ?");
    q.setParams({"O'Brien"});
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 0);
    tr.rollback();
}

TEST_F(Fixture, TransactionStates) {
    Transaction tr(db);
    EXPECT_FALSE(tr.active());
    EXPECT_THROW(
        try { tr.commit(); } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Transaction is not active");
            throw;
        },
        Error);
    EXPECT_THROW(tr.rollback(), Error);
    tr.setInactive(); // nothing to do
    tr.start();
    EXPECT_THROW(tr.start(), Error);
    tr.setInactive();
    EXPECT_FALSE(tr.active());

    // Two transactions on one connection; closing commits the active one.
    Transaction other(db);
    Query ins(db, other);
    ins.setSql("insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес')");
    ins.open();
    tr.start();
    db.close();
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(other.active());
    EXPECT_FALSE(tr.active());
    EXPECT_NE(zt::test::isqlQuery(path, "select FWARRANTYNAME from TWARRANTY;").find("12 мес"),
              std::string::npos);
}

// The kinds a transaction starts as: by default a read-write snapshot; a
// read-only read-committed one refuses changes, sees what others commit while
// it runs, and may still draw from a generator (generators stand outside
// transactions).
TEST_F(Fixture, TransactionKinds) {
    auto mode = [&](Transaction& tr) {
        Query q(db, tr);
        q.setSql("select MON$READ_ONLY, MON$ISOLATION_MODE from MON$TRANSACTIONS "
                 "where MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        q.open();
        return std::make_pair(q.field(0).asInteger(), q.field(1).asInteger());
    };
    auto units = [&](Query& q) {
        q.setSql("select COUNT(*) from TUNITS");
        q.open();
        const int n = q.field(0).asInteger();
        q.close();
        return n;
    };
    Transaction reader(db), writer(db);
    Query r(db, reader), w(db, writer);
    EXPECT_EQ(reader.kind(), Transaction::Kind::ConcurrencyReadWrite);
    reader.start();
    EXPECT_EQ(mode(reader), std::make_pair(0, 1)); // read-write, concurrency
    reader.commit();

    reader.setKind(Transaction::Kind::ReadOnlyReadCommitted);
    reader.start();
    EXPECT_EQ(reader.startedKind(), Transaction::Kind::ReadOnlyReadCommitted);
    EXPECT_EQ(mode(reader), std::make_pair(1, 2)); // read-only, read committed (record versions)
    // Read committed: a row committed by another transaction meanwhile is seen.
    const int before = units(r);
    w.setSql("insert into TUNITS (FID, FUNITNAME) values (77, 'ящ')");
    w.open();
    writer.commit();
    EXPECT_EQ(units(r), before + 1);
    // No changes.
    r.setSql("insert into TUNITS (FID, FUNITNAME) values (78, 'уп')");
    EXPECT_THROW(r.open(), Error);
    // A generator is drawn from all the same.
    r.setSql("SELECT GEN_ID(GEN_TGOODS_ID, 1) FROM RDB$DATABASE");
    r.open();
    const std::int64_t drawn = r.field(0).asInt64();
    r.close();
    r.setSql("SELECT GEN_ID(GEN_TGOODS_ID, 0) FROM RDB$DATABASE");
    r.open();
    EXPECT_EQ(r.field(0).asInt64(), drawn);
    reader.commit();

    // The kind set takes effect at the next start; the active one keeps its own.
    reader.start();
    reader.setKind(Transaction::Kind::ConcurrencyReadWrite);
    EXPECT_EQ(mode(reader), std::make_pair(1, 2));
    EXPECT_EQ(reader.startedKind(), Transaction::Kind::ReadOnlyReadCommitted);
    reader.commit();
    reader.start();
    EXPECT_EQ(mode(reader), std::make_pair(0, 1));
    EXPECT_EQ(reader.startedKind(), Transaction::Kind::ConcurrencyReadWrite);
    reader.commit();
}

TEST_F(Fixture, ProcedureAndGenerators) {
    Transaction tr(db);
    StoredProc proc(db, tr, "PGOODS_CREATE_EAN13");
    proc.setParam("PREFIX", "2");
    proc.setParam("VIN_ID", 17);
    proc.prepare();
    proc.execProc();
    EXPECT_EQ(proc.output("BARCODE").asString(), "2000000000176");
    proc.setParam("VIN_ID", 123456);
    proc.execProc();
    EXPECT_EQ(proc.output("BARCODE").asString(), "2000001234563");

    Query q(db, tr);
    q.setSql("SELECT GEN_ID(GEN_TGOODS_ID, 1) FROM RDB$DATABASE");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.setSql("SET GENERATOR GEN_TGOODS_ID TO 41");
    q.open();
    q.setSql("SELECT GEN_ID(GEN_TGOODS_ID, 0) FROM RDB$DATABASE");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 41);
    tr.commit();
}

TEST_F(Fixture, ErrorsCarryServerTextAndCode) {
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("execute procedure P_FAIL(3)");
    try {
        q.open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kIscExcept);
        const std::string text = e.what();
        // "exception N" stands on its own line, ended by CR LF (E_QTY comes
        // after the schema's three exceptions).
        EXPECT_EQ(text.rfind("exception 4\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("Не хватает [[3]]"), std::string::npos) << text;
    }
    tr.rollback();

    q.setSql("select * from NO_SUCH_TABLE");
    try {
        q.open();
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos);
        EXPECT_NE(e.code(), 0);
    }
    tr.rollback();

    // A character that WIN1251 cannot hold is refused, not stored as garbage.
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    q.setParams({5, "日本"});
    try {
        q.open();
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("transliterate"), std::string::npos) << e.what();
    }
    tr.rollback();
    // Named parameters, every occurrence bound.
    q.setSql("select cast(:a as integer) + cast(:a as integer) from RDB$DATABASE");
    q.setParam("a", "21");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 42);
    tr.commit();
}

// ----------------------------------------------------- parameter markers

// Statements whose strings, quoted names and comments hold "?" or ":name":
// only the markers outside them are parameters. Each statement runs on the
// server, so a marker taken from the wrong place shifts or loses a value.
struct MarkerCase {
    const char* name;
    const char* sql;
    std::vector<Value> positional;
    std::vector<std::pair<const char*, Value>> named;
    std::vector<std::string> row; // "<null>" for null
};
void PrintTo(const MarkerCase& c, std::ostream* os) {
    *os << c.sql;
}

class Markers : public Fixture, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(Markers, OnlyMarkersOutsideQuotesAndCommentsAreParameters) {
    const MarkerCase& c = GetParam();
    Transaction tr(db);
    Query q(db, tr);
    q.setSql(c.sql);
    q.setParams(c.positional);
    for (const auto& [name, value] : c.named)
        q.setParam(name, value);
    q.open();
    std::vector<std::string> row;
    for (int i = 0; i < q.fieldCount(); ++i)
        row.push_back(q.field(i).isNull() ? std::string("<null>") : q.field(i).asString());
    EXPECT_EQ(row, c.row);
    tr.commit();
}

#define TEXT(p) "cast(" p " as varchar(10))"

INSTANTIATE_TEST_SUITE_P(
    Fbkit, Markers,
    ::testing::Values(
        MarkerCase{"QuestionMarkInString",
                   "select 'a?b', " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"a?b", "x"}},
        MarkerCase{
            "NameInString", "select ':n', " TEXT(":n") " from RDB$DATABASE", {}, {{"n", "x"}}, {":n", "x"}},
        MarkerCase{"DoubledQuoteInString",
                   "select 'it''s :n ?', " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"it's :n ?", "x"}},
        MarkerCase{"AlternativeStringLiteral",
                   "select q'{it's ? :n}', " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"it's ? :n", "x"}},
        MarkerCase{"QuotedName",
                   "select 1 as \"A?:B\", " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"1", "x"}},
        MarkerCase{"LineComment",
                   "select -- it's ? or :m\n " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"x"}},
        MarkerCase{"BlockComment",
                   "select /* it's ? or :m */ " TEXT(":n") " from RDB$DATABASE",
                   {},
                   {{"n", "x"}},
                   {"x"}},
        MarkerCase{"RepeatedNameAnyCase",
                   "select " TEXT(":a") " || " TEXT(":B") " || " TEXT(":A") " from RDB$DATABASE",
                   {},
                   {{"a", "1"}, {"b", "2"}},
                   {"121"}},
        MarkerCase{"PositionalBetweenNamed",
                   "select " TEXT("?") ", " TEXT(":n") ", " TEXT("?") " from RDB$DATABASE",
                   {"p", "q"},
                   {{"n", "x"}},
                   {"p", "x", "q"}},
        MarkerCase{"UnboundIsNull",
                   "select " TEXT(":n") ", " TEXT("?") " from RDB$DATABASE",
                   {},
                   {},
                   {"<null>", "<null>"}}),
    [](const auto& info) { return std::string(info.param.name); });

#undef TEXT

TEST(FbkitOpen, MissingNameAndWrongPath) {
    Database db;
    try {
        db.open();
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Database name is missing");
    }
    db.setDatabaseName("/nonexistent/dir/store.fdb");
    EXPECT_THROW(db.open(), Error);
    EXPECT_FALSE(db.connected());
}

TEST(FbkitClient, MissingLibraryMessage) {
    EXPECT_EQ(
        Client::missingMessage("libfbclient.so.2"),
        "InterBase library libfbclient.so.2 not found in the path. Please install InterBase to use this "
        "functionality");
}

TEST(FbkitServer, PasswordCheckedOverLoopback) {
    zt::test::LoopbackServer server("s3cret");
    const std::string path = server.createStoreDb("net.fdb");
    Database db;
    db.setDatabaseName(server.connectionString(path));
    db.addParam("user_name=SYSDBA");
    db.addParam("password=wrong");
    try {
        db.open();
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"),
                  std::string::npos);
    }
    EXPECT_FALSE(db.connected());
    db.clearParams();
    db.addParam("user_name=SYSDBA");
    db.addParam("password=s3cret");
    db.addParam("lc_ctype=WIN1251");
    db.open();
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    q.setParams({1, "кг"});
    q.open();
    q.setSql("select FUNITNAME from TUNITS");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "кг");
    tr.commit();
    db.close();
}

// ------------------------------------------------- paths with Cyrillic letters

// A database whose path holds Cyrillic letters, over the embedded engine and a
// loopback server, with the WIN1251 connection character set: it opens, and an
// error that names such a path shows the path as it was typed.
class CyrillicPath : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    std::unique_ptr<zt::test::LoopbackServer> server;
    std::string folder;

    void SetUp() override {
        if (GetParam()) server = std::make_unique<zt::test::LoopbackServer>("pw");
        folder = (server ? server->dir() : dir.path()) + "/база данных";
        std::filesystem::create_directories(folder);
    }
    std::string create(const std::string& name, const std::string& extraSql = {}) {
        return server ? server->createStoreDb("база данных/" + name, extraSql)
                      : zt::test::createStoreDb(folder + "/" + name, extraSql);
    }
    std::string connectionString(const std::string& path) const {
        return server ? server->connectionString(path) : path;
    }
    void open(Database& db, const std::string& path) {
        db.setDatabaseName(connectionString(path));
        db.addParam("user_name=SYSDBA");
        db.addParam("password=pw");
        db.addParam("lc_ctype=WIN1251");
        db.open();
    }
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_P(CyrillicPath, OpensAndErrorsShowThePathAsTyped) {
    const std::string path = create("склад.fdb");
    Database db;
    open(db, path);
    ASSERT_TRUE(db.connected());
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("select MON$DATABASE_NAME from MON$DATABASE");
    q.open();
    EXPECT_EQ(q.field(0).asString(), path); // the server got the name intact
    tr.commit();
    db.close();

    const std::string missing = folder + "/нет такой.fdb";
    Database other;
    const std::string text = errorOf([&] { open(other, missing); });
    EXPECT_NE(text.find("\"" + missing + "\""), std::string::npos) << text;
    EXPECT_FALSE(other.connected());
}

INSTANTIATE_TEST_SUITE_P(Fbkit, CyrillicPath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LoopbackServer" : "Embedded"; });

// Texts in one status vector that come in different character sets: a file
// name the engine names after the connection is open (converted by the server
// to WIN1251) and a message that a connect trigger raises while the connection
// is being made.
TEST(FbkitStatusText, EachPartReadsInItsOwnCharacterSet) {
    TempDir dir;
    const std::string folder = dir.file("папка");
    std::filesystem::create_directories(folder);
    const std::string path = zt::test::createStoreDb(folder + "/склад.fdb");

    Database db;
    db.setDatabaseName(path);
    db.addParam("user_name=SYSDBA");
    db.addParam("lc_ctype=WIN1251");
    db.open();
    Transaction tr(db);
    Query q(db, tr);
    const std::string delta = folder + "/нет/склад.delta";
    q.setSql("ALTER DATABASE ADD DIFFERENCE FILE '" + delta + "'");
    q.open();
    tr.commit();
    q.setSql("ALTER DATABASE BEGIN BACKUP");
    try {
        q.open();
        tr.commit(); // the engine creates the file at commit
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + delta + "\""), std::string::npos) << e.what();
    }
    tr.setInactive();
    db.close();

    zt::test::runIsqlText(
        path, "CREATE EXCEPTION E_NO_ENTRY 'Вход в «склад» запрещён';\n"
              "SET TERM ^ ;\n"
              "CREATE TRIGGER T_NO_ENTRY ON CONNECT AS BEGIN\n"
              "  IF (COALESCE(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS'), '') NOT CONTAINING 'isql')\n"
              "  THEN EXCEPTION E_NO_ENTRY;\n"
              "END^\n"
              "SET TERM ; ^\n"
              "COMMIT;\n");
    try {
        db.open();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kIscExcept);
        EXPECT_NE(std::string(e.what()).find("Вход в «склад» запрещён"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(db.connected());
}

// ------------------------------------------------------------ single-row mode

// A select said to return one row is executed with its row in the same round
// trip and reads like any other: a row, no row, and a result of several rows
// refused by the server.
TEST_F(Fixture, SingleRowSelect) {
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    q.setParams({1, "шт"});
    q.open();
    q.setParams({2, "кг"});
    q.open();
    q.setSql("select FUNITNAME, FID from TUNITS where FID = ?");
    q.setSingleRow(true);
    q.setParams({2});
    q.open();
    EXPECT_TRUE(q.isOpen());
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("FUNITNAME").asString(), "кг");
    EXPECT_EQ(q.field(1).asInteger(), 2);
    q.next();
    EXPECT_TRUE(q.eof());
    q.close();
    q.setParams({3});
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.recordCount(), 0);
    q.close();
    q.setSql("select FID from TUNITS");
    try {
        q.open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("multiple rows in singleton select"), std::string::npos)
            << e.what();
    }
    tr.commit();
}

// --------------------------------------------------------- a server that stops

namespace {

struct ServerFixture : ::testing::Test {
    zt::test::LoopbackServer server{"pw"};
    std::string path = server.createStoreDb("wait.fdb");
    pid_t serverPid() const {
        return static_cast<pid_t>(std::stol(zt::test::readFile(server.dir() + "/server.pid")));
    }
    void configure(Database& db) const {
        db.setDatabaseName(server.connectionString(path));
        db.addParam("user_name=SYSDBA");
        db.addParam("password=pw");
        db.addParam("lc_ctype=WIN1251");
    }
};

using Clock = std::chrono::steady_clock;
int msSince(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

} // namespace

// The server stops (SIGSTOP: it keeps the connection and never answers) while
// a commit is on its way. The handler sees the wait grow, asks to stop; the
// server does not answer the cancel either, and about five seconds later the
// connection is given up with its own error. Later calls fail at once; once
// the server runs again a new connection answers whether the row made it.
TEST_F(ServerFixture, FrozenServerIsGivenUp) {
    Database db;
    configure(db);
    std::vector<int> seen;
    db.setWaitHandler([&](int elapsedMs) {
        seen.push_back(elapsedMs);
        return elapsedMs < 300;
    });
    db.open();
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    q.setParams({7, "шт"});
    q.open();

    const pid_t pid = serverPid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{pid};

    auto t = Clock::now();
    try {
        tr.commit();
        ADD_FAILURE() << "no error";
    } catch (const ConnectionGivenUp& e) {
        EXPECT_EQ(e.code(), kConnectionGivenUp);
        EXPECT_TRUE(outcomeUnknown(e));
    }
    const int took = msSince(t);
    EXPECT_GE(took, 5000);
    EXPECT_LT(took, 6500);
    ASSERT_GE(seen.size(), 10u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), 300);
    EXPECT_GE(seen.back(), 5000); // still told while the cancel was awaited
    EXPECT_TRUE(db.givenUp());
    EXPECT_FALSE(db.connected());
    EXPECT_FALSE(tr.active());

    // Everything fails fast now, with the same error.
    t = Clock::now();
    EXPECT_THROW(q.open(), ConnectionGivenUp);
    EXPECT_THROW(tr.start(), ConnectionGivenUp);
    EXPECT_THROW(db.open(), ConnectionGivenUp);
    EXPECT_LT(msSince(t), 100);

    // A new connection to a server that does not answer: no answer, in time.
    t = Clock::now();
    std::string why;
    EXPECT_EQ(probeRow(db, "select 1 from TUNITS where FID = ?", {7}, 1500, &why), std::nullopt);
    EXPECT_LT(msSince(t), 3000);
    EXPECT_FALSE(why.empty());

    ::kill(pid, SIGCONT);
    const auto found = probeRow(db, "select 1 from TUNITS where FID = ?", {7}, 3000, &why);
    ASSERT_TRUE(found.has_value()) << why;
    EXPECT_EQ(probeRow(db, "select 1 from TUNITS where FID = ?", {8}, 3000), std::optional<bool>(false));

    // After close() the same object connects again; what it sees agrees
    // with the probe.
    db.close();
    EXPECT_FALSE(db.givenUp());
    q.setSql("select COUNT(*) from TUNITS where FID = 7");
    q.open();
    EXPECT_EQ(q.field(0).asInteger() == 1, *found);
    tr.commit();
}

// A select that runs long on a server that answers: the handler asks to stop
// (as after Ctrl-C, a flag set elsewhere), the server cancels the call, and
// the connection and its transaction go on.
TEST_F(ServerFixture, LongCallCancelledOnRequest) {
    Database db;
    configure(db);
    std::atomic<bool> stop{false};
    int calls = 0;
    db.setWaitHandler([&](int) {
        ++calls;
        return !stop.load();
    });
    Transaction tr(db);
    Query q(db, tr);
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (1, 'шт')");
    q.open();
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        stop = true;
    });
    q.setSql("select COUNT(*) from RDB$FIELDS a, RDB$FIELDS b, RDB$FIELDS c, RDB$FIELDS d");
    const auto t = Clock::now();
    try {
        q.open();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), kIscCancelled) << e.what();
        EXPECT_FALSE(outcomeUnknown(e));
    }
    timer.join();
    EXPECT_LT(msSince(t), 3000);
    EXPECT_GE(calls, 3);
    EXPECT_FALSE(db.givenUp());
    stop = false;
    q.setSql("select FUNITNAME from TUNITS");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "шт"); // the same transaction, still usable
    tr.commit();
    db.close();
}

// An EXECUTE BLOCK whose body reads its variables as ":name": with the
// parameter check off the text reaches the server as written and "?" alone
// binds values. Each row is drawn, inserted and reported by the block; a row
// the server refuses is undone alone by its WHEN handler.
TEST_F(Fixture, ExecuteBlockWithoutParamCheck) {
    Transaction tr(db);
    Query q(db, tr);
    q.setParamCheck(false);
    std::string sql =
        "EXECUTE BLOCK (N0 VARCHAR(10) = ?, U0 INTEGER = ?, N1 VARCHAR(10) = ?, U1 INTEGER = ?)\n"
        "RETURNS (ROWNO INTEGER, ID INTEGER, CODE INTEGER) AS BEGIN\n";
    for (int r = 0; r < 2; ++r) {
        const std::string n = std::to_string(r);
        sql += "  ROWNO = " + n +
               "; CODE = 0;\n  BEGIN\n    ID = GEN_ID(GEN_TGOODS_ID, 1);\n"
               "    INSERT INTO TGOODS (FID, FGOODSNAME, FUNIT) VALUES (:ID, :N" +
               n + ", :U" + n +
               ");\n"
               "    WHEN ANY DO BEGIN CODE = GDSCODE; ID = NULL; END\n  END\n  SUSPEND;\n";
    }
    q.setSql(sql + "END");
    q.setParams({"первый", 999, "второй", nullptr}); // no unit 999: the first row is refused
    q.open();
    std::vector<std::string> rows;
    for (; !q.eof(); q.next())
        rows.push_back(q.field(0).asString() + " " + (q.field(1).isNull() ? "-" : q.field(1).asString()) +
                       " " + q.field(2).asString());
    EXPECT_EQ(rows, (std::vector<std::string>{"0 - 335544466", "1 2 0"})); // 335544466: foreign key violation
    q.setParamCheck(true);
    q.setSql("select FID, FGOODSNAME from TGOODS");
    q.open();
    EXPECT_EQ(q.field(1).asString(), "второй");
    q.next();
    EXPECT_TRUE(q.eof());
    tr.commit();
}

// Statements started ahead run in the order they were started, calls made
// meanwhile run after them, and each start's error comes back with its own
// rows, not with a later call.
TEST_F(Fixture, StartedStatementsRunInOrderAndKeepTheirErrors) {
    Transaction tr(db);
    Query insert(db, tr), count(db, tr), failing(db, tr), other(db, tr);
    insert.setParamCheck(false);
    insert.setSql("EXECUTE BLOCK (N VARCHAR(10) = ?) RETURNS (ID INTEGER) AS BEGIN\n"
                  "  INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, :N);\n"
                  "  ID = 1; SUSPEND;\nEND");
    insert.setParams({"шт"});
    count.setSql("select COUNT(*) from TUNITS");
    failing.setParamCheck(false);
    failing.setSql(
        "EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN EXECUTE PROCEDURE P_FAIL(7); X = 1; SUSPEND; END");

    insert.startAll();
    count.startAll();
    failing.startAll();
    other.setSql("select FUNITNAME from TUNITS"); // a plain call: runs after the three
    other.open();
    EXPECT_EQ(other.field(0).asString(), "шт");
    other.close();

    EXPECT_EQ(insert.takeAll().at(0).at(0).asInteger(), 1);
    EXPECT_EQ(count.takeAll().at(0).at(0).asInteger(), 1); // it ran after the insert
    try {
        failing.takeAll();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("[[7]]"), std::string::npos) << e.what();
    }
    EXPECT_THROW(failing.takeAll(), Error); // nothing started any more

    // Rows not taken are let go when the query closes; the connection goes on.
    count.startAll();
    count.close();
    other.open();
    EXPECT_FALSE(other.eof());
    tr.commit();
}

// ------------------------------------------------- failures told in Russian

namespace {

// The error that `f` raises (the test fails when it raises none).
Error errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return Error("");
}

void openAs(Database& db, const std::string& name, const std::string& password) {
    db.setDatabaseName(name);
    db.clearParams();
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.open();
}

// The failure is recognised, and the text is its Russian line, CR LF and the
// error's own text, whole.
void expectTold(const Error& e, Failure failure, const std::string& firstWords) {
    EXPECT_EQ(failureOf(e), failure) << e.what();
    const std::string text = operatorText(e);
    EXPECT_EQ(text, failureLine(failure) + "\r\n" + e.what());
    EXPECT_EQ(text.rfind(firstWords, 0), 0u) << text;
}

} // namespace

TEST(FbkitFailureText, EmbeddedFailures) {
    TempDir dir;
    const Error missing = errorOf([&] {
        Database db;
        openAs(db, dir.file("missing.fdb"), "any");
    });
    expectTold(missing, Failure::FileNotFound, "Файл базы данных не найден");
    EXPECT_NE(operatorText(missing).find("I/O error during \"open\" operation for file"), std::string::npos);

    // An attachment that the administrator ends (by deleting it from the
    // monitoring tables) is lost to its program mid-work.
    const std::string path = zt::test::createStoreDb(dir.file("store.fdb"));
    Database victim;
    openAs(victim, path, "any");
    Transaction work(victim);
    Query q(victim, work);
    q.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
    q.open();
    const std::string id = q.field(0).asString();
    work.commit();
    {
        Database admin;
        openAs(admin, path, "any");
        Transaction tr(admin);
        Query kill(admin, tr);
        kill.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?");
        kill.setParams({Value(std::int64_t(std::stoll(id)))});
        kill.open();
        tr.commit();
        admin.close();
    }
    const Error ended = errorOf([&] {
        q.setSql("select count(*) from TGOODS");
        q.open();
    });
    expectTold(ended, Failure::ConnectionLost, "Соединение с сервером базы данных потеряно");
    try {
        victim.close();
    } catch (const Error&) {
    }

    // Any other error keeps its own text alone.
    Database db;
    openAs(db, path, "any");
    Transaction tr(db);
    Query bad(db, tr);
    const Error sql = errorOf([&] {
        bad.setSql("select NO_SUCH_COLUMN from TGOODS");
        bad.open();
    });
    EXPECT_EQ(failureOf(sql), Failure::Other);
    EXPECT_EQ(operatorText(sql), sql.what());
    EXPECT_EQ(operatorText(std::runtime_error("plain")), "plain");
}

TEST(FbkitFailureText, ServerFailures) {
    zt::test::LoopbackServer server("pw");
    const std::string connection = server.connectionString(server.createStoreDb("net.fdb"));

    expectTold(errorOf([&] {
                   Database db;
                   openAs(db, connection, "wrong");
               }),
               Failure::Login, "Неверное имя пользователя или пароль");
    expectTold(errorOf([&] {
                   Database db;
                   openAs(db, server.connectionString(server.dir() + "/missing.fdb"), "pw");
               }),
               Failure::FileNotFound, "Файл базы данных не найден");

    // The server dies under an open connection: the next statement finds the
    // connection lost, and a new connection finds no server.
    Database live;
    openAs(live, connection, "pw");
    Transaction tr(live);
    Query q(live, tr);
    q.setSql("select count(*) from TGOODS");
    q.open();
    tr.commit();
    server.kill();
    expectTold(errorOf([&] { q.open(); }), Failure::ConnectionLost,
               "Соединение с сервером базы данных потеряно");
    expectTold(errorOf([&] {
                   Database db;
                   openAs(db, connection, "pw");
               }),
               Failure::ServerNotAnswering, "Сервер базы данных не отвечает");
    try {
        live.close();
    } catch (const Error&) {
    }
}

// Codes seen with failures that a test cannot easily bring about, as the
// client library reports them.
TEST(FbkitFailureText, CodesOfOtherNetworkFailures) {
    EXPECT_EQ(failureOf(Error("x", {kIscNetworkError, 335544704L /* host not found */})),
              Failure::ServerNotAnswering);
    EXPECT_EQ(failureOf(Error("x", {kIscNetWriteErr})), Failure::ConnectionLost);
    EXPECT_EQ(failureOf(Error("x", {kIscLostDbConnection})), Failure::ConnectionLost);
    EXPECT_EQ(failureOf(Error("x", {kIscIoError, 335544382L /* "read": not a database */})), Failure::Other);
    EXPECT_EQ(failureOf(Error("Database name is missing")), Failure::Other);
}
