// Ending an exchange early: the progress dialog closed under a worker that is still talking to
// the windows, and stop requests while the printer's readiness is checked.

#include "platform/Window.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/ExchangeTestSupport.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vn::test::exchange {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kDevice = QStringLiteral("@PJL INFO IWADEVICE\r\n");

// A deadlock must fail the run instead of hanging it: past the limit the process ends.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                std::fprintf(stderr, "exchange did not end within %lld s: deadlock\n",
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        })
    {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// The virtual clock with a look at the sleeps of the worker thread.
class HookedClock final : public Clock
{
public:
    explicit HookedClock(VirtualClock &inner)
        : m_inner(inner)
    {}
    Milliseconds now() const override { return m_inner.now(); }
    void sleep(Milliseconds duration) override
    {
        if (onWorkerSleep && QThread::currentThread() != qApp->thread())
            onWorkerSleep(duration);
        m_inner.sleep(duration);
    }
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds realBudget)> &blockingWait) override
    {
        return m_inner.waitFor(timeout, blockingWait);
    }
    std::function<void(Milliseconds)> onWorkerSleep;

private:
    VirtualClock &m_inner;
};

class ExchangeShutdownTest : public ExchangeTest
{
protected:
    ~ExchangeShutdownTest() override { context.closing = 0; }

    // What the main window does when the printer is gone (1127): it closes and tells the open
    // progress dialog so with -1.
    void printerGone()
    {
        context.closing = 1;
        context.mainWindow.clear();
        const WindowHandle progress = context.progressWindow.get();
        ASSERT_FALSE(progress.isNull());
        sendMessage(progress, WM_TB_PROGRESS_END, static_cast<WParam>(-1));
    }
};

TEST_F(ExchangeShutdownTest, PrinterGoneWhileTheWorkerWaitsForTheDialogEndsWithoutAHang)
{
    // The settings are handed over; right then the printer goes, and the worker's next report
    // (the restart question) reaches a dialog that is ending.
    page->exchange().restartPrompt = true;
    std::atomic<bool> gone{false};
    fakesrm::setPrinter([&](const QString &job) {
        if (job.contains(QStringLiteral("POWERSAVETIME"))) {
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    printerGone();
                    gone = true;
                },
                Qt::QueuedConnection);
            for (int i = 0; i < 2000 && !gone.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::vector<QByteArray>{};
    });
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");

    bool accepted = true;
    {
        Watchdog watchdog(std::chrono::seconds(60));
        accepted = PjlExchange(*page, request);
    }

    EXPECT_TRUE(gone.load());
    EXPECT_FALSE(accepted);
    // Neither the restart question nor a failure shows while the program closes.
    EXPECT_THAT(boxes, IsEmpty());
}

TEST_F(ExchangeShutdownTest, PrinterGoneWhileTheWorkerWaitsForTheMainWindowEndsWithoutAHang)
{
    // The first status read finds the printer not ready; during the pause after it the printer
    // goes, while the worker is already asking the main window for the next refresh.
    HookedClock hooked(clock);
    Clock::setSystem(&hooked);
    std::atomic<bool> posted{false};
    hooked.onWorkerSleep = [&](Milliseconds duration) {
        if (duration != Milliseconds(3000) || posted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                // Gives the worker time to queue its refresh request first.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                printerGone();
            },
            Qt::QueuedConnection);
    };
    main->script = [](int read) { return PrinterState{{}, read == 0 ? 0 : 4100}; };
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.statusGroup = 1; // allow list: 0 is not ready
    request.commands = kDevice;

    bool accepted = true;
    {
        Watchdog watchdog(std::chrono::seconds(60));
        accepted = PjlExchange(*page, request);
    }
    Clock::setSystem(&clock);

    EXPECT_FALSE(accepted);
    // The queued request was answered while the dialog waited for its worker.
    EXPECT_EQ(main->refreshes, 2);
    EXPECT_EQ(main->reads, 1);
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_THAT(fakesrm::calls(), IsEmpty());
}

// A stop request (the port changed) during the readiness check: the pass pauses five seconds
// instead of asking for the status, and the exchange goes on.
struct StopCase
{
    const char *name;
    int stopAtRefresh; // the refresh during which the stop comes
    int readyFromRead; // the first status read that finds the printer ready (-1: never)
    bool accepted;     // what PjlExchange returns
    int refreshes;     // refreshes asked for (one pass pauses instead)
    int reads;         // status reads
    int sentJobs;      // jobs handed to the status monitor
    unsigned message;  // the failure message, 0 for none
};

void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name;
}

