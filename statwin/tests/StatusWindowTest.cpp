/*
 * Drives the status window library through StatusWindowHost, which loads it and scripts the status
 * manager and spooler behind it. Each test starts from a ready printer with no stored user
 * settings. It calls initialize for the main window and toner alert handles, then acts through the
 * exported display, close, destroy and window procedures, or through item changes the host
 * announces. The checks cover result codes for bad or refused start-ups, the hidden start and its
 * subscription, F5 refreshes guarded by a named polling mutex, and status and recovery texts. They
 * also cover saved positions, stale handles, layout, the exported status table, focus, and the
 * window closing when status or authority is lost.
 */
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace vn::statwin::test {
namespace {

// The message used to deliver accelerator and button commands to the window procedures.
constexpr std::uint32_t kWmCommand = 0x0111;

QWidget *widget(VNSW_HWND window)
{
    return reinterpret_cast<QWidget *>(window);
}

// First descendant at any depth whose vnDialogId equals the given ID, or nullptr.
QWidget *panel(VNSW_HWND window, int dialogId)
{
    for (QWidget *child : widget(window)->findChildren<QWidget *>())
        if (child->property("vnDialogId").toInt() == dialogId)
            return child;
    return nullptr;
}

// Looks the panel up first, then the ctl<id> control directly inside it. A missing panel or
// control gives nullptr.
template<typename T = QWidget>
T *control(VNSW_HWND window, int dialogId, int controlId)
{
    QWidget *host = panel(window, dialogId);
    return host ? host->findChild<T *>(QStringLiteral("ctl%1").arg(controlId),
                                       Qt::FindDirectChildrenOnly)
                : nullptr;
}

// The status message is label 201 of panel 153. An empty string when it is absent lets waitFor
// keep polling instead of crashing.
QString messageText(VNSW_HWND window)
{
    const auto *label = control<QLabel>(window, 153, 201);
    return label ? label->text() : QString();
}

class StatusWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        useTestSpooler();
        ensureApplication();
    }

    void SetUp() override
    {
        m_host = std::make_unique<StatusWindowHost>();
        ASSERT_TRUE(m_host->loaded());
        m_host->setReadyPrinter();
        // Clears saved positions, so no test opens where an earlier one left its window.
        ASSERT_TRUE(
            RegistryKey::deleteTree(RegistryHive::CurrentUser, QStringLiteral("Software\\Varnel"))
                .error != RegistryError::AccessDenied);
    }

    void TearDown() override
    {
        // Tests that destroy their own window clear m_pair, so this does not destroy it twice.
        if (m_pair.mainWindow) {
            EXPECT_EQ(m_host->destroy(m_pair.mainWindow), 0);
        }
        // The windows go for good, as in a host's event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    VNSW_HWND start(const char *printer = "Office C210")
    {
        // error starts at 99 and must come back as 0, which shows initialize wrote it.
        std::uint32_t error = 99;
        const VnswAcceleratorTable *accelerators = nullptr;
        const std::int32_t result =
            m_host->initialize(printer, &m_pair, &m_main, &accelerators, &error);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, 0u);
        m_accelerators = accelerators;
        return m_pair.mainWindow;
    }

    // Delivers a key press the way a host translates it through the accelerator table.
    bool pressKey(VNSW_HWND window, int key)
    {
        // Only an entry without modifiers matches, and its command goes to the main procedure.
        // false means there is no table or no entry for the key.
        if (!m_accelerators)
            return false;
        for (std::uint32_t i = 0; i < m_accelerators->count; ++i) {
            const VnswAccelerator &entry = m_accelerators->entries[i];
            if (entry.key == static_cast<std::uint32_t>(key) && entry.modifiers == 0) {
                m_host->mainWndProc(window, kWmCommand, entry.command);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<StatusWindowHost> m_host;
    VnswWindowPair m_pair{};
    VNSW_HWND m_main = nullptr;
    const VnswAcceleratorTable *m_accelerators = nullptr;
};

// Counts top-level widgets, so a failed start can be shown to have created none.
int topLevelWindows()
{
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

TEST_F(StatusWindowTest, DisabledCreatesNothing)
{
    const int before = topLevelWindows();
    VnswWindowPair pair{};
    // The extra trailing 0 gives result 1 with no handle, no new widget, and a manager that is
    // never opened.
    EXPECT_EQ(m_host->initialize("Office C210", &pair, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(pair.mainWindow, nullptr);
    EXPECT_EQ(topLevelWindows(), before);
    int opens = -1, closes = -1;
    // Only opens is checked here.
    m_host->control<int (*)(int *, int *)>("ScriptManager")(&opens, &closes);
    EXPECT_EQ(opens, 0);
}

TEST_F(StatusWindowTest, NullWindowPairReportsErrorTwo)
{
    const int before = topLevelWindows();
    std::uint32_t error = 0;
    // Without a window pair the result is still 0, but the error output says 2 and no window is
    // made.
    EXPECT_EQ(m_host->initialize("Office C210", nullptr, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, 2u);
    EXPECT_EQ(topLevelWindows(), before);
}

TEST_F(StatusWindowTest, NullPrinterNameAndNullWindowsFail)
{
    VnswWindowPair pair{};
    // A null printer name and null handles are each refused with 1.
    EXPECT_EQ(m_host->initialize(nullptr, &pair), 1);
    EXPECT_EQ(m_host->display(nullptr, 1), 1);
    EXPECT_EQ(m_host->close(nullptr, 1), 1);
    EXPECT_EQ(m_host->destroy(nullptr), 1);
}

TEST_F(StatusWindowTest, ManagerThatCannotOpenGivesSixteen)
{
    // The scripted manager fails its open with -1, which initialize reports as 16.
    m_host->control<void (*)(std::int32_t)>("ScriptSetOpenResult")(-1);
    VnswWindowPair pair{};
    EXPECT_EQ(m_host->initialize("Office C210", &pair), 16);
    EXPECT_EQ(pair.mainWindow, nullptr);
}

TEST(StatusWindowLibraryTest, LibraryWithoutUpdatePrinterStatusGivesEight)
{
    // A separate host loads the noupdate library. initialize reports 8 and makes no window.
    StatusWindowHost host("noupdate");
    ASSERT_TRUE(host.loaded());
    VnswWindowPair pair{};
    EXPECT_EQ(host.initialize("Office C210", &pair), 8);
    EXPECT_EQ(pair.mainWindow, nullptr);
}

TEST_F(StatusWindowTest, StartsHiddenTitledWithItsPanelsAndSubscribed)
{
    VNSW_HWND window = start("Office C210");
    ASSERT_NE(window, nullptr);
    // The main-window output receives the same handle as the pair.
    EXPECT_EQ(m_main, window);
    ASSERT_NE(m_pair.tonerAlert, nullptr);
    EXPECT_FALSE(widget(window)->isVisible());
    EXPECT_FALSE(widget(m_pair.tonerAlert)->isVisible());
    EXPECT_EQ(widget(window)->windowTitle(), QStringLiteral("Printer Status for Office C210"));
    EXPECT_EQ(widget(m_pair.tonerAlert)->windowTitle(), QStringLiteral("Office C210"));
    // Every panel exists from the start, whether shown or not.
    for (int dialog : {151, 153, 154, 155, 156, 157, 158})
        EXPECT_NE(panel(window, dialog), nullptr) << dialog;
    const auto *tab = widget(window)->findChild<QTabWidget *>();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->tabText(0), QStringLiteral("Status"));
    EXPECT_EQ(tab->tabText(1), QStringLiteral("Consumables"));
    EXPECT_EQ(messageText(window), QStringLiteral("Ready to print."));

    ASSERT_NE(m_accelerators, nullptr);
    EXPECT_EQ(m_accelerators->id, 111u);

    char names[1024] = {};
    std::uint32_t messages[32] = {};
    int kills = 0;
    // The names come back as one ';'-separated string with a message number per name. The numbers
    // are not contiguous: index 13 is 1038 but index 14 is 1041.
    const int count =
        m_host->control<int (*)(char *, std::uint32_t, std::uint32_t *, std::uint32_t, int *)>(
            "ScriptSubscription")(names, sizeof names, messages, 32, &kills);
    ASSERT_EQ(count, 26);
    EXPECT_EQ(QString::fromLatin1(names).split(u';').size(), 26);
    EXPECT_TRUE(QString::fromLatin1(names).startsWith(QStringLiteral("Port;PrinterExtStatus;")));
    EXPECT_EQ(messages[0], 1025u);
    EXPECT_EQ(messages[13], 1038u);
    EXPECT_EQ(messages[14], 1041u);
    EXPECT_EQ(messages[25], 1053u);
    int opens = 0, closes = 0;
    EXPECT_EQ(m_host->control<int (*)(int *, int *)>("ScriptManager")(&opens, &closes), 3);
}

TEST_F(StatusWindowTest, PortDecidesTheConnectionStateAndTheOrderingButton)
{
    struct Case
    {
        const char *port;
        bool orderingShown;
    };
    // Only the exact spelling USB001 shows the ordering button. Lowercase usb001 hides it just as
    // the network port does, yet every port still lets the window open.
    for (const Case c : {Case{"USB001", true}, Case{"IP_10.0.0.5", false}, Case{"usb001", false}}) {
        m_host->setPort(QString::fromLatin1(c.port));
        VNSW_HWND window = start();
        ASSERT_NE(window, nullptr);
        const auto *order = control<QPushButton>(window, 157, 135);
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(!order->isHidden(), c.orderingShown) << c.port;
        // A usable state lets the user open the window.
        EXPECT_EQ(m_host->display(window, 1), 0);
        EXPECT_TRUE(widget(window)->isVisible()) << c.port;
        // m_pair is cleared after each destroy, so neither the next pass nor TearDown touches a
        // window that is gone.
        EXPECT_EQ(m_host->destroy(window), 0);
        m_pair = {};
    }
}

TEST_F(StatusWindowTest, WithoutUsableStatusTheWindowDoesNotOpen)
{
    // With PrinterExtStatus at 0x1, display still returns 0 but the window stays hidden.
    m_host->setWord("PrinterExtStatus", 0x1);
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    EXPECT_FALSE(widget(window)->isVisible());
}

TEST_F(StatusWindowTest, F5RefreshesOnceUntilTheRefreshIsDone)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    std::string items;
    // The first F5 starts one refresh of exactly these five items, in this order.
    EXPECT_EQ(m_host->refreshes(&items), 1);
    EXPECT_EQ(items, "PrinterExtStatus;CurrentStatus;ServiceTag;DisplayLang;SpoolerStatus");
    // While that one is outstanding, a second F5 adds nothing.
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    EXPECT_EQ(m_host->refreshes(), 1) << "a second refresh while one is outstanding";

    // The refresh ends: the request is released, the mutex freed, and F5 works again.
    m_host->setStatusWords(0, 0, 0x8000, 0);
    m_host->setWord("ErrHWError", (77u << 16) | 300u);
    // completeRefreshes reports one finished request. Its release and the window's re-read follow
    // later, so both are polled with waitFor.
    EXPECT_EQ(m_host->completeRefreshes(), 1);
    int released = 0;
    EXPECT_TRUE(waitFor([&] {
        m_host->refreshes(nullptr, &released);
        return released == 1;
    }));
    // ... and the re-read shows the new status.
    EXPECT_TRUE(waitFor([&] {
        return messageText(window).startsWith(QStringLiteral("The Front Cover"));
    })) << messageText(window).toStdString();
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    EXPECT_EQ(m_host->refreshes(), 2);
}

TEST_F(StatusWindowTest, RefreshIsSkippedWhileAnotherHolderHasThePollingMutex)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    // Another holder takes the polling mutex with a zero wait. While it holds the mutex, F5 starts
    // no refresh; after unlock it does.
    NamedMutex other;
    ASSERT_TRUE(other.create(QStringLiteral("VNPSP:PollingMutex")));
    ASSERT_EQ(other.tryLock(Milliseconds(0)), WaitResult::Signaled);
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    EXPECT_EQ(m_host->refreshes(), 0);
    other.unlock();
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    EXPECT_EQ(m_host->refreshes(), 1);
}

TEST_F(StatusWindowTest, RefusedRefreshFreesTheMutexAtOnce)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    // The script refuses the next request. Right after the press a zero-wait lock succeeds, so the
    // mutex was freed at once, and because nothing is outstanding the second press is counted too.
    m_host->control<void (*)(int)>("ScriptRefuseRefresh")(1);
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    NamedMutex other;
    ASSERT_TRUE(other.create(QStringLiteral("VNPSP:PollingMutex")));
    EXPECT_EQ(other.tryLock(Milliseconds(0)), WaitResult::Signaled);
    other.unlock();
    ASSERT_TRUE(pressKey(window, Qt::Key_F5));
    EXPECT_EQ(m_host->refreshes(), 2) << "not outstanding after a refusal";
}

TEST_F(StatusWindowTest, StatusChangeShowsTheNewMessageAndRecovery)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    m_host->setStatusWords(0, 0, 0x10000, 0);
    // (77 << 16) | 104 is 5046376, and the message ends in 077-104: the high half shows as 077,
    // the low half as 104.
    m_host->setWord("ErrHWError", (77u << 16) | 104u);
    m_host->setWord("ErrHWErrorDetail", 0);
    ASSERT_TRUE(m_host->notify("CurrentStatus"));
    ASSERT_TRUE(
        waitFor([&] { return messageText(window).startsWith(QStringLiteral("Paper Jam")); }));
    EXPECT_EQ(messageText(window),
              QStringLiteral("Paper Jam has occurred at the Output Tray.\n077-104"));
    const auto *recovery = control<QLabel>(window, 156, 211);
    ASSERT_NE(recovery, nullptr);
    EXPECT_FALSE(recovery->isHidden());
    EXPECT_TRUE(recovery->text().startsWith(QStringLiteral("CAUTION: The Fuser is hot.\nPush")));

    // Back to ready: the recovery texts go.
    m_host->setStatusWords(0, 0, 0x1, 0);
    ASSERT_TRUE(m_host->notify("CurrentStatus"));
    ASSERT_TRUE(waitFor([&] { return messageText(window) == QStringLiteral("Ready to print."); }));
    EXPECT_TRUE(recovery->isHidden());
}

TEST_F(StatusWindowTest, ShowCloseAndPositionSaving)
{
    // The backslash in this name becomes a comma in the key opened below.
    VNSW_HWND window = start("Lab\\C210");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    ASSERT_TRUE(widget(window)->isVisible());
    widget(window)->move(40, 50);
    QApplication::processEvents();
    // close() stores the window's position under PSWPosX and PSWPosY.
    EXPECT_EQ(m_host->close(window, 1), 0);
    EXPECT_FALSE(widget(window)->isVisible());

    RegistryKey key;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::CurrentUser,
                                  QStringLiteral("Software\\Varnel\\Status Monitor\\Lab,C210\\PSW"),
                                  RegistryKey::Access::Read, key)
                    .ok());
    std::uint32_t x = 0, y = 0;
    ASSERT_TRUE(key.readDword(QStringLiteral("PSWPosX"), x).ok());
    ASSERT_TRUE(key.readDword(QStringLiteral("PSWPosY"), y).ok());
    EXPECT_EQ(QPoint(int(x), int(y)), widget(window)->pos());

    // A new window of the same printer opens where the last one was.
    const QPoint saved = widget(window)->pos();
    // The first window is destroyed and m_pair cleared before a new one for the same printer is
    // started.
    EXPECT_EQ(m_host->destroy(window), 0);
    m_pair = {};
    window = start("Lab\\C210");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    EXPECT_EQ(widget(window)->pos(), saved);
}

