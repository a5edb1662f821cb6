/*
 * Decodes a "PrinterBinConfig" record: a little-endian 32-bit count, then that many 12-byte
 * entries, each read at bytes 0–1, 4–5 and 6. A count larger than the whole entries present gives
 * an empty list.
 */
#include "status/BinConfig.h"

#include <QtEndian>

namespace vn {

std::vector<BinConfigEntry> parseBinConfig(const QByteArray &record)
{
    constexpr qsizetype kEntrySize = 12;
    if (record.size() < 4)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(record.constData());
    const quint32 count = qFromLittleEndian<quint32>(bytes);
    if (count > quint32((record.size() - 4) / kEntrySize))
        return {};
    std::vector<BinConfigEntry> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const uchar *entry = bytes + 4 + i * kEntrySize;
        entries.push_back(
            {qFromLittleEndian<quint16>(entry), qFromLittleEndian<quint16>(entry + 4), entry[6]});
    }
    return entries;
}

} // namespace vn
