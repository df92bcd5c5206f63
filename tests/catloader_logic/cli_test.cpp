// The command line as an operator's script meets it: the catloader program
// run as a process on the sample workbook and an embedded demo database.

#include "StoreDb.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using zt::test::readFile;

struct Outcome {
    int status = -1;
    QString out, err;
};

struct CommandLine : ::testing::Test {
    static inline zt::test::TempDir dir;
    static inline std::string db;
    static inline const std::string sample = std::string(ZT_SOURCE) + "/samples/catalogue.xlsx";

    static void SetUpTestSuite() {
        db = zt::test::createStoreDb(dir.file("demo.fdb"),
                                     readFile(std::string(ZT_SOURCE) + "/db/demo-data.sql"));
    }

    // Runs catloader with private (empty) settings.
    static Outcome run(const QStringList& args, int waitMs = 60000) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(ZT_CATLOADER, args);
        Outcome r;
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished();
            return r; // still running: status -1
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    static QStringList preview(const QStringList& more) {
        return QStringList{"--preview", "--database", QString::fromStdString(db), "--file",
                           QString::fromStdString(sample)} +
               more;
    }
};

} // namespace

TEST_F(CommandLine, PreviewOfTheSamplePrintsTheGrid) {
    const Outcome r = run(preview({"--name", "Наименование", "--barcode", "Штрихкод", "--unit", "Ед. изм.",
                                   "--group", "Группа", "--default-unit", "шт"}));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << r.out.toStdString();
    EXPECT_EQ(lines[0], "Наименование\tШтрихкод\tЕд. изм\tГарантия\tАртикул\tКоментарий\tГруппа\tЦена");
    // The warranty field was not given: "Нет данных" leaves its column empty;
    // article, comment and price likewise.
    EXPECT_EQ(lines[1], "Дрель ударная ДУ-650\t4601234567893\tшт\t\t\t\tИнструмент\t");
    EXPECT_EQ(lines[3], "Кабель ВВГ 3х2,5\t\tм\t\t\t\tЭлектрика\t");
}

TEST_F(CommandLine, ExitStatuses) {
    struct {
        QStringList args;
        int status;
        QString err; // a part of what stderr must say
    } cases[] = {
        // The preview ended with its own message: no name column.
        {preview({}), 1, "Не выбрана колонка с названием товара"},
        // A header the chooser does not offer, a default not in the list.
        {preview({"--name", "Имя"}), 2, "--name: \"Имя\" is not offered"},
        {preview({"--name", "Наименование", "--default-unit", "ведро"}), 2, "--default-unit: \"ведро\""},
        {preview({"--name", "Наименование", "--file", "/nonexistent.xlsx"}), 2, "/nonexistent.xlsx"},
        {{"--preview", "--file", QString::fromStdString(sample), "--name", "Наименование", "--database",
          QString::fromStdString(dir.file("missing.fdb"))},
         2,
         "missing.fdb"},
        {{"--preview", "--bogus"}, 2, "usage:"},
        {{"--preview", "--file"}, 2, "usage:"},
        {{"--preview", "stray"}, 2, "usage:"},
        {{"--preview", "--units"}, 2, "only one mode"},
        {{"--dump"}, 2, "usage:"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    }
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--preview"));
}

TEST_F(CommandLine, QtOptionsOpenTheWindow) {
    // Qt's own options are not a mode: the window opens and stays open.
    for (const QStringList& args : {QStringList{"-platform", "offscreen"}, QStringList{"-session", "abc"}}) {
        const Outcome r = run(args, 1500);
        EXPECT_EQ(r.status, -1) << args.join(' ').toStdString() << " ended with " << r.status << ": "
                                << r.err.toStdString();
    }
}

// A misspelt mode or -h is answered on the command line, also where no
// display could open the window; a workbook that cannot be read is said
// before any connection is tried.
TEST_F(CommandLine, UnknownModesHelpAndMissingFilesAreAnsweredWithoutTheWindow) {
    struct Case {
        QStringList args;
        int status;
        const char* err; // the beginning of stderr, "" for none
    };
    const std::string folder = dir.file("");
    const Case cases[] = {
        {{"--imprt", "--file", "x.xlsx"}, 2, "catloader: unknown mode: --imprt\nusage: catloader"},
        {{"--preview", "--database", "/nonexistent/store.fdb", "--file", "/nonexistent/книга.xlsx"},
         2,
         "Файл не найден: /nonexistent/книга.xlsx\n"},
        {{"--import", "--database", "/nonexistent/store.fdb", "--name", "Наименование"},
         2,
         "--file is missing: name the workbook to read\n"},
        {{"--references", "--database", "/nonexistent/store.fdb", "--file", QString::fromStdString(folder),
          "--name", "Наименование", "--unit", "Ед", "--load-references", "units"},
         2,
         "Это папка, а не файл книги: "},
    };
    for (const Case& c : cases) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.file("config")));
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        p.setProcessEnvironment(env);
        p.start(ZT_CATLOADER, c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << c.args.join(' ').toStdString();
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString() << "\n" << err.toStdString();
        EXPECT_TRUE(err.startsWith(QString::fromUtf8(c.err))) << err.toStdString();
        EXPECT_FALSE(err.contains("Connecting")) << err.toStdString(); // nothing was connected
    }
    const Outcome help = run({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("usage: catloader")) << help.out.toStdString();
}

