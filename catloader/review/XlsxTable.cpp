/*
 * Writes the table with libxlsxwriter: the titles in bold on the first sheet row and each data row
 * one row below its index, stopping at the first write error. Once the workbook is created it is
 * closed on every path, and the result is empty on success, else a Russian reason.
 */
#include "review/XlsxTable.h"

#include <xlsxwriter.h>

#include <charconv>
#include <cstdint>

namespace catloader::review {

namespace {

// An xlsx cell holds no control character other than tab and line breaks.
std::string cellText(const std::string& s) {
    // Bytes below 32 other than tab, CR and LF become a space, so the length is unchanged and
    // UTF-8 multibyte sequences, whose bytes are all 128 or more, are left as they are.
    std::string out = s;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') c = ' ';
    return out;
}

// Only an optional minus sign and digits that fit int64 qualify: "-42" gives -42, while "12.0",
// "+5" or " 7" return false and are written as text.
bool wholeNumber(const std::string& s, double& value) {
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return false;
    value = double(n);
    return true;
}

} // namespace

std::string writeXlsxTable(const std::string& path, const XlsxTable& table) {
    lxw_workbook_options options{};
    // Constant-memory mode needs rows in increasing order, which is why the titles go first and
    // the rows follow by index.
    options.constant_memory = LXW_TRUE; // rows are written in order: one row is held at a time
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    if (!book) return "не удалось создать файл";
    lxw_worksheet* sheet =
        workbook_add_worksheet(book, table.sheetName.empty() ? nullptr : table.sheetName.c_str());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_error err = LXW_NO_ERROR;
    for (std::size_t c = 0; c < table.titles.size() && !err; ++c)
        err = worksheet_write_string(sheet, 0, lxw_col_t(c), cellText(table.titles[c]).c_str(), bold);
    for (std::size_t r = 0; r < table.rows.size() && !err; ++r) {
        const auto& row = table.rows[r];
        for (std::size_t c = 0; c < row.size() && !err; ++c) {
            double number = 0;
            if (row[c].empty()) continue;
            // Columns past the end of numberColumns are always written as text.
            if (c < table.numberColumns.size() && table.numberColumns[c] && wholeNumber(row[c], number))
                err = worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), number, nullptr);
            else
                err = worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), cellText(row[c]).c_str(),
                                             nullptr);
        }
    }
    // The filter spans the title row to row rows.size(), the last data row; without titles the
    // last column index would wrap.
    if (!err && !table.titles.empty())
        worksheet_autofilter(sheet, 0, 0, lxw_row_t(table.rows.size()), lxw_col_t(table.titles.size() - 1));
    const lxw_error closed = workbook_close(book);
    if (err) return std::string("ошибка записи: ") + lxw_strerror(err);
    if (closed) return std::string("не удалось записать файл: ") + lxw_strerror(closed);
    return {};
}

} // namespace catloader::review
