// Text files of separated values read as a workbook of one sheet: the
// encodings, the separators, quoting, the failures and the limits; then the
// search for the header row below title rows.

#include "SheetFiles.h"
#include "StoreDb.h"
#include "reader/HeaderRow.h"
#include "reader/Workbook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iconv.h>
#include <sstream>

using namespace sheet;
using sheettest::Cell;
using sheettest::Grid;

namespace {

// Binary and truncating, so the bytes land exactly as given, with no newline translation and no
// leftover tail from an earlier file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every non-empty cell as "row column [text]" lines; each must be a text.
std::string listing(const Workbook& wb) {
    // Cells that are not texts still appear, with their kind name before the brackets, so a wrong
    // kind shows up in the compared text.
    std::ostringstream out;
    wb.forEachCell([&](std::uint32_t r, std::uint32_t c, const CellValue& v) {
        out << r << ' ' << c << ' ';
        if (v.kind != Kind::Text) out << kindName(v.kind) << ' ';
        out << '[' << v.text << "]\n";
    });
    return out.str();
}

// UTF-8 to another encoding through the C library, to write the test files
// independently of the reader's own tables.
std::string encode(const std::string& utf8, const char* to) {
    // iconv_open reports an unknown encoding pair by returning iconv_t(-1).
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error(std::string("no iconv for ") + to);
    // One call converts everything, so the buffer is sized generously up front: CP1251 never grows
    // the input, and UTF-16 at most doubles it.
    std::string out(utf8.size() * 4 + 4, '\0');
    // iconv takes a non-const input pointer; it advances the pointer but does not write through
    // it.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    // A result of -1 means some text could not be converted, and the file is not written from part
    // of it.
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == std::size_t(-1)) throw std::runtime_error(std::string("cannot encode in ") + to);
    // outLeft is the unused tail of the buffer.
    out.resize(out.size() - outLeft);
    return out;
}
std::string cp1251(const std::string& utf8) {
    return encode(utf8, "CP1251");
}
// Explicit LE and BE targets write no byte order mark, so one is prepended for the reader to
// detect.
std::string utf16le(const std::string& utf8) {
    return "\xFF\xFE" + encode(utf8, "UTF-16LE");
}
std::string utf16be(const std::string& utf8) {
    return "\xFE\xFF" + encode(utf8, "UTF-16BE");
}

// The UTF-8 byte order mark.
const std::string kBom = "\xEF\xBB\xBF";

// ---- the table of small files ---------------------------------------------------------

struct CsvCase {
    const char* name;
    std::string bytes;
    // The expected value compares whole against a listing, but only as a prefix against an error
    // message.
    std::string expected; // the listing, or the start of the error after "error: "
};

std::ostream& operator<<(std::ostream& os, const CsvCase& c) {
    return os << c.name;
}

class CsvFiles : public testing::TestWithParam<CsvCase> {};

// The file is written under a .csv name, since the name decides whether a text file is accepted at
// all.
TEST_P(CsvFiles, ReadAsTheExpectedCells) {
    const CsvCase& c = GetParam();
    zt::test::TempDir dir;
    const std::string path = dir.file("prices.csv");
    writeFile(path, c.bytes);
    std::string got;
    try {
        Workbook wb = Workbook::open(path);
        EXPECT_EQ(wb.format(), Format::Csv);
        got = listing(wb);
    } catch (const OpenError& e) {
        got = std::string("error: ") + e.what();
    }
    // rfind from position 0 tests for a prefix, so only the start of the error message is pinned.
    if (c.expected.rfind("error: ", 0) == 0)
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got;
    else
        EXPECT_EQ(got, c.expected);
}

// Leading zeros, a 13-digit code and a decimal comma must all come back as the very same texts,
// not as numbers.
const std::string kGoods = "Код;Наименование;Цена\n0012;Молоко 3,2%;12,50\n4600000000017;Хлеб;7\n";
const std::string kGoodsCells = "1 1 [Код]\n1 2 [Наименование]\n1 3 [Цена]\n"
                                "2 1 [0012]\n2 2 [Молоко 3,2%]\n2 3 [12,50]\n"
                                "3 1 [4600000000017]\n3 2 [Хлеб]\n3 3 [7]\n";
