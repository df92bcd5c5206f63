/*
 * Builds spreadsheet test files on disk: plain zip archives through libzip, hand-assembled zips
 * whose deflate data repeats one compressed block many times, xlsx packages, ods archives, and
 * BIFF5 or BIFF8 xls workbooks stored in an OLE compound file through libgsf. Xlsx::entries turns
 * its fields into a sorted list of package parts, which Xlsx::write then puts on disk;
 * writeGridXlsx fills an Xlsx from a grid of cells. For xls, the per-cell helpers return finished
 * record strings, stream() joins the globals substream, the shared string table and the sheet
 * substreams with their computed offsets, and write() stores the result as the single compound
 * stream.
 */
#include "SheetFiles.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <iconv.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace sheettest {

// Adds each entry in order; ZIP_FL_OVERWRITE makes a later entry with a repeated name replace the
// earlier one, and nothing reaches the disk until zip_close succeeds.
void writeZip(const std::string& path, const Entries& entries, bool store) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : entries) {
        // One extra byte keeps the request nonzero for empty content; with the last argument 1,
        // libzip takes ownership of the buffer and frees it.
        void* copy = std::malloc(content.size() + 1);
        std::memcpy(copy, content.data(), content.size());
        zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
        const zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (i < 0) throw std::runtime_error("cannot add " + name);
        // Storing without compression is applied per entry, so it covers every entry when
        // requested.
        if (store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) < 0) throw std::runtime_error("cannot write " + path);
}

namespace {

// Raw deflate of `data`, ended by a full flush (so that the next block may
// follow without any history) or, when `last`, as the final block.
std::string deflateBlock(const std::string& data, bool last) {
    z_stream z{};
    // A window of -15 gives raw deflate with no zlib header or trailer, as a zip entry needs.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound plus slack for the flush marker lets one deflate call take all input; the
    // avail_in check after the call confirms that it did.
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // Z_FULL_FLUSH returns Z_OK and ends byte-aligned with reset history, so identical non-final
    // blocks can be written back to back and each decodes alone.
    const int rc = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
    if (rc != (last ? Z_STREAM_END : Z_OK) || z.avail_in != 0) throw std::runtime_error("deflate failed");
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Little-endian 16-bit field; only the low 16 bits of v are kept.
void put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Little-endian 32-bit field; only the low 32 bits of v are written.
void put32(std::string& s, std::uint64_t v) {
    put16(s, unsigned(v & 0xFFFF));
    put16(s, unsigned((v >> 16) & 0xFFFF));
}

} // namespace

// Each entry's data is the deflated head, then one precompressed chunk block written `chunks`
// times, then a final block of the leftover units and the tail. This lets huge entries be built
// without holding their uncompressed content. Local headers and data go out first; the central
// directory and end record follow once every offset is known.
void writeRepeatedZip(const std::string& path, const std::vector<RepeatedEntry>& entries) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path);
    auto write = [&](const std::string& s) {
        if (std::fwrite(s.data(), 1, s.size(), f) != s.size())
            throw std::runtime_error("cannot write " + path);
    };
    std::uint64_t offset = 0;
    std::string central;
    for (const RepeatedEntry& e : entries) {
        // About a mebibyte of units makes one block.
        const std::uint64_t perChunk =
            e.unit.empty() ? 1 : std::max<std::uint64_t>(1, (1u << 20) / e.unit.size());
        std::string chunk;
        // The chunk holds at most `count` units; when count is below perChunk, chunks becomes 0
        // and the chunk is never written.
        for (std::uint64_t i = 0; i < std::min(perChunk, e.count); ++i)
            chunk += e.unit;
        // Continuing the example, count 25000 gives 2 chunks, and the rest loop below adds the
        // remaining 25000 - 20970 = 4030 units.
        const std::uint64_t chunks = e.unit.empty() ? 0 : e.count / perChunk;
        std::string rest;
        for (std::uint64_t i = chunks * perChunk; i < e.count && !e.unit.empty(); ++i)
            rest += e.unit;
        // With an empty unit, `rest` is just the tail and no chunk block is made.
        rest += e.tail;
        const std::string headBlock = deflateBlock(e.head, false);
        const std::string chunkBlock = chunks ? deflateBlock(chunk, false) : std::string();
        const std::string lastBlock = deflateBlock(rest, true);
        const std::uint64_t size = e.head.size() + e.unit.size() * e.count + e.tail.size();
        const std::uint64_t packed = headBlock.size() + chunkBlock.size() * chunks + lastBlock.size();
        // Only 32-bit size and offset fields are written (no zip64 records), so both sizes must
        // fit in them.
        if (size >= 0xFFFFFFFFull || packed >= 0xFFFFFFFFull)
            throw std::runtime_error("a repeated zip entry must stay below 4 GiB");
        // The CRC of the whole uncompressed content is assembled with crc32_combine, once per
        // chunk repetition and once for the rest, without concatenating the data.
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.head.data()), uInt(e.head.size()));
        const uLong chunkCrc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
        for (std::uint64_t i = 0; i < chunks; ++i)
            crc = crc32_combine(crc, chunkCrc, z_off_t(chunk.size()));
        crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), uInt(rest.size())),
                            z_off_t(rest.size()));
        // Builds the local header or, with centralEntry, the central directory record for this
        // entry; both carry the same CRC and sizes.
        auto header = [&](std::string& s, bool centralEntry) {
            put32(s, centralEntry ? 0x02014b50 : 0x04034b50);
            // Only the central record has a "version made by" field, written ahead of "version
            // needed".
            if (centralEntry) put16(s, 20);
            put16(s, 20);   // version needed
            put16(s, 0);    // flags
            put16(s, 8);    // deflated
            put16(s, 0);    // time
            put16(s, 0x21); // date
            put32(s, crc);
            put32(s, packed);
            put32(s, size);
            put16(s, unsigned(e.name.size()));
            // No extra field is written.
            put16(s, 0);
            if (centralEntry) {
                put16(s, 0); // comment
                put16(s, 0); // disk
                put16(s, 0); // internal attributes
                put32(s, 0); // external attributes
                // `offset` has not yet been advanced for this entry, so it is where this entry's
                // local header starts.
                put32(s, offset);
            }
            s += e.name;
        };
        std::string local;
        header(local, false);
        header(central, true);
        write(local);
        write(headBlock);
        for (std::uint64_t i = 0; i < chunks; ++i)
            write(chunkBlock);
        write(lastBlock);
        // After the last entry `offset` is the start of the central directory, which the end
        // record points to.
        offset += local.size() + packed;
        if (offset >= 0xFFFFFFFFull) throw std::runtime_error("a repeated zip must stay below 4 GiB");
    }
    std::string end;
    // End-of-central-directory record: disk numbers 0, entry counts for this disk and in total,
    // directory size and offset, and no comment.
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, unsigned(entries.size()));
    put16(end, unsigned(entries.size()));
    put32(end, central.size());
    put32(end, offset);
    put16(end, 0);
    write(central);
    write(end);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
}

