/*
 * Checks and repairs UTF-8 and converts other encodings into it. sequenceLength is the single test
 * of a well-formed sequence, shared by isValidUtf8 and makeValidUtf8. appendCodePoint is the
 * single encoder fed by the UTF-16, Latin-1 and Windows-1251 appenders. Other sets go through
 * iconv in toUtf8 and fromUtf8, with the descriptor held by Iconv so it is closed on every return.
 */
#include "charset/Charset.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace charset {

namespace {

// Length of the well-formed sequence at p (0 when ill-formed); `left` >= 1.
std::size_t sequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    // Lead bytes C0 and C1 fall through to 0, since they could only start overlong two-byte forms;
    // F5..FF are refused the same way.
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
    // A sequence cut off by the end of the input counts as ill-formed.
    if (left < n) return 0;
    // Each continuation byte must match 10xxxxxx and adds six bits. E.g. E2 82 AC: cp goes 0x2,
    // then 0x82, then (0x82<<6)|0x2C = 0x20AC.
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Two-byte forms are already shortest because C0 and C1 were refused. Three-byte forms must
    // reach 800 and avoid surrogates, and four-byte forms must lie in 10000..10FFFF.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// One iconv descriptor, closed on every way out.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != iconv_t(-1); }
    // Converts as much as fits; false with errno set where it stopped.
    bool convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
        // iconv takes a non-const source pointer but only advances it; the cast lets callers keep
        // const input.
        char* src = const_cast<char*>(in);
        const bool done = iconv(cd_, &src, &inLeft, &out, &outLeft) != std::size_t(-1);
        in = src;
        return done;
    }

private:
    iconv_t cd_;
};

// The code points of Windows-1251 bytes 80..BF (C0..FF are U+0410..U+044F).
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

template <bool kBigEndian> void appendUtf16(std::string& out, const unsigned char* p, std::size_t units) {
    auto unit = [p](std::size_t i) {
        const std::uint32_t a = p[2 * i], b = p[2 * i + 1];
        return kBigEndian ? (a << 8) | b : a | (b << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        // A high surrogate followed by a low one is combined. E.g. D83D DE00 gives 0x10000 +
        // (0x3D<<10) + 0x200 = 0x1F600. A lone half, or a high one in the last unit, is passed on
        // as is and appendCodePoint writes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        appendCodePoint(out, u);
    }
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        // Eight plain ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // One non-ASCII byte in the word sends the loop to the byte checks below, starting at
            // the word's first byte.
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(p + i, n - i);
        if (!len) return false;
        i += len;
    }
    return true;
}

void makeValidUtf8(std::string& s) {
    // Valid text returns here, before any copy is made.
    if (isValidUtf8(s)) return;
    std::string out;
    out.reserve(s.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    std::size_t i = 0, n = s.size();
    while (i < n) {
        const std::size_t len = sequenceLength(p + i, n - i);
        // Each byte that starts no well-formed sequence becomes one U+FFFD, and scanning resumes
        // at the next byte. So a trailing E2 82 gives two replacements: E2 fails as cut off, and
        // 82 fails as a stray continuation byte.
        if (!len) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    s.swap(out);
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
    // Replacing surrogates and values above 10FFFF here keeps every output well-formed.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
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

void appendUtf16le(std::string& out, const unsigned char* p, std::size_t units) {
    appendUtf16<false>(out, p, units);
}

void appendUtf16be(std::string& out, const unsigned char* p, std::size_t units) {
    appendUtf16<true>(out, p, units);
}

void appendLatin1(std::string& out, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        appendCodePoint(out, p[i]);
}

void appendCp1251(std::string& out, const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        // E.g. E0 gives 0x0410 + 0x20 = U+0430. The table index c - 0x80 runs 0..63, within its 64
        // entries.
        if (c < 0x80)
            out += char(c);
        else if (c >= 0xC0)
            appendCodePoint(out, 0x0410 + (c - 0xC0));
        else
            appendCodePoint(out, kCp1251High[c - 0x80]);
    }
}

bool toUtf8(std::string& out, const char* from, std::string_view bytes, std::string_view replacement) {
    Iconv cd("UTF-8", from);
    if (!cd.ok()) return false;
    // The converted text is appended after what out already held, from start on.
    const std::size_t start = out.size();
    // Four bytes of UTF-8 per input byte hold every set iconv knows; the
    // buffer still grows should a replacement or a set need more.
    std::size_t room = bytes.size() * 4 + 8;
    out.resize(start + room);
    std::size_t used = 0;
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = out.data() + start + used;
        std::size_t oLeft = room - used;
        const bool done = cd.convert(in, inLeft, o, oLeft);
        used = room - oLeft;
        if (done) break;
        const int err = errno;
        // When iconv ran out of room, or too little is left for a replacement, room doubles plus
        // the replacement's length. After E2BIG the conversion retries at once, since no input
        // failed.
        if (err == E2BIG || (room - used < replacement.size())) {
            room = room * 2 + replacement.size();
            out.resize(start + room);
            if (err == E2BIG) continue;
        }
        // Any other error ends the conversion with what was converted so far, and true is still
        // returned.
        if (err != EILSEQ && err != EINVAL) break;
        // A byte the set does not map, or a sequence cut off at the end.
        out.replace(start + used, replacement.size(), replacement);
        used += replacement.size();
        // Only one input byte is skipped per error, so a bad multibyte sequence may give one
        // replacement per byte.
        ++in;
        --inLeft;
    }
    out.resize(start + used);
    return true;
}

Conversion fromUtf8(std::string& out, const char* to, std::string_view utf8) {
    Iconv cd(to, "UTF-8");
    if (!cd.ok()) return Conversion::UnknownSet;
    // The output starts at twice the input plus eight bytes and doubles on each E2BIG, with iconv
    // resuming where it stopped. Unlike toUtf8, any other error fails the whole text.
    out.assign(utf8.size() * 2 + 8, '\0');
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size(), used = 0;
    while (true) {
        char* o = out.data() + used;
        std::size_t oLeft = out.size() - used;
        const bool done = cd.convert(in, inLeft, o, oLeft);
        used = out.size() - oLeft;
        if (done) break;
        if (errno != E2BIG) return Conversion::NotConvertible;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return Conversion::Done;
}

} // namespace charset
