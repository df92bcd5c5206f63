// catloader --import as a program: its exit statuses, the report on stdout
// and the boxes on stderr, on an embedded database and over a loopback
// server. The program runs in a process of its own, so this process never
// holds the database file open.

#include "SheetFiles.h"
#include "StoreDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using sheettest::Grid;

const char* const References = "INSERT INTO TUNITS (FID, FUNITNAME) VALUES (1, 'шт');\n"
                               "INSERT INTO TWARRANTY (FID, FWARRANTYNAME) VALUES (1, 'Без гарантии');\n"
                               "COMMIT;\n";

using zt::test::readFile;

struct Outcome {
    int status;
    std::string out, err;
};

struct ImportCli : ::testing::Test {
    zt::test::TempDir dir;
    std::string workbook = dir.file("goods.xlsx");

    void SetUp() override {
        // No settings of the user's: the connection comes from --db alone.
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        setenv("ISC_PASSWORD", "cli-pw", 1);
        sheettest::writeGridXlsx(workbook, {{"Наименование", "Ед"}, {"Молоток", "шт"}, {"Гвоздь", "ящик"}});
    }

    // Runs catloader with the arguments (each quoted for the shell).
    Outcome run(const std::vector<std::string>& args) {
        std::string cmd = "'" ZT_CATLOADER "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const std::string out = dir.file("out.txt"), err = dir.file("err.txt");
        const int raw = std::system((cmd + " >'" + out + "' 2>'" + err + "'").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
    }
    std::string embeddedDb() { return zt::test::createStoreDb(dir.file("store.fdb"), References); }
};

} // namespace

struct StatusCase {
    const char* what;
    std::vector<std::string> args; // after --import --db DB; FILE stands for the workbook
    int status;
    const char* inErr; // a text stderr holds
};

class ImportStatus : public ImportCli, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ImportStatus, TellsHowTheImportEnded) {
    const StatusCase& c = GetParam();
    std::vector<std::string> args{"--import", "--db", embeddedDb()};
    for (const std::string& a : c.args)
        args.push_back(a == "FILE" ? workbook : a == "JUNK" ? dir.file("store.fdb") : a);
    const Outcome r = run(args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, ImportStatus,
    ::testing::Values(
        StatusCase{"every_row_loaded", {"--file", "FILE", "--name", "Наименование", "--default-unit", "шт",
                                        "--default-warranty", "Без гарантии"}, 0, "Загрузка завершена"},
        StatusCase{"a_row_not_loaded", {"--file", "FILE", "--name", "Наименование", "--unit", "Ед",
                                        "--default-warranty", "Без гарантии"}, 1, "\"ящик\""},
        StatusCase{"no_name_option", {"--file", "FILE"}, 2, "--name is missing"},
        StatusCase{"name_header_not_offered", {"--file", "FILE", "--name", "Товар"}, 2, "is not offered"},
        StatusCase{"unreadable_workbook", {"--file", "JUNK", "--name", "Наименование"}, 2, "error: "},
        StatusCase{"unknown_option", {"--file", "FILE", "--name", "Наименование", "--colour", "red"}, 2,
                   "colour"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ImportCli, NoConnectionCannotRun) {
    const Outcome r = run({"--import", "--db", dir.file("missing.fdb"), "--file", workbook, "--name", "Наименование"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ImportCli, ReportOnStdoutAndAGroupAddedToItsList) {
    const std::string db = embeddedDb();
    zt::test::runIsqlText(db, "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (7, 'Инструмент', 0);\n"
                              "COMMIT;\n");
    const Outcome r = run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit", "Ед",
                       "--default-warranty", "Без гарантии", "--default-group", "Инструмент"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "Загрузка завершена\n"
                     "Загружено строк: 1\nНе загружено строк: 1\nСгенерировано штрихкодов: 1\n"
                     "Не загружены:\nСтрока 3: единицы измерения \"ящик\" нет в справочнике\n");
    // The box of the row not loaded, on stderr.
    EXPECT_NE(r.err.find("[Ошибка получения даннх]"), std::string::npos) << r.err;
    const std::string rows = zt::test::isqlQuery(db, "SELECT FGOODSNAME, FIDPARENT FROM TGOODS;");
    EXPECT_NE(rows.find("Молоток"), std::string::npos) << rows;
    EXPECT_NE(rows.find(" 7"), std::string::npos) << rows;
}

TEST_F(ImportCli, OverALoopbackServer) {
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    const Outcome r = run({"--import", "--db", server.connectionString(path), "--file", workbook, "--name",
                       "Наименование", "--default-unit", "шт", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Загружено строк: 2\n"), std::string::npos) << r.out;
}

TEST_F(ImportCli, ReferencesLoadedFirstProvideTheDefaultUnit) {
    // "ящик" is in no table until the unit references are loaded; the default
    // unit asked for is chosen among the values the reference upload brought.
    const std::string db = embeddedDb();
    zt::test::runIsqlText(db, "SET GENERATOR GEN_TUNITS_ID TO 1;\nCOMMIT;\n");
    const Outcome r = run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit", "Ед",
                           "--load-references", "units", "--default-unit", "ящик", "--default-warranty",
                           "Без гарантии"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("units\tinserted\tящик\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Загружено строк: 2\n"), std::string::npos) << r.out;
    // A default that even the references do not bring: the goods are not loaded.
    const Outcome bad = run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit", "Ед",
                             "--load-references", "units", "--default-unit", "бочка"});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("--default-unit: \"бочка\" is not offered"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("Загрузка"), std::string::npos) << bad.out;
}
