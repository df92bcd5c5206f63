/*
 * Builds cell values and turns them to and from text under regional settings. A date value is a
 * day number from 1899-12-30 plus a fraction for the time of day; it is split into a day and a
 * rounded second, run through the calendar, and written with a token format. Numbers go out in 15
 * significant digits and currency amounts from fixed ten-thousandths. For valueEqual the text is
 * parsed by the cell's kind, and a text that does not parse throws ConversionError instead of
 * comparing false.
 */
#include "reader/CellValue.h"

#include "reader/Errors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <system_error>

namespace sheet {

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Empty:
        return "empty";
    case Kind::Text:
        return "text";
    case Kind::Number:
        return "number";
    case Kind::Currency:
        return "currency";
    case Kind::Date:
        return "date";
    case Kind::Bool:
        return "bool";
    case Kind::Error:
        return "error";
    }
    // Reached only for a value outside the seven enumerators, which then reads as empty.
    return "empty";
}

CellValue CellValue::makeText(std::string t) {
    CellValue v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
}
CellValue CellValue::makeNumber(double n) {
    CellValue v;
    v.kind = Kind::Number;
    v.number = n;
    return v;
}
CellValue CellValue::makeCurrency(std::int64_t c) {
    CellValue v;
    v.kind = Kind::Currency;
    v.currency = c;
    return v;
}
CellValue CellValue::makeDate(double days) {
    CellValue v;
    v.kind = Kind::Date;
    v.number = days;
    return v;
}
CellValue CellValue::makeBool(bool b) {
    CellValue v;
    v.kind = Kind::Bool;
    v.truth = b;
    return v;
}
CellValue CellValue::makeError(std::string code) {
    CellValue v;
    v.kind = Kind::Error;
    v.text = std::move(code);
    return v;
}

// ---- calendar ------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
static std::int64_t unixDays(std::int64_t y, unsigned m, unsigned d) {
    // Years start in March, so February comes last and the leap day needs no special case;
    // negative years round down to the earlier 400-year era.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Adding it turns Unix day numbers into the sheet's: 1970-01-01 gives 25569 and 1899-12-30 gives
// 0.
static constexpr std::int64_t kEpochOffset = 25569; // 1899-12-30 .. 1970-01-01

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    return unixDays(y, m, d) + kEpochOffset;
}

