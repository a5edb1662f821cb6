#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::printersim::fuzz {

// Reads one input as a scenario file: the JSON is applied to a fresh model and, when accepted,
// the printer is built from it, the scenario's commands run on its control channel (up to the
// first refused one, as the program does) and time runs on. A refusal, of the file or of a
// command, must say why. False when that does not hold; a crash or sanitizer report is a
// finding too.
bool runScenario(const std::uint8_t *data, std::size_t size);

} // namespace vn::printersim::fuzz
