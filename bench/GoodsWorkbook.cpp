/*
 * Builds a synthetic goods catalogue as a minimal xlsx package: `generate` first fills a
 * shared-strings document and a worksheet document as in-memory XML strings, then zips them with
 * fixed workbook, relationship and style parts through libzip. Cells refer to shared texts by
 * their zero-based index, in the order `addString` returned them, so the strings and the sheet
 * must be built in the same pass. Numeric cells pick a currency or date format through the style
 * index that points into the fixed `cellXfs` list. Any libzip failure ends the process with exit
 * code 1.
 */
#include "GoodsWorkbook.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace benchfiles {

namespace {

// Gives a single letter 'A' + c - 1, so it covers only columns 1 to 26; for example c = 1 gives
// "A" and c = 12 gives "L".
std::string colName(int c) {
    return std::string(1, char('A' + c - 1));
}

void add(zip_t* z, const char* name, const std::string& content) {
    // At least one byte is allocated, so that empty content still has a buffer; the last argument
    // of zip_source_buffer, 1, hands the buffer to libzip, which frees it.
    char* copy = static_cast<char*>(std::malloc(content.size() ? content.size() : 1));
    std::copy(content.begin(), content.end(), copy);
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
    // ZIP_FL_OVERWRITE replaces an entry of the same name rather than failing.
    if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        std::cerr << "cannot add " << name << "\n";
        std::exit(1);
    }
}

} // namespace

// The caller's rows count includes the header row, so data rows run from 2 to rows; columns is
// read as an index into the 12 headers.
std::size_t generate(const std::string& path, int rows, int columns) {
    static const char* units[] = {"шт", "кг", "упак", "л", "м", "компл"};
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    std::size_t count = 0;
    // Appends one `<si>` and returns its zero-based index without looking for duplicates; units,
    // headers and groups are added once and reused, while per-row texts add a new entry on every
    // call.
    auto addString = [&](const std::string& s) {
        sst += "<si><t>" + s + "</t></si>";
        return count++;
    };
    // The six units take shared indexes 0 to 5, the headers follow from 6, and the groups come
    // after them.
    std::vector<std::size_t> unitIdx;
    for (const char* u : units)
        unitIdx.push_back(addString(u));
    static const char* headers[] = {"Наименование", "Ед. изм.", "Цена",       "Штрихкод",
                                    "Количество",   "Дата",     "Примечание", "Артикул",
                                    "Группа",       "Гарантия", "Цена опт",   "Комментарий"};
    std::vector<std::size_t> heads;
    for (int c = 0; c < columns; ++c)
        heads.push_back(addString(headers[c]));
    static const char* groups[] = {"Бытовая химия", "Продукты", "Инструменты", "Канцтовары", "Посуда"};
    std::vector<std::size_t> groupIdx;
    // Group texts are added only when column 9 exists, which is also the only case where
    // `groupIdx` is read.
    if (columns >= 9)
        for (const char* g : groups)
            groupIdx.push_back(addString(g));

    std::string sheet;
    // This reserves about 330 bytes per row to avoid repeated growth of a sheet that can run to
    // tens of megabytes.
    sheet.reserve(std::size_t(rows) * 330);
    sheet += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<dimension ref=\"A1:" +
             colName(columns) + std::to_string(rows) + "\"/><sheetData>";
    // A cell with t="s" holds a shared-string index instead of a value.
    auto cellS = [&](int r, int c, std::size_t s) {
        sheet +=
            "<c r=\"" + colName(c) + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(s) + "</v></c>";
    };
    // Style 1 selects the second xf (numFmt 164, currency), style 2 the third (built-in numFmtId
    // 14, a date); 0 leaves out the s attribute, which means the default xf.
    auto cellN = [&](int r, int c, const std::string& v, int style) {
        sheet += "<c r=\"" + colName(c) + std::to_string(r) + "\"";
        if (style) sheet += " s=\"" + std::to_string(style) + "\"";
        sheet += "><v>" + v + "</v></c>";
    };
    sheet += "<row r=\"1\">";
    for (int c = 1; c <= columns; ++c)
        cellS(1, c, heads[std::size_t(c - 1)]);
    sheet += "</row>";
    for (int r = 2; r <= rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        cellS(r, 1,
              addString("Товар номер " + std::to_string(r) + " модель X" + std::to_string(r * 7 % 1000)));
        // The unit cycles with the row: r = 2 gives index 2, r = 6 gives index 0.
        cellS(r, 2, unitIdx[std::size_t(r) % 6]);
        // For r = 12345 this gives "2345.45"; the decimal part is not padded, so r = 105 gives
        // "105.5".
        cellN(r, 3, std::to_string(r % 5000) + "." + std::to_string(r % 100), 1);
        // For r = 2 this gives 4600000000002, a 13-digit barcode stored as a number, not as text.
        cellN(r, 4, std::to_string(4600000000000LL + r), 0);
        cellN(r, 5, std::to_string(r % 977), 0);
        // This writes a date serial between 40000 and 48999 that shows as a date through style 2.
        cellN(r, 6, std::to_string(40000 + r % 9000), 2);
        cellS(r, 7,
              addString("Подробное описание товара номер " + std::to_string(r) +
                        ": размер, цвет, материал, страна происхождения и прочие сведения"));
        if (columns >= 8) cellS(r, 8, addString("ART-" + std::to_string(100000 + r)));
        if (columns >= 9) cellS(r, 9, groupIdx[std::size_t(r) % 5]);
        if (columns >= 10) cellN(r, 10, std::to_string(r % 37), 0);
        if (columns >= 11) cellN(r, 11, std::to_string(r % 4000) + "." + std::to_string(r % 97), 1);
        if (columns >= 12)
            cellS(r, 12, addString("Поставка " + std::to_string(r % 250) + ", партия " + std::to_string(r)));
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    sst += "</sst>";

    int err = 0;
    // ZIP_TRUNCATE empties an existing file at the path instead of merging entries into it.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::cerr << "cannot create " << path << "\n";
        std::exit(1);
    }
    add(z, "[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    add(z, "_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add(z, "xl/workbook.xml",
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships\"><bookViews><workbookView/>"
        "</bookViews><sheets><sheet name=\"Goods\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add(z, "xl/_rels/workbook.xml.rels",
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "styles\" Target=\"styles.xml\"/></Relationships>");
    add(z, "xl/styles.xml",
        "<?xml version=\"1.0\"?><styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\\ &quot;₽&quot;\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs>"
        "</styleSheet>");
    add(z, "xl/sharedStrings.xml", sst);
    add(z, "xl/worksheets/sheet1.xml", sheet);
    // libzip writes the archive only on close, so a write failure surfaces here and not in `add`.
    if (zip_close(z) < 0) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
    // The result is the byte length of the uncompressed sheet XML, not the file size.
    return sheet.size();
}

} // namespace benchfiles
