/*
 * Tests for PageList, the tab view that lists a tab's functions, shows the chosen function's page
 * beside the list, and holds the status line and service tag. Each list is built on a
 * PrinterContext whose main-window handle points at a RecordingWindow, which records what the list
 * sends the main window, such as status-refresh requests. RecordingPages in scope make pages
 * record the messages they get. Tests drive the list through showTab and selectFunction, and
 * through messages sent or posted to its handle, then check entries, geometry and focus.
 */
#include "toolbox/app/PageList.h"

#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/MainWindowTestSupport.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/DialogTextFit.h"
#include "toolbox/widgets/LinkListView.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace mwtest;

class PageListTest : public ::testing::Test
{
protected:
    // The recording window's handle is stored as the main window, so requests the list makes of
    // the main window can be counted.
    void SetUp() override
    {
        ensureApplication();
        context.printerName = QStringLiteral("Varnel C210 Test");
        context.mainWindow.set(mainWindow.handle());
    }

    // 690 × 470 is the default size that the layout checks assume. A failed build is reported but
    // the list is still returned and shown.
    std::unique_ptr<PageList> makeList(int width = 690, int height = 470)
    {
        auto list = std::make_unique<PageList>(context, nullptr);
        EXPECT_TRUE(list->isBuilt());
        list->resize(width, height);
        list->show();
        return list;
    }

    // Looked up in the current language, so the comparisons still hold after chooseLanguage.
    static QStringList texts(std::initializer_list<unsigned> ids)
    {
        QStringList all;
        for (unsigned id : ids)
            all << text(id);
        return all;
    }

    RecordingWindow mainWindow;
    PrinterContext context;
};

// A TCP/IP port adds the network entry 5008 to the end of tab 1. Entries follow the function
// table, not id order, as 5013 before 5012 shows.
TEST_F(PageListTest, EveryTabListsItsFunctionsInTableOrder)
{
    context.portKind = PortKind::TcpIp;
    auto list = makeList();
    list->showTab(0);
    EXPECT_EQ(list->entryTexts(), texts({5005, 5006, 5007, 5009}));
    list->showTab(1);
    EXPECT_EQ(list->entryTexts(),
              texts({5010, 5011, 5013, 5012, 5014, 5015, 5016, 5017, 5009, 5008}));
    list->showTab(2);
    EXPECT_EQ(list->entryTexts(), texts({5018, 5019, 5020, 5021, 5022, 5023}));

    // Each entry carries its page id.
    const int pageIds[] = {128, 130, 131, 129, 132, 133};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(list->functionList()->topLevelItem(row)->data(0, Qt::UserRole).toInt(),
                  pageIds[row]);
}

// No RecordingPages here, so tab 2's first function, page 128, has no registered page and an empty
// one is shown.
TEST_F(PageListTest, UnregisteredFunctionShowsAnEmptyPage)
{
    auto list = makeList();
    list->showTab(2);
    ASSERT_NE(list->currentPage(), nullptr);
    EXPECT_EQ(list->currentPageId(), 128);
    EXPECT_EQ(list->titleText(), text(5018));
    EXPECT_TRUE(list->currentPage()->isVisible());
    // It does not query: the main window is asked for a status refresh instead.
    ASSERT_TRUE(waitFor([&] { return mainWindow.count(WM_TB_STATUS_REFRESH) == 1; }));
}

// Only page 103, the first function of tab 0, is set up to query. It gets WM_TB_PJL_QUERY instead
// of the list asking the main window for a refresh.
TEST_F(PageListTest, QueryingPageGetsItsQueryAndAnotherPageReplacesIt)
{
    RecordingPages pages({103});
    auto list = makeList();
    list->showTab(0);
    auto *first = dynamic_cast<RecordingPage *>(list->currentPage());
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([&] { return !first->messages.empty(); }));
    EXPECT_EQ(first->messages.front().message, WM_TB_PJL_QUERY);
    EXPECT_EQ(mainWindow.count(WM_TB_STATUS_REFRESH), 0);

    // A requery reaches the querying page.
    first->messages.clear();
    postMessage(list->handle(), WM_TB_REQUERY);
    ASSERT_TRUE(waitFor([&] { return !first->messages.empty(); }));
    EXPECT_EQ(first->messages.front().message, WM_TB_PJL_QUERY);

    // Selecting another function destroys the page shown before. Page 105 does not query, so the
    // main window is asked for a refresh once.
    QPointer<QWidget> old = first;
    ASSERT_TRUE(list->selectFunction(105));
    EXPECT_TRUE(old.isNull()); // the page shown before is gone
    EXPECT_EQ(list->currentPageId(), 105);
    EXPECT_EQ(list->titleText(), text(5007));
    ASSERT_TRUE(waitFor([&] { return mainWindow.count(WM_TB_STATUS_REFRESH) == 1; }));
    // A page that does not query ignores a requery.
    postMessage(list->handle(), WM_TB_REQUERY);
    pump(30);
    EXPECT_TRUE(dynamic_cast<RecordingPage *>(list->currentPage())->messages.empty());
}

