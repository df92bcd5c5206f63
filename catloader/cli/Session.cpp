/*
 * Drives the form's handlers on a memory view, as the operator would in the window. The calls must
 * come in this order: `start` checks the workbook and builds the form with the command-line
 * overrides. `connect` presses the connect button. `prepare` selects the file by queueing the file
 * dialog's answer, then picks the columns and defaults. After that the mode runs its own handlers
 * through `run`. `mark` and `errorSince` compare the shown boxes before and after a step, so that
 * each mode can tell whether that step raised an error.
 */
#include "cli/Session.h"

#include "cli/Output.h"
#include "database/ConnectSettings.h"
#include "sheet/ColumnMap.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace catloader::cli {

// The option name of a field is its key in `fieldInfo`, so the option names and the column map
// share one table.
const char* fieldOption(Field field) {
    return fieldInfo(field).key;
}

namespace {

// The workbook named by --file, checked before anything connects: a missing
// or unreadable file is said at once. True when there is nothing to say.
bool fileReadable(const QCommandLineParser& args) {
    // Only these modes read a workbook: dump opens its own path, and units reads none.
    const bool needsFile = args.isSet("preview") || args.isSet("import") || args.isSet("references");
    if (!needsFile) return true;
    if (!args.isSet("file")) {
        err() << "--file is missing: name the workbook to read\n";
    } else {
        const QFileInfo file(args.value("file"));
        if (!file.exists())
            err() << "Файл не найден: " << args.value("file") << "\n";
        else if (file.isDir())
            err() << "Это папка, а не файл книги: " << args.value("file") << "\n";
        else if (!file.isReadable())
            err() << "Нет прав на чтение файла: " << args.value("file") << "\n";
        else
            return true;
    }
    err().flush();
    return false;
}

} // namespace

bool Session::start(const QCommandLineParser& args) {
    if (!fileReadable(args)) return false;
    // Set before the form is built, so any box shown while it is built is printed too.
    view.onBox = printBox;
    try {
        // The form's constructor may throw; the error text is printed and `start` fails.
        form = std::make_unique<Form>(view);
    } catch (const std::exception& e) {
        err() << e.what() << "\n";
        err().flush();
        return false;
    }
    form->workbooks().setWholeSheets(true);
    StartOverrides overrides;
    if (args.isSet("database")) overrides.database = args.value("database");
    // The password comes from the environment, never from an argument, so it
    // does not show in the process list.
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.contains("ISC_PASSWORD")) overrides.password = env.value("ISC_PASSWORD");
    // Remembered so that `connect` can explain a failed login that used the default password.
    defaultPassword = !overrides.password.has_value();
    // The header row is the option's, else row 1: never the window's choice
    // kept in the settings. Nor are the window's kept column choices made
    // again: the options name every choice of a run.
    overrides.headerRow = args.isSet("header-row") ? args.value("header-row") : QStringLiteral("1");
    form->state().restoreRemembered = false;
    // Every handler the form runs by itself also goes through `Session::run`, so each of its
    // failures is caught and shown as an error box.
    form->start([this](Handler h) { run(h); }, overrides);
    return true;
}

bool Session::connect() {
    err() << "Connecting to " << view.E_DB().text() << "\n";
    err().flush();
    run(&Form::btnDBParamClick);
    const ConnectOutcome& outcome = form->lastConnect();
    // The hint is given only for a failed login made without ISC_PASSWORD; other failures are left
    // to the boxes the handler showed.
    if (!outcome.connected && outcome.failure == fbkit::Failure::Login && defaultPassword) {
        err() << "Переменная окружения ISC_PASSWORD не задана, поэтому использован пароль по умолчанию. "
                 "Задайте пароль в ISC_PASSWORD и запустите снова.\n";
        err().flush();
    }
    return outcome.connected;
}

// `handler` is a pointer to a member of `Form`. When `runHandler` calls the failure callback, the
// text goes to `view.showError` and the result is false.
bool Session::run(Handler handler) {
    bool ok = true;
    zavron::runHandler([&] { (form.get()->*handler)(); },
                       [&](const QString& text) {
                           ok = false;
                           view.showError(text);
                       });
    return ok;
}

// `mark` is an index into `view.shown`, and any box since it other than a plain `Message` counts,
// `Box` included. For example, with mark 3, a `Message` at index 3 and a `Box` at index 4 give
// true.
bool Session::errorSince(std::size_t mark) const {
    for (std::size_t i = mark; i < view.shown.size(); ++i)
        if (view.shown[i].kind != ShownBox::Message) return true;
    return false;
}

