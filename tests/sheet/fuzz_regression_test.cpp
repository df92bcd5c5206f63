// Replays every input that once made a fuzz target fail (a crash, a
// sanitizer report, an exception other than the reader's own error, or
// runaway memory). Each must now read or fail with a clear error.

#include "Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folders of kept inputs, one per fuzz target that has found something.
// A folder listed here must hold at least one input: an empty or missing one
// means the inputs were lost, and a replay of nothing proves nothing.
struct KeptInputs {
    const char* dir;
    sheetfuzz::Target target;
};
constexpr KeptInputs kFolders[] = {
    {"raw", sheetfuzz::Target::Raw},
    {"xls", sheetfuzz::Target::Xls},
    {"ods", sheetfuzz::Target::Ods},
};

bool isInput(const fs::directory_entry& entry) {
    return entry.is_regular_file() && entry.path().filename().string().front() != '.';
}

TEST(FuzzRegressions, EveryKeptInputReadsOrFailsCleanly) {
    for (const KeptInputs& folder : kFolders) {
        const fs::path dir = fs::path(ZT_FUZZ_REGRESSIONS) / folder.dir;
        std::size_t replayed = 0;
        if (fs::is_directory(dir)) {
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (!isInput(entry)) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                EXPECT_NO_THROW(sheetfuzz::replay(
                    folder.target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                    << entry.path();
                ++replayed;
            }
        }
        EXPECT_GT(replayed, 0u) << dir << " holds no input to replay";
    }
}

// A folder of inputs that the list above does not name would never be replayed.
TEST(FuzzRegressions, EveryFolderOfInputsIsReplayed) {
    std::set<std::string> listed;
    for (const KeptInputs& folder : kFolders)
        listed.insert(folder.dir);
    for (const auto& entry : fs::directory_iterator(ZT_FUZZ_REGRESSIONS))
        if (entry.is_directory())
            EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " is not replayed";
}

// Inputs too large to keep, written here: hostile workbooks of the kind
// that once took minutes or gigabytes (a run of '&' to decode, a value of
// millions of digits, parts of NUL bytes, a tag that never ends, millions of
// small elements that each cost memory). Under the harness's caps each must
// end in the reader's own error or read, with no sanitizer report.
TEST(FuzzRegressions, GeneratedHostileInputsReadOrFailCleanly) {
    const std::string sep = sheetfuzz::kSeparator;
    const std::string workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    auto sheet = [](const std::string& rows) {
        return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    };
    auto repeat = [](const std::string& unit, std::size_t count) {
        std::string s;
        s.reserve(unit.size() * count);
        for (std::size_t i = 0; i < count; ++i)
            s += unit;
        return s;
    };
    const std::string ods =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet>";
    const std::string odsEnd = "</office:spreadsheet></office:body></office:document-content>";
    const std::size_t mib = 1 << 20;
    const struct {
        const char* name;
        sheetfuzz::Target target;
        std::function<std::string()> input;
    } cases[] = {
        {"entity run in a text", sheetfuzz::Target::Xlsx,
         [&] {
             return workbook + sep +
                    sheet("<row><c t=\"inlineStr\"><is><t>" + std::string(4 * mib, '&') +
                          "</t></is></c></row>");
         }},
        {"entity run in an attribute", sheetfuzz::Target::Ods,
         [&] {
             return ods +
                    "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                    "office:value-type=\"float\" "
                    "office:value=\"" +
                    std::string(4 * mib, '&') + "\"/></table:table-row></table:table>" + odsEnd;
         }},
        {"number of millions of digits", sheetfuzz::Target::Xlsx,
         [&] {
             return workbook + sep + sheet("<row><c><v>" + std::string(8 * mib, '7') + "</v></c></row>");
         }},
        {"part of NUL bytes", sheetfuzz::Target::Xlsx,
         [&] { return workbook + sep + std::string(8 * mib, '\0'); }},
        {"NUL bytes inside the root", sheetfuzz::Target::Xlsx,
         [&] { return workbook + sep + "<worksheet>" + std::string(8 * mib, '\0') + "</worksheet>"; }},
        {"tag that never ends", sheetfuzz::Target::Xlsx,
         [&] { return workbook + sep + sheet("<row><c r=\"" + std::string(20 * mib, 'A')); }},
        {"millions of empty shared texts", sheetfuzz::Target::Xlsx,
         [&] {
             return workbook + sep + sheet("<row><c t=\"s\"><v>1999999</v></c></row>") + sep + "<sst>" +
                    repeat("<si/>", 2000000) + "</sst>";
         }},
        {"millions of error cells", sheetfuzz::Target::Xlsx,
         [&] {
             return workbook + sep + sheet(repeat("<row>" + repeat("<c t=\"e\"/>", 16384) + "</row>", 200));
         }},
        {"cells of repeated blanks", sheetfuzz::Target::Ods,
         [&] {
             return ods + "<table:table table:name=\"T\"><table:table-row>" +
                    repeat("<table:table-cell office:value-type=\"string\"><text:p>" +
                               repeat("<text:s text:c=\"1000\"/>", 15000) + "</text:p></table:table-cell>",
                           6) +
                    "</table:table-row></table:table>" + odsEnd;
         }},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.input();
        EXPECT_NO_THROW(
            sheetfuzz::replay(c.target, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            << c.name;
    }
}

} // namespace
