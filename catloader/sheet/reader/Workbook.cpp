/*
 * Holds the out-of-line parts of MemoryBudget and SheetData, and the Workbook that uses them. open
 * sniffs the first bytes of the file, hands it to the zip, compound-file or separated-values
 * loader, and then calls finish. finish sorts the cells, drops overwritten ones and builds
 * rowStart, so cell() can look up a single row with a binary search. The order is fixed: loader,
 * then finish, then queries. All accessors go through need, so after close() or a move they throw.
 */
#include "reader/Workbook.h"

#include "reader/Csv.h"
#include "reader/SheetData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace sheet {

// ---- SheetData -------------------------------------------------------------

void MemoryBudget::exceeded() const {
    throw OpenError("The workbook is too large to be read: holding it would take more than " +
                    std::to_string(limit_ >> 20) + " MiB of memory");
}

// Codes of up to 32 bytes are shared through a linear scan of at most 32 kept entries. Once 32
// distinct codes are kept, each new code is stored again every time it occurs.
std::uint32_t SheetData::errorString(std::string_view code) {
    // Error codes are a handful of short texts; anything else is stored as
    // it comes.
    constexpr std::size_t kKept = 32, kLongest = 32;
    if (code.size() > kLongest) return addString(code);
    for (const auto& [text, index] : errorCodes_)
        if (text == code) return index;
    const std::uint32_t index = addString(code);
    if (errorCodes_.size() < kKept) errorCodes_.emplace_back(std::string(code), index);
    return index;
}

void SheetData::finish() {
    // The sort is skipped when the loader wrote the cells in key order. Equal keys are then
    // already in push order, which is seq order.
    const auto byKey = [](const Cell& a, const Cell& b) { return a.key < b.key; };
    // In place: the order of reading decides between two cells at one address.
    if (!std::is_sorted(cells.begin(), cells.end(), byKey))
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.key < b.key || (a.key == b.key && a.seq < b.seq);
        });
    // Of two cells at one address keep the later.
    std::size_t out = 0;
    // Because of the sort, equal keys sit next to each other with the later read last. Example:
    // keys A (seq 0), A (seq 3), B become A (seq 3), B.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (out > 0 && cells[out - 1].key == cells[i].key)
            cells[out - 1] = cells[i];
        else
            cells[out++] = cells[i];
    }
    // The room left for growth is kept: it was never written, so it takes
    // no memory, while giving it back would copy every cell.
    cells.resize(out);
    // The cells are sorted, so the last cell has the highest row. There are lastRow + 2 entries so
    // that rowStart[r + 1] exists for every row up to lastRow. Example: cells r1c1, r1c2, r3c5
    // give rowStart = 0, 0, 2, 2, 3, and row 2 is the empty range [2, 2).
    const std::uint32_t lastRow = cells.empty() ? 0 : std::uint32_t(cells.back().key >> 32);
    // The budget is charged before rowStart is allocated, so an oversized index throws instead of
    // being built.
    budget.charge((std::uint64_t(lastRow) + 2) * sizeof(std::uint32_t));
    rowStart.assign(std::size_t(lastRow) + 2, 0);
    std::size_t i = 0;
    for (std::uint32_t r = 0; r <= lastRow + 1; ++r) {
        while (i < cells.size() && (cells[i].key >> 32) < r)
            ++i;
        rowStart[r] = std::uint32_t(i);
    }
}

CellValue SheetData::value(const Cell& c) const {
    auto text = [&]() {
        // The flag bit chooses the shared pool; the rest of str is the index in that pool.
        return std::string(c.str & kSharedBit ? shared[c.str & ~kSharedBit] : strings[c.str]);
    };
    switch (c.kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return CellValue::makeText(text());
    case Kind::Number:
        return CellValue::makeNumber(c.number);
    case Kind::Currency:
        return CellValue::makeCurrency(c.currency);
    case Kind::Date:
        return CellValue::makeDate(c.number);
    case Kind::Bool:
        return CellValue::makeBool(c.truth);
    case Kind::Error:
        return CellValue::makeError(text());
    }
    // Reached only by a kind value outside the enumeration, which reads as empty.
    return {};
}

// ---- opening -----------------------------------------------------------------