// Named rows below the first empty name: the preview shows the rows above it
// and says on stderr how many it leaves out; the exit status stays 0.
TEST_F(CommandLine, PreviewSaysWhenNamedRowsFollowAnEmptyName) {
    const std::string gap = dir.file("gap.csv");
    std::ofstream(gap) << "Наименование;Ед. изм.\nДрель;шт\n;кг\nМолоток;шт\nПила;шт\n";
    const Outcome r = run({"--preview", "--database", QString::fromStdString(db), "--file",
                           QString::fromStdString(gap), "--name", "Наименование"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 2) << r.out.toStdString();
    EXPECT_TRUE(
        r.err.contains("Ниже первой пустой строки (строка 3) есть строки с наименованием: 2, они не показаны "
                       "и не будут загружены\n"))
        << r.err.toStdString();
}

// A price list with four title rows above its headers.
TEST_F(CommandLine, HeaderRowAndAutoFields) {
    const std::string titled = dir.file("titled.csv");
    std::ofstream(titled) << "ООО Поставщик;;\nПрайс-лист;;\n;;\nЦены с НДС;;\n"
                             "Наименование;Штрих-код;Ед. изм.\nДрель;4601234567893;шт\nМолоток;;шт\n";
    const QString file = QString::fromStdString(titled);
    const QStringList base{"--preview", "--database", QString::fromStdString(db), "--file", file};

    for (const QString& bad : {"0", "51", "x", "5x", "-1", "2.5"}) {
        const Outcome r = run(base + QStringList{"--header-row", bad});
        EXPECT_EQ(r.status, 2) << bad.toStdString();
        EXPECT_TRUE(r.err.contains("--header-row: \"" + bad + "\"")) << r.err.toStdString();
    }

    // Row 5 named: the data rows follow it.
    const Outcome five =
        run(base + QStringList{"--header-row", "5", "--name", "Наименование", "--unit", "Ед. изм."});
    ASSERT_EQ(five.status, 0) << five.err.toStdString();
    QStringList lines = five.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << five.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Дрель\tГенерируется\tшт")) << lines[1].toStdString();

    // "auto" finds row 5 and says so; the fields are chosen by their names.
    const Outcome found = run(base + QStringList{"--header-row", "auto", "--auto-fields"});
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.err.contains("Строка заголовков найдена: 5")) << found.err.toStdString();
    EXPECT_TRUE(
        found.err.contains("Подобраны колонки: Наименование товара — «Наименование», Штрихкод товара — "
                           "«Штрих-код», Единицы измерения — «Ед. изм.»"))
        << found.err.toStdString();
    lines = found.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << found.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Дрель\t4601234567893\tшт")) << lines[1].toStdString();

    // The window's header row kept in the settings does not reach the command
    // line: without --header-row the headers are row 1's.
    const std::string conf = dir.file("config") + "/ZAVRON/ZAVRONv2.conf";
    std::filesystem::create_directories(dir.file("config") + "/ZAVRON");
    std::ofstream(conf) << "[Import]\nHeaderRow=auto\n";
    const Outcome rowOne = run(base + QStringList{"--name", "Наименование"});
    std::filesystem::remove(conf);
    EXPECT_EQ(rowOne.status, 2);
    EXPECT_TRUE(rowOne.err.contains("\"Наименование\" is not offered")) << rowOne.err.toStdString();
}
