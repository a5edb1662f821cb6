/*
 * Runs one printer exchange under a modal progress dialog. On first show it builds an
 * ExchangeWorker for the request's mode and runs it on its own thread. The worker reports through
 * window messages that handleMessage routes to onInit, onStep and onEnd. onEnd runs only once,
 * sets m_ending so that later reports get 0, then closes with Accepted or with a warning and
 * Rejected. The thread and the dialog share a completion flag, and waitForWorker keeps handling
 * messages while it polls that flag.
 */
#include "toolbox/exchange/ExchangeProgressDialog.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/ExchangeWorker.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcExchange)

namespace vn {

namespace {

// How long the full bar stays visible before the dialog closes.
constexpr Milliseconds kEndPause{1000};
// Upper bound on the wait for the worker when the exchange ends because the program is closing.
constexpr Milliseconds kClosingWorkerLimit{10000};

// Texts of WM_TB_PROGRESS_STEP kinds 2 to 5.
unsigned stepTextId(int kind)
{
    // Kinds outside 2 to 5 give 0, and onStep then leaves the text as it is.
    switch (kind) {
    case 2:
        return 5217; // "Get Printer Information."
    case 3:
        return 5218; // "Set Printer Information."
    case 4:
        return 5219; // "Send Printer Information."
    case 5:
        return 5655; // "Check Panel Lock Password."
    default:
        return 0;
    }
}

} // namespace

ExchangeProgressDialog::ExchangeProgressDialog(PrinterContext &context, const PjlRequest &request,
                                               const WindowHandle &page, bool restartPrompt,
                                               QByteArray dataBlock, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_request(request)
    , m_page(page)
    , m_restartPrompt(restartPrompt)
    , m_data(std::move(dataBlock))
    , m_clock(Clock::system())
    , m_workerDone(std::make_shared<std::atomic<bool>>(false))
{
    // Title only, with no close or system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Routes the messages sent or posted to handle() into handleMessage.
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

ExchangeProgressDialog::~ExchangeProgressDialog()
{
    // Sends to this window answer 0 from now on; the worker may still be blocked sending to it
    // or to the main window, so the wait keeps handling messages instead of a bare join.
    if (m_worker && !m_workerDone->load())
        m_worker->abandon();
    m_registration.unregister();
    if (m_thread.joinable()) {
        // Without a limit the wait returns once the worker has ended.
        const bool ended = waitForWorker(std::nullopt);
        Q_ASSERT(ended);
        m_thread.join();
    }
}

bool ExchangeProgressDialog::waitForWorker(std::optional<Milliseconds> realBudget)
{
    // The copy keeps the flag alive for the poll lambda, whatever happens to the member.
    const auto done = m_workerDone;
    if (done->load() || !m_thread.joinable())
        return true;
    // A spent budget gives false at once, unless the worker has already ended.
    if (realBudget && realBudget->count() <= 0)
        return false;
    // Without an application there is no event loop to run. With a budget the wait gives up;
    // without one it joins directly.
    if (!QCoreApplication::instance()) {
        if (realBudget)
            return false;
        m_thread.join();
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, done] {
        if (done->load())
            loop.quit();
    });
    // Checks the flag every 5 ms while the loop keeps handling messages.
    poll.start(5);
    QTimer limit;
    if (realBudget) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(int(realBudget->count()));
    }
    // User input is held back, so the dialog cannot be used while this wait runs.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // False when the limit timer ended the loop before the worker finished.
    return done->load();
}

bool ExchangeProgressDialog::build()
{
    if (!DialogBuilder::build(this, LanguageResources(), kTemplateId))
        return false;
    m_text = dialogItem<QLabel>(this, kTextControl);
    m_bar = dialogItem<QProgressBar>(this, kProgressBar);
    if (m_bar) {
        // A range of 0 to 0 makes the bar a busy indicator until onInit sets the real range.
        m_bar->setRange(0, 0);
        m_bar->setValue(0);
        if (m_text)
            m_bar->setAccessibleName(m_text->text());
    }
    return true;
}

bool ExchangeProgressDialog::restartPromptCleared() const
{
    // False when no worker was started.
    return m_worker && m_worker->restartPromptCleared();
}

void ExchangeProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog may be shown again, but the worker starts only once.
    if (m_started)
        return;
    m_started = true;
    // The handle is published in the context before the worker exists, so the worker can find this
    // dialog.
    m_context.progressWindow.set(handle());
    startWorker();
}

void ExchangeProgressDialog::startWorker()
{
    ExchangeWorkerSetup setup;
    setup.request = m_request;
    setup.page = m_page;
    setup.dialog = handle();
    setup.context = &m_context;
    setup.restartPrompt = m_restartPrompt;
    setup.data = m_data;
    // The worker asks for the panel-lock password through this dialog's thread.
    QPointer<ExchangeProgressDialog> self(this);
    // Called on the worker thread. The blocking queued call runs the lambda on the dialog's thread
    // and holds the worker until it returns, which lets `answer` be captured by reference. A
    // dialog that is gone or already ending returns the default answer.
    setup.askPassword = [self, context = &m_context]() {
        PanelLockAnswer answer;
        if (!self)
            return answer;
        QMetaObject::invokeMethod(
            self.data(),
            [&] {
                answer.mayGoOn =
                    self && !self->m_ending && AskPanelLockPassword(*context, self.data());
                answer.panelLockState = context->panelLockState;
            },
            Qt::BlockingQueuedConnection);
        return answer;
    };

    // Session has no worker here. The posted END then meets no worker in onEnd, which takes the
    // failure path unless the context is closing.
    void (ExchangeWorker::*run)() = nullptr;
    switch (m_request.mode) {
    case ExchangeMode::Query:
        run = &ExchangeWorker::runQuery;
        break;
    case ExchangeMode::Set:
    case ExchangeMode::Send:
        run = &ExchangeWorker::runSet;
        break;
    case ExchangeMode::Data:
        run = &ExchangeWorker::runData;
        break;
    case ExchangeMode::Session:
        break;
    }
    if (!run) {
        postMessage(handle(), WM_TB_PROGRESS_END, 0);
        return;
    }
    m_worker = std::make_unique<ExchangeWorker>(std::move(setup), m_clock);
    // The thread holds a raw worker pointer; the destructor joins the thread before m_worker is
    // released. The flag is set only after the run method returns.
    m_thread = std::thread([worker = m_worker.get(), run, done = m_workerDone] {
        (worker->*run)();
        done->store(true);
    });
}

