// The value lists and reference uploads on a large workbook: 100,000 data
// rows whose unit, warranty and group columns each hold 20 distinct values,
// over a loopback server and on the embedded engine. Each handler is timed
// as the window runs it (header scans, row walk, database steps, the reload
// of the default lists). Also timed: the value list's row test done the
// plain way (every row compared with every listed item), and an upload in
// which every row holds a new value, which shows the cost of one insert.
//
//   refbooks_bench [ROWS]   (default 100000; the all-new upload uses ROWS/50)

#include "SheetFiles.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "sheet/ColumnMap.h"
#include "sheet/HandlerWorkbook.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace catloader;

namespace {

// Cells of the grid workbooks: a text, a number.
using sheettest::Cell;
using Cells = std::vector<Cell>;
inline Cell T(std::string s) {
    return Cell(std::move(s));
}
inline Cell N(double v) {
    return Cell::num(v);
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void report(const char* where, const char* what, int rows, double s) {
    std::printf("%-9s %-52s %7d rows %8.3f s %8.3f s per 1000 rows\n", where, what, rows, s, s * 1000 / rows);
    std::fflush(stdout);
}

// Rows of goods; `distinct` values cycle in each reference column.
void writeBook(const std::string& path, int rows, int distinct) {
    std::vector<Cells> r{{T("Наименование"), T("Ед"), T("Гарантия"), T("Группа")}};
    r.reserve(std::size_t(rows) + 1);
    for (int i = 0; i < rows; ++i) {
        const int k = i % distinct;
        r.push_back({T("Товар " + std::to_string(i)), T("ед" + std::to_string(k)), N(6 * (k + 1)),
                     T("Группа " + std::to_string(k))});
    }
    sheettest::writeGridXlsx(path, r);
}

struct Window {
    MemoryView view;
    Form form{view};
    Window(const std::string& connection, const std::string& password, const std::string& book) {
        view.e_DB.value = QString::fromStdString(connection);
        view.e_PAss.value = QString::fromStdString(password);
        form.btnDBParamClick();
        view.dialogAnswers.push_back(QString::fromStdString(book));
        form.B_SelectFileClick();
        for (const auto& [field, header] :
             {std::pair{Field::Name, "Наименование"}, std::pair{Field::Unit, "Ед"},
              std::pair{Field::Warranty, "Гарантия"}, std::pair{Field::Group, "Группа"}}) {
            ChooserView& c = view.columnChooser(field);
            for (int i = 0; i < c.count(); ++i)
                if (c.itemText(i) == QString::fromUtf8(header)) c.setCurrentIndex(i);
        }
    }
    void time(const char* where, const char* what, int rows, void (Form::*handler)()) {
        view.shown.clear();
        const auto t = Clock::now();
        runHandler(view, [&] { (form.*handler)(); });
        const double s = seconds(t);
        report(where, what, rows, s);
        for (const ShownBox& b : view.shown)
            std::printf("          box: %s\n", b.text.toUtf8().constData());
    }
};

void run(const char* where, const std::string& connection, const std::string& password,
         const std::string& book, const std::string& allNewBook, int rows) {
    Window w(connection, password, book);
    w.time(where, "unit value list (20 texts)", rows, &Form::B_IzmFromFileClick);
    std::printf("          listed %d units\n", w.view.lb_Izm.count());
    w.time(where, "warranty value list (20 numbers)", rows, &Form::B_WarrantyFromFileClick);
    w.time(where, "group value list (20 texts)", rows, &Form::B_FromFileClick);
    w.time(where, "unit upload, 20 new values", rows, &Form::B_Upload_EdIzmClick);
    std::printf("          inserted %lld units\n",
                static_cast<long long>(w.form.lastReferenceUpload().inserted.size()));
    w.time(where, "unit upload again, 20 values found", rows, &Form::B_Upload_EdIzmClick);
    w.time(where, "warranty upload, 20 new values", rows, &Form::B_Upload_WarrantyClick);
    w.time(where, "group upload, 20 new values", rows, &Form::B_LoadGroupClick);

    Window all(connection, password, allNewBook);
    const int few = rows / 50;
    all.time(where, "group upload, every row a new value", few, &Form::B_LoadGroupClick);
}

// The warranty list's row test the plain way: each row's value compared with
// every listed item (numbers read from each item's text every time).
void plainList(const char* what, const std::string& book, int rows) {
    MemoryView view;
    view.e_File.value = QString::fromStdString(book);
    const auto t = Clock::now();
    WorkbookCache cache;
    HandlerWorkbook wb(cache, view.e_File.value);
    std::vector<std::string> items;
    for (int r = 2; !wb.isEmpty(r, 1); ++r) {
        const sheet::CellValue v = wb.cell(r, 3);
        bool equal = false;
        for (const std::string& item : items)
            equal = sheet::valueEqual(item, v, wb.regional()) || equal;
        if (!equal) items.push_back(sheet::cellText(v, wb.regional()));
    }
    report("plain", what, rows, seconds(t));
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;
    zt::test::TempDir files;
    const std::string book = files.file("goods.xlsx"), allNew = files.file("all-new.xlsx");
    auto t = Clock::now();
    writeBook(book, rows, 20);
    writeBook(allNew, rows / 50, rows / 50);
    std::printf("workbooks written in %.2f s\n", seconds(t));
    plainList("warranty list (20 numbers), every row against every item", book, rows);

    // Many distinct numbers: where comparing every row with every item costs.
    const std::string many = files.file("many.xlsx");
    const int manyRows = rows / 5, manyDistinct = rows / 50;
    writeBook(many, manyRows, manyDistinct);
    plainList("warranty list (ROWS/50 numbers), every row against every item", many, manyRows);
    {
        MemoryView view;
        Form form(view);
        view.dialogAnswers.push_back(QString::fromStdString(many));
        form.B_SelectFileClick(); // not connected: the default lists say so
        view.cb_naim.setCurrentIndex(0);
        view.cb_warranty.setCurrentIndex(2);
        view.shown.clear();
        t = Clock::now();
        runHandler(view, [&] { form.B_WarrantyFromFileClick(); });
        report("handler", "warranty list (ROWS/50 numbers)", manyRows, seconds(t));
        std::printf("          listed %d, boxes %zu\n", view.lb_Warranty.count(), view.shown.size());
    }
    {
        zt::test::LoopbackServer server("bench-pw");
        run("loopback", server.connectionString(server.createStoreDb("bench.fdb")), "bench-pw", book, allNew,
            rows);
    }
    {
        zt::test::TempDir dir;
        run("embedded", zt::test::createStoreDb(dir.file("bench.fdb")), "any", book, allNew, rows);
    }
    return 0;
}
