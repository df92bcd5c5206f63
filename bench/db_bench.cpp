// Rows per second through the Firebird layer, on the embedded engine and on
// a loopback server: a prepared insert in one transaction, one committed
// transaction per row, a full read, and the per-row pattern of a reference
// lookup followed by an identifier draw and an insert, each step in a
// transaction of its own.
//
//   db_bench [ROWS]   (default 20000; the per-row patterns use ROWS/10)

#include "StoreDb.h"

#include "fbkit/Database.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void report(const char* where, const char* what, int rows, double s) {
    std::printf("%-10s %-48s %7d rows %8.3f s %10.0f rows/s\n", where, what, rows, s, rows / s);
}

void run(const char* where, const std::string& connection, const std::string& password, int rows) {
    fbkit::Database db;
    db.setDatabaseName(connection);
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.addParam("lc_ctype=WIN1251");
    db.open();
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);

    auto t = Clock::now();
    q.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    for (int i = 1; i <= rows; ++i) {
        q.setParams({i, "единица " + std::to_string(i)});
        q.open();
    }
    tr.commit();
    report(where, "prepared insert, one transaction", rows, seconds(t));

    t = Clock::now();
    q.setSql("select FUNITNAME from TUNITS");
    q.open();
    int read = 0;
    for (; !q.eof(); q.next())
        read += !q.field(0).asString().empty();
    tr.commit();
    report(where, "select, every row read", read, seconds(t));

    const int few = rows / 10;
    t = Clock::now();
    q.setSql("insert into TWARRANTY (FID, FWARRANTYNAME) values (?, ?)");
    for (int i = 1; i <= few; ++i) {
        q.setParams({i, "срок " + std::to_string(i)});
        q.open();
        tr.commit();
    }
    report(where, "insert, one committed transaction per row", few, seconds(t));

    fbkit::Transaction writing(db);
    fbkit::Query w(db, writing);
    t = Clock::now();
    for (int i = 1; i <= few; ++i) {
        q.setSql("select COUNT(FID) from TGOODSGROOP where FGROUPNAME=?");
        q.setParams({"группа " + std::to_string(i)});
        q.open();
        const bool missing = q.field(0).asInteger() < 1;
        q.close();
        if (missing) {
            q.setSql("SELECT GEN_ID(GEN_TGOODSGROOP_ID, 1) FROM RDB$DATABASE");
            q.open();
            const int id = q.field(0).asInteger();
            w.setSql("insert into Tgoodsgroop (FID, FGroupNAME, fstate) values (?,?,0)");
            w.setParams({id, "группа " + std::to_string(i)});
            w.open();
            writing.commit();
        }
        tr.commit();
    }
    report(where, "lookup, draw id, insert (reference upload step)", few, seconds(t));
    db.close();
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 20000;
    {
        zt::test::TempDir dir;
        run("embedded", zt::test::createStoreDb(dir.file("bench.fdb")), "any", rows);
    }
    {
        zt::test::LoopbackServer server("bench-pw");
        const std::string path = server.createStoreDb("bench.fdb");
        run("loopback", server.connectionString(path), "bench-pw", rows / 2);
    }
    return 0;
}
