#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::monitor {

// Feeds `data` to a frame decoder in pieces (the first byte picks the piece size) and decodes
// every frame as a message; re-encoding a decoded message must decode to the same bytes.
// Aborts on a broken invariant. Shared by the libFuzzer harness and the corpus replay test.
void fuzzFrames(const std::uint8_t *data, std::size_t size);

} // namespace vn::monitor
