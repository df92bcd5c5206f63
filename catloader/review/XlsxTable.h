#pragma once

// A table of texts written as an xlsx workbook of one sheet: a title row,
// then the rows. Cells that hold a whole number are written as numbers.

#include <string>
#include <vector>

namespace catloader::review {

struct XlsxTable {
    std::string sheetName;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows; // UTF-8
    std::vector<bool> numberColumns;            // columns written as numbers where the text is one
};

// Writes the workbook; "" when done, else the reason (in Russian).
std::string writeXlsxTable(const std::string& path, const XlsxTable& table);

} // namespace catloader::review
