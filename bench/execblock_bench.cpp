// The limits of a multi-row EXECUTE BLOCK on this Firebird, found by trying,
// and the cost per row of blocks that insert goods rows, embedded and through
// the delaying proxy.
//
//   execblock_bench [ROWS] [ONE_WAY_MS]   (defaults 2000 and 5)

#include "SlowLink.h"
#include "StoreDb.h"

#include "fbkit/Database.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// These are the connection settings shared by both runs; the caller opens the database afterwards.
void configure(fbkit::Database& db, const std::string& name, const std::string& password) {
    db.setDatabaseName(name);
    db.addParam("user_name=SYSDBA");
    db.addParam("password=" + password);
    db.addParam("lc_ctype=WIN1251");
}

// Runs a statement in a transaction of its own; "ok" or the first line of the error.
std::string attempt(fbkit::Database& db, const std::string& sql, std::vector<fbkit::Value> params = {}) {
    // Each attempt has its own transaction, so a failed statement does not affect the next.
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    try {
        q.setParamCheck(false);
        q.setSql(sql);
        q.setParams(std::move(params));
        q.open();
        q.close();
        // The statement ran, so it is rolled back to leave the database unchanged between
        // attempts.
        tr.rollback();
        return "ok";
    } catch (const fbkit::Error& e) {
        tr.setInactive();
        std::string text = e.what();
        // Line breaks are flattened and the text is cut to 160 characters, so each outcome prints
        // on one line.
        for (auto& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return text.substr(0, 160);
    }
}

// A block with n integer parameters that adds the first and the last.
std::string intParams(int n) {
    std::string sql = "EXECUTE BLOCK (";
    for (int i = 0; i < n; ++i)
        sql += (i ? ", p" : "p") + std::to_string(i) + " INTEGER = ?";
    // Only the first and last parameters are used; for n = 1 both are p0.
    sql += ") RETURNS (S BIGINT) AS BEGIN S = :p0 + :p" + std::to_string(n - 1) + "; SUSPEND; END";
    return sql;
}

// A block with n text parameters of `length` characters (WIN1251).
std::string textParams(int n, int length) {
    std::string sql = "EXECUTE BLOCK (";
    for (int i = 0; i < n; ++i)
        sql += (i ? ", t" : "t") + std::to_string(i) + " VARCHAR(" + std::to_string(length) +
               ") CHARACTER SET WIN1251 = ?";
    // Only t0 is read; the block still declares and receives all n parameters.
    sql += ") RETURNS (S INTEGER) AS BEGIN S = CHAR_LENGTH(:t0); SUSPEND; END";
    return sql;
}

// The goods insert of one row: identifier drawn, barcode made by the
// procedure, the row inserted; a refused row undone alone (the WHEN handler
// ends the row's own BEGIN ... END, whose changes are rolled back) and
// reported with its error code. The outcome of every row comes back as a row
// of the block's result.
std::string goodsRow(int r, bool procedure) {
    const std::string n = std::to_string(r);
    // ROWNO, ID, BARCODE and CODE are reset for each row, so one row's values do not carry over to
    // the next SUSPEND.
    std::string s = "  ROWNO = " + n +
                    "; ID = NULL; BARCODE = NULL; CODE = 0;\n  BEGIN\n"
                    "    ID = GEN_ID(GEN_TGOODS_ID, 1);\n";
    if (procedure)
        s += "    EXECUTE PROCEDURE PGOODS_CREATE_EAN13 ('2', :ID) RETURNING_VALUES :BARCODE;\n";
    else
        s += "    BARCODE = :b" + n + ";\n";
    // Parameter names are a letter plus the row number (n3, u3, p3 …), matching the declarations
    // in `goodsBlock`.
    s += "    INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY, FARTICLE, FCOMMENT, "
         "FIDPARENT, FPRICE)\n"
         "      VALUES (:ID, :n" +
         n + ", :BARCODE, :u" + n + ", :w" + n + ", :a" + n + ", :c" + n + ", :g" + n + ", :p" + n +
         ");\n"
         "    WHEN ANY DO BEGIN CODE = GDSCODE; ID = NULL; END\n  END\n  SUSPEND;\n";
    return s;
}

std::string goodsBlock(int rows, bool procedure) {
    std::string sql = "EXECUTE BLOCK (";
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        // Each row declares eight parameters in the order n, b, u, w, a, c, g, p, the same order
        // in which `goodsValues` pushes them.
        sql += (r ? ",\n " : "") + std::string("n") + n + " VARCHAR(250) = ?, b" + n + " VARCHAR(30) = ?, u" +
               n + " INTEGER = ?, w" + n + " INTEGER = ?, a" + n + " VARCHAR(30) = ?, c" + n +
               " VARCHAR(500) = ?, g" + n + " INTEGER = ?, p" + n + " NUMERIC(15,4) = ?";
    }
    sql += ")\nRETURNS (ROWNO INTEGER, ID INTEGER, BARCODE VARCHAR(30), CODE INTEGER)\nAS\nBEGIN\n";
    for (int r = 0; r < rows; ++r)
        sql += goodsRow(r, procedure);
    sql += "END";
    return sql;
}

