// Reading workbooks of each format: the same content written as xlsx,
// strict xlsx, ods, xls (BIFF8) and xls (BIFF5) reads the same; then what is
// particular to each format; then the failures.

#include "SheetFiles.h"
#include "StoreDb.h"
#include "reader/Workbook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace sheet;
using sheettest::Xls;
using sheettest::Xlsx;

namespace {

// Regional settings that every listing and cellText call here uses. The expected texts depend on
// them: 0.5 is listed as "0,5" and serial 45365 with a date format as "14.03.2024".
const Regional ru = Regional::fromLocaleName("ru_RU.UTF-8");

// Every non-empty cell as "row column kind text" lines.
std::string listing(const Workbook& wb) {
    std::ostringstream out;
    // The listing has no line for a styled cell that holds no value, such as G2 in writeXlsx.
    // Error cells print their stored text, because cellText throws ConversionError on an error, as
    // SameContent checks for F1.
    wb.forEachCell([&](std::uint32_t r, std::uint32_t c, const CellValue& v) {
        out << r << ' ' << c << ' ' << kindName(v.kind) << ' '
            << (v.kind == Kind::Error ? v.text : cellText(v, ru)) << '\n';
    });
    return out.str();
}

// Opens the workbook and lists it. A failed open throws OpenError out of here, so tests that
// expect a listing let that error fail the test.
std::string listing(const std::string& path, OpenOptions options = {}) {
    Workbook wb = Workbook::open(path, options);
    return listing(wb);
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Writes the bytes exactly as given, with binary mode so nothing is translated. The
    // file-format tests use it for files that are empty, plain text or cut short.
    std::ofstream(path, std::ios::binary) << bytes;
}

using zt::test::readFile;

// ---- one content, every format ------------------------------------------------------

// The second sheet is in front; the first holds a decoy.
const char* const kExpected = "1 1 text Наименование\n"
                              "1 2 number 2023\n"
                              "1 3 number 0,5\n"
                              "1 4 number 4607001234567\n"
                              "1 5 bool True\n"
                              "1 6 error #N/A\n"
                              "1 7 text \n"
                              "2 1 date 14.03.2024\n"
                              "2 2 date 14.03.2024 14:30:00\n"
                              "2 3 currency 1234,5\n"
                              "2 4 date 14:30:00\n"
                              "2 5 text   \n"
                              "2 6 text a\nb\n"
                              "4 3 number -1,25\n";

// Builds the shared content as xlsx. With strict set, every main element gets the "x:" prefix,
// texts are inline rather than shared, and the workbook part sits at a non-default path. The
// reader must then find it through the relationships.
void writeXlsx(const std::string& path, bool strict) {
    Xlsx x;
    x.strict = strict;
    const std::string p = strict ? "x:" : "";
    auto c = [&](const std::string& ref, const std::string& attrs, const std::string& inner) {
        return "<" + p + "c r=\"" + ref + "\"" + attrs + ">" + inner + "</" + p + "c>";
    };
    auto v = [&](const std::string& s) { return "<" + p + "v>" + s + "</" + p + "v>"; };
    // Non-strict texts go into the shared table and the cell holds the index. The decoy is pushed
    // after the six texts of the rows, so it becomes entry 6.
    auto text = [&](const std::string& ref, const std::string& s) {
        if (strict) // inline texts
            return c(ref, " t=\"inlineStr\"", "<x:is><x:t xml:space=\"preserve\">" + s + "</x:t></x:is>");
        x.shared.push_back("<t xml:space=\"preserve\">" + s + "</t>");
        return c(ref, " t=\"s\"", v(std::to_string(x.shared.size() - 1)));
    };
    // A custom format 164 with a ruble suffix, so the reader has to classify the cell styled with
    // it as currency, not as a plain number.
    x.numFmts = {{164, "#,##0.00\\ &quot;₽&quot;"}};
    // Style index to format: s=1 is format 14 (date), s=2 is 22 (date and time), s=3 is 164
    // (currency) and s=4 is 21 (time). Serial 45365 then lists as 14.03.2024, and 0.604166… (14.5
    // / 24) as 14:30:00.
    x.xfNumFmt = {0, 14, 22, 164, 21};
    // G1 is a formula whose cached result is an empty string; it must list as a text cell with no
    // characters, not as empty. F2's "a\r\nb" must come back as "a\nb".
    std::string rows = "<" + p + "row r=\"1\">" + text("A1", "Наименование") + c("B1", "", v("2023")) +
                       c("C1", "", v("0.5")) + c("D1", "", v("4607001234567")) + c("E1", " t=\"b\"", v("1")) +
                       c("F1", " t=\"e\"", v("#N/A")) +
                       c("G1", " t=\"str\"", "<" + p + "f>\"\"</" + p + "f>" + v("")) + "</" + p + "row><" +
                       p + "row r=\"2\">" + c("A2", " s=\"1\"", v("45365")) +
                       c("B2", " s=\"2\"", v("45365.604166666664")) + c("C2", " s=\"3\"", v("1234.5")) +
                       c("D2", " s=\"4\"", v("0.60416666666666663")) + text("E2", "  ") +
                       text("F2", "a\r\nb") + c("G2", " s=\"1\"", "") + "</" + p + "row><" + p +
                       "row r=\"4\">" + c("C4", "", v("-1.25")) + "</" + p + "row>";
    // The first sheet holds only "decoy" at A1, which would collide with the real A1 if the wrong
    // sheet were read.
    std::string decoy = "<" + p + "row r=\"1\">" + text("A1", "decoy") + "</" + p + "row>";
    x.sheets = {{"Первый", decoy}, {"Товары", rows}};
    // Marks the second sheet, "Товары", as the active one; the reader must open that sheet rather
    // than the first.
    x.activeTab = 1;
    if (strict) x.workbookPath = "wb/book.xml";
    x.write(path);
}

// The same content in ODS. It has typed values, a formula-made boolean and error, a two-space
// text:s, and a text of two paragraphs joined by a newline. Columns and rows repeat empty cells
// out to the full 1048576 × 16384 grid. Row 4 is 2 + 1 + 16381 = 16384 cells wide. Rows 1, 2, 3
// and 4 plus 1048572 repeats make 1048576 rows. These repeats must add no cells to the listing.
void writeOdsContent(const std::string& path) {
    const std::string tables =
        "<table:table table:name=\"Первый\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>decoy</text:p></table:table-cell></table:table-row></table:table>"
        "<table:table table:name=\"Товары\"><table:table-column table:number-columns-repeated=\"7\"/>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p>Наименование</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" "
        "office:value=\"2023\"><text:p>2023</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"0.5\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"4607001234567\"/>"
        "<table:table-cell table:formula=\"of:=1=1\" office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"/>"
        "<table:table-cell table:formula=\"of:=NA()\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"error\"><text:p>#N/A</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=&quot;&quot;\"><text:p></text:p></table:table-cell>"
        "</table:table-row><table:table-row>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-14\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-14T14:30:00\"/>"
        "<table:table-cell office:value-type=\"currency\" office:currency=\"RUB\" office:value=\"1234.5\">"
        "<text:p>1 234,50 ₽</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT14H30M00S\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p><text:s "
        "text:c=\"2\"/></text:p></table:table-cell>"
        "<table:table-cell "
        "office:value-type=\"string\"><text:p>a</text:p><text:p>b</text:p></table:table-cell>"
        "<table:table-cell/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"-1.25\"/>"
        "<table:table-cell table:number-columns-repeated=\"16381\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048572\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>";
    // The third argument names the table marked active, so the decoy table "Первый" is skipped.
    sheettest::writeOds(path, tables, "Товары");
}

// The same content as xls. BIFF8 texts go through the shared table, while BIFF5 writes each text
// in its own label. BIFF8 writes F2 as a formula with a text result. The mapping from style index
// to format matches writeXlsx.
void writeXlsContent(const std::string& path, bool biff8) {
    Xls x(biff8);
    // Code page 1251 has no ruble sign: Excel 95 files say "р.".
    x.formats = {{164, biff8 ? "#,##0.00\\ \"₽\"" : "#,##0.00\\ \"р.\""}};
    x.xfFormats = {0, 14, 22, 164, 21};
    x.activeTab = 1;
    std::string recs;
    if (biff8) {
        x.sst = {"Наименование", "  ", "a\nb", "decoy"};
        recs += x.labelSst(1, 1, 0);
    } else {
        recs += x.label(1, 1, "Наименование");
    }
    // Flag 2 marks an integer in the upper bits, so the value is 2023. Flag 3 below also divides
    // by 100: 50 becomes 0.5, listed as "0,5".
    recs += x.rk(1, 2, (2023u << 2) | 2); // an integer RK
    recs += x.rk(1, 3, (50u << 2) | 3);   // 50 / 100
    recs += x.number(1, 4, 4607001234567.0);
    recs += x.boolErr(1, 5, 1, false);
    // The expected listing reads this error code as "#N/A", the same text xlsx stores directly.
    recs += x.formulaError(1, 6, 0x2A);
    recs += x.formulaEmptyText(1, 7);
    recs += x.number(2, 1, 45365, 1);
    // A formula whose cached number carries style 2, so it must be read as a date and time, like
    // the plain number at B2 in the xlsx.
    recs += x.formulaNumber(2, 2, 45365.604166666664, 2);
    recs += x.number(2, 3, 1234.5, 3);
    recs += x.number(2, 4, 0.60416666666666663, 4);
    recs += biff8 ? x.labelSst(2, 5, 1) : x.label(2, 5, "  ");
    recs += biff8 ? x.formulaText(2, 6, "a\nb") : x.label(2, 6, "a\nb");
    recs += x.number(4, 3, -1.25);
    // The decoy sheet is added first; in BIFF8 it uses shared entry 3, the last one in the table
    // above.
    x.addSheet("Первый").records = biff8 ? x.labelSst(1, 1, 3) : x.label(1, 1, "decoy");
    x.addSheet("Товары").records = recs;
    x.write(path);
}

// One format of the shared content. The name labels the test instance, and write creates the file
// at the given path.
struct Writer {
    const char* name;
    std::function<void(const std::string&)> write;
};

// Lets googletest print a Writer in failure messages as its format name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Writer& w) {
    return os << w.name;
}

