/*
 * Builds the readiness table's allow and deny rows and judges a firmware status code by the row of
 * its status group. Each row is filled with kEnd first, so contains stops at the first unused
 * slot.
 */
#include "toolbox/exchange/ExchangeReadiness.h"

namespace vn {

namespace {

constexpr std::uint16_t E = ReadinessRow::kEnd;

// Firmware states in which printer settings may be read and written: ready and power saving,
// with (row 2) or without (row 1) the warnings of 4608-4611.
constexpr ReadinessRow allowRow(bool withWarnings)
{
    ReadinessRow row{1, {}};
    row.codes.fill(E);
    int n = 0;
    row.codes[n++] = 4100;
    row.codes[n++] = 4101;
    // With warnings the row holds 2 + 20 + 2 = 24 codes, without them 2 + 16 + 2 = 20, both within
    // kMaxCodes.
    for (int code = withWarnings ? 4608 : 4612; code <= 4627; ++code)
        row.codes[n++] = std::uint16_t(code);
    row.codes[n++] = 4864;
    row.codes[n++] = 4865;
    return row;
}

constexpr ReadinessRow denyRow(std::initializer_list<std::uint16_t> codes)
{
    ReadinessRow row{0, {}};
    row.codes.fill(E);
    int n = 0;
    for (const std::uint16_t code : codes)
        row.codes[n++] = code;
    return row;
}

} // namespace

const std::array<ReadinessRow, kReadinessRows> kReadinessTable = {
    denyRow({0}),    allowRow(false), allowRow(true), denyRow({4102, 4103, 4352, 4353, 4354, 4355}),
    denyRow({4098}),
};

bool ReadinessRow::contains(int fwStatus) const
{
    for (const std::uint16_t code : codes) {
        if (code == kEnd)
            break;
        if (code == fwStatus)
            return true;
    }
    return false;
}

int readinessMark(int statusGroup, int fwStatus, int previous)
{
    // A group outside the table gives 1, as a deny row that lists nothing would.
    if (statusGroup < 0 || statusGroup >= kReadinessRows)
        return 1;
    const ReadinessRow &row = kReadinessTable[std::size_t(statusGroup)];
    // An unlisted code keeps the earlier pass's mark, so a 1 once found stays.
    if (row.allowList)
        return row.contains(fwStatus) ? 1 : previous;
    return row.contains(fwStatus) ? 0 : 1;
}

} // namespace vn
