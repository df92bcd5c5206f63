#pragma once

// Conversions into well-formed UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace sheet::text {

void appendCodePoint(std::string& out, std::uint32_t cp);
// Replaces every ill-formed UTF-8 sequence with U+FFFD.
void makeValidUtf8(std::string& s);
bool isValidUtf8(std::string_view s);
// UTF-16 code units (little endian bytes) to UTF-8; lone surrogates become U+FFFD.
void appendUtf16le(std::string& out, const unsigned char* p, std::size_t units);
// Latin-1 bytes (the compressed form of xls texts) to UTF-8.
void appendLatin1(std::string& out, const unsigned char* p, std::size_t n);
// Bytes of a Windows code page (xls BIFF5) to UTF-8.
void appendCodePage(std::string& out, int codePage, const unsigned char* p, std::size_t n);

} // namespace sheet::text
