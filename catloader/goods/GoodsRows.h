#pragma once

// The rows of a goods upload, read from the workbook and resolved: for each
// data row the values to write (texts cleaned and cut, reference identifiers
// looked up) or the reason it cannot be written. Writers, and anything that
// only shows what an upload would do, take their rows from here.

#include "fbkit/Database.h"
#include "goods/HeldBarcodes.h"
#include "sheet/HandlerWorkbook.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace catloader {
class Form;
}

namespace catloader::goods {

// Workbook columns of the fields (below 1: not chosen).
struct Columns {
    int name = 0, barcode = 0, unit = 0, warranty = 0, article = 0, comment = 0, group = 0, price = 0;
};

// What the upload does with a row (goods/Plan.h decides it).
enum class Action { Insert, Update, Unchanged, Skip };
// "insert", "update", "unchanged", "skip".
const char* actionKey(Action a);

// The fields an update writes: those whose column is chosen and whose cell
// holds a text, and only where the value differs from the item's.
struct UpdateValues {
    std::optional<QString> name, article, comment;
    std::optional<int> unitId, warrantyId;
    bool groupGiven = false;
    int groupId = 0; // 0: no group (null)
    std::optional<std::int64_t> price;
};

// The values a row takes where it gives none, and the special group.
struct Defaults {
    QString unit, warranty, group, specGroup;
    // Reference values a review takes as present though the tables lack
    // them: the values a reference upload run before the goods would add.
    QStringList assumedUnits, assumedWarranties, assumedGroups;
};

// Names of the reference values by identifier, for the review's old and new values.
struct ReferenceNames {
    std::map<int, QString> units, warranties, groups;
};

// One data row, resolved.
struct GoodsRow {
    int row = 0;                    // the workbook row
    QString failure;                // why the row is not written, a line of the report ("" : written)
    QString failureBox;             // the same for the row's error box
    QString name, article, comment; // cleaned and cut
    // The workbook's barcode, trimmed, when it is longer than 7 characters:
    // it is used unless a goods item holds it. Empty: the database makes one.
    QString offeredBarcode;
    int unitId = 0, warrantyId = 0;
    int groupId = 0; // 0: no group (null)
    // The price in ten-thousandths; nothing: no price column or an empty cell.
    std::optional<std::int64_t> price;

    // What the row's own cells give (column chosen, cell text not empty):
    // an update writes only these. The name is given when its text is not empty.
    bool nameGiven = false, unitGiven = false, warrantyGiven = false, articleGiven = false,
         commentGiven = false, groupGiven = false;
    // The reference texts looked up (the cell's or the default) and whether
    // the reference table holds them.
    QString unitText, warrantyText, groupText;
    bool unitFound = false, warrantyFound = false, groupFound = false;
    // A unit or warranty text the table lacks, or its lookup failed: the row
    // cannot be inserted; an update fails on it only when the cell gave it.
    QString unitFailure, unitFailureBox, warrantyFailure, warrantyFailureBox;
    // Why the workbook offers no barcode ("" when it offers one).
    QString barcodeWhy;

    // Decided by the plan (goods/Plan.h).
    Action action = Action::Insert;
    UpdateValues update;
    QString barcodeNote;      // what becomes of the barcode, for the review
    bool barcodeMade = false; // an insert whose barcode the database makes
    QStringList changes;      // an update's changes: "field: old -> new"

    bool writable() const { return failure.isEmpty(); }
};

// The upload stops at once: a begin refused (already reported), or a fault
// that every later row would meet too.
struct UploadStopped {
    QString reason; // "" : already reported by the begin that refused
};

// The Russian reason for a database fault that fails every later row as well
// (lost connection, no space, read-only database, no write permission);
// nothing for a fault of one row.
std::optional<QString> fatalFault(const fbkit::Error& e);
// Whether the fault is a lost connection.
bool connectionLost(const fbkit::Error& e);

class GoodsRows {
public:
    // Which rows are data rows is the row walk's business (sheet/RowWalk.h):
    // resolve() takes any row it hands out.
    GoodsRows(Form& form, const HandlerWorkbook& book, const Columns& columns, const Defaults& defaults);

    // Reads and resolves one data row. A lookup refused or a fault of the
    // database that fails every row raises UploadStopped.
    GoodsRow resolve(int row);

    // The barcodes the rows from `first` to before `end` offer (trimmed,
    // longer than 7 characters, at most as long as the column), each once.
    std::vector<QString> offeredBarcodes(int first, int end) const;
    // The goods items holding any of them, read in a reading step (a few
    // statements); with values, every column an update may change.
    void readHolders(HeldBarcodes& held, const std::vector<QString>& barcodes, bool values);
    // The names of the units, warranty periods and groups.
    void readReferenceNames(ReferenceNames& names);

    // The column character set of the goods texts ("" when not known).
    const std::string& charset() const { return charset_; }

private:
    std::optional<int> lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                              const char* statement, const QString& text, QString& failure,
                              QString& failureBox, const QStringList& assumed);
    bool fitsCharset(const QString& field, const QString& text, GoodsRow& row);
    void readCharset();

    Form& f_;
    const HandlerWorkbook& book_;
    Columns columns_;
    Defaults defaults_;

    fbkit::Query unitQuery_, warrantyQuery_, groupQuery_;
    // Reference identifiers by text, looked up once per upload (nothing: the
    // table holds no such text). Nothing in an upload adds reference values.
    std::map<QString, std::optional<int>> units_, warranties_, groups_;

    bool charsetRead_ = false;
    std::string charset_;
    std::set<char32_t> fits_, misfits_;
};

} // namespace catloader::goods
