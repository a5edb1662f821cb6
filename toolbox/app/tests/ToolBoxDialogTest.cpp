/*
 * Drives the tool box main window through real widget events and window messages. The tests cover
 * its size limits and page-list layout, the tabs and function entries, the questions asked before
 * leaving a changed page or closing, and the messages another instance or the exchange sends. The
 * fixture opens each window with the same connection settings, shows it and pumps events. clickTab
 * and clickEntry click the centre of a tab or of a function-list row and pump again, and page()
 * returns the current page only when it is a RecordingPage. MessageBoxRecorder answers message
 * boxes with a set answer and records them, so a test can check both the question and what
 * followed each answer.
 */
#include "toolbox/app/ToolBoxDialog.h"

#include "toolbox/app/PageList.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/MainWindowTestSupport.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace mwtest;

// The connection settings that every window in these tests is opened with.
const ToolBoxConnections kAlone{false, false, {}};

class ToolBoxDialogTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }

    std::unique_ptr<ToolBoxDialog> open(const ToolBoxStartInfo &info)
    {
        auto window = std::make_unique<ToolBoxDialog>(info, kAlone);
        EXPECT_TRUE(window->isInitialized());
        window->show();
        pump(20);
        return window;
    }

    static void clickTab(ToolBoxDialog &window, int tab)
    {
        QTabBar *bar = window.tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        pump(20);
    }

    static void clickEntry(ToolBoxDialog &window, const QString &entryText)
    {
        QTreeWidget *list = window.pageList()->functionList();
        // Requires an exact match and exactly one, so a text shared by two entries fails the test
        // instead of clicking the wrong row.
        const auto found = list->findItems(entryText, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entryText.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
        pump(20);
    }

    static RecordingPage *page(ToolBoxDialog &window)
    {
        // dynamic_cast gives null when the current page is not a RecordingPage, which callers
        // check before use.
        return dynamic_cast<RecordingPage *>(window.pageList()->currentPage());
    }
};

struct HeightCase
{
    int workArea;
    int minimum;
    int maximum;
    int initial;
};

TEST(ToolBoxDialogSizeTest, HeightLimitsFollowTheWorkArea)
{
    // The rows fit three rules. The minimum is the work area clamped to 550..600, the maximum is
    // the work area clamped to 550..1000, and the initial height is the smaller of the work area
    // and 600. At 400 the initial 400 lies below the minimum of 550.
    const HeightCase cases[] = {
        {400, 550, 550, 400},   {550, 550, 550, 550},   {600, 600, 600, 600},
        {768, 600, 768, 600},   {1000, 600, 1000, 600}, {1440, 600, 1000, 600},
        {2160, 600, 1000, 600},
    };
    for (const HeightCase &c : cases) {
        SCOPED_TRACE(c.workArea);
        EXPECT_EQ(ToolBoxDialog::minimumWindowHeight(c.workArea), c.minimum);
        EXPECT_EQ(ToolBoxDialog::maximumWindowHeight(c.workArea), c.maximum);
        EXPECT_EQ(ToolBoxDialog::initialWindowHeight(c.workArea), c.initial);
    }
}

TEST(ToolBoxDialogSizeTest, WidthIsTheTemplateWidthButAtLeast700)
{
    // A narrower template width is raised to 700; a wider one is kept.
    EXPECT_EQ(ToolBoxDialog::windowWidth(420), 700);
    EXPECT_EQ(ToolBoxDialog::windowWidth(700), 700);
    EXPECT_EQ(ToolBoxDialog::windowWidth(812), 812);
}

TEST_F(ToolBoxDialogTest, WindowCannotChangeItsWidthAndKeepsItsHeightInLimits)
{
    auto window = open(startInfo());
    const int workArea = window->screen()->availableGeometry().height();
    const int width = window->width();
    EXPECT_GE(width, 700);
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->maximumWidth(), width);
    EXPECT_EQ(window->minimumHeight(), ToolBoxDialog::minimumWindowHeight(workArea));
    EXPECT_EQ(window->maximumHeight(), ToolBoxDialog::maximumWindowHeight(workArea));
    // The initial height can fall below the minimum (400 against 550 in the table above), so the
    // shown height is that value clamped to the window's limits.
    EXPECT_EQ(window->height(), std::clamp(ToolBoxDialog::initialWindowHeight(workArea),
                                           window->minimumHeight(), window->maximumHeight()));

    // Too large and then too small: the width stays fixed and the height is pinned to whichever
    // limit it crossed.
    window->resize(width + 300, 5000);
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->height(), window->maximumHeight());
    window->resize(width - 300, 100);
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->height(), window->minimumHeight());

    // Centred on the work area.
    const QRect area = window->screen()->availableGeometry();
    // Only the horizontal centre is compared, within one pixel for rounding.
    EXPECT_LE(std::abs(window->geometry().center().x() - area.center().x()), 1);
}