// ---- xlsx ------------------------------------------------------------------------

Entries Xlsx::entries() const {
    // `strict` selects the ISO strict namespaces and puts an "x:" prefix on every SpreadsheetML
    // element, bound by xmlns:x; otherwise the transitional namespace is the default namespace and
    // elements have no prefix.
    const std::string mainNs = strict ? "http://purl.oclc.org/ooxml/spreadsheetml/main"
                                      : "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relNs = strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships"
                                     : "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string x = strict ? "x:" : "";
    const std::string xmlns = strict ? "xmlns:x=\"" + mainNs + "\"" : "xmlns=\"" + mainNs + "\"";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string pkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";

    // Keyed by path, so the entries come out sorted by name, and a later assignment (such as from
    // `extra`) replaces a generated part.
    std::map<std::string, std::string> files;
    files["[Content_Types].xml"] =
        head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    files["_rels/.rels"] = head + "<Relationships xmlns=\"" + pkgRel +
                           "\"><Relationship Id=\"rId1\" Type=\"" + relNs + "/officeDocument\" Target=\"" +
                           workbookPath + "\"/></Relationships>";
    // For "xl/workbook.xml", dir is "xl/" and file is "workbook.xml", so the workbook rels go to
    // "xl/_rels/workbook.xml.rels"; with no slash, dir is empty.
    const auto slash = workbookPath.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : workbookPath.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? workbookPath : workbookPath.substr(slash + 1);

    std::string wb = head + "<" + x + "workbook " + xmlns + " xmlns:r=\"" + relNs + "\">";
    if (date1904) wb += "<" + x + "workbookPr date1904=\"1\"/>";
    // A negative activeTab leaves out bookViews entirely.
    if (activeTab >= 0)
        wb += "<" + x + "bookViews><" + x + "workbookView activeTab=\"" + std::to_string(activeTab) +
              "\"/></" + x + "bookViews>";
    wb += "<" + x + "sheets>";
    std::string rels = head + "<Relationships xmlns=\"" + pkgRel + "\">";
    // Sheet i gets sheetId i+1 and relationship id "rIdS" i+1; its part lives under the workbook's
    // directory, matching the relative Target. The name and the sheetData content are inserted as
    // given, without escaping.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        wb +=
            "<" + x + "sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rIdS" + n + "\"/>";
        rels += "<Relationship Id=\"rIdS" + n + "\" Type=\"" + relNs +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        files[dir + "worksheets/sheet" + n + ".xml"] = head + "<" + x + "worksheet " + xmlns + "><" + x +
                                                       "sheetData>" + sheets[i].second + "</" + x +
                                                       "sheetData></" + x + "worksheet>";
    }
    wb += "</" + x + "sheets></" + x + "workbook>";
    // The shared strings and styles parts are always referenced and always written, even when
    // empty.
    rels += "<Relationship Id=\"rIdStr\" Type=\"" + relNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    rels += "<Relationship Id=\"rIdSty\" Type=\"" + relNs + "/styles\" Target=\"styles.xml\"/>";
    rels += "</Relationships>";
    files[workbookPath] = wb;
    files[dir + "_rels/" + file + ".rels"] = rels;

    std::string sst = head + "<" + x + "sst " + xmlns + ">";
    // Each `shared` item is the inner XML of one si element, inserted as given.
    for (const auto& si : shared)
        sst += "<" + x + "si>" + si + "</" + x + "si>";
    sst += "</" + x + "sst>";
    files[dir + "sharedStrings.xml"] = sst;

    std::string st = head + "<" + x + "styleSheet " + xmlns + ">";
    if (!numFmts.empty()) {
        st += "<" + x + "numFmts>";
        for (const auto& [id, code] : numFmts)
            st += "<" + x + "numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + code + "\"/>";
        st += "</" + x + "numFmts>";
    }
    st += "<" + x + "cellStyleXfs><" + x + "xf numFmtId=\"14\"/></" + x + "cellStyleXfs>";
    st += "<" + x + "cellXfs>";
    // One cellXfs entry per xfNumFmt item, so a cell style index s selects xfNumFmt[s] as its
    // number format.
    for (int id : xfNumFmt)
        st += "<" + x + "xf numFmtId=\"" + std::to_string(id) + "\"/>";
    st += "</" + x + "cellXfs></" + x + "styleSheet>";
    files[dir + "styles.xml"] = st;

    for (const auto& [name, content] : extra)
        files[name] = content;
    Entries out(files.begin(), files.end());
    return out;
}

