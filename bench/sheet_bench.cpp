// Reads a generated workbook (GoodsWorkbook.h) of 100,000 rows by 7 columns (unique texts,
// repeated texts, currency prices, 13-digit barcodes held as numbers,
// integers, dates, long texts; with --columns 12 also articles, groups,
// warranty months, wholesale prices and comments) and reports:
//   - a full read of every cell, in cells per second;
//   - opening for row 1 only and reading that row, in milliseconds;
//   - the peak memory of a full read (a child process's maxrss) against the
//     size of the uncompressed sheet XML.
// Usage: sheet_bench [ROWS] [--columns 7..12] [--keep DIR [--reuse]]

#include "GoodsWorkbook.h"
#include "reader/Workbook.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Opens the whole workbook and reads every cell; returns the non-empty count.
std::size_t fullRead(const std::string& path, int rows, int columns) {
    sheet::Workbook wb = sheet::Workbook::open(path);
    std::size_t n = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            n += !sheet::isEmpty(wb.cell(r, c));
    wb.close();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    int rows = 100000;
    int columns = 7;
    std::string keep;
    bool reuse = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else if (a == "--columns" && i + 1 < argc)
            columns = std::clamp(std::atoi(argv[++i]), 7, 12);
        else if (a == "--reuse")
            reuse = true; // read the file that an earlier run left in --keep DIR
        else
            std::from_chars(a.data(), a.data() + a.size(), rows);
    }
    const fs::path dir = keep.empty()
                             ? fs::temp_directory_path() / ("sheet_bench." + std::to_string(getpid()))
                             : fs::path(keep);
    fs::create_directories(dir);
    const std::string path = (dir / "goods.xlsx").string();
    std::size_t xmlSize = 0;
    if (reuse && !keep.empty() && fs::exists(path)) {
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        zip_stat_t st;
        if (z && zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st) == 0) xmlSize = std::size_t(st.size);
        if (z) zip_discard(z);
    } else {
        xmlSize = benchfiles::generate(path, rows, columns);
    }
    std::cout << "workbook: " << path << ", " << rows << " rows x " << columns << " columns, "
              << fs::file_size(path) / 1024 << " KiB zipped, sheet XML " << xmlSize / 1024 << " KiB\n";

    // Peak memory of a full read, measured in a child so that generating the
    // file does not count.
    const pid_t pid = fork();
    if (pid == 0) {
        fullRead(path, rows, columns);
        _exit(0);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double peak = double(ru.ru_maxrss) * 1024.0;

    double best = 1e9;
    std::size_t cells = 0;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        cells = fullRead(path, rows, columns);
        best = std::min(best, seconds(t0, std::chrono::steady_clock::now()));
    }
    double bestRow1 = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        sheet::Workbook wb = sheet::Workbook::open(path, sheet::OpenOptions{1});
        for (int c = 1; c <= columns; ++c)
            (void)wb.cell(1, c);
        wb.close();
        bestRow1 = std::min(bestRow1, seconds(t0, std::chrono::steady_clock::now()));
    }
    const double total = double(rows) * columns;
    std::printf("full read: %.3f s for %.0f cells (%zu non-empty): %.2f million cells/s (target >= 2)\n",
                best, total, cells, total / best / 1e6);
    std::printf("row 1 only: %.1f ms (target <= 50)\n", bestRow1 * 1000);
    std::printf("peak memory of a full read: %.1f MiB = %.2f x the sheet XML (target <= 4)\n",
                peak / 1048576.0, peak / double(xmlSize));
    if (keep.empty()) fs::remove_all(dir);
    return 0;
}
