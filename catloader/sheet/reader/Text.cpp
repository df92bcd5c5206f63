/*
 * Turns code points, UTF-16LE units, Latin-1 bytes and code-page bytes into well-formed UTF-8,
 * writing U+FFFD wherever the input cannot be kept. sequenceLength is the one check of a UTF-8
 * sequence; isValidUtf8 and makeValidUtf8 both rely on it. appendCodePage picks a path by code
 * page: UTF-16 and UTF-8 are handled here, and every other page goes through iconv.
 */
#include "reader/Text.h"

#include <cerrno>
#include <iconv.h>

namespace sheet::text {

void appendCodePoint(std::string& out, std::uint32_t cp) {
    // Surrogates and values above 0x10FFFF have no UTF-8 form, so they become U+FFFD and the
    // output stays well-formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed sequence at p (0 when ill-formed).
static std::size_t sequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    std::size_t n;
    std::uint32_t cp;
    // Lead bytes 0xC0 and 0xC1 could only start an overlong two-byte form, and 0xF5 and above
    // would go past U+10FFFF, so neither range is taken.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed.
    if (left < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // This rejects overlong three- and four-byte forms, encoded surrogates and values above
    // U+10FFFF. For example, E0 80 80 decodes to 0, which is below 0x800, so the result is 0.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0, n = s.size();
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(p + i, n - i);
        if (!len)
            return false;
        i += len;
    }
    return true;
}

void makeValidUtf8(std::string& s) {
    // An already valid text is left as it is, with no copy.
    if (isValidUtf8(s))
        return;
    std::string out;
    out.reserve(s.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0, n = s.size();
    while (i < n) {
        const std::size_t len = sequenceLength(p + i, n - i);
        // Exactly one byte is replaced, and the check starts again at the next byte. So E2 82 'A'
        // yields two U+FFFD before 'A': first E2 fails on 'A', then 82 is no lead byte.
        if (!len) {
            appendCodePoint(out, 0xFFFD);
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    s.swap(out);
}

void appendUtf16le(std::string& out, const unsigned char* p, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = std::uint32_t(p[2 * i]) | (std::uint32_t(p[2 * i + 1]) << 8);
        // A high surrogate is joined only with a low one that directly follows it. Example: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone half reaches
        // appendCodePoint, which writes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t lo = std::uint32_t(p[2 * i + 2]) | (std::uint32_t(p[2 * i + 3]) << 8);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        appendCodePoint(out, u);
    }
}

void appendLatin1(std::string& out, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        appendCodePoint(out, p[i]);
}

void appendCodePage(std::string& out, int codePage, const unsigned char* p, std::size_t n) {
    if (codePage == 1200) { // UTF-16
        // An odd last byte makes no whole unit and is dropped.
        appendUtf16le(out, p, n / 2);
        return;
    }
    if (codePage == 65001) {
        std::string s(reinterpret_cast<const char*>(p), n);
        makeValidUtf8(s);
        out += s;
        return;
    }
    std::string name;
    // A code page of zero or below, like 32769, is read as CP1252.
    if (codePage == 10000 || codePage == 32768)
        name = "MACINTOSH";
    else if (codePage == 32769 || codePage <= 0)
        name = "CP1252";
    else if (codePage == 367)
        name = "ASCII";
    else
        name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    // When iconv knows no such code page, each byte is taken as a Latin-1 character.
    if (cd == iconv_t(-1)) {
        appendLatin1(out, p, n);
        return;
    }
    // The buffer allows four output bytes per input byte, plus slack; a failing iconv call still
    // leaves o and oLeft past whatever it wrote.
    std::string buf(n * 4 + 8, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    std::size_t inLeft = n;
    char* o = buf.data();
    std::size_t oLeft = buf.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) == std::size_t(-1)) {
            // EINVAL (an incomplete sequence at the end) is treated like an unmapped byte, so a
            // cut-off tail gives one U+FFFD per byte. Any other error, such as a full buffer,
            // stops the conversion, and the text converted so far is kept.
            if (errno == EILSEQ || errno == EINVAL) {
                // A byte the code page does not map: write U+FFFD and go on.
                std::string r;
                appendCodePoint(r, 0xFFFD);
                if (oLeft < r.size())
                    break;
                for (char ch : r) {
                    *o++ = ch;
                    --oLeft;
                }
                ++in;
                --inLeft;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    // Only the bytes actually written are appended, not the whole buffer.
    out.append(buf.data(), std::size_t(o - buf.data()));
}

} // namespace sheet::text
