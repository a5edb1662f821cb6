// The printer-change watcher: a change of the queue is followed by a status read after things
// settled, the queue's removal closes the program, and the stop event ends every wait.

#include "toolbox/app/PrinterWatcher.h"

#include "platform/Clock.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/StatusTestSupport.h"

#include <gtest/gtest.h>

namespace vn::test::status {
namespace {

using namespace std::chrono_literals;

// A real clock on a different time scale that records the waits asked of it.
class RecordingClock final : public Clock
{
public:
    // timeScale is handed to RealClock unchanged; the tests use 0.01 to shorten waits and 10.0 to
    // stretch them.
    explicit RecordingClock(double timeScale)
        : m_real(timeScale)
    {}
    Milliseconds now() const override { return m_real.now(); }
    // Each sleep and each timed wait is recorded before it runs, so count sees a wait as soon as
    // it begins.
    void sleep(Milliseconds duration) override
    {
        record(duration);
        m_real.sleep(duration);
    }
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds)> &blockingWait) override
    {
        record(timeout);
        return m_real.waitFor(timeout, blockingWait);
    }
    // Counts the recorded waits of exactly this duration, for example the settle waits when passed
    // kSettleTime.
    int count(Milliseconds duration) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_waits.begin(), m_waits.end(), duration));
    }

private:
    void record(Milliseconds duration)
    {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(duration);
    }
    RealClock m_real;
    // Mutable so the const count can lock it. The watcher's thread records while the test thread
    // counts.
    mutable std::mutex m_mutex;
    std::vector<Milliseconds> m_waits;
};

class PrinterWatcherTest : public ::testing::Test
{
protected:
    // The first action counts queue changes and the second counts removals, in the order
    // PrinterWatcher::Actions takes them.
    PrinterWatcher::Actions counting()
    {
        return {[this] { ++changed; }, [this] { ++deleted; }};
    }

    TestSpooler spooler;
    // Atomic because the actions run on the watcher's thread while the test reads them.
    std::atomic<int> changed{0};
    std::atomic<int> deleted{0};
};

TEST_F(PrinterWatcherTest, QueueChangeIsFollowedByOneActionAfterItSettled)
{
    RecordingClock clock(0.01);
    PrinterWatcher watcher(spooler.printer(), counting(), clock, spooler.spooler());
    watcher.start();
    // The notification counts changes from its creation on.
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));
    ASSERT_TRUE(spooler.setWorkOffline(true));
    ASSERT_TRUE(waitUntil([&] { return changed == 1; }, 10s));
    // One change leads to exactly one settle wait before its action.
    EXPECT_EQ(clock.count(PrinterWatcher::kSettleTime), 1);

    ASSERT_TRUE(spooler.setWorkOffline(false));
    // A second change with the same watcher must trigger the action again.
    ASSERT_TRUE(waitUntil([&] { return changed == 2; }, 10s)) << "the same notification again";
    EXPECT_EQ(deleted, 0);
    EXPECT_TRUE(watcher.isRunning());
}

TEST_F(PrinterWatcherTest, RemovedQueueEndsTheWatcher)
{
    RecordingClock clock(0.01);
    PrinterWatcher watcher(spooler.printer(), counting(), clock, spooler.spooler());
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));
    // Removal runs only the removal action, and the watcher then ends by itself.
    ASSERT_TRUE(spooler.removePrinter());
    ASSERT_TRUE(waitUntil([&] { return !watcher.isRunning(); }, 10s));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(changed, 0);
}

TEST_F(PrinterWatcherTest, MissingQueueEndsTheWatcherAtOnce)
{
    RecordingClock clock(0.01);
    PrinterWatcher watcher(QStringLiteral("No Such Printer"), counting(), clock, spooler.spooler());
    watcher.start();
    // A queue that does not exist ends the watcher without waiting and without either action.
    ASSERT_TRUE(waitUntil([&] { return !watcher.isRunning(); }, 5s));
    EXPECT_EQ(changed + deleted, 0);
}

