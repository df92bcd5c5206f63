#pragma once

// The loaded cells of the active sheet, and what the format loaders share.

#include "reader/CellValue.h"
#include "reader/Errors.h"
#include "reader/Workbook.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// One stored cell: 24 bytes, the text lives in SheetData::strings.
struct Cell {
    std::uint64_t key; // row << 32 | column
    Kind kind;
    union {
        double number;         // Number, Date
        std::int64_t currency; // Currency
        std::uint32_t str;     // Text, Error: index into strings
        bool truth;            // Bool
    };
};

struct SheetData {
    Format format = Format::Xlsx;
    std::uint32_t maxRow = 1048576;
    std::uint32_t maxColumn = 16384;
    std::uint32_t rowLimit = 0; // rows read (0 = all)
    std::uint64_t maxPartSize = 1024ull * 1024 * 1024;
    std::string sheetName;
    std::vector<std::string> strings;
    std::vector<Cell> cells;
    // rowStart[r] is the first cell of row r or later (filled by finish()).
    std::vector<std::uint32_t> rowStart;

    // Cap on the cells one sheet may hold (repeated cells of ods included),
    // so that a hostile file cannot exhaust memory.
    static constexpr std::size_t kMaxCells = 32u * 1024 * 1024;

    static std::uint64_t key(std::uint32_t row, std::uint32_t col) {
        return (std::uint64_t(row) << 32) | col;
    }
    bool wanted(std::uint32_t row) const { return rowLimit == 0 || row <= rowLimit; }

    void reserveCell() {
        if (cells.size() >= kMaxCells)
            throw OpenError("The workbook's sheet holds too many cells to be read");
    }
    std::uint32_t addString(std::string s) {
        if (strings.size() >= 0xFFFFFFF0u)
            throw OpenError("The workbook holds too many texts to be read");
        strings.push_back(std::move(s));
        return std::uint32_t(strings.size() - 1);
    }
    void addNumber(std::uint32_t r, std::uint32_t c, double v) { push(r, c, Kind::Number).number = v; }
    void addDate(std::uint32_t r, std::uint32_t c, double v) { push(r, c, Kind::Date).number = v; }
    void addCurrency(std::uint32_t r, std::uint32_t c, std::int64_t v) { push(r, c, Kind::Currency).currency = v; }
    void addBool(std::uint32_t r, std::uint32_t c, bool v) { push(r, c, Kind::Bool).truth = v; }
    void addStringRef(std::uint32_t r, std::uint32_t c, std::uint32_t s) { push(r, c, Kind::Text).str = s; }
    void addText(std::uint32_t r, std::uint32_t c, std::string s) { addStringRef(r, c, addString(std::move(s))); }
    void addError(std::uint32_t r, std::uint32_t c, std::string code) {
        const std::uint32_t s = addString(std::move(code));
        push(r, c, Kind::Error).str = s;
    }

    // Sorts the cells by row and column; of two cells at one address the later wins.
    void finish();
    CellValue value(const Cell& c) const;

private:
    Cell& push(std::uint32_t r, std::uint32_t c, Kind k) {
        reserveCell();
        cells.push_back(Cell{key(r, c), k, {}});
        return cells.back();
    }
};

// Date values of a number cell: the serial of the workbook's date system to
// days since 1899-12-30. Serials 1..59 of the 1900 system sit one day off
// (the system counts a 29 February 1900 that never was). A serial below 1 is
// a time of day alone in either system.
double serialToDate(double serial, bool date1904);

// Date values run from the year 100 to the end of 9999; a number outside
// that range cannot be a date and stays a number.
inline bool dateInRange(double days) { return days >= -657434.0 && days < 2958466.0; }

// The stored amount of a currency cell, or false when it does not fit.
bool toCurrency(double v, std::int64_t& out);

// How a number format shows a number: as a date, a currency amount, or plain.
enum class NumClass : std::uint8_t { Plain, Date, Currency };
NumClass classifyBuiltin(int id);
NumClass classifyFormatCode(std::string_view code);

class ZipArchive;

// Loaders: each fills `data` with the active sheet of the file.
// A zip archive: xlsx/xlsm, or ods (told by its "mimetype" entry).
void loadZip(const std::string& path, SheetData& data);
void loadXlsx(ZipArchive& archive, SheetData& data);
void loadOds(ZipArchive& archive, SheetData& data);
// A compound file: xls (BIFF8 or BIFF5).
void loadXls(const std::string& path, SheetData& data);

// Decodes the _xHHHH_ escapes of OOXML texts and makes the text valid UTF-8.
void decodeOoxmlText(std::string& s);

} // namespace sheet