TEST_F(StatusWindowTest, DestroyEndsTheSubscriptionAndClosesTheManager)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->destroy(window), 0);
    m_pair = {};
    QApplication::processEvents();
    // Small buffers suffice, since only the kill count is read here.
    char names[16] = {};
    std::uint32_t messages[1] = {};
    int kills = 0;
    m_host->control<int (*)(char *, std::uint32_t, std::uint32_t *, std::uint32_t, int *)>(
        "ScriptSubscription")(names, sizeof names, messages, 1, &kills);
    // Destroy ended the subscription and closed the manager it had opened, each exactly once.
    EXPECT_EQ(kills, 1);
    int opens = 0, closes = 0;
    m_host->control<int (*)(int *, int *)>("ScriptManager")(&opens, &closes);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 1);

    // A handle of a window that is gone is refused, not followed.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the deferred deletion the stale handle gives 1 from display and destroy, 0 from both
    // procedures, and starts no refresh.
    EXPECT_EQ(m_host->display(window, 1), 1);
    EXPECT_EQ(m_host->destroy(window), 1);
    EXPECT_EQ(m_host->mainWndProc(window, kWmCommand, 301), 0);
    EXPECT_EQ(m_host->exported<VNSW_WNDPROC>("BtnDlgProc")(window, kWmCommand, 301, 0), 0);
    EXPECT_EQ(m_host->refreshes(), 0);
}

