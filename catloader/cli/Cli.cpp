#include "cli/Cli.h"

#include "Form.h"
#include "MemoryView.h"
#include "cli/Dump.h"
#include "database/ConnectSettings.h"

#include <QTextStream>

#include <iostream>

namespace catloader::cli {

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

void usage() {
    err() << "usage: catloader                      open the window\n"
             "       catloader --dump FILE          print every cell of the workbook's active sheet\n"
             "       catloader --units [--db CONN]  connect and list the database's units and warranty periods\n"
             "Without --db the connection string comes from the settings, as in the window.\n";
}

// Prints every box the handlers showed, as the window would have shown it.
void printBox(const ShownBox& box) {
    QString text = box.text;
    text.replace("\r\n", "\n").replace('\r', '\n');
    switch (box.kind) {
    case ShownBox::Box:
        err() << "[" << box.caption << "] " << text << "\n";
        break;
    case ShownBox::Message:
        out() << text << "\n";
        break;
    case ShownBox::Error:
        err() << "error: " << text << "\n";
        break;
    }
    err().flush();
    out().flush();
}

// Optional "--db CONN" after the mode.
std::optional<QString> dbOption(const QStringList& args) {
    const int i = args.indexOf("--db");
    if (i >= 0 && i + 1 < args.size())
        return args[i + 1];
    return std::nullopt;
}

// The window's start: the view, the form (loads the client library) and the
// prefill. Returns null (after printing why) when the library is missing.
struct Session {
    MemoryView view;
    std::unique_ptr<Form> form;
    bool start(const QStringList& args) {
        view.onBox = printBox;
        view.edPAss().setText(ConnectSettings::defaultPassword());
        try {
            form = std::make_unique<Form>(view);
        } catch (const std::exception& e) {
            err() << e.what() << "\n";
            return false;
        }
        runHandler(view, [&] { form->FormCreate(); });
        if (auto db = dbOption(args))
            view.E_DB().setText(*db);
        return true;
    }
    bool failed() const {
        for (const auto& b : view.shown)
            if (b.kind != ShownBox::Message)
                return true;
        return false;
    }
};

int listUnits(const QStringList& args) {
    Session s;
    if (!s.start(args))
        return 2;
    out() << "Connecting to " << s.view.E_DB().text() << "\n";
    out().flush();
    runHandler(s.view, [&] { s.form->btnDBParamClick(); });
    if (!s.view.B_SelectFile().isEnabled())
        return 2;
    runHandler(s.view, [&] { s.form->LoadDefaultLists(); });
    auto list = [](const char* title, ChooserView& c) {
        out() << title << " (" << c.count() << "):\n";
        for (int i = 0; i < c.count(); ++i)
            out() << "  " << c.itemText(i) << (i == c.currentIndex() ? "   <- default" : "") << "\n";
    };
    list("Units", s.view.CB_Spr_Izm());
    list("Warranty periods", s.view.CB_Spr_Warranty());
    out().flush();
    return s.failed() ? 1 : 0;
}

} // namespace

bool wantsCommandLine(const QStringList& args) { return args.size() > 1; }

int run(const QStringList& args) {
    const QString mode = args.value(1);
    if (mode == "--dump" && args.size() == 3)
        return runDump(args[2].toStdString(), std::cout, std::cerr);
    if (mode == "--units")
        return listUnits(args);
    usage();
    return 2;
}

} // namespace catloader::cli
