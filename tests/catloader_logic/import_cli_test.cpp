// catloader --import as a program: its exit statuses, the report on stdout
// and the boxes on stderr, on an embedded database and over a loopback
// server. The program runs in a process of its own, so this process never
// holds the database file open.

#include "SheetFiles.h"
#include "StoreDb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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
        StatusCase{"every_row_loaded",
                   {"--file", "FILE", "--name", "Наименование", "--default-unit", "шт", "--default-warranty",
                    "Без гарантии"},
                   0,
                   "Загрузка завершена"},
        StatusCase{"a_row_not_loaded",
                   {"--file", "FILE", "--name", "Наименование", "--unit", "Ед", "--default-warranty",
                    "Без гарантии"},
                   1,
                   "\"ящик\""},
        StatusCase{"no_name_option", {"--file", "FILE"}, 2, "--name is missing"},
        StatusCase{"name_header_not_offered", {"--file", "FILE", "--name", "Товар"}, 2, "is not offered"},
        StatusCase{"unreadable_workbook", {"--file", "JUNK", "--name", "Наименование"}, 2, "error: "},
        StatusCase{
            "unknown_option", {"--file", "FILE", "--name", "Наименование", "--colour", "red"}, 2, "colour"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ImportCli, NoConnectionCannotRun) {
    const Outcome r =
        run({"--import", "--db", dir.file("missing.fdb"), "--file", workbook, "--name", "Наименование"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(ImportCli, ReportOnStdoutAndAGroupAddedToItsList) {
    const std::string db = embeddedDb();
    zt::test::runIsqlText(db,
                          "INSERT INTO TGOODSGROOP (FID, FGROUPNAME, FSTATE) VALUES (7, 'Инструмент', 0);\n"
                          "COMMIT;\n");
    const Outcome r = run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit",
                           "Ед", "--default-warranty", "Без гарантии", "--default-group", "Инструмент"});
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
    const Outcome r =
        run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit", "Ед",
             "--load-references", "units", "--default-unit", "ящик", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("units\tinserted\tящик\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Загружено строк: 2\n"), std::string::npos) << r.out;
    // A default that even the references do not bring: the goods are not loaded.
    const Outcome bad = run({"--import", "--db", db, "--file", workbook, "--name", "Наименование", "--unit",
                             "Ед", "--load-references", "units", "--default-unit", "бочка"});
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("--default-unit: \"бочка\" is not offered"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("Загрузка"), std::string::npos) << bad.out;
}