void civilFromDays(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d) {
    // Undoes kEpochOffset first, then runs the same era arithmetic backwards, so
    // daysFromCivil(2023, 3, 5) fed back here yields 2023, 3, 5.
    const std::int64_t z = days - kEpochOffset + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

namespace {

// A date value split into its day and its second of the day, rounded to the
// second. The day is the integer part toward zero, as date values are read.
struct Split {
    std::int64_t day;
    std::int64_t second; // 0 .. 86399
};

Split splitDate(double days) {
    // Beyond the years 100..9999 no date is read; keep the arithmetic defined.
    if (!std::isfinite(days)) days = 0;
    days = std::clamp(days, -1e7, 1e7);
    double ip = std::trunc(days);
    // The fraction is taken as a magnitude, so -1.25 gives day -1 and 21600 seconds, never a
    // negative second.
    double frac = std::fabs(days - ip);
    std::int64_t sec = std::llround(frac * 86400.0);
    std::int64_t day = std::int64_t(ip);
    // Rounding can reach a whole day: 1.9999999 gives 86400 seconds, which becomes day 2, second
    // 0. A negative value steps one day further from zero.
    if (sec >= 86400) {
        sec -= 86400;
        day += days < 0 ? -1 : 1;
    }
    return {day, sec};
}

void pad(std::string& out, std::int64_t v, int width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (v < 0) out += '-';
    for (int i = int(s.size()); i < width; ++i)
        out += '0';
    out += s;
}

// Writes a date or time with tokens d dd M MM yy yyyy H HH h hh m mm s ss tt.
void applyFormat(std::string& out, const std::string& fmt, std::int64_t y, unsigned mo, unsigned d,
                 std::int64_t sec) {
    const int hh = int(sec / 3600), mi = int(sec / 60 % 60), ss = int(sec % 60);
    for (std::size_t i = 0; i < fmt.size();) {
        const char c = fmt[i];
        std::size_t n = 1;
        // Each run of one letter is taken whole, so its length n picks the width: d writes 5, dd
        // writes 05, and tt writes AM or PM once.
        while (i + n < fmt.size() && fmt[i + n] == c)
            ++n;
        switch (c) {
        case 'd':
            pad(out, d, n >= 2 ? 2 : 1);
            break;
        case 'M':
            pad(out, mo, n >= 2 ? 2 : 1);
            break;
        case 'y':
            // One or two y write the year modulo 100 in two digits, also for negative years; three
            // or more write four digits. So 2023 gives 23 or 2023.
            if (n <= 2)
                pad(out, ((y % 100) + 100) % 100, 2);
            else
                pad(out, y, 4);
            break;
        case 'H':
            pad(out, hh, n >= 2 ? 2 : 1);
            break;
        case 'h':
            // Twelve-hour clock: hour 0 writes 12 and hour 13 writes 1.
            pad(out, hh % 12 == 0 ? 12 : hh % 12, n >= 2 ? 2 : 1);
            break;
        case 'm':
            pad(out, mi, n >= 2 ? 2 : 1);
            break;
        case 's':
            pad(out, ss, n >= 2 ? 2 : 1);
            break;
        case 't':
            out += hh < 12 ? "AM" : "PM";
            break;
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
}

std::string_view trimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    return t;
}

// A number written with the regional decimal separator: [+-]digits[sep digits][E[+-]digits].
std::optional<double> parseNumber(std::string_view t, const Regional& r) {
    t = trimBlanks(t);
    std::string ascii;
    ascii.reserve(t.size());
    std::size_t i = 0;
    // A leading plus is dropped and a minus kept; only one sign is read.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') ascii += '-';
        ++i;
    }
    bool digits = false, point = false, exp = false;
    while (i < t.size()) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            ascii += c;
            digits = true;
            ++i;
        } else if (!point && !exp && !r.decimalSeparator.empty() &&
                   t.substr(i, r.decimalSeparator.size()) == r.decimalSeparator) {
            ascii += '.';
            point = true;
            i += r.decimalSeparator.size();
        } else if (!exp && digits && (c == 'e' || c == 'E')) {
            ascii += 'e';
            exp = true;
            ++i;
            if (i < t.size() && (t[i] == '+' || t[i] == '-')) ascii += t[i++];
            // The exponent needs a digit after its optional sign, so 1E and 1E+ fail.
            if (i >= t.size() || t[i] < '0' || t[i] > '9') return std::nullopt;
        } else {
            // Any other character, including a blank or thousands separator inside the number,
            // makes the text unreadable; blanks are trimmed only at the ends.
            return std::nullopt;
        }
    }
    if (!digits) return std::nullopt;
    double v = 0;
    // from_chars reads the rebuilt ASCII text, so the result does not depend on the C locale; the
    // whole text must be consumed and the value must be finite.
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The runs of digits in `t`, at most `max`; false when anything but digits
// and single separators from `seps` occur.
bool numbersIn(std::string_view t, const char* seps, std::int64_t* out, int& count, int max) {
    count = 0;
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] < '0' || t[i] > '9') return false;
        std::int64_t v = 0;
        std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            // A tenth digit in one run fails, so each value stays below 10^9.
            if (i - start >= 9) return false;
            v = v * 10 + (t[i] - '0');
            ++i;
        }
        if (count == max) return false;
        out[count++] = v;
        if (i < t.size()) {
            if (std::string_view(seps).find(t[i]) == std::string_view::npos) return false;
            ++i;
            // A separator must be followed by a digit, so 5.3. fails.
            if (i == t.size()) return false;
        }
    }
    return count > 0;
}

