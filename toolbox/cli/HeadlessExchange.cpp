/*
 * Drives one printer exchange from the command line without a visible window. The object registers
 * a message target and puts its handle in the context as the main window, so the worker's results,
 * progress and status messages arrive in handleMessage on the application's thread. run holds the
 * printer's named progress event, starts an ExchangeWorker on its own thread and spins a local
 * event loop until the worker reports its end. Answers go to the caller's handler, except
 * panel-lock answers, which are kept for passPanelLock; the worker calls passPanelLock to check
 * the lock or send the panel password.
 */
#include "toolbox/cli/HeadlessExchange.h"

#include "platform/NamedObjects.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/app/StatusRefresh.h"
#include "toolbox/exchange/ExchangeWorker.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pjl/PanelPassword.h"
#include "toolbox/pjl/PjlResponseList.h"

#include <QEventLoop>
#include <QLoggingCategory>

#include <thread>

// Only warnings and above are shown by default; the end of each exchange is logged at info level.
Q_LOGGING_CATEGORY(lcCli, "vn.toolbox.cli", QtWarningMsg)

namespace vn::cli {

namespace {

constexpr char16_t kLockInquiry[] = u"@PJL DINQUIRE IWAPANELLOCK\r\n";
constexpr char16_t kPasswordCommand[] = u"@PJL IWAPWD PNLENCRYPTPWD";

// The panel-lock state of a context whose password was accepted or whose panel is not locked.
constexpr int kLockPassed = 1;
constexpr int kLockFailed = 3;
constexpr int kLockBusy = 2;

// Identifies lock answers by their first command, compared without letter case.
bool isLockAnswer(const PjlResponse &first)
{
    return first.command.compare(QString::fromUtf16(kLockInquiry), Qt::CaseInsensitive) == 0 ||
           first.command.trimmed().compare(QString::fromUtf16(kPasswordCommand),
                                           Qt::CaseInsensitive) == 0;
}

} // namespace

HeadlessExchange::HeadlessExchange(PrinterContext &context)
    : m_context(context)
    , m_refresher(std::make_unique<StatusRefresher>(context))
{
    m_fields.pollLimit = -1;
    m_registration = registerWindow(
        &m_window, [this](const WindowMessage &message) { return handleMessage(message); });
    // Publishing the handle as mainWindow is what routes the exchange's messages to handleMessage.
    m_context.mainWindow.set(m_registration.handle());
}

HeadlessExchange::~HeadlessExchange()
{
    // Clears mainWindow first so nothing new is aimed at this object, then stops the refresher,
    // and only then unregisters the handler the handle reached.
    m_context.mainWindow.clear();
    m_refresher->stop();
    m_registration.unregister();
}

LResult HeadlessExchange::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    case WM_TB_STATUS_REFRESH:
        m_refresher->start();
        return 0;
    case WM_TB_STATUS_READ:
        if (m_context.statusLink)
            UpdatePrinterStatus(m_context, WindowHandle());
        return 0;
    case WM_TB_PJL_RESULT:
        return onAnswers(message);
    case WM_TB_PROGRESS_STEP:
        // 1 asks whether to restart the printer: a script says so with --restart beforehand.
        return 0;
    case WM_TB_PROGRESS_END:
        // The end code comes in wParam; once it is stored, run does not start its loop if the code
        // arrived before it.
        m_endCode = int(std::int64_t(message.wParam));
        if (m_quit)
            m_quit();
        return 0;
    default:
        return 0;
    }
}

LResult HeadlessExchange::onAnswers(const WindowMessage &message)
{
    // wParam carries a pointer to the answer list; a missing or empty list asks for more instead
    // of ending the exchange.
    const auto *list = reinterpret_cast<const PjlResponseList *>(std::uintptr_t(message.wParam));
    if (!list || list->isEmpty())
        return LResult(PageAnswer::NeedMore);
    const PjlResponse &first = list->at(0);
    if (isLockAnswer(first)) {
        const QString response = first.response.trimmed();
        // For the lock inquiry, ON means locked and any other word means not locked; for the
        // password answer, only RESULT=OK counts as accepted.
        if (first.command.compare(QString::fromUtf16(kLockInquiry), Qt::CaseInsensitive) == 0)
            m_lockReply = response.compare(u"ON", Qt::CaseInsensitive) == 0 ? LockReply::Locked
                                                                            : LockReply::NotLocked;
        else
            m_lockReply = response.compare(u"RESULT=OK", Qt::CaseInsensitive) == 0
                              ? LockReply::Accepted
                              : LockReply::Refused;
        return LResult(PageAnswer::Accepted);
    }
    // Without a caller's handler the exchange is stopped; lParam equal to kVerifyAnswers tells the
    // handler that these answers are the read-back check.
    if (!m_onAnswers)
        return LResult(PageAnswer::Stop);
    return LResult(m_onAnswers(*list, message.lParam == kVerifyAnswers));
}

ExchangeResult HeadlessExchange::runLockSession(const QString &commands, ExchangeOption option)
{
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = option;
    request.commands = commands;
    m_fields.pollLimit = 5;
    // Cleared so that a session bringing no lock answer leaves None, which passPanelLock reads as
    // busy or no answer.
    m_lockReply = LockReply::None;
    const ExchangeTarget target{m_registration.handle(), nullptr, &m_context, &m_fields};
    return RunSessionToEnd(target, request);
}