// Barcode, unit, warranty and group go in as NULL and the price as the text "12.5"; first offsets
// the numbers in names and articles, so successive blocks get distinct texts.
std::vector<fbkit::Value> goodsValues(int rows, int first) {
    std::vector<fbkit::Value> v;
    for (int r = 0; r < rows; ++r) {
        const int k = first + r;
        v.emplace_back("Товар номер " + std::to_string(k) + " с длинным наименованием");
        v.emplace_back(nullptr);
        v.emplace_back(nullptr);
        v.emplace_back(nullptr);
        v.emplace_back("A-" + std::to_string(k));
        v.emplace_back("комментарий");
        v.emplace_back(nullptr);
        v.emplace_back("12.5");
    }
    return v;
}

void limits(fbkit::Database& db) {
    std::printf("\n## Limits\n\n");
    // The counts lie on each side of 32767 and 65535, so a change of outcome between neighbours
    // shows where the limit falls.
    for (int n : {1000, 2000, 4000, 8000, 16000, 32767, 32768, 65535, 65536})
        std::printf("integer parameters %6d: %s\n", n,
                    attempt(db, intParams(n), std::vector<fbkit::Value>(n, 1)).c_str());
    // The declared message: n x VARCHAR(L) WIN1251 takes n * (L + 2) bytes.
    for (auto [n, len] : std::vector<std::pair<int, int>>{{8, 8000},
                                                          {9, 8000},
                                                          {2, 32765},
                                                          {3, 32765},
                                                          {10, 32765},
                                                          {2000, 250},
                                                          {4000, 250},
                                                          {8000, 250}}) {
        std::vector<fbkit::Value> v(n, fbkit::Value(std::string(std::size_t(len), 'x')));
        // For example, 8 × VARCHAR(8000) declares 8 × 8002 = 64016 bytes and 9 × VARCHAR(8000)
        // declares 72018.
        std::printf("text parameters %5d x VARCHAR(%5d) (%8d bytes declared and sent): %s\n", n, len,
                    n * (len + 2), attempt(db, textParams(n, len), v).c_str());
    }
    for (int kb : {60, 70, 1024, 10 * 1024, 11 * 1024}) {
        // The padding is a comment of kb × 1024 characters plus four, e.g. 60 KB gives 61444
        // characters around a trivial select.
        std::string pad = "/*" + std::string(std::size_t(kb) * 1024, 'x') + "*/";
        std::printf("statement text %6d KB: %s\n", kb,
                    attempt(db, "select 1 from RDB$DATABASE " + pad).c_str());
    }
    // The procedure variant is probed around 126 to 128 rows and around 254 to 256 rows; the
    // given-barcode variant is probed only from 250 up.
    for (int rows : {120, 126, 127, 128, 200, 250, 254, 255, 256}) {
        std::printf("goods block of %3d rows, barcode by procedure: %s\n", rows,
                    attempt(db, goodsBlock(rows, true), goodsValues(rows, 0)).c_str());
    }
    for (int rows : {250, 254, 255, 256, 300}) {
        std::printf("goods block of %3d rows, barcode given:        %s\n", rows,
                    attempt(db, goodsBlock(rows, false), goodsValues(rows, 0)).c_str());
    }
}