// All 33 capital and 33 small letters, Ё and ё included.
const std::string kAllLetters = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

INSTANTIATE_TEST_SUITE_P(
    Table, CsvFiles,
    testing::Values(
        // Encodings.
        CsvCase{"Utf8Semicolon", kGoods, kGoodsCells}, CsvCase{"Utf8WithBom", kBom + kGoods, kGoodsCells},
        CsvCase{"Cp1251Semicolon", cp1251(kGoods), kGoodsCells},
        CsvCase{"Utf16LeWithBom", utf16le(kGoods), kGoodsCells},
        CsvCase{"Utf16BeWithBom", utf16be(kGoods), kGoodsCells},
        CsvCase{"Cp1251EveryCyrillicLetter", cp1251("Буквы;" + kAllLetters + ";№ «—»\n"),
                "1 1 [Буквы]\n1 2 [" + kAllLetters + "]\n1 3 [№ «—»]\n"},
        CsvCase{"Utf16LeOutsideTheBasicPlane", utf16le("a;😀;b\n"), "1 1 [a]\n1 2 [😀]\n1 3 [b]\n"},
        CsvCase{"Utf16OddLastByte", utf16le("a;b;c") + "x", "1 1 [a]\n1 2 [b]\n1 3 [c\xEF\xBF\xBD]\n"},
        CsvCase{"BomBeforeBytesThatAreNotUtf8", kBom + "a;b;\xC0\xFF\n",
                "1 1 [a]\n1 2 [b]\n1 3 [\xEF\xBF\xBD\xEF\xBF\xBD]\n"},
        // One byte that is not UTF-8, far down, makes the whole file cp1251.
        CsvCase{"Cp1251OnlyInTheLastLine", "a;b;c\n1;2;3\n4;5;\xE6\n",
                "1 1 [a]\n1 2 [b]\n1 3 [c]\n2 1 [1]\n2 2 [2]\n"
                "2 3 [3]\n3 1 [4]\n3 2 [5]\n3 3 [ж]\n"},
        // Separators.
        CsvCase{"Utf8Comma", "Код,Наименование,Цена\n0012,Молоко,12.50\n",
                "1 1 [Код]\n1 2 [Наименование]\n1 3 [Цена]\n2 1 [0012]\n2 2 [Молоко]\n2 3 [12.50]\n"},
        CsvCase{"Tab", "a\tb\tc\n1\t\t3", "1 1 [a]\n1 2 [b]\n1 3 [c]\n2 1 [1]\n2 3 [3]\n"},
        CsvCase{"Utf16LeTabAsOfficeSuitesSaveText", utf16le("Имя\tЦена\r\nЧай; зелёный\t5,5\r\n"),
                "1 1 [Имя]\n1 2 [Цена]\n2 1 [Чай; зелёный]\n2 2 [5,5]\n"},
        // Decimal commas in every data row: the semicolon splits more rows alike.
        CsvCase{"SemicolonWithDecimalCommas", "Имя;Цена;Опт\nА;1,5;1,2\nБ;2,5;2,25\n",
                "1 1 [Имя]\n1 2 [Цена]\n1 3 [Опт]\n2 1 [А]\n2 2 [1,5]\n2 3 [1,2]\n3 1 [Б]\n3 2 [2,5]\n3 3 "
                "[2,25]\n"},
        CsvCase{"ATieGoesToTheSemicolon", "1,5;2,5\n3,5;4,5\n",
                "1 1 [1,5]\n1 2 [2,5]\n2 1 [3,5]\n2 2 [4,5]\n"},
        CsvCase{"CommaWithSemicolonsInSomeTexts", "Товар; красный,10,001\nТовар,20,002\nИмя,Цена,Код\n",
                "1 1 [Товар; красный]\n1 2 [10]\n1 3 [001]\n2 1 [Товар]\n2 2 [20]\n2 3 [002]\n"
                "3 1 [Имя]\n3 2 [Цена]\n3 3 [Код]\n"},
        CsvCase{"OneColumn", "one\ntwo\n", "1 1 [one]\n2 1 [two]\n"},
        // Quotes.
        CsvCase{"QuotedSeparatorsQuotesAndLineBreaks",
                "\"a;b\";\"say \"\"hi\"\"\";\"line1\nline2\"\r\nx;\"\";z\n",
                "1 1 [a;b]\n1 2 [say \"hi\"]\n1 3 [line1\nline2]\n2 1 [x]\n2 3 [z]\n"},
        CsvCase{"QuotesInsideAnUnquotedField", "Монитор 24\";x\"y\"\n", "1 1 [Монитор 24\"]\n1 2 [x\"y\"]\n"},
        CsvCase{"TextAfterTheClosingQuote", "\"ab\"c;d\n", "1 1 [abc]\n1 2 [d]\n"},
        CsvCase{"QuotedFieldsOnSeveralLinesKeepRowNumbers", "\"a\n\nb\";c\nd;e\n",
                "1 1 [a\n\nb]\n1 2 [c]\n2 1 [d]\n2 2 [e]\n"},
        // Empty fields, blanks and line ends.
        CsvCase{"EmptyLastField", "a;b;\n1;2;", "1 1 [a]\n1 2 [b]\n2 1 [1]\n2 2 [2]\n"},
        CsvCase{"BlanksAreAText", "a; ;c\n", "1 1 [a]\n1 2 [ ]\n1 3 [c]\n"},
        CsvCase{"NoLastLineBreak", "a;b\n1;2", "1 1 [a]\n1 2 [b]\n2 1 [1]\n2 2 [2]\n"},
        CsvCase{"BlankLinesKeepTheirRows", "a;b\n\n1;2\n\n", "1 1 [a]\n1 2 [b]\n3 1 [1]\n3 2 [2]\n"},
        CsvCase{"CarriageReturnsAlone", "a;b\r1;2\r", "1 1 [a]\n1 2 [b]\n2 1 [1]\n2 2 [2]\n"},
        CsvCase{"ControlCharactersKept", "a\x01;b\x1B;\t\n", "1 1 [a\x01]\n1 2 [b\x1B]\n1 3 [\t]\n"},
        CsvCase{"OnlyAByteOrderMark", kBom, ""},
        // Failures name the line.
        CsvCase{"UnclosedQuote", "a;b;c\n1;2;3\n4;\"open\nmore\n",
                "error: The file is damaged: the quote that opens a field at line 3 is never closed"},
        CsvCase{"UnclosedQuoteAfterAQuotedLineBreak", "\"x\ny\";z\n\"open",
                "error: The file is damaged: the quote that opens a field at line 3 is never closed"},
        CsvCase{"FieldsBeyondTheLastColumn", "a;b\n" + std::string(16384, ';') + "x\n",
                "error: The file is damaged: line 2 holds more than 16384 fields"},
        CsvCase{"EmptyFieldsBeyondTheLastColumnAreNothing", "a" + std::string(20000, ';') + "\n",
                "1 1 [a]\n"}),
    [](const testing::TestParamInfo<CsvCase>& i) { return std::string(i.param.name); });

