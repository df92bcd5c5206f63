#pragma once

// The steps that the database modes share: start as the window does, connect,
// pick the workbook and choose the columns and defaults as an operator would.
// Each step runs the window's own handlers on a MemoryView; what they did is
// read from the Form's results, never from the view.

#include "Form.h"
#include "MemoryView.h"
#include "sheet/ColumnMap.h"

#include <QCommandLineParser>

#include <memory>

namespace catloader::cli {

// Exit statuses of the command line.
namespace status {
inline constexpr int Done = 0;    // all done
inline constexpr int Partly = 1;  // some rows or values failed, or a message ended the work
inline constexpr int NotRun = 2;  // could not run
inline constexpr int Stopped = 3; // stopped before the end: cancelled, or a fault that fails every later row
} // namespace status

// The option that names the header chosen for each field.
const char* fieldOption(Field field);

class Session {
public:
    MemoryView view;
    std::unique_ptr<Form> form;
    // ISC_PASSWORD was not set: the connection uses the default password.
    bool defaultPassword = false;

    // The window's start (Form::start): the form (loads the client library),
    // the default password, the settings prefill, then --database over it and
    // the password from ISC_PASSWORD. Every workbook is read whole, once per
    // run. False, after saying why, when the client library is missing, or
    // when a mode that reads a workbook has no --file or cannot read it
    // (said before any connection is tried).
    bool start(const QCommandLineParser& args);
    // The connect command. False when it failed (the error is printed, and
    // for a refused password whether ISC_PASSWORD was set).
    bool connect();
    // Picks --file in the file dialog and runs the header scan (from the row
    // of --header-row); then, for each field option given, chooses that
    // header in the field's chooser and runs its change handler; with
    // --auto-fields, the other fields get the headers of their usual names;
    // then, unless --load-references is given (the
    // reference uploads reload the default lists), chooses the defaults. Returns status::NotRun when
    // --file is missing, the workbook cannot be read, or a text is not
    // offered by its chooser; otherwise status::Done.
    int prepare(const QCommandLineParser& args);
    // Chooses --default-unit and --default-warranty in the default choosers.
    // status::NotRun when a list does not offer the text.
    int chooseDefaults(const QCommandLineParser& args);
    // Chooses `text` in a chooser as the operator would pick it from the
    // list. False (after saying so) when the list does not offer it.
    bool choose(ChooserView& chooser, const QString& text, const QString& what);

    // Runs a handler as the window does (an uncaught error reaches the error
    // box). False when such an error ended it.
    bool run(Handler handler);
    // Number of boxes printed so far, and whether any error box or database
    // box was printed after the mark.
    std::size_t mark() const { return view.shown.size(); }
    bool errorSince(std::size_t mark) const;
};

// The modes. Each takes the parsed command line and returns the exit status.
int runUnits(const QCommandLineParser& args);
int runPreview(const QCommandLineParser& args);
int runImport(const QCommandLineParser& args);
int runReferences(const QCommandLineParser& args);

// For each reference book named in --load-references (units, warranties,
// groups, in the order given): its value list, then its upload, on a session
// that is connected and prepared. Prints per book the values listed and the
// values inserted. Returns the exit status of this part (status::NotRun for
// an unknown book name).
// dryRun: the value lists only; their values are taken as present by the
// review that follows, and nothing is uploaded.
int loadReferences(Session& session, const QCommandLineParser& args, bool dryRun = false);

} // namespace catloader::cli
