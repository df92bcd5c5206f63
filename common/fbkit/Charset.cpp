#include "fbkit/Charset.h"

#include "fbkit/Error.h"

#include <algorithm>
#include <cctype>
#include <iconv.h>

namespace fbkit {

namespace {
std::string iconvName(std::string fb) {
    std::transform(fb.begin(), fb.end(), fb.begin(), [](unsigned char c) { return std::toupper(c); });
    if (fb.rfind("WIN", 0) == 0)
        return "CP" + fb.substr(3);
    if (fb == "KOI8R")
        return "KOI8-R";
    if (fb == "KOI8U")
        return "KOI8-U";
    if (fb.rfind("DOS", 0) == 0)
        return "CP" + fb.substr(3);
    if (fb == "ISO8859_1")
        return "ISO-8859-1";
    return {};
}
} // namespace

bool isUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) <= n)
            return false;
        for (std::size_t i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

std::string connectionTextToUtf8(const std::string& bytes, const std::string& fbCharset) {
    const std::string from = iconvName(fbCharset);
    if (from.empty() || bytes.empty())
        return bytes;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return bytes;
    std::string out;
    out.resize(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            if (outLeft == 0)
                break;
            *dst++ = '?';
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::string utf8ToConnectionText(const std::string& utf8, const std::string& fbCharset) {
    const std::string to = iconvName(fbCharset);
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    if (to.empty() || ascii)
        return utf8;
    iconv_t cd = iconv_open(to.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return utf8;
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw Error("Cannot transliterate character between character sets (statement text to " + fbCharset + ")");
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace fbkit
