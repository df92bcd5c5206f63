#pragma once

// The workbook as one handler sees it: opened from the path in E_File when
// the handler starts, read from memory, closed when the handler ends (also
// when it ends with an error). Nothing of it is kept between handlers.

#include "MainView.h"
#include "reader/Workbook.h"

#include <QString>

#include <cstdint>

namespace catloader {

class HandlerWorkbook {
public:
    // Opens the workbook named in E_File with the operator's regional
    // settings. maxRows = 1 for a handler that reads the header row only.
    // Throws sheet::OpenError when the file cannot be read.
    explicit HandlerWorkbook(MainView& view, std::uint32_t maxRows = 0);
    ~HandlerWorkbook();
    HandlerWorkbook(const HandlerWorkbook&) = delete;
    HandlerWorkbook& operator=(const HandlerWorkbook&) = delete;

    // Throws sheet::AddressError for a row or column below 1.
    sheet::CellValue cell(std::int64_t row, std::int64_t column) const { return book_.cell(row, column); }
    bool isEmpty(std::int64_t row, std::int64_t column) const { return sheet::isEmpty(cell(row, column)); }
    // The cell text by the value-to-text rule (ConversionError for an error value).
    QString text(const sheet::CellValue& v) const;
    QString text(std::int64_t row, std::int64_t column) const { return text(cell(row, column)); }
    // The two comparisons of a text with a cell.
    bool textEqual(const QString& t, const sheet::CellValue& v) const { return text(v) == t; }
    bool valueEqual(const QString& t, const sheet::CellValue& v) const;

    const sheet::Regional& regional() const { return regional_; }
    const sheet::Workbook& book() const { return book_; }
    void close() { book_.close(); }

private:
    sheet::Regional regional_;
    sheet::Workbook book_;
};

} // namespace catloader