TEST_F(ToolBoxDialogTest, PageListFillsTheTabAreaAtEverySize)
{
    auto window = open(startInfo());
    for (int height : {window->minimumHeight(), window->maximumHeight()}) {
        window->resize(window->width(), height);
        pump(10);
        const QRect list = window->pageList()->geometry();
        // The page list starts one pixel in, is four pixels narrower than the window and lies
        // within the tab widget's vertical span. The tab widget ends above the window's bottom.
        EXPECT_EQ(list.x(), 1);
        EXPECT_EQ(list.width(), window->width() - 4);
        EXPECT_GT(list.top(), window->tabs()->geometry().top());
        EXPECT_LE(list.bottom(), window->tabs()->geometry().bottom());
        EXPECT_LT(window->tabs()->geometry().bottom(), window->height());
    }
}

TEST_F(ToolBoxDialogTest, TitleNamesPrinterAndPortAddress)
{
    auto window = open(startInfo(PortKind::TcpIp));
    // The title is the printer name, " - ", then the port address.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Varnel C210 Test - 10.0.0.5"));
    EXPECT_EQ(window->tabs()->count(), 3);
    EXPECT_EQ(window->tabs()->tabText(0), text(5001));
    EXPECT_EQ(window->tabs()->tabText(1), text(5002));
    EXPECT_EQ(window->tabs()->tabText(2), text(5003));
}

TEST_F(ToolBoxDialogTest, NetworkSettingsOnlyForTcpIpPorts)
{
    struct Case
    {
        PortKind kind;
        bool listed;
    };
    for (const Case &c :
         {Case{PortKind::TcpIp, true}, Case{PortKind::Usb, false}, Case{PortKind::Other, false}}) {
        SCOPED_TRACE(int(c.kind));
        auto window = open(startInfo(c.kind));
        // Tab 1 lists the network entry text(5008) only for TCP/IP ports, as the last of 10
        // entries; otherwise the tab has 9 entries.
        ASSERT_TRUE(window->requestTab(1));
        const QStringList entries = window->pageList()->entryTexts();
        EXPECT_EQ(entries.contains(text(5008)), c.listed);
        if (c.listed) {
            EXPECT_EQ(entries.last(), text(5008)); // its table position: last
        }
        EXPECT_EQ(entries.size(), c.listed ? 10 : 9);
    }
}

TEST_F(ToolBoxDialogTest, Ipv6HidesTcpIpSettingsInBothTabs)
{
    RecordingPages pages;
    auto window = open(startInfo(PortKind::TcpIp));
    ASSERT_TRUE(window->pageList()->entryTexts().contains(text(5009)));

    // An answer naming "IPV6" on the page on show.
    window->context().ipv6Seen = 1;
    postMessage(window->pageList()->handle(), WM_TB_PAGE_HIDE, kTcpIpSettingsText);
    ASSERT_TRUE(waitFor([&] { return !window->pageList()->entryTexts().contains(text(5009)); }));

    // The entry stays hidden when the list is rebuilt for tab 1 and for tab 0 again, while
    // text(5008) on tab 1 is unaffected.
    ASSERT_TRUE(window->requestTab(1));
    EXPECT_FALSE(window->pageList()->entryTexts().contains(text(5009)));
    EXPECT_TRUE(window->pageList()->entryTexts().contains(text(5008)));
    ASSERT_TRUE(window->requestTab(0));
    EXPECT_FALSE(window->pageList()->entryTexts().contains(text(5009)));

    // The option gone again: the entry comes back at its place.
    window->context().ipv6Seen = 0;
    postMessage(window->pageList()->handle(), WM_TB_PAGE_SHOW, kTcpIpSettingsText);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->entryTexts().contains(text(5009)); }));
    // The entry is shown again at index 3, its own place, not appended at the end.
    EXPECT_EQ(window->pageList()->entryTexts().indexOf(text(5009)), 3);
}

