#pragma once

// Finding the header row of a sheet whose column headers sit below a few
// title rows (the supplier's name, a date, a title): the "авто" choice of
// the header row.

#include "reader/Workbook.h"

#include <cstdint>
#include <optional>

namespace sheet {

// Rows 1..kHeaderSearchRows are searched, no more. A caller that opens the
// workbook for the search alone opens it with
// OpenOptions{.maxRows = kHeaderSearchRows} and reads nothing below.
inline constexpr std::uint32_t kHeaderSearchRows = 50;

// The first of rows 1..50 that reads as a header row: at least three of its
// cells are texts holding more than blanks, and no cell to the right of its
// first such text is a number (a number, currency amount or date cell), as
// a row of data with its price or quantity would have. Cells left of the
// first text (a running number) do not count. Returns nothing when no row
// qualifies. The workbook's cells are read in row order and the reading
// stops at the first row past 50, however many rows the workbook holds.
// Throws Error when the workbook is closed.
std::optional<std::uint32_t> findHeaderRow(const Workbook& book);

} // namespace sheet
