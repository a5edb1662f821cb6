/*
 * Carries out page requests against the printer. PjlExchange hands Session requests to an
 * ExchangeWorker on a tracked background thread, which posts WM_TB_PJL_DONE to the page when it
 * ends. Every other mode goes through runWithDialog, which claims one named event per printer,
 * disables the main window and the page, and runs ExchangeProgressDialog modally. RunSessionToEnd
 * runs a session synchronously, pumping a local event loop on the UI thread so the worker's
 * messages to this thread's windows are handled. Workers get a callback that runs
 * AskPanelLockPassword on the UI thread.
 */
#include "toolbox/exchange/PjlExchange.h"

#include "platform/NamedObjects.h"
#include "toolbox/exchange/ExchangeProgressDialog.h"
#include "toolbox/exchange/ExchangeWorker.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QThread>

#include <list>
#include <mutex>
#include <thread>

// The minimum level is QtWarningMsg, so the qCInfo lines are silent unless logging rules enable
// them.
Q_LOGGING_CATEGORY(lcExchange, "vn.exchange", QtWarningMsg)

namespace vn {

namespace {

// Session workers started by PjlExchange. Never destroyed, so that a worker still running when
// the process ends does not take it down.
class SessionThreads
{
public:
    static SessionThreads &instance()
    {
        static auto *threads = new SessionThreads;
        return *threads;
    }

    void start(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        // Joining finished threads on each start keeps the list down to threads still running or
        // not yet reaped.
        reapLocked();
        // The flag is set only after work returns, so reapLocked joins only threads that have
        // finished.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([work = std::move(work), done] {
                                 work();
                                 done->store(true);
                             }),
                             done});
    }

    bool waitAll(Milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                reapLocked();
                // The lock is released before events are processed, because a handler run from
                // processEvents may call start, which takes the same mutex.
                if (m_threads.empty())
                    return true;
            }
            if (std::chrono::steady_clock::now() >= until)
                return false;
            // Answers the workers send to windows of this thread must get through meanwhile.
            if (QCoreApplication::instance() &&
                QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            else
                std::this_thread::sleep_for(Milliseconds(5));
        }
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void reapLocked()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<Entry> m_threads;
};

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The panel-lock prompt for a worker without a dialog: runs on the UI thread.
std::function<bool()> uiPasswordPrompt(PrinterContext *context, QPointer<QWidget> parent)
{
    // parent is a QPointer, so the prompt gets no parent if the page widget has been destroyed
    // meanwhile.
    return [context, parent]() {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return false;
        bool accepted = false;
        auto ask = [&] { accepted = AskPanelLockPassword(*context, parent.data()); };
        // A blocking queued call from the UI thread to itself would deadlock, so it calls directly
        // there. From a worker it blocks until ask has run, which keeps the reference to accepted
        // valid.
        if (onUiThread())
            ask();
        else
            QMetaObject::invokeMethod(app, ask, Qt::BlockingQueuedConnection);
        return accepted;
    };
}

ExchangeWorkerSetup sessionSetup(const ExchangeTarget &target, const PjlRequest &request)
{
    ExchangeWorkerSetup setup;
    setup.request = request;
    setup.page = target.window;
    setup.context = target.context;
    // Without page fields, -1 means the session has no poll limit.
    setup.pollLimit = target.fields ? target.fields->pollLimit : -1;
    setup.askPassword = uiPasswordPrompt(target.context, target.widget);
    return setup;
}

QWidget *mainWidget(const PrinterContext &context)
{
    return qobject_cast<QWidget *>(context.mainWindow.get().object());
}

