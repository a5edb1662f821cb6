#include "toolbox/exchange/ExchangeWorker.h"

#include "platform/AnsiText.h"
#include "platform/PrinterPort.h"
#include "srmlink/BusyRetry.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/exchange/ExchangeReadiness.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"

#include <QFile>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExchange)

namespace vn {

namespace {

constexpr const char *kKeyStartMc = "ToolBoxUstatusStart_MC";
constexpr const char *kKeyStartSend = "ToolBoxUstatusStart_Send";
constexpr const char *kKeyRead = "ToolBoxUstatusRead";
constexpr const char *kKeyEnd = "ToolBoxUstatusEnd";
constexpr const char *kKeyJob = "TBValue2";
constexpr const char *kItemAnswer = "TBValue";
constexpr char16_t kGetResponse[] = u"GetResponse";
constexpr char16_t kPanelLockInquiry[] = u"@PJL DINQUIRE IWAPANELLOCK\r\n";
constexpr char16_t kReboot[] = u"@PJL REBOOT\r\n";

constexpr Milliseconds kOneSecond{1000};
constexpr Milliseconds kReadinessPause{3000};
constexpr Milliseconds kStopPause{5000};
constexpr Milliseconds kRefreshLimit{30000};
constexpr Milliseconds kSessionRefreshLimit{5000};
constexpr Milliseconds kBeforeRead{1500};
constexpr Milliseconds kSettle{2000};
constexpr Milliseconds kRestartSettle{3000};
// How often a wait for an answer asks the status monitor whether it is in.
constexpr Milliseconds kAnswerGrain{20};

constexpr int kSingleSheetFeeder = 2001;
constexpr std::size_t kDocumentNameBytes = 259; // 260 with the terminator

// The send steps' codes for a retried call: 1 done, 2 busy to the last try, 0 failed or
// cancelled.
int sendStepCode(const RetryOutcome &outcome)
{
    switch (outcome.end) {
    case RetryEnd::Succeeded:
        return 1;
    case RetryEnd::Busy:
        return 2;
    case RetryEnd::Failed:
    case RetryEnd::Cancelled:
        break;
    }
    return 0;
}

// The wait for an answer the status manager offers; none where it cannot wait.
std::function<int(Milliseconds)> awaitResponseOf(StatusManagerLink *link)
{
    if (!link || !link->canWaitForResponse())
        return {};
    return [link](Milliseconds timeout) { return link->WaitForResponse(timeout); };
}

} // namespace

ExchangeWorker::ExchangeWorker(ExchangeWorkerSetup setup, Clock &clock)
    : m_setup(std::move(setup))
    , m_clock(clock)
    , m_context(*m_setup.context)
    , m_printerName(m_context.printerName)
    , m_link(m_context.statusLink)
    , m_answers(
          {[this] { return setDirectWText(kKeyRead, QString::fromUtf16(kGetResponse), false); },
           [this](QString &answer) {
               // The dialog modes read "TBValue" directly, a session its cached form.
               return readAnswerText(m_setup.request.mode != ExchangeMode::Session, answer);
           },
           awaitResponseOf(m_link)})
    , m_restartAfter(m_setup.request.restartAfter)
{}

ExchangeWorker::~ExchangeWorker()
{
    // A session left open by a worker that stopped early still ends for the other exchanges.
    if (m_sessionEvent.isOpen()) {
        m_sessionEvent.set();
        m_sessionEvent.close();
    }
}

// The program closes, or the dialog this worker reports to went away.
bool ExchangeWorker::closing() const
{
    return m_context.closing.load() || m_abandoned.load();
}

// As closing, or another exchange for this printer asked this one to give up. A stop request
// (stopRequested, a port change) is no cancel: the readiness check pauses for it.
bool ExchangeWorker::cancelled() const
{
    return closing() || m_context.abortRequested.load();
}

void ExchangeWorker::step(int kind)
{
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_STEP, WParam(kind));
}

void ExchangeWorker::postEnd(int result)
{
    postMessage(m_setup.dialog, WM_TB_PROGRESS_END, WParam(std::int64_t(result)));
}

