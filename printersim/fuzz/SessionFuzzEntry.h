#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::printersim::fuzz {

// Runs one fuzz input against a fresh printer: the first byte chooses how the rest is cut into
// reads (and whether it goes to the control channel instead); the bytes then go to a print
// channel session, time runs on so that every delayed answer, report and restart happens, and
// the connection ends. Anything but a clean return is a finding.
void runOne(const std::uint8_t *data, std::size_t size);

} // namespace vn::printersim::fuzz
