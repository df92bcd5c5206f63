// Replays every input that once made a fuzz target fail (a crash, a
// sanitizer report, an exception other than the reader's own error, or
// runaway memory). Each must now read or fail with a clear error.

#include "Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

TEST(FuzzRegressions, EveryKeptInputReadsOrFailsCleanly) {
    const struct {
        const char* dir;
        sheetfuzz::Target target;
    } targets[] = {{"raw", sheetfuzz::Target::Raw},
                   {"xlsx", sheetfuzz::Target::Xlsx},
                   {"ods", sheetfuzz::Target::Ods},
                   {"xls", sheetfuzz::Target::Xls}};
    std::size_t replayed = 0;
    for (const auto& t : targets) {
        const fs::path dir = fs::path(ZT_FUZZ_REGRESSIONS) / t.dir;
        if (!fs::exists(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().filename().string().front() == '.')
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_NO_THROW(sheetfuzz::replay(t.target, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size()))
                << entry.path();
            ++replayed;
        }
    }
    RecordProperty("replayed", int(replayed));
}

} // namespace
