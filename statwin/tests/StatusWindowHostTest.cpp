// The status monitor's host of the status windows (monitor/host), in this process: it finds the
// monitored printer, makes its window through the library and turns F5 into the refresh command.

#include "monitor/host/StatusWindowHost.h"

#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vn::statwin::test {
namespace {

// The queue's name is also the window title's suffix. The driver name doubles as the registry
// subkey.
const QString kQueue = QStringLiteral("Hosted C210");
const QString kDriver = QStringLiteral("Varnel C210 Color Laser PCL6");

QWidget *windowTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->windowTitle() == title)
            return widget;
    return nullptr;
}

TEST(StatusWindowHostTest, MakesTheWindowOfTheMonitoredPrinterAndTranslatesF5)
{
    // The spooler must be chosen before anything asks it. The scripted host then sets VN_SRM_DIR
    // before the monitor's host loads the library.
    useTestSpooler();
    ensureApplication();
    StatusWindowHost scripted;
    ASSERT_TRUE(scripted.loaded());
    // The default variant is "scripted", so the window sees a ready printer whatever queue it is
    // shown for.
    scripted.setReadyPrinter();

    LocalSpooler spooler(qEnvironmentVariable("VN_SPOOLER_DB"));
    PortInfo port;
    port.portName = QStringLiteral("IP_192.168.0.30");
    port.monitorName = kStandardTcpIpMonitor.toString();
    port.address = QStringLiteral("192.168.0.30");
    // The sandbox outlives a run: the queue may be there already.
    PrinterQueueInfo existing;
    // Only a missing queue is created, together with its port.
    if (!spooler.queueInfo(kQueue, existing).ok()) {
        ASSERT_TRUE(spooler.addPort(port).ok());
        PrinterQueueInfo queue;
        queue.printerName = kQueue;
        queue.driverName = kDriver;
        queue.portName = port.portName;
        ASSERT_TRUE(spooler.addQueue(queue).ok());
    }
    RegistryKey key;
    // Only the key under the driver's name is created, with no values.
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                    QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") +
                                        kDriver,
                                    {}, key)
                    .ok());

    // The host under test, which is distinct from the test's own scripted host above.
    monitor::StatusWindowHost host;
    QString error;
    ASSERT_TRUE(host.load(&error)) << error.toStdString();
    host.discover();
    ASSERT_TRUE(host.printers().contains(kQueue)) << host.printers().join(u',').toStdString();
    // Showing a printer that discover() did not find fails.
    EXPECT_FALSE(host.show(QStringLiteral("No Such Printer")));
    ASSERT_TRUE(host.show(kQueue));
    QWidget *window = windowTitled(QStringLiteral("Printer Status for ") + kQueue);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());

    // F5 raises the scripted refresh count to 1, and F6 leaves it there.
    QTest::keyClick(window, Qt::Key_F5);
    EXPECT_EQ(scripted.refreshes(), 1);
    QTest::keyClick(window, Qt::Key_F6);
    EXPECT_EQ(scripted.refreshes(), 1);

    // After destroyAll the list of hosted printers is empty.
    host.destroyAll();
    EXPECT_TRUE(host.printers().isEmpty());
    // Flushes the deferred deletes so the destroyed window leaves topLevelWidgets().
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windowTitled(QStringLiteral("Printer Status for ") + kQueue), nullptr);
}

} // namespace
} // namespace vn::statwin::test
