#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace vn {

class StatusManagerLink;

namespace statwin {

// Row numbers of the status item table, in table order.
enum StatusItemIndex : int
{
    kItemPort,
    kItemPrinterExtStatus,
    kItemSpoolerQueue,
    kItemSendingJobInfo,
    kItemPrintingJobInfo,
    kItemPrinterQueue,
    kItemPrinterBinConfig,
    kItemPrinterOptConfig,
    kItemUserAuthority,
    kItemPrinterName,
    kItemCurrentStatus,
    kItemCompulsivePolling,
    kItemLMStatus,
    kItemTonerRemain,
    kItemErrCoverOpen,
    kItemErrPaperJam,
    kItemErrSupplies,
    kItemErrPeriodicChange,
    kItemCurrentFeeder,
    kItemErrNoPaper2,
    kItemServiceTag,
    kItemDisplayLang,
    kItemErrHWError,
    kItemErrHWErrorDetail,
    kItemDualLM,
    kItemSpoolerStatus,
    kStatusItemCount
};

inline constexpr std::int32_t kAskSize = -1; // the size is asked of the status manager
inline constexpr std::uint16_t kRefreshStatus = 1;
inline constexpr std::uint16_t kRefreshAll = 2;

// One status item the window watches: its fixed part (from the template) and its value.
struct StatusItem
{
    std::uint16_t index = 0;
    const char16_t *name = nullptr;
    std::int32_t size = 0; // bytes, or kAskSize
    std::uint32_t notificationId = 0;
    std::uint32_t message = 0; // posted by the status manager when the item changes
    std::uint16_t group = 1;
    std::uint16_t refreshMask = 0;
    std::vector<char> value; // the last value read; always a buffer once readItem ran

    QString itemName() const { return QString::fromUtf16(name); }
    // The little-endian 32-bit word `index` of the value; 0 past its end.
    std::uint32_t word(int wordIndex) const;
};

// The window's copy of the table: 26 rows in table order.
class StatusItemTable
{
public:
    StatusItemTable();

    StatusItem &operator[](int index) { return m_rows[static_cast<std::size_t>(index)]; }
    const StatusItem &operator[](int index) const
    {
        return m_rows[static_cast<std::size_t>(index)];
    }
    int size() const { return static_cast<int>(m_rows.size()); }
    // The row posting `message`; nullptr when none does.
    StatusItem *byMessage(std::uint32_t message);

    // Names and messages of the rows of notification group `group`, in table order.
    QStringList names(std::uint16_t group) const;
    std::vector<std::uint32_t> messages(std::uint16_t group) const;
    // The names of the rows whose refresh mask shares a bit with `mask`, joined by ";".
    QString refreshNames(std::uint16_t mask) const;

    // Reads row `index` from the status manager: a row of fixed size into a buffer of that size,
    // a row of kAskSize after asking its size (two attempts). A successful read replaces the
    // value; a failed one keeps the old, and a row never read gets a zeroed buffer of its size.
    bool readItem(StatusManagerLink &link, int index);

private:
    std::vector<StatusItem> m_rows;
};

} // namespace statwin
} // namespace vn
