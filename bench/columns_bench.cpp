// Times the handlers that read a workbook's header row or first rows on a
// generated workbook (default 100,000 rows x 7 columns, xlsx):
//   - the header scan (B_SelectFileClick, with the default lists reloaded
//     from an embedded database);
//   - one column choice (CB_naimChange, CB_izmChange);
//   - the data check preview (B_PreviewClick);
//   - for comparison, opening the same workbook for every row.
// Each figure is the median of RUNS runs (default 7).
// Usage: columns_bench [ROWS] [RUNS]

#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "reader/Workbook.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace catloader;

namespace {

double medianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    zt::test::TempDir dir;
    const std::string book = dir.file("goods.xlsx");
    sheettest::Grid grid{
        {"Наименование", "Штрихкод", "Ед. изм.", "Гарантия", "Артикул", "Примечание", "Группа"}};
    static const char* units[] = {"шт", "кг", "упак", "л", "м"};
    for (int r = 0; r < rows; ++r)
        grid.push_back({"Товар номер " + std::to_string(r), sheettest::Cell::num(4600000000000.0 + r),
                        units[r % 5], "12 мес", "A-" + std::to_string(r), "примечание к товару",
                        "Группа " + std::to_string(r % 40)});
    sheettest::writeGridXlsx(book, grid);
    const std::string db = zt::test::createStoreDb(
        dir.file("bench.fdb"), "insert into TUNITS (FID, FUNITNAME) values (1, 'шт');\n"
                               "insert into TWARRANTY (FID, FWARRANTYNAME) values (1, '12 мес');\n"
                               "commit;\n");

    MemoryView view;
    Form form(view);
    view.e_DB.value = QString::fromStdString(db);
    form.btnDBParamClick();
    auto check = [&] {
        if (!view.shown.empty()) {
            std::fprintf(stderr, "unexpected box: %s\n", view.shown.front().text.toUtf8().constData());
            std::exit(1);
        }
    };

    const double scan = medianMs(runs, [&] {
        view.dialogAnswers.push_back(QString::fromStdString(book));
        form.B_SelectFileClick();
    });
    check();
    view.cb_naim.setCurrentIndex(0);
    const double naim = medianMs(runs, [&] { form.CB_naimChange(); });
    view.cb_izm.setCurrentIndex(2);
    const double izm = medianMs(runs, [&] { form.CB_izmChange(); });
    const double preview = medianMs(runs, [&] { form.B_PreviewClick(); });
    check();
    const double full = medianMs(runs, [&] { sheet::Workbook::open(book).close(); });

    std::printf("workbook: %d rows x 7 columns, xlsx\n", rows);
    std::printf("header scan (B_SelectFileClick, default lists included): %8.2f ms\n", scan);
    std::printf("column choice CB_naimChange:                              %8.2f ms\n", naim);
    std::printf("column choice CB_izmChange:                               %8.2f ms\n", izm);
    std::printf("data check preview (B_PreviewClick):                      %8.2f ms\n", preview);
    std::printf("for comparison, opening for every row:                    %8.2f ms\n", full);
    return 0;
}
