#pragma once

// The workbook as one handler sees it: the sheet (kept between handlers by
// WorkbookCache while the file is unchanged) and the operator's regional
// settings taken when the handler starts.

#include "reader/Workbook.h"
#include "sheet/WorkbookCache.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace catloader {

class HandlerWorkbook {
public:
    // The workbook at `path` with the operator's regional settings. maxRows:
    // the rows the handler reads (0: every row); a handler that reads the
    // header row only asks for that row. Throws sheet::OpenError when the
    // file cannot be read.
    HandlerWorkbook(WorkbookCache& cache, const QString& path, std::uint32_t maxRows = 0);
    HandlerWorkbook(const HandlerWorkbook&) = delete;
    HandlerWorkbook& operator=(const HandlerWorkbook&) = delete;

    // Throws sheet::AddressError for a row or column below 1.
    sheet::CellValue cell(std::int64_t row, std::int64_t column) const { return book_->cell(row, column); }
    bool isEmpty(std::int64_t row, std::int64_t column) const { return sheet::isEmpty(cell(row, column)); }
    // The cell text by the value-to-text rule (ConversionError for an error value).
    QString text(const sheet::CellValue& v) const;
    QString text(std::int64_t row, std::int64_t column) const { return text(cell(row, column)); }
    // The two comparisons of a text with a cell.
    bool textEqual(const QString& t, const sheet::CellValue& v) const { return text(v) == t; }
    bool valueEqual(const QString& t, const sheet::CellValue& v) const;

    const sheet::Regional& regional() const { return regional_; }
    const sheet::Workbook& book() const { return *book_; }

private:
    sheet::Regional regional_;
    std::shared_ptr<const sheet::Workbook> book_;
};

} // namespace catloader
