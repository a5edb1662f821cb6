#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vn {

class StatusManagerLink;

// One fixed-size status item as the status monitor handed it over.
struct StatusItem
{
    bool linkFailed = false; // the link could not ask at all (no open manager)
    std::uint32_t got = 0;   // bytes the monitor returned (0 when it had none)
    std::vector<char> bytes; // zero-filled to the size asked for

    // The monitor returned the whole item.
    bool complete() const { return !linkFailed && got == bytes.size(); }
    // The little-endian 32-bit word `index`; 0 past the end.
    std::uint32_t word(int index) const;
};

// Reads `name` into a buffer of `size` bytes. An item larger than the buffer, or a failed call,
// reads as empty (all zero, got 0).
StatusItem ReadStatusItem(StatusManagerLink &link, const QString &name, std::uint32_t size);

} // namespace vn