// Geometry right() is the last pixel, so +1 gives the edge. The page starts 16 pixels right of the
// list and at least 8 below the icon, and ends 8 above the separator 1205. The status line lies
// under the separator, inside the list.
TEST_F(PageListTest, PageSitsRightOfTheListBelowTheIconAboveTheSeparator)
{
    RecordingPages pages;
    auto list = makeList();
    list->showTab(1);
    const QWidget *page = list->currentPage();
    const QRect functions = list->functionList()->geometry();
    const QRect icon = dialogItem(list.get(), 1203)->geometry();
    const QRect separator = dialogItem(list.get(), 1205)->geometry();
    const QRect status = dialogItem(list.get(), 1206)->geometry();
    EXPECT_EQ(page->x(), functions.right() + 1 + 16);
    EXPECT_GE(page->y(), icon.bottom() + 1 + 8);
    EXPECT_EQ(page->geometry().bottom() + 1, separator.top() - 8);
    EXPECT_LE(page->geometry().right(), list->width());
    EXPECT_GT(page->width(), 300);
    EXPECT_GT(status.top(), separator.bottom());
    EXPECT_LE(status.bottom(), list->height());

    // Every entry fits without scrolling.
    QTreeWidget *tree = list->functionList();
    const QRect last = tree->visualItemRect(tree->topLevelItem(tree->topLevelItemCount() - 1));
    EXPECT_LE(last.bottom(), tree->viewport()->height());

    // At a smaller height the page still ends 8 pixels above the separator, wherever the separator
    // now is.
    list->resize(list->width(), 380);
    EXPECT_EQ(page->geometry().bottom() + 1, dialogItem(list.get(), 1205)->y() - 8);
}

// The service tag is shown without its trailing CR LF. Its label is the font height plus 4 pixels
// high and at least as wide as the tag.
TEST_F(PageListTest, StatusLineAndServiceTagFollowTheContext)
{
    auto list = makeList();
    list->showTab(0);
    context.statusTextId = 5507;
    context.infoCache.setValue(slot::ServiceTag, QStringLiteral("7QX4B2J\r\n"));
    sendMessage(list->handle(), WM_TB_STATUS_LINE);
    EXPECT_EQ(list->statusLineText(), text(5507));
    EXPECT_EQ(list->serviceTagText(), QStringLiteral("7QX4B2J"));
    auto *tag = dialogItem<QLabel>(list.get(), 1201);
    EXPECT_EQ(tag->height(), tag->fontMetrics().height() + 4);
    EXPECT_GE(tag->width(), tag->fontMetrics().horizontalAdvance(QStringLiteral("7QX4B2J")));

    // An empty tag leaves the last one shown.
    context.infoCache.setValue(slot::ServiceTag, QString());
    context.statusTextId = 5489;
    sendMessage(list->handle(), WM_TB_STATUS_LINE);
    EXPECT_EQ(list->statusLineText(), text(5489));
    EXPECT_EQ(list->serviceTagText(), QStringLiteral("7QX4B2J"));

    // Too little room: the tag is hidden rather than drawn over the separator.
    list->resize(list->width(), 120);
    EXPECT_TRUE(list->serviceTagText().isEmpty());
}

