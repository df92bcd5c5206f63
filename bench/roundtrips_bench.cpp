// Round trips per operation of the Firebird layer, counted by a delaying proxy
// of the test support (tests/support/slowlink.py) in front of a private
// loopback server.
//
//   roundtrips_bench [ONE_WAY_MS]   (default 5)
//
// Each line is one operation: the turns of the conversation it cost (the proxy
// counts one each time the client sends after having received) and its time.

#include "SlowLink.h"
#include "StoreDb.h"

#include "fbkit/Database.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Holds the proxy by reference, so the link must outlive every call. Each call reads the proxy's
// count just before and just after running f and prints the difference, so a row shows only the
// turns f itself cost. If f throws, no row is printed.
struct Counter {
    const zt::test::SlowLink& link;
    void operator()(const char* what, const std::function<void()>& f) const {
        const long before = link.roundTrips();
        const auto t = Clock::now();
        f();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        std::printf("| %-58s | %3ld | %7.1f |\n", what, link.roundTrips() - before, ms);
    }
};

} // namespace

int main(int argc, char** argv) {
    // One-way delay in milliseconds; std::stoi throws on an argument that is not a number.
    const int oneWay = argc > 1 ? std::stoi(argv[1]) : 5;
    zt::test::LoopbackServer server("bench-pw");
    const std::string path = server.createStoreDb("rt.fdb");
    zt::test::SlowLink link(server.port(), oneWay);
    const Counter op{link};

    std::printf("Round trips per operation through a proxy with %d ms one way\n\n", oneWay);
    // A Markdown table: the header, then one row per op call.
    std::printf("| %-58s | %3s | %7s |\n|---|---|---|\n", "operation", "RT", "ms");

    fbkit::Database db;
    db.setDatabaseName(link.connectionString(path));
    db.addParam("user_name=SYSDBA");
    db.addParam("password=bench-pw");
    db.addParam("lc_ctype=WIN1251");
    op("attach", [&] { db.open(); });

    fbkit::Transaction tr(db);
    fbkit::Query ins(db, tr), sel(db, tr), gen(db, tr);
    op("start transaction", [&] { tr.start(); });
    ins.setSql("insert into TUNITS (FID, FUNITNAME) values (?, ?)");
    op("prepare (insert)", [&] { ins.prepare(); });
    // Incremented before each insert, so every inserted TUNITS row gets a new FID: 1, 2, 3 and so
    // on.
    int id = 0;
    op("execute insert, first after prepare", [&] {
        ins.setParams({++id, "шт"});
        ins.open();
    });
    op("execute insert again (prepared)", [&] {
        ins.setParams({++id, "шт"});
        ins.open();
    });
    sel.setSql("select FUNITNAME from TUNITS where FID = ?");
    op("prepare (select)", [&] { sel.prepare(); });
    // FID 1 and FID 2 were written by the two inserts above, so both selects find a row.
    op("singleton select: open + first row + close", [&] {
        sel.setParams({1});
        sel.open();
        sel.close();
    });
    op("singleton select again", [&] {
        sel.setParams({2});
        sel.open();
        sel.close();
    });
    // No insert uses -1, so this select finds nothing.
    op("select with no row: open + close", [&] {
        sel.setParams({-1});
        sel.open();
        sel.close();
    });
    // The mode stays set on sel for the rest of the run, so each later sel row is measured in it.
    sel.setSingleRow(true);
    op("singleton select, single-row mode", [&] {
        sel.setParams({1});
        sel.open();
        sel.close();
    });
    op("select with no row, single-row mode", [&] {
        sel.setParams({-1});
        sel.open();
        sel.close();
    });
    gen.setSql("SELECT GEN_ID(GEN_TGOODS_ID, 1) FROM RDB$DATABASE");
    // Unlike ins and sel, gen has no prepare call before this, so its first open carries whatever
    // preparation the statement needs.
    op("generator draw: prepare + open + close", [&] {
        gen.open();
        gen.close();
    });
    op("generator draw again", [&] {
        gen.open();
        gen.close();
    });
    gen.setSingleRow(true);
    op("generator draw again, single-row mode", [&] {
        gen.open();
        gen.close();
    });
    op("commit retaining", [&] { tr.commitRetaining(); });
    op("execute insert after commit retaining", [&] {
        ins.setParams({++id, "шт"});
        ins.open();
    });
    op("commit", [&] { tr.commit(); });
    // The commit above ended the transaction and no tr.start() comes before this open, so the
    // start is counted inside this row.
    op("start + execute insert (statement kept over commit)", [&] {
        ins.setParams({++id, "шт"});
        ins.open();
    });
    // Rolls back the insert above, so its FID is used up and no row holds it.
    op("rollback", [&] { tr.rollback(); });
    op("start transaction (read-only read committed)", [&] {
        // The kind is set before start so that this start opens a read-only transaction.
        tr.setKind(fbkit::Transaction::Kind::ReadOnlyReadCommitted);
        tr.start();
    });
    op("commit of a read-only transaction", [&] { tr.commit(); });
    // Back to read-write, because the procedure calls and inserts below run in this same
    // transaction.
    tr.setKind(fbkit::Transaction::Kind::ConcurrencyReadWrite);

    fbkit::StoredProc proc(db, tr, "PGOODS_CREATE_EAN13");
    proc.setParam("PREFIX", "2");
    proc.setParam("VIN_ID", 17);
    op("procedure: start + parameter lookup + prepare", [&] { proc.prepare(); });
    op("procedure call", [&] { proc.execProc(); });
    // Only VIN_ID changes, 17 then 18, so the second call reuses the prepared procedure.
    op("procedure call again", [&] {
        proc.setParam("VIN_ID", 18);
        proc.execProc();
    });
    op("commit", [&] { tr.commit(); });

    // Two texts in turn on one query (a lookup, then a draw, as a reference
    // upload does): each prepared once.
    fbkit::Query turn(db, tr);
    // Run twice with the same two texts: if the second run costs fewer turns, switching text does
    // not prepare each statement again.
    auto alternate = [&] {
        turn.setSql("select COUNT(FID) from TGOODSGROOP where FGROUPNAME = ?");
        turn.setParams({"группа"});
        turn.open();
        turn.close();
        turn.setSql("SELECT GEN_ID(GEN_TGOODSGROOP_ID, 1) FROM RDB$DATABASE");
        turn.open();
        turn.close();
    };
    op("two texts in turn on one query, first time", alternate);
    op("two texts in turn on one query, again", alternate);
    op("commit", [&] { tr.commit(); });

    // The per-row step of an upload, ten rows each way.
    constexpr int rows = 10;
    // The first ten-row loop runs gen in normal mode and the second in single-row mode, so the two
    // loops differ in both mode and commit kind.
    gen.setSingleRow(false);
    op("10 rows: start + draw + insert + commit each", [&] {
        for (int i = 0; i < rows; ++i) {
            gen.open();
            gen.close();
            ins.setParams({++id, "шт"});
            ins.open();
            // A full commit each row, so the next gen.open must start the transaction again.
            tr.commit();
        }
    });
    gen.setSingleRow(true);
    op("10 rows: draw + insert + commit retaining each", [&] {
        for (int i = 0; i < rows; ++i) {
            gen.open();
            gen.close();
            ins.setParams({++id, "шт"});
            ins.open();
            tr.commitRetaining();
        }
    });
    fbkit::Query ret(db, tr);
    // Draws the id inside the insert itself, removing the separate generator query from each row.
    ret.setSql("insert into TGOODS (FID, FGOODSNAME) values (GEN_ID(GEN_TGOODS_ID, 1), ?) returning FID");
    op("10 rows: insert .. returning drawn id + commit retaining each", [&] {
        for (int i = 0; i < rows; ++i) {
            ret.setParams({"товар"});
            ret.open();
            tr.commitRetaining();
        }
    });
    op("commit", [&] { tr.commit(); });
    // Ends the attach; its round trips are counted like the others.
    op("detach", [&] { db.close(); });
    return 0;
}
