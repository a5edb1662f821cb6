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

class StopDuringReadinessTest : public ExchangeTest, public ::testing::WithParamInterface<int>
{};

TEST_P(StopDuringReadinessTest, EndsTheExchangeAtTheNextPassWithoutAFailureMessage)
{
    const int stopAt = GetParam();
    main->setState({{}, 0}); // never ready for group 1
    main->onRefresh = [&](int refresh) {
        if (refresh == stopAt)
            context.stopRequested = 1;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.statusGroup = 1;
    request.commands = kDevice;

    EXPECT_FALSE(PjlExchange(*page, request));

    EXPECT_EQ(main->refreshes, stopAt + 1);
    EXPECT_EQ(main->reads, stopAt);
    EXPECT_EQ(sleepsOf(5000), 0);
    EXPECT_THAT(fakesrm::calls(), IsEmpty());
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_EQ(context.stopRequested.load(), 0);
    EXPECT_EQ(context.abortRequested.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Passes, StopDuringReadinessTest, ::testing::Values(0, 2));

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
