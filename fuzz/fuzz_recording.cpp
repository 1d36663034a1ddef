// libFuzzer entry: the recording reader on arbitrary bytes.
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::ReadRecording(data, size))
        __builtin_trap();
    return 0;
}
