#pragma once

// The price of a goods item as the column TGOODS.FPRICE holds it: a
// NUMERIC(15,4), here a whole number of ten-thousandths.

#include "reader/CellValue.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace catloader::goods {

// The largest price the column takes: fifteen digits, four of them decimals.
inline constexpr std::int64_t MaxPrice = 999'999'999'999'999; // 99 999 999 999,9999

// A cell read as a price: the amount in ten-thousandths, or why it is not one.
struct PriceReading {
    std::optional<std::int64_t> amount;
    QString error; // the reason, when there is no amount
};

// A number or amount cell as it is; a text that reads as a number with the
// operator's decimal separator, with blanks or no-break spaces allowed between
// groups of three digits. Rounded to four decimals half away from zero, as the
// server rounds a value it stores in the column. Other texts and kinds,
// negative amounts and amounts beyond the column fail.
PriceReading readPrice(const sheet::CellValue& cell, const std::string& decimalSeparator);

// The same for a text alone.
PriceReading readPriceText(const QString& text, const QString& decimalSeparator);

// "1234.5" (no trailing zeros) for statements and comparisons; "1234,5" with
// the operator's separator for the operator.
std::string priceParam(std::int64_t amount);
QString priceText(std::int64_t amount, const QString& decimalSeparator);

} // namespace catloader::goods
