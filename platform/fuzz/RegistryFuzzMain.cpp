// libFuzzer entry of the registry's hive file reader (scripts/fuzz.sh registry).

#include "platform/fuzz/RegistryFuzzEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!vn::registry::fuzz::readHiveText(data, size))
        std::abort();
    return 0;
}