TEST_F(StatusWindowTest, PanelProceduresHandTheirCommandsToTheWindow)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    // A panel's widget address serves as its handle, the same cast used for windows.
    auto *buttons = reinterpret_cast<VNSW_HWND>(panel(window, 158));
    ASSERT_NE(buttons, nullptr);
    // Command 301 sent to the button panel's procedure is passed up to the window and starts a
    // refresh.
    m_host->exported<VNSW_WNDPROC>("BtnDlgProc")(buttons, kWmCommand, 301, 0);
    EXPECT_EQ(m_host->refreshes(), 1);
    // The alert's Close hides it.
    widget(m_pair.tonerAlert)->show();
    // The alert is shown by hand first, so hiding it through command 8 can be seen.
    m_host->exported<VNSW_WNDPROC>("TonerAlertDlgProc")(m_pair.tonerAlert, kWmCommand, 8, 0);
    EXPECT_FALSE(widget(m_pair.tonerAlert)->isVisible());
}

TEST_F(StatusWindowTest, ControlsLieInsideTheirPanelsAndPanelsInsideTheWindow)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    QWidget *main = widget(window);
    // Both tabs are checked, since each shows different panels. Hidden panels are skipped.
    for (int tab : {0, 1}) {
        main->findChild<QTabWidget *>()->setCurrentIndex(tab);
        for (int dialog : {153, 154, 155, 156, 157, 158}) {
            QWidget *host = panel(window, dialog);
            ASSERT_NE(host, nullptr);
            if (host->isHidden())
                continue;
            // The panel's rectangle is mapped into window coordinates before the containment
            // check.
            const QRect inWindow(host->mapTo(main, QPoint(0, 0)), host->size());
            EXPECT_TRUE(main->rect().contains(inWindow)) << "panel " << dialog << " tab " << tab;
            // Only direct children are checked, since their geometry is in the panel's own
            // coordinates.
            for (QWidget *child : host->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(host->rect().contains(child->geometry()))
                    << "panel " << dialog << " " << child->objectName().toStdString();
        }
    }
}

