#pragma once

// A cell value of one of seven kinds, the text form of it and the two
// comparisons of a text with a cell.

#include "reader/Regional.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sheet {

enum class Kind : std::uint8_t { Empty, Text, Number, Currency, Date, Bool, Error };

// "empty", "text", "number", "currency", "date", "bool", "error".
const char* kindName(Kind kind);

struct CellValue {
    Kind kind = Kind::Empty;
    // Text: the text (UTF-8, may be empty). Error: the code, e.g. "#N/A".
    std::string text;
    // Number: the number. Date: days since 1899-12-30 with the time of day
    // as the fraction (an integer part of 0 holds a time of day alone).
    double number = 0;
    // Currency: the amount in ten-thousandths (four fixed decimals).
    std::int64_t currency = 0;
    // Bool: the truth value.
    bool truth = false;

    static CellValue makeText(std::string t);
    static CellValue makeNumber(double v);
    static CellValue makeCurrency(std::int64_t tenThousandths);
    static CellValue makeDate(double days);
    static CellValue makeBool(bool b);
    static CellValue makeError(std::string code);
};

// True only for the kind empty (an empty text, zero and false are not empty).
inline bool isEmpty(const CellValue& v) {
    return v.kind == Kind::Empty;
}

// The cell text by the value-to-text rule. Throws ConversionError for an
// error value.
std::string cellText(const CellValue& v, const Regional& regional);

// Same length and same characters: case and blanks count.
inline bool textEqual(std::string_view a, std::string_view b) {
    return a == b;
}

// Compares a text with a cell value by the kind of the value: the text is read
// as a number, amount, date or truth value under the regional settings.
// Throws ConversionError when the text does not read as one, and for an error
// value.
bool valueEqual(std::string_view text, const CellValue& v, const Regional& regional);

// General notation with 15 significant digits: 2023, 0,5, 1E20, 1E-5.
std::string formatNumber(double v, const Regional& regional);
// Positional, at most four decimals, no trailing zeros: 12,5 / 1234,0001.
std::string formatCurrency(std::int64_t tenThousandths, const Regional& regional);
// The short date, a blank and the long time; the date alone at midnight; the
// time alone on day zero.
std::string formatDate(double days, const Regional& regional);

// Day number (days since 1899-12-30) of a calendar date; the inverse.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);
void civilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d);

} // namespace sheet