// On tab 1 with TCP/IP the TCP/IP Settings entry 5009 sits at index 8, just before Network
// Settings 5008.
TEST_F(PageListTest, HideAndShowKeepTheEntryOnShowSelected)
{
    RecordingPages pages;
    context.portKind = PortKind::TcpIp;
    auto list = makeList();
    list->showTab(1);
    ASSERT_TRUE(list->selectFunction(116)); // Network Settings, after TCP/IP Settings
    ToolPage *shown = list->currentPage();

    // Hiding another entry keeps both the shown page and the selected item.
    sendMessage(list->handle(), WM_TB_PAGE_HIDE, kTcpIpSettingsText);
    EXPECT_FALSE(list->entryTexts().contains(text(5009)));
    EXPECT_EQ(list->currentPage(), shown);
    EXPECT_EQ(list->functionList()->currentItem()->text(0), text(5008));

    // The entry comes back at its table place, index 8, and a second show doesn't add it twice.
    // Page 5019 belongs to tab 2, so it is never inserted here.
    sendMessage(list->handle(), WM_TB_PAGE_SHOW, kTcpIpSettingsText);
    EXPECT_EQ(list->entryTexts().indexOf(text(5009)), 8);
    EXPECT_EQ(list->currentPage(), shown);
    // Shown twice: still once.
    sendMessage(list->handle(), WM_TB_PAGE_SHOW, kTcpIpSettingsText);
    EXPECT_EQ(list->entryTexts().count(text(5009)), 1);
    // An entry of another tab is not inserted here.
    sendMessage(list->handle(), WM_TB_PAGE_SHOW, 5019);
    EXPECT_FALSE(list->entryTexts().contains(text(5019)));

    // The entry on show removed: the one now at its position takes over (here the last).
    sendMessage(list->handle(), WM_TB_PAGE_HIDE, kNetworkSettingsText);
    EXPECT_EQ(list->currentPageId(), 114);
    EXPECT_EQ(list->functionList()->currentItem()->text(0), text(5009));
}

// A click on the list's background, three pixels below its top in the middle, and a click on
// picture button 1202 both move the focus to item 54.
TEST_F(PageListTest, BackgroundAndPictureClicksMoveTheFocusToTheSink)
{
    auto list = makeList();
    list->showTab(0);
    list->activateWindow();
    QWidget *sink = dialogItem(list.get(), 54);
    ASSERT_NE(sink, nullptr);
    list->functionList()->setFocus();
    QTest::mouseClick(list.get(), Qt::LeftButton, {}, QPoint(list->width() / 2, 3));
    EXPECT_EQ(list->focusWidget(), sink);
    list->functionList()->setFocus();
    auto *picture = dialogItem<QPushButton>(list.get(), 1202);
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(list->focusWidget(), sink);
}

// While progressShown is set, a posted hide request waits; 250 ms later the entry and page 106 are
// unchanged. Clearing the flag lets it run. Removing index 3 of the four tab-0 entries leaves 5007
// (page 105) as the last entry, and it takes over.
TEST_F(PageListTest, HidingWaitsWhileAnExchangeRuns)
{
    RecordingPages pages;
    auto list = makeList();
    list->showTab(0);
    ASSERT_TRUE(list->selectFunction(106));
    context.progressShown = 1;
    postMessage(list->handle(), WM_TB_PAGE_HIDE, kTcpIpSettingsText);
    pump(250);
    EXPECT_TRUE(list->entryTexts().contains(text(5009)));
    EXPECT_EQ(list->currentPageId(), 106);
    context.progressShown = 0;
    ASSERT_TRUE(waitFor([&] { return !list->entryTexts().contains(text(5009)); }));
    EXPECT_EQ(list->currentPageId(), 105); // position 3 gone: the last entry
}

// In every language, at the window's size: every function's entry and, once chosen, its title
// show whole (a long French title gets a smaller font or a second line, never a cut).
TEST_F(PageListTest, EveryEntryAndTitleFitsInEveryLanguage)
{
    // Every cut text is collected with its language, tab, page and widths, so one expectation
    // reports all of them.
    context.portKind = PortKind::TcpIp;
    QStringList cut;
    for (LanguageId language : kSupportedLanguages) {
        // A new list is built after each language switch, so it is laid out with that language's
        // texts.
        pagetest::chooseLanguage(language);
        auto list = makeList();
        for (int tab = 0; tab < 3; ++tab) {
            list->showTab(tab);
            const QTreeWidget *functions = list->functionList();
            for (int row = 0; row < functions->topLevelItemCount(); ++row) {
                const int pageId = functions->topLevelItem(row)->data(0, Qt::UserRole).toInt();
                EXPECT_TRUE(list->selectFunction(pageId)) << pageId;
                for (const ClippedText &c : clippedTexts(list.get()))
                    cut << QStringLiteral("%1, tab %2, page %3: \"%4\" needs %5, has %6")
                               .arg(language)
                               .arg(tab)
                               .arg(pageId)
                               .arg(c.text)
                               .arg(c.needed.width())
                               .arg(c.available.width());
            }
        }
    }
    // English is chosen again so that later tests compare against English texts.
    pagetest::chooseLanguage(kEnglishLanguage);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
}

} // namespace
} // namespace vn
