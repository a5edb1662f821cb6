#pragma once

// Surroundings for the exchange engine's tests: a main window that answers the status messages
// from a script, a page that records what reaches it, the scripted status-manager library, and a
// virtual clock.

#include "platform/Clock.h"
#include "platform/Window.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/testsupport/FakeStatusManager.h"
#include "toolbox/widgets/MessageBox.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

class QApplication;

namespace vn::test::exchange {

QApplication &application();

// What WM_TB_STATUS_READ finds: "CurrentStatus" words and the firmware status.
struct PrinterState
{
    std::array<std::uint32_t, 6> status{};
    int fwStatus = 4100; // ready
};

// Answers WM_TB_STATUS_REFRESH, WM_TB_STATUS_READ and WM_TB_BIN_CONFIG like the main window.
class FakeMainWindow : public QWidget
{
public:
    explicit FakeMainWindow(PrinterContext &context);
    WindowHandle handle() const { return m_registration.handle(); }

    // The state the n-th status read (from 0) finds; by default the one set with setState.
    std::function<PrinterState(int read)> script;
    void setState(const PrinterState &state);
    std::vector<BinConfigEntry> binConfig;
    // Called on every refresh request, before it is counted (tests start exchanges from here).
    std::function<void(int refresh)> onRefresh;

    int refreshes = 0;
    int reads = 0;
    std::vector<Milliseconds> readTimes;

private:
    LResult handleMessage(const WindowMessage &message);
    PrinterContext &m_context;
    PrinterState m_state;
    WindowRegistration m_registration;
};

// A page: answers WM_TB_PJL_RESULT with `answer` and records every delivery and end.
class FakePage : public QWidget
{
public:
    explicit FakePage(PrinterContext &context);
    WindowHandle handle() const { return m_registration.handle(); }
    PrinterContext &context() const { return m_context; }
    PageExchange &exchange() { return m_exchange; }

    struct Delivery
    {
        std::vector<PjlResponse> pairs;
        LParam lParam;
    };
    std::function<PageAnswer(const PjlResponseList &, LParam)> answer;
    std::vector<Delivery> deliveries;
    std::vector<int> doneResults;

private:
    LResult handleMessage(const WindowMessage &message);
    PrinterContext &m_context;
    PageExchange m_exchange;
    WindowRegistration m_registration;
};

// Types the given inputs into the panel-lock prompt, one when it shows and one after each
// typeNext() (call it from the message-box hook, after a warning); cancels when they run out.
class PanelLockTypist
{
public:
    explicit PanelLockTypist(std::vector<QString> inputs);
    ~PanelLockTypist();
    void typeNext();

    int shows = 0;
    std::vector<int> failuresWhenTyped;
    std::vector<bool> autoAttemptWhenTyped;

private:
    std::vector<QString> m_inputs;
    std::size_t m_next = 0;
    QPointer<PanelLockDialog> m_dialog;
};

// An answer block as the printer sends it: echo line, body, form feed.
QByteArray answerBlock(const QByteArray &command, const QByteArray &body);

// Base of the engine tests: a printer context with the fake library, a main window and a page.
class ExchangeTest : public ::testing::Test
{
protected:
    ExchangeTest();
    ~ExchangeTest() override;

    // The printer answers each command line of a job with the block of `bodies`; commands it
    // does not know go unanswered.
    void answerCommands(const std::map<QByteArray, QByteArray> &bodies);
    // Texts of the message boxes shown so far.
    std::vector<QString> messages() const;
    QString text(unsigned id) const;
    // Times (ms) of the calls of one function with one key.
    std::vector<std::int64_t> times(const std::string &function, const std::string &key) const;
    // Count of the virtual clock's sleeps of `ms`.
    int sleepsOf(int ms) const;
    bool runQuery(const QString &commands, ExchangeOption option = ExchangeOption::None);

    VirtualClock clock;
    ScopedSystemClock clockScope{clock};
    StatusManagerLink link;
    PrinterContext context;
    std::unique_ptr<FakeMainWindow> main;
    std::unique_ptr<FakePage> page;
    std::vector<MessageBoxRequest> boxes;
    std::function<MessageAnswer(const MessageBoxRequest &)> boxAnswer;
};

} // namespace vn::test::exchange
