/*
 * Walks the data rows of a sheet, from a first row down to the first row with an empty name cell,
 * showing progress and turning cell read errors into errors that name the row. The constructor
 * counts the rows and opens the progress dialog, run handles them one by one, and close or the
 * destructor finishes the dialog.
 */
#include "sheet/RowWalk.h"

#include <stdexcept>

namespace catloader {

void atRow(std::int64_t row, const std::function<void()>& work) {
    try {
        work();
    } catch (const sheet::Error& e) {
        // Only sheet::Error is wrapped, with its text after the row prefix; any other exception
        // passes through unchanged.
        throw std::runtime_error(QStringLiteral("Строка %1: ").arg(row).toStdString() + e.what());
    }
}

RowWalk::RowWalk(const HandlerWorkbook& book, std::int64_t firstRow, int nameColumn, ProgressView& progress,
                 const QString& title)
    : book_(book), first_(firstRow), nameColumn_(nameColumn), progress_(progress) {
    // Counts before any row is handled so the dialog knows its total: with names in rows 2 to 5
    // and row 6 empty, firstRow 2 gives total 4 and firstEmptyRow 6.
    while (isDataRow(first_ + total_))
        ++total_;
    namedBelow_ = countNamedBelow(book_, firstEmptyRow(), nameColumn_);
    progress_.start(title, total_);
    open_ = true;
}

int countNamedBelow(const HandlerWorkbook& book, std::int64_t emptyRow, int nameColumn) {
    int named = 0;
    const auto last = std::int64_t(book.book().maxRow());
    for (std::int64_t r = emptyRow + 1; r <= last; ++r)
        named += book.isEmpty(r, nameColumn) ? 0 : 1;
    return named;
}

QString namedBelowLine(std::int64_t emptyRow, int namedBelow, const QString& fate) {
    if (namedBelow == 0) return {};
    return QStringLiteral("Ниже первой пустой строки (строка %1) есть строки с наименованием: %2, %3")
        .arg(emptyRow)
        .arg(namedBelow)
        .arg(fate);
}

QString RowWalk::namedBelowLine() const {
    return catloader::namedBelowLine(firstEmptyRow(), namedBelow_, QStringLiteral("они не загружены"));
}

RowWalk::~RowWalk() {
    close();
}

void RowWalk::close() {
    // open_ keeps finish to one call when close runs before the destructor.
    if (open_) progress_.finish();
    open_ = false;
}

bool RowWalk::isDataRow(std::int64_t row) const {
    return row <= std::int64_t(book_.book().maxRow()) && !book_.isEmpty(row, nameColumn_);
}

std::int64_t RowWalk::run(const std::function<void(std::int64_t row)>& row,
                          const std::function<int()>& failed) {
    for (std::int64_t r = first_; isDataRow(r); ++r) {
        atRow(r, [&] { row(r); });
        if (!progress_.update(int(r - first_ + 1), failed(), total_)) return r;
    }
    return 0;
}

} // namespace catloader