bool ExchangeWorker::passPanelLock(int &endCode)
{
    if (!m_setup.askPassword)
        return true;
    const PanelLockAnswer answer = m_setup.askPassword();
    // Refused: the exchange ends with the prompt's state (0 after a first cancel).
    endCode = answer.panelLockState == -1 ? 0 : answer.panelLockState;
    return answer.mayGoOn;
}

WindowHandle ExchangeWorker::mainWindow() const
{
    return m_context.mainWindow.get();
}

// Asks the main window for a status refresh and waits for its refresh thread. False when there
// is no main window.
bool ExchangeWorker::refreshAndWait(Milliseconds limit)
{
    const WindowHandle main = mainWindow();
    if (main.isNull())
        return false;
    sendMessage(main, WM_TB_STATUS_REFRESH);
    m_clock.waitFor(limit, [this](Milliseconds budget) {
        return m_context.statusRefreshThread.waitForLast(budget);
    });
    return true;
}

void ExchangeWorker::readStatus()
{
    sendMessage(mainWindow(), WM_TB_STATUS_READ);
}

int ExchangeWorker::setDirectW(const char *key, const void *data, std::uint32_t size)
{
    if (!m_link)
        return StatusManagerLink::kFailure;
    return m_link->SetPrinterStatusDirectW(QString::fromLatin1(key), data, size);
}

int ExchangeWorker::setDirectWText(const char *key, const QString &text, bool terminated)
{
    const auto units = std::uint32_t(text.size() + (terminated ? 1 : 0));
    return setDirectW(key, text.utf16(), units * 2);
}

int ExchangeWorker::startOrEnd(const char *key)
{
    return setDirectW(key, StatusManagerLink::kSessionFlag, 4);
}