class StopDuringReadinessTest : public ExchangeTest, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(StopDuringReadinessTest, PausesFiveSecondsAndGoesOn)
{
    const StopCase &c = GetParam();
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // Group 1 allows 4100 only: 0 is not ready.
    main->script = [&c](int read) {
        return PrinterState{{}, c.readyFromRead >= 0 && read >= c.readyFromRead ? 4100 : 0};
    };
    main->onRefresh = [&](int refresh) {
        if (refresh == c.stopAtRefresh)
            context.stopRequested = 1;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.statusGroup = 1;
    request.commands = kDevice;

    EXPECT_EQ(PjlExchange(*page, request), c.accepted);

    EXPECT_EQ(sleepsOf(5000), 1);
    EXPECT_EQ(main->refreshes, c.refreshes);
    EXPECT_EQ(main->reads, c.reads);
    EXPECT_EQ(fakesrm::calls("SetPrinterStatusDirectW", "ToolBoxUstatusRead").size(),
              std::size_t(c.sentJobs));
    EXPECT_EQ(page->deliveries.size(), c.accepted ? 1u : 0u);
    if (c.message != 0)
        EXPECT_THAT(messages(), ElementsAre(text(c.message)));
    else
        EXPECT_THAT(boxes, IsEmpty());
    EXPECT_EQ(context.stopRequested.load(), 0);
    EXPECT_EQ(context.abortRequested.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, StopDuringReadinessTest,
                         ::testing::Values(
                             // Ready on the read after the pause: the query is sent and answered
                             // (two relay reads: the job and "GetResponse").
                             StopCase{"ReadyAfterThePause", 0, 1, true, 1, 2, 2, 0},
                             StopCase{"ReadyLaterOn", 2, 4, true, 4, 5, 2, 0},
                             // Never ready: all six passes, then the usual failure message.
                             StopCase{"NeverReady", 2, -1, false, 5, 6, 0, 5556}),
                         [](const auto &param) { return std::string(param.param.name); });

// The settings are handed over; then a stop comes while the engine waits for the printer to
// be idle. The page still gets the read-back of what it sent.
TEST_F(ExchangeShutdownTest, StopAfterTheSettingsWentOutStillReadsThemBack)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    main->onRefresh = [&](int refresh) {
        if (refresh == 1) // the first refresh after the send: waiting until idle
            context.stopRequested = 1;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
    request.extra = kDevice;

    EXPECT_TRUE(PjlExchange(*page, request));

    ASSERT_EQ(fakesrm::calls("SetPrinterStatusDirectW", "TBValue2").size(), 1u);
    ASSERT_EQ(page->deliveries.size(), 1u);
    EXPECT_EQ(page->deliveries[0].lParam, kVerifyAnswers);
    EXPECT_THAT(boxes, IsEmpty());
    // The stop is left for the next exchange (the page's query after the port change), whose
    // readiness check pauses for it.
    EXPECT_EQ(context.stopRequested.load(), 1);
    context.stopRequested = 0;
}

// Another exchange for the printer makes this one give up after its settings went out: that is
// reported as a failure, never passed over in silence.
TEST_F(ExchangeShutdownTest, GivingUpAfterTheSettingsWentOutIsReportedAsAFailure)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    main->onRefresh = [&](int refresh) {
        if (refresh == 1)
            context.abortRequested = 1;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
    request.extra = kDevice;

    EXPECT_FALSE(PjlExchange(*page, request));

    EXPECT_EQ(fakesrm::calls("SetPrinterStatusDirectW", "TBValue2").size(), 1u);
    EXPECT_THAT(messages(), ElementsAre(text(5557)));
    EXPECT_EQ(context.abortRequested.load(), 0);
}

// Only the program closing ends an exchange early, and quietly.
TEST_F(ExchangeShutdownTest, ClosingDuringTheReadinessCheckEndsTheExchangeQuietly)
{
    main->setState({{}, 0}); // never ready for group 1
    main->onRefresh = [&](int refresh) {
        if (refresh == 1)
            context.closing = 1;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.statusGroup = 1;
    request.commands = kDevice;

    // The dialog closes as done while the program closes.
    EXPECT_TRUE(PjlExchange(*page, request));

    EXPECT_EQ(main->refreshes, 2);
    EXPECT_EQ(main->reads, 1);
    EXPECT_THAT(fakesrm::calls(), IsEmpty());
    EXPECT_THAT(boxes, IsEmpty());
}

TEST_F(ExchangeShutdownTest, StopLeftFromBeforeTheExchangeOnlyPausesTheFirstPass)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    context.stopRequested = 1; // a port change while no exchange ran

    EXPECT_TRUE(runQuery(kDevice));

    EXPECT_EQ(sleepsOf(5000), 1);
    EXPECT_EQ(main->refreshes, 0);
    EXPECT_EQ(main->reads, 1);
    EXPECT_EQ(context.stopRequested.load(), 0);
    EXPECT_EQ(page->deliveries.size(), 1u);
}

} // namespace
} // namespace vn::test::exchange
