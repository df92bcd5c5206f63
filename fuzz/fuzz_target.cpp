// One libFuzzer target per input shape; SHEETFUZZ_TARGET picks it.
#include "Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sheetfuzz::replay(sheetfuzz::Target::SHEETFUZZ_TARGET, data, size);
    return 0;
}
