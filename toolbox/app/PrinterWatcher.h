#pragma once

#include "platform/Clock.h"
#include "platform/Spooler.h"
#include "platform/Window.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vn {

struct PrinterContext;

// Watches the printer's queue in the spooler on a thread of its own. A change of the queue's
// data (its work-offline setting, its status) is followed, once things settled for 3,000 ms, by
// `printerChanged`; the queue's removal by `printerDeleted`, after which the watcher ends. Both
// run on the watcher's thread. The watcher also ends when the queue cannot be opened or watched.
class PrinterWatcher
{
public:
    struct Actions
    {
        std::function<void()> printerChanged;
        std::function<void()> printerDeleted;
    };

    static constexpr Milliseconds kSettleTime{3000};
    // After the spooler could not be read: the pause before looking again.
    static constexpr Milliseconds kRetryTime{1000};

    // `clock` and `spooler` must outlive the watcher.
    PrinterWatcher(QString printerName, Actions actions, Clock &clock = Clock::system(),
                   Spooler &spooler = Spooler::system());
    // Stops: see stop().
    ~PrinterWatcher();
    PrinterWatcher(const PrinterWatcher &) = delete;
    PrinterWatcher &operator=(const PrinterWatcher &) = delete;

    // Starts the watcher thread (once).
    void start();
    // Sets the stop event and waits for the watcher thread to end. Safe to call repeatedly.
    void stop();
    // The watcher thread runs and has not ended.
    bool isRunning() const;
    // The watcher thread waits for changes of the queue (changes count from then on).
    bool isWatching() const;

    // What the main window's watcher does: on a change, the status read of WM_TB_STATUS_READ on
    // the watcher's thread (statusTextId, the status words, WM_TB_STATUS_LINE posted to
    // `statusLineWindow`); when the queue is removed, WM_TB_PRINTER_GONE (1127) posted to
    // `mainWindow`, which closes the program. Nothing is done while the context is closing.
    static Actions mainWindowActions(PrinterContext &context, const WindowHandle &mainWindow,
                                     const WindowHandle &statusLineWindow,
                                     Spooler &spooler = Spooler::system());

private:
    void run();
    // Waits `duration` on the clock unless stopped first; true when stopped.
    bool pause(Milliseconds duration);

    const QString m_printerName;
    const Actions m_actions;
    Clock &m_clock;
    Spooler &m_spooler;
    PrinterChangeNotification m_notification;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false; // the stop event
    bool m_running = false;
    bool m_watching = false;
    std::thread m_thread;
};

} // namespace vn
