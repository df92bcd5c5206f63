// The value-to-text rule, value equality and regional settings.

#include "reader/CellValue.h"
#include "reader/Errors.h"
#include "reader/SheetData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace sheet;

namespace {

// Built once at namespace scope and shared by address through TextCase and EqCase, so they outlive
// every parameterised case. The FromLocaleNames test pins what each one holds: ru has a decimal
// comma, dd.MM.yyyy and H:mm:ss; en has a point, M/d/yyyy and h:mm:ss tt; C has a point,
// MM/dd/yyyy and HH:mm:ss.
const Regional ru = Regional::fromLocaleName("ru_RU.UTF-8");
const Regional en = Regional::fromLocaleName("en_US.UTF-8");
const Regional c = Regional::fromLocaleName("C");

// Gives a date value in the reader's own day count: whole days from daysFromCivil plus the time as
// a fraction of 86400 seconds. For example, 14:30 adds (14*3600 + 30*60) / 86400 = 52200 / 86400 ≈
// 0.6042. SerialsOfBothDateSystems compares serialToDate against this helper, so the two must
// agree exactly.
double date(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return double(daysFromCivil(y, m, d)) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// One row of the text table. `label` is only for naming the case, `regional` points at one of the
// shared settings above and is not owned, and `text` is the exact string cellText must return.
struct TextCase {
    const char* label;
    CellValue value;
    const Regional* regional;
    const char* text;
};

// Without this, gtest would print a failing parameter as raw bytes; with it, the failure names the
// case by its label.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.label;
}

class CellTextTest : public testing::TestWithParam<TextCase> {};

// The comparison is exact, so every separator, every zero and the AM/PM marker count.
TEST_P(CellTextTest, GivesTheText) {
    const TextCase& tc = GetParam();
    EXPECT_EQ(cellText(tc.value, *tc.regional), tc.text);
}

// Numbers get at most 15 significant digits. 1234567890123456 rounds to 1.23456789012346 and goes
// scientific as E15, while 999999999999999.9 rounds up to 1E15. Currency is a scaled integer:
// 12345000 / 10000 = 1234.5, and trailing zeros are dropped. A date shows no time at exact
// midnight. 86399.9996 s rounds to 86400 s, so the value moves to the next day and prints as the
// date alone. A date-less value prints the time alone. No thousands separator is ever added.
INSTANTIATE_TEST_SUITE_P(
    Rule, CellTextTest,
    testing::Values(
        TextCase{"whole number", CellValue::makeNumber(2023), &ru, "2023"},
        TextCase{"half under a comma", CellValue::makeNumber(0.5), &ru, "0,5"},
        TextCase{"half under a point", CellValue::makeNumber(0.5), &en, "0.5"},
        TextCase{"barcode of 13 digits", CellValue::makeNumber(4607001234567.0), &ru, "4607001234567"},
        TextCase{"15 digits stay positional", CellValue::makeNumber(123456789012345.0), &ru,
                 "123456789012345"},
        TextCase{"16 digits go scientific", CellValue::makeNumber(1234567890123456.0), &ru,
                 "1,23456789012346E15"},
        TextCase{"17 digits", CellValue::makeNumber(12345678901234567.0), &ru, "1,23456789012346E16"},
        TextCase{"rounding up to 16 digits", CellValue::makeNumber(999999999999999.9), &c, "1E15"},
        TextCase{"1E20", CellValue::makeNumber(1e20), &ru, "1E20"},
        TextCase{"1E-5", CellValue::makeNumber(0.00001), &ru, "1E-5"},
        TextCase{"0.0001 is positional", CellValue::makeNumber(0.0001), &ru, "0,0001"},
        TextCase{"small with digits", CellValue::makeNumber(-1.5e-10), &c, "-1.5E-10"},
        TextCase{"negative fraction", CellValue::makeNumber(-1234.5678), &ru, "-1234,5678"},
        TextCase{"zero", CellValue::makeNumber(0.0), &ru, "0"},
        TextCase{"negative zero", CellValue::makeNumber(-0.0), &ru, "0"},
        TextCase{"binary noise rounded away", CellValue::makeNumber(0.1 + 0.2), &c, "0.3"},
        TextCase{"a third", CellValue::makeNumber(1.0 / 3), &c, "0.333333333333333"},
        TextCase{"no thousands separator", CellValue::makeNumber(1234567.25), &ru, "1234567,25"},
        TextCase{"amount with a fraction", CellValue::makeCurrency(12345000), &ru, "1234,5"},
        TextCase{"amount with four decimals", CellValue::makeCurrency(-10001), &ru, "-1,0001"},
        TextCase{"whole amount", CellValue::makeCurrency(990000), &en, "99"},
        TextCase{"amount zero", CellValue::makeCurrency(0), &ru, "0"},
        TextCase{"date alone", CellValue::makeDate(date(2024, 3, 14)), &ru, "14.03.2024"},
        TextCase{"date with time", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &ru,
                 "14.03.2024 14:30:00"},
        TextCase{"date with time, en", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &en,
                 "3/14/2024 2:30:00 PM"},
        TextCase{"date with time, C", CellValue::makeDate(date(2024, 3, 4, 9, 5, 7)), &c,
                 "03/04/2024 09:05:07"},
        TextCase{"early morning", CellValue::makeDate(date(2024, 3, 14, 9, 5, 7)), &ru, "14.03.2024 9:05:07"},
        TextCase{"time alone", CellValue::makeDate(14.5 / 24), &ru, "14:30:00"},
        TextCase{"midnight of day zero", CellValue::makeDate(0), &ru, "0:00:00"},
        TextCase{"a second short of midnight rounds up",
                 CellValue::makeDate(date(2024, 3, 14) + 86399.9996 / 86400), &ru, "15.03.2024"},
        TextCase{"before 1900", CellValue::makeDate(date(1899, 12, 31)), &ru, "31.12.1899"},
        TextCase{"true", CellValue::makeBool(true), &ru, "True"},
        TextCase{"false", CellValue::makeBool(false), &en, "False"},
        TextCase{"text kept as it is", CellValue::makeText("  Молоко 3,2% "), &ru, "  Молоко 3,2% "},
        TextCase{"empty text", CellValue::makeText(""), &ru, ""}, TextCase{"empty", CellValue{}, &ru, ""}));

// An error value has no text form, so cellText throws instead of returning the code.
TEST(CellText, ErrorValueFailsWithAConversionError) {
    EXPECT_THROW(cellText(CellValue::makeError("#N/A"), ru), ConversionError);
}

// isEmpty is true only for a default-made value. An empty or blank text, a zero number, a zero
// amount, false and an error all count as cells; kindName tells which one failed.
TEST(CellText, OnlyTheEmptyKindIsEmpty) {
    EXPECT_TRUE(isEmpty(CellValue{}));
    for (const CellValue& v :
         {CellValue::makeText(""), CellValue::makeText(" "), CellValue::makeNumber(0),
          CellValue::makeBool(false), CellValue::makeCurrency(0), CellValue::makeError("#N/A")})
        EXPECT_FALSE(isEmpty(v)) << kindName(v.kind);
}

// ---- value equality --------------------------------------------------------------

struct EqCase {
    const char* text;
    CellValue value;
    const Regional* regional;
    // The case expects a throw when this is empty, and the given truth value otherwise.
    std::optional<bool> equal; // nullopt: fails with a conversion error
};

// Prints the text in quotes with the value's kind, so a failing case is named by both sides of the
// comparison.
std::ostream& operator<<(std::ostream& os, const EqCase& c) {
    return os << '"' << c.text << "\" vs " << kindName(c.value.kind);
}

class ValueEqualTest : public testing::TestWithParam<EqCase> {};

// The cell's kind chooses how the text is read. When the text cannot be read as that kind,
// valueEqual throws ConversionError rather than answering false.
TEST_P(ValueEqualTest, ComparesByTheKindOfTheCell) {
    const EqCase& tc = GetParam();
    if (tc.equal)
        EXPECT_EQ(valueEqual(tc.text, tc.value, *tc.regional), *tc.equal);
    else
        EXPECT_THROW(valueEqual(tc.text, tc.value, *tc.regional), ConversionError);
}

INSTANTIATE_TEST_SUITE_P(
    ByKind, ValueEqualTest,
    testing::Values(EqCase{"Name", CellValue::makeText("Name"), &ru, true},
                    EqCase{"name", CellValue::makeText("Name"), &ru, false},
                    EqCase{"Name ", CellValue::makeText("Name"), &ru, false},
                    EqCase{"", CellValue{}, &ru, true}, EqCase{" ", CellValue{}, &ru, false},
                    EqCase{"2023", CellValue::makeNumber(2023), &ru, true},
                    EqCase{"2023,0", CellValue::makeNumber(2023), &ru, true},
                    EqCase{" 0,5 ", CellValue::makeNumber(0.5), &ru, true},
                    EqCase{"0.5", CellValue::makeNumber(0.5), &en, true},
                    EqCase{"1E20", CellValue::makeNumber(1e20), &ru, true},
                    EqCase{"2024", CellValue::makeNumber(2023), &ru, false},
                    // A header holding a number makes the lookup of a non-number text fail.
                    EqCase{"Наименование", CellValue::makeNumber(2023), &ru, std::nullopt},
                    EqCase{"0.5", CellValue::makeNumber(0.5), &ru, std::nullopt},
                    EqCase{"", CellValue::makeNumber(0), &ru, std::nullopt},
                    EqCase{"1234,5", CellValue::makeCurrency(12345000), &ru, true},
                    EqCase{"1234,50", CellValue::makeCurrency(12345000), &ru, true},
                    EqCase{"1234,51", CellValue::makeCurrency(12345000), &ru, false},
                    EqCase{"руб", CellValue::makeCurrency(12345000), &ru, std::nullopt},
                    EqCase{"14.03.2024", CellValue::makeDate(date(2024, 3, 14)), &ru, true},
                    EqCase{"14.03.2024 14:30:00", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &ru, true},
                    EqCase{"14.03.2024 14:30", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &ru, true},
                    EqCase{"14.03.2024", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &ru, false},
                    EqCase{"3/14/2024 2:30:00 PM", CellValue::makeDate(date(2024, 3, 14, 14, 30)), &en, true},
                    EqCase{"14:30:00", CellValue::makeDate(14.5 / 24), &ru, true},
                    EqCase{"31.02.2024", CellValue::makeDate(date(2024, 3, 2)), &ru, std::nullopt},
                    EqCase{"Дата", CellValue::makeDate(date(2024, 3, 14)), &ru, std::nullopt},
                    EqCase{"True", CellValue::makeBool(true), &ru, true},
                    EqCase{"false", CellValue::makeBool(false), &ru, true},
                    EqCase{"True", CellValue::makeBool(false), &ru, false},
                    EqCase{"да", CellValue::makeBool(true), &ru, std::nullopt},
                    EqCase{"#N/A", CellValue::makeError("#N/A"), &ru, std::nullopt}));

// ---- regional settings -------------------------------------------------------------

TEST(Regional, FromLocaleNames) {
    // Each row gives a locale name with the separator, short date and long time it must yield. The
    // empty name gets the same settings as C.
    struct {
        const char* name;
        const char* decimal;
        const char* date;
        const char* time;
    } cases[] = {
        {"ru_RU.UTF-8", ",", "dd.MM.yyyy", "H:mm:ss"},  {"ru_RU", ",", "dd.MM.yyyy", "H:mm:ss"},
        {"en_US.UTF-8", ".", "M/d/yyyy", "h:mm:ss tt"}, {"en_GB.UTF-8", ".", "dd/MM/yyyy", "HH:mm:ss"},
        {"de_DE.UTF-8", ",", "dd.MM.yyyy", "HH:mm:ss"}, {"C", ".", "MM/dd/yyyy", "HH:mm:ss"},
        {"C.UTF-8", ".", "MM/dd/yyyy", "HH:mm:ss"},     {"", ".", "MM/dd/yyyy", "HH:mm:ss"},
    };
    // The name is streamed with each check, so a failure says which locale went wrong.
    for (const auto& k : cases) {
        const Regional r = Regional::fromLocaleName(k.name);
        EXPECT_EQ(r.decimalSeparator, k.decimal) << k.name;
        EXPECT_EQ(r.shortDate, k.date) << k.name;
        EXPECT_EQ(r.longTime, k.time) << k.name;
    }
}

// Lets the test set locale variables freely. It saves the ones that are set and unsets them all,
// so the test starts from none. On destruction it unsets them all again, which also removes any
// the test added, and then restores the saved values.
class EnvironmentGuard {
public:
    EnvironmentGuard() {
        for (const char* n : names)
            if (const char* v = std::getenv(n)) saved_.emplace_back(n, v);
        for (const char* n : names)
            unsetenv(n);
    }
    ~EnvironmentGuard() {
        for (const char* n : names)
            unsetenv(n);
        for (const auto& [n, v] : saved_)
            setenv(n.c_str(), v.c_str(), 1);
    }

private:
    // The variables that fromEnvironment is tested against here: LC_ALL above LC_TIME and
    // LC_NUMERIC, with LANG as the fallback.
    static constexpr const char* names[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG"};
    // Only the variables that were set when the guard was made, with their values then.
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The order of the setenv calls is the test. LANG alone gives ru throughout. LC_TIME then changes
// the date format only, and the decimal comma stays. LC_ALL finally overrides both.
TEST(Regional, FromTheEnvironment) {
    EnvironmentGuard guard;
    setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(Regional::fromEnvironment().decimalSeparator, ",");
    setenv("LC_TIME", "en_US.UTF-8", 1);
    Regional r = Regional::fromEnvironment();
    EXPECT_EQ(r.decimalSeparator, ",");
    EXPECT_EQ(r.shortDate, "M/d/yyyy");
    setenv("LC_ALL", "C.UTF-8", 1);
    r = Regional::fromEnvironment();
    EXPECT_EQ(r.decimalSeparator, ".");
    EXPECT_EQ(r.shortDate, "MM/dd/yyyy");
}

// ---- number formats --------------------------------------------------------------

TEST(NumberFormat, CodesTellDatesAndCurrency) {
    // A code and the class classifyFormatCode must give it. The cases cover a quoted or bracketed
    // currency symbol versus a locale tag alone, padding, colours, quoted letters, sections and
    // conditions.
    struct {
        const char* code;
        NumClass cls;
    } cases[] = {
        {"dd\\.mm\\.yyyy", NumClass::Date},
        {"[$-419]dd\\.mm\\.yyyy\\ hh:mm:ss", NumClass::Date},
        {"h:mm AM/PM", NumClass::Date},
        {"[h]:mm", NumClass::Date},
        {"mmm-yy", NumClass::Date},
        {"#,##0.00\\ [$₽-419]", NumClass::Currency},
        {"#,##0.00\\ \"₽\"", NumClass::Currency},
        {"#,##0.00 \"р.\";\\-#,##0.00 \"р.\"", NumClass::Currency},
        {"#,##0\\ \\₽", NumClass::Currency},
        {"[$$-409]#,##0.00", NumClass::Currency},
        {"$#,##0.00_);($#,##0.00)", NumClass::Currency},
        {"#,##0.00_₽", NumClass::Plain},    // padding only
        {"[$-419]#,##0.00", NumClass::Plain}, // a locale, no symbol
        {"0.00E+00", NumClass::Plain},
        {"General", NumClass::Plain},
        {"0", NumClass::Plain},
        {"\"day\" 0", NumClass::Plain}, // quoted letters do not count
        {"[Red]0.00", NumClass::Plain},
        {"0;[Red]-0;\"d\"", NumClass::Plain}, // only the first section counts
        {"[<1]h:mm;0", NumClass::Date},       // a condition: the whole code counts
        {"@", NumClass::Plain},
    };
    for (const auto& k : cases)
        EXPECT_EQ(classifyFormatCode(k.code), k.cls) << k.code;
}

// The built-in format ids, split into the date, currency and plain classes the reader must report
// for them.
TEST(NumberFormat, BuiltinIds) {
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47})
        EXPECT_EQ(classifyBuiltin(id), NumClass::Date) << id;
    for (int id : {5, 6, 7, 8, 42, 44})
        EXPECT_EQ(classifyBuiltin(id), NumClass::Currency) << id;
    for (int id : {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 37, 38, 39, 40, 41, 43, 48, 49})
        EXPECT_EQ(classifyBuiltin(id), NumClass::Plain) << id;
}

// In the 1900 system, serials 59 and 61 are two apart but give dates one day apart, so serial 60
// maps to no real day. The 1904 system is 45365 - 43903 = 1462 days behind, and its serial 0 stays
// 0 so that a time alone keeps no date.
TEST(NumberFormat, SerialsOfBothDateSystems) {
    EXPECT_EQ(serialToDate(45365, false), date(2024, 3, 14));
    EXPECT_EQ(serialToDate(1, false), date(1900, 1, 1));
    EXPECT_EQ(serialToDate(59, false), date(1900, 2, 28));
    EXPECT_EQ(serialToDate(61, false), date(1900, 3, 1));
    EXPECT_EQ(serialToDate(0, true), 0); // a time of day alone stays one
    EXPECT_EQ(serialToDate(1, true), date(1904, 1, 2));
    EXPECT_EQ(serialToDate(43903, true), date(2024, 3, 14));
}

} // namespace
