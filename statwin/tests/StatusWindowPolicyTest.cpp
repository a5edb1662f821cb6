// The window's pop-up policy and toner alert against the scripted status manager: the window
// pops up and closes by itself as the user's settings say, and warns once about low toner.
// With VN_STATWIN_TOUR_DIR set, it also writes a picture of every panel mode and of the alert.

#include "platform/Registry.h"
#include "statwin/pictures/StatusWindowPictures.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace vn::statwin::test {
namespace {

constexpr std::uint32_t kWmCommand = 0x0111;
// Put into USER for each test. Job owners in the queue items are matched against it.
const char *const kUser = "alice";

// A library handle is the widget's own address, so a plain cast turns it back into the QWidget.
QWidget *widget(VNSW_HWND window)
{
    return reinterpret_cast<QWidget *>(window);
}

// Searches every descendant, not only direct children, and returns the first whose vnDialogId
// matches, or nullptr. Widgets without the property read as 0.
QWidget *panel(VNSW_HWND window, int dialogId)
{
    for (QWidget *child : widget(window)->findChildren<QWidget *>())
        if (child->property("vnDialogId").toInt() == dialogId)
            return child;
    return nullptr;
}

// Finds a control by its object name ctl<id> among the host's direct children only, so a control
// with the same ID in a nested panel is not taken. A null host gives nullptr instead of crashing.
template<typename T = QWidget>
T *control(QWidget *host, int controlId)
{
    return host ? host->findChild<T *>(QStringLiteral("ctl%1").arg(controlId),
                                       Qt::FindDirectChildrenOnly)
                : nullptr;
}

// A queue item with one job record per owner.
std::string queueItem(const QStringList &owners)
{
    // Layout: a 4-byte count, then one 580-byte record per owner with the UTF-16 name at byte 512
    // of the record. For two owners the item is 4 + 2 × 580 = 1164 bytes and the second name
    // starts at 4 + 580 + 512 = 1096. No owners give just a zero count.
    const auto count = static_cast<std::uint32_t>(owners.size());
    std::string bytes(4 + 580 * owners.size(), '\0');
    std::memcpy(bytes.data(), &count, 4);
    for (qsizetype i = 0; i < owners.size(); ++i)
        std::memcpy(bytes.data() + 4 + 580 * i + 512, owners[i].utf16(),
                    static_cast<std::size_t>(owners[i].size()) * 2);
    return bytes;
}

// One byte per colour in the order yellow, magenta, cyan, black. The tests change only the last.
std::string tonerLevels(std::uint8_t yellow, std::uint8_t magenta, std::uint8_t cyan,
                        std::uint8_t black)
{
    const char bytes[4] = {char(yellow), char(magenta), char(cyan), char(black)};
    return std::string(bytes, 4);
}

// "PrinterBinConfig" with tray 1 (its paper status given) and a loaded SSF.
std::string binConfig(std::uint8_t tray1)
{
    // 28 zeroed bytes. The header's first byte is 2, followed by two 12-byte entries, each with
    // its ID at its start and its paper status 6 bytes in.
    std::string bytes(4 + 12 * 2, '\0');
    bytes[0] = 2;
    bytes[4] = 1; // tray 1
    bytes[4 + 6] = char(tray1);
    // The second entry's ID 2001 is stored low byte first.
    bytes[16] = char(2001 & 0xFF); // SSF
    bytes[17] = char(2001 >> 8);
    // The SSF's status is 254, which the tray lines show as Ready.
    bytes[16 + 6] = char(254);
    return bytes;
}

// Change messages the window's procedure takes for the named items. changed() hands them over
// directly.
constexpr std::uint32_t kMsgSpoolerQueue = 1027;
constexpr std::uint32_t kMsgPrinterQueue = 1030;
constexpr std::uint32_t kMsgPrinterBinConfig = 1031;
constexpr std::uint32_t kMsgCurrentStatus = 1035;
constexpr std::uint32_t kMsgTonerRemain = 1038;
constexpr std::uint32_t kCoverOpen = 0x8000; // third word: code 8, an error
constexpr std::uint32_t kReady = 0x1;

class StatusWindowPolicyTest : public ::testing::Test
{
protected:
    // Once per suite: the library is pointed at the scripted spooler, and an application exists
    // before any widget is made.
    static void SetUpTestSuite()
    {
        useTestSpooler();
        ensureApplication();
    }

