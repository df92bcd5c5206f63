// Hostile and damaged workbooks, small files that once took minutes or
// gigabytes: each must end in the reader's own clear error (or read as what
// it is) and print nothing of its own. The large parts are written at test
// time as one deflated block repeated. Each file is opened in a child process
// whose address space is capped at 1.5 GiB and whose CPU time is capped as a
// guard against a read that does not end, so that a runaway read fails the
// test instead of burdening the machine.

#include "SheetFiles.h"
#include "StoreDb.h"
#include "reader/Workbook.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sheet;
using sheettest::RepeatedEntry;

namespace {

// The address-space cap, 1536 MiB, placed on the child process so a runaway allocation fails
// inside the child rather than in the test process.
constexpr rlim_t kAddressSpace = 1536ull << 20;
// The soft CPU limit in seconds; the child gets SIGXCPU when it is reached.
constexpr rlim_t kCpuSeconds = 60;
constexpr std::uint64_t kMiB = 1 << 20;

// The three namespace URIs that the xlsx parts below are built from.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

// An entry written once: `text` as its whole content, with an empty unit repeated zero times.
RepeatedEntry whole(const std::string& name, const std::string& text) {
    return {name, text, "", 0, ""};
}

// An xlsx of one sheet; `sheet` is the sheet part, `more` replaces or adds parts.
void writeXlsx(const std::string& path, RepeatedEntry sheet, std::vector<RepeatedEntry> more = {}) {
    // The sheet always goes to the path that the default workbook relationships point at, so
    // callers leave its name empty.
    sheet.name = "xl/worksheets/sheet1.xml";
    // The smallest package the xlsx reader is given here; the relationships name a
    // sharedStrings.xml that exists only when `more` adds one.
    std::vector<RepeatedEntry> parts = {
        whole("[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"),
        whole("_rels/.rels", std::string("<Relationships xmlns=\"") + kPkg +
                                 "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                                 "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"),
        whole("xl/workbook.xml",
              std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                  "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
        whole("xl/_rels/workbook.xml.rels",
              std::string("<Relationships xmlns=\"") + kPkg + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                  "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
                  "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"),
    };
    // Drops every default part whose name matches a part in `more`, so a hostile part replaces the
    // default instead of sitting beside it under the same name.
    for (RepeatedEntry& m : more)
        for (auto it = parts.begin(); it != parts.end();)
            it = it->name == m.name ? parts.erase(it) : it + 1;
    // The sheet and the extra parts are appended after the defaults, once the duplicates are gone.
    parts.push_back(std::move(sheet));
    for (RepeatedEntry& m : more)
        parts.push_back(std::move(m));
    sheettest::writeRepeatedZip(path, parts);
}

// The opening of a worksheet part up to its cell data, paired with kSheetTail.
std::string sheetHead() {
    return std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>";
}
const char* const kSheetTail = "</sheetData></worksheet>";

// An ods whose content.xml is `head`, `unit` repeated and `tail` inside the
// spreadsheet body.
void writeOds(const std::string& path, const std::string& head, const std::string& unit, std::uint64_t count,
              const std::string& tail) {
    // The namespace declarations for office, table and text, so that the prefixes used in `head`
    // and `unit` resolve.
    const std::string open =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
    const std::string close = "</office:spreadsheet></office:body></office:document-content>";
    // The mimetype entry comes first and is written whole; content.xml is `open + head`, then
    // `unit` repeated `count` times, then `tail + close`.
    sheettest::writeRepeatedZip(
        path, std::vector<RepeatedEntry>{whole("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                                         {"content.xml", open + head, unit, count, tail + close}});
}

// One text cell made of `elements` blank runs, each asking for 1000 spaces; for example, 15000
// elements ask for 15,000,000 characters.
std::string blanksCell(std::uint64_t elements) {
    std::string c = "<table:table-cell office:value-type=\"string\"><text:p>";
    for (std::uint64_t i = 0; i < elements; ++i)
        c += "<text:s text:c=\"1000\"/>";
    return c + "</text:p></table:table-cell>";
}

using zt::test::readFile;

// Truncates, so a file written earlier at the same path leaves no bytes behind.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An xls written through the compound-file library, then damaged by `harm`.
void writeDamagedXls(const std::string& path, const std::function<void(std::string&)>& harm) {
    // A valid one-sheet xls with a single number record, which `harm` then damages in its bytes.
    sheettest::Xls x;
    x.addSheet("S").records = x.number(1, 1, 1);
    x.write(path);
    // The file is read back whole, changed in memory and written over itself.
    std::string bytes = readFile(path);
    harm(bytes);
    writeFile(path, bytes);
}

// The offset of the directory entry of the workbook stream.
std::size_t workbookEntry(const std::string& bytes) {
    // The stream name in UTF-16LE, "Workbook" with a NUL after each letter; the explicit length of
    // 16 keeps the embedded NULs, which the literal alone would cut at the first one.
    const std::string name("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
    const auto at = bytes.find(name);
    // Directory entries are 128 bytes each and sit on 128-byte boundaries of the file, so a match
    // off a boundary is taken to be other data and rejected.
    if (at == std::string::npos || at % 128 != 0)
        throw std::runtime_error("no directory entry of the workbook stream");
    return at;
}

// Stores `v` little-endian over the four bytes at `at`; for 0x10000000 it writes 00 00 00 10.
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// What the child saw: the cells read (texts as their length and first
// characters) or the error, and what was written to stderr.
struct Outcome {
    // Either "read\n" and a summary, or the exception type and its message, as sent back by the
    // child through the pipe.
    std::string result;
    // Everything the child wrote to file descriptor 2 while reading.
    std::string stderrText;
    // The signal that ended the child, or 0 when it exited normally.
    int signal = 0;
};

// At most three cells are written, though forEachCell still visits every cell. A text of 4194304
// '&' shows as "4194304:&&&&&&&&".
std::string summary(const Workbook& wb) {
    std::ostringstream out;
    int shown = 0;
    wb.forEachCell([&](std::uint32_t r, std::uint32_t c, const CellValue& v) {
        if (shown++ >= 3) return;
        out << r << ' ' << c << ' ' << kindName(v.kind);
        if (v.kind == Kind::Text || v.kind == Kind::Error)
            out << ' ' << v.text.size() << ':' << v.text.substr(0, 8);
        else if (v.kind == Kind::Number)
            out << ' ' << v.number;
        out << '\n';
    });
    return out.str();
}

// Opens `path` in a forked child under the caps above and returns its outcome; the parent is not
// touched by the child's memory or CPU use.
Outcome openInChild(const std::string& path) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // The child's stderr goes to a temporary file shared across the fork; the parent reads it only
    // after the child has exited.
    std::FILE* err = std::tmpfile();
    // Flushes every stdio buffer before the fork, so output still buffered in the parent is not
    // written a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // From here on the child's stderr lands in the temporary file, which lets the test demand
        // that the reader prints nothing of its own.
        dup2(fileno(err), 2);
        const rlimit as{kAddressSpace, kAddressSpace};
        // The hard limit lies 10 seconds above the soft one, so a child that outlives SIGXCPU is
        // still ended at the hard limit.
        const rlimit cpu{kCpuSeconds, kCpuSeconds + 10}; // SIGXCPU first
        setrlimit(RLIMIT_AS, &as);
        setrlimit(RLIMIT_CPU, &cpu);
        std::string r;
        // OpenError is caught before std::exception so the reader's own error is told apart from
        // any other exception in the expected prefix.
        try {
            Workbook wb = Workbook::open(path);
            r = "read\n" + summary(wb);
        } catch (const OpenError& e) {
            r = std::string("OpenError: ") + e.what();
        } catch (const std::exception& e) {
            r = std::string("another exception: ") + e.what();
        }
        // _exit does not flush stdio, so stderr is flushed by hand first.
        std::fflush(stderr);
        const char* p = r.data();
        std::size_t left = r.size();
        // Loops because write may take fewer bytes than asked; a failing or zero write ends the
        // loop, and the parent then sees a shorter result.
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= std::size_t(n);
        }
        // _exit skips atexit handlers and the test framework's teardown, which belong to the
        // parent.
        _exit(0);
    }
    // The parent closes its write end so the read below sees end of file once the child has
    // exited.
    close(fds[1]);
    Outcome o;
    char buf[4096];
    // The pipe is drained before waitpid, so a child blocked on a full pipe cannot hold both
    // processes waiting.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        o.result.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by SIGXCPU, SIGKILL or a sanitizer abort leaves its signal here, and usually
    // an empty or partial result.
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    // The child's writes moved the shared file offset, so the parent rewinds before reading.
    std::rewind(err);
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, err)) > 0;)
        o.stderrText.append(buf, n);
    std::fclose(err);
    return o;
}

// One hostile input: the file name it is written under, the writer that builds it and the prefix
// its outcome must start with.
struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> write;
    const char* expected; // the start of the outcome
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class Hostile : public testing::TestWithParam<Case> {};

// Each case is written fresh into its own temporary directory, then opened in a child.
TEST_P(Hostile, EndsQuicklyInBoundedMemoryWithAClearOutcome) {
    const Case& c = GetParam();
    zt::test::TempDir dir;
    const std::string path = dir.file(c.file);
    c.write(path);
    const Outcome o = openInChild(path);
    EXPECT_EQ(o.signal, 0) << (o.signal == SIGXCPU ? "the read did not end within its CPU time"
                                                   : "the read was killed by a signal");
    // Only a prefix is compared, so figures in the messages that depend on file sizes after it are
    // left open.
    EXPECT_EQ(o.result.substr(0, std::string(c.expected).size()), c.expected) << o.result;
    EXPECT_EQ(o.stderrText, "");
}

const std::string kAmps(4 * kMiB, '&');

INSTANTIATE_TEST_SUITE_P(
    Workbooks, Hostile,
    testing::Values(
        // Time linear in the input.
        Case{"EntityRunInAText", "amp.xlsx",
             [](const std::string& p) {
                 // Four MiB of bare '&' are read as a text of exactly 4194304 characters rather
                 // than failing.
                 writeXlsx(p, {"", sheetHead() + "<row><c t=\"inlineStr\"><is><t>", "&", 4 * kMiB,
                               std::string("</t></is></c></row>") + kSheetTail});
             },
             "read\n1 1 text 4194304:&&&&&&&&"},
        Case{"EntityRunInAnAttribute", "amp.ods",
             [](const std::string& p) {
                 // The same run inside a float cell's value attribute ends in an error that quotes
                 // the start of the value.
                 writeOds(p,
                          "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                          "office:value-type=\"float\" office:value=\"",
                          "&", 4 * kMiB, "\"/></table:table-row></table:table>");
             },
             "OpenError: The workbook is damaged: a number cell holds \"&&&&"},
        // No token held longer than it can be.
        Case{
            "NumberOfABillionDigits", "digits.xlsx",
            [](const std::string& p) {
                // A billion digits in one value; the reader stops at 1024 characters instead of
                // holding the whole token.
                writeXlsx(p, {"", sheetHead() + "<row><c><v>", "1", 1000000000,
                              std::string("</v></c></row>") + kSheetTail});
            },
            "OpenError: The workbook is damaged: the cell at row 1, column 1 holds a value of more than 1024 "
            "characters"},
        Case{
            "SharedTextIndexOfAMillionDigits", "index.xlsx",
            [](const std::string& p) {
                writeXlsx(p, {"", sheetHead() + "<row><c t=\"s\"><v>", "0", 1000000,
                              std::string("</v></c></row>") + kSheetTail});
            },
            "OpenError: The workbook is damaged: the cell at row 1, column 1 holds a value of more than 1024 "
            "characters"},
        Case{"PartOfNulBytes", "nul.xlsx",
             [](const std::string& p) {
                 // 1536 MiB of NUL bytes with no root element; the reader names the text outside
                 // the root.
                 writeXlsx(p, {"", "", std::string(1, '\0'), 1536 * kMiB, ""});
             },
             "OpenError: The workbook is damaged: an XML part holds text outside its root element"},
        Case{"NulBytesInsideTheRoot", "nul-inside.xlsx",
             [](const std::string& p) {
                 // 1100 MiB inside the root; this one ends on the inflation cap of the part.
                 writeXlsx(p, {"", sheetHead(), std::string(1, '\0'), 1100 * kMiB, kSheetTail});
             },
             "OpenError: The workbook is too large to be read: its part xl/worksheets/sheet1.xml inflates "
             "beyond"},
        Case{"TagThatNeverEnds", "tag.xlsx",
             [](const std::string& p) {
                 // An attribute value left open for 1024 MiB trips the 16 MiB cap on a single tag.
                 writeXlsx(p, {"", sheetHead() + "<row><c r=\"", "A", 1024 * kMiB, ""});
             },
             "OpenError: The workbook is damaged: an XML part holds a tag longer than 16 MiB"},
        Case{"CommentThatNeverEnds", "comment.xlsx",
             [](const std::string& p) {
                 writeXlsx(p, {"", sheetHead() + "<!--", "-", 1024 * kMiB, ""});
             },
             "OpenError: The workbook is damaged: an XML part holds a tag longer than 16 MiB"},
        Case{"HugeMimetype", "mimetype.ods",
             [](const std::string& p) {
                 sheettest::writeRepeatedZip(
                     p, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", " ", 1536 * kMiB, ""},
                         whole("content.xml", "<office:document-content/>")});
             },
             "OpenError: The workbook is damaged: the spreadsheet holds no table"},
        Case{"HugeManifest", "manifest.ods",
             [](const std::string& p) {
                 sheettest::writeRepeatedZip(
                     p, {whole("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
                         {"META-INF/manifest.xml", "<manifest>", " ", 1100 * kMiB, "</manifest>"},
                         whole("content.xml", "<office:document-content/>")});
             },
             "OpenError: The workbook is too large to be read: its part META-INF/manifest.xml inflates "
             "beyond"},
        // Memory counted per element against one budget.
        Case{"TwentyMillionEmptyRelationships", "rels.xlsx",
             [](const std::string& p) {
                 // The relationships part is replaced by one carrying 20,000,000 empty
                 // Relationship elements; the sheet still reads.
                 writeXlsx(p, {"", sheetHead() + "<row><c><v>1</v></c></row>", "", 0, kSheetTail},
                           {{"xl/_rels/workbook.xml.rels",
                             std::string("<Relationships xmlns=\"") + kPkg +
                                 "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                                 "/worksheet\" Target=\"worksheets/sheet1.xml\"/>",
                             "<Relationship/>", 20000000, "</Relationships>"}});
             },
             "read\n1 1 number 1\n"},
        Case{"SixtyMillionEmptySharedTexts", "si.xlsx",
             [](const std::string& p) {
                 // Index 59999999 is the last of the 60,000,000 empty shared texts, so the cell
                 // reads as a text of length 0.
                 writeXlsx(p,
                           {"", sheetHead() + "<row><c t=\"s\"><v>59999999</v></c></row>", "", 0, kSheetTail},
                           {{"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMain + "\">", "<si/>",
                             60000000, "</sst>"}});
             },
             "read\n1 1 text 0:\n"},
        Case{"ThirtyTwoMillionErrorCells", "errors.xlsx",
             [](const std::string& p) {
                 std::string row = "<row>";
                 for (int i = 0; i < 16384; ++i)
                     row += "<c t=\"e\"/>";
                 // 2048 rows of 16384 error cells give 33,554,432 cells, more than the memory
                 // budget can hold.
                 writeXlsx(p, {"", sheetHead(), row + "</row>", 2048, kSheetTail});
             },
             "OpenError: The workbook is too large to be read: holding it would take more than 1024 MiB of "
             "memory"},
        Case{"CellOfRepeatedBlanksBeyondTheTextCap", "blanks.ods",
             [](const std::string& p) {
                 // 65000 runs of 1000 blanks make 65,000,000 characters in the first cell, above
                 // the 16 MiB (16,777,216) text cap.
                 writeOds(p, "<table:table table:name=\"T\"><table:table-row>", blanksCell(65000), 40,
                          "</table:table-row></table:table>");
             },
             "OpenError: The workbook is damaged: the cell at row 1, column 1 holds a text longer than 16 "
             "MiB"},
        Case{"CellsOfRepeatedBlanksBeyondTheBudget", "many-blanks.ods",
             [](const std::string& p) {
                 // Each cell asks for 15,000,000 blanks, under the text cap, but 100 of them
                 // together exceed the 1024 MiB budget.
                 writeOds(p, "<table:table table:name=\"T\"><table:table-row>", blanksCell(15000), 100,
                          "</table:table-row></table:table>");
             },
             "OpenError: The workbook is too large to be read: holding it would take more than 1024 MiB of "
             "memory"},
        // Damaged files named as damaged.
        Case{"XlsStreamClaimsMoreThanTheFile", "claim.xls",
             [](const std::string& p) {
                 // Offset 120 of the directory entry holds the stream's size; setting it to
                 // 0x10000000 gives the 268435456 bytes named in the message.
                 writeDamagedXls(p, [](std::string& b) { put32(b, workbookEntry(b) + 120, 0x10000000); });
             },
             "OpenError: The workbook is damaged: its workbook stream claims 268435456 bytes, but the whole "
             "file "
             "holds only"},
        Case{"XlsWithABrokenAllocationTable", "fat.xls",
             [](const std::string& p) {
                 writeDamagedXls(p, [](std::string& b) {
                     // Reads 16 bits little-endian at offsets 76 and 77 of the header, the first
                     // entry of its list of allocation-table sectors.
                     const std::uint32_t firstFat =
                         std::uint32_t(std::uint8_t(b[76])) | std::uint32_t(std::uint8_t(b[77])) << 8;
                     // Sector n begins at 512 * (n + 1) because the 512-byte header comes before
                     // sector 0; that whole sector is overwritten with 0xFE bytes.
                     b.replace(512 * (firstFat + 1), 512, std::string(512, '\xFE'));
                 });
             },
             "OpenError: The workbook is damaged"},
        Case{"XlsCutShort", "cut.xls",
             [](const std::string& p) { writeDamagedXls(p, [](std::string& b) { b.resize(b.size() / 2); }); },
             "OpenError: The workbook is damaged"},
        Case{"OdsWithoutATable", "empty.ods", [](const std::string& p) { writeOds(p, "", "", 0, ""); },
             "OpenError: The workbook is damaged: the spreadsheet holds no table"},
        // Text files: one pass over the bytes, however they are arranged.
        Case{"CsvOneHugeLine", "line.csv",
             [](const std::string& p) { writeFile(p, std::string(64 * kMiB, 'x')); },
             "OpenError: The file is damaged: a field at line 1 holds a text longer than 16 MiB"},
        Case{"CsvHugeQuotedFieldOfDoubledQuotes", "quotes.csv",
             [](const std::string& p) { writeFile(p, "a;b;c\n\"" + std::string(64 * kMiB, '"') + "\"\n"); },
             "OpenError: The file is damaged: a field at line 2 holds a text longer than 16 MiB"},
        Case{"CsvSixtyFourMillionSeparators", "separators.csv",
             [](const std::string& p) { writeFile(p, "a" + std::string(64 * kMiB, ';') + "\nb"); },
             "read\n1 1 text 1:a\n2 1 text 1:b\n"},
        Case{"CsvSixtyFourMillionLineBreaks", "lines.csv",
             [](const std::string& p) { writeFile(p, "a\n" + std::string(64 * kMiB, '\n') + "b"); },
             "OpenError: The file holds more than 1048576 rows"},
        Case{"CsvQuoteNeverClosedAtTheStart", "open.csv",
             [](const std::string& p) { writeFile(p, "\"" + std::string(64 * kMiB, 'x')); },
             "OpenError: The file is damaged: the quote that opens a field at line 1 is never closed"},
        Case{"CsvThirtyFourMillionCells", "cells.csv",
             [](const std::string& p) {
                 // 16384 fields of "x" per line, with the last separator turned into the line
                 // break.
                 std::string line;
                 for (int i = 0; i < 16384; ++i)
                     line += "x;";
                 line.back() = '\n';
                 std::string all;
                 // 2100 lines of 16384 fields give 34,406,400 cells, beyond the memory budget.
                 all.reserve(line.size() * 2100);
                 for (int i = 0; i < 2100; ++i)
                     all += line;
                 writeFile(p, all);
             },
             "OpenError: The workbook is too large to be read: holding it would take more than 1024 MiB"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