// A block of three rows, the middle one refused (a unit that does not exist):
// its outcome, and that the other two are in the table.
void semantics(fbkit::Database& db) {
    std::printf("\n## Per-row outcome in one selectable block\n\n");
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    q.setParamCheck(false);
    q.setSql(goodsBlock(3, true));
    auto v = goodsValues(3, 900000);
    // Row 1's unit is parameter 8 × 1 + 2 = 10 (u1), set to a unit id that is not in the table.
    v[8 + 2] = 999; // row 1: FUNIT 999, no such unit
    q.setParams(v);
    q.open();
    for (; !q.eof(); q.next())
        std::printf("ROWNO %s ID %-6s BARCODE %-14s CODE %s\n", q.field(0).asString().c_str(),
                    q.field(1).isNull() ? "null" : q.field(1).asString().c_str(),
                    q.field(2).isNull() ? "null" : q.field(2).asString().c_str(),
                    q.field(3).asString().c_str());
    q.close();
    q.setParamCheck(true);
    // The three articles are A-900000 to A-900002, and all of them start with 'A-9000'.
    q.setSql(
        "select COUNT(*), CAST(LIST(FID) AS VARCHAR(200)) from TGOODS where FARTICLE starting with 'A-9000'");
    q.open();
    std::printf("rows in TGOODS: %s (FID %s)\n", q.field(0).asString().c_str(),
                q.field(1).asString().c_str());
    q.close();
    // GEN_ID with step 0 reads the generator without advancing it.
    q.setSql("select GEN_ID(GEN_TGOODS_ID, 0) from RDB$DATABASE");
    q.open();
    std::printf("generator after the block: %s (three drawn, the refused row's one not given back)\n",
                q.field(0).asString().c_str());
    // The rollback removes the block's rows, so the timing runs start from an empty table.
    tr.rollback();
}

double runBlocks(fbkit::Database& db, int rows, int perBlock, bool procedure, long* roundTrips,
                 const zt::test::SlowLink* link) {
    fbkit::Transaction tr(db);
    fbkit::Query q(db, tr);
    q.setParamCheck(false);
    q.setSql(goodsBlock(perBlock, procedure));
    // The proxy count is read before and after the loop; the difference is the round trips of the
    // timed blocks, or 0 with no proxy.
    const long before = link ? link->roundTrips() : 0;
    const auto t = Clock::now();
    for (int done = 0; done < rows; done += perBlock) {
        q.setParams(goodsValues(perBlock, done));
        q.open();
        int n = 0;
        for (; !q.eof(); q.next())
            n += q.field(3).asInteger() == 0;
        if (n != perBlock) std::fprintf(stderr, "refused rows in a block: %d\n", perBlock - n);
        q.close();
        // Committing after each block is what the timing measures, one commit per block.
        tr.commit();
    }
    const double s = std::chrono::duration<double>(Clock::now() - t).count();
    if (roundTrips) *roundTrips = link ? link->roundTrips() - before : 0;
    q.setParamCheck(true);
    // The inserted goods are deleted after the timing, so each configuration starts with an empty
    // table.
    q.setSql("delete from TGOODS");
    q.open();
    tr.commit();
    return s;
}

void timing(const char* where, fbkit::Database& db, int rows, const zt::test::SlowLink* link) {
    std::printf("\n## %s, %d rows, a commit per block\n\n| rows per block | barcode | s | rows/s | ms per "
                "row | RT per row |\n|---|---|---|---|---|---|\n",
                where, rows);
    for (int perBlock : {1, 50, 100, 120, 200, 250}) {
        for (bool procedure : {true, false}) {
            // A block with the procedure call is skipped above 126 rows, so sizes 200 and 250 run
            // only with the barcode given.
            if (procedure && perBlock > 126) continue; // over the 255 contexts of a request
            // Single-row blocks are capped at 200 rows through the proxy and at 1000 rows
            // embedded; other sizes round down, e.g. 2000 rows at 120 per block gives 16 × 120 =
            // 1920.
            const int n = perBlock == 1 ? std::min(rows, link ? 200 : 1000) : rows / perBlock * perBlock;
            long rt = 0;
            const double s = runBlocks(db, n, perBlock, procedure, &rt, link);
            std::printf("| %d | %s | %.2f | %.0f | %.3f | %.3f |\n", perBlock,
                        procedure ? "procedure" : "given", s, n / s, 1000 * s / n, double(rt) / n);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 2000;
    const int oneWay = argc > 2 ? std::stoi(argv[2]) : 5;
    {
        zt::test::TempDir dir;
        fbkit::Database db;
        configure(db, zt::test::createStoreDb(dir.file("eb.fdb")), "x");
        db.open();
        limits(db);
        semantics(db);
        // With no link, the round trips per row print as 0.
        timing("embedded, forced writes on", db, rows, nullptr);
        db.close();
    }
    {
        zt::test::LoopbackServer server("bench-pw");
        const std::string path = server.createStoreDb("eb.fdb");
        // The proxy forwards to the server's port and adds oneWay ms in each direction; clients
        // connect through it.
        zt::test::SlowLink link(server.port(), oneWay);
        fbkit::Database db;
        configure(db, link.connectionString(path), "bench-pw");
        db.open();
        char where[80];
        std::snprintf(where, sizeof where, "loopback server through the proxy, %d ms one way", oneWay);
        timing(where, db, rows, &link);
        db.close();
    }
    return 0;
}
