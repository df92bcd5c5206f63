#pragma once

#include <ostream>
#include <string>

namespace catloader::cli {

// catloader --dump FILE: every non-empty cell of the active sheet, one line
// each: row<TAB>column<TAB>kind<TAB>text. Returns the exit status (2 when
// the workbook cannot be read, with the error's text on `err`).
int runDump(const std::string& path, std::ostream& out, std::ostream& err);

} // namespace catloader::cli
