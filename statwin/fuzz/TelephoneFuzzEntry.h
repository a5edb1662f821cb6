#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::statwin {

// Runs one telephone file through the profile reader and the telephone list, as the window
// does at start-up, and checks what must hold for any file. False when a property broke.
//
// Input: byte 0 picks the model (bit 0: "C210", else the file's last section name; bit 1: no
// model), bytes 1 and 2 the user's locale id (little-endian); the rest is the file.
bool runTelephoneFuzzInput(const std::uint8_t *data, std::size_t size);

} // namespace vn::statwin