// ---- the decoding of every cp1251 byte ----------------------------------------------

TEST(Csv, EveryCp1251ByteReadsAsTheCLibraryDecodesIt) {
    // Every high byte in one line with no separator or line break, so the whole decoding lands in
    // cell (1, 1).
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x98) // no character in cp1251
            bytes += char(b);
    // The C library's view, byte by byte, from cp1251 to UTF-8.
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, iconv_t(-1));
    // A cp1251 character takes at most three bytes in UTF-8, so four per byte is ample.
    std::string out(bytes.size() * 4, '\0');
    char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    // ASSERT stops the test when the C library cannot convert from CP1251.
    ASSERT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), std::size_t(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);

    zt::test::TempDir dir;
    writeFile(dir.file("all.csv"), bytes);
    Workbook wb = Workbook::open(dir.file("all.csv"));
    EXPECT_EQ(wb.cell(1, 1).text, out);
}

// ---- what a csv workbook is ----------------------------------------------------------

TEST(Csv, IsOneSheetNamedAfterTheFileWithTheLimitsOfXlsx) {
    // The sheet takes the file name without its extension, even an upper-case one. The bounds are
    // xlsx's 1048576 rows by 16384 columns: a cell inside them reads as empty, and one outside
    // throws AddressError.
    zt::test::TempDir dir;
    writeFile(dir.file("Прайс 2024.CSV"), "a;b\n");
    Workbook wb = Workbook::open(dir.file("Прайс 2024.CSV"));
    EXPECT_EQ(wb.format(), Format::Csv);
    EXPECT_EQ(wb.sheetName(), "Прайс 2024");
    EXPECT_EQ(wb.maxRow(), 1048576u);
    EXPECT_EQ(wb.maxColumn(), 16384u);
    EXPECT_EQ(wb.cell(1, 2).text, "b");
    EXPECT_TRUE(isEmpty(wb.cell(1048576, 16384)));
    EXPECT_THROW(wb.cell(1048577, 1), AddressError);
    EXPECT_THROW(wb.cell(1, 16385), AddressError);
    EXPECT_EQ(cellText(wb.cell(1, 1), Regional::fromLocaleName("ru_RU.UTF-8")), "a");
}

