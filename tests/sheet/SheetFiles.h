#pragma once

// Writers of small workbooks for the reader's tests: xlsx and ods from XML
// text (zipped with libzip), xls (BIFF8 or BIFF5) record by record in a
// compound file written by libgsf.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sheettest {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip archive with these entries (deflated unless `store`).
void writeZip(const std::string& path, const Entries& entries, bool store = false);

// A zip entry made of `head`, then `unit` `count` times, then `tail`. It is
// deflated without being held whole: one deflated block of the repeated unit
// is written again and again, so that a part of a gigabyte takes a megabyte
// of file and a moment to write. The whole entry must stay below 4 GiB.
struct RepeatedEntry {
    std::string name;
    std::string head;
    std::string unit;
    std::uint64_t count = 0;
    std::string tail;
};
void writeRepeatedZip(const std::string& path, const std::vector<RepeatedEntry>& entries);

// A minimal xlsx. Each sheet is given by the inner XML of its sheetData.
struct Xlsx {
    std::vector<std::pair<std::string, std::string>> sheets; // name, rows
    int activeTab = -1;                                      // -1: no bookViews
    std::vector<std::string> shared;                         // <si> inner XML
    std::vector<std::pair<int, std::string>> numFmts;        // id, code (XML-escaped)
    std::vector<int> xfNumFmt{0};                            // cellXfs in order
    bool date1904 = false;
    // Strict OOXML namespaces with an "x:" prefix on every element.
    bool strict = false;
    // The workbook part lives here (named by the package relationships).
    std::string workbookPath = "xl/workbook.xml";
    Entries extra; // more entries (replace generated ones of the same name)

    Entries entries() const;
    void write(const std::string& path) const { writeZip(path, entries()); }
};

// A minimal ods: `tables` is the XML of the table:table elements.
void writeOds(const std::string& path, const std::string& tables, const std::string& activeTable = {});

// xls records.
class Xls {
public:
    explicit Xls(bool biff8 = true) : biff8_(biff8) {}

    bool biff8() const { return biff8_; }
    int codePage = 1251; // written for BIFF5
    bool date1904 = false;
    int activeTab = 0;
    bool encrypted = false;                                     // writes a FILEPASS record
    std::vector<std::pair<std::uint16_t, std::string>> formats; // id, code
    std::vector<std::uint16_t> xfFormats{0};                    // XF records in order
    std::vector<std::string> sst;                               // UTF-8 texts
    // Splits the SST into records of at most this many bytes (CONTINUE).
    std::size_t sstRecordLimit = 8224;

    struct Sheet {
        std::string name;
        std::string records; // cell records, between BOF and EOF
        std::uint8_t type = 0;
    };
    std::vector<Sheet> sheets;
    Sheet& addSheet(const std::string& name) {
        sheets.push_back({name, {}, 0});
        return sheets.back();
    }

    // Cell records (row and column from 1).
    std::string number(int row, int col, double v, int xf = 0) const;
    std::string rk(int row, int col, std::uint32_t rk, int xf = 0) const;
    std::string mulrk(int row, int firstCol, const std::vector<std::uint32_t>& rks, int xf = 0) const;
    std::string labelSst(int row, int col, std::uint32_t index, int xf = 0) const;
    std::string label(int row, int col, const std::string& utf8, int xf = 0) const;
    std::string boolErr(int row, int col, std::uint8_t value, bool isError, int xf = 0) const;
    // A formula whose cached result is a number, a text (STRING record
    // follows), a truth value, an error or the empty text.
    std::string formulaNumber(int row, int col, double v, int xf = 0) const;
    std::string formulaText(int row, int col, const std::string& utf8) const;
    std::string formulaBool(int row, int col, bool v) const;
    std::string formulaError(int row, int col, std::uint8_t code) const;
    std::string formulaEmptyText(int row, int col) const;
    static std::string record(std::uint16_t type, const std::string& body);

    // The workbook stream.
    std::string stream() const;
    // A compound file holding the stream (named Workbook for BIFF8, Book for BIFF5).
    void write(const std::string& path) const;
    // A compound file with any streams.
    static void writeCompound(const std::string& path, const Entries& streams);

private:
    std::string text16(const std::string& utf8, bool countByte) const;
    std::string cell(std::uint16_t type, int row, int col, int xf, const std::string& rest) const;
    bool biff8_;
};

// UTF-8 to UTF-16 code units.
std::u16string utf16(const std::string& utf8);

} // namespace sheettest

namespace sheettest {

// One cell of a grid workbook: empty (the default), a text (an empty text is
// not an empty cell), a number or an error value.
struct Cell {
    enum Kind { Empty, Text, Number, Error } kind = Empty;
    std::string text;
    double number = 0;
    Cell() = default;
    Cell(const char* t) : kind(Text), text(t) {}
    Cell(std::string t) : kind(Text), text(std::move(t)) {}
    static Cell num(double v) {
        Cell c;
        c.kind = Number;
        c.number = v;
        return c;
    }
    static Cell error(std::string code) {
        Cell c;
        c.kind = Error;
        c.text = std::move(code);
        return c;
    }
};
// Rows from row 1, cells from column 1.
using Grid = std::vector<std::vector<Cell>>;

// An xlsx of one sheet holding the grid (texts inline, XML-escaped here).
void writeGridXlsx(const std::string& path, const Grid& rows);

} // namespace sheettest
