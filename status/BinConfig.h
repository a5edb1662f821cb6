#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace vn {

// One entry of the "PrinterBinConfig" record: 12 bytes each after a 32-bit count.
struct BinConfigEntry
{
    std::uint16_t binId = 0;     // 2001: the single-sheet feeder
    std::uint16_t paperSize = 0; // 1 Letter, 9 A4
    std::uint8_t status = 0;     // 0xFE, 0xFD: paper present
};

// Decodes the record; nothing for a record shorter than its count says.
std::vector<BinConfigEntry> parseBinConfig(const QByteArray &record);

} // namespace vn
