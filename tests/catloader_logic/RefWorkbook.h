/*
 * Turns rows of cells into an xlsx workbook for tests. Each Cell is empty, text, a number or an
 * error code, and T, N and E build them. sheetRows writes the rows as sheetData XML with A1-style
 * references. writeXlsx hands that XML to sheettest::Xlsx as its only sheet and writes the file to
 * the given path.
 */
#pragma once

// Workbooks of plain rows for the reference-book tests and benchmark: texts
// (inline, blanks kept), numbers, error values and empty cells, written as
// xlsx.

#include "SheetFiles.h"

#include <charconv>
#include <string>
#include <vector>

namespace reftest {

struct Cell {
    enum Kind { Empty, Text, Number, Error } kind = Empty;
    std::string text; // the text, or the error's code
    double number = 0;
};
inline Cell T(std::string s) { return {Cell::Text, std::move(s), 0}; }
inline Cell N(double v) { return {Cell::Number, {}, v}; }
inline Cell E(std::string code) { return {Cell::Error, std::move(code), 0}; }
using Cells = std::vector<Cell>;

// Escapes only &, <, > and the double quote, enough for element text and quoted attributes; every
// other byte, including UTF-8, is copied unchanged.
inline std::string xmlEscaped(const std::string& s) {
    std::string r;
    for (const char c : s) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        default: r += c;
        }
    }
    return r;
}

// The sheetData of the rows (row 1 first; at most 26 columns).
inline std::string sheetRows(const std::vector<Cells>& rows) {
    std::string xml;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string rowNo = std::to_string(r + 1);
        xml += "<row r=\"" + rowNo + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            // The column letter is 'A' plus the index, so the third cell of row 4 gets "C4".
            const std::string ref = std::string(1, char('A' + c)) + rowNo;
            switch (cell.kind) {
            // An empty cell writes no element, but the next cell still takes its own column
            // letter.
            case Cell::Empty: break;
            case Cell::Text:
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlEscaped(cell.text) +
                       "</t></is></c>";
                break;
            case Cell::Number: {
                char buf[32];
                // Without a format, to_chars writes the shortest text that reads back as the same
                // double, e.g. 12.5 gives "12.5".
                const auto end = std::to_chars(buf, buf + sizeof buf, cell.number).ptr;
                xml += "<c r=\"" + ref + "\"><v>" + std::string(buf, end) + "</v></c>";
                break;
            }
            case Cell::Error: xml += "<c r=\"" + ref + "\" t=\"e\"><v>" + xmlEscaped(cell.text) + "</v></c>"; break;
            }
        }
        xml += "</row>";
    }
    return xml;
}

inline void writeXlsx(const std::string& path, const std::vector<Cells>& rows) {
    sheettest::Xlsx x;
    x.sheets = {{"Лист1", sheetRows(rows)}};
    x.write(path);
}

} // namespace reftest
