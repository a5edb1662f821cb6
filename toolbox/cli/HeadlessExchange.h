#pragma once

#include "platform/Window.h"
#include "toolbox/exchange/PjlRequest.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vn {
struct PrinterContext;
class PjlResponseList;
class StatusRefresher;
} // namespace vn

namespace vn::cli {

// What became of the panel-lock check before a protected exchange.
enum class PanelLockOutcome
{
    NotAsked,   // the exchange needs no password
    NotLocked,  // the panel is not locked
    Accepted,   // the password given was accepted
    NoPassword, // the panel is locked and no password was given
    Refused,    // the printer refused the password (or it is not four digits)
    Busy,       // the status monitor stayed busy during the inquiry
    NoAnswer,   // the printer did not say whether its panel is locked
};

// How a headless exchange ended.
struct ExchangeOutcome
{
    int endCode = 0;        // the worker's end code: 1 done, 2 busy, 0 failed, -n a refusing option
    bool succeeded = false; // the exchange did all it was asked (answers accepted, read back)
    bool anotherRunning = false; // a progress dialog for the printer was open already
    PanelLockOutcome panelLock = PanelLockOutcome::NotAsked;
};

// What the caller makes of the printer's answers: Accepted, NeedMore (read on) or another
// PageAnswer to stop. `readBack` is set for the answers of a Set's follow-up query.
using AnswerHandler = std::function<PageAnswer(const PjlResponseList &answers, bool readBack)>;

// The exchange engine without windows: runs one request (Query, Set, Send) with the same worker
// the progress dialog runs, while this object stands in for the main window (status refresh
// and read), the progress dialog (progress, end) and the page (answers). The panel-lock check
// uses the password given, never a prompt. Use it on the thread of the QCoreApplication; the
// context's statusLink must be open and stays the caller's.
class HeadlessExchange
{
public:
    explicit HeadlessExchange(PrinterContext &context);
    ~HeadlessExchange();
    HeadlessExchange(const HeadlessExchange &) = delete;
    HeadlessExchange &operator=(const HeadlessExchange &) = delete;

    // The panel password (four digits) to answer a locked panel with; nothing: none given.
    void setPanelPassword(std::optional<QString> password) { m_password = std::move(password); }

    // Runs `request` to its end; returns when the worker has ended.
    ExchangeOutcome run(const PjlRequest &request, AnswerHandler onAnswers);

private:
    LResult handleMessage(const WindowMessage &message);
    LResult onAnswers(const WindowMessage &message);
    // The panel-lock check, on the worker's thread: false when the exchange must not go on.
    bool passPanelLock();
    ExchangeResult runLockSession(const QString &commands, ExchangeOption option);

    enum class LockReply
    {
        None,
        Locked,
        NotLocked,
        Accepted,
        Refused,
    };

    PrinterContext &m_context;
    std::optional<QString> m_password;
    std::unique_ptr<StatusRefresher> m_refresher;
    AnswerHandler m_onAnswers;
    PageExchange m_fields;
    std::atomic<LockReply> m_lockReply{LockReply::None}; // set on the UI thread, read by the worker
    PanelLockOutcome m_lockOutcome = PanelLockOutcome::NotAsked;
    std::optional<int> m_endCode;
    std::function<void()> m_quit;
    QObject m_window;
    WindowRegistration m_registration; // last: goes before what its handler uses
};

} // namespace vn::cli
