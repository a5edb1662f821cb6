// The status monitor hosting the status windows: vnstatmon --show-status loads libvnstatwin.so,
// makes the window of the monitored printer and ends cleanly on a signal.

#include "monitor/tests/E2eSupport.h"
#include "platform/Window.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QProcess>

#include <csignal>
#include <gtest/gtest.h>

namespace vn::statwin::test {
namespace {

TEST(StatusMonitorHostE2eTest, MonitorHostsTheStatusWindowOfItsPrinter)
{
    ensureApplication();
    vn::test::MonitorWorld world(400);
    QString error;
    // Sets up the monitored printer and driver that the monitor will find. The test stops here if
    // setup fails.
    ASSERT_TRUE(world.setUp(&error)) << error.toStdString();

    QProcess monitor;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the monitor create its window without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    monitor.setProcessEnvironment(environment);
    monitor.setProcessChannelMode(QProcess::ForwardedChannels);
    monitor.start(vn::test::binDir() + QStringLiteral("/vnstatmon"),
                  {QStringLiteral("--poll-interval"), QStringLiteral("400"),
                   QStringLiteral("--show-status"),
                   QString::fromUtf16(vn::test::MonitorWorld::kPrinter)});
    ASSERT_TRUE(monitor.waitForStarted(5000));

    const QString className =
        QStringLiteral("PSWWndClass ") + QString::fromLatin1(vn::test::MonitorWorld::kDriver);
    std::vector<WindowHandle> windows;
    // Polls for up to 10 seconds for any window whose class starts with the shared prefix. A
    // window made for the wrong driver is therefore still found, and it then fails the exact class
    // check below.
    EXPECT_TRUE(waitFor(
        [&] {
            windows = findWindows(QStringLiteral("PSWWndClass "));
            return !windows.empty();
        },
        10000));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.front().className(), className);
    // The window must belong to the monitor process, not to the test.
    EXPECT_EQ(windows.front().processId(), monitor.processId());
    EXPECT_TRUE(windows.front().isWindow());

    ::kill(static_cast<pid_t>(monitor.processId()), SIGTERM);
    ASSERT_TRUE(monitor.waitForFinished(10000));
    // A normal exit with code 0 after SIGTERM shows the monitor handled the signal. A process
    // killed outright by it would report a crash exit.
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 0);
}

} // namespace
} // namespace vn::statwin::test
