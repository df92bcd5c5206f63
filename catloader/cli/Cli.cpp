/*
 * Runs the program from the command line instead of the window. `wantsCommandLine` looks only at
 * the first argument and decides whether to stay out of the window. `run` then finds that
 * argument's row in `Modes` and builds one `QCommandLineParser` with the options of every mode. It
 * rejects stray arguments, a second mode or a bad `--header-row`, then hands the parser to the
 * mode's function, whose return value is the exit status. The `Modes` table drives both the lookup
 * and the option registration, so a new mode needs only a new row there.
 */
#include "cli/Cli.h"

#include "cli/Dump.h"
#include "cli/Output.h"
#include "cli/Session.h"
#include "sheet/RememberedChoices.h"

#include <QCommandLineParser>

#include <iostream>

namespace catloader::cli {

namespace {

// Shown on stdout by `--help` and `-h`, and on stderr after every usage error, so it must describe
// every option that `run` registers.
const char* const Usage =
    "usage: catloader                        open the window\n"
    "       catloader --dump FILE            print every cell of the workbook's active sheet\n"
    "       catloader --units [--database CONN]\n"
    "                                        connect and list the units and warranty periods\n"
    "       catloader --preview --file PATH [FIELDS] [DEFAULTS] [--database CONN]\n"
    "                                        the data check preview, as tab-separated lines\n"
    "       catloader --import --file PATH --name HEADER [FIELDS] [DEFAULTS] [--default-group TEXT]\n"
    "                 [--load-references LIST] [--batch N] [--update-existing] [--dry-run]\n"
    "                 [--database CONN]      load the goods of the workbook; --batch N commits\n"
    "                                        the rows in transactions of at most N rows;\n"
    "                                        --update-existing updates the goods item that holds\n"
    "                                        a row's barcode; --dry-run writes nothing and prints\n"
    "                                        ROW<TAB>ACTION<TAB>DETAIL per data row (ACTION: insert,\n"
    "                                        update, unchanged, skip), then the report\n"
    "       catloader --references --file PATH --name HEADER [FIELDS] --load-references LIST\n"
    "                 [--database CONN]      list and load the units, warranty periods, groups\n"
    "       catloader --help (also -h)\n"
    "FIELDS: --name, --barcode, --unit, --warranty, --article, --comment, --group, --price, each followed\n"
    "        by the header text of the column that holds the field (a field not given has no column).\n"
    "DEFAULTS: --default-unit TEXT, --default-warranty TEXT.\n"
    "--header-row N|auto (--preview, --import, --references): the headers stand in row N (1 to 50; 1 when\n"
    "        not given) and the data rows below it; auto takes the first of rows 1-50 that reads as "
    "headers.\n"
    "--auto-fields: each field not given gets the header that bears one of its usual names.\n"
    "LIST: units, warranties and groups, separated by commas, in the order to load them.\n"
    "--database (also --db) names the connection string (host:path, host/port:path, or a file\n"
    "for the embedded engine); without it the connection string comes from the settings, as in\n"
    "the window. The password is read from the environment variable ISC_PASSWORD, else the\n"
    "setting DefaultPassword. Exit status: 0 all done, 1 some rows or values failed, 2 could not run,\n"
    "3 the import stopped before the end of the data (Ctrl-C, SIGTERM, the connection lost, or a\n"
    "fault of the database that fails every later row).\n";

// One row of the dispatch table: the flag without its dashes, whether the flag itself carries a
// value (only dump does), and the function that runs the mode with the parsed options and returns
// the exit status.
struct Mode {
    const char* name;
    bool takesValue;
    int (*run)(const QCommandLineParser&);
};

// Adapts `runDump`, which takes a plain path and standard streams, to the `Mode` signature; the
// value comes from either "--dump FILE" or "--dump=FILE".
int runDumpMode(const QCommandLineParser& args) {
    return runDump(args.value("dump").toStdString(), std::cout, std::cerr);
}

// The parser is ignored, so `run` can call this with an empty one for -h before any parsing, and
// -h answers even next to options the parser would reject.
int runHelp(const QCommandLineParser&) {
    out() << Usage;
    out().flush();
    return status::Done;
}

// Also the order in which the mode flags are registered and in which a second mode is looked for.
const Mode Modes[] = {
    {"dump", true, runDumpMode},  {"units", false, runUnits},           {"preview", false, runPreview},
    {"import", false, runImport}, {"references", false, runReferences}, {"help", false, runHelp},
};

// Gives the reason first and then the whole usage, and returns `NotRun`.
int usageError(const QString& why) {
    err() << "catloader: " << why << "\n" << Usage;
    err().flush();
    return status::NotRun;
}

// The mode named by the first argument ("--mode" or "--mode=value").
const Mode* modeOf(const QString& first) {
    // For example, "--dump=a.xlsx" matches dump through the "--dump=" prefix. "--units=x" matches
    // nothing, because units takes no value, and is then answered as an unknown mode.
    for (const Mode& m : Modes) {
        const QString flag = QStringLiteral("--") + m.name;
        if (first == flag || (m.takesValue && first.startsWith(flag + "="))) return &m;
    }
    return nullptr;
}

// The options Qt's own application object takes (also written with two
// dashes): a first argument among them opens the window.
bool isQtOption(const QString& arg) {
    // Built once, on the first call.
    static const QStringList Options = {"platform",      "platformpluginpath",
                                        "platformtheme", "plugin",
                                        "qmljsdebugger", "qwindowgeometry",
                                        "qwindowicon",   "qwindowtitle",
                                        "reverse",       "session",
                                        "style",         "stylesheet",
                                        "widgetcount",   "display",
                                        "geometry",      "title",
                                        "name",          "visual",
                                        "ncols",         "cmap",
                                        "nograb",        "dograb",
                                        "sync",          "fn",
                                        "font",          "bg",
                                        "background",    "fg",
                                        "foreground",    "btn",
                                        "button",        "im",
                                        "inputstyle",    "testability",
                                        "dialogs"};
    // All leading dashes and everything from the first '=' on are dropped, so "--style=fusion" and
    // "-style" both give "style". An argument with no leading dash is never counted as a Qt
    // option, even when it reads "style".
    QString name = arg;
    while (name.startsWith('-'))
        name.remove(0, 1);
    name = name.section('=', 0, 0);
    return arg.startsWith('-') && Options.contains(name);
}

} // namespace

// `args[0]` is the program itself, so fewer than two entries means no arguments, and the window
// opens.
bool wantsCommandLine(const QStringList& args) {
    if (args.size() < 2) return false;
    const QString& first = args[1];
    // A mode, -h, or anything else that looks like an option of this program
    // (a misspelt mode): the command line answers, with the usage when it
    // knows no such mode, also where no display could open a window.
    return modeOf(first) != nullptr || first == "-h" || (first.startsWith("--") && !isQtOption(first));
}

// `args.value(1)` gives an empty string when there is no argument, so `modeOf` finds nothing and
// the message is "no mode given".
int run(const QStringList& args) {
    if (args.value(1) == "-h") return runHelp(QCommandLineParser());
    const Mode* mode = modeOf(args.value(1));
    if (!mode)
        return usageError(args.size() > 1 ? "unknown mode: " + args[1] : QStringLiteral("no mode given"));
    QCommandLineParser parser;
    // With this mode a single-dash word such as "-file x" is read as "--file x". The mode itself
    // must still be written with two dashes, because `modeOf` compares against "--".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Every mode flag is registered, not only the chosen one, so that a second mode parses and is
    // refused below with a clear message, instead of failing as an unknown option.
    for (const Mode& m : Modes) {
        if (m.takesValue)
            parser.addOption({m.name, {}, "FILE"});
        else
            parser.addOption({m.name, {}});
    }
    parser.addOption({{"database", "db"}, {}, "CONN"});
    parser.addOption({"file", {}, "PATH"});
    // One option per field, named by `fieldOption`, each taking the header text of a column.
    for (const Field f : AllFields)
        parser.addOption({fieldOption(f), {}, "HEADER"});
    for (const char* name : {"default-unit", "default-warranty", "default-group"})
        parser.addOption({name, {}, "TEXT"});
    parser.addOption({"load-references", {}, "LIST"});
    parser.addOption({"header-row", {}, "N|auto"});
    parser.addOption({"auto-fields", {}});
    parser.addOption({"batch", {}, "N"});
    parser.addOption({"update-existing", {}});
    parser.addOption({"dry-run", {}});
    // `parse` rather than `process`: errors come back here and go through `usageError`, with the
    // usage and `NotRun`.
    if (!parser.parse(args)) return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError("unexpected argument: " + parser.positionalArguments().first());
    // The chosen mode is named first in the message, because it is the one given as the first
    // argument.
    for (const Mode& m : Modes)
        if (&m != mode && parser.isSet(m.name))
            return usageError(
                QStringLiteral("only one mode at a time: --%1 and --%2").arg(mode->name, m.name));
    // Checked here, before any mode runs, so a bad value costs no connection; `Session` later
    // passes the raw text on.
    if (parser.isSet("header-row") && !parseHeaderRow(parser.value("header-row")))
        return usageError("--header-row: \"" + parser.value("header-row") +
                          "\" is not a row from 1 to 50 or auto");
    return mode->run(parser);
}

} // namespace catloader::cli
