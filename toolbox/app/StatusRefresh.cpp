/*
 * Runs status refreshes on worker threads for the main window and reports how each one ended.
 * start makes a Worker for each request under m_mutex, hands a shared future to the context's
 * statusRefreshThread and lets the thread run RefreshPrinterStatus. That function asks the link to
 * refresh the kRefreshItems list and updates the context's refreshBusy. Finished workers are
 * joined at the next start by reapFinished; stop sets m_stopped and joins the rest.
 */
#include "toolbox/app/StatusRefresh.h"

#include "toolbox/app/PrinterUsability.h"
#include "toolbox/exchange/PrinterContext.h"

#include <QLoggingCategory>

#include <algorithm>
#include <future>

Q_LOGGING_CATEGORY(lcRefresh, "vn.toolbox.refresh", QtWarningMsg)

namespace vn {

struct StatusRefresher::Worker
{
    std::thread thread;
    // Set by the worker as its last step before the promise; running and reapFinished read it
    // under m_mutex.
    std::atomic<bool> finished{false};
};

StatusRefresher::StatusRefresher(PrinterContext &context)
    : m_context(context)
{}

StatusRefresher::~StatusRefresher()
{
    stop();
}

bool StatusRefresher::start()
{
    std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    // Workers marked finished have already set their promise, so joining them waits only for the
    // thread to exit.
    reapFinished();
    auto done = std::make_shared<std::promise<void>>();
    // The future is handed over before the thread starts, so a waiter never misses a refresh that
    // ends quickly.
    m_context.statusRefreshThread.started(done->get_future().share());
    auto worker = std::make_unique<Worker>();
    Worker *raw = worker.get();
    // raw stays valid because m_workers owns the Worker until it has been joined.
    worker->thread = std::thread([this, raw, done] {
        RefreshPrinterStatus();
        raw->finished = true;
        done->set_value();
    });
    m_workers.push_back(std::move(worker));
    return true;
}

RefreshOutcome StatusRefresher::RefreshPrinterStatus()
{
    StatusManagerLink *link = m_context.statusLink;
    if (!link) {
        qCWarning(lcRefresh) << "no status link to refresh through";
        return RefreshOutcome::Failed;
    }
    int refusal = 0;
    const StatusRefreshResult result =
        RefreshStatusItems(*link, QString::fromUtf16(kRefreshItems).split(u';'), &refusal);
    switch (result) {
    case StatusRefreshResult::MonitorPolling:
        // The monitor is polling: its answer is as fresh as ours would be.
        m_context.refreshBusy = 1;
        return RefreshOutcome::Busy;
    // Failed leaves refreshBusy as it was.
    case StatusRefreshResult::Failed:
        return RefreshOutcome::Failed;
    case StatusRefreshResult::Refreshed:
        break;
    }
    // Cleared whether or not the monitor then refused.
    m_context.refreshBusy = 0;
    if (refusal != 0) {
        qCInfo(lcRefresh) << "the monitor refused the refresh:" << refusal;
        return RefreshOutcome::Refused;
    }
    return RefreshOutcome::Refreshed;
}

void StatusRefresher::stop()
{
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        // The workers are taken out under the lock and joined outside it, so running() is not held
        // up while a thread ends.
        workers.swap(m_workers);
    }
    for (auto &worker : workers) {
        if (worker->thread.joinable())
            worker->thread.join();
    }
}

int StatusRefresher::running() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_workers.begin(), m_workers.end(),
                                          [](const auto &w) { return !w->finished; }));
}

void StatusRefresher::reapFinished()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        // Only finished workers are joined here, so start never waits for a refresh still running.
        if ((*it)->finished) {
            (*it)->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace vn