class SameContent : public testing::TestWithParam<Writer> {};

// For each writer the content is written, opened and compared with kExpected. Single-cell reads
// are checked next, then an open limited to one row.
TEST_P(SameContent, ReadsTheActiveSheetAlike) {
    zt::test::TempDir dir;
    const std::string path = dir.file("book");
    GetParam().write(path);
    Workbook wb = Workbook::open(path);
    // The active sheet, not the first one, is the one opened, in every format.
    EXPECT_EQ(wb.sheetName(), "Товары");
    EXPECT_EQ(listing(wb), kExpected);
    // A cell that holds nothing, and the one-by-one reads match the listing.
    EXPECT_TRUE(isEmpty(wb.cell(3, 1)));
    // A 13-digit whole number keeps all its digits rather than turning to exponent form.
    EXPECT_EQ(cellText(wb.cell(1, 4), ru), "4607001234567");
    EXPECT_THROW(cellText(wb.cell(1, 6), ru), ConversionError);
    EXPECT_FALSE(isEmpty(wb.cell(1, 7)));
    // Row 1 only: later rows read as empty.
    Workbook head = Workbook::open(path, OpenOptions{1});
    EXPECT_EQ(cellText(head.cell(1, 1), ru), "Наименование");
    EXPECT_TRUE(isEmpty(head.cell(2, 1)));
}

