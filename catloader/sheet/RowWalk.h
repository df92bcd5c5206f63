#pragma once

// The walk over the data rows of an upload, the same for the goods and the
// reference uploads: the rows from the first data row down to the first row
// whose name cell is empty (never beyond the sheet's last row), their count,
// the progress dialog with its Cancel, and the row's name in the error that a
// cell which cannot be read raises.

#include "MainView.h"
#include "sheet/HandlerWorkbook.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace catloader {

class RowWalk {
public:
    // Counts the data rows of `book` from `firstRow` with the names in
    // `nameColumn` (1 or more), then opens the progress dialog.
    RowWalk(const HandlerWorkbook& book, std::int64_t firstRow, int nameColumn, ProgressView& progress,
            const QString& title);
    // Closes the dialog, also when an error ends the walk.
    ~RowWalk();
    RowWalk(const RowWalk&) = delete;
    RowWalk& operator=(const RowWalk&) = delete;

    int total() const { return total_; }
    // The first row whose name cell is empty (or the row after the sheet's
    // last), and how many rows below it, to the sheet's last row, have a
    // name after all: the walk does not reach them.
    std::int64_t firstEmptyRow() const { return first_ + total_; }
    int namedBelow() const { return namedBelow_; }
    // The line that tells the operator about those rows ("" when none).
    QString namedBelowLine() const;

    // Runs `row` for each data row in order. A cell that cannot be read
    // (sheet::Error) ends the walk with an error whose text begins with
    // "Строка N: ". After each row the dialog shows the rows done and
    // `failed()`; a Cancel ends the walk there. Any other error of `row`
    // ends the walk as it is. Returns the last row handled when Cancel
    // stopped it, 0 when it ran to the end.
    std::int64_t run(const std::function<void(std::int64_t row)>& row, const std::function<int()>& failed);

    // Closes the dialog (before the final box).
    void close();

private:
    bool isDataRow(std::int64_t row) const;

    const HandlerWorkbook& book_;
    std::int64_t first_;
    int nameColumn_;
    ProgressView& progress_;
    int total_ = 0;
    int namedBelow_ = 0;
    bool open_ = false;
};

// How many rows below `emptyRow` (the first row whose name cell is empty), to
// the sheet's last row, have a name after all: no row walk reaches them.
int countNamedBelow(const HandlerWorkbook& book, std::int64_t emptyRow, int nameColumn);
// The line that tells the operator about them: "Ниже первой пустой строки
// (строка N) есть строки с наименованием: K, " and `fate` (what became of
// them); "" when there are none.
QString namedBelowLine(std::int64_t emptyRow, int namedBelow, const QString& fate);

// Runs the work of one row; a cell that cannot be read (sheet::Error) ends it
// with an error that names the row: "Строка N: " and the reader's text.
void atRow(std::int64_t row, const std::function<void()>& work);

} // namespace catloader
