// The goods upload against its floor, on the embedded engine and on a
// loopback server, in one run on one generated workbook:
//
//   floor    a bare loop of one prepared insert into TGOODS, committed per row
//   upload   B_UploadClick on the workbook (every row committed on its own)
//   naive    the same rows the plain way: every statement on the two shared
//            queries (prepared anew whenever the text changes), every lookup
//            and every identifier in a step of its own, per row
//
// The phases alternate in rounds, each into the same database, so that a
// disk that is busier in one minute than in the next weighs on all of them.
//
//   goods_bench [ROWS [ROUNDS]]   (default 20000 rows, 2 rounds)
//   goods_bench --memory ROWS      peak memory of one upload of ROWS rows (embedded)

#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace catloader;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const char* const References = "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'шт');\n"
                               "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (2, 'кг');\n"
                               "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (1, 'Без гарантии');\n"
                               "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (2, '12 мес');\n"
                               "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (1, 'Инструмент', 0);\n"
                               "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (2, 'Электрика', 0);\n"
                               "COMMIT;\n";

// Rows with every column: half with a barcode of their own (unique per
// round), half left to the database.
void writeWorkbook(const std::string& path, int rows, int round) {
    sheettest::Grid g{{"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул", "Коментарий", "Группа"}};
    g.reserve(rows + 1);
    for (int i = 0; i < rows; ++i) {
        char barcode[32];
        std::snprintf(barcode, sizeof barcode, "46%02d%09d", round, i);
        g.push_back({"Товар номер " + std::to_string(i), i % 2 ? sheettest::Cell(barcode) : sheettest::Cell(),
                     i % 3 ? "шт" : "кг", i % 4 ? "Без гарантии" : "12 мес", "A-" + std::to_string(i),
                     "комментарий к товару " + std::to_string(i), i % 5 ? "Инструмент" : "Электрика"});
    }
    sheettest::writeGridXlsx(path, g);
}

struct Session {
    MemoryView view;
    Form form{view};
    Session(const std::string& connection, const std::string& password, const std::string& workbook) {
        view.e_DB.value = QString::fromStdString(connection);
        view.e_PAss.value = QString::fromStdString(password);
        form.btnDBParamClick();
        view.e_File.value = QString::fromStdString(workbook);
        for (int c = 0; c < 7; ++c)
            form.state().columns.set(AllFields[c], c + 1);
        view.cb_Spr_Izm.items = {"шт"};
        view.cb_Spr_Izm.index = 0;
        view.cb_Spr_Warranty.items = {"Без гарантии"};
        view.cb_Spr_Warranty.index = 0;
    }
    std::string forcedWrites() {
        fbkit::Transaction tr(form.IBDatabase1);
        fbkit::Query q(form.IBDatabase1, tr);
        q.setSql("select MON$FORCED_WRITES from MON$DATABASE");
        q.open();
        const std::string on = q.field(0).asInteger() ? "on" : "OFF";
        tr.commit();
        return on;
    }
};

double floorRate(Session& s, int rows, int round) {
    fbkit::Transaction tr(s.form.IBDatabase1);
    fbkit::Query q(s.form.IBDatabase1, tr);
    const auto t = Clock::now();
    for (int i = 0; i < rows; ++i) {
        sql::GoodsRecord g;
        g.id = 10'000'000 * (round + 1) + i;
        g.name = "Товар номер " + QString::number(i);
        g.barcode = QString::asprintf("47%02d%09d", round, i);
        g.unitId = 1;
        g.warrantyId = 1;
        g.article = "A-" + QString::number(i);
        g.comment = "комментарий к товару " + QString::number(i);
        g.groupId = 1;
        g.specGroup = "0";
        tr.start();
        sql::assign(q, sql::insertGoods(g));
        q.open();
        tr.commit();
    }
    return rows / seconds(t);
}

double uploadRate(Session& s, int rows) {
    s.view.shown.clear();
    const auto t = Clock::now();
    runHandler(s.view, [&] { s.form.B_UploadClick(); });
    const double rate = rows / seconds(t);
    const UploadReport& r = s.form.lastUpload();
    if (r.loaded != rows)
        std::fprintf(stderr, "upload loaded %d of %d rows\n", r.loaded, rows);
    return rate;
}

