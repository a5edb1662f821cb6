/*
 * Watches one spooler queue for changes on a thread of its own. start launches run only once. run
 * opens the queue, registers for set and delete changes, and waits in one-hour slices, pausing
 * after errors and letting changes settle before reporting them. stop sets m_stopping under the
 * mutex, wakes any pause, cancels the notification wait, and joins the thread. mainWindowActions
 * builds the two callbacks the main window uses.
 */
#include "toolbox/app/PrinterWatcher.h"

#include "toolbox/app/StatusReader.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"

#include <QLoggingCategory>

#include <chrono>

Q_LOGGING_CATEGORY(lcWatcher, "vn.toolbox.watcher", QtWarningMsg)

namespace vn {

namespace {

// A wait for the next change has no limit; it is taken in slices so that no wait overflows.
constexpr Milliseconds kWaitSlice = std::chrono::hours(1);

} // namespace

PrinterWatcher::PrinterWatcher(QString printerName, Actions actions, Clock &clock, Spooler &spooler)
    : m_printerName(std::move(printerName))
    , m_actions(std::move(actions))
    , m_clock(clock)
    , m_spooler(spooler)
{}

PrinterWatcher::~PrinterWatcher()
{
    stop();
}

void PrinterWatcher::start()
{
    std::lock_guard lock(m_mutex);
    // Once stopped, a watcher cannot be restarted; a second start while the thread exists does
    // nothing.
    if (m_thread.joinable() || m_stopping)
        return;
    // The flag is set before the thread starts, so isRunning reports true at once.
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void PrinterWatcher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // run may be blocked in either place, so both are needed: cancel ends a notification wait, and
    // notify_all ends a pause.
    m_notification.cancel();
    // A call from the watcher thread itself skips the join, which would otherwise wait on itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool PrinterWatcher::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool PrinterWatcher::isWatching() const
{
    std::lock_guard lock(m_mutex);
    return m_watching;
}

bool PrinterWatcher::pause(Milliseconds duration)
{
    // The clock splits the wait into budgets. Each budget waits on the condition variable and ends
    // early once stopping is set.
    m_clock.waitFor(duration, [this](Milliseconds budget) {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, budget, [this] { return m_stopping; });
    });
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void PrinterWatcher::run()
{
    PrinterHandle queue;
    SpoolerStatus status = queue.open(m_printerName, PrinterHandle::Access::Use, m_spooler);
    if (status)
        status =
            m_notification.create(queue, PrinterChange::SetPrinter | PrinterChange::DeletePrinter);
    if (!status) {
        qCWarning(lcWatcher).noquote()
            << "cannot watch the printer" << m_printerName << ":" << status.message;
    } else {
        std::lock_guard lock(m_mutex);
        m_watching = true;
    }
    while (status) {
        std::uint32_t changes = 0;
        SpoolerStatus error;
        // The slice only bounds each single wait; a TimedOut result goes back round the loop.
        const auto result = m_notification.wait(kWaitSlice, &changes, m_clock, &error);
        if (result == PrinterChangeNotification::WaitResult::Cancelled)
            break;
        if (result == PrinterChangeNotification::WaitResult::Failed) {
            // The spooler could not be read this time; the queue may still be there.
            qCWarning(lcWatcher).noquote() << "watching" << m_printerName << ":" << error.message;
            if (pause(kRetryTime))
                break;
            continue;
        }
        if (result == PrinterChangeNotification::WaitResult::TimedOut) {
            // A zero pause only checks for a stop between slices.
            if (pause(Milliseconds::zero()))
                break;
            continue;
        }
        // Removal is checked first, so a change carrying both bits is reported only as a deletion.
        if (changes & PrinterChange::DeletePrinter) {
            qCInfo(lcWatcher).noquote() << "the printer" << m_printerName << "was removed";
            if (m_actions.printerDeleted)
                m_actions.printerDeleted();
            break;
        }
        if (changes & PrinterChange::SetPrinter) {
            // A stop during the settle wait drops this change without calling printerChanged.
            if (pause(kSettleTime))
                break;
            if (m_actions.printerChanged)
                m_actions.printerChanged();
        }
    }
    // Reached on every exit, including a failed open; clearing both flags afterwards makes
    // isRunning and isWatching false.
    m_notification.close();
    queue.close();
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_watching = false;
}

PrinterWatcher::Actions PrinterWatcher::mainWindowActions(PrinterContext &context,
                                                          const WindowHandle &mainWindow,
                                                          const WindowHandle &statusLineWindow,
                                                          Spooler &spooler)
{
    Actions actions;
    // The watcher keeps the name it was started with; the UI thread may rename the context.
    const QString printerName = context.printerName;
    // The context is captured by reference, so it must outlive the watcher; its closing flag is
    // read on each call.
    actions.printerChanged = [&context, printerName, statusLineWindow, &spooler] {
        if (!context.closing)
            UpdatePrinterStatus(context, printerName, statusLineWindow, spooler);
    };
    actions.printerDeleted = [&context, mainWindow] {
        // Posting hands the removal to the main window's own thread, since this runs on the
        // watcher thread.
        if (!context.closing)
            postMessage(mainWindow, WM_TB_PRINTER_GONE);
    };
    return actions;
}

} // namespace vn