// ---- ods -------------------------------------------------------------------------

void writeOds(const std::string& path, const std::string& tables, const std::string& activeTable) {
    // Namespace declarations shared by content.xml and settings.xml.
    const std::string ns =
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"";
    Entries e;
    // The mimetype entry comes first, and passing true to writeZip stores it, like every entry
    // here, uncompressed.
    e.emplace_back("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    e.emplace_back("content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content " +
                                      ns + "><office:body><office:spreadsheet>" + tables +
                                      "</office:spreadsheet></office:body></office:document-content>");
    // settings.xml is written only when a table name is given; that name becomes the ActiveTable
    // view setting, inserted without escaping.
    if (!activeTable.empty())
        e.emplace_back(
            "settings.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings " + ns +
                "><office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">" +
                activeTable +
                "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
                "</config:config-item-set></office:settings></office:document-settings>");
    writeZip(path, e, true);
}

// ---- xls -------------------------------------------------------------------------

std::u16string utf16(const std::string& utf8) {
    // Decodes UTF-8 by its lead byte alone; continuation bytes are not checked. Example: C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points above the BMP become surrogate pairs; for U+1F600, 0xF600 >> 10 = 0x3D gives
        // 0xD83D and 0xF600 & 0x3FF = 0x200 gives 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

namespace {

std::string le16(unsigned v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)};
}
std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// Copies the double's eight bytes in host byte order.
std::string f64(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

// Converts to the Windows code page named "CP<codePage>"; the output is trimmed to the bytes iconv
// actually wrote.
std::string toCodePage(const std::string& utf8, int codePage) {
    iconv_t cd = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error("no iconv for the code page");
    // Room for twice the input plus a little is left for the converted text.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Characters of a text: compressed (one byte each) when every unit fits.
std::string chars16(const std::u16string& u, bool& wide) {
    // The first pass decides the width for the whole text; for example, "é" (0xE9) stays one byte,
    // but any unit above 0xFF makes every unit two bytes.
    wide = false;
    for (char16_t c : u)
        if (c > 0xFF) wide = true;
    std::string s;
    for (char16_t c : u) {
        if (wide)
            s += le16(c);
        else
            s += char(c);
    }
    return s;
}

} // namespace

// A BIFF record is type, body length and body; the length keeps only the low 16 bits of the body
// size.
std::string Xls::record(std::uint16_t type, const std::string& body) {
    return le16(type) + le16(unsigned(body.size())) + body;
}

// BIFF5 text is code-page bytes counted in bytes; BIFF8 text is counted in UTF-16 units and
// followed by an option byte (1 for two-byte characters). countByte picks a one-byte count instead
// of a two-byte one.
std::string Xls::text16(const std::string& utf8, bool countByte) const {
    if (!biff8_) {
        const std::string b = toCodePage(utf8, codePage);
        return (countByte ? std::string(1, char(b.size())) : le16(unsigned(b.size()))) + b;
    }
    const std::u16string u = utf16(utf8);
    bool wide = false;
    const std::string c = chars16(u, wide);
    return (countByte ? std::string(1, char(u.size())) : le16(unsigned(u.size()))) + char(wide ? 1 : 0) + c;
}

// Rows and columns are taken 1-based and stored 0-based.
std::string Xls::cell(std::uint16_t type, int row, int col, int xf, const std::string& rest) const {
    return record(type, le16(unsigned(row - 1)) + le16(unsigned(col - 1)) + le16(unsigned(xf)) + rest);
}

std::string Xls::number(int row, int col, double v, int xf) const {
    return cell(0x0203, row, col, xf, f64(v));
}
// `v` must already be an encoded RK value; it is written unchanged.
std::string Xls::rk(int row, int col, std::uint32_t v, int xf) const {
    return cell(0x027E, row, col, xf, le32(v));
}
// Row, first column, one xf/RK pair per value, then the last column; firstCol 2 with three values
// stores 1 and then 3.
std::string Xls::mulrk(int row, int firstCol, const std::vector<std::uint32_t>& rks, int xf) const {
    std::string body = le16(unsigned(row - 1)) + le16(unsigned(firstCol - 1));
    for (std::uint32_t v : rks)
        body += le16(unsigned(xf)) + le32(v);
    body += le16(unsigned(firstCol - 1 + int(rks.size()) - 1));
    return record(0x00BD, body);
}
// `index` refers to a string's position in the shared string table built by stream().
std::string Xls::labelSst(int row, int col, std::uint32_t index, int xf) const {
    return cell(0x00FD, row, col, xf, le32(index));
}
std::string Xls::label(int row, int col, const std::string& utf8, int xf) const {
    return cell(0x0204, row, col, xf, text16(utf8, false));
}
std::string Xls::boolErr(int row, int col, std::uint8_t value, bool isError, int xf) const {
    return cell(0x0205, row, col, xf, std::string{char(value), char(isError ? 1 : 0)});
}
// The result is followed by option flags, a 32-bit field and a zero-length formula, so no parsed
// expression is stored.
static std::string formulaTail() {
    return le16(0) + le32(0) + le16(0);
} // flags, chn, empty formula
std::string Xls::formulaNumber(int row, int col, double v, int xf) const {
    return cell(0x0006, row, col, xf, f64(v) + formulaTail());
}
// A non-numeric cached formula result: a type byte (0 text, 1 bool, 2 error, 3 empty text), its
// value, and 0xFFFF in the last two bytes, which marks the eight bytes as not a double.
static std::string special(std::uint8_t type, std::uint8_t value) {
    return std::string{char(type), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
}
std::string Xls::formulaText(int row, int col, const std::string& utf8) const {
    // A text result needs a following STRING record that holds the cached text.
    return cell(0x0006, row, col, 0, special(0, 0) + formulaTail()) + record(0x0207, text16(utf8, false));
}
std::string Xls::formulaBool(int row, int col, bool v) const {
    return cell(0x0006, row, col, 0, special(1, v ? 1 : 0) + formulaTail());
}
std::string Xls::formulaError(int row, int col, std::uint8_t code) const {
    return cell(0x0006, row, col, 0, special(2, code) + formulaTail());
}
std::string Xls::formulaEmptyText(int row, int col) const {
    return cell(0x0006, row, col, 0, special(3, 0) + formulaTail());
}

std::string Xls::stream() const {
    // The BOF version is 0x0600 for BIFF8 or 0x0500 for BIFF5, and type 0x0005 marks the globals
    // substream; BIFF8 adds eight more bytes.
    const std::string bofGlobals = record(0x0809, le16(biff8_ ? 0x0600 : 0x0500) + le16(0x0005) + le32(0) +
                                                      (biff8_ ? le32(0) + le32(0) : std::string()));
    std::string globals;
    // When `encrypted`, a FILEPASS record with type 1 and a fixed 52-byte filler body is placed
    // first in the globals.
    if (encrypted) globals += record(0x002F, le16(1) + std::string(52, '\x11'));
    // CODEPAGE: BIFF8 always declares 1200 because its text is UTF-16; BIFF5 declares the code
    // page its text was converted to.
    globals += record(0x0042, le16(biff8_ ? 1200 : unsigned(codePage)));
    // WINDOW1, which carries the active sheet index.
    globals += record(0x003D, le16(0) + le16(0) + le16(0x4000) + le16(0x2000) + le16(0x38) +
                                  le16(unsigned(activeTab)) + le16(0) + le16(1) + le16(600));
    globals += record(0x0022, le16(date1904 ? 1 : 0));
    for (const auto& [id, code] : formats)
        globals += record(0x041E, le16(id) + text16(code, !biff8_));
    // One XF record per entry, with format index f and zero padding for the rest of the body (16
    // bytes in BIFF8, 12 in BIFF5).
    for (std::uint16_t f : xfFormats)
        globals += record(0x00E0, le16(0) + le16(f) + std::string(biff8_ ? 16 : 12, '\0'));

    // SST with CONTINUE records.
    std::string sstRecords;
    if (biff8_ && !sst.empty()) {
        // The SST body begins with the total and the unique string counts, both taken as
        // sst.size().
        std::vector<std::string> bodies{le32(std::uint32_t(sst.size())) + le32(std::uint32_t(sst.size()))};
        // Bytes still free in the record being filled, which is at most sstRecordLimit bytes long.
        auto room = [&]() { return sstRecordLimit - bodies.back().size(); };
        for (const std::string& s : sst) {
            const std::u16string u = utf16(s);
            bool wide = false;
            // Called only to learn whether the string needs two-byte characters.
            chars16(u, wide);
            // A string's three-byte header is never split; with fewer than four bytes free, a new
            // CONTINUE record is started.
            if (room() < 4) bodies.emplace_back();
            bodies.back() += le16(unsigned(u.size())) + char(wide ? 1 : 0);
            const std::size_t w = wide ? 2 : 1;
            std::size_t i = 0;
            while (i < u.size()) {
                // A two-byte character is never split, and a CONTINUE record that resumes a
                // string's characters must begin with that string's option byte again.
                if (room() < w) {
                    bodies.emplace_back(1, char(wide ? 1 : 0));
                }
                const std::size_t n = std::min(u.size() - i, room() / w);
                for (std::size_t k = 0; k < n; ++k)
                    bodies.back() += wide ? le16(u[i + k]) : std::string(1, char(u[i + k]));
                i += n;
            }
        }
        sstRecords += record(0x00FC, bodies[0]);
        for (std::size_t i = 1; i < bodies.size(); ++i)
            sstRecords += record(0x003C, bodies[i]);
    }

    // BOUNDSHEET records carry the sheets' offsets: work them out first.
    std::vector<std::string> bounds;
    // Each BOUNDSHEET record is a 4-byte record header, a 4-byte offset, a state byte, a type byte
    // and the name, so the total size is known before the offsets are.
    std::size_t boundSize = 0;
    for (const Sheet& s : sheets) {
        const std::string name = text16(s.name, true);
        boundSize += 4 + 6 + name.size();
    }
    const std::string eof = record(0x000A, "");
    // The first sheet's BOF lies after everything in the globals substream, in the same order as
    // the final join: BOF, globals, BOUNDSHEETs, SST and EOF.
    std::size_t offset = bofGlobals.size() + globals.size() + boundSize + sstRecords.size() + eof.size();
    std::string sheetStreams;
    std::string boundRecords;
    for (const Sheet& s : sheets) {
        boundRecords +=
            record(0x0085, le32(std::uint32_t(offset)) + char(0) + char(s.type) + text16(s.name, true));
        // Type 0x0010 marks a worksheet substream; each sheet ends with its own EOF record.
        const std::string bof = record(0x0809, le16(biff8_ ? 0x0600 : 0x0500) + le16(0x0010) + le32(0) +
                                                   (biff8_ ? le32(0) + le32(0) : std::string()));
        const std::string body = bof + s.records + eof;
        sheetStreams += body;
        offset += body.size();
    }
    return bofGlobals + globals + boundRecords + sstRecords + eof + sheetStreams;
}

// Writes each entry as a child stream of an MS-OLE compound file; FALSE makes it a stream, not a
// directory.
void Xls::writeCompound(const std::string& path, const Entries& streams) {
    gsf_init();
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(path.c_str(), &err);
    if (!out) throw std::runtime_error("cannot create " + path);
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    for (const auto& [name, data] : streams) {
        GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(s, data.size(), reinterpret_cast<const guint8*>(data.data()));
        gsf_output_close(s);
        g_object_unref(s);
    }
    gsf_output_close(GSF_OUTPUT(ole)); // closes `out` too
    g_object_unref(ole);
    g_object_unref(out);
}

void Xls::write(const std::string& path) const {
    // BIFF8 data goes in a stream named "Workbook", BIFF5 data in one named "Book".
    writeCompound(path, {{biff8_ ? "Workbook" : "Book", stream()}});
}

} // namespace sheettest

namespace sheettest {

namespace {
// Escapes the characters that would break element text or a quoted attribute; other characters,
// including other control characters, pass unchanged.
std::string xmlEscaped(const std::string& s) {
    std::string r;
    for (const char c : s) {
        switch (c) {
        case '&':
            r += "&amp;";
            break;
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '"':
            r += "&quot;";
            break;
        // A carriage return would be read back as a line feed (XML line-end
        // normalisation); spreadsheet programs write it escaped.
        case '\r':
            r += "_x000D_";
            break;
        default:
            r += c;
            break;
        }
    }
    return r;
}

// Zero-based index to spreadsheet column letters: 0 gives "A", 25 gives "Z", 26 gives "AA" and 701
// gives "ZZ".
std::string columnName(std::size_t c) {
    std::string name;
    for (++c; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}
} // namespace

// Builds one sheet from the grid, with cell references derived from row and column positions; an
// empty cell writes nothing but still takes its column.
void writeGridXlsx(const std::string& path, const Grid& rows) {
    std::string data;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Every grid row gets a row element, even one with no cells, numbered from 1.
        data += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            const std::string ref = columnName(c) + std::to_string(r + 1);
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Text:
                // Inline strings with xml:space="preserve" keep leading and trailing spaces
                // without needing the shared string table.
                data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
                        xmlEscaped(cell.text) + "</t></is></c>";
                break;
            case Cell::Number: {
                char buf[64];
                // Seventeen significant digits are enough for any double to be read back exactly.
                std::snprintf(buf, sizeof buf, "%.17g", cell.number);
                data += "<c r=\"" + ref + "\"><v>" + buf + "</v></c>";
                break;
            }
            case Cell::Error:
                data += "<c r=\"" + ref + "\" t=\"e\"><v>" + xmlEscaped(cell.text) + "</v></c>";
                break;
            }
        }
        data += "</row>";
    }
    Xlsx x;
    // The whole grid becomes a single sheet with the fixed name shown; other Xlsx fields keep the
    // values they have when constructed.
    x.sheets = {{"Лист1", data}};
    x.write(path);
}

} // namespace sheettest
