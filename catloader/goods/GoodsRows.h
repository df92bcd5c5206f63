#pragma once

// The rows of a goods upload, read from the workbook and resolved: for each
// data row the values to write (texts cleaned and cut, reference identifiers
// looked up) or the reason it cannot be written. Writers, and anything that
// only shows what an upload would do, take their rows from here.

#include "fbkit/Database.h"
#include "sheet/HandlerWorkbook.h"

#include <QString>

#include <map>
#include <optional>
#include <set>

namespace catloader {
class Form;
}

namespace catloader::goods {

// Workbook columns of the seven fields (below 1: not chosen).
struct Columns {
    int name = 0, barcode = 0, unit = 0, warranty = 0, article = 0, comment = 0, group = 0;
};

// The values a row takes where it gives none, and the special group.
struct Defaults {
    QString unit, warranty, group, specGroup;
};

// One data row, resolved.
struct GoodsRow {
    int row = 0;          // the workbook row
    QString failure;      // why the row is not written, a line of the report ("" : written)
    QString failureBox;   // the same for the row's error box
    QString name, article, comment; // cleaned and cut
    // The workbook's barcode, trimmed, when it is longer than 7 characters:
    // it is used unless a goods item holds it. Empty: the database makes one.
    QString offeredBarcode;
    int unitId = 0, warrantyId = 0;
    int groupId = 0; // 0: no group (null)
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

    // The column character set of the goods texts ("" when not known).
    const std::string& charset() const { return charset_; }

private:
    std::optional<int> lookUp(std::map<QString, std::optional<int>>& cache, fbkit::Query& query,
                              const char* statement, const QString& text, GoodsRow& row);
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
