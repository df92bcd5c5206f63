// Tells from a number format whether a number cell shows a date or time, a
// currency amount, or a plain number.

#include "reader/SheetData.h"

#include <cmath>

namespace sheet {

// The ranges do not overlap, so the order of the two tests changes nothing. Any id outside them,
// negative ones included, is Plain: 30 gives Date, 42 Currency, 2 Plain.
NumClass classifyBuiltin(int id) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return NumClass::Date;
    if ((id >= 5 && id <= 8) || id == 42 || id == 44) return NumClass::Currency;
    return NumClass::Plain;
}

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Case-blind match of w at s[i]. i must not exceed s.size(), and a w that would run past the end
// of s is no match. Only ASCII letters are folded.
bool startsWithCi(std::string_view s, std::size_t i, std::string_view w) {
    if (s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (lower(s[i + k]) != lower(w[k])) return false;
    return true;
}

// A currency sign or word inside `s` (quoted text, an escaped character or bare).
bool hasCurrencySign(std::string_view s) {
    static const char* const signs[] = {"$",
                                        "\xE2\x82\xAC" /* € */,
                                        "\xC2\xA3" /* £ */,
                                        "\xC2\xA5" /* ¥ */,
                                        "\xE2\x82\xBD" /* ₽ */,
                                        "\xE2\x82\xB4" /* ₴ */,
                                        "\xE2\x82\xB8" /* ₸ */,
                                        "\xE2\x82\xB9" /* ₹ */,
                                        "\xE2\x82\xA9" /* ₩ */,
                                        "\xC2\xA2" /* ¢ */};
    // A sign anywhere in s counts, not only at its start.
    for (const char* sign : signs)
        if (s.find(sign) != std::string_view::npos) return true;
    // Words: р. руб грн (any case of the first letters), and ISO codes.
    static const char* const words[] = {"\xD1\x80.",
                                        "\xD0\xA0.",
                                        "\xD1\x80\xD1\x83\xD0\xB1",
                                        "\xD0\xA0\xD1\x83\xD0\xB1",
                                        "\xD0\xA0\xD0\xA3\xD0\x91",
                                        "\xD0\xB3\xD1\x80\xD0\xBD",
                                        "\xD0\x93\xD1\x80\xD0\xBD",
                                        "RUB",
                                        "USD",
                                        "EUR"};
    // The ISO codes match only in upper case, since find is case-sensitive.
    for (const char* w : words)
        if (s.find(w) != std::string_view::npos) return true;
    return false;
}

// Length of the UTF-8 character at s[i].
std::size_t charLen(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte alone and is cut to the bytes left, so a character cut
    // off at the end never carries an index past s.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

} // namespace

// The first pass picks the section to judge. The second scans it, setting flags for date codes,
// digit placeholders and currency signs. Date wins over currency, and currency also needs a digit
// placeholder: "$"#,##0.00 gives Currency, "$" alone gives Plain.
NumClass classifyFormatCode(std::string_view code) {
    // The first section, or the whole code when it starts with a condition.
    std::string_view section = code;
    // With a leading condition no section is cut off, so every section is scanned and a date code
    // in any of them makes the result Date.
    const bool conditional =
        code.size() > 1 && code[0] == '[' && (code[1] == '<' || code[1] == '>' || code[1] == '=');
    if (!conditional) {
        bool quoted = false, bracket = false;
        // Finds the first ';' outside quotes and brackets that does not follow \, _ or *. For
        // #,##0.00;[Red]-#,##0.00 the section is #,##0.00; with no such ';' the whole code stays.
        for (std::size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            if (quoted) {
                if (c == '"') quoted = false;
            } else if (bracket) {
                if (c == ']') bracket = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[') {
                bracket = true;
            } else if (c == '\\' || c == '_' || c == '*') {
                // Skips one byte only. A ';' is never a byte of a multi-byte character, so this
                // still keeps an escaped ';' from splitting.
                ++i;
            } else if (c == ';') {
                section = code.substr(0, i);
                break;
            }
        }
    }

    bool date = false, digit = false, currency = false;
    const std::string_view s = section;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        // Quoted text can mark currency, but its letters and digits set neither date nor digit. An
        // unclosed quote runs to the end of the section.
        if (c == '"') {
            const auto e = s.find('"', i + 1);
            const std::string_view q =
                s.substr(i + 1, e == std::string_view::npos ? std::string_view::npos : e - i - 1);
            if (hasCurrencySign(q)) currency = true;
            i = e == std::string_view::npos ? s.size() : e + 1;
            continue;
        }
        if (c == '\\') {
            if (i + 1 < s.size()) {
                const std::size_t n = charLen(s, i + 1);
                if (hasCurrencySign(s.substr(i + 1, n))) currency = true;
                i += 1 + n;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '_' || c == '*') {
            // Padding: the next character only takes up room.
            i += 1 + (i + 1 < s.size() ? charLen(s, i + 1) : 0);
            continue;
        }
        // A bracket counts only as elapsed time (one letter h, m or s repeated, as [h] or [mm]) or
        // as a [$sym-locale] tag with a non-empty symbol. [$-409] has no symbol and sets nothing.
        if (c == '[') {
            const auto e = s.find(']', i + 1);
            const std::string_view b =
                s.substr(i + 1, e == std::string_view::npos ? std::string_view::npos : e - i - 1);
            if (!b.empty() && (lower(b[0]) == 'h' || lower(b[0]) == 'm' || lower(b[0]) == 's') &&
                b.find_first_not_of(b[0]) == std::string_view::npos)
                date = true; // elapsed time [h] [mm] [ss]
            else if (!b.empty() && b[0] == '$') {
                const std::string_view sym = b.substr(
                    1, b.find('-') == std::string_view::npos ? std::string_view::npos : b.find('-') - 1);
                if (!sym.empty()) currency = true;
            }
            i = e == std::string_view::npos ? s.size() : e + 1;
            continue;
        }
        if (startsWithCi(s, i, "general")) {
            i += 7;
            continue;
        }
        if ((c == 'e' || c == 'E') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            i += 2;
            continue;
        }
        if (startsWithCi(s, i, "am/pm")) {
            date = true;
            i += 5;
            continue;
        }
        // The letters of a/p would not set date below, so it is set here.
        if (startsWithCi(s, i, "a/p")) {
            date = true;
            i += 3;
            continue;
        }
        // 0, # and ? are the digit placeholders that a currency result needs.
        const char l = lower(c);
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's')
            date = true;
        else if (c == '0' || c == '#' || c == '?')
            digit = true;
        const std::size_t n = charLen(s, i);
        // A sign or word can begin only at a multi-byte character or '$'. Only there is a window
        // of up to 6 bytes tested, and a match later in that window also counts.
        if (n > 1 || c == '$') {
            // A bare currency sign or word (р., руб) starting here.
            if (hasCurrencySign(s.substr(i, std::min<std::size_t>(s.size() - i, 6)))) currency = true;
        }
        i += n;
    }
    if (date) return NumClass::Date;
    if (currency && digit) return NumClass::Currency;
    return NumClass::Plain;
}

// Serials in [0, 1) stay as they are. With date1904 any other serial gains 1462 (100 gives 1562).
// Otherwise serials from 1 to below 60 gain one day, so 59 and 60 both give 60.
double serialToDate(double serial, bool date1904) {
    if (serial >= 0 && serial < 1) return serial;
    if (date1904) return serial + 1462;
    if (serial >= 1 && serial < 60) return serial + 1;
    return serial;
}

// Kept as a count of ten-thousandths rounded to nearest: 12.34567 gives 123457. Returns false for
// NaN, infinity or a size beyond std::int64_t, and out is then left unchanged.
bool toCurrency(double v, std::int64_t& out) {
    const double scaled = std::round(v * 10000.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return false;
    out = std::int64_t(scaled);
    return true;
}

} // namespace sheet