int ExchangeWorker::readAnswerText(bool direct, QString &answer)
{
    StatusManagerLink *link = m_link;
    if (!link)
        return StatusManagerLink::kFailure;
    const QByteArray item(kItemAnswer);
    auto get = [&](void *buffer, std::uint32_t size, std::uint32_t *outSize) {
        return direct ? link->GetPrinterStatusDirectA(item, buffer, size, outSize)
                      : link->GetPrinterStatusA(item, buffer, size, outSize);
    };
    std::uint32_t size = 0;
    int code = get(nullptr, 0, &size);
    QByteArray bytes;
    if (code == VNSRM_BUFFER_TOO_SMALL) {
        bytes = QByteArray(qsizetype(size), '\0');
        std::uint32_t written = 0;
        code = get(bytes.data(), size, &written);
        bytes.truncate(qsizetype(std::min(written, size)));
    }
    if (code == 0)
        answer = AnsiCodePage::system().toQString(
            std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return code;
}

// Up to n + 1 passes of: refresh, read the status, judge it by the request's status group.
// 1 ready, 2 printing, 0 not ready or cancelled.
int ExchangeWorker::readinessCheck(int n)
{
    if (!cancelled())
        step(0);
    int result = 0;
    for (int pass = 0; pass <= n; ++pass) {
        if (cancelled()) {
            result = 0;
            break;
        }
        bool haveMain = true;
        if (m_context.stopRequested.load()) {
            // The printer's port just changed: give it time instead of asking for its status.
            qCInfo(lcExchange) << "pausing for a stop request";
            m_clock.sleep(kStopPause);
            m_context.stopRequested = 0;
            haveMain = !mainWindow().isNull();
        } else {
            haveMain = refreshAndWait(kRefreshLimit);
        }
        if (cancelled() || !haveMain || mainWindow().isNull()) {
            result = 0;
            break;
        }
        readStatus();
        result = readinessMark(m_setup.request.statusGroup, m_context.fwStatus.load(), result);
        if (isPrinting(m_context.status[2].load(), m_context.status[3].load()))
            result = 2;
        if (isUnreachable(m_context.status[1].load()))
            result = 0;
        if (result == 1)
            break;
        qCDebug(lcExchange) << "printer not ready, pass" << pass << "fwStatus"
                            << m_context.fwStatus.load();
        m_clock.sleep(kReadinessPause);
    }
    m_context.stopRequested = 0;
    if (cancelled())
        return 0;
    step(0);
    return result;
}

// 1 sent, 2 busy or printing, 0 failed, or the refusing option's code.
int ExchangeWorker::sendStep(const QString &commands, ExchangeMode mode)
{
    const int ready = readinessCheck(5);
    if (ready != 1)
        return ready;
    if (cancelled())
        return 0;
    const ExchangeOption option = m_setup.request.option;
    if (option == ExchangeOption::CheckSsfRegistration ||
        option == ExchangeOption::CheckSsfDeveloper) {
        const int refused = checkSingleSheetFeeder();
        if (refused != 1)
            return refused;
    }
    const int sent = sendCommandText(commands, mode);
    if (sent != 0)
        return sent;
    return isPrinting(m_context.status[2].load(), m_context.status[3].load()) ? 2 : 0;
}

// 1 when the single-sheet feeder holds no paper; the option's code when it does; 0 on a cancel.
int ExchangeWorker::checkSingleSheetFeeder()
{
    sendMessage(mainWindow(), WM_TB_BIN_CONFIG);
    for (const BinConfigEntry &entry : m_context.binConfig.get()) {
        if (cancelled())
            return 0;
        if (entry.binId == kSingleSheetFeeder && (entry.status == 0xFE || entry.status == 0xFD))
            return int(m_setup.request.option);
    }
    return 1;
}

// Hands the job to the status monitor with the retry rule: 1 sent, 2 busy to the last try, 0
// failed. A Query opens the relay session first and keeps it open for reading.
int ExchangeWorker::sendCommandText(const QString &commands, ExchangeMode mode)
{
    const QString jobText = m_job.Build(commands);
    auto handOver = [&] {
        if (mode != ExchangeMode::Query)
            return setDirectWText(kKeyJob, jobText, true);
        int code = startOrEnd(kKeyStartSend);
        if (code != 0)
            return code;
        code = setDirectWText(kKeyRead, jobText, true);
        if (code != 0) {
            // The session opened for nothing: end it before the next try.
            endRelay();
            return code;
        }
        m_answers.begin(commands);
        if (!m_sessionEvent.isOpen())
            m_sessionEvent.create(sessionEventName(m_printerName), NamedEvent::Reset::Manual,
                                  false);
        return 0;
    };
    return sendStepCode(callWithBusyRetry(
        handOver, [this] { return closing(); }, m_clock));
}

// Collects the printer's answer of an open session and hands it to the page, up to five reads.
// 1 (the success flag tells whether the page accepted it) or 0 (refused or cancelled).
int ExchangeWorker::readAnswers(LParam verifyMark)
{
    bool clearFirst = true;
    int result = 1;
    bool decided = false;
    for (int pass = 0; pass < 5 && !decided; ++pass) {
        if (cancelled()) {
            result = 0;
            break;
        }
        step(0);
        awaitAnswer(kBeforeRead, AskAt::End);
        QString answer;
        if (m_answers.take(answer) != 0) {
            awaitAnswer(kOneSecond, AskAt::Never);
            continue;
        }
        if (!m_job.SetResponse(answer, clearFirst)) {
            awaitAnswer(kOneSecond, AskAt::Never);
            continue;
        }
        step(0);
        const LResult reply =
            sendMessage(m_setup.page, WM_TB_PJL_RESULT,
                        WParam(reinterpret_cast<std::uintptr_t>(&std::as_const(m_job).Responses())),
                        verifyMark);
        if (reply == LResult(PageAnswer::Accepted)) {
            m_success = true;
            result = 1;
            decided = true;
        } else if (reply == LResult(PageAnswer::NeedMore)) {
            clearFirst = false;
        } else {
            m_success = false;
            result = 0;
            decided = true;
        }
    }
    endSession();
    return result;
}

// Waits up to `limit` for the answer of the job that went out last. While its blocks are not all
// in, the monitor tells when the answer is in (or, where the status manager cannot wait, is asked
// every kAnswerGrain) and the wait ends as soon as they are; the limit stays the prescribed time.
// Otherwise the whole time is waited and the monitor asked once, where the step always asked.
void ExchangeWorker::awaitAnswer(Milliseconds limit, AskAt ask)
{
    auto collect = [this] {
        // 1: nothing new yet; the read that follows the wait finds that too.
        if (const int asked = m_answers.collect(); asked != 0)
            qCDebug(lcExchange) << "GetResponse answered" << asked;
    };
    if (m_answers.mayEndEarly() && m_answers.canWait() && m_clock.blocksForReal()) {
        awaitNotified(limit);
        return;
    }
    if (m_answers.mayEndEarly()) {
        m_clock.pollUntil(limit, kAnswerGrain, [&] {
            if (!m_answers.complete())
                collect();
            return m_answers.complete();
        });
        return;
    }
    if (ask == AskAt::Start)
        collect();
    m_clock.sleep(limit);
    if (ask == AskAt::End)
        collect();
}

// As the polling wait, but the monitor answers as soon as the answer is in.
void ExchangeWorker::awaitNotified(Milliseconds limit)
{
    const Milliseconds start = m_clock.now();
    auto left = [&] { return std::max(limit - (m_clock.now() - start), Milliseconds::zero()); };
    while (!m_answers.complete()) {
        const int asked = m_answers.collectWaiting(left());
        if (m_answers.complete() || left() <= Milliseconds::zero())
            return;
        if (asked < 0) {
            // Asking fails until the session is started again: the rest of the time is waited
            // as a poll would have.
            qCDebug(lcExchange) << "waiting for the answer answered" << asked;
            m_clock.sleep(left());
            return;
        }
    }
}

void ExchangeWorker::endRelay()
{
    if (const int code = startOrEnd(kKeyEnd); code != 0)
        qCInfo(lcExchange) << "ending the relay session answered" << code;
}

void ExchangeWorker::endSession()
{
    endRelay();
    if (m_sessionEvent.isOpen()) {
        m_sessionEvent.set();
        m_sessionEvent.close();
    }
}

// Polls the status until the printer is idle, it has been waited for long enough, or the
// exchange is cancelled (which the caller's next check sees).
void ExchangeWorker::waitUntilIdle(int extraPolls)
{
    const ExchangeMode mode = m_setup.request.mode;
    if (mode == ExchangeMode::Send || mode == ExchangeMode::Data)
        m_clock.sleep(kSettle);
    if (m_restartAfter)
        m_clock.sleep(kRestartSettle);
    for (int wait = 1;; ++wait) {
        const bool haveMain = refreshAndWait(kRefreshLimit);
        if (cancelled() || !haveMain || mainWindow().isNull())
            return;
        readStatus();
        if (!isBusyForIdle(m_context.status[1].load(), m_context.status[2].load()))
            return;
        m_clock.sleep(kReadinessPause);
        if (wait > extraPolls)
            return;
    }
}

// Prints the stored file made for the paper in the trays: 1 printed, -7 no Letter or A4 paper
// loaded, 0 the file or the spooler failed.
int ExchangeWorker::printFileByPaper()
{
    sendMessage(mainWindow(), WM_TB_BIN_CONFIG);
    QString paper;
    for (const BinConfigEntry &entry : m_context.binConfig.get()) {
        if (entry.paperSize == 1 || entry.paperSize == 9) {
            paper = entry.paperSize == 1 ? QStringLiteral("LT") : QStringLiteral("A4");
            break;
        }
    }
    if (paper.isEmpty())
        return int(ExchangeOption::PrintFileByPaper);
    QString fileName = m_setup.request.commands;
    const qsizetype at = fileName.indexOf(u"%s");
    if (at >= 0)
        fileName.replace(at, 2, paper);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcExchange) << "cannot open" << fileName << file.errorString();
        return 0;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        qCWarning(lcExchange) << "nothing to print in" << fileName;
        return 0;
    }
    std::string documentName = AnsiCodePage::system().fromQString(m_setup.request.extra);
    if (documentName.size() > kDocumentNameBytes)
        documentName.resize(kDocumentNameBytes);
    PrinterPort port(m_printerName);
    port.Open();
    const bool printed = port.PrintDocument(QByteArray::fromStdString(documentName),
                                            bytes.constData(), std::size_t(bytes.size()));
    m_clock.sleep(kSettle);
    if (!printed) {
        // The user asked for a print: a spooler failure must not pass as printed.
        qCWarning(lcExchange) << "printing" << fileName << "failed:" << port.lastError();
        return 0;
    }
    return 1;
}

