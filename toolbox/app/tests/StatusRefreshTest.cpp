// Status refreshes: only while the polling mutex can be taken at once, the request the monitor
// gets, and the refresh threads an exchange waits for.

#include "toolbox/app/StatusRefresh.h"

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/testsupport/StatusTestSupport.h"

#include <gtest/gtest.h>

namespace vn::test::status {
namespace {

using namespace std::chrono_literals;

// Each test opens a scripted status manager and points the context's statusLink at that manager's
// link, so srm.refreshes() records every request the refresher makes.
class StatusRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(srm.open(QStringLiteral("Varnel CL500 Refresh")));
        context.statusLink = &srm.link();
    }

    // The polling mutex is free: another handle takes it at once.
    static bool pollingMutexFree()
    {
        // A fresh handle to the same named mutex. tryLock with a zero timeout returns Signaled
        // only when no other holder has it, which is how the tests check that a refresh left the
        // polling mutex unlocked.
        NamedMutex probe;
        return probe.create(QStringLiteral("VNPSP:PollingMutex")) &&
               probe.tryLock(0ms) == WaitResult::Signaled;
    }

    ScriptedStatusManager srm;
    PrinterContext context;
};

TEST_F(StatusRefreshTest, RefreshAsksForTheFiveItemsAndReleasesEverything)
{
    VirtualClock clock;
    // The virtual clock replaces the system clock for this scope, so elapsed time and every wait
    // the refresher makes are recorded rather than spent.
    ScopedSystemClock virtualTime(clock);
    StatusRefresher refresher(context);
    // Preset to 1 so that the 0 checked below proves a successful refresh clears the busy flag.
    context.refreshBusy = 1;
    EXPECT_EQ(refresher.RefreshPrinterStatus(), RefreshOutcome::Refreshed);
    EXPECT_EQ(context.refreshBusy, 0);
    const auto asked = srm.refreshes();
    EXPECT_EQ(asked.count, 1);
    EXPECT_EQ(asked.request, QStringLiteral("RefreshStatus"));
    const QString items =
        QStringLiteral("CurrentStatus;PrinterDisplay;ServiceTag;DisplayLang;PrinterBinConfig");
    EXPECT_EQ(asked.items, items);
    // The item list is sent as two-byte characters with the terminator counted: 68 characters plus
    // one, times 2, gives 138 bytes.
    EXPECT_EQ(asked.itemsBytes, std::uint32_t((items.size() + 1) * 2)) << "with the terminator";
    EXPECT_EQ(asked.released, 1);
    EXPECT_TRUE(pollingMutexFree());
    // A wait whose condition was not yet met would mean the refresh blocked, so each recorded wait
    // must already have been satisfied.
    for (const auto &wait : clock.waits())
        EXPECT_TRUE(wait.conditionMet) << "nothing waited that was not ready";
}

TEST_F(StatusRefreshTest, RefreshWhileTheMonitorPollsIsBusyAndAsksNothing)
{
    VirtualClock clock;
    ScopedSystemClock virtualTime(clock);
    StatusRefresher refresher(context);
    // This handle plays the monitor and takes the polling mutex first, so the refresher finds it
    // held.
    NamedMutex monitor;
    ASSERT_TRUE(monitor.create(QStringLiteral("VNPSP:PollingMutex")));
    ASSERT_EQ(monitor.tryLock(0ms), WaitResult::Signaled);

    EXPECT_EQ(refresher.RefreshPrinterStatus(), RefreshOutcome::Busy);
    EXPECT_EQ(context.refreshBusy, 1);
    EXPECT_EQ(srm.refreshes().count, 0);
    // The virtual clock has not moved, so the refresher tried the mutex once with no timeout
    // instead of waiting.
    EXPECT_EQ(clock.now(), 0ms) << "the mutex is tried, not waited for";
    EXPECT_TRUE(monitor.isLocked()) << "the monitor keeps it";

    monitor.unlock();
    EXPECT_EQ(refresher.RefreshPrinterStatus(), RefreshOutcome::Refreshed);
    EXPECT_EQ(context.refreshBusy, 0);
}

