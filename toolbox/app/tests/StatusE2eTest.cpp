// The status line against a real simulated printer and the status monitor: texts for the
// printer's conditions, power off, incomplete monitor data, the work-offline queue, two printers
// side by side, refreshes while the monitor polls, and the printer-change watcher.

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/app/PrinterWatcher.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/app/StatusRefresh.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/StatusTestSupport.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace std::chrono_literals;
namespace text = statustext;
using status::MessageRecorder;

// The main window's side of one printer: its context, its link and the windows the status
// messages go to.
struct Watched
{
    // context is what OpenStatusLink and UpdatePrinterStatus read and fill. mainWindow records the
    // monitor's notices, pageList records status-line redraws, and notification is written by
    // OpenStatusLink.
    PrinterContext context;
    StatusManagerLink link;
    MessageRecorder mainWindow;
    MessageRecorder pageList{QString()};
    std::uint32_t notification = 0;

    // The context is named after the queue before opening, because OpenStatusLink opens the link
    // for context.printerName. A result of 0 means the link is open and subscribed.
    int open(const QString &queue)
    {
        context.printerName = queue;
        return OpenStatusLink(context, link, mainWindow.handle(), &notification);
    }
    // Each call returns the status line's text id, stores the words in context and posts a
    // status-line message to pageList.
    int read() { return UpdatePrinterStatus(context, pageList.handle()); }
    // Reads until the status line shows `expected`.
    bool shows(int expected, std::chrono::milliseconds timeout = 10s)
    {
        // Rereads until the text id matches or the timeout passes. A single read right after a
        // control command could still see the monitor's previous poll.
        return waitUntil([&] { return read() == expected; }, timeout);
    }
};

class StatusE2eTest : public ::testing::Test
{
protected:
    // Every test builds its own world. If start fails, the test ends with the world's error text.
    void start(WorldOptions options = {})
    {
        world = std::make_unique<ToolBoxWorld>(options);
        QString error;
        ASSERT_TRUE(world->start(&error)) << error.toStdString();
    }
    // True when the chosen simulated printer accepted the command. printer is the world's index, 0
    // for the first printer.
    bool control(const QString &command, int printer = 0)
    {
        return world->printer(printer).control(command).has_value();
    }

    std::unique_ptr<ToolBoxWorld> world;
};

TEST_F(StatusE2eTest, StatusLineFollowsThePrintersConditions)
{
    start();
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    EXPECT_EQ(w.context.statusTextId, text::kReady);
    EXPECT_EQ(w.context.statusLink, &w.link);

    // Each case raises one condition, waits for its text, then clears it and waits for Ready
    // again. Every case therefore starts from a ready printer, and a condition left over from one
    // case cannot decide the next.
    const struct
    {
        const char *raise;
        const char *clear;
        int expected;
    } cases[] = {
        {"cover open front", "cover close", text::kCoverOpen},
        {"jam tray2", "jam clear", text::kPaperJam},
        {"paper no-paper tray1 A4 NORMAL", "paper clear", text::kOutOfPaper},
        {"toner magenta 4", "toner magenta 100", text::kTonerLow},
        {"toner black 0", "toner black 100", text::kOutOfToner},
        {"supply yellow missing", "supply yellow auto", text::kUserIntervention},
        {"error 016-316 5", "error clear", text::kUserIntervention},
        {"offline on", "offline off", text::kOffline},
        {"warmup on", "warmup off", text::kWarmingUp},
        {"printing on", "printing off", text::kPrinting},
        {"initializing on", "initializing off", text::kInitializing},
        {"powersave 2", "powersave off", text::kReady},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raise);
        // Counted before the condition is raised, so only notices caused by this case are counted.
        const int notices = w.mainWindow.count(WM_TB_STATUS_READ);
        ASSERT_TRUE(control(QString::fromLatin1(c.raise)));
        EXPECT_TRUE(w.shows(c.expected)) << "shows " << w.context.statusTextId;
        // The power-save case expects Ready, the same text as before, so no notice of a change is
        // waited for.
        if (c.expected != text::kReady) {
            EXPECT_TRUE(
                waitUntil([&] { return w.mainWindow.count(WM_TB_STATUS_READ) > notices; }, 5s))
                << "the monitor tells the main window that the status changed";
        }
        ASSERT_TRUE(control(QString::fromLatin1(c.clear)));
        ASSERT_TRUE(w.shows(text::kReady));
    }
    // Every read posts a status-line message to the page list, so after all the cases at least one
    // must have arrived.
    EXPECT_GT(w.pageList.count(WM_TB_STATUS_LINE), 0);
}

