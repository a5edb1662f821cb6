// libFuzzer entry: aborts (and so keeps the input) when a property of the telephone list
// breaks; the sanitizers report memory and undefined-behaviour faults on their own.

#include "statwin/fuzz/TelephoneFuzzEntry.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!vn::statwin::runTelephoneFuzzInput(data, size))
        std::abort();
    return 0;
}