// The last argument turns each Writer's name into the instance's name, so failures show "xlsx",
// "ods" and so on.
INSTANTIATE_TEST_SUITE_P(
    Formats, SameContent,
    testing::Values(Writer{"xlsx", [](const std::string& p) { writeXlsx(p, false); }},
                    Writer{"strict_xlsx", [](const std::string& p) { writeXlsx(p, true); }},
                    Writer{"ods", [](const std::string& p) { writeOdsContent(p); }},
                    Writer{"xls_biff8", [](const std::string& p) { writeXlsContent(p, true); }},
                    Writer{"xls_biff5", [](const std::string& p) { writeXlsContent(p, false); }}),
    [](const testing::TestParamInfo<Writer>& i) { return std::string(i.param.name); });

// ---- xlsx --------------------------------------------------------------------------

std::string oneSheet(const std::string& rows, std::vector<std::string> shared = {}, bool date1904 = false,
                     const zt::test::TempDir* dir = nullptr) {
    // Shared by every call that passes no directory, and kept until the program ends. Each such
    // call overwrites the same one.xlsx, so a returned path holds only the latest sheet.
    static zt::test::TempDir fallback;
    Xlsx x;
    x.sheets = {{"S", rows}};
    x.shared = std::move(shared);
    x.date1904 = date1904;
    // Style 1 maps to format 14, a date format, so cells written with s="1" are read as dates.
    x.xfNumFmt = {0, 14};
    const std::string path = (dir ? dir : &fallback)->file("one.xlsx");
    x.write(path);
    return path;
}

TEST(Xlsx, TextsOfEveryShape) {
    // The shared entries cover three cases. The first has rich runs to be joined, with its
    // phonetic run dropped. The second has _xHHHH_ escapes: an escaped underscore, a surrogate
    // pair and an escaped carriage return. The third has raw CR LF and lone CR, which must become
    // newlines. The inline string has two runs, and the str cell uses character and XML entities.
    const std::string path = oneSheet(
        "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c><c "
        "t=\"inlineStr\"><is><r><t>in</t>"
        "</r><r><t>line</t></r></is></c><c t=\"str\"><v>&#1052;&lt;&gt;</v></c></row>",
        {"<r><t>Ri</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">ch &amp; _x0041_</t></r><rPh sb=\"0\" "
         "eb=\"1\"><t>phonetic</t></rPh>",
         "<t>_x005F_x0041_ _xD83D__xDE00_ a_x000D_b</t>", "<t>a\r\nb\rc</t>"});
    // Entry 2 shows that "_x005F_" yields a literal underscore, so the next escape is left as
    // "_x0041_" text. The escaped CR survives as "\r", while the raw line breaks in entry 3 become
    // "\n".
    EXPECT_EQ(listing(path), "1 1 text Rich & A\n"
                             "1 2 text _x0041_ \xF0\x9F\x98\x80 a\rb\n"
                             "1 3 text a\nb\nc\n"
                             "1 4 text inline\n"
                             "1 5 text М<>\n");
}

