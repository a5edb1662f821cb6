/*
 * Decides whether the status monitor reports a printer as usable, and asks for one fresh poll when
 * its extended data is incomplete. RefreshStatusItems takes the shared polling mutex without
 * waiting and gives each request its own manual-reset event. It then blocks until the library sets
 * that event and releases what it took in reverse order. IsPrinterUsable reads the items in a
 * fixed order and refreshes PrinterExtStatus at most once.
 */
#include "toolbox/app/PrinterUsability.h"

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "srmlink/StatusManagerLink.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <atomic>
#include <cstring>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcUsability, "vn.toolbox.usability", QtWarningMsg)

constexpr std::uint32_t kSpoolerQueueKnown = 0x8;
constexpr std::uint32_t kStatus1Unsupported = 0x400;
constexpr std::uint32_t kDualLinkManager = 0x1;
constexpr std::uint32_t kExtStatusComplete = 0x1 | 0x2 | 0x4;

// Every request gets an event of its own: two refresh threads must not release each other.
QString refreshEventName()
{
    // The process id plus an atomic counter keeps names apart across processes and across
    // concurrent callers here.
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("VNT::StatusRefresh-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Reads `item` into a buffer of `size` bytes; the number of bytes that came back.
std::uint32_t readItem(StatusManagerLink &link, const QString &item, void *buffer,
                       std::uint32_t size)
{
    // Zeroing first means a short or failed read leaves clear flags, not stale bytes.
    std::memset(buffer, 0, size);
    std::uint32_t got = 0;
    if (link.GetPrinterStatusW(item, buffer, size, &got) != 0)
        return 0;
    // A count larger than the buffer is treated as nothing read.
    return got > size ? 0 : got;
}

bool extStatusComplete(StatusManagerLink &link)
{
    std::uint32_t ext = 0;
    // All three bits must be set: 0x3 is incomplete, while 0x7 and 0xF are complete.
    return readItem(link, QStringLiteral("PrinterExtStatus"), &ext, 4) >= 4 &&
           (ext & kExtStatusComplete) == kExtStatusComplete;
}

} // namespace

StatusRefreshResult RefreshStatusItems(StatusManagerLink &link, const QStringList &items,
                                       int *refusal)
{
    if (refusal)
        *refusal = 0;
    NamedMutex polling;
    QString error;
    if (!polling.create(QString::fromUtf16(kPollingMutexName), nullptr, &error)) {
        qCWarning(lcUsability) << "no polling mutex:" << error;
        return StatusRefreshResult::Failed;
    }
    // With a zero wait, a held mutex yields MonitorPolling instead of blocking the caller.
    const WaitResult taken = polling.tryLock(Milliseconds::zero());
    if (taken == WaitResult::Failed)
        return StatusRefreshResult::Failed;
    if (taken != WaitResult::Signaled)
        return StatusRefreshResult::MonitorPolling;

    NamedEvent done;
    const QString eventName = refreshEventName();
    if (!done.create(eventName, NamedEvent::Reset::Manual, false, nullptr, &error)) {
        qCWarning(lcUsability) << "no refresh event:" << error;
        polling.unlock();
        return StatusRefreshResult::Failed;
    }
    std::uint32_t requestId = 0;
    const int asked = link.SetReqPrinterStatusEventW(QStringLiteral("RefreshStatus"),
                                                     items.join(u';'), eventName, &requestId);
    // A refused request, or one with no id, sets the event itself so the wait below ends at once.
    // refusal then gets the code, or -1 when the call succeeded without an id.
    if (asked != 0 || requestId == 0) {
        qCInfo(lcUsability) << "refresh of" << items << "refused:" << asked << link.lastError();
        if (refusal)
            *refusal = asked != 0 ? asked : -1;
        done.set();
    }
    // No limit: the library sets the event when the poll is done, refused, or the monitor is
    // lost. Waiting in steps keeps each wait within the clock's range.
    for (;;) {
        const WaitResult waited = done.wait(Milliseconds(1000));
        if (waited != WaitResult::TimedOut)
            break;
    }
    // Only a granted request is released; a non-zero outcome from the library replaces the refusal
    // value.
    if (requestId != 0) {
        std::int32_t outcome = 0;
        if (const int released = link.ResSetPrinterStatus(requestId, &outcome); released != 0)
            qCInfo(lcUsability) << "refresh request" << requestId << "not released:" << released;
        else if (refusal && outcome != 0)
            *refusal = outcome;
    }
    done.close();
    polling.unlock();
    // Refreshed is returned even for a refused request; callers tell the two apart through
    // refusal.
    return StatusRefreshResult::Refreshed;
}

bool IsPrinterUsable(StatusManagerLink &link)
{
    std::uint32_t spooler = 0;
    // An unreadable item or a missing queue-known bit ends the test as unusable.
    if (readItem(link, QStringLiteral("SpoolerStatus"), &spooler, 4) == 0 ||
        (spooler & kSpoolerQueueKnown) == 0)
        return false;
    std::uint32_t current[6] = {};
    // Only word 1 is tested; a failed read leaves it zero, which passes.
    readItem(link, QStringLiteral("CurrentStatus"), current, sizeof current);
    if (current[1] & kStatus1Unsupported)
        return false;
    std::uint32_t dual = 0;
    readItem(link, QStringLiteral("DualLM"), &dual, 4);
    if (dual & kDualLinkManager)
        return true;
    if (extStatusComplete(link))
        return true;
    // The refresh result is not checked: after a refused or skipped refresh, the second read sees
    // the old data.
    RefreshStatusItem(link, QStringLiteral("PrinterExtStatus"));
    return extStatusComplete(link);
}

bool IsPrinterUsable(const QString &printerName)
{
    StatusManagerLink link;
    if (link.Open(printerName) != 0) {
        qCInfo(lcUsability) << "no status manager for" << printerName << link.lastError();
        return false;
    }
    return IsPrinterUsable(link); // the link closes as it goes
}

} // namespace vn
