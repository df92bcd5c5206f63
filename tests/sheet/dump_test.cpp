// catloader --dump on workbooks written by LibreOffice Calc: the same listing
// from xlsx, xls and ods, under Russian and US settings.

#include "SheetFiles.h"
#include "StoreDb.h"
#include "cli/Dump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string fixture(const std::string& name) { return std::string(ZT_SHEET_FIXTURES) + "/" + name; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LocaleGuard {
public:
    explicit LocaleGuard(const char* locale) {
        if (const char* v = std::getenv("LC_ALL"))
            saved_ = v;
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

std::ostream& operator<<(std::ostream& os, const DumpCase& c) { return os << c.file << " " << c.locale; }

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

// Control characters show escaped, each cell on one line.
TEST(Dump, EscapesControlCharacters) {
    zt::test::TempDir dir;
    sheettest::writeGridXlsx(dir.file("c.xlsx"), {{"a_x0000_b_x0007_c_x001B_\\\t_x000D_\n"}});
    std::ostringstream out, err;
    EXPECT_EQ(catloader::cli::runDump(dir.file("c.xlsx"), out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "1\t1\ttext\ta\\x00b\\x07c\\x1B\\\\\\t\\r\\n\n");
}

} // namespace
