// The goods upload against its limits, on one generated workbook:
//
//   floor     a bare loop of one prepared insert into TGOODS, committed per row
//   per row   B_UploadClick, every row committed on its own (the default)
//   limit     one prepared insert per row, one commit at the end
//   batch     B_UploadClick with batches of 1000 rows
//
// Phases alternate in rounds, so that a disk that is busier in one minute
// than in the next weighs on all of them; each phase writes into a fresh
// database of its own. The figures printed are the medians.
//
//   goods_bench [ROWS [ROUNDS]]       per row against the floor, embedded (default 6000 rows, 5 rounds)
//   goods_bench --batch ROWS [ROUNDS] batch against the one-transaction limit, embedded (default 50000, 3)
//   goods_bench --batch-given ...     the same with a barcode in every row (none made by the database)
//   goods_bench --batch-made ...      the same, the limit's insert making the barcodes the upload has
//                                     the database make (so that both write the same rows)
//   goods_bench --link ROWS MS [BROWS] round trips over a delaying proxy (MS one way) in front of a
//                                     loopback server: ROWS per row, then BROWS (10000) in batches
//   goods_bench --memory ROWS [N]     peak memory of one upload of ROWS rows (embedded; N: batch rows)

#include "GoodsFixture.h"
#include "SheetFiles.h"
#include "SlowLink.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "database/Statements.h"
#include "sheet/ColumnMap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace catloader;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const std::string References = zt::test::GoodsReferences + zt::test::SecondGoodsGroup;

