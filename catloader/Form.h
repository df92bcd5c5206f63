#pragma once

// The import tool's main window without its widgets: the database components
// that live as long as the window, the view of its controls, and every
// handler. The handlers are defined by subsystem: database/ (start-up,
// connection, transactions), sheet/ (header scan, column choice, preview),
// refbooks/ (value lists, reference upload) and goods/ (goods upload).

#include "MainView.h"

#include "fbkit/Database.h"
#include "zui/Handler.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace catloader {

// Transaction selectors and actions of ControlTransaction.
namespace tx {
inline constexpr int Reading = 0;
inline constexpr int Writing = 1;
inline constexpr int SnapShot = 2;
inline constexpr int Reading2 = 3;
inline constexpr int Begin = 0;
inline constexpr int Commit = 1;
inline constexpr int Rollback = 2;
} // namespace tx

// What one goods upload did, as its final box reports it.
struct UploadReport {
    struct Row {
        int row;        // the workbook row
        QString reason; // why it was not loaded
    };
    struct Unconfirmed {
        int row; // the workbook row
        int id;  // the identifier it was written under (0: not known)
    };
    int loaded = 0;
    int barcodesGenerated = 0;
    std::vector<Row> notLoaded;
    // Rows whose commit was sent and never answered: whether they are in the
    // database is not known.
    std::vector<Unconfirmed> unconfirmed;
    bool finished = false;    // the final box was shown
    // The upload did not reach the end of the data: Cancel, or a fault that
    // fails every later row. stoppedAfterRow is the last workbook row handled
    // (the header row when none was), notProcessed the data rows never tried.
    bool interrupted = false;
    int stoppedAfterRow = 0;
    QString stopReason;
    int notProcessed = 0;
    // The data end at the first empty name cell (firstEmptyRow); namedBelow
    // rows further down have a name and are not loaded.
    int firstEmptyRow = 0;
    int namedBelow = 0;
    // The final box's text: the headline, and the rows below the data.
    QString headline() const;
    // The final box's details: the counts, then every row not loaded.
    QString details() const;
};

// How the goods upload writes its rows.
struct UploadOptions {
    // Rows per transaction; 0: every row committed on its own.
    int batchRows = 0;
};

// How a bracketed database step ended.
enum class StepResult {
    Done,    // the statements ran and the step was committed
    Failed,  // an error was reported (code-2 box); the handler goes on
    Refused, // the begin refused (already reported); the step did not run
};

struct ReferenceBook; // refbooks/ReferenceBooks.h

// What the last reference upload did: the values it inserted, in the order
// of their first rows, and how it ended.
struct ReferenceUploadResult {
    QStringList inserted;
    int failed = 0;          // lookups or inserts that failed (each shown in a box)
    bool stopped = false;    // a begin was refused: the upload stopped at once
    int cancelledAfterRow = 0; // Cancel: the last workbook row handled; 0 when not cancelled
};

class Form {
public:
    // Loads the client library (fbkit::ClientLibraryMissing when it cannot).
    explicit Form(MainView& view);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    MainView& view() { return view_; }

    // Database components of the window.
    fbkit::Database IBDatabase1;
    fbkit::Transaction trReading{IBDatabase1};
    fbkit::Transaction trWriting{IBDatabase1};
    fbkit::Transaction trSnapShot{IBDatabase1};
    fbkit::Query IBQuery1{IBDatabase1, trWriting};
    fbkit::Query IBQuery2{IBDatabase1, trReading};
    fbkit::StoredProc IBStoredProc1{IBDatabase1, trReading, "PGOODS_CREATE_EAN13"};

    // Start-up and connection (database/Connection.cpp).
    void FormCreate();
    void btnDBParamClick();

    // Transactions and the error dialog (database/TransactionControl.cpp).
    bool ControlTransaction(int selector, int action);
    int ShowDbError(long code, const QString& detail, int flags);
    // One database step in its bracket: begin, the work, commit; an error
    // rolls back and shows the code-2 dialog. An error of the rollback itself
    // is not caught. Every error of the work or the commit is caught, so no
    // step leaves its transaction open.
    StepResult dbStep(int selector, const std::function<void()>& work);
    // The same bracket with its own report of the error's text instead of
    // the code-2 dialog.
    StepResult dbStep(int selector, const std::function<void()>& work,
                      const std::function<void(const QString& message)>& report);

    // Header scan and column choice (sheet/).
    void B_SelectFileClick();
    void CB_naimChange();
    void CB_barcodeChange();
    void CB_izmChange();
    void CB_warrantyChange();
    void CB_SKUChange();
    void CB_CommentChange();
    void CB_groupChange();
    void LoadDefaultLists();
    // Data check preview (sheet/).
    void B_PreviewClick();

    // Value lists and reference upload (refbooks/).
    void B_IzmFromFileClick();
    void B_WarrantyFromFileClick();
    void B_FromFileClick();
    void B_Upload_EdIzmClick();
    void B_Upload_WarrantyClick();
    void B_LoadGroupClick();
    // What the last of the three uploads did.
    const ReferenceUploadResult& lastReferenceUpload() const { return lastReferenceUpload_; }

    // Goods upload (goods/).
    void B_UploadClick();
    // A new barcode that the database makes for a goods identifier, on
    // IBStoredProc1 in the reading transaction (started when not active,
    // not committed). Database errors reach the caller.
    QString NewBarcode(int goodsId);
    // What the last goods upload did.
    const UploadReport& lastUpload() const { return lastUpload_; }
    // How the next goods uploads write their rows.
    UploadOptions uploadOptions;

private:
    // The one implementation of the three value lists and of the three
    // uploads, each run for the reference book its button belongs to.
    void listReferenceValues(const ReferenceBook& book);
    void uploadReferenceValues(const ReferenceBook& book);
    ReferenceUploadResult lastReferenceUpload_;
    MainView& view_;
    UploadReport lastUpload_;
    bool uploading_ = false; // an upload is running: a second press does nothing
};

// Runs one handler as the window does: an error that the handler does not
// catch ends it and is shown in the application's default error box.
inline void runHandler(MainView& view, const std::function<void()>& handler) {
    zavron::runHandler(handler, [&view](const QString& text) { view.showError(text); });
}

// The number after "exception " in a database exception's text (0 if none).
int ExceptionNumber(const QString& detail);
// The text between the first "[[" and the "]]" after it ("" if none).
QString BracketedText(const QString& detail);

} // namespace catloader
