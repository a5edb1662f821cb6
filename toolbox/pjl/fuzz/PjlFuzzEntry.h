#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

// Runs one input through the answer parser, the table check and the value helpers, the way an
// exchange would with a printer's answer, and checks what must hold for any answer. Returns
// false when one of those properties broke.
//
// Input: byte 0 picks the page table, byte 1 holds flags (bit 0: the answer arrives in two
// parts, split at the first NUL byte, the second appended without clearing); the rest is the
// answer in the ANSI code page.
bool RunPjlFuzzInput(const std::uint8_t *data, std::size_t size);

} // namespace vn
