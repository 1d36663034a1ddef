// libFuzzer entry: the spreadsheet reader on arbitrary bytes.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::ReadSpreadsheet(data, size))
        __builtin_trap();
    return 0;
}
