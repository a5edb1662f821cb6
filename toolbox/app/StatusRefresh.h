#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vn {

struct PrinterContext;

// How one status refresh request ended.
enum class RefreshOutcome
{
    Refreshed, // the monitor polled the printer and signalled the items fresh
    Refused,   // the monitor refused the request (a relay session holds the channel, ...)
    Busy,      // the monitor was polling ("VNPSP:PollingMutex" held): refreshBusy is set
    Failed,    // no status link, or the polling mutex or event could not be made
};

// The main window's status refreshes: each WM_TB_STATUS_REFRESH starts one on a thread of its
// own, remembered in the context's statusRefreshThread so that an exchange can wait for it. A
// refresh asks the monitor for a fresh poll of the status items only while it can take
// "VNPSP:PollingMutex" at once; otherwise the monitor is polling anyway and the context's
// refreshBusy says so. Create and use it on the UI thread; it must not outlive the context or
// the context's statusLink.
class StatusRefresher
{
public:
    // The items every refresh asks for.
    static constexpr const char16_t *kRefreshItems =
        u"CurrentStatus;PrinterDisplay;ServiceTag;DisplayLang;PrinterBinConfig";

    explicit StatusRefresher(PrinterContext &context);
    // Stops: see stop().
    ~StatusRefresher();
    StatusRefresher(const StatusRefresher &) = delete;
    StatusRefresher &operator=(const StatusRefresher &) = delete;

    // WM_TB_STATUS_REFRESH: starts RefreshPrinterStatus on a new thread and hands its end to
    // the context's statusRefreshThread. False (nothing started) once stopped.
    bool start();

    // One refresh on the calling thread: take the polling mutex without waiting (else set
    // refreshBusy and end), ask the monitor for "RefreshStatus" of kRefreshItems with an event,
    // wait for it, release the request and the mutex, clear refreshBusy.
    RefreshOutcome RefreshPrinterStatus();

    // Refuses new refreshes and waits for the running ones to end (each ends when the monitor
    // has polled or refused). For the main window's closing, before the link goes.
    void stop();

    // Refresh threads started and not yet ended.
    int running() const;

private:
    struct Worker;

    void reapFinished();

    PrinterContext &m_context;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_workers;
    bool m_stopped = false;
};

} // namespace vn
