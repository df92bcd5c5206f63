#pragma once

#include <string>
#include <string_view>

namespace fbkit {

// Converts text the server sent in a connection character set (a Firebird
// name such as WIN1251) to UTF-8. Texts in UTF8, NONE or an unknown set are
// returned unchanged; bytes that do not convert are replaced by '?'.
std::string connectionTextToUtf8(const std::string& bytes, const std::string& fbCharset);

// Whether `bytes` is well-formed UTF-8 (shortest forms, no surrogates, at
// most U+10FFFF). ASCII text is.
bool isUtf8(std::string_view bytes);

// Converts UTF-8 text to a connection character set for statement texts.
// Throws fbkit::Error when a character has no place in that set.
std::string utf8ToConnectionText(const std::string& utf8, const std::string& fbCharset);

} // namespace fbkit
