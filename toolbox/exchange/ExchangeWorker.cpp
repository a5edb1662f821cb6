#include "toolbox/exchange/ExchangeWorker.h"

#include "platform/AnsiText.h"
#include "platform/PrinterPort.h"
#include "toolbox/exchange/ExchangeReadiness.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "srmlink/StatusManagerLink.h"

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

constexpr Milliseconds kRetryPause{1000};
constexpr Milliseconds kReadinessPause{3000};
constexpr Milliseconds kStopPause{5000};
constexpr Milliseconds kRefreshLimit{30000};
constexpr Milliseconds kSessionRefreshLimit{5000};
constexpr Milliseconds kBeforeRead{1500};
constexpr Milliseconds kSettle{2000};
constexpr Milliseconds kRestartSettle{3000};

constexpr int kSingleSheetFeeder = 2001;
constexpr std::size_t kDocumentNameBytes = 259; // 260 with the terminator

bool isBusyCode(int code)
{
    return code == ExchangeWorker::kBusy || code == ExchangeWorker::kBusyPrinting;
}

} // namespace

ExchangeWorker::ExchangeWorker(ExchangeWorkerSetup setup, Clock &clock)
    : m_setup(std::move(setup))
    , m_clock(clock)
    , m_context(*m_setup.context)
    , m_restartAfter(m_setup.request.restartAfter)
    , m_staleStop(m_context.stopRequested.load() != 0)
{}

ExchangeWorker::~ExchangeWorker()
{
    // A session left open by a worker that stopped early still ends for the other exchanges.
    if (m_sessionEvent.isOpen()) {
        m_sessionEvent.set();
        m_sessionEvent.close();
    }
}

// A stop asked for while this exchange runs ends it; the flag is spent on it.
bool ExchangeWorker::stopAsked()
{
    if (!m_staleStop && !m_stopped.load() && m_context.stopRequested.load()) {
        m_context.stopRequested = 0;
        m_stopped = true;
        qCInfo(lcExchange) << "exchange asked to stop";
    }
    return m_stopped.load() || m_abandoned.load();
}

bool ExchangeWorker::cancelled()
{
    const bool stop = stopAsked();
    return stop || m_context.closing.load() || m_context.abortRequested.load();
}

void ExchangeWorker::step(int kind)
{
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_STEP, WParam(kind));
}

void ExchangeWorker::postEnd(int result)
{
    postMessage(m_setup.dialog, WM_TB_PROGRESS_END, WParam(std::int64_t(result)));
}

bool ExchangeWorker::askPassword()
{
    return !m_setup.askPassword || m_setup.askPassword();
}

