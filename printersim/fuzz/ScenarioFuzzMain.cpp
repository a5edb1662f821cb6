// libFuzzer entry of the simulated printer's scenario reader (scripts/fuzz.sh scenario).

#include "printersim/fuzz/ScenarioFuzzEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!vn::printersim::fuzz::runScenario(data, size))
        std::abort();
    return 0;
}
