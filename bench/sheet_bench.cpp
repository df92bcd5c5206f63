// Reads a generated workbook of 100,000 rows by 7 columns (unique texts,
// repeated texts, currency prices, 13-digit barcodes held as numbers,
// integers, dates, long texts; with --columns 12 also articles, groups,
// warranty months, wholesale prices and comments) and reports:
//   - a full read of every cell, in cells per second;
//   - opening for row 1 only and reading that row, in milliseconds;
//   - the peak memory of a full read (a child process's maxrss) against the
//     size of the uncompressed sheet XML.
// Usage: sheet_bench [ROWS] [--columns 7..12] [--keep DIR [--reuse]]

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

std::string colName(int c) { return std::string(1, char('A' + c - 1)); }

void add(zip_t* z, const char* name, const std::string& content) {
    char* copy = static_cast<char*>(std::malloc(content.size() ? content.size() : 1));
    std::copy(content.begin(), content.end(), copy);
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
    if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        std::cerr << "cannot add " << name << "\n";
        std::exit(1);
    }
}

// Writes the workbook; returns the size of the uncompressed sheet XML.
std::size_t generate(const std::string& path, int rows, int columns) {
    static const char* units[] = {"шт", "кг", "упак", "л", "м", "компл"};
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    std::size_t count = 0;
    auto addString = [&](const std::string& s) {
        sst += "<si><t>" + s + "</t></si>";
        return count++;
    };
    std::vector<std::size_t> unitIdx;
    for (const char* u : units)
        unitIdx.push_back(addString(u));
    static const char* headers[] = {"Наименование", "Ед. изм.", "Цена",     "Штрихкод", "Количество",  "Дата",
                                    "Примечание",   "Артикул",  "Группа",   "Гарантия", "Цена опт", "Комментарий"};
    std::vector<std::size_t> heads;
    for (int c = 0; c < columns; ++c)
        heads.push_back(addString(headers[c]));
    static const char* groups[] = {"Бытовая химия", "Продукты", "Инструменты", "Канцтовары", "Посуда"};
    std::vector<std::size_t> groupIdx;
    if (columns >= 9)
        for (const char* g : groups)
            groupIdx.push_back(addString(g));

    std::string sheet;
    sheet.reserve(std::size_t(rows) * 330);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:" + colName(columns) + std::to_string(rows) + "\"/><sheetData>";
    auto cellS = [&](int r, int c, std::size_t s) {
        sheet += "<c r=\"" + colName(c) + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(s) + "</v></c>";
    };
    auto cellN = [&](int r, int c, const std::string& v, int style) {
        sheet += "<c r=\"" + colName(c) + std::to_string(r) + "\"";
        if (style)
            sheet += " s=\"" + std::to_string(style) + "\"";
        sheet += "><v>" + v + "</v></c>";
    };
    sheet += "<row r=\"1\">";
    for (int c = 1; c <= columns; ++c)
        cellS(1, c, heads[std::size_t(c - 1)]);
    sheet += "</row>";
    for (int r = 2; r <= rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        cellS(r, 1, addString("Товар номер " + std::to_string(r) + " модель X" + std::to_string(r * 7 % 1000)));
        cellS(r, 2, unitIdx[std::size_t(r) % 6]);
        cellN(r, 3, std::to_string(r % 5000) + "." + std::to_string(r % 100), 1);
        cellN(r, 4, std::to_string(4600000000000LL + r), 0);
        cellN(r, 5, std::to_string(r % 977), 0);
        cellN(r, 6, std::to_string(40000 + r % 9000), 2);
        cellS(r, 7, addString("Подробное описание товара номер " + std::to_string(r) +
                              ": размер, цвет, материал, страна происхождения и прочие сведения"));
        if (columns >= 8)
            cellS(r, 8, addString("ART-" + std::to_string(100000 + r)));
        if (columns >= 9)
            cellS(r, 9, groupIdx[std::size_t(r) % 5]);
        if (columns >= 10)
            cellN(r, 10, std::to_string(r % 37), 0);
        if (columns >= 11)
            cellN(r, 11, std::to_string(r % 4000) + "." + std::to_string(r % 97), 1);
        if (columns >= 12)
            cellS(r, 12, addString("Поставка " + std::to_string(r % 250) + ", партия " + std::to_string(r)));
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    sst += "</sst>";

    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::cerr << "cannot create " << path << "\n";
        std::exit(1);
    }
    add(z, "[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    add(z, "_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add(z, "xl/workbook.xml",
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><bookViews><workbookView/>"
        "</bookViews><sheets><sheet name=\"Goods\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add(z, "xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/></Relationships>");
    add(z, "xl/styles.xml",
        "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\\ &quot;₽&quot;\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs>"
        "</styleSheet>");
    add(z, "xl/sharedStrings.xml", sst);
    add(z, "xl/worksheets/sheet1.xml", sheet);
    if (zip_close(z) < 0) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
    return sheet.size();
}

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
    const fs::path dir = keep.empty() ? fs::temp_directory_path() / ("sheet_bench." + std::to_string(getpid()))
                                      : fs::path(keep);
    fs::create_directories(dir);
    const std::string path = (dir / "goods.xlsx").string();
    std::size_t xmlSize = 0;
    if (reuse && !keep.empty() && fs::exists(path)) {
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        zip_stat_t st;
        if (z && zip_stat(z, "xl/worksheets/sheet1.xml", 0, &st) == 0)
            xmlSize = std::size_t(st.size);
        if (z)
            zip_discard(z);
    } else {
        xmlSize = generate(path, rows, columns);
    }
    std::cout << "workbook: " << path << ", " << rows << " rows x " << columns << " columns, " << fs::file_size(path) / 1024
              << " KiB zipped, sheet XML " << xmlSize / 1024 << " KiB\n";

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
    std::printf("full read: %.3f s for %.0f cells (%zu non-empty): %.2f million cells/s (target >= 2)\n", best, total,
                cells, total / best / 1e6);
    std::printf("row 1 only: %.1f ms (target <= 50)\n", bestRow1 * 1000);
    std::printf("peak memory of a full read: %.1f MiB = %.2f x the sheet XML (target <= 4)\n", peak / 1048576.0,
                peak / double(xmlSize));
    if (keep.empty())
        fs::remove_all(dir);
    return 0;
}
