// libFuzzer entry: aborts (and so keeps the input) when a property of the answer handling
// breaks; the sanitizers report memory and undefined-behaviour faults on their own.

#include "toolbox/pjl/fuzz/PjlFuzzEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!vn::RunPjlFuzzInput(data, size))
        std::abort();
    return 0;
}