namespace {

enum class Container { Zip, Compound, Unknown };

// Fails with OpenError for an empty path, a missing or unreadable file, a folder or an empty file;
// otherwise it reads at most 8 bytes.
Container sniff(const std::string& path) {
    if (path.empty()) throw OpenError("No workbook file is given");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw OpenError("The workbook file does not exist: " + path);
        throw OpenError("The workbook file cannot be read: " + path + " (" + std::strerror(errno) + ")");
    }
    if (S_ISDIR(st.st_mode)) throw OpenError("The workbook path names a folder, not a file: " + path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw OpenError("The workbook file cannot be read: " + path + " (" + std::strerror(errno) + ")");
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    const bool readError = std::ferror(f);
    std::fclose(f);
    if (readError) throw OpenError("The workbook file cannot be read: " + path);
    // An empty file is refused here, even one named .csv.
    if (got == 0) throw OpenError("The workbook file is empty: " + path);
    static const unsigned char cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // A zip is recognised by "PK" followed by one of three byte pairs.
    if (got >= 4 && head[0] == 'P' && head[1] == 'K' &&
        ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8)))
        return Container::Zip;
    // A compound file needs all eight signature bytes, so a shorter file is never taken for one.
    if (got == 8 && std::memcmp(head, cfb, 8) == 0) return Container::Compound;
    return Container::Unknown;
}

// Named .csv or .txt, in any case.
bool separatedValuesName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder. "dir.v/file" has no extension, while
    // "a/b.TXT" and ".csv" both count.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "csv" || ext == "txt";
}

} // namespace

Workbook Workbook::open(const std::string& path, const OpenOptions& options) {
    auto data = std::make_unique<SheetData>();
    data->rowLimit = options.maxRows;
    data->maxPartSize = options.maxPartSize;
    // The budget is replaced before loading, so every charge the loader makes is counted against
    // options.maxMemory.
    data->budget = MemoryBudget(options.maxMemory);
    switch (sniff(path)) {
    case Container::Zip: {
        loadZip(path, *data);
        break;
    }
    case Container::Compound:
        loadXls(path, *data);
        break;
    case Container::Unknown:
        if (separatedValuesName(path)) {
            loadCsv(path, *data);
            break;
        }
        throw OpenError("The file is not a workbook of a known format (xlsx, xls, ods, csv): " + path);
    }
    // finish must run after loading: cell() relies on the sorted cells and on rowStart.
    data->finish();
    return Workbook(std::move(data));
}

Workbook::Workbook(std::unique_ptr<SheetData> data) : data_(std::move(data)) {}
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

void Workbook::close() {
    data_.reset();
}

static const SheetData& need(const std::unique_ptr<SheetData>& d) {
    if (!d) throw Error("The workbook is closed");
    return *d;
}

CellValue Workbook::cell(std::int64_t row, std::int64_t column) const {
    const SheetData& d = need(data_);
    if (row < 1 || column < 1 || row > d.maxRow || column > d.maxColumn)
        throw AddressError("There is no cell at row " + std::to_string(row) + ", column " +
                           std::to_string(column) + ": rows run from 1 to " + std::to_string(d.maxRow) +
                           " and columns from 1 to " + std::to_string(d.maxColumn));
    // A row past the last stored one has no entry in rowStart and reads as empty. That includes
    // rows cut off by maxRows.
    if (std::size_t(row) + 1 >= d.rowStart.size()) return {};
    const std::uint64_t k = SheetData::key(std::uint32_t(row), std::uint32_t(column));
    // The search covers only this row's cells, found through rowStart.
    const auto first = d.cells.begin() + d.rowStart[std::size_t(row)];
    const auto last = d.cells.begin() + d.rowStart[std::size_t(row) + 1];
    const auto it =
        std::lower_bound(first, last, k, [](const Cell& c, std::uint64_t key) { return c.key < key; });
    if (it == last || it->key != k) return {};
    return d.value(*it);
}

void Workbook::forEachCell(
    const std::function<void(std::uint32_t, std::uint32_t, const CellValue&)>& fn) const {
    const SheetData& d = need(data_);
    // The cells are sorted after finish, so the calls come in row then column order, with one call
    // per address.
    for (const Cell& c : d.cells)
        fn(std::uint32_t(c.key >> 32), std::uint32_t(c.key), d.value(c));
}

Format Workbook::format() const {
    return need(data_).format;
}
std::uint32_t Workbook::maxRow() const {
    return need(data_).maxRow;
}
std::uint32_t Workbook::maxColumn() const {
    return need(data_).maxColumn;
}
const std::string& Workbook::sheetName() const {
    return need(data_).sheetName;
}

} // namespace sheet