    void SetUp() override
    {
        // Saved so TearDown can restore it. qgetenv gives a null array when USER was unset.
        m_userBefore = qgetenv("USER");
        qputenv("USER", kUser);
        // A fresh host for each test. Without the loaded library nothing below can run, so the
        // test stops.
        m_host = std::make_unique<StatusWindowHost>();
        ASSERT_TRUE(m_host->loaded());
        preparePrinter();
    }

    // A ready printer on a local port with plenty of toner and no jobs; no stored settings.
    void preparePrinter()
    {
        // Reset first so items set by an earlier test, or an earlier pass of PanelModePictures, do
        // not carry over.
        m_host->reset();
        m_host->setReadyPrinter();
        m_host->setPort(QStringLiteral("USB001"));
        m_host->setItem("TonerRemain", tonerLevels(80, 80, 80, 80));
        m_host->setItem("ErrSupplies", std::string(4, '\0'));
        m_host->setItem("PrinterQueue", queueItem({}));
        m_host->setItem("SpoolerQueue", queueItem({}));
        // Removes the user's stored settings. Only an access refusal fails; a tree that is already
        // gone is fine.
        ASSERT_TRUE(
            RegistryKey::deleteTree(RegistryHive::CurrentUser, QStringLiteral("Software\\Varnel"))
                .error != RegistryError::AccessDenied);
    }

    void TearDown() override
    {
        // Only a window this test started is destroyed, and destroy must report 0.
        if (m_window) {
            EXPECT_EQ(m_host->destroy(m_window), 0);
        }
        // Widgets removed with deleteLater go only when DeferredDelete events are sent, so they
        // are flushed before the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        // USER is put back exactly, including unset when it was unset before.
        if (m_userBefore.isNull())
            qunsetenv("USER");
        else
            qputenv("USER", m_userBefore);
    }

    void start()
    {
        // error starts at 99 so a value left unwritten cannot pass as 0. The main-window and
        // accelerator outputs are not wanted here.
        VnswWindowPair pair{};
        std::uint32_t error = 99;
        ASSERT_EQ(m_host->initialize("Office C210", &pair, nullptr, nullptr, &error), 0);
        m_window = pair.mainWindow;
        // The alert's handle is kept as a widget for the alert checks.
        m_alert = widget(pair.tonerAlert);
        // The start-up decision is posted; let it run.
        QApplication::processEvents();
    }

    // Writes both values into the shared PSW key, not the printer's own key. Tests call this
    // before start().
    void setPopupSettings(std::uint32_t own, std::uint32_t others)
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::CurrentUser,
                                        QStringLiteral("Software\\Varnel\\Status Monitor\\PSW"),
                                        QStringLiteral("REG_DWORD"), key)
                        .ok());
        ASSERT_TRUE(key.writeDword(QStringLiteral("PopUpCondition"), own).ok());
        ASSERT_TRUE(key.writeDword(QStringLiteral("PopUpConditionEx"), others).ok());
    }

    // Hands the window an item's change message at once, as its procedure gets it, so that
    // every step is seen on its own.
    void changed(std::uint32_t message)
    {
        m_host->mainWndProc(m_window, message, 1);
        QApplication::processEvents();
    }

    // The item is stored before it is announced, so the window reads the new queue. Any name other
    // than PrinterQueue is announced as a spooler queue change.
    void setQueue(const char *item, const QStringList &owners)
    {
        m_host->setItem(item, queueItem(owners));
        changed(std::strcmp(item, "PrinterQueue") == 0 ? kMsgPrinterQueue : kMsgSpoolerQueue);
    }

    // Only the third and sixth status words are set; the rest are zero.
    void setStatus(std::uint32_t thirdWord, std::uint32_t sixthWord = 0)
    {
        m_host->setStatusWords(0, 0, thirdWord, 0, 0, sixthWord);
        changed(kMsgCurrentStatus);
    }

    // The other colours stay at 80, so only black can raise the alert.
    void setBlack(std::uint8_t level)
    {
        m_host->setItem("TonerRemain", tonerLevels(80, 80, 80, level));
        changed(kMsgTonerRemain);
    }

    bool visible() const { return widget(m_window)->isVisible(); }
    // Uses isHidden rather than isVisible, so a panel counts as shown even while the window itself
    // is hidden.
    bool panelShown(int dialogId) const { return !panel(m_window, dialogId)->isHidden(); }

    // Reads CraRemain from the printer's own PSW key. 0xDEAD marks a missing key or value, so it
    // cannot be mistaken for a stored 0.
    std::uint32_t reminder() const
    {
        RegistryKey key;
        std::uint32_t value = 0xDEAD;
        if (!RegistryKey::open(RegistryHive::CurrentUser,
                               QStringLiteral("Software\\Varnel\\Status Monitor\\Office C210\\PSW"),
                               RegistryKey::Access::Read, key) ||
            !key.readDword(QStringLiteral("CraRemain"), value))
            return 0xDEAD;
        return value;
    }

    // Whether the alert's picture is icon `id`.
    bool alertIconIs(int id) const
    {
        // The alert's picture is button 353. Icons are compared as rendered 32×32 images.
        const auto *picture = control<QPushButton>(m_alert, 353);
        return picture && picture->icon().pixmap(32, 32).toImage() ==
                              statusWindowIcon(id).pixmap(32, 32).toImage();
    }

    void dismissAlert(bool doNotRemind)
    {
        // Sets "do not remind" (352) as asked, then clicks Close (8), the path a user takes.
        auto *box = control<QCheckBox>(m_alert, 352);
        ASSERT_NE(box, nullptr);
        box->setChecked(doNotRemind);
        auto *close = control<QPushButton>(m_alert, 8);
        ASSERT_NE(close, nullptr);
        close->click();
    }

    std::unique_ptr<StatusWindowHost> m_host;
    VNSW_HWND m_window = nullptr;
    QWidget *m_alert = nullptr;
    QByteArray m_userBefore;
};