TEST_F(StatusE2eTest, SwitchedOffPrinterIsPowerOff)
{
    start();
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    ASSERT_EQ(w.context.statusTextId, text::kReady);
    // With the printer stopped, reading must settle on Power Off. It gets a longer 15 s wait.
    // Afterwards word 1 carries bit 0x100 and words 0 and 2 are cleared.
    world->printer().stop();
    EXPECT_TRUE(w.shows(text::kPowerOff, 15s));
    EXPECT_NE(w.context.status[1] & 0x100u, 0u);
    EXPECT_EQ(w.context.status[0], 0u);
    EXPECT_EQ(w.context.status[2], 0u);
}

TEST_F(StatusE2eTest, MonitorWithoutCompleteDataIsUnknownAndTheLastWordsStay)
{
    start();
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    ASSERT_TRUE(control(QStringLiteral("cover open front")));
    ASSERT_TRUE(w.shows(text::kCoverOpen));
    // The cover-open words and firmware status are saved here to prove that the Unknown read below
    // leaves them unchanged.
    const std::uint32_t word2 = w.context.status[2];
    const int firmware = w.context.fwStatus;
    ASSERT_NE(word2 & 0x8000u, 0u);

    // A new monitor knows nothing until its first poll, which the slow printer drags out.
    ASSERT_TRUE(control(QStringLiteral("delay 2500")));
    // The 2500 ms delay keeps the monitor that takes over after stopMonitor from finishing its
    // first poll before the cover is closed. The read in that window is therefore Unknown.
    world->stopMonitor();
    ASSERT_TRUE(control(QStringLiteral("cover close")));
    EXPECT_EQ(w.read(), text::kUnknown);
    EXPECT_EQ(w.context.status[2], word2);
    EXPECT_EQ(w.context.fwStatus, firmware);

    ASSERT_TRUE(control(QStringLiteral("delay 0")));
    // Once the delay is removed, the new monitor's poll can finish. 30 s leaves room for the
    // delayed poll still under way.
    EXPECT_TRUE(w.shows(text::kReady, 30s)) << "complete again after the new monitor's poll";
}

TEST_F(StatusE2eTest, QueueSetToWorkOfflineIsOffline)
{
    start();
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    // Setting only the queue to work offline gives Offline. An open cover then shows instead, and
    // after both are cleared the line returns to Ready.
    ASSERT_TRUE(world->setWorkOffline(world->queueName(), true));
    EXPECT_EQ(w.read(), text::kOffline);
    ASSERT_TRUE(control(QStringLiteral("cover open front")));
    EXPECT_TRUE(w.shows(text::kCoverOpen)) << "the printer's own state comes first";
    ASSERT_TRUE(control(QStringLiteral("cover close")));
    ASSERT_TRUE(world->setWorkOffline(world->queueName(), false));
    EXPECT_TRUE(w.shows(text::kReady));
}

TEST_F(StatusE2eTest, TwoPrintersSideBySide)
{
    start();
    PrinterSetup second;
    second.queueName = QStringLiteral("Varnel C210 Upstairs");
    QString error;
    // addPrinter returns the new printer's index, 1 for the second. waitForMonitor makes sure the
    // monitor serves that queue before a link is opened on it.
    ASSERT_EQ(world->addPrinter(second, &error), 1) << error.toStdString();
    ASSERT_TRUE(world->waitForMonitor(second.queueName));

    Watched first;
    Watched other;
    ASSERT_EQ(first.open(world->queueName(0)), 0);
    ASSERT_EQ(other.open(world->queueName(1)), 0);
    ASSERT_TRUE(control(QStringLiteral("cover open front"), 0));
    ASSERT_TRUE(control(QStringLiteral("jam tray2"), 1));
    EXPECT_TRUE(first.shows(text::kCoverOpen));
    EXPECT_TRUE(other.shows(text::kPaperJam));
    // Each context holds only its own printer's bits. The first printer's words lack the jam bit
    // 0x10000, and the second printer's words lack the cover bit 0x8000.
    EXPECT_EQ(first.context.status[2] & 0x10000u, 0u);
    EXPECT_EQ(other.context.status[2] & 0x8000u, 0u);
    // Only the second queue goes offline, and its jam is cleared, so it shows Offline while the
    // first still shows its open cover.
    ASSERT_TRUE(world->setWorkOffline(world->queueName(1), true));
    ASSERT_TRUE(control(QStringLiteral("jam clear"), 1));
    EXPECT_TRUE(other.shows(text::kOffline));
    EXPECT_EQ(first.read(), text::kCoverOpen);
}