// Rows with every column: half with a barcode of their own (unique per
// round), half left to the database; with everyBarcode, all with their own.
bool everyBarcode = false;
void writeWorkbook(const std::string& path, int rows, int round) {
    sheettest::Grid g{{"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул", "Коментарий", "Группа"}};
    g.reserve(rows + 1);
    for (int i = 0; i < rows; ++i) {
        char barcode[32];
        std::snprintf(barcode, sizeof barcode, "46%02d%09d", round, i);
        g.push_back({"Товар номер " + std::to_string(i),
                     i % 2 || everyBarcode ? sheettest::Cell(barcode) : sheettest::Cell(),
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
        zt::test::fieldsInOrder(form, 7);
        zt::test::chooseDefaultUnitAndWarranty(view);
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

// The goods record of workbook row i, as the references' first items hold it.
sql::GoodsRecord record(int id, int i, const QString& barcode) {
    sql::GoodsRecord g;
    g.id = id;
    g.name = "Товар номер " + QString::number(i);
    g.barcode = barcode;
    g.unitId = 1;
    g.warrantyId = 1;
    g.article = "A-" + QString::number(i);
    g.comment = "комментарий к товару " + QString::number(i);
    g.groupId = 1;
    g.specGroup = "0";
    return g;
}

double floorRate(Session& s, int rows, int round) {
    fbkit::Transaction tr(s.form.IBDatabase1);
    fbkit::Query q(s.form.IBDatabase1, tr);
    const auto t = Clock::now();
    for (int i = 0; i < rows; ++i) {
        const sql::GoodsRecord g =
            record(10'000'000 * (round + 1) + i, i, QString::asprintf("47%02d%09d", round, i));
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
    if (r.loaded != rows) std::fprintf(stderr, "upload loaded %d of %d rows\n", r.loaded, rows);
    return rate;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// With limitMakes, the limit's rows without a barcode in the workbook get
// theirs as the upload's do: from PGOODS_CREATE_EAN13 for the row's
// identifier, inside the same prepared insert.
bool limitMakes = false;
sql::Statement insertMaking(const sql::GoodsRecord& g, bool make) {
    sql::Statement s = sql::insertGoods(g);
    s.text = std::string(sql::InsertGoods) +
             " (?,?,COALESCE(?, (SELECT BARCODE FROM PGOODS_CREATE_EAN13('2', ?))),?,?,?,?,1,?,?)";
    if (make) s.params[2] = fbkit::Value();
    s.params.insert(s.params.begin() + 3, g.id);
    return s;
}

// One prepared insert per row, one commit at the end.
double limitRate(Session& s, int rows, int round) {
    fbkit::Transaction tr(s.form.IBDatabase1);
    fbkit::Query q(s.form.IBDatabase1, tr);
    const auto t = Clock::now();
    tr.start();
    for (int i = 0; i < rows; ++i) {
        const sql::GoodsRecord g =
            record(10'000'000 * (round + 1) + 5'000'000 + i, i, QString::asprintf("48%02d%09d", round, i));
        sql::assign(q, limitMakes ? insertMaking(g, i % 2 == 0 && !everyBarcode) : sql::insertGoods(g));
        q.open();
    }
    tr.commit();
    const double rate = rows / seconds(t);
    if (limitMakes) {
        tr.start();
        q.close();
        q.setSql("select count(*) from TGOODS where FBARCODE starting with '2'");
        q.open();
        const std::int64_t made = q.field(0).asInt64();
        tr.commit();
        if (made != (everyBarcode ? 0 : (rows + 1) / 2))
            std::fprintf(stderr, "the limit made %lld barcodes\n", static_cast<long long>(made));
    }
    return rate;
}

double uploadIn(Session& s, int rows, int batch) {
    s.form.uploadOptions.batchRows = batch;
    return uploadRate(s, rows);
}

// A reference phase (the floor or the limit) against an upload phase, in
// rounds. Each phase of each round writes into a store database of its own,
// fresh from the schema, so that neither inserts into a table the other has
// grown; the phases' order alternates from round to round.
struct Phases {
    const char* referenceName;
    const char* uploadName;
    double (*reference)(Session&, int rows, int round);
    int batchRows; // 0: the per-row writer
};

void compare(const Phases& p, int rows, int rounds) {
    zt::test::TempDir dir;
    const std::string workbook = dir.file("bench.xlsx");
    std::vector<double> references, uploads, shares;
    for (int round = 0; round < rounds; ++round) {
        writeWorkbook(workbook, rows, round);
        const std::string prefix = dir.file("round" + std::to_string(round));
        Session ref(zt::test::createStoreDb(prefix + "-reference.fdb", References), "any", workbook);
        Session up(zt::test::createStoreDb(prefix + "-upload.fdb", References), "any", workbook);
        if (round == 0)
            std::printf("embedded, forced writes %s, %d rows, %d rounds%s\n", up.forcedWrites().c_str(), rows,
                        rounds, p.batchRows ? ", batches of 1000" : "");
        double reference = 0, upload = 0;
        if (round % 2 == 0) {
            reference = p.reference(ref, rows, round);
            upload = uploadIn(up, rows, p.batchRows);
        } else {
            upload = uploadIn(up, rows, p.batchRows);
            reference = p.reference(ref, rows, round);
        }
        references.push_back(reference);
        uploads.push_back(upload);
        shares.push_back(upload / reference);
        std::printf("  round %d: %s %6.0f rows/s, %s %6.0f rows/s (%3.0f%%)\n", round + 1, p.referenceName,
                    reference, p.uploadName, upload, 100 * upload / reference);
        std::fflush(stdout);
    }
    std::printf("median: %s %.0f rows/s, %s %.0f rows/s, %.0f%% of the %s\n", p.referenceName,
                median(references), p.uploadName, median(uploads), 100 * median(shares), p.referenceName);
}

void againstFloor(int rows, int rounds) {
    compare({"floor", "per row", floorRate, 0}, rows, rounds);
}

void againstLimit(int rows, int rounds) {
    compare({limitMakes ? "limit making barcodes" : "limit", "batch upload", limitRate, 1000}, rows, rounds);
}

// The delaying proxy of the test support, in front of a loopback server.
void overLink(int perRowRows, int oneWayMs, int batchRows) {
    zt::test::TempDir dir;
    zt::test::LoopbackServer server("bench-pw");
    const std::string path = server.createStoreDb("bench.fdb", References);
    zt::test::SlowLink link(server.port(), oneWayMs);
    const std::string workbook = dir.file("link.xlsx");
    Session s(link.connectionString(path), "bench-pw", workbook);
    std::printf("over a link of %d ms each way\n", oneWayMs);
    for (int batch : {0, 1000}) {
        const int rows = batch ? batchRows : perRowRows;
        writeWorkbook(workbook, rows, batch ? 1 : 0);
        const long before = link.roundTrips();
        const auto t = Clock::now();
        s.form.uploadOptions.batchRows = batch;
        runHandler(s.view, [&] { s.form.B_UploadClick(); });
        const double took = seconds(t);
        const long trips = link.roundTrips() - before;
        std::printf("  %s: %d loaded in %.1f s (%.0f rows/s), %ld round trips, %.3f per row\n",
                    batch ? "batches of 1000" : "per row", s.form.lastUpload().loaded, took, rows / took,
                    trips, double(trips) / rows);
        std::fflush(stdout);
    }
    s.form.IBDatabase1.close();
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--memory" && argc > 2) {
        const int rows = std::stoi(argv[2]);
        const int batch = argc > 3 ? std::stoi(argv[3]) : 0;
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
        const double rate = uploadIn(s, rows, batch);
        std::printf(
            "upload of %d rows (batch %d): %.0f rows/s; peak memory %ld KiB (%ld KiB before the upload)\n",
            rows, batch, rate, peakKiB(), before);
        return 0;
    }
    if (mode == "--batch" || mode == "--batch-given" || mode == "--batch-made") {
        everyBarcode = mode == "--batch-given";
        limitMakes = mode == "--batch-made";
        againstLimit(argc > 2 ? std::stoi(argv[2]) : 50000, argc > 3 ? std::stoi(argv[3]) : 3);
        return 0;
    }
    if (mode == "--link") {
        overLink(argc > 2 ? std::stoi(argv[2]) : 1000, argc > 3 ? std::stoi(argv[3]) : 5,
                 argc > 4 ? std::stoi(argv[4]) : 10000);
        return 0;
    }
    againstFloor(argc > 1 ? std::stoi(argv[1]) : 6000, argc > 2 ? std::stoi(argv[2]) : 5);
    return 0;
}