// USER is alice while the job owner is ALICE, and the window still pops up, so owners match
// regardless of case. Own jobs alone do not open it; the error does, and it closes itself once
// either the error or the jobs are gone.
TEST_F(StatusWindowPolicyTest, DefaultsPopUpOnAnErrorWithOwnJobsAndCloseWhenItIsGone)
{
    start();
    ASSERT_FALSE(visible());
    setQueue("PrinterQueue", {QStringLiteral("ALICE")});
    EXPECT_FALSE(visible()) << "own jobs without an error";

    setStatus(kCoverOpen);
    ASSERT_TRUE(visible()) << "error with own jobs";
    EXPECT_FALSE(widget(m_window)->isMinimized());

    setStatus(kReady);
    EXPECT_FALSE(visible()) << "the error is gone";

    // Again, and this time the jobs go.
    setStatus(kCoverOpen);
    ASSERT_TRUE(visible());
    setQueue("PrinterQueue", {});
    EXPECT_FALSE(visible()) << "the jobs are gone";
}

// With default settings, other users' jobs in either queue never open the window, even with an
// error.
TEST_F(StatusWindowPolicyTest, DefaultsNeverPopUpForOthersJobs)
{
    start();
    setQueue("PrinterQueue", {QStringLiteral("bob"), QStringLiteral("carol")});
    setQueue("SpoolerQueue", {QStringLiteral("bob")});
    setStatus(kCoverOpen);
    EXPECT_FALSE(visible());
}

// Closing the window through close(window, 1) does not block later pop-ups. After the error
// clears, the next cover-open opens it again.
TEST_F(StatusWindowPolicyTest, DefaultsPopUpAgainAtTheNextErrorAfterTheUserClosedIt)
{
    start();
    setQueue("PrinterQueue", {QStringLiteral("alice")});
    setStatus(kCoverOpen);
    ASSERT_TRUE(visible());
    EXPECT_EQ(m_host->close(m_window, 1), 0);
    setStatus(kReady);
    EXPECT_FALSE(visible());
    setStatus(kCoverOpen);
    EXPECT_TRUE(visible());
}