// A time "H:mm[:ss][ AM|PM]" as seconds of the day.
std::optional<std::int64_t> parseTime(std::string_view t) {
    t = trimBlanks(t);
    int pm = -1;
    auto endsWithCi = [&](const char* suf) {
        std::string_view s(suf);
        if (t.size() < s.size()) return false;
        for (std::size_t k = 0; k < s.size(); ++k) {
            char c = t[t.size() - s.size() + k];
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (c != s[k]) return false;
        }
        return true;
    };
    // The marker is matched case-insensitively at the very end, so 1:05 pm and 1:05PM both read.
    if (endsWithCi("AM"))
        pm = 0;
    else if (endsWithCi("PM"))
        pm = 1;
    if (pm >= 0) t = trimBlanks(t.substr(0, t.size() - 2));
    std::int64_t n[3];
    int count = 0;
    if (!numbersIn(t, ":", n, count, 3) || count < 2) return std::nullopt;
    std::int64_t h = n[0], m = n[1], s = count == 3 ? n[2] : 0;
    if (pm >= 0) {
        if (h < 1 || h > 12) return std::nullopt;
        // With a marker the hour must be 1 to 12: 12 AM becomes hour 0, and 1:05 PM becomes 13:05,
        // which is 47100 seconds.
        h = h % 12 + (pm ? 12 : 0);
    }
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

// A date (and time) in the order of the regional short date, as a date value.
std::optional<double> parseDate(std::string_view t, const Regional& r) {
    t = trimBlanks(t);
    if (t.empty()) return std::nullopt;
    std::string_view datePart = t, timePart;
    // Only the first blank splits the date from the time; everything after it must read as a time.
    const auto blank = t.find(' ');
    if (blank != std::string_view::npos) {
        datePart = t.substr(0, blank);
        timePart = t.substr(blank + 1);
    }
    // A colon before any blank means there is no date at all, so 8:30 gives 30600/86400 on day 0.
    if (datePart.find(':') != std::string_view::npos) {
        // A time of day alone.
        const auto s = parseTime(t);
        if (!s) return std::nullopt;
        return double(*s) / 86400.0;
    }
    std::int64_t n[3];
    int count = 0;
    if (!numbersIn(datePart, "./-", n, count, 3) || count != 3) return std::nullopt;
    // The order of day, month and year in the short date format.
    const auto pd = r.shortDate.find('d'), pm = r.shortDate.find('M'), py = r.shortDate.find('y');
    std::int64_t d, m, y;
    // The positions of d, M and y in the regional short date choose the order. y first reads
    // year-month-day, M before d reads month-day-year, and anything else reads day-month-year. So
    // 05.03.2023 under dd.MM.yyyy is 5 March 2023.
    if (py < pm && py < pd) {
        y = n[0];
        m = n[1];
        d = n[2];
    } else if (pm < pd) {
        m = n[0];
        d = n[1];
        y = n[2];
    } else {
        d = n[0];
        m = n[1];
        y = n[2];
    }
    // A two-digit year is widened only when the date part is short. So 05.03.23 gives 2023 and
    // 05.03.98 gives 1998, while 05.03.0023 keeps 23 and is then rejected for being below 100.
    if (y < 100 && datePart.size() < 9) y += y < 30 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 100 || y > 9999) return std::nullopt;
    std::int64_t yy;
    unsigned mm, dd;
    const std::int64_t day = daysFromCivil(y, unsigned(m), unsigned(d));
    civilFromDays(day, yy, mm, dd);
    // The round trip through the calendar catches days past a month's end: 31.02.2023 comes back
    // as 3 March, so dd differs from d.
    if (dd != d) return std::nullopt; // 31.02 and the like
    std::int64_t sec = 0;
    if (!timePart.empty()) {
        const auto s = parseTime(timePart);
        if (!s) return std::nullopt;
        sec = *s;
    }
    return double(day) + double(sec) / 86400.0;
}

[[noreturn]] void cannotRead(std::string_view text, const char* what) {
    throw ConversionError("Could not convert the text \"" + std::string(text) + "\" to " + what);
}

} // namespace