TEST_F(StatusWindowTest, StatusTableHandedToTheHost)
{
    void *module = nullptr;
    const VnswStatusCodeEntry *table = nullptr;
    std::uint32_t count = 0;
    // reserved starts at 7 and must come back cleared to 0.
    std::uint32_t reserved = 7;
    EXPECT_EQ(m_host->exported<decltype(&GetPSWStatusTable)>("GetPSWStatusTable")(
                  &module, &table, &count, &reserved),
              0);
    EXPECT_NE(module, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 38u);
    EXPECT_EQ(reserved, 0u);
    // Read through the raw layout, as a host in another language would.
    const auto *bytes = reinterpret_cast<const unsigned char *>(table);
    // Rows are 56 bytes, and fields are read at fixed offsets within a row; row 8, for example,
    // begins at 8 × 56 = 448.
    const auto at = [&](int row, int offset) { return bytes + row * 56 + offset; };
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t *>(at(8, 0)), 8);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t *>(at(8, 4)), 0x8000u);
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t *>(at(8, 8)), 3);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t *>(at(8, 12)), 1u);
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t *>(at(35, 16)), 2144);
    EXPECT_EQ(*reinterpret_cast<const std::uint16_t *>(at(35, 32)), 3);
    // Offset 24 of a row holds a pointer to its detail array. The second detail carries the code
    // text and message ID checked below.
    const auto *details = *reinterpret_cast<const VnswErrorDetail *const *>(at(8, 24));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(QString::fromUtf16(details[1].code), QStringLiteral("077-301"));
    EXPECT_EQ(details[1].messageId, 2011u);
}

} // namespace
} // namespace vn::statwin::test