TEST_F(StatusE2eTest, RefreshIsRefusedWhileTheMonitorPollsAndBringsFreshWordsOtherwise)
{
    // Periodic polls far apart: only a refresh brings a change in quickly.
    WorldOptions options;
    // With 60 s between polls, the cover change below can reach the words quickly only through a
    // refresh.
    options.pollMs = 60000;
    start(options);
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    StatusRefresher refresher(w.context);

    NamedMutex polling;
    ASSERT_TRUE(polling.create(QStringLiteral("VNPSP:PollingMutex")));
    // Waits until this process can take the polling mutex, which may be busy while a poll runs.
    // While the test holds it, the refresher finds a poll in progress.
    ASSERT_TRUE(waitUntil([&] { return polling.tryLock(0ms) == WaitResult::Signaled; }, 10s));
    ASSERT_TRUE(refresher.start());
    // Waits for the refresh thread to finish before refreshBusy is checked.
    w.context.statusRefreshThread.waitForLast();
    EXPECT_EQ(w.context.refreshBusy, 1);
    EXPECT_EQ(w.read(), text::kReady) << "the exchange goes on with the last status";
    // Releases the mutex, so the second refresh below can read fresh words.
    polling.unlock();

    ASSERT_TRUE(control(QStringLiteral("cover open front")));
    // The printer has changed, but no poll or refresh has run, so the stored words still give
    // Ready.
    EXPECT_EQ(w.read(), text::kReady) << "no poll yet";
    ASSERT_TRUE(refresher.start());
    w.context.statusRefreshThread.waitForLast();
    // refreshBusy 0 and the cover text show that this refresh brought new words in.
    EXPECT_EQ(w.context.refreshBusy, 0);
    EXPECT_EQ(w.read(), text::kCoverOpen);
}

TEST_F(StatusE2eTest, WatcherFollowsTheQueueAndReportsItsRemoval)
{
    start();
    Watched w;
    ASSERT_EQ(w.open(world->queueName()), 0);
    // The watcher's spooler is the world's database, as the program's would be.
    std::unique_ptr<LocalSpooler> spooler = world->spooler();
    RealClock fast(0.1);
    PrinterWatcher watcher(w.context.printerName,
                           PrinterWatcher::mainWindowActions(w.context, w.mainWindow.handle(),
                                                             w.pageList.handle(), *spooler),
                           fast, *spooler);
    // Waiting until the watcher is watching ensures the offline change below is not made before
    // the watcher is looking.
    watcher.start();
    ASSERT_TRUE(waitUntil([&] { return watcher.isWatching(); }, 10s));

    // The count before the change. A new status-line message shows that the watcher read the
    // status again.
    const int lines = w.pageList.count(WM_TB_STATUS_LINE);
    ASSERT_TRUE(world->setWorkOffline(world->queueName(), true));
    ASSERT_TRUE(waitUntil([&] { return w.pageList.count(WM_TB_STATUS_LINE) > lines; }, 15s));
    EXPECT_EQ(w.context.statusTextId, text::kOffline) << "read on the watcher's thread";

    // Removing the queue must send exactly one printer-gone notice to the main window and then end
    // the watcher's thread.
    ASSERT_TRUE(world->removeQueue(world->queueName()));
    EXPECT_TRUE(waitUntil([&] { return w.mainWindow.count(WM_TB_PRINTER_GONE) == 1; }, 15s));
    EXPECT_TRUE(waitUntil([&] { return !watcher.isRunning(); }, 5s));
}

} // namespace
} // namespace vn::test
