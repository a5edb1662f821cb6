// libFuzzer entry of the simulated printer's input handling (scripts/fuzz.sh printersim).

#include "printersim/fuzz/SessionFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    vn::printersim::fuzz::runOne(data, size);
    return 0;
}