// Hands the page's byte block to the status monitor: 1 sent, 2 busy to the last try, 0 failed.
int ExchangeWorker::sendDataBlock()
{
    StatusManagerLink *link = m_link;
    if (!link)
        return 0;
    const QByteArray &data = m_setup.data;
    return sendStepCode(callWithBusyRetry(
        [&] {
            return link->SetPrinterStatusDirectA(QByteArray(kKeyJob), data.constData(),
                                                 std::uint32_t(data.size()));
        },
        [this] { return closing(); }, m_clock));
}

void ExchangeWorker::runQuery()
{
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_INIT, 0, 10);
    if (int endCode = 0;
        m_setup.request.option == ExchangeOption::AskPassword && !passPanelLock(endCode)) {
        postEnd(endCode);
        return;
    }
    step(2);
    int result = sendStep(m_setup.request.commands, ExchangeMode::Query);
    if (result == 1 && readAnswers(0) == 0)
        result = 0;
    postEnd(result);
}

void ExchangeWorker::runSet()
{
    const ExchangeMode mode = m_setup.request.mode;
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_INIT, 0, 4);
    if (int endCode = 0;
        m_setup.request.option != ExchangeOption::NoPassword && !passPanelLock(endCode)) {
        postEnd(endCode);
        return;
    }
    step(mode == ExchangeMode::Set ? 3 : 4);
    int result = sendStep(m_setup.request.commands, mode);
    if (result != 1) {
        m_success = false;
        postEnd(result);
        return;
    }
    if (!m_restartAfter && m_setup.restartPrompt) {
        if (sendMessage(m_setup.dialog, WM_TB_PROGRESS_STEP, 1) == 1) {
            m_restartPromptCleared = true;
            m_restartAfter = true;
        }
    }
    if (m_restartAfter) {
        m_clock.sleep(kSettle);
        // The settings are in: a restart that does not go out fails nothing.
        if (sendCommandText(QString::fromUtf16(kReboot), ExchangeMode::Send) != 1)
            qCInfo(lcExchange) << "the restart request was not taken";
    }
    if (m_setup.request.option == ExchangeOption::RefreshAfter) {
        sendMessage(mainWindow(), WM_TB_STATUS_REFRESH);
        m_success = true;
    } else {
        waitUntilIdle(20);
        if (mode == ExchangeMode::Set && !m_setup.request.extra.isEmpty()) {
            bool sent = false;
            for (int i = 0; i < 6 && !sent && !cancelled(); ++i) {
                if (i > 0)
                    m_clock.sleep(kOneSecond);
                sent = sendCommandText(m_setup.request.extra, ExchangeMode::Query) == 1;
            }
            if (sent) {
                awaitAnswer(kSettle, AskAt::Never);
                if (readAnswers(kVerifyAnswers) != 0) {
                    m_success = true;
                } else {
                    m_success = false;
                    result = 0;
                }
            } else {
                m_success = false;
            }
        } else {
            m_success = true;
        }
    }
    postEnd(result);
}

