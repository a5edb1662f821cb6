#include "status/StatusItem.h"

#include "srmlink/StatusManagerLink.h"

#include <QtEndian>

#include <algorithm>

namespace vn {

std::uint32_t StatusItem::word(int index) const
{
    if (index < 0 || bytes.size() < std::size_t(index + 1) * 4)
        return 0;
    return qFromLittleEndian<quint32>(bytes.data() + index * 4);
}

StatusItem ReadStatusItem(StatusManagerLink &link, const QString &name, std::uint32_t size)
{
    StatusItem item;
    item.bytes.assign(size, '\0');
    std::uint32_t got = 0;
    item.linkFailed = link.GetPrinterStatusW(name, item.bytes.data(), size, &got) != 0;
    // More than asked for means it did not fit: the buffer was left alone.
    if (item.linkFailed || got > size) {
        std::fill(item.bytes.begin(), item.bytes.end(), '\0');
        got = 0;
    }
    item.got = got;
    return item;
}

} // namespace vn
