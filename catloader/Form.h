#pragma once

// The import tool's main window without its widgets: the import's state, the
// database components that live as long as the window, the workbook kept
// between handlers, every handler and what each did last. The handlers are
// defined by subsystem: database/ (start-up, connection, transactions),
// sheet/ (header scan, column choice, preview), refbooks/ (value lists,
// reference upload) and goods/ (goods upload). They show what they do on the
// MainView; the command line reads their results here.

#include "ImportState.h"
#include "MainView.h"
#include "Results.h"

#include "fbkit/Database.h"
#include "sheet/HeaderLookup.h"
#include "sheet/WorkbookCache.h"
#include "zui/Box.h"
#include "zui/Handler.h"

#include <QString>

#include <functional>
#include <optional>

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

// How the goods upload writes its rows.
struct UploadOptions {
    // Rows per transaction; 0: every row committed on its own.
    int batchRows = 0;
    // A row whose barcode one goods item holds updates that item.
    bool updateExisting = false;
    // Without updating, workbook barcodes that goods items hold: true asks
    // the operator before anything is written (the window), false says so
    // in a notice and goes on (the command line).
    bool askBeforeHeld = true;
    // A review takes these reference values as present (the values a
    // reference upload would add before the goods): units, warranty
    // periods, groups.
    QStringList assumedUnits, assumedWarranties, assumedGroups;
};

// How a bracketed database step ended.
enum class StepResult {
    Done,    // the statements ran and the step was committed
    Failed,  // an error was reported (code-2 box); the handler goes on
    Refused, // the begin refused (already reported); the step did not run
};

struct ReferenceBook; // refbooks/ReferenceBooks.h
class Form;

// A handler of the window: a member function of its Form.
using Handler = void (Form::*)();

// What the command line puts over the window's start: a connection string
// and a password of its own.
struct StartOverrides {
    std::optional<QString> database;
    std::optional<QString> password;
    // The header row chooser's text, instead of the one kept in the settings.
    std::optional<QString> headerRow;
};

class Form {
public:
    // Loads the client library (fbkit::ClientLibraryMissing when it cannot).
    explicit Form(MainView& view);
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    MainView& view() { return view_; }

    // The import's state (ImportState.h).
    ImportState& state() { return state_; }
    const ImportState& state() const { return state_; }
    const ColumnMap& columns() const { return state_.columns; }
    // Whether the connection is open now.
    bool connected() const { return IBDatabase1.connected(); }

    // The workbook kept between handlers (sheet/WorkbookCache.h).
    WorkbookCache& workbooks() { return workbooks_; }

    // Database components of the window.
    fbkit::Database IBDatabase1;
    fbkit::Transaction trReading{IBDatabase1};
    fbkit::Transaction trWriting{IBDatabase1};
    fbkit::Transaction trSnapShot{IBDatabase1};
    fbkit::Query IBQuery1{IBDatabase1, trWriting};
    fbkit::Query IBQuery2{IBDatabase1, trReading};
    fbkit::StoredProc IBStoredProc1{IBDatabase1, trReading, "PGOODS_CREATE_EAN13"};

    // The start, the same in the window and on the command line
    // (database/Startup.cpp): the built-in password, the password setting
    // over it, FormCreate run by `run` (the window's dispatch), then the
    // overrides. Errors are shown in the default error box.
    void start(const std::function<void(Handler)>& run, const StartOverrides& overrides = {});

    // Start-up and connection (database/Connection.cpp).
    void FormCreate();
    void btnDBParamClick();
    const ConnectOutcome& lastConnect() const { return lastConnect_; }

    // Transactions and the error dialog (database/TransactionControl.cpp).
    bool ControlTransaction(int selector, int action);
    zavron::Answer ShowDbError(long code, const QString& detail, zavron::BoxStyle style);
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
    void CB_PriceChange();
    // "Проверить загрузку": the goods upload's reading and decisions for
    // every row, writing nothing (goods/GoodsUpload.cpp).
    void B_ReviewClick();
    void LoadDefaultLists();
    const HeaderScanResult& lastHeaderScan() const { return lastHeaderScan_; }
    // The header row chooser: the row (or "авто") is kept in the settings and
    // a workbook scanned already is scanned anew from that row.
    void CB_HeaderRowChange();
    // "Подобрать колонки": each field still without a column gets the header
    // that bears one of its usual names (sheet/FieldNames.h), chosen as the
    // operator would choose it.
    void B_AutoFieldsClick();
    const AutoFieldsResult& lastAutoFields() const { return lastAutoFields_; }
    const DefaultListsResult& lastDefaultLists() const { return lastDefaultLists_; }
    // Data check preview (sheet/).
    void B_PreviewClick();
    const PreviewResult& lastPreview() const { return lastPreview_; }

    // The workbook named in E_File, with at least rows 1..maxRows read (0:
    // every row), kept for the next handler while the file is unchanged.
    HandlerWorkbook workbook(std::uint32_t maxRows = 0);
    // The header lookup of one field (sheet/HeaderLookup.h): the text chosen
    // in the field's chooser, in the header row, into the field's column.
    void lookUpColumn(const HandlerWorkbook& book, Field field, const LookupRule& rule);

    // Value lists and reference upload (refbooks/).
    void B_IzmFromFileClick();
    void B_WarrantyFromFileClick();
    void B_FromFileClick();
    void B_Upload_EdIzmClick();
    void B_Upload_WarrantyClick();
    void B_LoadGroupClick();
    const ValueListResult& lastValueList() const { return lastValueList_; }
    const ReferenceUploadResult& lastReferenceUpload() const { return lastReferenceUpload_; }

    // Goods upload (goods/).
    void B_UploadClick();
    // A new barcode that the database makes for a goods identifier, on
    // IBStoredProc1 in the reading transaction (started when not active,
    // not committed). Database errors reach the caller.
    QString NewBarcode(int goodsId);
    const UploadReport& lastUpload() const { return lastUpload_; }
    const ReviewResult& lastReview() const { return lastReview_; }
    // How the next goods uploads write their rows.
    UploadOptions uploadOptions;

private:
    // The one implementation of the three value lists and of the three
    // uploads, each run for the reference book its button belongs to.
    void listReferenceValues(const ReferenceBook& book);
    void uploadReferenceValues(const ReferenceBook& book);
    void columnChange(Field field);
    void reloadDefaultListsKeepingChoice();
    // The header row chooser's text into the state; false for a text that is
    // not one of its items.
    bool applyHeaderRow(const QString& text);
    // The header scan of the workbook in E_File (B_SelectFileClick without
    // the dialog); then the default lists and the choices kept for its
    // headers.
    void scanHeaderRow();
    void scanWorkbook();
    // Chooses `header` in a field's column chooser and runs its change
    // handler, as the operator's pick would. False when not offered.
    bool chooseColumn(Field field, const QString& header);
    void restoreChoices();
    // After a goods upload that loaded rows: the choices kept for the headers.
    void rememberChoices();
    void showStatus(const QString& text);

    MainView& view_;
    ImportState state_;
    WorkbookCache workbooks_;

    ConnectOutcome lastConnect_;
    HeaderScanResult lastHeaderScan_;
    AutoFieldsResult lastAutoFields_;
    DefaultListsResult lastDefaultLists_;
    PreviewResult lastPreview_;
    ValueListResult lastValueList_;
    ReferenceUploadResult lastReferenceUpload_;
    UploadReport lastUpload_;
    ReviewResult lastReview_;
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
