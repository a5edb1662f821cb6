#pragma once

#include "platform/Window.h"
#include "status/BinConfig.h"

#include <QHash>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace vn {

class StatusManagerLink;

// How the printer's queue reaches it.
enum class PortKind : int
{
    Usb = 0,
    TcpIp = 1,
    Other = 2
};

// What pages read from the printer and share between them: one text per setting, keyed by the
// PJL variable that fills it ("POWERSAVETIME"), plus the identity values under the keys below.
// An empty (or absent) slot means the printer never reported the value. UI thread only.
class InfoCache
{
public:
    QString value(const QString &slot) const { return m_slots.value(slot.toUpper()); }
    void setValue(const QString &slot, const QString &value)
    {
        m_slots.insert(slot.toUpper(), value);
    }
    [[nodiscard]] bool isEmpty(const QString &slot) const { return value(slot).isEmpty(); }
    // Empties every slot.
    void clear() { m_slots.clear(); }

private:
    QHash<QString, QString> m_slots;
};

// Slot keys of the identity values and of the texts every page files.
namespace slot {
inline const QString ServiceTag = QStringLiteral("SERVICETAG");
inline const QString SerialNumber = QStringLiteral("SERIALNUMBER");
inline const QString PrinterType = QStringLiteral("PRINTERTYPE");
inline const QString AssetNumber = QStringLiteral("ASSETNUM");
inline const QString MemorySize = QStringLiteral("MEMORYSIZE");
inline const QString ProcessorSpeed = QStringLiteral("PROCESSORSPEED");
inline const QString FirmwareVersion = QStringLiteral("FIRMWAREVERSION");
inline const QString NetworkFirmwareVersion = QStringLiteral("NETWORKFIRMWAREVERSION");
inline const QString McuFirmwareVersion = QStringLiteral("MCUFIRMWAREVERSION");
inline const QString ColorSpeed = QStringLiteral("COLORSPEED");
inline const QString MonoSpeed = QStringLiteral("MONOSPEED");
inline const QString OptionList = QStringLiteral("IWAOPTIONS"); // the whole IWAOPTIONS answer
} // namespace slot

// A window handle that the UI thread sets and clears while worker threads read it.
class SharedWindowHandle
{
public:
    WindowHandle get() const
    {
        std::lock_guard lock(m_mutex);
        return m_handle;
    }
    void set(const WindowHandle &handle)
    {
        std::lock_guard lock(m_mutex);
        m_handle = handle;
    }
    void clear() { set({}); }

private:
    mutable std::mutex m_mutex;
    WindowHandle m_handle;
};

// The printer's bin configuration ("PrinterBinConfig") as the main window last read it; the UI
// thread sets it while exchange workers take copies.
class SharedBinConfig
{
public:
    std::vector<BinConfigEntry> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void set(std::vector<BinConfigEntry> entries)
    {
        std::lock_guard lock(m_mutex);
        m_entries = std::move(entries);
        m_read = true;
    }
    // Set once read at least once.
    [[nodiscard]] bool isRead() const
    {
        std::lock_guard lock(m_mutex);
        return m_read;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<BinConfigEntry> m_entries;
    bool m_read = false;
};

// The status refresh thread the main window started last; the exchange waits for it to end.
class StatusRefreshTracker
{
public:
    void started(std::shared_future<void> done)
    {
        std::lock_guard lock(m_mutex);
        m_last = std::move(done);
    }
    // Blocks until the last refresh thread has ended (at once when none ran).
    void waitForLast() const
    {
        std::shared_future<void> last;
        {
            std::lock_guard lock(m_mutex);
            last = m_last;
        }
        if (last.valid())
            last.wait();
    }
    // As waitForLast, for at most `budget` of real time; true when no refresh thread is running.
    [[nodiscard]] bool waitForLast(std::chrono::milliseconds budget) const
    {
        std::shared_future<void> last;
        {
            std::lock_guard lock(m_mutex);
            last = m_last;
        }
        return !last.valid() || last.wait_for(budget) == std::future_status::ready;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_future<void> m_last;
};

// The printer the Tool Box serves and the state its windows and exchange threads share. The
// main window owns it.
//
// Threads: the atomics, the SharedWindowHandles, statusRefreshThread and binConfig may be read
// and written from any thread. Every other field belongs to the UI thread: an exchange worker
// copies printerName and statusLink when it is made (on the UI thread), and gets the panel-lock
// state from the prompt it runs there. statusLink is set before any thread that uses it starts
// and cleared only after they have ended.
struct PrinterContext
{
    QString printerName; // UI thread (renamed by the printer-change notification)
    QString portAddress; // UI thread
    PortKind portKind = PortKind::Usb;
    std::atomic<int> statusTextId{0}; // also written by the printer-change watcher
    InfoCache infoCache;              // UI thread
    int panelLockState = -1; // UI thread; -1 not asked, 0 cancelled, 1 accepted/unlocked, 2 busy,
                             // 3 failed
    StatusManagerLink *statusLink = nullptr;
    SharedWindowHandle mainWindow; // null while the program closes
    StatusRefreshTracker statusRefreshThread;
    std::array<std::atomic<std::uint32_t>, 6> status{}; // "CurrentStatus" as last read
    std::atomic<int> testRunning{0};
    // The program is closing (window closed, printer gone, a signal): exchanges end early.
    std::atomic<int> closing{0};
    // The printer's port changed: the next readiness pass of an exchange pauses for it; a
    // relay session ends.
    std::atomic<int> stopRequested{0};
    std::atomic<int> fwStatus{0};
    // The printer is a PJL printer of another maker (the status monitor reads it with the
    // standard commands): the pages that need the range's vendor commands are not available.
    std::atomic<int> standardPjl{0};
    std::atomic<int> refreshBusy{0};
    // Another exchange for the printer was refused: the running one gives up.
    std::atomic<int> abortRequested{0};
    SharedBinConfig binConfig;
    SharedWindowHandle progressWindow;
    int ipv6Seen = 0;           // UI thread
    QString rememberedPassword; // UI thread; encoded
    std::atomic<int> progressShown{0};

    // Empties every cached printer value (after a failed query).
    void ClearCachedInfo() { infoCache.clear(); }
};

} // namespace vn
