// The main window's side of the status manager, on a scripted status-manager library: opening
// the link, the status notification, the port change, the bin configuration, the printer's new
// name and the refresh request.

#include "platform/Clock.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/MainWindowTestSupport.h"
#include "toolbox/testsupport/StatusTestSupport.h"

#include <QCoreApplication>
#include <QDir>

#include <cstring>
#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace mwtest;

// Kept apart from the other masks so that each test can restore complete data before opening, as
// the port-change cases do before every window.
constexpr std::uint32_t kComplete = 0x7; // "PrinterExtStatus": the monitor has every item

// The scripted status-manager library sits in the folder named by VN_BIN_DIR when that is set,
// otherwise beside the running test executable; the window is handed this path so that it loads
// the scripted instance.
QString scriptedLibraryPath()
{
    QString folder = qEnvironmentVariable("VN_BIN_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    return QDir(folder).filePath(QStringLiteral("libvnsrm_scripted.so"));
}

// "Port": a word of port kind, then the port name in 256 UTF-16 units.
QByteArray portItem(std::uint32_t kind, const QString &portName)
{
    QByteArray bytes(516, '\0');
    std::memcpy(bytes.data(), &kind, sizeof kind);
    std::memcpy(bytes.data() + 4, portName.utf16(), std::size_t(portName.size()) * 2);
    return bytes;
}

// The four bytes of `value` in host byte order, the form the scripted manager hands back for
// one-word items such as "DualLM" and "SpoolerStatus".
QByteArray word(std::uint32_t value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

class MainWindowStatusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        Spooler::setSystem(&spooler.spooler());
        PortInfo port;
        port.portName = QStringLiteral("IP_10.0.0.9");
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.address = QStringLiteral("10.0.0.9");
        port.deviceUri = QStringLiteral("socket://10.0.0.9:9100");
        ASSERT_TRUE(spooler.spooler().addPort(port));
        manager.setExtStatus(kComplete);
        manager.setWords({0, 0, 0, 0, 0, 0});
        manager.setFwStatus(0);
        manager.setItem(QStringLiteral("DualLM"), word(0));
        manager.setItem(QStringLiteral("SpoolerStatus"), word(0x8));
    }
    // The spooler member is gone after this fixture, so the system pointer must not outlive it.
    void TearDown() override { Spooler::setSystem(nullptr); }

    // Each window starts on the USB port "USB001". The title and same-address tests rely on that.
    // The short pump lets the events posted while opening run before the checks.
    std::unique_ptr<ToolBoxDialog> open()
    {
        ToolBoxStartInfo info;
        info.printerName = spooler.printer();
        info.portAddress = QStringLiteral("USB001");
        info.portKind = PortKind::Usb;
        auto window = std::make_unique<ToolBoxDialog>(
            info, ToolBoxConnections{true, false, scriptedLibraryPath()});
        window->show();
        pump(20);
        return window;
    }

    test::status::ScriptedStatusManager manager;
    test::status::TestSpooler spooler;
    MessageBoxRecorder boxes;
};

// Opening uses the printer's queue name and mode 8, and subscribes three items with three window
// messages.
TEST_F(MainWindowStatusTest, OpensTheLinkAndSubscribesTheWindow)
{
    auto window = open();
    ASSERT_TRUE(window->isInitialized()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(manager.opened().name, spooler.printer());
    EXPECT_EQ(manager.opened().mode, 8u);
    const auto notifications = manager.notifications();
    EXPECT_EQ(notifications.items, QStringLiteral("CurrentStatus;PrinterName;PortEx"));
    EXPECT_EQ(notifications.messages, (std::vector<std::uint32_t>{1224, 1225, 1226}));
    EXPECT_EQ(window->context().statusLink != nullptr, true);
    EXPECT_EQ(window->pageList()->statusLineText(), text(5489));

    // Closing stops the subscription.
    window.reset();
    EXPECT_EQ(manager.notifications().kills, 1);
}

// A failing open leaves the window uninitialized with one box of text 5561, and exec then returns
// Rejected without waiting for the user.
TEST_F(MainWindowStatusTest, NoManagerForThePrinterTellsAndEnds)
{
    manager.setOpenResult(-1);
    auto window = open();
    EXPECT_FALSE(window->isInitialized());
    EXPECT_EQ(boxes.texts(), QStringList{text(5561)});
    EXPECT_EQ(window->exec(), int(QDialog::Rejected));
}

// The notification is posted, not sent, so the new line is waited for. Status word 2 is copied
// into the context unchanged.
TEST_F(MainWindowStatusTest, StatusNotificationRefreshesTheStatusLine)
{
    auto window = open();
    manager.setWords({0, 0, 0x8000, 0, 0, 0}); // a cover open
    postMessage(window->handle(), WM_TB_STATUS_READ);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->statusLineText() == text(5511); }));
    EXPECT_EQ(window->context().status[2].load(), 0x8000u);

    manager.setExtStatus(0); // the monitor lost its data: "Unknown"
    postMessage(window->handle(), WM_TB_STATUS_READ);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->statusLineText() == text(5514); }));
}

