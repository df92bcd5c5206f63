#pragma once

// Turns fuzzer input into a workbook file and reads it the way the tool does.
// Shared by the libFuzzer targets and by the test that replays the inputs the
// fuzzers once found troublesome.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sheetfuzz {

enum class Target {
    Raw,  // the bytes are the file (any format)
    Xlsx, // parts of an xlsx: workbook, sheet, shared strings, styles
    Ods,  // parts of an ods: content.xml, settings.xml
    Xls,  // the workbook stream of an xls compound file
};

// Parts of one input are separated by this.
inline constexpr const char* kSeparator = "\n@@@@\n";

// Writes the workbook for `data` to `path`.
void makeFile(Target target, const std::uint8_t* data, std::size_t size, const std::string& path);

// Opens the file in full and for row 1 only and reads every cell's text.
// Returns normally when reading succeeds or fails with the reader's own
// error; anything else (another exception, a crash) is a finding.
void readAll(const std::string& path);

// makeFile into a temporary file, then readAll.
void replay(Target target, const std::uint8_t* data, std::size_t size);

} // namespace sheetfuzz
