#pragma once

// The loaded cells of the active sheet, and what the format loaders share.

#include "reader/CellValue.h"
#include "reader/Errors.h"
#include "reader/Workbook.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// Everything one opened workbook holds while it is read and afterwards
// (cells, texts, the list of sheets, number formats, the xls workbook stream)
// is counted against one limit, so that a small hostile file meets a clear
// error instead of filling the memory. Containers grow through reserve(),
// which counts their capacity and, while the elements move, the old block too.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit = OpenOptions().maxMemory) : limit_(limit) {}

    void charge(std::uint64_t bytes) {
        if (bytes > limit_ - used_) exceeded();
        used_ += bytes;
    }
    void release(std::uint64_t bytes) { used_ -= std::min(bytes, used_); }

    // Room for `more` further elements in a vector or string.
    template <class C> void reserve(C& c, std::size_t more) {
        if (c.capacity() - c.size() < more) grow(c, more);
    }

private:
    template <class C> void grow(C& c, std::size_t more) {
        using T = typename C::value_type;
        if (more > (std::size_t(-1) >> 1) / sizeof(T) - c.size()) exceeded();
        const std::size_t want =
            std::max<std::size_t>({c.size() + more, c.capacity() + c.capacity() / 2, 16});
        const std::uint64_t oldBytes = std::uint64_t(c.capacity()) * sizeof(T);
        charge(std::uint64_t(want) * sizeof(T));
        c.reserve(want);
        release(oldBytes);
    }
    [[noreturn]] void exceeded() const;

    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// Texts stored back to back in blocks of a few mebibytes, so that the store
// grows without copying what it holds: eight bytes a text besides its
// characters. A text longer than a block gets a block of its own.
class StringPool {
public:
    std::uint32_t add(std::string_view s, MemoryBudget& budget) {
        if (ends_.size() >= kMaxStrings) throw OpenError("The workbook holds too many texts to be read");
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < s.size()) {
            const std::size_t room = std::max(kBlock, s.size());
            budget.reserve(blocks_, 1);
            budget.charge(room);
            blocks_.emplace_back().reserve(room);
        }
        budget.reserve(ends_, 1);
        std::string& block = blocks_.back();
        block.append(s);
        ends_.push_back((std::uint64_t(blocks_.size() - 1) << 32) | block.size());
        return std::uint32_t(ends_.size() - 1);
    }
    std::string_view operator[](std::uint32_t i) const {
        const std::uint64_t end = ends_[i];
        const std::uint64_t block = end >> 32;
        const std::uint32_t begin = i > 0 && (ends_[i - 1] >> 32) == block ? std::uint32_t(ends_[i - 1]) : 0;
        return std::string_view(blocks_[block].data() + begin, std::uint32_t(end) - begin);
    }
    std::size_t size() const { return ends_.size(); }

    // Indices stay below this, so that a flag bit is left.
    static constexpr std::size_t kMaxStrings = 0x7FFFFFF0u;
    static constexpr std::size_t kBlock = 4u << 20;

private:
    std::vector<std::string> blocks_;
    // Per text: its block (high half) and where it ends in the block.
    std::vector<std::uint64_t> ends_;
};

// One stored cell: 24 bytes, the text lives in a StringPool.
struct Cell {
    std::uint64_t key; // row << 32 | column
    union {
        double number;         // Number, Date
        std::int64_t currency; // Currency
        std::uint32_t str;     // Text, Error: index into the strings
        bool truth;            // Bool
    };
    Kind kind;
    std::uint32_t seq; // order of reading: of two cells at one address the later wins
};

// No text of a cell (nor any other text the reader gathers) may be longer.
inline constexpr std::size_t kMaxTextBytes = 16u << 20;

struct SheetData {
    Format format = Format::Xlsx;
    std::uint32_t maxRow = 1048576;
    std::uint32_t maxColumn = 16384;
    std::uint32_t rowLimit = 0; // rows read (0 = all)
    std::uint64_t maxPartSize = 1024ull * 1024 * 1024;
    MemoryBudget budget;
    std::string sheetName;
    StringPool strings;
    // xlsx: the shared texts; a cell refers to one with kSharedBit set in str.
    StringPool shared;
    std::vector<Cell> cells;
    // rowStart[r] is the first cell of row r or later (filled by finish()).
    std::vector<std::uint32_t> rowStart;

    static constexpr std::uint32_t kSharedBit = 0x80000000u;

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
        budget.reserve(cells, 1);
    }
    std::uint32_t addString(std::string_view s) { return strings.add(s, budget); }
    void addNumber(std::uint32_t r, std::uint32_t c, double v) { push(r, c, Kind::Number).number = v; }
    void addDate(std::uint32_t r, std::uint32_t c, double v) { push(r, c, Kind::Date).number = v; }
    void addCurrency(std::uint32_t r, std::uint32_t c, std::int64_t v) {
        push(r, c, Kind::Currency).currency = v;
    }
    void addBool(std::uint32_t r, std::uint32_t c, bool v) { push(r, c, Kind::Bool).truth = v; }
    void addStringRef(std::uint32_t r, std::uint32_t c, std::uint32_t s) { push(r, c, Kind::Text).str = s; }
    void addText(std::uint32_t r, std::uint32_t c, std::string_view s) { addStringRef(r, c, addString(s)); }
    void addErrorRef(std::uint32_t r, std::uint32_t c, std::uint32_t s) { push(r, c, Kind::Error).str = s; }
    void addError(std::uint32_t r, std::uint32_t c, std::string_view code) {
        addErrorRef(r, c, errorString(code));
    }
    // The stored text of an error code: each code is stored once.
    std::uint32_t errorString(std::string_view code);

    // Sorts the cells by row and column; of two cells at one address the later wins.
    void finish();
    CellValue value(const Cell& c) const;

private:
    Cell& push(std::uint32_t r, std::uint32_t c, Kind k) {
        reserveCell();
        Cell& cell = cells.emplace_back();
        cell.key = key(r, c);
        cell.kind = k;
        cell.seq = std::uint32_t(cells.size() - 1);
        return cell;
    }
    std::vector<std::pair<std::string, std::uint32_t>> errorCodes_;
};

// Date values of a number cell: the serial of the workbook's date system to
// days since 1899-12-30. Serials 1..59 of the 1900 system sit one day off
// (the system counts a 29 February 1900 that never was). A serial below 1 is
// a time of day alone in either system.
double serialToDate(double serial, bool date1904);

// Date values run from the year 100 to the end of 9999; a number outside
// that range cannot be a date and stays a number.
inline bool dateInRange(double days) {
    return days >= -657434.0 && days < 2958466.0;
}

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