TEST_F(ToolBoxDialogTest, TabSwitchWithChangedSettingAsksAndCancelKeepsTabAndPage)
{
    RecordingPages pages({}, {103});
    auto window = open(startInfo());
    RecordingPage *before = page(*window);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->pageId(), 103);
    // A changed setting on the current page is what makes leaving it ask text(5552).
    before->markChanged();

    MessageBoxRecorder boxes(MessageAnswer::Cancel);
    clickTab(*window, 2);
    ASSERT_EQ(boxes.texts(), QStringList{text(5552)});
    EXPECT_EQ(boxes.boxes().front().buttons, MessageButtons::OkCancel);
    EXPECT_EQ(boxes.boxes().front().icon, MessageIcon::Question);
    // Cancel keeps both the window's tab and the QTabWidget's index at 0, keeps the same page
    // object, and leaves its apply enabled.
    EXPECT_EQ(window->currentTab(), 0);
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(page(*window), before);
    EXPECT_TRUE(before->applyEnabled());

    // A function of the same tab: the same question, the same answer.
    clickEntry(*window, text(5007));
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(page(*window), before);
    // Leaving through the function list asks the same question, and Cancel moves the selection
    // back to the entry of the page on show.
    EXPECT_EQ(window->pageList()->functionList()->currentItem()->text(0), text(5005));

    boxes.setAnswer(MessageAnswer::Ok);
    clickTab(*window, 2);
    EXPECT_EQ(boxes.boxes().size(), 3u);
    // With Ok the switch goes through to tab 2, page 128.
    EXPECT_EQ(window->currentTab(), 2);
    EXPECT_EQ(window->pageList()->currentPageId(), 128);
}

TEST_F(ToolBoxDialogTest, UnchangedPageSwitchesWithoutAQuestion)
{
    RecordingPages pages({}, {103});
    auto window = open(startInfo());
    MessageBoxRecorder boxes;
    clickTab(*window, 1);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(window->currentTab(), 1);
    EXPECT_EQ(window->pageList()->currentPageId(), 107);
    EXPECT_EQ(window->pageList()->titleText(), text(5010));
}

TEST_F(ToolBoxDialogTest, WhileATestRunsNeitherTabNorFunctionNorCloseChange)
{
    RecordingPages pages;
    // Starts on tab 2 at function 130; a non-zero testRunning then blocks leaving it.
    auto window = open(startInfo(PortKind::Usb, 2, 130));
    ASSERT_EQ(window->pageList()->currentPageId(), 130);
    ToolPage *running = window->pageList()->currentPage();
    window->context().testRunning = 2;

    MessageBoxRecorder boxes(MessageAnswer::Ok);
    clickTab(*window, 0);
    EXPECT_EQ(window->currentTab(), 2);
    clickEntry(*window, text(5018));
    EXPECT_EQ(window->pageList()->currentPage(), running);
    EXPECT_FALSE(window->requestTab(1));
    EXPECT_EQ(window->currentTab(), 2);

    window->close();
    pump(20);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    pump(20);
    EXPECT_TRUE(window->isVisible());
    // Each refused change shows text(5559): the tab click, the entry click and requestTab make
    // three. Close and Escape each show text(5560), and the window stays open.
    EXPECT_EQ(boxes.texts(),
              (QStringList{text(5559), text(5559), text(5559), text(5560), text(5560)}));

    // Test over: the tab changes again.
    window->context().testRunning = 0;
    boxes.clear();
    clickTab(*window, 0);
    EXPECT_EQ(window->currentTab(), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ToolBoxDialogTest, ClosingAsksAndCancelKeepsTheWindow)
{
    auto window = open(startInfo());
    MessageBoxRecorder boxes(MessageAnswer::Cancel);
    // Escape is handled like close and asks the exit question.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    pump(20);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().front().text,
              QStringLiteral("Are you sure you want to exit Tool Box?"));
    // Cancel leaves the closing flag at 0; only a confirmed close sets it to 1.
    EXPECT_EQ(window->context().closing, 0);

    boxes.setAnswer(MessageAnswer::Ok);
    window->close();
    pump(20);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->context().closing, 1);
}