TEST(Xlsx, CellsAndRowsWithoutReferences) {
    // Cells without r follow the previous cell and rows without r follow the previous row. A1 and
    // B1 are followed by an explicit E1 and then F1. The next row is 2, and r="5" jumps to row 5.
    const std::string path =
        oneSheet("<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>5</v></c><c><v>6</v></c></row>"
                 "<row><c><v>7</v></c></row><row r=\"5\"><c r=\"B5\"><v>8</v></c></row>");
    EXPECT_EQ(listing(path),
              "1 1 number 1\n1 2 number 2\n1 5 number 5\n1 6 number 6\n2 1 number 7\n5 2 number 8\n");
}

TEST(Xlsx, DatesOfThe1904SystemAndIsoDates) {
    zt::test::TempDir dir;
    // In the 1904 system, serial 43903 is 14.03.2024, which is 45365 - 1462 in the 1900 system.
    // The t="d" cells carry ISO dates directly. The value 0.5 with a date format is a bare time,
    // and -1500 counts back to 22.11.1899.
    const std::string path =
        oneSheet("<row><c s=\"1\"><v>43903</v></c><c t=\"d\"><v>2024-03-14T14:30:00</v></c><c "
                 "t=\"d\"><v>2024-03-14</v></c>"
                 "<c s=\"1\"><v>0.5</v></c><c s=\"1\"><v>1E+20</v></c><c s=\"1\"><v>-1500</v></c></row>",
                 {}, true, &dir);
    // Beyond the years 100..9999 a date-formatted number stays a number.
    EXPECT_EQ(listing(path), "1 1 date 14.03.2024\n1 2 date 14.03.2024 14:30:00\n1 3 date 14.03.2024\n"
                             "1 4 date 12:00:00\n1 5 number 1E20\n1 6 date 22.11.1899\n");
}

TEST(Xlsx, SharedTextBeyondTheTableFails) {
    // Shared index 5 points past a table of one entry. The open must fail and name the index in
    // its message.
    const std::string path = oneSheet("<row><c r=\"B3\" t=\"s\"><v>5</v></c></row>", {"<t>only</t>"});
    try {
        Workbook::open(path);
        FAIL() << "opened";
    } catch (const OpenError& e) {
        EXPECT_NE(std::string(e.what()).find("shared text 5"), std::string::npos) << e.what();
    }
}

TEST(Xlsx, HeaderOnlyOpenStopsBeforeTheRest) {
    // Row 2 is broken: a full open fails, a header-only open does not read it.
    const std::string path = oneSheet("<row r=\"1\"><c t=\"s\"><v>0</v></c></row><row r=\"2\"><c><v>x</v></c>"
                                      "<c t=\"s\"><v>99</v></c></row>",
                                      {"<t>Name</t>"});
    EXPECT_THROW(Workbook::open(path), OpenError);
    Workbook wb = Workbook::open(path, OpenOptions{1});
    EXPECT_EQ(cellText(wb.cell(1, 1), ru), "Name");
}

// The sheet part declares entities that expand into one another. The open is expected to fail with
// OpenError rather than expand them.
TEST(Xlsx, DocumentTypeDeclarationsAreRefused) {
    zt::test::TempDir dir;
    Xlsx x;
    x.sheets = {{"S", ""}};
    // extra replaces the generated part at this path, so the sheet given in x.sheets is not what
    // gets read.
    x.extra = {
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData>"
         "</worksheet>"}};
    x.write(dir.file("dtd.xlsx"));
    EXPECT_THROW(Workbook::open(dir.file("dtd.xlsx")), OpenError);
}

