#pragma once

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/Window.h"
#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pjl/PjlJob.h"

#include <QByteArray>

#include <atomic>
#include <functional>

namespace vn {

struct PrinterContext;

// What a worker gets when it starts: copies of the page's request and fields, the windows it
// reports to, and a way to run the panel-lock prompt on the user-interface thread.
struct ExchangeWorkerSetup
{
    PjlRequest request;
    WindowHandle page;   // WM_TB_PJL_RESULT, WM_TB_PJL_DONE
    WindowHandle dialog; // the progress dialog (dialog modes only)
    PrinterContext *context = nullptr;
    bool restartPrompt = false;
    int pollLimit = -1;
    QByteArray data; // Data mode: the block to send
    // The panel-lock prompt (AskPanelLockPassword) run on the UI thread; true when the exchange
    // may go on. Without one the exchange goes on unprompted.
    std::function<bool()> askPassword;
};

// One exchange's worker: runs on a thread of its own and reaches windows only by sendMessage and
// postMessage. The dialog workers end by posting WM_TB_PROGRESS_END to the dialog; the session
// worker returns its result and leaves WM_TB_PJL_DONE to its caller.
class ExchangeWorker
{
public:
    // Status-manager codes the workers act on.
    static constexpr int kBusy = -38;
    static constexpr int kBusyPrinting = -19;
    static constexpr int kBufferTooSmall = -36;
    static constexpr int kNoAnswer = 1;
    static constexpr int kTries = 7;

    explicit ExchangeWorker(ExchangeWorkerSetup setup, Clock &clock = Clock::system());
    ~ExchangeWorker();
    ExchangeWorker(const ExchangeWorker &) = delete;
    ExchangeWorker &operator=(const ExchangeWorker &) = delete;

    // The dialog modes: Query, Set/Send, Data.
    void runQuery();
    void runSet();
    void runData();
    // The Session mode, to its end.
    ExchangeResult runSession();

    // Set when the dialog should close with success.
    bool succeeded() const { return m_success.load(); }
    // The restart question was answered Yes (the page's flag is then cleared).
    bool restartPromptCleared() const { return m_restartPromptCleared; }
    // The exchange was asked to stop (stopRequested) while it ran, and did.
    bool stopped() const { return m_stopped.load(); }
    // The dialog is going away: stop at the next check; later reports reach nobody.
    void abandon() { m_abandoned = true; }

private:
    bool cancelled();
    bool stopAsked();
    void step(int kind);
    void postEnd(int result);
    bool askPassword();
    int panelLockEndCode() const;

    WindowHandle mainWindow() const;
    bool refreshAndWait(Milliseconds limit);
    void readStatus();

    int readinessCheck(int n);
    int sendStep(const QString &commands, ExchangeMode mode);
    int checkSingleSheetFeeder();
    int sendCommandText(const QString &commands, ExchangeMode mode);
    int readAnswers(LParam verifyMark);
    int waitUntilIdle(int extraPolls);
    int printFileByPaper();
    int sendDataBlock();
    void endSession();

    int setDirectW(const char *key, const void *data, std::uint32_t size);
    int setDirectWText(const char *key, const QString &text, bool terminated);
    int startOrEnd(const char *key);
    // Reads "TBValue" (direct or cached form) into `answer`; the status-manager code.
    int readAnswerText(bool direct, QString &answer);

    ExchangeWorkerSetup m_setup;
    Clock &m_clock;
    PrinterContext &m_context;
    PjlJob m_job;
    NamedEvent m_sessionEvent; // the relay session this worker opened
    bool m_restartAfter = false;
    bool m_restartPromptCleared = false;
    std::atomic<bool> m_success{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_abandoned{false};
    // stopRequested was already set when the exchange began (a port change): the first
    // readiness pass only pauses for it.
    bool m_staleStop = false;
};

} // namespace vn
