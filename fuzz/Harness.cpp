/*
 * Builds a workbook file out of fuzzer bytes and reads it back with the sheet reader. makeFile
 * picks the shape by Target: raw bytes go to disk unchanged; xlsx and ods inputs are cut at
 * kSeparator into parts and packed, with fixed relationship or mimetype entries, into an
 * uncompressed zip; xls bytes become the Workbook stream of an OLE compound file written through
 * libgsf. readAll opens the result twice and reads every cell. replay runs makeFile and then
 * readAll over one temporary path per process.
 */
#include "Harness.h"

#include "reader/Workbook.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace sheetfuzz {

namespace {

// Cuts at no more than parts-1 separators, so any later separators stay inside the last part;
// resize pads with empty parts. For example, "a\n@@@@\nb" with 4 parts gives {"a", "b", "", ""},
// and empty input gives four empty parts.
std::vector<std::string> split(const std::uint8_t* data, std::size_t size, std::size_t parts) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    // The last slot is left for the rest of the input, whatever it holds.
    while (out.size() + 1 < parts) {
        const auto p = s.find(kSeparator);
        if (p == std::string_view::npos) break;
        out.emplace_back(s.substr(0, p));
        s.remove_prefix(p + std::string_view(kSeparator).size());
    }
    out.emplace_back(s);
    out.resize(parts);
    return out;
}

// Zip fields are little-endian: put16(s, 0x1234) appends 0x34 and then 0x12.
void put16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// The low half goes first, keeping the whole 32-bit value little-endian.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A zip archive with stored (uncompressed) entries, so that the fuzzer's
// bytes reach the XML reader unchanged.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // `out` collects local headers and data in order; `central` collects the directory entries,
    // which go after all the data.
    std::string out, central;
    for (const auto& [name, content] : entries) {
        const std::uint32_t crc = std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        // Where this entry's local header starts; its central entry records this offset.
        const std::uint32_t offset = std::uint32_t(out.size());
        put32(out, 0x04034b50);
        // Version 20, no flags, method 0 (stored), and a zero time and date.
        put16(out, 20);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, crc);
        // Compressed and uncompressed sizes are equal because nothing is compressed.
        put32(out, std::uint32_t(content.size()));
        put32(out, std::uint32_t(content.size()));
        put16(out, unsigned(name.size()));
        put16(out, 0);
        out += name;
        out += content;
        // The central entry repeats the CRC, sizes and name, and adds the local header's offset.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, std::uint32_t(content.size()));
        put32(central, std::uint32_t(content.size()));
        put16(central, unsigned(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    // The central directory starts right after the last entry's data.
    const std::uint32_t cdOffset = std::uint32_t(out.size());
    out += central;
    // The end record: both disk numbers 0, the entry count for this disk and in total, the
    // directory's size and offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(entries.size()));
    put16(out, unsigned(entries.size()));
    put32(out, std::uint32_t(central.size()));
    put32(out, cdOffset);
    put16(out, 0);
    return out;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

} // namespace

void makeFile(Target target, const std::uint8_t* data, std::size_t size, const std::string& path) {
    switch (target) {
    case Target::Raw:
        writeBytes(path, std::string(reinterpret_cast<const char*>(data), size));
        return;
    // The four input parts become the workbook, the sheet, the shared strings and the styles; the
    // content types and relationships are fixed, so the reader reaches every part through them.
    case Target::Xlsx: {
        const auto p = split(data, size, 4);
        const std::string rels = std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRelNs +
                                 "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        const std::string wbRels = std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRelNs +
                                   "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                                   "Type=\"" +
                                   kRelNs +
                                   "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                   "<Relationship Id=\"rId3\" Type=\"" +
                                   kRelNs + "/styles\" Target=\"styles.xml\"/></Relationships>";
        writeBytes(path, storedZip({{"[Content_Types].xml", "<Types/>"},
                                    {"_rels/.rels", rels},
                                    {"xl/workbook.xml", p[0]},
                                    {"xl/_rels/workbook.xml.rels", wbRels},
                                    {"xl/worksheets/sheet1.xml", p[1]},
                                    {"xl/sharedStrings.xml", p[2]},
                                    {"xl/styles.xml", p[3]}}));
        return;
    }
    case Target::Ods: {
        const auto p = split(data, size, 2);
        // The mimetype entry comes first and holds the ods type text.
        writeBytes(path, storedZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                    {"content.xml", p[0]},
                                    {"settings.xml", p[1]}}));
        return;
    }
    case Target::Xls: {
        // gsf_init runs once per process, on the first xls input.
        static const bool initialised = (gsf_init(), true);
        (void)initialised;
        // This runtime_error comes from makeFile, outside readAll's catch, so it is not swallowed.
        GsfOutput* out = gsf_output_stdio_new(path.c_str(), nullptr);
        if (!out) throw std::runtime_error("cannot write " + path);
        GsfOutfile* ole = gsf_outfile_msole_new(out);
        // FALSE asks for a stream, not a storage.
        GsfOutput* s = gsf_outfile_new_child(ole, "Workbook", FALSE);
        gsf_output_write(s, size, data);
        gsf_output_close(s);
        g_object_unref(s);
        // The stream is closed before its container so its bytes are written into the compound
        // file.
        gsf_output_close(GSF_OUTPUT(ole)); // closes `out` too
        g_object_unref(ole);
        g_object_unref(out);
        return;
    }
    }
}

void readAll(const std::string& path) {
    const sheet::Regional regional = sheet::Regional::fromLocaleName("ru_RU.UTF-8");
    // The first pass sets maxRows 0 and the second sets 1, so a row limit is also exercised.
    for (std::uint32_t rows : {0u, 1u}) {
        try {
            sheet::OpenOptions options;
            options.maxRows = rows;
            // Keep the fuzzer's memory in bounds, so that what grows beyond
            // these caps without being counted shows as a finding.
            options.maxPartSize = 64u << 20;
            // Each cap is 64 << 20 bytes, that is 64 MiB.
            options.maxMemory = 64u << 20;
            sheet::Workbook wb = sheet::Workbook::open(path, options);
            wb.forEachCell([&](std::uint32_t r, std::uint32_t c, const sheet::CellValue& v) {
                // Reading the same coordinates again must give the same kind; a mismatch throws
                // logic_error, which is not sheet::Error and so escapes as a finding.
                const sheet::CellValue again = wb.cell(r, c);
                if (again.kind != v.kind) throw std::logic_error("a cell reads differently the second time");
                // A non-error cell's text is formatted and compared back with the cell; the result
                // is dropped, so only an exception or a crash counts.
                if (v.kind != sheet::Kind::Error)
                    (void)sheet::valueEqual(sheet::cellText(v, regional), v, regional);
            });
        } catch (const sheet::Error&) {
            // The reader's own clear failure: fine.
        }
    }
}

void replay(Target target, const std::uint8_t* data, std::size_t size) {
    // Built once per process from the pid, so parallel fuzzer processes write different files;
    // each call truncates and reuses it.
    static const std::string path = "/tmp/sheetfuzz." + std::to_string(getpid());
    makeFile(target, data, size, path);
    readAll(path);
    // If readAll throws, the file stays behind and the next call overwrites it.
    std::remove(path.c_str());
}

} // namespace sheetfuzz