std::string formatNumber(double v, const Regional& r) {
    if (v == 0 || !std::isfinite(v)) return "0";
    char buf[64];
    // d.dddddddddddddde[+-]xx: rounded to 15 significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string_view s(buf, std::size_t(res.ptr - buf));
    std::string out;
    if (s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    const auto e = s.find('e');
    std::string digits;
    digits += s[0];
    digits.append(s.substr(2, e - 2));
    int exp = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
    // The digits are the mantissa without its point, and trailing zeros go, so 2023 leaves 2023
    // with exp 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // Exponents -4 to 14 are written positionally. 0.5 has exp -1 and gives 0, the separator, then
    // 5; 2023 fills its four integer places exactly; 1.5 splits after one digit.
    if (exp >= -4 && exp <= 14) {
        if (exp < 0) {
            out += '0';
            out += r.decimalSeparator;
            out.append(std::size_t(-exp - 1), '0');
            out += digits;
        } else {
            const std::size_t intLen = std::size_t(exp) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
            } else {
                out.append(digits, 0, intLen);
                out += r.decimalSeparator;
                out.append(digits, intLen);
            }
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += r.decimalSeparator;
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return out;
}

std::string formatCurrency(std::int64_t c, const Regional& r) {
    std::string out;
    // The magnitude is taken in unsigned arithmetic, so the most negative int64 does not overflow
    // on negation.
    std::uint64_t a = c < 0 ? std::uint64_t(0) - std::uint64_t(c) : std::uint64_t(c);
    if (c < 0) out += '-';
    out += std::to_string(a / 10000);
    unsigned frac = unsigned(a % 10000);
    // The four fixed decimals lose trailing zeros and vanish when all are zero: 125000 gives 12,5,
    // 12340001 gives 1234,0001, and 120000 gives 12.
    if (frac) {
        char f[5];
        for (int i = 3; i >= 0; --i) {
            f[i] = char('0' + frac % 10);
            frac /= 10;
        }
        int len = 4;
        while (f[len - 1] == '0')
            --len;
        out += r.decimalSeparator;
        out.append(f, std::size_t(len));
    }
    return out;
}

std::string formatDate(double days, const Regional& r) {
    const Split sp = splitDate(days);
    std::string out;
    std::int64_t y;
    unsigned m, d;
    // Day and second come from the rounded split, so a value a fraction of a second before
    // midnight shows as the next day.
    civilFromDays(sp.day, y, m, d);
    if (sp.day == 0) {
        applyFormat(out, r.longTime, y, m, d, sp.second);
        return out;
    }
    applyFormat(out, r.shortDate, y, m, d, sp.second);
    if (sp.second != 0) {
        out += ' ';
        applyFormat(out, r.longTime, y, m, d, sp.second);
    }
    return out;
}

std::string cellText(const CellValue& v, const Regional& r) {
    switch (v.kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return v.text;
    case Kind::Number:
        return formatNumber(v.number, r);
    case Kind::Currency:
        return formatCurrency(v.currency, r);
    case Kind::Date:
        return formatDate(v.number, r);
    case Kind::Bool:
        return v.truth ? "True" : "False";
    case Kind::Error:
        break;
    }
    throw ConversionError("Could not convert the error value " + v.text + " of a cell to text");
}

bool valueEqual(std::string_view t, const CellValue& v, const Regional& r) {
    switch (v.kind) {
    case Kind::Text:
        return textEqual(t, v.text);
    case Kind::Empty:
        return t.empty();
    case Kind::Number: {
        const auto n = parseNumber(t, r);
        if (!n) cannotRead(t, "a number");
        // Exact double equality: the text must parse to the very same value, so 0,1 matches a cell
        // holding 0.1 but not one holding 0.1000000001.
        return *n == v.number;
    }
    case Kind::Currency: {
        const auto n = parseNumber(t, r);
        // The bound is the int64 maximum divided by 10000, so the scaled amount fits before
        // llround. The text is rounded to four decimals, so 12,34567 matches 123457.
        if (!n || std::fabs(*n) >= 922337203685477.0) cannotRead(t, "a currency amount");
        return std::llround(*n * 10000.0) == v.currency;
    }
    case Kind::Date: {
        const auto d = parseDate(t, r);
        if (!d) cannotRead(t, "a date");
        // Both sides are rounded to the second, so tiny floating differences between the parsed
        // text and the stored value do not matter.
        const Split a = splitDate(*d), b = splitDate(v.number);
        return a.day == b.day && a.second == b.second;
    }
    case Kind::Bool: {
        const std::string_view s = trimBlanks(t);
        auto ieq = [&](const char* w) {
            std::string_view ws(w);
            if (s.size() != ws.size()) return false;
            for (std::size_t i = 0; i < s.size(); ++i) {
                char c = s[i];
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                if (c != ws[i]) return false;
            }
            return true;
        };
        // The words true and false are matched whole, ignoring case and outer blanks. Any other
        // text must be a number, nonzero meaning true, so 1 and -2 match true and 0 matches false.
        if (ieq("true")) return v.truth;
        if (ieq("false")) return !v.truth;
        const auto n = parseNumber(t, r);
        if (!n) cannotRead(t, "a truth value");
        return (*n != 0) == v.truth;
    }
    case Kind::Error:
        break;
    }
    throw ConversionError("Could not compare the text \"" + std::string(t) + "\" with the error value " +
                          v.text + " of a cell");
}

} // namespace sheet