// The bytes are checked first, so an xlsx under a .csv name still opens as Xlsx. Only then does
// the extension matter: .txt is read as text, .dat is refused, and an empty .csv is refused as
// well.
TEST(Csv, TheContentDecidesBeforeTheName) {
    zt::test::TempDir dir;
    // A workbook saved under a .csv name is read as the workbook it is.
    sheettest::writeGridXlsx(dir.file("book.csv"), Grid{{Cell::num(5)}});
    EXPECT_EQ(Workbook::open(dir.file("book.csv")).format(), Format::Xlsx);
    // A text file under another name is not read as separated values.
    writeFile(dir.file("notes.dat"), "a;b;c\n");
    writeFile(dir.file("notes.txt"), "a;b;c\n");
    EXPECT_THROW(Workbook::open(dir.file("notes.dat")), OpenError);
    EXPECT_EQ(Workbook::open(dir.file("notes.txt")).cell(1, 3).text, "c");
    writeFile(dir.file("empty.csv"), "");
    EXPECT_THROW(Workbook::open(dir.file("empty.csv")), OpenError);
}

TEST(Csv, MaxRowsStopsTheReadingBeforeLaterFaults) {
    zt::test::TempDir dir;
    writeFile(dir.file("t.csv"), "a;b\n\"1\n2\";3\nx;y\n\"never closed\n");
    EXPECT_EQ(listing(Workbook::open(dir.file("t.csv"), {2})), "1 1 [a]\n1 2 [b]\n2 1 [1\n2]\n2 2 [3]\n");
    EXPECT_THROW(Workbook::open(dir.file("t.csv")), OpenError);
}