// Runs on the worker's thread while the application's thread serves this object's window.
// The context's panel-lock fields are the UI thread's in the window; here nothing else touches
// them while the worker waits for this check.
bool HeadlessExchange::passPanelLock()
{
    // A context that has already passed the lock does not ask the printer again.
    if (m_context.panelLockState == kLockPassed) {
        m_lockOutcome = PanelLockOutcome::NotLocked;
        return true;
    }
    const ExchangeResult asked =
        runLockSession(QString::fromUtf16(kLockInquiry), ExchangeOption::None);
    if (m_lockReply == LockReply::NotLocked) {
        m_context.panelLockState = kLockPassed;
        m_lockOutcome = PanelLockOutcome::NotLocked;
        return true;
    }
    // Neither lock answer arrived: the state becomes busy when the session reported Busy,
    // otherwise -1 for no answer.
    if (m_lockReply != LockReply::Locked) {
        const bool busy = asked == ExchangeResult::Busy;
        m_context.panelLockState = busy ? kLockBusy : -1;
        m_lockOutcome = busy ? PanelLockOutcome::Busy : PanelLockOutcome::NoAnswer;
        return false;
    }
    if (!m_password) {
        m_context.panelLockState = kLockFailed;
        m_lockOutcome = PanelLockOutcome::NoPassword;
        return false;
    }
    const std::optional<QString> encoded =
        m_password->size() == 4 ? EncodePanelPassword(*m_password) : std::nullopt;
    if (!encoded) {
        m_context.panelLockState = kLockFailed;
        m_lockOutcome = PanelLockOutcome::Refused;
        return false;
    }
    // Base64 only: the encoded text cannot leave its quotes.
    const ExchangeResult checked =
        runLockSession(QStringLiteral("@PJL IWAPWD PNLENCRYPTPWD=\"%1\"\r\n").arg(*encoded),
                       ExchangeOption::SessionSend);
    if (m_lockReply == LockReply::Accepted) {
        // The context keeps the encoded form, not the typed password.
        m_context.rememberedPassword = *encoded;
        m_context.panelLockState = kLockPassed;
        m_lockOutcome = PanelLockOutcome::Accepted;
        return true;
    }
    if (m_lockReply == LockReply::None) {
        const bool busy = checked == ExchangeResult::Busy;
        m_context.panelLockState = busy ? kLockBusy : -1;
        m_lockOutcome = busy ? PanelLockOutcome::Busy : PanelLockOutcome::NoAnswer;
        return false;
    }
    // Any other reply means the printer refused the password.
    m_context.panelLockState = kLockFailed;
    m_lockOutcome = PanelLockOutcome::Refused;
    return false;
}

ExchangeOutcome HeadlessExchange::run(const PjlRequest &request, AnswerHandler onAnswers)
{
    ExchangeOutcome outcome;
    // One exchange per printer, as for the window: a Tool Box showing a progress dialog for the
    // printer holds this event.
    NamedEvent progressEvent;
    bool existed = false;
    // Creation fails, or reports an existing event, when another exchange holds this printer; the
    // caller then gets anotherRunning, and nothing is sent.
    if (!progressEvent.create(progressEventName(m_context.printerName),
                              NamedEvent::Reset::Automatic, false, &existed) ||
        existed) {
        outcome.anotherRunning = true;
        return outcome;
    }

    // Per-exchange state is reset so that answers, the end code and the lock outcome of an earlier
    // run do not carry over.
    m_onAnswers = std::move(onAnswers);
    m_endCode.reset();
    m_lockOutcome = PanelLockOutcome::NotAsked;
    m_fields = PageExchange{};
    m_fields.request = request;

    ExchangeWorkerSetup setup;
    setup.request = request;
    // This object stands in for both the page and the dialog, so every message the worker sends
    // comes to handleMessage.
    setup.page = m_registration.handle();
    setup.dialog = m_registration.handle();
    setup.context = &m_context;
    // Called by the worker when the printer needs the panel check; passPanelLock holds that thread
    // while its lock sessions run.
    setup.askPassword = [this] {
        PanelLockAnswer answer;
        answer.mayGoOn = passPanelLock();
        answer.panelLockState = m_context.panelLockState;
        return answer;
    };
    ExchangeWorker worker(std::move(setup));

    QEventLoop loop;
    // m_quit refers to the local loop, so it is cleared below, before the loop goes out of scope.
    m_quit = [&loop] { loop.quit(); };
    // Set and Send use the same worker call; a Session request starts no work here.
    std::thread thread([&worker, mode = request.mode] {
        switch (mode) {
        case ExchangeMode::Query:
            worker.runQuery();
            break;
        case ExchangeMode::Set:
        case ExchangeMode::Send:
            worker.runSet();
            break;
        case ExchangeMode::Data:
            worker.runData();
            break;
        case ExchangeMode::Session:
            break;
        }
    });
    // The loop ends when WM_TB_PROGRESS_END calls m_quit, and is skipped when the end code has
    // already been recorded.
    if (request.mode != ExchangeMode::Session && !m_endCode)
        loop.exec();
    thread.join();
    m_quit = nullptr;
    m_onAnswers = nullptr;
    // Closing the event lets another exchange for this printer start.
    progressEvent.close();

    // The end code is 0 when no end message came.
    outcome.endCode = m_endCode.value_or(0);
    outcome.succeeded = worker.succeeded();
    outcome.panelLock = m_lockOutcome;
    qCInfo(lcCli) << "exchange ended" << outcome.endCode << outcome.succeeded;
    return outcome;
}

} // namespace vn::cli
