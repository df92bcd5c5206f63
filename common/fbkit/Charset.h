#pragma once

#include <string>

namespace fbkit {

// Converts text the server sent in a connection character set (a Firebird
// name such as WIN1251) to UTF-8. Texts in UTF8, NONE or an unknown set are
// returned unchanged; bytes that do not convert are replaced by '?'.
std::string connectionTextToUtf8(const std::string& bytes, const std::string& fbCharset);

} // namespace fbkit
