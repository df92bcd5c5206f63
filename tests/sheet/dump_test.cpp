// catloader --dump on workbooks written by LibreOffice Calc: the same listing
// from xlsx, xls and ods, under Russian and US settings.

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

} // namespace