// Data that stays complete gives no new notification here, so the window has to read the status
// again by itself while it shows "Unknown".
TEST_F(MainWindowStatusTest, UnknownStatusIsReadAgainWithoutANotification)
{
    auto window = open();
    ASSERT_EQ(window->pageList()->statusLineText(), text(5489));
    // The monitor went away during a read; the one that came back knows the printer as before,
    // so no change is ever notified.
    manager.setExtStatus(0);
    postMessage(window->handle(), WM_TB_STATUS_READ);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->statusLineText() == text(5514); }));
    manager.setExtStatus(kComplete);
    EXPECT_TRUE(waitFor([&] { return window->pageList()->statusLineText() == text(5489); }))
        << "the status line stays \"Unknown\"";
}

// Under the virtual clock the window's one-second wait after a port change is only recorded, not
// slept. Port kind 1 makes the port TCP/IP. The address comes from the spooler's port, the cached
// serial number is dropped and a stop is requested, and the network entry is appended at the end
// of the maintenance tab.
TEST_F(MainWindowStatusTest, PortChangeToTcpIpOffersTheNetworkSettings)
{
    auto window = open();
    ASSERT_TRUE(window->requestTab(1));
    ASSERT_FALSE(window->pageList()->entryTexts().contains(text(5008)));
    window->context().infoCache.setValue(slot::SerialNumber, QStringLiteral("VN1"));

    VirtualClock clock;
    ScopedSystemClock useClock(clock);
    manager.setItem(QStringLiteral("Port"), portItem(1, QStringLiteral("IP_10.0.0.9")));
    sendMessage(window->handle(), WM_TB_PORT_CHANGED);

    EXPECT_EQ(clock.sleeps(), std::vector<Milliseconds>{Milliseconds(1000)});
    EXPECT_EQ(window->context().portAddress, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(window->windowTitle(), spooler.printer() + QStringLiteral(" - 10.0.0.9"));
    EXPECT_EQ(window->context().portKind, PortKind::TcpIp);
    EXPECT_TRUE(window->context().infoCache.isEmpty(slot::SerialNumber));
    EXPECT_EQ(window->context().stopRequested, 1);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->entryTexts().contains(text(5008)); }));
    EXPECT_EQ(window->pageList()->entryTexts().last(), text(5008));

    // Back to the USB port: the entry goes again.
    manager.setItem(QStringLiteral("Port"), portItem(2, QStringLiteral("USB001")));
    sendMessage(window->handle(), WM_TB_PORT_CHANGED);
    EXPECT_EQ(window->context().portKind, PortKind::Usb);
    ASSERT_TRUE(waitFor([&] { return !window->pageList()->entryTexts().contains(text(5008)); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
}

// "USB001" is the address the window was opened with, so the change is ignored: the cached serial
// number survives and no stop is requested.
TEST_F(MainWindowStatusTest, SamePortAddressChangesNothing)
{
    auto window = open();
    VirtualClock clock;
    ScopedSystemClock useClock(clock);
    window->context().infoCache.setValue(slot::SerialNumber, QStringLiteral("VN1"));
    manager.setItem(QStringLiteral("Port"), portItem(2, QStringLiteral("USB001")));
    sendMessage(window->handle(), WM_TB_PORT_CHANGED);
    // The same address text: nothing is read again.
    EXPECT_EQ(window->context().infoCache.value(slot::SerialNumber), QStringLiteral("VN1"));
    EXPECT_EQ(window->context().stopRequested, 0);
}

// The printer counts as usable when the data is complete, or when a dual link is set and the
// spooler status is 0x8. Any other combination closes the window without a box. For example, the
// second case has no dual link and incomplete data (0x3), so the window closes and `closing`
// becomes 1.
TEST_F(MainWindowStatusTest, PrinterNoLongerUsableAfterAPortChangeClosesTheProgram)
{
    struct Case
    {
        std::uint32_t dualLm;
        std::uint32_t ext;
        std::uint32_t spoolerStatus;
        bool usable;
    };
    const Case cases[] = {
        {0x0, 0x7, 0x0, true},  // complete data
        {0x0, 0x3, 0x8, false}, // no dual link: complete data decides
        {0x1, 0x3, 0x8, true},  // dual link and incomplete data: the queue is served
        {0x1, 0x3, 0x0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dualLm << " " << c.ext << " " << c.spoolerStatus);
        // Each case first opens a fresh window on complete data so that it initializes. Only then
        // are the case's items set, before the port change reads them. The window of a case is
        // destroyed at the end of its loop pass.
        manager.setExtStatus(kComplete);
        auto window = open();
        ASSERT_TRUE(window->isInitialized());
        VirtualClock clock;
        ScopedSystemClock useClock(clock);
        manager.setItem(QStringLiteral("DualLM"), word(c.dualLm));
        manager.setExtStatus(c.ext);
        manager.setItem(QStringLiteral("SpoolerStatus"), word(c.spoolerStatus));
        manager.setItem(QStringLiteral("Port"), portItem(1, QStringLiteral("IP_10.0.0.9")));
        sendMessage(window->handle(), WM_TB_PORT_CHANGED);
        EXPECT_EQ(window->isVisible(), c.usable);
        EXPECT_EQ(window->context().closing, c.usable ? 0 : 1);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// The record is a count word followed by one 12-byte entry per bin. The checks follow the send
// without waiting, so the window reads the configuration before sendMessage returns.
TEST_F(MainWindowStatusTest, BinConfigurationIsReadOnRequest)
{
    auto window = open();
    // Two bins: the single-sheet feeder with A4 loaded, tray 1 with Letter and no paper.
    QByteArray record = word(2);
    const unsigned char ssf[12] = {0xD1, 0x07, 0, 0, 9, 0, 0xFE, 0, 0, 0, 0, 0};
    const unsigned char tray[12] = {0x01, 0x00, 0, 0, 1, 0, 0x00, 0, 0, 0, 0, 0};
    record.append(reinterpret_cast<const char *>(ssf), 12);
    record.append(reinterpret_cast<const char *>(tray), 12);
    manager.setItem(QStringLiteral("PrinterBinConfig"), record);
    sendMessage(window->handle(), WM_TB_BIN_CONFIG);
    const auto bins = window->context().binConfig.get();
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0].binId, 2001);
    EXPECT_EQ(bins[0].paperSize, 9);
    EXPECT_EQ(bins[0].status, 0xFE);
    EXPECT_EQ(bins[1].binId, 1);
    EXPECT_EQ(bins[1].paperSize, 1);
}

// The title is the new name followed by the unchanged port address.
TEST_F(MainWindowStatusTest, NewPrinterNameGoesToTheTitle)
{
    auto window = open();
    manager.setPrinterName(QStringLiteral("Varnel CL500 Upstairs"));
    sendMessage(window->handle(), WM_TB_PRINTER_RENAMED);
    EXPECT_EQ(window->context().printerName, QStringLiteral("Varnel CL500 Upstairs"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Varnel CL500 Upstairs - USB001"));
    // Its answer to other instances follows the name.
    EXPECT_NE(sendMessage(window->handle(), WindowMessage{WM_TB_INSTANCE_NAME, 0, 0,
                                                          QStringLiteral("varnel cl500 upstairs")}),
              0);
}

// While the queue can still be opened the request changes nothing. Once the printer is removed the
// window closes quietly, marks `closing`, and clears the main-window handle kept in the context.
TEST_F(MainWindowStatusTest, QueueThatCannotBeOpenedAnyMoreClosesTheProgram)
{
    auto window = open();
    sendMessage(window->handle(), WM_TB_OPEN_QUEUE);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(spooler.removePrinter());
    sendMessage(window->handle(), WM_TB_OPEN_QUEUE);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->context().closing, 1);
    EXPECT_TRUE(window->context().mainWindow.get().isNull());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MainWindowStatusTest, RefreshRequestAsksTheMonitor)
{
    auto window = open();
    // Counted against the value before the post, so refreshes made while opening don't count.
    const int before = manager.refreshes().count;
    postMessage(window->handle(), WM_TB_STATUS_REFRESH);
    ASSERT_TRUE(waitFor([&] { return manager.refreshes().count == before + 1; }));
    EXPECT_EQ(
        manager.refreshes().items,
        QStringLiteral("CurrentStatus;PrinterDisplay;ServiceTag;DisplayLang;PrinterBinConfig"));
}

// The relay accepts requests but never answers, so the session keeps polling with
// "ToolBoxUstatusRead". At least two reads show the poll loop is running, and no End has been sent
// yet.
TEST_F(MainWindowStatusTest, ClosingWaitsForARunningRelaySessionBeforeTheLinkGoes)
{
    manager.setFwStatus(4100);
    manager.setRelayResult(VNSRM_OK); // the relay takes every request; no answer ever comes
    auto window = open();
    ASSERT_TRUE(window->isInitialized());
    RecordingWindow page;
    PageExchange fields;
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::SessionSend;
    request.commands = QStringLiteral("@PJL INFO IWADEVICE\r\n");
    ASSERT_TRUE(
        PjlExchange(ExchangeTarget{page.handle(), nullptr, &window->context(), &fields}, request));
    // The session is open: its job went out and it polls for the answer.
    ASSERT_TRUE(
        waitFor([&] { return manager.relayCalls("ToolBoxUstatusRead").count >= 2; }, 10000));
    ASSERT_EQ(manager.relayCalls("ToolBoxUstatusEnd").count, 0);

    window->close(); // the exit question is answered OK
    window.reset();

    // The session's worker had ended before the window was gone, and it ended its relay on
    // the open link.
    EXPECT_TRUE(WaitForSessionWorkers(Milliseconds(0)));
    // After the window is gone no session worker remains. Exactly one End reached the manager
    // while the link was still open, and the link was closed exactly once.
    const auto end = manager.relayCalls("ToolBoxUstatusEnd");
    EXPECT_EQ(end.count, 1);
    EXPECT_EQ(end.closesAtLast, 0);
    EXPECT_EQ(manager.opened().closes, 1);
}

} // namespace
} // namespace vn
