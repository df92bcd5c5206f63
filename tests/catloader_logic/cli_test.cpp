// The command line as an operator's script meets it: the catloader program
// run as a process on the sample workbook and an embedded demo database.

#include "StoreDb.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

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
        db = zt::test::createStoreDb(dir.file("demo.fdb"), readFile(std::string(ZT_SOURCE) + "/db/demo-data.sql"));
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
    const Outcome r = run(preview({"--name", "Наименование", "--barcode", "Штрихкод", "--unit", "Ед. изм.", "--group",
                               "Группа", "--default-unit", "шт"}));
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
