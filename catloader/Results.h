#pragma once

// What the handlers did, as plain values. Each handler keeps its result in
// the Form (Form::last...()); the window has shown it by then, the command
// line prints it.

#include "fbkit/Messages.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace catloader {

struct ReferenceBook; // refbooks/ReferenceBooks.h

// The connect command.
struct ConnectOutcome {
    bool connected = false;
    QString error; // when it failed: the Russian first line (if known) and the server's or library's text
    fbkit::Failure failure = fbkit::Failure::Other; // the kind of a database failure
};

// The header scan: the header texts offered in the column choosers, in
// column order (the optional choosers offer "Нет данных" after them).
struct HeaderScanResult {
    bool scanned = false; // a workbook was picked and its header row read to the end
    QString file;         // the workbook scanned
    QStringList headers;
    int headerRow = 1;     // the sheet row the headers were read from
    bool restored = false; // the choices kept for these headers were chosen again
    // What the operator is told in the status line: the row that "авто"
    // took, or that it found none; the choices chosen again.
    QString status;
};

// The columns chosen by their usual names ("Подобрать колонки").
struct AutoFieldsResult {
    int chosen = 0; // fields that got a header
    QString status; // the status line: what was chosen, what was left
};

// The default lists read from the database; the last item of each is the
// default chosen.
struct DefaultListsResult {
    QStringList units;
    QStringList warranties;
};

// The data check preview: the title row and the data rows as the grid shows
// them (cells of a row that an error ended stay empty).
struct PreviewResult {
    QStringList titles;
    std::vector<QStringList> rows;
    QString message; // the notice that ended it, if any
    // The rows shown end at an empty name cell, and namedBelow rows further
    // down the sheet have a name: namedBelowLine says so (the status line,
    // stderr on the command line); "" when none.
    int namedBelow = 0;
    QString namedBelowLine;
};

// A value list of a reference book.
struct ValueListResult {
    const ReferenceBook* book = nullptr;
    QStringList values;    // the distinct values, in the order of their first rows
    bool complete = false; // read to the last row (the upload button was enabled)
    // The rows read end at an empty name cell, and namedBelow rows further
    // down the sheet have a name: their values are not listed, and
    // namedBelowLine says so (the status line, stderr on the command line).
    int namedBelow = 0;
    QString namedBelowLine;
};

// What the last reference upload did: the values it inserted, in the order
// of their first rows, and how it ended.
struct ReferenceUploadResult {
    struct Failure {
        int row;        // the workbook row
        QString value;  // the value whose lookup or insert failed
        QString reason; // the error's text on one line
    };
    const ReferenceBook* book = nullptr;
    QStringList inserted;
    QStringList found;             // values the table already held, in the order of their first rows
    std::vector<Failure> failures; // every failed lookup or insert, in row order
    int failed = 0;                // lookups or inserts that failed (each shown in a box unless switched off)
    bool stopped = false;          // a begin was refused: the upload stopped at once
    int cancelledAfterRow = 0;     // Cancel: the last workbook row handled; 0 when not cancelled
    // The summary box's text: the counts of values inserted, found and failed.
    QString summary() const;
    // Its details: each failed value with its row and why.
    QString details() const;
};

// The question asked before an upload that would add goods whose barcodes
// the store already holds.
QString heldBarcodesQuestion(int held);

// What one goods upload did, as its final box reports it.
struct UploadReport {
    struct Row {
        int row;        // the workbook row
        QString reason; // why it was not loaded
    };
    struct Unconfirmed {
        int row;                  // the workbook row
        int id;                   // the identifier it was written under (0: not known)
        bool barcodeMade = false; // the database made its barcode
        bool updated = false;     // an update of an item held, not an insert
        // What a new connection found afterwards: loaded, not loaded, or
        // nothing known (the check could not be made).
        enum Check { Unknown, Present, Absent } check = Unknown;
    };
    int loaded = 0; // rows inserted or updated
    int barcodesGenerated = 0;
    // Updating existing goods: the items updated and the rows whose values
    // the item already had (both counted only when the option is on).
    bool updateExisting = false;
    int updated = 0;
    int unchanged = 0;
    // Workbook barcodes already held by goods items when the upload began.
    int heldBarcodes = 0;
    // The operator answered "Нет" to the question on held barcodes: nothing
    // was written.
    bool declined = false;
    std::vector<Row> notLoaded;
    // Rows whose commit was sent and never answered.
    std::vector<Unconfirmed> unconfirmed;
    bool finished = false; // the final box was shown
    // The upload did not reach the end of the data: Cancel, or a fault that
    // fails every later row. stoppedAfterRow is the last workbook row whose
    // outcome is known (the header row when none was), notProcessed the data
    // rows never tried.
    bool interrupted = false;
    int stoppedAfterRow = 0;
    QString stopReason;
    int notProcessed = 0;
    // The data end at the first empty name cell (firstEmptyRow); namedBelow
    // rows further down have a name and are not loaded.
    int firstEmptyRow = 0;
    int namedBelow = 0;
    QString message; // a notice that ended the upload before its rows ("" when none)
    // The final box's text: "Загрузка завершена" or where the upload stopped,
    // and the rows below the data.
    QString title() const;
    // The final box's details: the counts, then every row not loaded.
    QString details() const;
};

// One row of a review: what the upload would do with it and why.
struct ReviewRow {
    int row = 0;
    QString action;  // insert, update, unchanged, skip
    QString barcode; // the barcode kept, the item's, or "будет создан"
    QString barcodeNote;
    // The values as they would be stored (an update: as the row gives them);
    // unit, warranty and group with whether they are found.
    QString name, unit, warranty, group, article, comment, price;
    QString detail; // an update's changes, a skipped row's reason
    // The one-line account the command line prints after the action.
    QString line() const;
};

// A review of the goods upload: every data row's decision and the report
// the upload would give. Nothing was written.
struct ReviewResult {
    bool ran = false; // the rows were reviewed (false: not connected, no name column)
    std::vector<ReviewRow> rows;
    UploadReport report;
    int inserts = 0, updates = 0, unchanged = 0, skips = 0;
};

} // namespace catloader
