// catloader --dump of one catalogue as xlsx and as csv: the workbook of the
// sheet benchmark (100,000 rows by 7 columns by default), and the same cells
// written as the texts a Russian office suite shows, in cp1251 with ';', the
// way an accounting program exports a price list. Checks that both dumps
// list the same texts, then times each (output to /dev/null) and reports the
// medians.
// Usage: dump_bench [ROWS] [--runs N]

#include "GoodsWorkbook.h"
#include "cli/Dump.h"
#include "reader/Workbook.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string toCp1251(const std::string& utf8) {
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    std::string out(utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    if (cd == iconv_t(-1) || iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1)) {
        std::cerr << "cannot write the csv in cp1251\n";
        std::exit(1);
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The csv of the workbook's cells as their texts under Russian settings.
void writeCsv(const std::string& xlsx, const std::string& csv) {
    const sheet::Regional ru = sheet::Regional::fromLocaleName("ru_RU.UTF-8");
    const sheet::Workbook wb = sheet::Workbook::open(xlsx);
    std::string text;
    std::uint32_t row = 1, column = 1;
    wb.forEachCell([&](std::uint32_t r, std::uint32_t c, const sheet::CellValue& v) {
        for (; row < r; ++row, column = 1)
            text += "\r\n";
        for (; column < c; ++column)
            text += ';';
        const std::string t = sheet::cellText(v, ru);
        if (t.find_first_of(";\"\r\n") != std::string::npos) {
            text += '"';
            for (const char ch : t)
                text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            text += '"';
        } else {
            text += t;
        }
    });
    text += "\r\n";
    std::ofstream(csv, std::ios::binary) << toCp1251(text);
}

double dumpSeconds(const std::string& path) {
    std::ofstream out("/dev/null");
    std::ostringstream err;
    const auto t0 = std::chrono::steady_clock::now();
    if (catloader::cli::runDump(path, out, err) != 0) {
        std::cerr << "dump of " << path << " failed: " << err.str();
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string dumpText(const std::string& path) {
    std::ostringstream out, err;
    catloader::cli::runDump(path, out, err);
    return out.str();
}

// The listing with every kind written as "text".
std::string asTexts(const std::string& listing) {
    std::string out;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        const std::size_t k = line.find('\t', line.find('\t') + 1);
        const std::size_t t = line.find('\t', k + 1);
        out += line.substr(0, k + 1) + "text" + line.substr(t) + "\n";
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int rows = 100000;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            std::from_chars(a.data(), a.data() + a.size(), rows);
    }
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    const fs::path dir = fs::temp_directory_path() / ("dump_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string xlsx = (dir / "goods.xlsx").string();
    const std::string csv = (dir / "goods.csv").string();
    benchfiles::generate(xlsx, rows, 7);
    writeCsv(xlsx, csv);
    std::cout << rows << " rows x 7 columns: xlsx " << fs::file_size(xlsx) / 1024
              << " KiB, csv (cp1251, ';') " << fs::file_size(csv) / 1024 << " KiB\n";

    const std::string fromXlsx = dumpText(xlsx);
    const std::string fromCsv = dumpText(csv);
    if (asTexts(fromXlsx) != fromCsv) {
        std::cerr << "the two dumps list different texts\n";
        return 1;
    }
    std::cout << "both dumps list the same " << std::count(fromCsv.begin(), fromCsv.end(), '\n')
              << " cells\n";

    std::vector<double> tx, tc;
    for (int i = 0; i < runs; ++i) { // alternated, so that both meet the same machine
        tx.push_back(dumpSeconds(xlsx));
        tc.push_back(dumpSeconds(csv));
    }
    const double mx = median(tx), mc = median(tc);
    std::printf("--dump median of %d runs: xlsx %.3f s, csv %.3f s (csv/xlsx %.2f, target <= 1)\n", runs, mx,
                mc, mc / mx);
    fs::remove_all(dir);
    return mc <= mx ? 0 : 1;
}