TEST_F(StatusWindowPolicyTest, OwnJobPopUpsStaySuppressedUntilTheUserHasNoneLeft)
{
    // With these values a new own job opens the window without any error. After the user closes
    // it, the suppression lasts while alice still has a job anywhere, here in the spooler, and
    // ends only once both queues are empty.
    setPopupSettings(1, 8);
    start();
    setQueue("SpoolerQueue", {QStringLiteral("alice")});
    setQueue("PrinterQueue", {QStringLiteral("alice")});
    ASSERT_TRUE(visible()) << "a new own job";
    EXPECT_EQ(m_host->close(m_window, 1), 0);

    // The printer finishes the job and takes the next from the spooler.
    setQueue("PrinterQueue", {});
    setQueue("PrinterQueue", {QStringLiteral("alice")});
    EXPECT_FALSE(visible()) << "suppressed while the user has jobs";

    setQueue("PrinterQueue", {});
    setQueue("SpoolerQueue", {});
    setQueue("PrinterQueue", {QStringLiteral("alice")});
    EXPECT_TRUE(visible()) << "the first job after none left";
}

TEST_F(StatusWindowPolicyTest, OthersJobPopUpsStaySuppressedUntilNoJobIsLeft)
{
    // Here another user's new job opens the window. After a close, bob's job still in the spooler
    // keeps it suppressed after carol's left the printer, until no job of anyone is left.
    setPopupSettings(4, 1);
    start();
    setQueue("SpoolerQueue", {QStringLiteral("bob")});
    setQueue("PrinterQueue", {QStringLiteral("carol")});
    ASSERT_TRUE(visible()) << "a new job of another user";
    EXPECT_EQ(m_host->close(m_window, 1), 0);

    setQueue("PrinterQueue", {});
    setQueue("PrinterQueue", {QStringLiteral("bob")});
    EXPECT_FALSE(visible()) << "suppressed while any job is left";

    setQueue("PrinterQueue", {});
    setQueue("SpoolerQueue", {});
    setQueue("PrinterQueue", {QStringLiteral("bob")});
    EXPECT_TRUE(visible()) << "the first job after none left";
}

TEST_F(StatusWindowPolicyTest, PopUpMinimizedWithoutAnError)
{
    // With these values an own job opens the window without an error, and minimized.
    setPopupSettings(0x10002, 8);
    start();
    setQueue("PrinterQueue", {QStringLiteral("alice")});
    ASSERT_TRUE(visible());
    EXPECT_TRUE(widget(m_window)->isMinimized());
}

TEST_F(StatusWindowPolicyTest, DeletingJobsShownOnlyWithOwnJobs)
{
    start();
    ASSERT_EQ(m_host->display(m_window, 1), 0);
    // Label 201 on panel 153 carries the status message.
    const auto *message = control<QLabel>(panel(m_window, 153), 201);
    ASSERT_NE(message, nullptr);
    setQueue("PrinterQueue", {QStringLiteral("bob")});
    // The same sixth-word flag reads as plain ready while only bob has jobs, and as deleting once
    // alice has one.
    setStatus(kReady, 0x4);
    EXPECT_EQ(message->text(), QStringLiteral("Ready to print.")) << "no jobs of the user's";

    setQueue("PrinterQueue", {QStringLiteral("alice")});
    setStatus(kReady, 0x6); // a paused job too: the status item changes
    EXPECT_EQ(message->text(), QStringLiteral("Deleting print jobs."));
}

