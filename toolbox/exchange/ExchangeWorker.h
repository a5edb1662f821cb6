#pragma once

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/Window.h"
#include "toolbox/exchange/AnswerCollector.h"
#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pjl/PjlJob.h"

#include <QByteArray>

#include <atomic>
#include <functional>

namespace vn {

struct PrinterContext;
class StatusManagerLink;

// What the panel-lock prompt answered, taken on the user-interface thread.
struct PanelLockAnswer
{
    bool mayGoOn = false;    // panel not locked, or the password accepted
    int panelLockState = -1; // the context's panelLockState after the prompt
};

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
    // The panel-lock prompt (AskPanelLockPassword) run on the UI thread. Without one the
    // exchange goes on unprompted.
    std::function<PanelLockAnswer()> askPassword;
};

// One exchange's worker: runs on a thread of its own and reaches windows only by sendMessage and
// postMessage. The dialog workers end by posting WM_TB_PROGRESS_END to the dialog; the session
// worker returns its result and leaves WM_TB_PJL_DONE to its caller.
class ExchangeWorker
{
public:
    // Construct on the user-interface thread: the worker copies the context's plain fields it
    // needs (the printer's name, the status link) here, and reads only its thread-safe ones
    // later.
    explicit ExchangeWorker(ExchangeWorkerSetup setup, Clock &clock = Clock::system());
    ~ExchangeWorker();
    ExchangeWorker(const ExchangeWorker &) = delete;
    ExchangeWorker &operator=(const ExchangeWorker &) = delete;

    // The dialog modes: Query, Set/Send, Data.
    void runQuery();
    void runSet();
    void runData();
    // The Session mode, to its end.
    [[nodiscard]] ExchangeResult runSession();

    // Set when the dialog should close with success.
    [[nodiscard]] bool succeeded() const { return m_success.load(); }
    // The restart question was answered Yes (the page's flag is then cleared).
    [[nodiscard]] bool restartPromptCleared() const { return m_restartPromptCleared; }
    // The dialog is going away: stop at the next check; later reports reach nobody.
    void abandon() { m_abandoned = true; }

private:
    [[nodiscard]] bool closing() const;
    [[nodiscard]] bool cancelled() const;
    void step(int kind);
    void postEnd(int result);
    // Runs the panel-lock prompt; false when the exchange must end, with `endCode` its result.
    [[nodiscard]] bool passPanelLock(int &endCode);

    WindowHandle mainWindow() const;
    [[nodiscard]] bool refreshAndWait(Milliseconds limit);
    void readStatus();

    [[nodiscard]] int readinessCheck(int n);
    [[nodiscard]] int sendStep(const QString &commands, ExchangeMode mode);
    [[nodiscard]] int checkSingleSheetFeeder();
    [[nodiscard]] int sendCommandText(const QString &commands, ExchangeMode mode);
    [[nodiscard]] int readAnswers(LParam verifyMark);
    // When a step that waits for the answer asks the monitor for it, if the answer cannot end
    // the wait early.
    enum class AskAt
    {
        Never,
        Start,
        End
    };
    void awaitAnswer(Milliseconds limit, AskAt ask);
    void awaitNotified(Milliseconds limit);
    void waitUntilIdle(int extraPolls);
    [[nodiscard]] int printFileByPaper();
    [[nodiscard]] int sendDataBlock();
    void endSession();
    // Ends the relay session (a failure is logged: nothing is left to do about it).
    void endRelay();

    [[nodiscard]] int setDirectW(const char *key, const void *data, std::uint32_t size);
    [[nodiscard]] int setDirectWText(const char *key, const QString &text, bool terminated);
    [[nodiscard]] int startOrEnd(const char *key);
    // Reads "TBValue" (direct or cached form) into `answer`; the status-manager code.
    [[nodiscard]] int readAnswerText(bool direct, QString &answer);

    ExchangeWorkerSetup m_setup;
    Clock &m_clock;
    PrinterContext &m_context;
    const QString m_printerName;
    StatusManagerLink *const m_link;
    PjlJob m_job;
    AnswerCollector m_answers;
    NamedEvent m_sessionEvent; // the relay session this worker opened
    bool m_restartAfter = false;
    bool m_restartPromptCleared = false;
    std::atomic<bool> m_success{false};
    std::atomic<bool> m_abandoned{false};
};

} // namespace vn
