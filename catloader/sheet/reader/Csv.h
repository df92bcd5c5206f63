#pragma once

// Text files of separated values (.csv, .txt) read as a workbook of one sheet.

#include <string>

namespace sheet {

struct SheetData;

// Fills `data` with the fields of the file at `path`, one row per record and
// one text cell per non-empty field (nothing is read as a number or a date:
// a barcode keeps its leading zeros).
//
// Encoding: UTF-16 (little or big endian) or UTF-8 when a byte-order mark
// says so; without one, UTF-8 when the whole file is well-formed UTF-8, else
// Windows-1251. Separator: whichever of ';', ',' and tab splits the first
// records into the same number of fields most often (';' first on a tie).
// A field that starts with a quote runs to the next single quote; two quotes
// inside it stand for one, and separators and line breaks inside it belong
// to it. A quote that is never closed is an OpenError naming its line.
//
// Limits as for the other formats: one pass over the file, rows and columns
// as in xlsx, a field of at most 16 MiB, the file and the cells counted
// against the memory budget, and no record read beyond data.rowLimit.
void loadCsv(const std::string& path, SheetData& data);

} // namespace sheet
