// libFuzzer entry: scripts/fuzz.sh monitor builds and runs it.
#include "monitor/fuzz/FrameFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vn::monitor::fuzzFrames(data, size);
    return 0;
}
