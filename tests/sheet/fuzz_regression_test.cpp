// Replays every input that once made a fuzz target fail (a crash, a
// sanitizer report, an exception other than the reader's own error, or
// runaway memory). Each must now read or fail with a clear error.

#include "Harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
                if (!isInput(entry))
                    continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                EXPECT_NO_THROW(sheetfuzz::replay(folder.target, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                  bytes.size()))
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

} // namespace