TEST_F(StatusWindowPolicyTest, LowBlackTonerAlertsOnceAndRemembersDoNotRemind)
{
    start();
    ASSERT_EQ(m_host->display(m_window, 1), 0);
    // Nothing is stored before the first alert.
    EXPECT_EQ(reminder(), 0u);
    EXPECT_TRUE(panelShown(154));

    // With the window open, 4 % raises the alert at once and stores the reminder value.
    setBlack(4);
    ASSERT_TRUE(m_alert->isVisible()) << "black at 4 % the first time";
    // Guards the icon checks: if both icons rendered alike, alertIconIs could not tell them apart.
    ASSERT_NE(statusWindowIcon(20002).pixmap(32, 32).toImage(),
              statusWindowIcon(20004).pixmap(32, 32).toImage());
    EXPECT_TRUE(alertIconIs(20004)) << "a toner at its end";
    EXPECT_EQ(reminder(), 0x04000000u);
    EXPECT_TRUE(panelShown(154)) << "mode 1: the guide panel";
    const auto *lowText = control<QLabel>(panel(m_window, 154), 131);
    ASSERT_NE(lowText, nullptr);
    EXPECT_EQ(lowText->text(), QStringLiteral("Your toner is getting low."));

    // Closed without ticking: the same class is due, and the ordering panel shows.
    dismissAlert(false);
    EXPECT_FALSE(m_alert->isVisible());
    EXPECT_TRUE(panelShown(155)) << "mode 2: the ordering panel";
    EXPECT_FALSE(panelShown(154));
    // 3 is in the same class as 4, so nothing new is raised.
    setBlack(3);
    EXPECT_FALSE(m_alert->isVisible()) << "the same class";

    // Any new class brings it back, then "do not remind me".
    setBlack(10);
    // 10 is a different class from 4, so the alert returns, now with the not-yet-empty icon.
    ASSERT_TRUE(m_alert->isVisible()) << "a better class";
    EXPECT_TRUE(alertIconIs(20002)) << "low, not at its end";
    dismissAlert(false);
    setBlack(4);
    ASSERT_TRUE(m_alert->isVisible()) << "worse again";
    dismissAlert(true);
    // Ticking the box stores a value that differs from the unticked one only in its top bit, and
    // the box is cleared for next time.
    EXPECT_EQ(reminder(), 0x84000000u);
    EXPECT_FALSE(control<QCheckBox>(m_alert, 352)->isChecked());
    EXPECT_TRUE(panelShown(154)) << "not reminded: back to the guide panel";
    setBlack(2);
    // With do-not-remind stored, black at 2 raises nothing and leaves the value as it was.
    EXPECT_FALSE(m_alert->isVisible());
    EXPECT_EQ(reminder(), 0x84000000u);

    // A new cartridge forgets it all.
    setBlack(100);
    // 100 % clears the stored value to 0 and empties the low-toner text.
    EXPECT_EQ(reminder(), 0u);
    EXPECT_EQ(lowText->text(), QString());
}

TEST_F(StatusWindowPolicyTest, TallerOrderingPanelKeepsTheWindowOnTheWorkArea)
{
    start();
    ASSERT_EQ(m_host->display(m_window, 1), 0);
    QWidget *main = widget(m_window);
    const QRect area = main->screen()->availableGeometry();
    // Puts the frame's bottom edge exactly on the work area's bottom. QRect::bottom() is top +
    // height − 1, hence the + 1.
    main->move(main->x(), area.bottom() - main->frameGeometry().height() + 1);
    QApplication::processEvents();
    const int heightBefore = main->height();
    setBlack(4);
    dismissAlert(false);
    ASSERT_TRUE(panelShown(155));
    // The ordering panel must make the window grow, or the next check proves nothing. With its
    // bottom already at the edge, the window must then be moved up to stay inside the area.
    ASSERT_GT(main->height(), heightBefore) << "the ordering panel is taller";
    EXPECT_LE(main->frameGeometry().bottom(), area.bottom());
}

TEST_F(StatusWindowPolicyTest, NetworkPrinterNeverShowsTheTonerAlert)
{
    // An IP_ port is a network connection. Black is low from the start and drops further, yet no
    // alert shows, and the panels follow modes 5 and 6.
    m_host->setPort(QStringLiteral("IP_192.168.0.20"));
    m_host->setItem("TonerRemain", tonerLevels(80, 80, 80, 4));
    start();
    ASSERT_EQ(m_host->display(m_window, 1), 0);
    setBlack(3);
    setBlack(2);
    EXPECT_FALSE(m_alert->isVisible());
    EXPECT_TRUE(panelShown(154)) << "mode 5";
    setStatus(kCoverOpen);
    EXPECT_TRUE(panelShown(156)) << "mode 6";
    EXPECT_FALSE(m_alert->isVisible());
}

TEST_F(StatusWindowPolicyTest, TonerChangesWhileHiddenAreRememberedForLater)
{
    // While the window is hidden, low toner neither raises the alert nor stores a reminder. Both
    // happen once display opens it.
    start();
    setBlack(4);
    EXPECT_FALSE(m_alert->isVisible()) << "nothing shows while the window is hidden";
    EXPECT_EQ(reminder(), 0u);
    // Opening the window brings the alert.
    ASSERT_EQ(m_host->display(m_window, 1), 0);
    EXPECT_TRUE(m_alert->isVisible());
    EXPECT_EQ(reminder(), 0x04000000u);
}