namespace vn::statwin::test {
namespace {

TEST_F(StatusWindowTest, FocusIsRememberedAndCloseIsTheDefault)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    QWidget *main = widget(window);
    // Activation is asynchronous, so each change is awaited with waitFor.
    main->activateWindow();
    ASSERT_TRUE(waitFor([&] { return main->isActiveWindow(); }));
    auto *close = control<QPushButton>(window, 158, 8);
    auto *refresh = control<QPushButton>(window, 158, 301);
    ASSERT_NE(close, nullptr);
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(waitFor([&] { return close->hasFocus(); })) << "Close by default";

    // Focus moves to Refresh, then another window takes activation and gives it back. The window
    // must restore Refresh, not Close.
    refresh->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }));
    main->activateWindow();
    ASSERT_TRUE(waitFor([&] { return main->isActiveWindow(); }));
    EXPECT_TRUE(waitFor([&] { return refresh->hasFocus(); })) << "the remembered button";

    // Closing forgets it: the window comes back with Close as its focus.
    EXPECT_EQ(m_host->close(window, 1), 0);
    // Read from focusWidget directly, since the window is hidden and no longer active.
    EXPECT_EQ(main->focusWidget(), close);
}

} // namespace
} // namespace vn::statwin::test

namespace vn::statwin::test {
namespace {

TEST_F(StatusWindowTest, LosingTheStatusClosesTheWindow)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    ASSERT_TRUE(widget(window)->isVisible());
    // The monitor lost the printer: its status is no longer complete.
    m_host->setWord("PrinterExtStatus", 0x1);
    ASSERT_TRUE(m_host->notify("PrinterExtStatus"));
    EXPECT_TRUE(waitFor([&] { return !widget(window)->isVisible(); }));
}

TEST_F(StatusWindowTest, WithdrawnAuthorityClosesAndKeepsTheWindowShut)
{
    VNSW_HWND window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_host->display(window, 1), 0);
    ASSERT_TRUE(widget(window)->isVisible());
    // With authority withdrawn the window closes, and a later display returns 0 yet leaves it
    // hidden.
    m_host->setWord("UserAuthority", 0);
    ASSERT_TRUE(m_host->notify("UserAuthority"));
    EXPECT_TRUE(waitFor([&] { return !widget(window)->isVisible(); }));
    EXPECT_EQ(m_host->display(window, 1), 0);
    QApplication::processEvents();
    EXPECT_FALSE(widget(window)->isVisible());
}

} // namespace
} // namespace vn::statwin::test