TEST_F(PrinterWatcherTest, StopEndsTheSettleWaitWithoutAnAction)
{
    // Ten times slower than real time: the settle wait would take 30 s.
    RecordingClock clock(10.0);
    PrinterWatcher watcher(spooler.printer(), counting(), clock, spooler.spooler());
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));
    ASSERT_TRUE(spooler.setWorkOffline(true));
    // The watcher has begun its settle wait; stopping now must cut it short.
    ASSERT_TRUE(waitUntil([&] { return clock.count(PrinterWatcher::kSettleTime) == 1; }, 10s));
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    // The cut-short settle wait runs no change action.
    EXPECT_EQ(changed, 0);
}

TEST_F(PrinterWatcherTest, StopEndsTheWaitForChanges)
{
    PrinterWatcher watcher(spooler.printer(), counting(), Clock::system(), spooler.spooler());
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));
    watcher.stop();
    EXPECT_FALSE(watcher.isRunning());
    // A second stop is harmless, and a start after stop does not run the watcher again.
    watcher.stop();
    watcher.start();
    EXPECT_FALSE(watcher.isRunning()) << "a stopped watcher stays stopped";
}

TEST_F(PrinterWatcherTest, MainWindowWatcherReadsTheStatusAndReportsTheRemoval)
{
    ScriptedStatusManager srm;
    ASSERT_TRUE(srm.open(spooler.printer()));
    srm.setExtStatus(0x7);
    srm.setWords({0, 0, 0x1, 0, 0, 0});
    srm.setFwStatus(4100);
    MessageRecorder mainWindow;
    MessageRecorder pageList(QString{});
    PrinterContext context;
    context.printerName = spooler.printer();
    context.statusLink = &srm.link();
    // Starting from kReady makes the switch to kOffline below proof that the status was read after
    // the change.
    context.statusTextId = statustext::kReady;

    RecordingClock clock(0.01);
    PrinterWatcher watcher(context.printerName,
                           PrinterWatcher::mainWindowActions(context, mainWindow.handle(),
                                                             pageList.handle(), spooler.spooler()),
                           clock, spooler.spooler());
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));

    // Work offline: the status read sees the queue's setting.
    ASSERT_TRUE(spooler.setWorkOffline(true));
    // The status read after the change posts one status line to the page list.
    ASSERT_TRUE(waitUntil([&] { return pageList.count(WM_TB_STATUS_LINE) == 1; }, 10s));
    EXPECT_EQ(context.statusTextId, statustext::kOffline);

    ASSERT_TRUE(spooler.removePrinter());
    ASSERT_TRUE(waitUntil([&] { return mainWindow.count(WM_TB_PRINTER_GONE) == 1; }, 10s));
    EXPECT_FALSE(watcher.isRunning());
    // The removal posts WM_TB_PRINTER_GONE to the main window and no further status line.
    EXPECT_EQ(pageList.count(WM_TB_STATUS_LINE), 1);
}

TEST_F(PrinterWatcherTest, NothingIsPostedWhileClosing)
{
    MessageRecorder mainWindow;
    PrinterContext context;
    context.printerName = spooler.printer();
    // With closing set, the main-window actions post nothing, not even for the removal.
    context.closing = 1;
    RecordingClock clock(0.01);
    PrinterWatcher watcher(context.printerName,
                           PrinterWatcher::mainWindowActions(context, mainWindow.handle(),
                                                             mainWindow.handle(),
                                                             spooler.spooler()),
                           clock, spooler.spooler());
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 5s));
    ASSERT_TRUE(spooler.removePrinter());
    ASSERT_TRUE(waitUntil([&] { return !watcher.isRunning(); }, 10s));
    // The condition is never true, so this always waits the full 200 ms to give a late post time
    // to arrive before the check.
    waitUntil([] { return false; }, 200ms);
    EXPECT_TRUE(mainWindow.messages().empty());
}

} // namespace
} // namespace vn::test::status
