#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::registry::fuzz {

// Reads one input as a hive file would be read (text parse, then the key tree) and, when it is
// accepted, writes the hive back and reads that again: the second text must be the first one
// exactly. False when a property does not hold; a crash or sanitizer report is a finding too.
bool readHiveText(const std::uint8_t *data, std::size_t size);

} // namespace vn::registry::fuzz