TEST_F(StatusWindowPolicyTest, PaperSourceLinesFollowTheTrays)
{
    // Tray 1 is set to 254 before start, so the first reading fills the lines. Tray 2 has no entry
    // and shows NA.
    m_host->setItem("PrinterBinConfig", binConfig(254));
    start();
    QWidget *consumables = panel(m_window, 157);
    const auto text = [&](int id) { return control<QLabel>(consumables, id)->text(); };
    EXPECT_EQ(text(253), QStringLiteral("SSF: Ready"));
    EXPECT_EQ(text(251), QStringLiteral("Tray 1: Ready"));
    EXPECT_EQ(text(252), QStringLiteral("Tray 2: NA"));
    // Tray 1 goes to 0, and announcing the change turns its line to No Paper.
    m_host->setItem("PrinterBinConfig", binConfig(0));
    changed(kMsgPrinterBinConfig);
    EXPECT_EQ(text(251), QStringLiteral("Tray 1: No Paper"));
}

// Every panel mode and the alert, for the eye.
TEST_F(StatusWindowPolicyTest, PanelModePictures)
{
    // Pictures are written only when the folder variable is set; otherwise the test is skipped,
    // not failed.
    const QString folder = qEnvironmentVariable("VN_STATWIN_TOUR_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VN_STATWIN_TOUR_DIR not set";
    QDir().mkpath(folder);
    struct Mode
    {
        int mode;
        const char *port;
        std::uint32_t status;
        std::uint8_t black;
        bool dismiss;
        int middlePanel;
    };
    // Each row gives the mode number, port, third status word, black level, whether the alert is
    // closed without ticking, and the panel expected in the middle.
    const Mode modes[] = {
        {0, "USB001", kReady, 80, false, 154},         {1, "USB001", kReady, 4, false, 154},
        {2, "USB001", kReady, 4, true, 155},           {3, "USB001", kCoverOpen, 80, false, 156},
        {4, "USB001", kCoverOpen, 4, false, 156},      {5, "IP_10.0.0.5", kReady, 4, false, 154},
        {6, "IP_10.0.0.5", kCoverOpen, 4, false, 156},
    };
    for (const Mode &m : modes) {
        // Each mode starts from a clean printer and clean settings, so a stored reminder from the
        // previous mode cannot change the panels.
        preparePrinter();
        m_host->setPort(QString::fromLatin1(m.port));
        m_host->setStatusWords(0, 0, m.status, 0);
        m_host->setWord("ErrCoverOpen", 1);
        // Tray 1 without paper, so the consumables tab shows a No Paper line.
        m_host->setItem("PrinterBinConfig", binConfig(0));
        m_host->setItem("TonerRemain", tonerLevels(80, 80, 80, m.black));
        // start() comes after every item is set, so the window's first read sees this mode's
        // state. display then opens the window, which raises the alert in the low-toner local-port
        // modes.
        start();
        ASSERT_EQ(m_host->display(m_window, 1), 0);
        if (m.dismiss)
            dismissAlert(false);
        QApplication::processEvents();
        EXPECT_TRUE(panelShown(m.middlePanel)) << "mode " << m.mode;
        const QString path =
            QDir(folder).filePath(QStringLiteral("statwin-mode-%1.png").arg(m.mode));
        EXPECT_TRUE(widget(m_window)->grab().save(path)) << path.toStdString();
        // Mode 0 also captures the consumables tab, tab index 1.
        if (m.mode == 0) {
            auto *tabs = widget(m_window)->findChild<QTabWidget *>();
            ASSERT_NE(tabs, nullptr);
            tabs->setCurrentIndex(1);
            EXPECT_TRUE(widget(m_window)->grab().save(
                QDir(folder).filePath(QStringLiteral("statwin-consumables.png"))));
        }
        // Mode 1 has the alert shown but not yet closed, so its picture is taken here.
        if (m.mode == 1) {
            ASSERT_TRUE(m_alert->isVisible());
            EXPECT_TRUE(m_alert->grab().save(
                QDir(folder).filePath(QStringLiteral("statwin-toner-alert-mode-1.png"))));
        }
        // Destroyed here, and m_window cleared, so TearDown does not destroy it a second time.
        EXPECT_EQ(m_host->destroy(m_window), 0);
        m_window = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace
} // namespace vn::statwin::test