TEST_F(ToolBoxDialogTest, GonePrinterClosesWithoutAQuestion)
{
    auto window = open(startInfo());
    MessageBoxRecorder boxes;
    // sendMessage is handled before it returns, so the window is already hidden, no question was
    // asked, and the context no longer holds a main window.
    sendMessage(window->handle(), WM_TB_PRINTER_GONE);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(window->context().closing, 1);
    EXPECT_TRUE(window->context().mainWindow.get().isNull());
}

TEST_F(ToolBoxDialogTest, SecondInstanceSwitchesTabAndFunction)
{
    RecordingPages pages;
    auto window = open(startInfo());
    ASSERT_EQ(window->currentTab(), 0);

    // Another instance passes its command line. A non-zero answer means the request was taken; the
    // switch itself happens later, hence waitFor.
    WindowMessage request{WM_TB_INSTANCE_QUERY, 0, 0,
                          QStringLiteral("vntoolbox /g:Varnel C210 /t:2 /d:130")};
    EXPECT_NE(sendMessage(window->handle(), request), 0);
    ASSERT_TRUE(waitFor([&] { return window->pageList()->currentPageId() == 130; }));
    EXPECT_EQ(window->currentTab(), 2);
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_EQ(window->pageList()->titleText(), text(5019));

    struct Case
    {
        const char *commandLine;
        int tab;
        int pageId;
    };
    // The cases run in order on the same window, each starting where the previous one left it. An
    // unknown or missing /D gives the tab's first function, 107. Switch letters in either case and
    // spaces around values are accepted. A missing or out-of-range /T changes nothing.
    const Case cases[] = {
        {"vntoolbox /G:C210 /T:1 /D:999", 1, 107}, // no such function: the first one
        {"vntoolbox /G:C210 /T:1", 1, 107},        {"vntoolbox /G:C210 /T: 0  /D: 105 ", 0, 105},
        {"vntoolbox /G:C210 /D:131", 0, 105}, // no tab: nothing happens
        {"vntoolbox /G:C210 /T:7 /D:131", 0, 105},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandLine);
        sendMessage(window->handle(),
                    WindowMessage{WM_TB_INSTANCE_QUERY, 0, 0, QString::fromLatin1(c.commandLine)});
        pump(50);
        EXPECT_EQ(window->currentTab(), c.tab);
        EXPECT_EQ(window->pageList()->currentPageId(), c.pageId);
    }
}

TEST_F(ToolBoxDialogTest, SecondInstanceRequestWaitsForTheChangedPageAnswer)
{
    RecordingPages pages({}, {103});
    auto window = open(startInfo());
    page(*window)->markChanged();
    MessageBoxRecorder boxes(MessageAnswer::Cancel);
    sendMessage(window->handle(),
                WindowMessage{WM_TB_INSTANCE_QUERY, 0, 0, QStringLiteral("x /G:m /T:2 /D:130")});
    pump(50);
    // The request goes through the same changed-page question, and Cancel leaves tab 0 and page
    // 103.
    EXPECT_EQ(boxes.texts(), QStringList{text(5552)});
    EXPECT_EQ(window->currentTab(), 0);
    EXPECT_EQ(window->pageList()->currentPageId(), 103);
}

TEST_F(ToolBoxDialogTest, AnswersForItsOwnPrinterIgnoringCase)
{
    auto window = open(startInfo());
    auto ask = [&](const char *name) {
        return sendMessage(window->handle(),
                           WindowMessage{WM_TB_INSTANCE_NAME, 0, 0, QString::fromLatin1(name)});
    };
    // The name is compared ignoring case; a longer name and an empty one get 0.
    EXPECT_NE(ask("Varnel C210 Test"), 0);
    EXPECT_NE(ask("VARNEL c210 test"), 0);
    EXPECT_EQ(ask("Varnel C210 Test2"), 0);
    EXPECT_EQ(ask(""), 0);
}

TEST_F(ToolBoxDialogTest, WindowIsFoundByItsClassName)
{
    auto window = open(startInfo());
    // The window must be among those found under this class name.
    const auto found = findWindows(QStringLiteral("VNToolBoxWndClass"));
    EXPECT_NE(std::find(found.begin(), found.end(), window->handle()), found.end());
}

