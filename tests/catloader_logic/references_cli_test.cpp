// catloader --references run as its own process on an embedded store
// database and a written workbook: what it prints and its exit statuses.

#include "SheetFiles.h"
#include "StoreDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sheettest::Cell;
// Wraps a string as a text cell so the grid literal below stays short.
inline Cell T(std::string s) {
    return Cell(std::move(s));
}

// Builds a single-quoted shell word: each embedded quote closes the quoted span, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s' and paths or values with blanks or quotes reach
// the program as one argument.
std::string quoted(const std::string& s) {
    std::string r = "'";
    for (const char c : s)
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

using zt::test::readFile;

// One run of the program; goodDatabase and goodFile set to false point the options at none.fdb or
// none.xlsx, which are never created in the directory.
struct Case {
    const char* name;
    std::vector<std::string> args; // after the database, file and name options
    int status;
    std::string out;    // stdout, exactly
    std::string errHas; // a part of stderr
    bool goodDatabase = true;
    bool goodFile = true;
};

// Lets gtest print only the case name in failure messages instead of dumping the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class References : public ::testing::TestWithParam<Case> {};

} // namespace

// Unit шт is put in the store before the run, so the units cases list it but insert only кг.
TEST_P(References, PrintsTheValuesAndExitsWithItsStatus) {
    const Case& c = GetParam();
    zt::test::TempDir dir;
    const std::string db = zt::test::createStoreDb(dir.file("store.fdb"));
    zt::test::runIsqlText(db, "insert into TUNITS (FID, FUNITNAME) values (100, 'шт');\ncommit;\n");
    const std::string book = dir.file("book.xlsx");
    // A 101-character warranty text; AValueRefused expects it listed but never inserted, and the
    // run ends with status 1.
    const std::string tooLong(101, 'x');
    // Row 5 has an empty name, so it is the first empty row and the list stops there: its м is not
    // listed, and row 6 (d, л, Г3) counts as the one named row below it; кг on rows 3 and 4 is
    // listed once.
    sheettest::writeGridXlsx(book, {{T("Наименование"), T("Ед"), T("Гарантия"), T("Группа")},
                                    {T("a"), T("шт"), T("12"), T("Г1")},
                                    {T("b"), T("кг"), T(tooLong), T("Г1")},
                                    {T("c"), T("кг"), T("24"), {}},
                                    {{}, T("м"), T("36"), T("Г2")}, // the rows end here
                                    {T("d"), T("л"), T("48"), T("Г3")}});

    // Running from the temporary directory makes the relative out.txt and err.txt land there, and
    // HOME and XDG_CONFIG_HOME also point into that directory for the child process.
    std::string cmd = "cd " + quoted(dir.path()) + " && HOME=" + quoted(dir.path()) +
                      " XDG_CONFIG_HOME=" + quoted(dir.path()) + " " + quoted(ZT_CATLOADER) +
                      " --references --database " + quoted(c.goodDatabase ? db : dir.file("none.fdb")) +
                      " --file " + quoted(c.goodFile ? book : dir.file("none.xlsx")) + " --name Наименование";
    // Each case's own options follow the fixed database, file and name options, one quoted word
    // each.
    for (const std::string& a : c.args)
        cmd += " " + quoted(a);
    cmd += " > out.txt 2> err.txt";
    // std::system returns a wait status, not the exit code; the assertion stops the test if the
    // process did not end normally, for example on a signal.
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string out = readFile(dir.file("out.txt")), err = readFile(dir.file("err.txt"));
    // stderr is attached to each failure so a wrong status or output shows the program's own
    // message.
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << err;
    EXPECT_EQ(out, c.out) << err;
    // A substring check: the cases give only a distinctive part of the message, not all of stderr.
    EXPECT_NE(err.find(c.errHas), std::string::npos) << err;
}

// The last argument names each instantiation after Case::name, so failures read as
// References/Statuses.NoDatabase rather than a number.
INSTANTIATE_TEST_SUITE_P(
    Statuses, References,
    ::testing::Values(
        Case{"EveryValueFoundOrInserted",
             {"--unit", "Ед", "--group", "Группа", "--load-references", "units, groups"},
             0,
             "units\tlisted\tшт\nunits\tlisted\tкг\nunits\tinserted\tкг\n"
             "groups\tlisted\tГ1\ngroups\tinserted\tГ1\n",
             "units: 2 listed, 1 inserted, 0 failed"},
        // The values of the named row below the empty name are not listed,
        // and stderr says so.
        Case{"NamedRowBelowAnEmptyName",
             {"--unit", "Ед", "--load-references", "units"},
             0,
             "units\tlisted\tшт\nunits\tlisted\tкг\nunits\tinserted\tкг\n",
             "units: Ниже первой пустой строки (строка 5) есть строки с наименованием: 1, их значения не "
             "включены в "
             "список\n"},
        Case{"AValueRefused",
             {"--warranty", "Гарантия", "--load-references", "warranties"},
             1,
             "warranties\tlisted\t12\nwarranties\tlisted\t" + std::string(101, 'x') +
                 "\nwarranties\tlisted\t24\nwarranties\tinserted\t12\nwarranties\tinserted\t24\n",
             "[Ошибка получения даннх]"},
        Case{"UnknownBook",
             {"--unit", "Ед", "--load-references", "units,colors"},
             2,
             "",
             "unknown reference book"},
        Case{"BookWithoutItsColumn", {"--load-references", "units"}, 2, "", "needs --unit"},
        Case{"NoList", {"--unit", "Ед"}, 2, "", "--load-references is missing"},
        Case{"NoWorkbook", {"--unit", "Ед", "--load-references", "units"}, 2, "", "none.xlsx", true, false},
        Case{"NoDatabase", {"--unit", "Ед", "--load-references", "units"}, 2, "", "none.fdb", false, true}),
    [](const auto& info) { return std::string(info.param.name); });
