/*
 * Converts spreadsheet cells and texts into prices held as whole ten-thousandths, and converts
 * such amounts back to text. readPrice branches on the cell kind. Currency cells are only
 * range-checked, number cells are printed in fixed notation and read back as text with "." as
 * separator, and text cells go straight to readPriceText. readPriceText takes the sign and the
 * grouped whole digits and decimals, then fromDigits builds the amount and checks its range.
 * priceParam and priceText print an amount without trailing decimal zeros.
 */
#include "goods/Price.h"

#include <charconv>
#include <cmath>

namespace catloader::goods {

namespace {

PriceReading failed(const QString& why) {
    return {std::nullopt, why};
}

const QString NotANumber = QStringLiteral("не число");

bool isGroupBlank(QChar c) {
    // blank, no-break space, narrow no-break space, figure space
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2007);
}

// Whole digits and decimals, no sign, to ten-thousandths rounded half up
// (the sign is handled by the caller: negative amounts are refused anyway).
PriceReading fromDigits(const QString& whole, const QString& decimals) {
    // Leading zeros do not count towards the size.
    qsizetype start = 0;
    // Stops one short of the end, so "000" keeps a single "0"; "0042" starts at index 2.
    while (start + 1 < whole.size() && whole[start] == u'0')
        ++start;
    // Checked before the sum is built: eleven digits plus four decimals stay far inside int64, so
    // the loops below cannot overflow.
    if (whole.size() - start > 11) return failed(QStringLiteral("цена больше 99 999 999 999,9999"));
    std::int64_t amount = 0;
    for (qsizetype i = start; i < whole.size(); ++i)
        amount = amount * 10 + (whole[i].unicode() - u'0');
    // Pads or cuts the decimals to exactly four: whole "12" with decimals "5" gives 125000.
    for (int i = 0; i < 4; ++i)
        amount = amount * 10 + (i < decimals.size() ? decimals[i].unicode() - u'0' : 0);
    // Only the fifth decimal decides the rounding: "0.00005" gives 0 + 1 = 1; later digits are
    // ignored.
    if (decimals.size() > 4 && decimals[4].unicode() >= u'5') ++amount;
    // Rounding up can pass the bound: 99999999999.99995 becomes MaxPrice + 1 and is refused here.
    if (amount > MaxPrice) return failed(QStringLiteral("цена больше 99 999 999 999,9999"));
    return {amount, {}};
}

} // namespace

PriceReading readPriceText(const QString& raw, const QString& decimalSeparator) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) return failed(NotANumber);
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == QChar(0x2212)) {
        negative = true;
        ++i;
    } else if (text[0] == u'+') {
        ++i;
    }
    // Whole part: digits, in groups of three after the first when blanks
    // separate them.
    QString whole;
    // Counts the digits since the last blank. The first group may hold one to three digits and
    // every later group exactly three: "12 345" passes, "1234 567" fails at the blank.
    int groupLength = -1; // -1: no group separator met yet
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            whole += c;
            if (groupLength >= 0) ++groupLength;
        } else if (isGroupBlank(c) && !whole.isEmpty()) {
            if (groupLength < 0) {
                if (whole.size() > 3) return failed(NotANumber);
            } else if (groupLength != 3) {
                return failed(NotANumber);
            }
            groupLength = 0;
        } else {
            break;
        }
    }
    // The last group is checked here because no blank follows it.
    if (groupLength >= 0 && groupLength != 3) return failed(NotANumber);
    QString decimals;
    if (i < text.size()) {
        // Whatever follows the whole part must begin with the separator; an empty separator is
        // refused.
        if (!QStringView(text).mid(i).startsWith(decimalSeparator) || decimalSeparator.isEmpty())
            return failed(NotANumber);
        i += decimalSeparator.size();
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9') return failed(NotANumber);
            decimals += c;
        }
        if (decimals.isEmpty() && whole.isEmpty()) return failed(NotANumber);
    }
    if (whole.isEmpty() && decimals.isEmpty()) return failed(NotANumber);
    // A text such as ",5" reads as 0.5.
    if (whole.isEmpty()) whole = QStringLiteral("0");
    PriceReading r = fromDigits(whole, decimals);
    // A minus sign is allowed only when every digit is zero. "-0,00001" is refused even though it
    // rounds to 0. When fromDigits already failed, its size error is the one returned.
    if (negative && r.amount) {
        bool zero = true;
        for (const QChar c : whole + decimals)
            zero = zero && c == u'0';
        if (!zero) return failed(QStringLiteral("отрицательная цена"));
    }
    return r;
}

PriceReading readPrice(const sheet::CellValue& cell, const std::string& decimalSeparator) {
    switch (cell.kind) {
    case sheet::Kind::Text:
        return readPriceText(QString::fromStdString(cell.text), QString::fromStdString(decimalSeparator));
    case sheet::Kind::Currency:
        if (cell.currency < 0) return failed(QStringLiteral("отрицательная цена"));
        if (cell.currency > MaxPrice) return failed(QStringLiteral("цена больше 99 999 999 999,9999"));
        return {cell.currency, {}};
    case sheet::Kind::Number: {
        // Lets -0.0 through as zero.
        if (std::signbit(cell.number) && cell.number != 0)
            return failed(QStringLiteral("отрицательная цена"));
        // NaN and infinities get the same size message as values of 1e12 and above.
        if (!std::isfinite(cell.number) || cell.number >= 1e12)
            return failed(QStringLiteral("цена больше 99 999 999 999,9999"));
        // The number as its shortest decimal form, then rounded as a text
        // of the same digits would be: 0.00005 rounds up, as the operator reads it.
        char buf[64];
        // Fixed notation with no precision prints the shortest digits that read back as the same
        // double, without an exponent: 12.5 becomes "12.5".
        const auto end = std::to_chars(buf, buf + sizeof buf, cell.number, std::chars_format::fixed).ptr;
        return readPriceText(QString::fromLatin1(buf, end - buf), QStringLiteral("."));
    }
    case sheet::Kind::Date:
        return failed(QStringLiteral("дата, а не число"));
    case sheet::Kind::Bool:
        return failed(QStringLiteral("логическое значение, а не число"));
    case sheet::Kind::Error:
        return failed(QStringLiteral("значение ячейки не читается"));
    // An empty cell falls through to "not a number".
    case sheet::Kind::Empty:
        break;
    }
    return failed(NotANumber);
}

std::string priceParam(std::int64_t amount) {
    // Example: 1234500 gives "123", frac 4500 gives "4500", then "45", so the result is "123.45".
    // frac 5 is padded to "0005".
    std::string s = std::to_string(amount / 10000);
    std::int64_t frac = amount % 10000;
    if (frac != 0) {
        std::string d = std::to_string(frac);
        d.insert(0, 4 - d.size(), '0');
        while (d.back() == '0')
            d.pop_back();
        s += '.' + d;
    }
    return s;
}

QString priceText(std::int64_t amount, const QString& decimalSeparator) {
    QString s = QString::fromStdString(priceParam(amount));
    s.replace(u'.', decimalSeparator);
    return s;
}

} // namespace catloader::goods