LResult ExchangeProgressDialog::handleMessage(const WindowMessage &message)
{
    // A worker still reporting after the end gets its answer at once, without questions.
    if (m_ending && message.message != WM_TB_PROGRESS_END)
        return 0;
    switch (message.message) {
    case WM_TB_PROGRESS_INIT:
        onInit(int(message.wParam), int(message.lParam));
        return 0;
    case WM_TB_PROGRESS_STEP:
        return onStep(int(message.wParam));
    case WM_TB_PROGRESS_END:
        onEnd(int(std::int64_t(message.wParam)));
        return 0;
    default:
        return 0;
    }
}

void ExchangeProgressDialog::setText(unsigned stringId)
{
    const QString step = LanguageResources().Text(stringId);
    if (m_text)
        m_text->setText(step);
    if (m_bar)
        m_bar->setAccessibleName(step);
}

void ExchangeProgressDialog::onInit(int minimum, int maximum)
{
    // Each INIT resets the text to "Get Printer Information." and the count to 0.
    setText(5217);
    m_minimum = minimum;
    m_maximum = maximum;
    m_count = 0;
    if (m_bar) {
        m_bar->setRange(minimum, maximum);
        m_bar->setValue(0);
    }
}

LResult ExchangeProgressDialog::onStep(int kind)
{
    // Kind 1 asks a Yes/No question and hands the answer back to the sender: 1 for Yes, 0
    // otherwise.
    if (kind == 1) {
        const MessageAnswer answer =
            showMessageById(this, 5646, MessageIcon::Question, MessageButtons::YesNo);
        return answer == MessageAnswer::Yes ? 1 : 0;
    }
    if (const unsigned textId = stepTextId(kind))
        setText(textId);
    // The count stops at the maximum: after INIT(0, 3), five steps leave it at 3.
    if (m_count < m_maximum) {
        ++m_count;
        if (m_bar)
            m_bar->setValue(m_count);
    }
    // Repaints at once, since the worker is waiting for the sent message to return.
    repaint();
    return 0;
}

unsigned ExchangeProgressDialog::failureTextId(int result) const
{
    const bool query = m_request.mode == ExchangeMode::Query;
    switch (result) {
    case 2:
        return query ? 5568 : 5569; // "... the Status Monitor was running."
    // Results equal to these ExchangeOption values each get their own text, in any mode.
    case int(ExchangeOption::CheckSsfRegistration):
        return 5598;
    case int(ExchangeOption::CheckSsfDeveloper):
        return 5647;
    case int(ExchangeOption::PrintFileByPaper):
        return 5572;
    default:
        if (m_context.panelLockState == 3)
            return 5654; // "Authentication failed."
        return query ? 5556 : 5557;
    }
}

void ExchangeProgressDialog::onEnd(int result)
{
    // Only the first END is acted on.
    if (m_ending)
        return;
    m_ending = true;
    // -1 together with no main window means the program is closing. The worker is abandoned,
    // waited for up to 10 s, and the dialog closes Rejected with no message.
    if (result == -1 && m_context.mainWindow.get().isNull()) {
        // The program is closing: give the worker a moment, then go without a word.
        if (m_worker)
            m_worker->abandon();
        m_clock.waitFor(kClosingWorkerLimit,
                        [this](Milliseconds budget) { return waitForWorker(budget); });
        finish(Rejected);
        return;
    }
    if (m_bar)
        m_bar->setValue(m_bar->maximum());
    repaint();
    m_clock.sleep(kEndPause);
    const bool success = m_worker && m_worker->succeeded();
    // A closing context also counts as Accepted, so no warning is shown.
    if (success || m_context.closing.load()) {
        finish(Accepted);
    } else {
        // Pending stop and abort requests are cleared before the warning.
        m_context.stopRequested = 0;
        m_context.abortRequested = 0;
        const unsigned textId = failureTextId(result);
        qCInfo(lcExchange) << "exchange ended with" << result << "message" << textId;
        showMessageById(this, textId, MessageIcon::Warning);
        finish(Rejected);
    }
    // The panel-lock state falls back to -1 unless it is 1. The closing path returns before this
    // line and leaves it unchanged.
    if (m_context.panelLockState != 1)
        m_context.panelLockState = -1;
}

void ExchangeProgressDialog::finish(DialogCode code)
{
    done(code);
}

void ExchangeProgressDialog::closeEvent(QCloseEvent *event)
{
    // Only the end of the exchange closes the dialog.
    if (!m_ending)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void ExchangeProgressDialog::reject()
{
    if (m_ending)
        QDialog::reject();
}

} // namespace vn