TEST_F(StatusRefreshTest, RefusedRequestsEndAtOnce)
{
    VirtualClock clock;
    ScopedSystemClock virtualTime(clock);
    StatusRefresher refresher(context);
    const struct
    {
        int mode;
        int released;
    } cases[] = {{1, 0}, {3, 0}, {4, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Resetting and reopening for each case starts the request and release counts from zero.
        srm.reset();
        ASSERT_TRUE(srm.open(QStringLiteral("Varnel CL500 Refresh")));
        srm.setRefreshMode(c.mode);
        EXPECT_EQ(refresher.RefreshPrinterStatus(), RefreshOutcome::Refused);
        EXPECT_EQ(srm.refreshes().count, 1);
        EXPECT_EQ(srm.refreshes().released, c.released);
        EXPECT_EQ(context.refreshBusy, 0) << "refused is not busy";
        EXPECT_TRUE(pollingMutexFree());
    }
}

TEST_F(StatusRefreshTest, NoLinkFailsAndLeavesTheMutexFree)
{
    // With no status link the refresh fails, and the mutex must not stay locked on that path
    // either.
    context.statusLink = nullptr;
    StatusRefresher refresher(context);
    EXPECT_EQ(refresher.RefreshPrinterStatus(), RefreshOutcome::Failed);
    EXPECT_TRUE(pollingMutexFree());
}

TEST_F(StatusRefreshTest, ExchangeWaitsForTheRefreshThread)
{
    // In mode 2 the manager keeps the request open until completeRefreshes(), so the refresh
    // thread stays in its wait.
    srm.setRefreshMode(2);
    StatusRefresher refresher(context);
    ASSERT_TRUE(refresher.start());
    ASSERT_TRUE(waitUntil([&] { return srm.refreshes().count == 1; }, 5s));
    EXPECT_EQ(refresher.running(), 1) << "waits for the monitor without limit";
    EXPECT_FALSE(pollingMutexFree()) << "held while the monitor polls for us";

    std::atomic<bool> waited{false};
    std::thread exchange([&] {
        // Blocks until the most recently started refresh thread ends, which here happens only
        // after the request is completed below.
        context.statusRefreshThread.waitForLast();
        waited = true;
    });
    EXPECT_FALSE(waited);
    EXPECT_EQ(srm.completeRefreshes(), 1);
    exchange.join();
    EXPECT_TRUE(waited);
    ASSERT_TRUE(waitUntil([&] { return refresher.running() == 0; }, 5s));
    EXPECT_EQ(srm.refreshes().released, 1);
    EXPECT_TRUE(pollingMutexFree());
}

TEST_F(StatusRefreshTest, SecondRefreshWhileTheFirstWaitsIsBusy)
{
    srm.setRefreshMode(2);
    StatusRefresher refresher(context);
    ASSERT_TRUE(refresher.start());
    ASSERT_TRUE(waitUntil([&] { return srm.refreshes().count == 1; }, 5s));
    // The second refresh finds the mutex held by the first and ends Busy at once: refreshBusy
    // becomes 1 and no second request is counted.
    ASSERT_TRUE(refresher.start());
    // The last thread started is the second one, so this returns once its Busy refresh is over,
    // while the first is still waiting.
    context.statusRefreshThread.waitForLast();
    EXPECT_EQ(context.refreshBusy, 1);
    EXPECT_EQ(srm.refreshes().count, 1);
    srm.completeRefreshes();
    ASSERT_TRUE(waitUntil([&] { return refresher.running() == 0; }, 5s));
}

TEST_F(StatusRefreshTest, StopWaitsForRunningRefreshesAndRefusesNewOnes)
{
    srm.setRefreshMode(2);
    StatusRefresher refresher(context);
    ASSERT_TRUE(refresher.start());
    ASSERT_TRUE(waitUntil([&] { return srm.refreshes().count == 1; }, 5s));
    std::atomic<bool> stopped{false};
    std::thread closing([&] {
        // stop() blocks until the running refresh ends, so it runs on its own thread while the
        // test completes the request.
        refresher.stop();
        stopped = true;
    });
    // start() returning false shows the refresher is stopping while the first refresh is still
    // pending.
    ASSERT_TRUE(waitUntil([&] { return !refresher.start(); }, 5s))
        << "no new refresh once stopping";
    srm.completeRefreshes();
    closing.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(refresher.running(), 0);
    EXPECT_EQ(srm.refreshes().count, 1);
    EXPECT_EQ(srm.refreshes().released, 1);
    EXPECT_TRUE(pollingMutexFree());
}

} // namespace
} // namespace vn::test::status
