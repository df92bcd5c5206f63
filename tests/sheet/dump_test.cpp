// catloader --dump on workbooks written by LibreOffice Calc: the same listing
// from xlsx, xls and ods, under Russian and US settings; a csv file; the
// characters that would break the listing's lines shown escaped.

#include "StoreDb.h"
#include "cli/Dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string fixture(const std::string& name) {
    return std::string(ZT_SHEET_FIXTURES) + "/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LocaleGuard {
public:
    explicit LocaleGuard(const char* locale) {
        if (const char* v = std::getenv("LC_ALL")) saved_ = v;
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleGuard() { setenv("LC_ALL", saved_.c_str(), 1); }

private:
    std::string saved_;
};

struct DumpCase {
    const char* file;
    const char* locale;
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const DumpCase& c) {
    return os << c.file << " " << c.locale;
}

class DumpFixture : public testing::TestWithParam<DumpCase> {};

TEST_P(DumpFixture, ListsTheActiveSheet) {
    const DumpCase& c = GetParam();
    LocaleGuard locale(c.locale);
    std::ostringstream out, err;
    EXPECT_EQ(catloader::cli::runDump(fixture(c.file), out, err), 0) << err.str();
    EXPECT_EQ(out.str(), readFile(fixture(c.expected)));
    EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Calc, DumpFixture,
                         testing::Values(DumpCase{"goods.xlsx", "ru_RU.UTF-8", "goods.ru.expected"},
                                         DumpCase{"goods.xls", "ru_RU.UTF-8", "goods.ru.expected"},
                                         DumpCase{"goods.ods", "ru_RU.UTF-8", "goods.ru.expected"},
                                         DumpCase{"goods.xlsx", "en_US.UTF-8", "goods.en.expected"},
                                         DumpCase{"goods.xls", "en_US.UTF-8", "goods.en.expected"},
                                         DumpCase{"goods.ods", "en_US.UTF-8", "goods.en.expected"}));

TEST(Dump, FailureGoesToStderrWithStatus2) {
    std::ostringstream out, err;
    EXPECT_EQ(catloader::cli::runDump(fixture("no-such-file.xlsx"), out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();
}

// Every field a text; the characters below U+0020 written as escapes, those
// the listing always escaped as before (\\ \t \n \r), the others as \xNN.
TEST(Dump, ACp1251CsvWithControlCharacters) {
    LocaleGuard locale("ru_RU.UTF-8");
    zt::test::TempDir dir;
    const std::string path = dir.file("prices.csv");
    // "Код;Цена;Примечание", then a row whose texts hold NUL, BEL, ESC, US, a
    // tab, a quoted line break and a backslash.
    std::ofstream(path, std::ios::binary)
        << "\xCA\xEE\xE4;\xD6\xE5\xED\xE0;\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5\r\n"
        << "0012;12,50;\"a" << std::string(1, '\0') << "\x07\x1B\x1F\t\r\nb\\c\"\r\n";
    std::ostringstream out, err;
    EXPECT_EQ(catloader::cli::runDump(path, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "1\t1\ttext\tКод\n"
                         "1\t2\ttext\tЦена\n"
                         "1\t3\ttext\tПримечание\n"
                         "2\t1\ttext\t0012\n"
                         "2\t2\ttext\t12,50\n"
                         "2\t3\ttext\ta\\x00\\x07\\x1B\\x1F\\t\\r\\nb\\\\c\n");
    EXPECT_EQ(err.str(), "");
}

TEST(Dump, AnUnclosedQuoteNamesItsLine) {
    zt::test::TempDir dir;
    const std::string path = dir.file("broken.txt");
    std::ofstream(path, std::ios::binary) << "a;b\n1;\"2\n3;4\n";
    std::ostringstream out, err;
    EXPECT_EQ(catloader::cli::runDump(path, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "The file is damaged: the quote that opens a field at line 2 is never closed\n");
}

} // namespace
