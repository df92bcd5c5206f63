#pragma once

// Reads the active sheet of a workbook file (xlsx/xlsm, xls, ods) straight
// from disk, without any office suite; a text file of separated values
// (.csv, .txt) reads as a workbook of one sheet whose cells are all texts. One Workbook object per handler:
// it reads the file once when opened, answers every cell from memory and keeps nothing after close().

#include "reader/CellValue.h"
#include "reader/Errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sheet {

enum class Format { Xlsx, Xls, Ods, Csv };

struct OpenOptions {
    // Read rows 1..maxRows only (0 = every row). A handler that needs only
    // the header row opens with maxRows = 1 and does not pay for the rest.
    // Cells below the limit read as empty.
    std::uint32_t maxRows = 0;
    // A part of the file (a zip entry, the xls workbook stream) that would
    // grow beyond this many bytes when inflated is refused: a zip bomb meets
    // a clear error instead of filling the memory.
    std::uint64_t maxPartSize = 1024ull * 1024 * 1024;
    // What the opened workbook may take of the memory, counted over all it
    // holds (cells, texts, relationships, formats, the xls workbook stream)
    // and over what reading it needs on the way. A workbook that would need
    // more is refused with a clear error. The default holds a catalogue of a
    // million rows of a dozen columns.
    std::uint64_t maxMemory = 1024ull * 1024 * 1024;
};

struct SheetData; // the loaded cells, internal

class Workbook {
public:
    // Opens the file at `path` (taken as given, not trimmed) and loads its
    // active sheet. A zip archive or a compound file is read as the workbook
    // it holds, whatever its name; any other file named .csv or .txt (in any
    // case) as separated values (see Csv.h). Throws OpenError for a missing
    // or unreadable file, one that is not a workbook of a known format, an
    // encrypted one and a damaged one (a text file with a quote never closed).
    static Workbook open(const std::string& path, const OpenOptions& options = {});

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // The value at (row, column), both counted from 1, row first. Throws
    // AddressError when either is below 1 or beyond the format's limits.
    CellValue cell(std::int64_t row, std::int64_t column) const;

    // Every non-empty cell, in row then column order.
    void forEachCell(
        const std::function<void(std::uint32_t row, std::uint32_t column, const CellValue&)>& fn) const;

    Format format() const;
    // The format's sheet size: xls 65536 x 256, xlsx, ods and csv 1048576 x 16384.
    std::uint32_t maxRow() const;
    std::uint32_t maxColumn() const;
    // The name of the sheet read (the active one; of a csv file its name
    // without the folder and the extension).
    const std::string& sheetName() const;

    // Frees everything read. Reading after close throws.
    void close();
    bool isOpen() const { return data_ != nullptr; }

private:
    explicit Workbook(std::unique_ptr<SheetData> data);
    std::unique_ptr<SheetData> data_;
};

} // namespace sheet
