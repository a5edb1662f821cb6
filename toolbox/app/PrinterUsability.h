#pragma once

#include <QString>
#include <QStringList>

namespace vn {

class StatusManagerLink;

// The mutex the status monitor, its status windows and the Tool Box share: whoever holds it is
// polling the printers, and a refresh is asked for only while it can be taken at once.
inline constexpr const char16_t *kPollingMutexName = u"VNPSP:PollingMutex";

// How a request for fresh status items ended.
enum class StatusRefreshResult
{
    Refreshed,      // the monitor polled the items (or refused and said so): read them now
    MonitorPolling, // the polling mutex was held; nothing was asked
    Failed,         // the mutex or the event could not be created
};

// Asks the status monitor, through `link`, for a fresh poll of `items` and waits until it is done:
// takes "VNPSP:PollingMutex" without waiting (MonitorPolling when someone holds it), creates a
// manual-reset event, asks for "RefreshStatus" of the items joined by ";", waits for the event
// without limit (a refused request sets it at once), releases the request, the event and the
// mutex. `refusal` (optional) receives the library's outcome: 0 the poll ran, non-zero when it
// was refused (-38 the channel was busy, -1 the monitor cannot be reached).
StatusRefreshResult RefreshStatusItems(StatusManagerLink &link, const QStringList &items,
                                       int *refusal = nullptr);
inline StatusRefreshResult RefreshStatusItem(StatusManagerLink &link, const QString &item,
                                             int *refusal = nullptr)
{
    return RefreshStatusItems(link, QStringList{item}, refusal);
}

// Whether the Tool Box can work with the printer: the monitor sees its queue ("SpoolerStatus"
// 0x8), does not mark it unsupported ("CurrentStatus" status1 0x400), and either has "DualLM"
// 0x1 set or complete data about it ("PrinterExtStatus" 0x1|0x2|0x4, asking for a fresh one
// once when not). False when no manager can be opened for it.
bool IsPrinterUsable(const QString &printerName);
// The same test on a link already open for the printer; the link stays open.
bool IsPrinterUsable(StatusManagerLink &link);

} // namespace vn