TEST_F(ToolBoxDialogTest, ForwardsKeyMessagesToThePageOnShow)
{
    RecordingPages pages;
    auto window = open(startInfo());
    auto *shown = page(*window);
    ASSERT_NE(shown, nullptr);
    shown->messages.clear();
    // The message in wParam is what the page receives, and lParam reaches it unchanged.
    postMessage(window->handle(), WM_TB_FORWARD_TO_PAGE, WM_TB_SCROLL_TO_FOCUS, 7);
    ASSERT_TRUE(waitFor([&] { return !shown->messages.empty(); }));
    EXPECT_EQ(shown->messages.front().message, WM_TB_SCROLL_TO_FOCUS);
    EXPECT_EQ(shown->messages.front().lParam, 7);
}

TEST_F(ToolBoxDialogTest, HelpLinkAndF1OpenTheHelpFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString helpFile = dir.filePath(QStringLiteral("VNTBHLPE.CHM"));
    const QString opened = dir.filePath(QStringLiteral("opened"));
    const QString viewer = dir.filePath(QStringLiteral("viewer"));
    {
        QFile help(helpFile);
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        QFile script(viewer);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Records each file it was asked to show, one a line.
        script.write("#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
    }
    // The window runs the program named by this variable to show the help file; here that program
    // is the recording script.
    qputenv("VN_HELP_VIEWER", viewer.toLocal8Bit());
    auto timesOpened = [&] {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };

    ToolBoxStartInfo info = startInfo();
    info.helpPath = helpFile;
    auto window = open(info);
    auto *link = dialogItem<QLabel>(window.get(), 1102);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), text(5000));
    EXPECT_EQ(link->width(), link->sizeHint().width());
    EXPECT_FALSE(link->hasFocus()) << "the window starts on its page list";
    // The label is as wide as its text, and its right edge is 16 pixels inside the window's right
    // edge.
    EXPECT_EQ(window->width() - 1 - link->geometry().right(), 16);

    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return timesOpened() == 1; }, 5000));
    // Its area reaches a little further left, over the strip.
    QWidget *strip = dialogItem(window.get(), 1101);
    const QPoint linkInStrip = strip->mapFrom(window.get(), link->geometry().topLeft());
    // A click 10 pixels left of the label still opens help, so the clickable area reaches over
    // strip 1101.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(linkInStrip.x() - 10, linkInStrip.y()));
    EXPECT_TRUE(waitFor([&] { return timesOpened() == 2; }, 5000));
    // 60 pixels left is outside that area and opens nothing, which the final count of 5 confirms.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(linkInStrip.x() - 60, linkInStrip.y()));
    window->activateWindow();
    QTest::keyClick(window->pageList()->functionList(), Qt::Key_F1);
    EXPECT_TRUE(waitFor([&] { return timesOpened() == 3; }, 5000));
    // Without a mouse: Tab reaches the link, Enter follows it; a screen reader presses it.
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return timesOpened() == 4; }, 5000));
    QAccessibleActionInterface *actions =
        QAccessible::queryAccessibleInterface(link)->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitFor([&] { return timesOpened() == 5; }, 5000));
    // Pumping after the fifth open and checking again makes sure no click or key opened the file
    // twice.
    pump(100);
    EXPECT_EQ(timesOpened(), 5);
    qunsetenv("VN_HELP_VIEWER");
}

TEST_F(ToolBoxDialogTest, FirstTabAndFunctionFromTheCommandLine)
{
    RecordingPages pages;
    // Tab 1 and function 116 from the start info choose the first tab and page shown.
    auto window = open(startInfo(PortKind::TcpIp, 1, 116));
    EXPECT_EQ(window->currentTab(), 1);
    EXPECT_EQ(window->pageList()->currentPageId(), 116);
    EXPECT_EQ(window->pageList()->titleText(), text(5008));
    // Used once: coming back to the tab shows its first function.
    ASSERT_TRUE(window->requestTab(0));
    ASSERT_TRUE(window->requestTab(1));
    // The start function is used only once: coming back to tab 1 shows its first function, 107.
    EXPECT_EQ(window->pageList()->currentPageId(), 107);
}

} // namespace
} // namespace vn