namespace vn::statwin::test {
namespace {

std::string utf16Item(const QString &text, std::size_t size)
{
    // Fills a zeroed buffer of fixed size with the UTF-16 text, copying at most size − 2 bytes so
    // the last two bytes stay zero as a terminator. For 520 bytes at most 259 characters fit; the
    // 23-character name below takes 46 bytes.
    std::string bytes(size, '\0');
    std::memcpy(bytes.data(), text.utf16(),
                std::min<std::size_t>(static_cast<std::size_t>(text.size()) * 2, size - 2));
    return bytes;
}

TEST_F(StatusWindowTest, RenamedPrinterAndPrintingJobReachTheWindow)
{
    VNSW_HWND window = start("Office C210");
    ASSERT_NE(window, nullptr);
    // The new name reaches both titles: the main window's with its prefix, the alert's alone.
    m_host->setItem("PrinterName", utf16Item(QStringLiteral("Office C210 (2nd floor)"), 520));
    ASSERT_TRUE(m_host->notify("PrinterName"));
    EXPECT_TRUE(waitFor([&] {
        return widget(window)->windowTitle() ==
               QStringLiteral("Printer Status for Office C210 (2nd floor)");
    }));
    EXPECT_EQ(widget(m_pair.tonerAlert)->windowTitle(), QStringLiteral("Office C210 (2nd floor)"));

    // A 584-byte job item. Its name shows on label 202 of panel 153.
    m_host->setItem("PrintingJobInfo", utf16Item(QStringLiteral("Quarterly report.pdf"), 584));
    ASSERT_TRUE(m_host->notify("PrintingJobInfo"));
    const auto *jobLine = control<QLabel>(window, 153, 202);
    ASSERT_NE(jobLine, nullptr);
    EXPECT_TRUE(waitFor([&] { return jobLine->text() == QStringLiteral("Quarterly report.pdf"); }))
        << jobLine->text().toStdString();
}

} // namespace
} // namespace vn::statwin::test
