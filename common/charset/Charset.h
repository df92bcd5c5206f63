#pragma once

// Text encodings: telling well-formed UTF-8, and turning the bytes of other
// encodings into UTF-8. Plain C++, no Qt. Every function is linear in its
// input and writes at most four bytes of UTF-8 per input byte (a UTF-16 unit
// or a pair of them gives at most four), so hostile input costs no more than
// its size.
//
// Ill-formed UTF-8 here means anything but the shortest form of a scalar
// value: bytes C0, C1, F5..FF, stray or missing continuation bytes, overlong
// forms, the surrogates D800..DFFF and values above 10FFFF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charset {

// U+FFFD, written for what cannot be decoded.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Whether `bytes` is well-formed UTF-8. ASCII text and the empty text are.
bool isValidUtf8(std::string_view bytes);

// Replaces every ill-formed byte of `s` with U+FFFD (one per byte); well-formed
// text is left as it is without being copied.
void makeValidUtf8(std::string& s);

// Appends the UTF-8 form of one code point; a surrogate or a value above
// 10FFFF is written as U+FFFD.
void appendCodePoint(std::string& out, std::uint32_t cp);

// Appends `units` UTF-16 code units, little or big endian (2 * units bytes
// at p). A surrogate pair gives its code point; a lone surrogate gives U+FFFD.
void appendUtf16le(std::string& out, const unsigned char* p, std::size_t units);
void appendUtf16be(std::string& out, const unsigned char* p, std::size_t units);

// Appends Latin-1 (ISO-8859-1) bytes: each byte is the code point of its value.
void appendLatin1(std::string& out, const unsigned char* p, std::size_t n);

// Appends Windows-1251 (Cyrillic) bytes through a table, without iconv. The
// one byte the code page leaves unassigned, 98, gives U+FFFD, as toUtf8()
// with "CP1251" does.
void appendCp1251(std::string& out, const unsigned char* p, std::size_t n);

// Appends `bytes` of the character set named `from` (an iconv name such as
// "CP1251", "KOI8-R", "UTF-16LE"), converted to UTF-8. Each byte that does
// not convert (not valid in that set, or a sequence cut off at the end) is
// written as `replacement` and skipped. Returns false, appending nothing, when
// iconv does not know the set.
bool toUtf8(std::string& out, const char* from, std::string_view bytes,
            std::string_view replacement = kReplacement);

// Converts UTF-8 text to the character set named `to` (an iconv name) into
// `out` (replaced; unspecified unless Done). NotConvertible: the text is not
// well-formed UTF-8, or a character has no place in the set.
enum class Conversion { Done, UnknownSet, NotConvertible };
Conversion fromUtf8(std::string& out, const char* to, std::string_view utf8);

} // namespace charset