// An exact, case-sensitive match, and the first match wins. When nothing matches, every choice the
// list offers is printed so that the option can be corrected.
bool Session::choose(ChooserView& chooser, const QString& text, const QString& what) {
    for (int i = 0; i < chooser.count(); ++i) {
        if (chooser.itemText(i) == text) {
            chooser.setCurrentIndex(i);
            return true;
        }
    }
    err() << what << ": \"" << text << "\" is not offered; the choices are:";
    for (int i = 0; i < chooser.count(); ++i)
        err() << (i ? ", " : " ") << "\"" << chooser.itemText(i) << "\"";
    err() << "\n";
    err().flush();
    return false;
}

int Session::prepare(const QCommandLineParser& args) {
    if (!args.isSet("file")) {
        err() << "--file is missing: name the workbook to read\n";
        err().flush();
        return status::NotRun;
    }
    // The dialog is answered with an absolute path, so the answer does not depend on the current
    // directory. `B_SelectFileClick` takes that queued answer in place of the operator's pick.
    const QString file = QFileInfo(args.value("file")).absoluteFilePath();
    view.dialogAnswers.push_back(file);
    const std::size_t before = mark();
    // Stops when the handler failed, when it showed any non-message box, or when no header scan
    // took place.
    if (!run(&Form::B_SelectFileClick) || errorSince(before) || !form->lastHeaderScan().scanned)
        return status::NotRun;
    // A non-empty scan status is told but does not stop the run.
    if (!form->lastHeaderScan().status.isEmpty()) {
        err() << form->lastHeaderScan().status << "\n";
        err().flush();
    }

    // The columns are chosen in this order, each through the same change handler as the window's
    // combo box.
    static const std::pair<Handler, Field> handlers[] = {
        {&Form::CB_naimChange, Field::Name},   {&Form::CB_barcodeChange, Field::Barcode},
        {&Form::CB_izmChange, Field::Unit},    {&Form::CB_warrantyChange, Field::Warranty},
        {&Form::CB_SKUChange, Field::Article}, {&Form::CB_CommentChange, Field::Comment},
        {&Form::CB_groupChange, Field::Group}, {&Form::CB_PriceChange, Field::Price},
    };
    for (const auto& [handler, field] : handlers) {
        const QString option = fieldOption(field);
        if (!args.isSet(option)) continue;
        // The chooser is set first and its change handler run after it, as when the operator picks
        // a header; an unknown header ends preparation.
        if (!choose(view.columnChooser(field), args.value(option), "--" + option)) return status::NotRun;
        run(handler);
    }
    // The fields not given get the headers that bear their usual names.
    if (args.isSet("auto-fields")) {
        run(&Form::B_AutoFieldsClick);
        err() << form->lastAutoFields().status << "\n";
        err().flush();
    }
    // The reference uploads reload the default lists: with --load-references
    // the defaults are chosen once the references are loaded.
    if (args.isSet("load-references")) return status::Done;
    return chooseDefaults(args);
}

// Unit first, then warranty; the first one not offered ends with `NotRun`.
int Session::chooseDefaults(const QCommandLineParser& args) {
    if (args.isSet("default-unit") &&
        !choose(view.CB_Spr_Izm(), args.value("default-unit"), "--default-unit"))
        return status::NotRun;
    if (args.isSet("default-warranty") &&
        !choose(view.CB_Spr_Warranty(), args.value("default-warranty"), "--default-warranty"))
        return status::NotRun;
    return status::Done;
}

int runUnits(const QCommandLineParser& args) {
    Session s;
    if (!s.start(args) || !s.connect()) return status::NotRun;
    const std::size_t before = s.mark();
    // The last item of each list is marked as the default. With three items only index 2 gets the
    // marker; an empty list prints just its title with "(0)".
    s.run(&Form::LoadDefaultLists);
    // The last item of each list is the default chosen.
    auto list = [](const char* title, const QStringList& items) {
        out() << title << " (" << items.size() << "):\n";
        for (qsizetype i = 0; i < items.size(); ++i)
            out() << "  " << items[i] << (i == items.size() - 1 ? "   <- default" : "") << "\n";
    };
    list("Units", s.form->lastDefaultLists().units);
    list("Warranty periods", s.form->lastDefaultLists().warranties);
    out().flush();
    // The lists print even after an error; the error only lowers the status to `Partly`.
    return s.errorSince(before) ? status::Partly : status::Done;
}

} // namespace catloader::cli