TEST(Csv, TheFileAndItsCellsCountAgainstTheMemoryBudget) {
    zt::test::TempDir dir;
    // The line takes 51 bytes in UTF-8 but 31 in cp1251. Repeating it until 2 MiB of UTF-8 gives
    // 41121 lines, so the file is about 1.2 MiB, over the 1 MiB budget below and under the 3 MiB
    // one.
    std::string line = "Наименование товара;0000123;шт\n";
    std::string big;
    while (big.size() < (2u << 20))
        big += line;
    writeFile(dir.file("big.csv"), cp1251(big));
    OpenOptions small;
    small.maxMemory = 1u << 20;
    try {
        Workbook::open(dir.file("big.csv"), small);
        FAIL() << "a file larger than the budget was read";
    } catch (const OpenError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    // Within the budget of the file alone, not of what the file holds.
    small.maxMemory = 3u << 20;
    EXPECT_THROW(Workbook::open(dir.file("big.csv"), small), OpenError);
    EXPECT_NO_THROW(Workbook::open(dir.file("big.csv")));
}

// ---- the header row --------------------------------------------------------------------

struct HeaderCase {
    const char* name;
    Grid rows;
    // Empty when no row qualifies.
    std::optional<std::uint32_t> expected;
};

std::ostream& operator<<(std::ostream& os, const HeaderCase& c) {
    return os << c.name;
}

// Builds `titles` rows of one text each, then the header, then one data row that ends in a number.
Grid titled(std::size_t titles, std::vector<Cell> header) {
    Grid g;
    for (std::size_t i = 0; i < titles; ++i)
        g.push_back({Cell(("Заголовок " + std::to_string(i + 1)).c_str())});
    g.push_back(std::move(header));
    g.push_back({"Молоко", "шт", Cell::num(12.5)});
    return g;
}

class HeaderRowSearch : public testing::TestWithParam<HeaderCase> {};

// The answer must be the same when the whole workbook is loaded and when only the first
// kHeaderSearchRows are.
TEST_P(HeaderRowSearch, FindsTheFirstRowOfThreeTextsWithNoNumberAfter) {
    const HeaderCase& c = GetParam();
    zt::test::TempDir dir;
    sheettest::writeGridXlsx(dir.file("h.xlsx"), c.rows);
    EXPECT_EQ(findHeaderRow(Workbook::open(dir.file("h.xlsx"))), c.expected) << "the whole workbook";
    EXPECT_EQ(findHeaderRow(Workbook::open(dir.file("h.xlsx"), {kHeaderSearchRows})), c.expected)
        << "the first 50 rows";
}

// Empty texts, blank texts, errors and gaps neither count as texts nor stop the search. A number
// before the texts is allowed, but a number after one rejects the row. Row 50 is found and row 51
// is not, even when the whole workbook is loaded.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderRowSearch,
    testing::Values(
        HeaderCase{"HeadersInRowOne", titled(0, {"Наименование", "Ед", "Цена"}), 1u},
        HeaderCase{"FourTitleRows", titled(4, {"Наименование", "Ед", "Цена"}), 5u},
        HeaderCase{"TitleOfThreeTextsAndAYear",
                   Grid{{"Прайс", "ООО Ромашка", "на", Cell::num(2024)},
                        {},
                        {"Товар", "Ед", "Цена", "Код"},
                        {"Молоко", "шт", Cell::num(1), Cell::num(2)}},
                   3u},
        HeaderCase{"DataRowsOnly",
                   Grid{{"Молоко", "шт", "белое", Cell::num(1)}, {"Хлеб", "шт", "серый", Cell::num(2)}},
                   std::nullopt},
        HeaderCase{"TwoTextsAreNotEnough", Grid{{"Имя", "", "Цена"}, {"Имя", Cell::error("#N/A"), "Цена"}},
                   std::nullopt},
        HeaderCase{"BlankTextsDoNotCount", Grid{{"   ", "Имя", "Цена"}, {"Имя", " ", "Ед", "Цена"}}, 2u},
        HeaderCase{"ARunningNumberBeforeTheTexts", Grid{{Cell::num(1), "Имя", "Ед", "Цена"}}, 1u},
        HeaderCase{"ANumberBetweenTheTexts", Grid{{"Имя", Cell::num(1), "Ед", "Цена"}, {"Имя", "Ед", "Цена"}},
                   2u},
        HeaderCase{"ErrorsAndGapsDoNotStopIt",
                   Grid{{"Имя", Cell(), Cell::error("#REF!"), "Ед", Cell(), Cell(), "Цена"}}, 1u},
        HeaderCase{"HeadersInRowFifty", titled(49, {"Наименование", "Ед", "Цена"}), 50u},
        HeaderCase{"HeadersInRowFiftyOneAreNotSought", titled(50, {"Наименование", "Ед", "Цена"}),
                   std::nullopt},
        HeaderCase{"EmptySheet", Grid{}, std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(HeaderRow, ACsvWithTitleLinesAndADateAsText) {
    zt::test::TempDir dir;
    writeFile(dir.file("p.csv"), cp1251("ООО \"Ромашка\"\nПрайс-лист на 01.02.2024\n\n"
                                        "Код;Наименование;Ед;Цена\n0012;Молоко;шт;12,50\n"));
    EXPECT_EQ(findHeaderRow(Workbook::open(dir.file("p.csv"), {kHeaderSearchRows})), 4u);
}

// Once the workbook is closed, the search throws instead of reading.
TEST(HeaderRow, AClosedWorkbookThrows) {
    zt::test::TempDir dir;
    sheettest::writeGridXlsx(dir.file("h.xlsx"), Grid{{"a", "b", "c"}});
    Workbook wb = Workbook::open(dir.file("h.xlsx"));
    wb.close();
    EXPECT_THROW(findHeaderRow(wb), Error);
}

} // namespace
