/*
 * Builds each window's own copy of the 26 status items from a constant template, in the order of
 * StatusItemIndex, and reads their values through the status manager link. Notification setup asks
 * the table for the names and messages of a group. A refresh asks for the names whose refresh mask
 * shares a bit with a mask. An incoming message finds its row with byMessage. readItem fills a
 * row's value buffer, and word() decodes 32-bit little-endian words from that buffer.
 */
#include "statwin/StatusItemTable.h"

#include "srmlink/StatusManagerLink.h"

#include <QLoggingCategory>

#include <array>
#include <cstring>

Q_LOGGING_CATEGORY(lcStatusItems, "vn.statwin.items", QtWarningMsg)

namespace vn::statwin {

namespace {

// The fixed part copied into each row; a row's group and notificationId are not in it, so they
// start as StatusItem's defaults.
struct ItemTemplate
{
    const char16_t *name;
    std::int32_t size;
    std::uint32_t message;
    std::uint16_t refreshMask;
};

// The constant template every window copies.
constexpr std::array<ItemTemplate, kStatusItemCount> kTemplate = {{
    {u"Port", 516, 1025, 0},
    {u"PrinterExtStatus", 4, 1026, 3},
    {u"SpoolerQueue", kAskSize, 1027, 0},
    {u"SendingJobInfo", 580, 1028, 0},
    {u"PrintingJobInfo", 584, 1029, 0},
    {u"PrinterQueue", kAskSize, 1030, 0},
    {u"PrinterBinConfig", kAskSize, 1031, 0},
    {u"PrinterOptConfig", kAskSize, 1032, 0},
    {u"UserAuthority", 4, 1033, 0},
    {u"PrinterName", 520, 1034, 0},
    {u"CurrentStatus", 24, 1035, 3},
    {u"CompulsivePolling", 4, 1036, 0},
    {u"LMStatus", 4, 1037, 0},
    {u"TonerRemain", 4, 1038, 0},
    {u"ErrCoverOpen", 4, 1041, 0},
    {u"ErrPaperJam", 4, 1042, 0},
    {u"ErrSupplies", 4, 1043, 0},
    {u"ErrPeriodicChange", 4, 1044, 0},
    {u"CurrentFeeder", 4, 1046, 0},
    {u"ErrNoPaper2", 8, 1047, 0},
    {u"ServiceTag", 64, 1048, 3},
    {u"DisplayLang", 4, 1049, 3},
    {u"ErrHWError", 4, 1050, 0},
    {u"ErrHWErrorDetail", 4, 1051, 0},
    {u"DualLM", 4, 1052, 0},
    {u"SpoolerStatus", 4, 1053, 3},
}};

constexpr int kReadAttempts = 2;

} // namespace

// Byte offset is wordIndex × 4, so word 2 of the 24-byte CurrentStatus value is bytes 8–11; a
// negative index or a value too short gives 0.
std::uint32_t StatusItem::word(int wordIndex) const
{
    const std::size_t offset = static_cast<std::size_t>(wordIndex) * 4;
    if (wordIndex < 0 || offset + 4 > value.size())
        return 0;
    std::uint32_t result = 0;
    // Walks from the highest byte down so the first byte ends lowest: bytes 01 02 03 04 give
    // 0x04030201.
    for (int i = 3; i >= 0; --i)
        result =
            (result << 8) | static_cast<unsigned char>(value[offset + static_cast<std::size_t>(i)]);
    return result;
}

StatusItemTable::StatusItemTable()
{
    m_rows.reserve(kTemplate.size());
    for (std::size_t i = 0; i < kTemplate.size(); ++i) {
        // Rows are pushed in template order, so operator[] with a StatusItemIndex reaches the
        // matching item.
        StatusItem row;
        row.index = static_cast<std::uint16_t>(i);
        row.name = kTemplate[i].name;
        row.size = kTemplate[i].size;
        row.message = kTemplate[i].message;
        row.refreshMask = kTemplate[i].refreshMask;
        m_rows.push_back(std::move(row));
    }
}

// Messages in the template are distinct, so the first match is the only one.
StatusItem *StatusItemTable::byMessage(std::uint32_t message)
{
    for (StatusItem &row : m_rows)
        if (row.message == message)
            return &row;
    return nullptr;
}

QStringList StatusItemTable::names(std::uint16_t group) const
{
    QStringList result;
    for (const StatusItem &row : m_rows)
        if (row.group == group)
            result << row.itemName();
    return result;
}

std::vector<std::uint32_t> StatusItemTable::messages(std::uint16_t group) const
{
    std::vector<std::uint32_t> result;
    for (const StatusItem &row : m_rows)
        if (row.group == group)
            result.push_back(row.message);
    return result;
}

// With mask kRefreshStatus (1), only the rows whose refresh mask is 3 match:
// "PrinterExtStatus;CurrentStatus;ServiceTag;DisplayLang;SpoolerStatus".
QString StatusItemTable::refreshNames(std::uint16_t mask) const
{
    QStringList result;
    for (const StatusItem &row : m_rows)
        if ((row.refreshMask & mask) != 0)
            result << row.itemName();
    return result.join(u';');
}

bool StatusItemTable::readItem(StatusManagerLink &link, int index)
{
    StatusItem &row = (*this)[index];
    const QString name = row.itemName();
    std::uint32_t reported = 0;
    bool read = false;
    for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
        std::uint32_t size = static_cast<std::uint32_t>(row.size);
        if (row.size == kAskSize) {
            std::uint32_t needed = 0;
            // Asking with a null buffer and size 0 returns the size needed; a failed or zero
            // answer uses up this attempt without reading.
            if (link.GetPrinterStatusW(name, nullptr, 0, &needed) != 0 || needed == 0)
                continue;
            size = needed;
        }
        // Remembers the size last tried, so a kAskSize row that was never read can be given a
        // zeroed buffer of that size; it stays 0 if no size was ever learned.
        reported = size;
        std::vector<char> buffer(size, 0);
        std::uint32_t got = 0;
        // The link answers 0 whatever the library did: a full read is judged by the size.
        if (link.GetPrinterStatusW(name, buffer.data(), size, &got) == 0 && got > 0 &&
            got <= size) {
            row.value = std::move(buffer);
            read = true;
        }
    }
    if (!read) {
        qCDebug(lcStatusItems) << "reading" << name << "failed; the last value stays";
        // Only a row that has no value yet is zero-filled, so callers reading words see zeros
        // rather than an empty buffer.
        if (row.value.empty())
            row.value.assign(row.size == kAskSize ? reported : static_cast<std::size_t>(row.size),
                             0);
    }
    return read;
}

} // namespace vn::statwin
