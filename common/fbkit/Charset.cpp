/*
 * Maps Firebird character set names to iconv names and converts texts between a connection's set
 * and UTF-8 through the charset library.
 */
#include "fbkit/Charset.h"

#include "fbkit/Error.h"

#include "charset/Charset.h"

#include <algorithm>
#include <cctype>

namespace fbkit {

namespace {
// The name is upper-cased first, so win1251 gives CP1251 and DOS866 gives CP866. Any name not
// listed, such as UTF8 or NONE, gives an empty string, which callers take as no conversion.
std::string iconvName(std::string fb) {
    std::transform(fb.begin(), fb.end(), fb.begin(), [](unsigned char c) { return std::toupper(c); });
    if (fb.rfind("WIN", 0) == 0) return "CP" + fb.substr(3);
    if (fb == "KOI8R") return "KOI8-R";
    if (fb == "KOI8U") return "KOI8-U";
    if (fb.rfind("DOS", 0) == 0) return "CP" + fb.substr(3);
    if (fb == "ISO8859_1") return "ISO-8859-1";
    return {};
}
} // namespace

bool isUtf8(std::string_view bytes) {
    return charset::isValidUtf8(bytes);
}

std::string connectionTextToUtf8(const std::string& bytes, const std::string& fbCharset) {
    const std::string from = iconvName(fbCharset);
    if (from.empty() || bytes.empty()) return bytes;
    std::string out;
    // If iconv does not know the mapped name, the bytes come back unchanged.
    if (!charset::toUtf8(out, from.c_str(), bytes, "?")) return bytes;
    return out;
}

std::string utf8ToConnectionText(const std::string& utf8, const std::string& fbCharset) {
    const std::string to = iconvName(fbCharset);
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    // Pure ASCII text and unmapped sets skip iconv and return the text as it is.
    if (to.empty() || ascii) return utf8;
    std::string out;
    switch (charset::fromUtf8(out, to.c_str(), utf8)) {
    case charset::Conversion::Done:
        return out;
    case charset::Conversion::UnknownSet:
        return utf8;
    case charset::Conversion::NotConvertible:
        break;
    }
    // Only NotConvertible reaches this line; the message names the target set.
    throw Error("Cannot transliterate character between character sets (statement text to " + fbCharset +
                ")");
}

} // namespace fbkit