// Elements are told by their namespace and their place: an element of an
// extension (or of any other namespace) with the local name of a main one
// must not stand in for it.
TEST(Xlsx, ElementsOfOtherNamespacesDoNotShadowTheMainOnes) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string x15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
    // An extension block in the x15 namespace. Its elements share local names with main ones, such
    // as workbookPr, sheets, c and v, and must be ignored.
    const std::string ext =
        "<extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" xmlns:x15=\"" + x15 + "\">";
    const std::string extEnd = "</ext></extLst>";
    auto workbook = [&](const std::string& inner) {
        return "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\">" + inner + "</workbook>";
    };
    const std::string twoSheets = "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rIdS1\"/><sheet name=\"B\" "
                                  "sheetId=\"2\" r:id=\"rIdS2\"/>"
                                  "</sheets>";
    // In each case the base Xlsx is set up, written and listed. The name labels a failure, and
    // expected is the whole listing.
    struct {
        const char* name;
        std::function<void(Xlsx&)> setUp;
        const char* expected;
    } cases[] = {
        {"the 1904 date system and an extension's workbookPr after it",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c s=\"1\"><v>43903</v></c></row>"}};
             x.extra = {{"xl/workbook.xml",
                         workbook("<workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" sheetId=\"1\" "
                                  "r:id=\"rIdS1\"/></sheets>" +
                                  ext + "<x15:workbookPr chartTrackingRefBase=\"1\"/>" + extEnd)}};
         },
         "1 1 date 14.03.2024\n"},
        {"a view and a sheet of another namespace before the main ones",
         [&](Xlsx& x) {
             x.sheets = {{"A", "<row><c><v>1</v></c></row>"}, {"B", "<row><c><v>2</v></c></row>"}};
             x.extra = {
                 {"xl/workbook.xml", workbook("<x15:bookViews xmlns:x15=\"" + x15 +
                                              "\"><x15:workbookView activeTab=\"0\"/></x15:bookViews>"
                                              "<x15:sheets xmlns:x15=\"" +
                                              x15 +
                                              "\"><x15:sheet name=\"X\" r:id=\"rIdS1\"/></x15:sheets>"
                                              "<bookViews><workbookView activeTab=\"1\"/></bookViews>" +
                                              twoSheets)}};
         },
         "1 1 number 2\n"},
        {"a relationship of another namespace with the sheet's id",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c><v>1</v></c></row>"}};
             x.extra = {
                 {"xl/_rels/workbook.xml.rels",
                  "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rIdS1\" Type=\"" + rel +
                      "/worksheet\" Target=\"worksheets/sheet1.xml\"/><o:Relationship xmlns:o=\"urn:other\" "
                      "Id=\"rIdS1\" Type=\"" +
                      rel +
                      "/worksheet\" Target=\"worksheets/missing.xml\"/>"
                      "</Relationships>"}};
         },
         "1 1 number 1\n"},
        {"cells and values of an extension inside the sheet's data",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c r=\"A1\"><v>1</v><extLst><ext uri=\"{X}\" xmlns:x15=\"" + x15 +
                                   "\"><x15:v>2</x15:v></ext></extLst></c><x15:c xmlns:x15=\"" + x15 +
                                   "\" r=\"B1\"><x15:v>3</x15:v></x15:c></row>"}};
         },
         "1 1 number 1\n"},
        {"number formats and cell styles of another namespace, and of differential styles",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c s=\"1\"><v>45365</v></c></row>"}};
             x.extra = {
                 {"xl/styles.xml",
                  "<styleSheet xmlns=\"" + main + "\" xmlns:x15=\"" + x15 +
                      "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts>"
                      "<x15:numFmts><x15:numFmt numFmtId=\"164\" formatCode=\"0.00\"/></x15:numFmts>"
                      "<x15:cellXfs><x15:xf numFmtId=\"0\"/><x15:xf numFmtId=\"0\"/></x15:cellXfs>"
                      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"
                      "<dxfs><dxf><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></dxf></dxfs></styleSheet>"}};
         },
         "1 1 date 14.03.2024\n"},
        {"a text of another namespace inside a shared text",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c t=\"s\"><v>0</v></c></row>"}};
             x.shared = {"<t>a</t><x15:t xmlns:x15=\"" + x15 + "\">b</x15:t>"};
         },
         "1 1 text a\n"},
        {"an element taken out of the main namespace by xmlns=\"\"",
         [&](Xlsx& x) {
             x.sheets = {{"S", "<row><c><v>1</v><v xmlns=\"\">2</v></c></row>"}};
         },
         "1 1 number 1\n"},
        {"parts that declare no namespace at all",
         [&](Xlsx& x) {
             x.sheets = {{"S", ""}};
             x.extra = {
                 {"xl/workbook.xml",
                  "<workbook><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" sheetId=\"1\" "
                  "r:id=\"rIdS1\" xmlns:r=\"" +
                      rel + "\"/></sheets></workbook>"},
                 {"xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row><c s=\"1\"><v>43903</v></c></row></sheetData></worksheet>"}};
         },
         "1 1 date 14.03.2024\n"},
    };
    zt::test::TempDir dir;
    // Every case writes the same ns.xlsx, replacing the previous file before it is read.
    for (const auto& c : cases) {
        Xlsx x;
        x.xfNumFmt = {0, 14};
        c.setUp(x);
        x.write(dir.file("ns.xlsx"));
        // An OpenError becomes a failure that names the case, so the remaining cases still run.
        try {
            EXPECT_EQ(listing(dir.file("ns.xlsx")), c.expected) << c.name;
        } catch (const OpenError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(Xlsx, APartThatInflatesBeyondTheCapIsRefused) {
    zt::test::TempDir dir;
    Xlsx x;
    // A one-cell sheet padded with 4 MiB of spaces. The padding compresses to very little in the
    // archive but inflates to four times the 1 MiB cap set below.
    x.sheets = {{"S", "<row><c><v>1</v></c></row>" + std::string(4 << 20, ' ')}};
    x.write(dir.file("bomb.xlsx"));
    OpenOptions small;
    small.maxPartSize = 1 << 20;
    try {
        Workbook::open(dir.file("bomb.xlsx"), small);
        FAIL() << "opened";
    } catch (const OpenError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    // With the default options the same file opens, so the refusal comes from maxPartSize alone.
    EXPECT_NO_THROW(Workbook::open(dir.file("bomb.xlsx")));
}

// ---- ods ---------------------------------------------------------------------------

TEST(Ods, RepeatedCellsAnnotationsAndSpaces) {
    zt::test::TempDir dir;
    // Row 1 is repeated twice and its cell twice, giving four cells of 7. The annotation's "note"
    // must not enter the cell text. text:s with c=3 gives three spaces, text:tab a tab, and
    // text:line-break a newline. The covered cell takes column 2 without a value, so the
    // percentage lands in column 3.
    sheettest::writeOds(
        dir.file("r.ods"),
        "<table:table table:name=\"T\">"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"float\" "
        "office:value=\"7\" table:number-columns-repeated=\"2\"/></table:table-row>"
        "<table:table-row><table:table-cell "
        "office:value-type=\"string\"><office:annotation><text:p>note</text:p>"
        "</office:annotation><text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>"
        "<text:span>d</text:span></text:p></table:table-cell><table:covered-table-cell/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/></table:table-row>"
        "</table:table>");
    EXPECT_EQ(listing(dir.file("r.ods")), "1 1 number 7\n1 2 number 7\n2 1 number 7\n2 2 number 7\n"
                                          "3 1 text a   b\tc\nd\n3 3 number 0,25\n");
}

TEST(Ods, AbsurdRepetitionOfAValueIsRefused) {
    zt::test::TempDir dir;
    // One value repeated over 1048576 rows × 16384 columns, which is 2^34 cells. A full open must
    // refuse it rather than expand it.
    sheettest::writeOds(
        dir.file("big.ods"),
        "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
        "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>");
    EXPECT_THROW(Workbook::open(dir.file("big.ods")), OpenError);
    // The header row alone is cheap.
    Workbook wb = Workbook::open(dir.file("big.ods"), OpenOptions{1});
    // The last column of the header row, 16384, still holds the repeated value 1.
    EXPECT_EQ(cellText(wb.cell(1, 16384), ru), "1");
}

// Neither table is marked active, so the first table, A, is read; the second table, B, is empty.
TEST(Ods, FirstTableWhenNoneIsMarkedActive) {
    zt::test::TempDir dir;
    sheettest::writeOds(
        dir.file("a.ods"),
        "<table:table table:name=\"A\"><table:table-row><table:table-cell office:value-type=\"float\" "
        "office:value=\"1\"/></table:table-row></table:table><table:table table:name=\"B\"/>");
    EXPECT_EQ(listing(dir.file("a.ods")), "1 1 number 1\n");
}

// ---- xls ---------------------------------------------------------------------------

TEST(Xls, SharedTextsContinuedOverRecords) {
    zt::test::TempDir dir;
    Xls x;
    // 300 one-byte characters cannot fit in one record of the 101-byte limit set below. The
    // strings must be joined across records.
    const std::string latin(300, 'q');
    std::string cyr;
    for (int i = 0; i < 150; ++i)
        cyr += "Ж";
    // Entry 3 mixes 300 narrow characters with one Cyrillic letter, so the string changes width
    // partway through the continued records.
    x.sst = {"start", latin, cyr, latin + "Ж", "end"};
    x.sstRecordLimit = 101; // odd, so that wide characters meet the boundary
    std::string recs;
    for (int i = 0; i < 5; ++i)
        recs += x.labelSst(i + 1, 1, std::uint32_t(i));
    x.addSheet("S").records = recs;
    x.write(dir.file("sst.xls"));
    Workbook wb = Workbook::open(dir.file("sst.xls"));
    EXPECT_EQ(wb.cell(1, 1).text, "start");
    EXPECT_EQ(wb.cell(2, 1).text, latin);
    EXPECT_EQ(wb.cell(3, 1).text, cyr);
    EXPECT_EQ(wb.cell(4, 1).text, latin + "Ж");
    EXPECT_EQ(wb.cell(5, 1).text, "end");
}

TEST(Xls, NumbersAsRkAndMulRkAndCellsAfterAnEmbeddedChart) {
    zt::test::TempDir dir;
    Xls x;
    x.xfFormats = {0, 7}; // currency
    // A nested record block ends with its own closing record. The number at 9,9 inside it must not
    // appear in the listing, and the cells after it must still be read.
    const std::string chart =
        Xls::record(0x0809, std::string(16, '\0')) + x.number(9, 9, 99) + Xls::record(0x000A, "");
    // The mulrk row starts at column 2. (5 << 2) | 2 gives 5, and (12345 << 2) | 3 gives 123.45.
    // 0x3FF00000 has no flags set, so it is the high part of a double and reads as 1. (-7 * 4) | 2
    // gives -7 with style 1, mapped to format 7 above.
    x.addSheet("S").records = x.mulrk(1, 2, {(5u << 2) | 2, (12345u << 2) | 3, 0x3FF00000u}, 0) + chart +
                              x.rk(2, 1, (-7 * 4) | 2, 1) + x.formulaBool(2, 2, true) +
                              x.formulaText(2, 3, "f");
    x.write(dir.file("rk.xls"));
    EXPECT_EQ(listing(dir.file("rk.xls")), "1 2 number 5\n1 3 number 123,45\n1 4 number 1\n"
                                           "2 1 currency -7\n2 2 bool True\n2 3 text f\n");
}

// Each broken stream must fail with OpenError, and the message must contain the case's text.
TEST(Xls, FailuresOfTheWorkbookStream) {
    zt::test::TempDir dir;
    struct {
        const char* name;
        std::function<void(const std::string&)> write;
        const char* message;
    } cases[] = {
        {"encrypted.xls",
         [](const std::string& p) {
             Xls x;
             x.encrypted = true;
             x.addSheet("S");
             x.write(p);
         },
         "encrypted"},
        {"badsst.xls",
         [](const std::string& p) {
             Xls x;
             x.sst = {"a"};
             x.addSheet("S").records = x.labelSst(1, 1, 7);
             x.write(p);
         },
         "shared text 7"},
        {"encrypted.xlsx",
         [](const std::string& p) {
             // A compound file with the two streams of an encrypted xlsx package. It must be
             // reported as encrypted, not as a damaged xls.
             Xls::writeCompound(p, {{"EncryptionInfo", std::string(64, '\1')}, {"EncryptedPackage", "xx"}});
         },
         "encrypted"},
        {"document.doc",
         [](const std::string& p) {
             Xls::writeCompound(p, {{"WordDocument", "xx"}});
         },
         "not a workbook"},
        {"cut.xls",
         [](const std::string& p) {
             Xls x;
             x.addSheet("S").records = x.number(1, 1, 1);
             std::string s = x.stream();
             // Cuts 6 bytes off the end of the stream, so the last record is incomplete and the
             // open must report "damaged".
             s.resize(s.size() - 6);
             Xls::writeCompound(p, {{"Workbook", s}});
         },
         "damaged"},
    };
    for (const auto& c : cases) {
        c.write(dir.file(c.name));
        try {
            Workbook::open(dir.file(c.name));
            ADD_FAILURE() << c.name << " opened";
        } catch (const OpenError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// ---- failures to open and addresses ----------------------------------------------------

TEST(Open, FailsWithAClearText) {
    zt::test::TempDir dir;
    writeFile(dir.file("empty.xlsx"), "");
    writeFile(dir.file("notes.xlsx"), "just some text, not a workbook");
    writeXlsx(dir.file("whole.xlsx"), false);
    const std::string whole = readFile(dir.file("whole.xlsx"));
    // The first half of a valid xlsx, so the archive is cut short.
    writeFile(dir.file("cut.xlsx"), whole.substr(0, whole.size() / 2));
    sheettest::writeZip(dir.file("other.zip"), {{"readme.txt", "hello"}});
    // The manifest marks content.xml as encrypted, and content.xml is not XML. The open must
    // report encryption rather than a parse failure.
    sheettest::writeZip(
        dir.file("encrypted.ods"),
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"META-INF/manifest.xml",
          "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
          "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data "
          "manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry></manifest:manifest>"},
         {"content.xml", "\x01\x02 not XML"}});
    // Each path must fail to open with a message containing its text. The cases run from an empty
    // path, a missing file and a folder to files that are empty, unknown, cut, not a workbook or
    // encrypted.
    struct {
        std::string path;
        const char* message;
    } cases[] = {
        {"", "No workbook file"},
        {dir.file("missing.xlsx"), "does not exist"},
        {dir.path(), "folder"},
        {dir.file("empty.xlsx"), "empty"},
        {dir.file("notes.xlsx"), "not a workbook of a known format"},
        {dir.file("cut.xlsx"), "damaged"},
        {dir.file("other.zip"), "not a workbook"},
        {dir.file("encrypted.ods"), "encrypted"},
    };
    for (const auto& c : cases) {
        try {
            Workbook::open(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const OpenError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.path << ": " << e.what();
        }
    }
}

TEST(Open, AddressesBeyondTheFormatFail) {
    zt::test::TempDir dir;
    writeXlsx(dir.file("a.xlsx"), false);
    writeXlsContent(dir.file("a.xls"), true);
    // The last addresses that open, xlsx 1048576 × 16384 and xls 65536 × 256, must read as empty.
    // Zero, negative, or one past either limit must throw AddressError.
    struct {
        const char* file;
        std::int64_t row, col;
        bool fails;
    } cases[] = {
        {"a.xlsx", 0, 1, true},       {"a.xlsx", 1, 0, true},     {"a.xlsx", -1, -1, true},
        {"a.xlsx", 1048577, 1, true}, {"a.xlsx", 1, 16385, true}, {"a.xlsx", 1048576, 16384, false},
        {"a.xls", 65537, 1, true},    {"a.xls", 1, 257, true},    {"a.xls", 65536, 256, false},
    };
    for (const auto& c : cases) {
        Workbook wb = Workbook::open(dir.file(c.file));
        if (c.fails)
            EXPECT_THROW(wb.cell(c.row, c.col), AddressError) << c.file << " " << c.row << "," << c.col;
        else
            EXPECT_TRUE(isEmpty(wb.cell(c.row, c.col))) << c.file << " " << c.row << "," << c.col;
    }
}

// Every format counts what it holds against the workbook's memory budget.
TEST(Open, AWorkbookBeyondItsMemoryBudgetIsRefused) {
    zt::test::TempDir dir;
    struct {
        const char* file;
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"a.xlsx", [](const std::string& p) { writeXlsx(p, false); }},
        {"a.ods", [](const std::string& p) { writeOdsContent(p); }},
        {"a.xls", [](const std::string& p) { writeXlsContent(p, true); }},
    };
    for (const auto& c : cases) {
        c.write(dir.file(c.file));
        OpenOptions tight;
        // 256 bytes is below what the shared content takes in any of the three formats. Every open
        // must fail with "too large to be read".
        tight.maxMemory = 256;
        try {
            Workbook::open(dir.file(c.file), tight);
            ADD_FAILURE() << c.file << " opened";
        } catch (const OpenError& e) {
            EXPECT_NE(std::string(e.what()).find("too large to be read"), std::string::npos)
                << c.file << ": " << e.what();
        }
        // The same file opens with the default budget, so the failure above came from maxMemory
        // alone.
        EXPECT_EQ(listing(dir.file(c.file)), kExpected) << c.file;
    }
}

TEST(Open, NothingIsReadAfterClose) {
    zt::test::TempDir dir;
    writeXlsx(dir.file("a.xlsx"), false);
    Workbook wb = Workbook::open(dir.file("a.xlsx"));
    // After close, isOpen is false and reading a cell throws Error.
    wb.close();
    EXPECT_FALSE(wb.isOpen());
    EXPECT_THROW(wb.cell(1, 1), Error);
}

TEST(Open, EachOpenReadsTheFileAsItNowLies) {
    zt::test::TempDir dir;
    const std::string path = dir.file("a.xlsx");
    // ODS bytes under an .xlsx name open, so the format is told from the content, not the
    // extension.
    sheettest::writeOds(path,
                        "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                        "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>");
    Workbook first = Workbook::open(path);
    sheettest::writeOds(path,
                        "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                        "office:value-type=\"float\" office:value=\"2\"/></table:table-row></table:table>");
    Workbook second = Workbook::open(path);
    // The first workbook still shows 1 after the file was rewritten, so its cells were read in
    // full at open. The second open sees the new 2.
    EXPECT_EQ(cellText(first.cell(1, 1), ru), "1"); // held in memory, not read again
    EXPECT_EQ(cellText(second.cell(1, 1), ru), "2");
}

} // namespace
