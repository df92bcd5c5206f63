#pragma once

// The benchmarks' catalogue workbook: 100,000 rows (or any number) of goods
// in 7 to 12 columns, written as an xlsx the way an office suite writes one
// (shared texts, currency and date formats).

#include <cstddef>
#include <string>

namespace benchfiles {

// Writes the workbook; returns the size of the uncompressed sheet XML.
// Columns: unique names, repeated units, currency prices, 13-digit barcodes
// held as numbers, integers, dates, long texts; with more columns also
// articles, groups, warranty months, wholesale prices and comments.
std::size_t generate(const std::string& path, int rows, int columns);

} // namespace benchfiles
