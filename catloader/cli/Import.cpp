// catloader --import: the goods upload from the command line, on the
// window's own handlers. Progress and every box go to stderr, the report to
// stdout.

#include "cli/Output.h"
#include "cli/Session.h"

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>

#include <unistd.h>

namespace catloader::cli {

namespace {

// Ctrl-C (and SIGTERM) during the upload is the progress dialog's Cancel: the
// upload stops after the current row, commits what it wrote and reports.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) {
    interrupted = 1;
}

// The progress dialog on stderr: on a terminal a bar that redraws itself in
// place, otherwise a line every few seconds.
class TerminalProgress {
public:
    explicit TerminalProgress(MemoryView& view) : tty_(isatty(STDERR_FILENO) == 1) {
        view.progressDialog.onUpdate = [this](const MemoryProgress& p) { show(p); };
        // A box shows on a line of its own, below the bar.
        view.onBox = [this](const ShownBox& box) {
            clearBar();
            printBox(box);
        };
        interrupted = 0;
        previous_ = std::signal(SIGINT, onInterrupt);
        previousTerm_ = std::signal(SIGTERM, onInterrupt);
    }
    ~TerminalProgress() {
        std::signal(SIGINT, previous_);
        std::signal(SIGTERM, previousTerm_);
    }

private:
    void show(const MemoryProgress& p) {
        auto& progress = const_cast<MemoryProgress&>(p);
        if (interrupted && progress.cancelAt < 0)
            progress.cancelAt = p.done; // Cancel: update() answers false now
        // A wait on the server: "Нет ответа от сервера, N с", a line each second.
        if (p.waitText != lastWait_) {
            lastWait_ = p.waitText;
            if (!p.waitText.isEmpty()) {
                clearBar();
                err() << p.waitText << "\n";
                err().flush();
            }
            return;
        }
        const bool last = !p.open || p.done == p.total;
        if (!last && clock_.isValid() && clock_.elapsed() < (tty_ ? 100 : 5000)) return;
        clock_.start();
        const QString counts =
            QStringLiteral("%1 of %2 rows, %3 not loaded").arg(p.done).arg(p.total).arg(p.failed);
        if (tty_) {
            constexpr int Width = 30;
            const int filled = p.total > 0 ? int(qint64(Width) * p.done / p.total) : Width;
            err() << "\r" << QString(filled, '#') << QString(Width - filled, '.') << " " << counts
                  << "\x1b[K";
            barShown_ = true;
            if (!p.open) clearBar();
        } else if (counts != lastLine_) {
            err() << counts << "\n";
            lastLine_ = counts;
        }
        err().flush();
    }
    void clearBar() {
        if (barShown_) {
            err() << "\n";
            err().flush();
        }
        barShown_ = false;
    }

    bool tty_;
    bool barShown_ = false;
    QString lastLine_;
    QString lastWait_;
    QElapsedTimer clock_;
    void (*previous_)(int) = SIG_DFL;
    void (*previousTerm_)(int) = SIG_DFL;
};

// Chooses the text in a default chooser, adding it to the list first when the
// list does not offer it (in the window the operator would pick it from the
// group value list).
void chooseOrAdd(Session& s, ChooserView& chooser, const QString& text, const QString& what) {
    bool offered = false;
    for (int i = 0; i < chooser.count() && !offered; ++i)
        offered = chooser.itemText(i) == text;
    if (!offered) chooser.addItem(text);
    s.choose(chooser, text, what);
}

} // namespace

int runImport(const QCommandLineParser& args) {
    if (!args.isSet("name") && !args.isSet("auto-fields")) {
        err() << "--name is missing: name the header of the column that holds the goods names\n";
        err().flush();
        return status::NotRun;
    }
    int batch = 0;
    if (args.isSet("batch")) {
        bool ok = false;
        batch = args.value("batch").toInt(&ok);
        if (!ok || batch < 1) {
            err() << "--batch takes a whole number of rows, 1 or more\n";
            err().flush();
            return status::NotRun;
        }
    }
    Session s;
    if (!s.start(args) || !s.connect()) return status::NotRun;
    if (const int st = s.prepare(args); st != status::Done) return st;

    int result = status::Done;
    if (args.isSet("load-references")) {
        const int st = loadReferences(s, args, args.isSet("dry-run"));
        if (st == status::NotRun) return st;
        result = std::max(result, st);
        // The reference uploads reloaded the default lists: the defaults are
        // chosen now, among the values the references brought.
        if (s.chooseDefaults(args) != status::Done) return status::NotRun;
    }
    if (args.isSet("default-group"))
        chooseOrAdd(s, s.view.CB_SprGroup(), args.value("default-group"), "--default-group");

    s.form->uploadOptions.batchRows = batch;
    s.form->uploadOptions.updateExisting = args.isSet("update-existing");
    // Held barcodes: the question's text goes to stderr and the import goes on.
    s.form->uploadOptions.askBeforeHeld = false;
    const bool dryRun = args.isSet("dry-run");
    {
        TerminalProgress progress(s.view);
        s.run(dryRun ? &Form::B_ReviewClick : &Form::B_UploadClick);
    }
    s.view.onBox = printBox;

    if (dryRun)
        for (const ReviewRow& r : s.form->lastReview().rows)
            out() << r.row << "\t" << r.action << "\t" << r.line() << "\n";
    const UploadReport& report = dryRun ? s.form->lastReview().report : s.form->lastUpload();
    const bool anyRow = report.loaded > 0 || !report.notLoaded.empty();
    if (report.finished) out() << report.title() << "\n";
    if (report.finished || anyRow) out() << report.details() << "\n";
    out().flush();

    // Not finished: not connected, no name column, or an error ended it.
    if (!report.finished) return anyRow ? status::Partly : status::NotRun;
    if (report.interrupted) return status::Stopped;
    if (!report.notLoaded.empty() || !report.unconfirmed.empty() || report.namedBelow > 0)
        return status::Partly;
    return result;
}

} // namespace catloader::cli