int ExchangeWorker::panelLockEndCode() const
{
    const int state = m_context.panelLockState;
    return state == -1 ? 0 : state;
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
    StatusManagerLink *link = m_context.statusLink;
    if (!link)
        return StatusManagerLink::kFailure;
    return link->SetPrinterStatusDirectW(QString::fromLatin1(key), data, size);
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
    StatusManagerLink *link = m_context.statusLink;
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
    if (code == kBufferTooSmall) {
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
        if (m_staleStop && m_context.stopRequested.load()) {
            m_clock.sleep(kStopPause);
            m_context.stopRequested = 0;
            m_staleStop = false;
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
    const bool stop = cancelled();
    m_context.stopRequested = 0;
    m_staleStop = false;
    if (stop)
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
    for (const BinConfigEntry &entry : m_context.binConfig) {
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
    for (int i = 0; i < kTries; ++i) {
        if (m_context.closing.load() || stopAsked())
            return 0;
        int code = 0;
        if (mode == ExchangeMode::Query) {
            code = startOrEnd(kKeyStartSend);
            if (code == 0) {
                code = setDirectWText(kKeyRead, jobText, true);
                if (code != 0) {
                    startOrEnd(kKeyEnd);
                } else {
                    bool existed = false;
                    if (!m_sessionEvent.isOpen())
                        m_sessionEvent.create(sessionEventName(m_context.printerName),
                                              NamedEvent::Reset::Manual, false, &existed);
                    return 1;
                }
            }
        } else {
            code = setDirectWText(kKeyJob, jobText, true);
            if (code == 0)
                return 1;
        }
        qCDebug(lcExchange) << "send try" << i << "answered" << code;
        if (i == kTries - 1)
            return isBusyCode(code) ? 2 : 0;
        m_clock.sleep(kRetryPause);
    }
    return 0;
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
        m_clock.sleep(kBeforeRead);
        setDirectWText(kKeyRead, QString::fromUtf16(kGetResponse), false);
        QString answer;
        if (readAnswerText(true, answer) != 0) {
            m_clock.sleep(kRetryPause);
            continue;
        }
        if (!m_job.SetResponse(answer, clearFirst)) {
            m_clock.sleep(kRetryPause);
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

void ExchangeWorker::endSession()
{
    startOrEnd(kKeyEnd);
    if (m_sessionEvent.isOpen()) {
        m_sessionEvent.set();
        m_sessionEvent.close();
    }
}

// Polls the status until the printer is idle; 1 idle (or waited long enough), 0 cancelled.
int ExchangeWorker::waitUntilIdle(int extraPolls)
{
    const ExchangeMode mode = m_setup.request.mode;
    if (mode == ExchangeMode::Send || mode == ExchangeMode::Data)
        m_clock.sleep(kSettle);
    if (m_restartAfter)
        m_clock.sleep(kRestartSettle);
    for (int wait = 1;; ++wait) {
        const bool haveMain = refreshAndWait(kRefreshLimit);
        if (cancelled() || !haveMain || mainWindow().isNull())
            return 0;
        readStatus();
        if (!isBusyForIdle(m_context.status[1].load(), m_context.status[2].load()))
            return 1;
        m_clock.sleep(kReadinessPause);
        if (wait > extraPolls)
            return 1;
    }
}

// Prints the stored file made for the paper in the trays: 1 printed, -7 no Letter or A4 paper
// loaded, 0 the file or the spooler failed.
int ExchangeWorker::printFileByPaper()
{
    sendMessage(mainWindow(), WM_TB_BIN_CONFIG);
    QString paper;
    for (const BinConfigEntry &entry : m_context.binConfig) {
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
    PrinterPort port(m_context.printerName);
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
    StatusManagerLink *link = m_context.statusLink;
    if (!link)
        return 0;
    const QByteArray &data = m_setup.data;
    for (int i = 0; i < kTries; ++i) {
        if (m_context.closing.load() || stopAsked())
            return 0;
        const int code = link->SetPrinterStatusDirectA(QByteArray(kKeyJob), data.constData(),
                                                       std::uint32_t(data.size()));
        if (code == 0)
            return 1;
        if (i == kTries - 1)
            return isBusyCode(code) ? 2 : 0;
        m_clock.sleep(kRetryPause);
    }
    return 0;
}

void ExchangeWorker::runQuery()
{
    sendMessage(m_setup.dialog, WM_TB_PROGRESS_INIT, 0, 10);
    if (m_setup.request.option == ExchangeOption::AskPassword && !askPassword()) {
        postEnd(panelLockEndCode());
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
    if (m_setup.request.option != ExchangeOption::NoPassword && !askPassword()) {
        postEnd(panelLockEndCode());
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
        sendCommandText(QString::fromUtf16(kReboot), ExchangeMode::Send);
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
                    m_clock.sleep(kRetryPause);
                sent = sendCommandText(m_setup.request.extra, ExchangeMode::Query) == 1;
            }
            if (sent) {
                m_clock.sleep(kSettle);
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
    if (m_setup.request.option != ExchangeOption::NoPassword && !askPassword()) {
        postEnd(panelLockEndCode());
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
    const QString eventName = sessionEventName(m_context.printerName);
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
    // The retry rule for the session's own requests; sets `result` on a final failure.
    auto withRetries = [&](const std::function<int()> &attempt) {
        for (int i = 0; i < kTries; ++i) {
            if (sessionStop())
                return false;
            const int code = attempt();
            if (code == 0)
                return true;
            if (i == kTries - 1) {
                result = isBusyCode(code) ? ExchangeResult::Busy : ExchangeResult::Failed;
                return false;
            }
            m_clock.sleep(kRetryPause);
        }
        return false;
    };
    auto getResponse = [this] {
        return setDirectWText(kKeyRead, QString::fromUtf16(kGetResponse), false);
    };

    [&] {
        const bool prompt = request.option != ExchangeOption::SessionSend &&
                            request.option != ExchangeOption::NoPassword &&
                            request.commands.compare(QString::fromUtf16(kPanelLockInquiry),
                                                     Qt::CaseInsensitive) != 0;
        if (prompt && !askPassword())
            return;

        if (event.open(eventName)) {
            foundOpen = true; // another exchange holds the session: share it
        } else {
            event.create(eventName, NamedEvent::Reset::Manual, false);
            created = event.isOpen();
            if (!m_context.statusLink)
                return;
            bool ready = false;
            int mark = 0;
            for (int pass = 0; pass < 6 && !ready; ++pass) {
                result = ExchangeResult::Failed;
                if (mainWindow().isNull())
                    return;
                refreshAndWait(kSessionRefreshLimit);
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
                    m_clock.sleep(kRetryPause);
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
        result = ExchangeResult::Failed;
        m_clock.sleep(kRetryPause);
        getResponse();

        for (;;) {
            if (sessionStop())
                return;
            if (pollLimit != -1 && ++polls > pollLimit)
                return;
            QString answer;
            const int code = readAnswerText(false, answer);
            if (code == kNoAnswer) {
                if (busyPolls > 5)
                    return;
                ++busyPolls;
                getResponse();
                m_clock.sleep(kRetryPause);
                continue;
            }
            if (code != 0) {
                getResponse();
                m_clock.sleep(kRetryPause);
                continue;
            }
            if (!m_job.SetResponse(answer, true)) {
                if (getResponse() == kNoAnswer) {
                    if (busyPolls > 5)
                        return;
                    ++busyPolls;
                }
                m_clock.sleep(kRetryPause);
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
            getResponse();
        }
    }();

    m_job.Responses().clear();
    if (!foundOpen) {
        startOrEnd(kKeyEnd);
        if (created)
            event.set();
    }
    event.close();
    return result;
}

} // namespace vn
