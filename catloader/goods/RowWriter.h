#pragma once

// Writers of resolved goods rows. Both give the same outcome for the same
// rows when no other client writes: the same identifiers, barcodes,
// generator value and report.
//  - per row: each row's insert committed on its own, in the order of the
//    rows (the default);
//  - batch: rows committed in transactions of at most N rows, a row the
//    server refuses undone alone.

#include "database/Statements.h"
#include "goods/GoodsRows.h"

#include <QString>

#include <functional>
#include <memory>

namespace catloader {
class Form;
}

namespace catloader::goods {

// What became of one row.
struct RowOutcome {
    enum Kind {
        Loaded,      // committed, and the server confirmed the commit
        NotLoaded,   // not written, or refused
        Unconfirmed, // the commit was sent, the server's answer never came
        Unchanged,   // an update whose values the item already has: nothing written
    };
    Kind kind = NotLoaded;
    int row = 0;
    int id = 0;               // the identifier drawn for it (0: none)
    bool barcodeMade = false; // Loaded: the database made its barcode
    bool updated = false;     // Loaded, Unconfirmed: an update of an item, not an insert
    QString reason;           // NotLoaded: a line of the report
    QString box;              // NotLoaded: the text of its error box
};

// Receives the outcomes in workbook row order.
using OutcomeSink = std::function<void(const RowOutcome&)>;

class RowWriter {
public:
    virtual ~RowWriter() = default;
    // Takes the next row, in workbook order, as its plan says: an insert, an
    // update of the one item that holds its barcode, nothing (unchanged), or
    // nothing but its failure. A row that is not writable spends an
    // identifier all the same, as when each row draws one; an update or an
    // unchanged row draws none.
    virtual void add(const GoodsRow& row) = 0;
    // Writes and commits what it holds and settles the identifiers; called at
    // the end of the data and on Cancel.
    virtual void finish() = 0;
    // Every fault that fails every later row raises UploadStopped, after the
    // rows in flight have been given to the sink (as Unconfirmed when their
    // commit was sent and not answered).
};

std::unique_ptr<RowWriter> makeRowWriter(Form& form, const QString& specGroup, const OutcomeSink& sink);
std::unique_ptr<RowWriter> makeBatchWriter(Form& form, const QString& specGroup, int batchRows,
                                           const OutcomeSink& sink);
// Writes nothing: gives each row the outcome its plan foresees (the review).
std::unique_ptr<RowWriter> makeReviewWriter(const OutcomeSink& sink);

// Rows per block of the batch writer: every row references two tables (the
// barcode check and the insert) and a request may reference at most 256;
// the block tells each row's outcome in one bit of a BIGINT; the block's
// parameters must fit one message. 50 also divides the usual batch sizes.
inline constexpr int BlockRows = 50;
static_assert(BlockRows <= sql::GoodsBlockMaxRows);

} // namespace catloader::goods
