#pragma once

#include <array>
#include <cstdint>

namespace vn {

// Whether the printer's firmware state allows an exchange: one row per status group, compared
// with the firmware status code ("FWStatus").
struct ReadinessRow
{
    static constexpr std::uint16_t kEnd = 0xFFFF;
    static constexpr int kMaxCodes = 37;

    int allowList;                                  // 1: the codes allow, 0: the codes deny
    std::array<std::uint16_t, kMaxCodes + 1> codes; // ended by kEnd

    [[nodiscard]] bool contains(int fwStatus) const;
};

inline constexpr int kReadinessRows = 5;
extern const std::array<ReadinessRow, kReadinessRows> kReadinessTable;

// The mark of one readiness pass for `statusGroup`: an allow row gives 1 when the code is in it
// and otherwise keeps `previous`; a deny row gives 0 when the code is in it, else 1. A group
// outside the table denies nothing.
[[nodiscard]] int readinessMark(int statusGroup, int fwStatus, int previous);

// "CurrentStatus" bits the exchange looks at.
[[nodiscard]] inline bool isPrinting(std::uint32_t status2, std::uint32_t status3)
{
    return (status2 & 0x8u) || (status3 & 0x2u);
}
// Powered off, or the status is not available.
[[nodiscard]] inline bool isUnreachable(std::uint32_t status1)
{
    return (status1 & 0x10100u) != 0;
}
// Powered off, status not available, printing or warming up.
[[nodiscard]] inline bool isBusyForIdle(std::uint32_t status1, std::uint32_t status2)
{
    return (status1 & (0x100u | 0x10000u)) || (status2 & (0x8u | 0x10u));
}

} // namespace vn