// Runs a dialog mode's exchange.
bool runWithDialog(const ExchangeTarget &target, const PjlRequest &request, QByteArray data)
{
    PrinterContext &context = *target.context;
    NamedEvent progressEvent;
    bool existed = false;
    // A failed create, or an event that already existed, means another progress dialog for this
    // printer is open.
    if (!progressEvent.create(progressEventName(context.printerName), NamedEvent::Reset::Automatic,
                              false, &existed) ||
        existed) {
        // One progress dialog per printer: the running exchange gives up at its next check.
        progressEvent.close();
        context.abortRequested = 1;
        qCInfo(lcExchange) << "a progress dialog is open already for" << context.printerName;
        return true;
    }
    QWidget *main = mainWidget(context);
    // While the program closes, mainWindow is null and nothing runs.
    if (context.mainWindow.get().isNull())
        return true;
    auto enableWindows = [&](bool enable) {
        if (main)
            main->setEnabled(enable);
        if (target.widget)
            target.widget->setEnabled(enable);
    };
    // Every return after this point re-enables both windows first.
    enableWindows(false);

    const bool restartPrompt = target.fields && target.fields->restartPrompt;
    bool accepted = false;
    {
        // The inner scope destroys the dialog before the event is closed and the windows are
        // re-enabled.
        ExchangeProgressDialog dialog(context, request, target.window, restartPrompt,
                                      std::move(data));
        if (!dialog.build()) {
            qCWarning(lcExchange) << "progress dialog template missing";
            enableWindows(true);
            return false;
        }
        dialog.setWindowModality(Qt::ApplicationModal);
        context.progressShown = 1;
        accepted = dialog.exec() == QDialog::Accepted;
        context.progressShown = 0;
        context.progressWindow.clear();
    }
    if (!accepted && request.mode == ExchangeMode::Query)
        context.ClearCachedInfo();
    // The restart question is asked for one exchange only.
    if (target.fields)
        target.fields->restartPrompt = false;
    progressEvent.close();
    enableWindows(true);
    return accepted;
}

} // namespace

bool PjlExchange(const ExchangeTarget &target, const PjlRequest &request)
{
    if (!target.context)
        return false;
    if (target.fields)
        target.fields->request = request;
    if (request.mode == ExchangeMode::Session) {
        // The shared_ptr keeps the worker alive on its thread after PjlExchange returns, and the
        // handle is copied because the target may not outlive the thread.
        auto worker = std::make_shared<ExchangeWorker>(sessionSetup(target, request));
        const WindowHandle page = target.window;
        SessionThreads::instance().start([worker, page] {
            const ExchangeResult result = worker->runSession();
            postMessage(page, WM_TB_PJL_DONE, WParam(result));
        });
        return true;
    }
    return runWithDialog(target, request, {});
}

bool SendData(const ExchangeTarget &target, const QByteArray &data, int statusGroup)
{
    if (!target.context)
        return false;
    PjlRequest request;
    request.mode = ExchangeMode::Data;
    request.statusGroup = statusGroup;
    if (target.fields)
        target.fields->request = request;
    return runWithDialog(target, request, data);
}

ExchangeResult RunSessionToEnd(const ExchangeTarget &target, const PjlRequest &request)
{
    if (!target.context)
        return ExchangeResult::Failed;
    PjlRequest sessionRequest = request;
    // The mode is forced to Session whatever the caller set.
    sessionRequest.mode = ExchangeMode::Session;
    if (target.fields)
        target.fields->request = sessionRequest;
    ExchangeWorker worker(sessionSetup(target, sessionRequest));
    ExchangeResult result = ExchangeResult::Failed;
    if (onUiThread()) {
        // The worker sends its answers and status requests to windows of this thread.
        QEventLoop loop;
        std::thread thread([&] {
            result = worker.runSession();
            // The queued quit waits in the loop's queue, so it still ends the loop even if the
            // worker finishes before loop.exec starts.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // Excluding user input means the user cannot act during the session while the worker's
        // messages are still handled.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        thread.join();
    } else {
        result = worker.runSession();
    }
    // WM_TB_PJL_DONE is posted on both paths, after the result is known.
    postMessage(target.window, WM_TB_PJL_DONE, WParam(result));
    return result;
}

bool WaitForSessionWorkers(Milliseconds timeout)
{
    return SessionThreads::instance().waitAll(timeout);
}

QString progressEventName(const QString &printerName)
{
    // The printer name makes each printer's objects distinct, which gives one progress dialog per
    // printer.
    return QStringLiteral("VNT::ShowProgressEvent-%1").arg(printerName);
}

QString sessionEventName(const QString &printerName)
{
    return QStringLiteral("VNT::GetPjlDataThreadEx-%1").arg(printerName);
}

} // namespace vn