// The plain way, for comparison: the statements of the upload in the order
// of its steps, each lookup and each identifier in a step of its own, on the
// two shared queries.
double naiveRate(Session& s, int rows, const std::string& workbook) {
    Form& f = s.form;
    const HandlerWorkbook book = f.workbook();
    const auto t = Clock::now();
    auto lookUp = [&](const char* statement, const QString& text) {
        int id = 0;
        f.dbStep(tx::Reading, [&] {
            sql::assign(f.IBQuery2, sql::byName(statement, text));
            f.IBQuery2.open();
            if (f.IBQuery2.recordCount() > 0)
                id = f.IBQuery2.field(0).asInteger();
            f.IBQuery2.close();
        });
        return id;
    };
    int id = 0;
    auto nextId = [&] {
        f.dbStep(tx::Reading, [&] {
            sql::assign(f.IBQuery2, {sql::NextGoodsId, {}});
            f.IBQuery2.open();
            id = f.IBQuery2.field(0).asInteger();
            f.IBQuery2.close();
        });
    };
    nextId();
    for (int r = 2; !book.isEmpty(r, 1); ++r) {
        sql::GoodsRecord g;
        g.id = id;
        g.unitId = lookUp(sql::UnitIdByName, book.text(r, 3));
        g.warrantyId = lookUp(sql::WarrantyIdByName, book.text(r, 4));
        if (!book.isEmpty(r, 2)) {
            const QString offered = book.text(r, 2);
            f.dbStep(tx::Reading, [&] {
                sql::assign(f.IBQuery1, sql::byName(sql::GoodsByBarcode, offered));
                f.IBQuery1.open();
                g.barcode = f.IBQuery1.recordCount() > 0 ? f.NewBarcode(id) : offered;
            });
        } else {
            g.barcode = f.NewBarcode(id);
        }
        g.article = book.text(r, 5);
        g.comment = book.text(r, 6);
        g.groupId = lookUp(sql::GroupIdByName, book.text(r, 7));
        g.name = book.text(r, 1);
        g.specGroup = "0";
        f.trWriting.setInactive();
        f.dbStep(tx::Writing, [&] {
            sql::assign(f.IBQuery1, sql::insertGoods(g));
            f.IBQuery1.open();
        });
        nextId();
    }
    (void)workbook;
    return rows / seconds(t);
}

void run(const char* where, const std::string& connection, const std::string& password, int rows, int rounds,
         const zt::test::TempDir& dir) {
    const std::string workbook = dir.file(std::string(where) + ".xlsx");
    Session s(connection, password, workbook);
    std::printf("%s: forced writes %s, %d rows\n", where, s.forcedWrites().c_str(), rows);
    for (int round = 0; round < rounds; ++round) {
        writeWorkbook(workbook, rows, 2 * round);
        const double floor = floorRate(s, rows, round);
        const double upload = uploadRate(s, rows);
        writeWorkbook(workbook, rows, 2 * round + 1);
        const double naive = naiveRate(s, rows, workbook);
        std::printf("  round %d: floor %6.0f rows/s, upload %6.0f rows/s (%3.0f%% of floor), "
                    "naive %6.0f rows/s (%3.0f%%)\n",
                    round + 1, floor, upload, 100 * upload / floor, naive, 100 * naive / floor);
        std::fflush(stdout);
    }
    s.form.IBDatabase1.close();
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--memory") {
        const int rows = std::stoi(argv[2]);
        zt::test::TempDir dir;
        const std::string workbook = dir.file("memory.xlsx");
        // Written by a child process, so that its memory does not count.
        if (const pid_t child = fork(); child == 0) {
            writeWorkbook(workbook, rows, 0);
            _exit(0);
        } else {
            waitpid(child, nullptr, 0);
        }
        const long before = peakKiB();
        Session s(zt::test::createStoreDb(dir.file("memory.fdb"), References), "any", workbook);
        const double rate = uploadRate(s, rows);
        std::printf("upload of %d rows: %.0f rows/s; peak memory %ld KiB (%ld KiB before the upload)\n", rows, rate,
                    peakKiB(), before);
        return 0;
    }
    const int rows = argc > 1 ? std::stoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 2;
    {
        zt::test::TempDir dir;
        run("embedded", zt::test::createStoreDb(dir.file("bench.fdb"), References), "any", rows, rounds, dir);
    }
    {
        zt::test::TempDir dir;
        zt::test::LoopbackServer server("bench-pw");
        const std::string path = server.createStoreDb("bench.fdb", References);
        run("loopback", server.connectionString(path), "bench-pw", rows, rounds, dir);
    }
    return 0;
}