namespace {

// A workbook of `rows` goods, named "<prefix> <n>".
void writeGoods(const std::string& path, int rows, const std::string& prefix) {
    Grid g{{"Наименование", "Ед"}};
    for (int i = 1; i <= rows; ++i)
        g.push_back({prefix + " " + std::to_string(i), "шт"});
    sheettest::writeGridXlsx(path, g);
}

// The count of a select with one number, read with isql.
long number(const std::string& db, const std::string& select) {
    const std::string out = zt::test::isqlQuery(db, "SET HEADING OFF;\n" + select + "\n");
    return std::stol(out.substr(out.find_first_not_of(" \n")));
}

std::string importCommand(const std::string& db, const std::string& book, const std::string& dir,
                          const std::string& tag, const std::string& extra = {}) {
    return "'" ZT_CATLOADER "' --import --db '" + db + "' --file '" + book +
           "' --name Наименование --default-unit шт --default-warranty 'Без гарантии' " + extra + " >'" +
           dir + "/" + tag + ".out' 2>'" + dir + "/" + tag + ".err'";
}

int exitStatus(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

} // namespace

TEST_F(ImportCli, RowsBelowTheFirstEmptyNameAreReportedAndFailTheRun) {
    sheettest::writeGridXlsx(workbook, {{"Наименование"}, {"Молоток"}, {}, {"Гвоздь"}, {}, {"Шуруп"}});
    const Outcome r = run({"--import", "--db", embeddedDb(), "--file", workbook, "--name", "Наименование",
                           "--default-unit", "шт", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(
                  "Загрузка завершена\nНиже первой пустой строки (строка 3) есть строки с наименованием: 2, "
                  "они не загружены\nЗагружено строк: 1\n",
                  0),
              0u)
        << r.out;
}

// A fault that fails every row: one message, the headline, exit 3 at the
// first row, in either writer.
TEST_F(ImportCli, ReadOnlyDatabaseStopsAtTheFirstRow) {
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    const std::string db = server.connectionString(path);
    ASSERT_EQ(std::system(("gfix -user SYSDBA -mode read_only '" + db + "'").c_str()), 0);
    writeGoods(workbook, 50, "Товар");
    for (const char* batch : {"", "--batch=10"}) {
        std::vector<std::string> args{"--import",
                                      "--db",
                                      db,
                                      "--file",
                                      workbook,
                                      "--name",
                                      "Наименование",
                                      "--default-unit",
                                      "шт",
                                      "--default-warranty",
                                      "Без гарантии"};
        if (*batch) args.push_back(batch);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 3) << batch << r.out << r.err;
        // Row by row the first row meets the fault; in batches, the first batch.
        const std::string after = *batch ? "11" : "2";
        EXPECT_EQ(r.out.rfind("Загрузка прервана после строки " + after +
                                  ": база данных открыта только для чтения, запись в неё невозможна\n",
                              0),
                  0u)
            << r.out;
        EXPECT_NE(r.out.find("Загружено строк: 0\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Не обработано строк: " + std::string(*batch ? "40" : "49") + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.err.find("[Ошибка получения даннх]"), std::string::npos) << r.err; // no box per row
    }
}

// A database file the server may not write (no write permission for the
// user it runs as): the server refuses the connection, so the tool cannot
// run; it says so in Russian and exits 2. (Once a connection is made the
// server writes through the file it has open, whatever the file's
// permissions become.)
TEST_F(ImportCli, DatabaseFileTheServerMayNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take the file from the server's user";
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    ASSERT_EQ(std::system(("chown root:root '" + path + "' && chmod 0444 '" + path + "'").c_str()), 0);
    writeGoods(workbook, 5, "Товар");
    const Outcome r = run({"--import", "--db", server.connectionString(path), "--file", workbook, "--name",
                           "Наименование", "--default-unit", "шт", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(
        r.err.find("У сервера базы данных нет прав на запись в файл базы данных. Проверьте права доступа к "
                   "файлу на сервере."),
        std::string::npos)
        << r.err;
}

// A disk that fills up during the upload: a small memory file system holds
// the database. The upload ends at the first row the server cannot write,
// with one message, the report and exit 3; no box per row.
TEST_F(ImportCli, NoSpaceLeftOnTheServersDisk) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string small = dir.file("small");
    ASSERT_EQ(std::system(("mkdir -p '" + small + "'").c_str()), 0);
    if (std::system(("mount -t tmpfs -o size=3m,mode=0777 tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    struct Unmount {
        std::string at;
        ~Unmount() { std::system(("umount -l '" + at + "'").c_str()); }
    } unmount{small};
    zt::test::LoopbackServer server("cli-pw");
    const std::string made = server.createStoreDb("store.fdb", References);
    const std::string path = small + "/store.fdb";
    ASSERT_EQ(std::system(("cp -p '" + made + "' '" + path + "'").c_str()), 0);
    // Rows of about half a kilobyte each, in letters that do not compress:
    // more than the room left.
    Grid g{{"Наименование", "Ед", "Коментарий"}};
    unsigned seed = 1;
    for (int i = 1; i <= 8000; ++i) {
        std::string comment;
        for (int k = 0; k < 480; ++k) {
            seed = seed * 1103515245 + 12345;
            comment += char('a' + (seed >> 16) % 26);
        }
        g.push_back({"Товар " + std::to_string(i), "шт", comment});
    }
    sheettest::writeGridXlsx(workbook, g);
    const Outcome r =
        run({"--import", "--db", server.connectionString(path), "--file", workbook, "--name", "Наименование",
             "--comment", "Коментарий", "--default-unit", "шт", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("Загрузка прервана после строки ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(": на диске сервера базы данных нет свободного места\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Не обработано строк: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("[Ошибка получения даннх]"), std::string::npos) << r.err; // no box per row
}

// The server killed in the middle: the rows reported loaded are in the
// database, the report says where the upload stopped, exit 3.
TEST_F(ImportCli, ServerKilledMidUpload) {
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    writeGoods(workbook, 20000, "Товар");
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c",
              importCommand(server.connectionString(path), workbook, dir.path(), "kill").c_str(), nullptr);
        _exit(127);
    }
    // Until rows are being written.
    for (int i = 0; i < 100 && readFile(dir.file("kill.err")).find("of 20000 rows") == std::string::npos; ++i)
        usleep(100'000);
    usleep(300'000);
    server.kill();
    int raw = 0;
    waitpid(child, &raw, 0);
    const std::string out = readFile(dir.file("kill.out"));
    EXPECT_EQ(exitStatus(raw), 3) << out << readFile(dir.file("kill.err"));
    EXPECT_EQ(out.rfind("Загрузка прервана после строки ", 0), 0u) << out;
    EXPECT_NE(out.find(": соединение с сервером базы данных потеряно\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Не обработано строк: "), std::string::npos) << out;
    const auto loadedAt = out.find("Загружено строк: ");
    ASSERT_NE(loadedAt, std::string::npos) << out;
    const long loaded = std::stol(out.substr(loadedAt + std::string("Загружено строк: ").size()));
    EXPECT_GT(loaded, 0);
    long unconfirmed = 0;
    if (const auto at = out.find("Не подтверждено строк: "); at != std::string::npos)
        unconfirmed = std::stol(out.substr(at + std::string("Не подтверждено строк: ").size()));
    // The server is gone: the file is read by the embedded engine.
    const long inDb = number(path, "select count(*) from TGOODS;");
    EXPECT_GE(inDb, loaded);
    EXPECT_LE(inDb, loaded + unconfirmed);
}

// Two batch uploads at once into one database while an outside client draws
// from the generator: no identifier is handed out twice, and each report
// matches the database.
TEST_F(ImportCli, TwoBatchUploadsAndAnOutsideClientAtOnce) {
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    const std::string db = server.connectionString(path);
    const std::string first = dir.file("first.xlsx"), second = dir.file("second.xlsx");
    writeGoods(first, 1500, "Первый");
    writeGoods(second, 1500, "Второй");
    std::string draws = "SET TERM ^;\n";
    for (int i = 0; i < 200; ++i)
        draws += "EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN I = GEN_ID(GEN_TGOODS_ID, 1); END^\nCOMMIT^\n";
    {
        std::ofstream f(dir.file("draws.sql"));
        f << draws;
    }
    const std::string drawer =
        "isql-fb -q -user SYSDBA -i '" + dir.file("draws.sql") + "' '" + db + "' >/dev/null 2>&1";
    const std::string all = "(" + importCommand(db, first, dir.path(), "a", "--batch 7") + "; echo $? >'" +
                            dir.file("a.rc") + "') & (" +
                            importCommand(db, second, dir.path(), "b", "--batch 5") + "; echo $? >'" +
                            dir.file("b.rc") + "') & " + drawer + "; wait";
    ASSERT_EQ(std::system(all.c_str()), 0);
    for (const char* tag : {"a", "b"}) {
        EXPECT_EQ(readFile(dir.file(std::string(tag) + ".rc")), "0\n")
            << readFile(dir.file(std::string(tag) + ".out")) << readFile(dir.file(std::string(tag) + ".err"));
        EXPECT_NE(readFile(dir.file(std::string(tag) + ".out")).find("Загружено строк: 1500\n"),
                  std::string::npos);
    }
    EXPECT_EQ(number(db, "select count(*) from TGOODS where FGOODSNAME starting with 'Первый';"), 1500);
    EXPECT_EQ(number(db, "select count(*) from TGOODS where FGOODSNAME starting with 'Второй';"), 1500);
    // Every identifier drawn went to one goods item or one outside draw.
    EXPECT_EQ(number(db, "select GEN_ID(GEN_TGOODS_ID, 0) from RDB$DATABASE;"), 3000 + 200);
}

// --dry-run: one line per data row, then the report as the import that
// follows prints it, the same exit status, and nothing written.
TEST_F(ImportCli, DryRunForetellsTheImport) {
    setenv("LC_ALL", "C.UTF-8", 1); // the decimal point in the printed price
    const std::string db = embeddedDb();
    zt::test::runIsqlText(db, "INSERT INTO TGOODS (FID, FGOODSNAME, FBARCODE, FUNIT, FWARRANTY) "
                              "VALUES (5, 'Молоток', '4600000000013', 1, 1);\n"
                              "SET GENERATOR GEN_TGOODS_ID TO 10;\nCOMMIT;\n");
    sheettest::writeGridXlsx(workbook, {{"Наименование", "Штрихкод", "Ед", "Цена"},
                                        {"Молоток новый", "4600000000013", "шт", sheettest::Cell::num(12.5)},
                                        {"Гвоздь", {}, "ящик"},
                                        {"Шуруп", "4601111111116", "шт"}});
    const std::vector<std::string> args{"--import",
                                        "--db",
                                        db,
                                        "--file",
                                        workbook,
                                        "--name",
                                        "Наименование",
                                        "--barcode",
                                        "Штрихкод",
                                        "--unit",
                                        "Ед",
                                        "--price",
                                        "Цена",
                                        "--default-warranty",
                                        "Без гарантии",
                                        "--update-existing"};
    const std::string state =
        "SELECT FID, FGOODSNAME, FPRICE FROM TGOODS; SELECT GEN_ID(GEN_TGOODS_ID, 0) FROM "
        "RDB$DATABASE;";
    const std::string before = zt::test::isqlQuery(db, state);

    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const Outcome review = run(dry);
    const std::string report = "Загрузка завершена\n"
                               "Загружено строк: 2\nНе загружено строк: 1\nСгенерировано штрихкодов: 0\n"
                               "Обновлено товаров: 1\nБез изменений: 0\n"
                               "Не загружены:\nСтрока 3: единицы измерения \"ящик\" нет в справочнике\n";
    EXPECT_EQ(review.status, 1) << review.err;
    EXPECT_EQ(review.out,
              "2\tupdate\tштрихкод 4600000000013 (из файла, есть у товара); "
              "наименование: \"Молоток\" -> \"Молоток новый\"; цена: нет -> 12.5\n"
              "3\tskip\tединицы измерения \"ящик\" нет в справочнике\n"
              "4\tinsert\tштрихкод 4601111111116 (из файла); наименование \"Шуруп\"; ед. изм. \"шт\"; "
              "гарантия \"Без гарантии\"; группа без группы; артикул \"\"; комментарий \"\"\n" +
                  report);
    // No row error box in a review.
    EXPECT_EQ(review.err.find("[Ошибка получения даннх]"), std::string::npos) << review.err;
    EXPECT_EQ(zt::test::isqlQuery(db, state), before);

    const Outcome import = run(args);
    EXPECT_EQ(import.status, review.status) << import.err;
    EXPECT_EQ(import.out, report);
    const std::string rows = zt::test::isqlQuery(db, "SELECT FGOODSNAME, FPRICE FROM TGOODS WHERE FID = 5;");
    EXPECT_NE(rows.find("Молоток новый"), std::string::npos) << rows;
    EXPECT_NE(rows.find("12.5000"), std::string::npos) << rows;

    // Without updating, the held barcode is named on stderr before the rows,
    // and every row loads: exit 0.
    sheettest::writeGridXlsx(workbook, {{"Наименование", "Штрихкод"}, {"Молоток", "4600000000013"}});
    const Outcome again =
        run({"--import", "--dry-run", "--db", db, "--file", workbook, "--name", "Наименование", "--barcode",
             "Штрихкод", "--default-unit", "шт", "--default-warranty", "Без гарантии"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(
        again.err.find("В базе уже есть товары с 1 штрихкодами из файла. Эти строки будут добавлены как "
                       "новые товары с новыми штрихкодами. Продолжить?"),
        std::string::npos)
        << again.err;
    EXPECT_EQ(again.out.substr(0, again.out.find('\n')),
              "2\tinsert\tштрихкод будет создан (штрихкод 4600000000013 из файла уже есть у товара); "
              "наименование \"Молоток\"; ед. изм. \"шт\"; гарантия \"Без гарантии\"; группа без группы; "
              "артикул \"\"; комментарий \"\"");
    unsetenv("LC_ALL");
}

// The server frozen in the middle (SIGSTOP), then Ctrl-C: the tool asks the
// server to cancel, gives the connection up after 5 seconds without an
// answer, and ends with 3 well within 10 seconds. A row whose commit went
// unanswered is checked on a new connection once the server runs again; the
// report then matches the database.
TEST_F(ImportCli, ServerFrozenThenCtrlC) {
    zt::test::LoopbackServer server("cli-pw");
    const std::string path = server.createStoreDb("store.fdb", References);
    const std::string db = server.connectionString(path);
    writeGoods(workbook, 20000, "Товар");
    const pid_t child = fork();
    if (child == 0) {
        // exec: the signal goes to the tool itself.
        execl("/bin/sh", "sh", "-c", ("exec " + importCommand(db, workbook, dir.path(), "frozen")).c_str(),
              nullptr);
        _exit(127);
    }
    const std::string errFile = dir.file("frozen.err");
    for (int i = 0; i < 100 && readFile(errFile).find("of 20000 rows") == std::string::npos; ++i)
        usleep(100'000);
    usleep(300'000);
    server.pause();
    for (int i = 0; i < 50 && readFile(errFile).find("Нет ответа от сервера, 1 с") == std::string::npos; ++i)
        usleep(100'000);
    EXPECT_NE(readFile(errFile).find("Нет ответа от сервера, 1 с\n"), std::string::npos) << readFile(errFile);
    const auto interruptedAt = std::chrono::steady_clock::now();
    kill(child, SIGINT);
    // The server runs again once the tool checks the unconfirmed rows (or
    // has ended without any).
    int raw = 0;
    bool ended = false;
    for (int i = 0; i < 150 && !ended; ++i) {
        ended = waitpid(child, &raw, WNOHANG) == child;
        if (!ended && readFile(errFile).find("Проверка строк") != std::string::npos) break;
        if (!ended) usleep(100'000);
    }
    server.resume();
    if (!ended) waitpid(child, &raw, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - interruptedAt).count();
    EXPECT_LT(seconds, 10.0);
    const std::string out = readFile(dir.file("frozen.out"));
    EXPECT_EQ(exitStatus(raw), 3) << out << readFile(errFile);
    EXPECT_EQ(out.rfind("Загрузка прервана после строки ", 0), 0u) << out;
    const auto count = [&](const std::string& label) -> long {
        const auto at = out.find(label);
        return at == std::string::npos ? 0 : std::stol(out.substr(at + label.size()));
    };
    const long loaded = count("Загружено строк: "), unknown = count("Не подтверждено строк: ");
    EXPECT_GT(loaded, 0) << out;
    const long inDb = number(db, "select count(*) from TGOODS;");
    EXPECT_GE(inDb, loaded) << out;
    EXPECT_LE(inDb, loaded + unknown) << out;
    // A row checked after the wait is reported as the database has it.
    for (const char* found : {"загружена", "не загружена"}) {
        const std::string tail = std::string(", не подтверждено; проверка: ") + found + "\n";
        for (auto at = out.find(tail); at != std::string::npos; at = out.find(tail, at + 1)) {
            const auto idAt = out.rfind("идентификатор ", at) + std::string("идентификатор ").size();
            const std::string id = out.substr(idAt, at - idAt);
            EXPECT_EQ(number(db, "select count(*) from TGOODS where FID = " + id + ";"),
                      std::string(found) == "загружена" ? 1 : 0)
                << out;
        }
    }
}