void ExchangeWorker::runData()
{
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_INIT, 0, 5);
    if (int endCode = 0;
        m_setup.request.option != ExchangeOption::NoPassword && !passPanelLock(endCode)) {
        postEnd(endCode);
        return;
    }
    step(4);
    int result = readinessCheck(5);
    if (result == 1) {
        if (cancelled())
            result = 0;
        else if (m_setup.request.option == ExchangeOption::PrintFileByPaper)
            result = printFileByPaper();
        else
            result = sendDataBlock();
        step(0);
    }
    if (result == 1) {
        waitUntilIdle(20);
        m_success = true;
    }
    postEnd(result);
}

ExchangeResult ExchangeWorker::runSession()
{
    const PjlRequest &request = m_setup.request;
    ExchangeResult result = ExchangeResult::Failed;
    const QString eventName = sessionEventName(m_printerName);
    NamedEvent event;
    bool foundOpen = false;
    bool created = false;
    int busyPolls = 0; // k
    int polls = 0;     // c
    int pollLimit = m_setup.pollLimit;

    auto sessionStop = [this] {
        if (m_context.closing.load() || m_context.stopRequested.load()) {
            m_context.stopRequested = 0;
            return true;
        }
        return false;
    };
    // The busy rule for the session's own requests; sets `result` on a final failure.
    auto withRetries = [&](const std::function<int()> &attempt) {
        const RetryOutcome outcome = callWithBusyRetry(attempt, sessionStop, m_clock);
        if (outcome.end == RetryEnd::Busy)
            result = ExchangeResult::Busy;
        else if (outcome.end == RetryEnd::Failed)
            result = ExchangeResult::Failed;
        return outcome.succeeded();
    };

    [&] {
        const bool prompt = request.option != ExchangeOption::SessionSend &&
                            request.option != ExchangeOption::NoPassword &&
                            request.commands.compare(QString::fromUtf16(kPanelLockInquiry),
                                                     Qt::CaseInsensitive) != 0;
        if (int endCode = 0; prompt && !passPanelLock(endCode))
            return;

        if (event.open(eventName)) {
            foundOpen = true; // another exchange holds the session: share it
        } else {
            event.create(eventName, NamedEvent::Reset::Manual, false);
            created = event.isOpen();
            if (!m_link)
                return;
            bool ready = false;
            int mark = 0;
            for (int pass = 0; pass < 6 && !ready; ++pass) {
                result = ExchangeResult::Failed;
                if (mainWindow().isNull())
                    return;
                if (!refreshAndWait(kSessionRefreshLimit))
                    return; // the main window went away
                if (sessionStop())
                    return;
                readStatus();
                mark = readinessMark(request.statusGroup, m_context.fwStatus.load(), mark);
                const bool printing =
                    isPrinting(m_context.status[2].load(), m_context.status[3].load());
                const bool unreachable = isUnreachable(m_context.status[1].load());
                if (printing)
                    result = ExchangeResult::Busy;
                if (unreachable)
                    result = ExchangeResult::Failed;
                ready = !printing && !unreachable && mark == 1;
                if (!ready)
                    m_clock.sleep(kOneSecond);
            }
            if (!ready)
                return;
            const char *start =
                request.option == ExchangeOption::SessionSend ? kKeyStartSend : kKeyStartMc;
            if (!withRetries([&] { return startOrEnd(start); }))
                return;
        }

        const QString jobText = m_job.Build(request.commands);
        if (!withRetries([&] { return setDirectWText(kKeyRead, jobText, true); }))
            return;
        m_answers.begin(request.commands);
        result = ExchangeResult::Failed;
        awaitAnswer(kOneSecond, AskAt::End);

        for (;;) {
            if (sessionStop())
                return;
            if (pollLimit != -1 && ++polls > pollLimit)
                return;
            QString answer;
            const int code = m_answers.take(answer);
            if (code == VNSRM_NO_ANSWER) {
                if (busyPolls > 5)
                    return;
                ++busyPolls;
                awaitAnswer(kOneSecond, AskAt::Start);
                continue;
            }
            if (code != 0) {
                awaitAnswer(kOneSecond, AskAt::Start);
                continue;
            }
            if (!m_job.SetResponse(answer, true)) {
                if (m_answers.collect() == VNSRM_NO_ANSWER) {
                    if (busyPolls > 5)
                        return;
                    ++busyPolls;
                }
                awaitAnswer(kOneSecond, AskAt::Never);
                continue;
            }
            if (sessionStop())
                return;
            const LResult reply = sendMessage(
                m_setup.page, WM_TB_PJL_RESULT,
                WParam(reinterpret_cast<std::uintptr_t>(&std::as_const(m_job).Responses())), 0);
            if (reply == LResult(PageAnswer::Accepted)) {
                result = ExchangeResult::Done;
                return;
            }
            if (reply != LResult(PageAnswer::NeedMore))
                return;
            if (const int asked = m_answers.collect(); asked != 0)
                qCDebug(lcExchange) << "GetResponse answered" << asked;
        }
    }();

    m_job.Responses().clear();
    if (!foundOpen) {
        endRelay();
        if (created)
            event.set();
    }
    event.close();
    return result;
}

} // namespace vn
