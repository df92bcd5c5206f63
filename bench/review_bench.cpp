// Repeat imports against a loopback server, on generated workbooks whose
// rows all carry a barcode of their own and a price:
//
//   read      what the upload reads before it writes: the workbook opened,
//             every row resolved (cells, cached lookups), the goods items that
//             hold the workbook's barcodes read
//   review    B_ReviewClick: the same reading, the lookups, the held
//             barcodes read in blocks, every row's decision, nothing written
//   insert    B_UploadClick on a store that holds none of the barcodes
//   update    B_UploadClick with updating on, every barcode held, a tenth of
//             the rows changed (the rest unchanged)
//
// Each is run per row and with batches of 1000; the figures are medians of
// the rounds.
//
//   review_bench [ROWS [ROUNDS]]   (default 100000 rows, 3 rounds)

#include "GoodsFixture.h"
#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "goods/GoodsRows.h"
#include "goods/HeldBarcodes.h"
#include "sheet/ColumnMap.h"
#include "sheet/reader/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace catloader;

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

const std::string References = zt::test::GoodsReferences + zt::test::SecondGoodsGroup;

// Barcodes unique per series; `changed`: every tenth row's name differs.
void writeWorkbook(const std::string& path, int rows, int series, bool changed) {
    sheettest::Grid g{
        {"Наименование", "Штрихкод", "Ед", "Гарантия", "Артикул", "Коментарий", "Группа", "Цена"}};
    g.reserve(rows + 1);
    for (int i = 0; i < rows; ++i) {
        char barcode[32];
        std::snprintf(barcode, sizeof barcode, "46%02d%09d", series, i);
        const std::string name =
            "Товар номер " + std::to_string(i) + (changed && i % 10 == 0 ? " (новый)" : "");
        g.push_back({name, barcode, i % 3 ? "шт" : "кг", i % 4 ? "Без гарантии" : "12 мес",
                     "A-" + std::to_string(i), "комментарий к товару " + std::to_string(i),
                     i % 5 ? "Инструмент" : "Электрика", sheettest::Cell::num(10 + i % 1000 / 100.0)});
    }
    sheettest::writeGridXlsx(path, g);
}

struct Session {
    MemoryView view;
    Form form{view};
    Session(const std::string& connection, const std::string& password) {
        view.e_DB.value = QString::fromStdString(connection);
        view.e_PAss.value = QString::fromStdString(password);
        form.btnDBParamClick();
        zt::test::fieldsInOrder(form, FieldCount);
        zt::test::chooseDefaultUnitAndWarranty(view);
        form.uploadOptions.askBeforeHeld = false;
    }
    double run(const std::string& workbook, void (Form::*handler)()) {
        view.e_File.value = QString::fromStdString(workbook);
        view.shown.clear();
        form.workbooks().clear(); // each phase opens the workbook itself
        const auto t = Clock::now();
        runHandler(view, [&] { (form.*handler)(); });
        return seconds(t);
    }
};

// The upload's own reading: the workbook, every row resolved, the holders of
// its barcodes (with their values when updating).
double uploadReading(Session& s, const std::string& workbook, bool values) {
    s.view.e_File.value = QString::fromStdString(workbook);
    s.form.workbooks().clear();
    const auto t = Clock::now();
    const HandlerWorkbook book = s.form.workbook();
    goods::GoodsRows rows(s.form, book, {1, 2, 3, 4, 5, 6, 7, 8}, {"шт", "Без гарантии", "", "0"});
    int end = 2;
    while (!book.isEmpty(end, 1))
        ++end;
    goods::HeldBarcodes held;
    rows.readHolders(held, rows.offeredBarcodes(2, end), values);
    int failed = 0;
    for (int r = 2; r < end; ++r)
        failed += rows.resolve(r).unitFailure.isEmpty() ? 0 : 1;
    if (s.form.trReading.active()) s.form.trReading.commit();
    const double seconds_ = seconds(t);
    if (failed) std::fprintf(stderr, "%d rows without a unit\n", failed);
    return seconds_;
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    zt::test::TempDir dir;
    zt::test::LoopbackServer server("bench-pw");
    std::printf("loopback server, %d rows, %d rounds\n", rows, rounds);
    struct Figures {
        std::vector<double> read, readHeld, reviewNew, reviewHeld, insertRow, updateRow, insertBatch,
            updateBatch;
    } f;
    for (int round = 0; round < rounds; ++round) {
        const std::string db = server.createStoreDb("bench" + std::to_string(round) + ".fdb", References);
        Session s(server.connectionString(db), "bench-pw");
        const bool batchOnly = std::getenv("REVIEW_BENCH_BATCH_ONLY") != nullptr;
        for (const int batch : {0, 1000}) {
            if (batchOnly && !batch) continue;
            const int series = batch ? 2 : 1;
            const std::string fresh = dir.file("fresh.xlsx"), again = dir.file("again.xlsx");
            writeWorkbook(fresh, rows, series, false);
            writeWorkbook(again, rows, series, true);
            s.form.uploadOptions.batchRows = batch;
            s.form.uploadOptions.updateExisting = false;
            if (!batch || batchOnly) {
                f.read.push_back(uploadReading(s, fresh, false));
                f.reviewNew.push_back(s.run(fresh, &Form::B_ReviewClick));
            }
            const double insert = s.run(fresh, &Form::B_UploadClick);
            if (s.form.lastUpload().loaded != rows)
                std::fprintf(stderr, "insert loaded %d of %d\n", s.form.lastUpload().loaded, rows);
            s.form.uploadOptions.updateExisting = true;
            if (!batch || batchOnly) {
                f.readHeld.push_back(uploadReading(s, again, true));
                f.reviewHeld.push_back(s.run(again, &Form::B_ReviewClick));
            }
            const double update = s.run(again, &Form::B_UploadClick);
            const UploadReport& u = s.form.lastUpload();
            if (u.updated != rows / 10 + (rows % 10 ? 1 : 0) || u.unchanged + u.updated != rows)
                std::fprintf(stderr, "update: %d updated, %d unchanged\n", u.updated, u.unchanged);
            (batch ? f.insertBatch : f.insertRow).push_back(rows / insert);
            (batch ? f.updateBatch : f.updateRow).push_back(rows / update);
            std::printf("  round %d %s: insert %7.0f rows/s, update (10%% changed) %7.0f rows/s\n", round + 1,
                        batch ? "batch  " : "per row", rows / insert, rows / update);
            std::fflush(stdout);
        }
        std::printf(
            "  round %d: new rows: read %.2f s, review %.2f s; held rows: read %.2f s, review %.2f s\n",
            round + 1, f.read.back(), f.reviewNew.back(), f.readHeld.back(), f.reviewHeld.back());
        std::fflush(stdout);
    }
    std::printf(
        "median: new rows: read %.2f s, review %.2f s; held rows, updating: read %.2f s, review %.2f s\n",
        median(f.read), median(f.reviewNew), median(f.readHeld), median(f.reviewHeld));
    std::printf("median per row: insert %.0f rows/s, update %.0f rows/s\n", median(f.insertRow),
                median(f.updateRow));
    std::printf("median batch:   insert %.0f rows/s, update %.0f rows/s\n", median(f.insertBatch),
                median(f.updateBatch));
    return 0;
}
