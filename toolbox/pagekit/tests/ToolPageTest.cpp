/*
 * Checks the `ToolPage` base that every page builds on. `TestPage` overrides its hooks (query
 * table, query run, answer storing, value showing and applying) and records each call. The fixture
 * gives every page a `MessageRecorder` as parent window, so messages posted to the page list can
 * be counted after `processPosted`. It also installs a message box hook that records box texts and
 * returns a chosen answer. The tests cover building from dialog templates, labels and enabling,
 * the page-change check, scrolling and focus, clicks and keys, link and value lists, and the
 * handling of query answers and the info cache they fill.
 */
#include "toolbox/pagekit/ToolPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <memory>

namespace vn {
namespace {

using pagetest::MessageRecorder;
using pagetest::processPosted;
using pagetest::text;

// A long page: apply buttons at the top and bottom, edits spread over 600 dialog units, a
// value list and the background focus sink.
const QString kLongPage = QStringLiteral(R"(
900 DIALOGEX 0, 0, 220, 600
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    PUSHBUTTON      "Apply", 50, 10, 5, 80, 14
    PUSHBUTTON      "Restart", 52, 100, 5, 80, 14
    EDITTEXT        200, 10, 30, 80, 12
    LTEXT           "Label", 210, 10, 50, 40, 10
    CONTROL         "", 1300, "SysListView32", LVS_REPORT | LVS_NOCOLUMNHEADER | WS_BORDER, 10, 70, 180, 80
    EDITTEXT        201, 10, 300, 80, 12
    EDITTEXT        202, 10, 560, 80, 12
    EDITTEXT        203, 100, 160, 80, 400, ES_MULTILINE
    PUSHBUTTON      "Apply", 51, 10, 580, 80, 14
    PUSHBUTTON      "Restart", 53, 100, 580, 80, 14
    LTEXT           "", 54, 0, 0, 0, 0
END
)");

// A short page without apply buttons.
const QString kShortPage = QStringLiteral(R"(
901 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    EDITTEXT        200, 10, 10, 80, 12
    LTEXT           "", 54, 0, 0, 0, 0
END
)");

// Three commands the page asks for; the answers built below add INFO STATUS, which is not in this
// table and must not reach `storeAnswer`.
constexpr PjlQueryEntry kTestQuery[] = {
    selfKeyed(u"@PJL DINQUIRE TIMEOUT\r\n"),
    {u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG="}},
    answerOnly(u"@PJL INFO IWAOPTIONS\r\n"),
    {},
};

// A page that reads the printer with a small table and records what the framework asks of it.
class TestPage : public ToolPage
{
public:
    using ToolPage::ToolPage;

    // Number of `runPageQuery` calls.
    int queries = 0;
    // What `runPageQuery` reports; false makes the query count as failed.
    bool queryResult = false;
    // Number of `showValues` calls.
    int shown = 0;
    // Command of each answer pair handed to `storeAnswer`, in order.
    std::vector<QString> stored;
    // Restart flag of each `applySettings` call: 0 for the Apply buttons, 1 for the Restart
    // buttons.
    std::vector<int> applied;

protected:
    void initialisePage() override
    {
        // Set before the base step runs; after creation `queriesOnShow()` is expected to report
        // it.
        queryOnShow = true;
        ToolPage::initialisePage();
    }
    PjlQueryTable queryTable() const override { return kTestQuery; }
    bool runPageQuery() override
    {
        ++queries;
        return queryResult;
    }
    PageAnswer storeAnswer(const PjlResponse &pair, LParam) override
    {
        // Every pair is accepted, so a `NeedMore` or `Stop` answer can only come from the base
        // class.
        stored.push_back(pair.command);
        return PageAnswer::Accepted;
    }
    void showValues() override { ++shown; }
    void applySettings(int restartAfter) override { applied.push_back(restartAfter); }
};

class ToolPageTest : public ::testing::Test
{
protected:
    void SetUp() override { pagetest::application(); }
    // The hook captures `this`, so it is cleared before the fixture and its `boxes` go away.
    void TearDown() override { setMessageBoxHook({}); }

    std::unique_ptr<TestPage> makePage(const QString &source, QWidget *parent = nullptr)
    {
        // Every page gets id 900 whatever template it is built from; the template comes from
        // `source`.
        auto page = std::make_unique<TestPage>(900, context, parent);
        EXPECT_TRUE(page->CreatePage(pagetest::parseTemplate(source)));
        // Messages the page posts to its page list land in `pageList`.
        page->setParentWindow(pageList.handle());
        return page;
    }

    // Records message boxes and answers them with `answer`.
    void answerBoxes(MessageAnswer answer)
    {
        // Records each box's text and answers every box the same way; callers clear `boxes`
        // between cases.
        setMessageBoxHook([this, answer](const MessageBoxRequest &request) {
            boxes.push_back(request.text);
            return answer;
        });
    }

    // The control's rectangle in page coordinates.
    static QRect onPage(const ToolPage &page, int controlId)
    {
        QWidget *widget = page.control(controlId);
        // Mapped to page coordinates, so a scroll shows up as a shifted top.
        return QRect(widget->mapTo(&page, QPoint(0, 0)), widget->size());
    }

    PrinterContext context;
    MessageRecorder pageList;
    std::vector<QString> boxes;
};

// ---- creation, labels, enabling ------------------------------------------------------------

TEST_F(ToolPageTest, CreationRecordsTheHeightAndDisablesTheApplyButtons)
{
    auto page = makePage(kLongPage);
    ASSERT_NE(page->control(50), nullptr);
    const DialogTemplate dialog = pagetest::parseTemplate(kLongPage);
    // The page height is the template's rectangle converted to pixels with the page font, and lies
    // below the lowest button.
    EXPECT_EQ(page->pageHeight, DialogBuilder::toPixels(dialog.rect, page->font()).height());
    EXPECT_GT(page->pageHeight, page->control(53)->geometry().bottom());
    EXPECT_EQ(page->scrollPos, 0);
    // All four apply buttons start disabled, both at the top and at the bottom.
    for (int id : {50, 51, 52, 53})
        EXPECT_FALSE(page->control(id)->isEnabled()) << id;
    EXPECT_TRUE(page->queriesOnShow());
}

// ---- a printer without the range's vendor commands --------------------------------------------

// The same page, as one that also serves such a printer.
class StandardPjlPage : public TestPage
{
public:
    using TestPage::TestPage;
    bool worksWithStandardPjl() const override { return true; }
};

TEST_F(ToolPageTest, APageThatNeedsVendorCommandsSaysItIsNotAvailable)
{
    // Set before creation, so the page is built for a printer without the range's commands.
    context.standardPjl = 1;
    auto page = makePage(kLongPage);
    page->resize(400, 300);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("notAvailable"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), text(5720));
    // The controls are hidden rather than left to fail against such a printer.
    EXPECT_FALSE(page->content()->isVisibleTo(page.get())) << "no controls that would only fail";
    EXPECT_TRUE(notice->isVisibleTo(page.get()));
    EXPECT_LE(notice->geometry().right(), page->width()) << "the text fits the page's width";
    // With only the notice, there is no height to scroll.
    EXPECT_EQ(page->pageHeight, 0) << "nothing to scroll";

    // Neither the query on show nor any other exchange reaches the printer, and no message box.
    answerBoxes(MessageAnswer::Ok);
    int runs = 0;
    // Counts exchanges; none is expected, so `runExchange` must refuse before reaching the runner.
    page->setExchangeRunner([&runs](ToolPage &, const PjlRequest &) {
        ++runs;
        return true;
    });
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    EXPECT_EQ(page->queries, 0);
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.commands = QStringLiteral("@PJL REPORTPRINT PRINTERSETTINGS\r\n");
    EXPECT_FALSE(page->runExchange(request));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolPageTest, TheNoticeComesWhenTheStatusTellsLateAndOnlyOnce)
{
    auto page = makePage(kLongPage);
    // With `standardPjl` at 0 no notice is made.
    EXPECT_FALSE(page->ShowAvailability()) << "a printer of the range";
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("notAvailable")), nullptr);
    context.standardPjl = 1;
    EXPECT_TRUE(page->ShowAvailability());
    // A second call after the notice still reports true but adds no second label.
    EXPECT_TRUE(page->ShowAvailability());
    EXPECT_EQ(page->findChildren<QLabel *>(QStringLiteral("notAvailable")).size(), 1);

    // A page that serves such a printer too keeps its controls.
    StandardPjlPage standard(900, context);
    ASSERT_TRUE(standard.CreatePage(pagetest::parseTemplate(kLongPage)));
    EXPECT_FALSE(standard.ShowAvailability());
    sendMessage(standard.handle(), WM_TB_PJL_QUERY);
    EXPECT_EQ(standard.queries, 1);
}

TEST_F(ToolPageTest, AMissingTemplateFailsCreation)
{
    // No template is passed, and id 9999 gives nothing to build, so creation fails and no control
    // exists.
    TestPage page(9999, context);
    EXPECT_FALSE(page.CreatePage());
    EXPECT_EQ(page.control(50), nullptr);
}

TEST_F(ToolPageTest, CreatingAgainReplacesTheControlsBuiltBefore)
{
    auto page = makePage(kLongPage);
    // The short template has no apply buttons and one edit, so neither may be left over from the
    // long one.
    ASSERT_TRUE(page->CreatePage(pagetest::parseTemplate(kShortPage)));
    EXPECT_EQ(page->control(50), nullptr);
    EXPECT_EQ(page->content()->findChildren<QLineEdit *>().size(), 1);
    const DialogTemplate dialog = pagetest::parseTemplate(kShortPage);
    EXPECT_EQ(page->pageHeight, DialogBuilder::toPixels(dialog.rect, page->font()).height());
}

TEST_F(ToolPageTest, ApplyButtonsRunTheApplyStepWithTheRestartFlag)
{
    auto page = makePage(kLongPage);
    // A disabled button ignores `click()`, so the buttons are turned on first.
    page->SetApplyButtons(true);
    for (int id : {50, 51, 52, 53})
        page->control<QPushButton>(id)->click();
    // Ids 50 and 51 run the step with 0, ids 52 and 53 with 1.
    EXPECT_EQ(page->applied, (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(ToolPageTest, SetLabelsSetsTextsAndFitsControls)
{
    auto page = makePage(kLongPage);
    const LabelRow rows[] = {
        {50, 5485, false}, // "&Apply New Settings"
        {210, 5486, true}, // fitted to "&Restart printer to apply new settings"
        {52, -1, true},    // keeps "Restart", fitted
    };
    EXPECT_TRUE(page->SetLabels(rows));
    EXPECT_EQ(page->control<QPushButton>(50)->text(), text(5485));
    EXPECT_EQ(page->control<QLabel>(210)->text(), text(5486));
    EXPECT_EQ(page->control<QPushButton>(52)->text(), QStringLiteral("Restart"));

    const QFontMetrics metrics(page->font());
    const QSize labelText = metrics.size(Qt::TextShowMnemonic, text(5486));
    // A fitted control is its text's size plus 15 wide and 4 high; a 180 by 13 pixel text gives a
    // 195 by 17 control.
    EXPECT_EQ(page->control(210)->size(), QSize(labelText.width() + 15, labelText.height() + 4));
    const QSize buttonText = metrics.size(Qt::TextShowMnemonic, QStringLiteral("Restart"));
    EXPECT_EQ(page->control(52)->size(), QSize(buttonText.width() + 15, buttonText.height() + 4));
}

TEST_F(ToolPageTest, AFittedCheckBoxShowsItsBoxAndItsWholeText)
{
    auto page = makePage(QStringLiteral(R"(
901 DIALOGEX 0, 0, 200, 40
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    AUTOCHECKBOX    "", 300, 10, 10, 10, 12
END
)"));
    const LabelRow rows[] = {{300, 5484, true}}; // "&On"
    EXPECT_TRUE(page->SetLabels(rows));
    auto *check = page->control<QCheckBox>(300);
    ASSERT_NE(check, nullptr);
    const QFontMetrics metrics(page->font());
    const QSize label = metrics.size(Qt::TextShowMnemonic, text(5484));
    // Fitting by text alone could cut off the box, so the width is also at least the size hint.
    EXPECT_GE(check->width(), check->sizeHint().width());
    EXPECT_GE(check->width(), label.width() + 15);
    EXPECT_EQ(check->height(), label.height() + 4);
}

TEST_F(ToolPageTest, SetLabelsReportsAMissingControlButSetsTheOthers)
{
    auto page = makePage(kLongPage);
    const LabelRow rows[] = {{777, 5485, false}, {210, 5486, false}};
    // An unknown id makes the result false, but the remaining rows are still set.
    EXPECT_FALSE(page->SetLabels(rows));
    EXPECT_EQ(page->control<QLabel>(210)->text(), text(5486));
}

TEST_F(ToolPageTest, EnableControlsLeavesTheApplyButtonsAlone)
{
    auto page = makePage(kLongPage);
    const int ids[] = {50, 51, 52, 53, 200, 201};
    // Stands for a page with a change: only the lower Apply button on.
    page->control(51)->setEnabled(true); // a changed page: one apply button on

    // Disabling reaches every listed control, the apply buttons too.
    EXPECT_TRUE(page->EnableControls(ids, false));
    for (int id : ids)
        EXPECT_FALSE(page->control(id)->isEnabled()) << id;

    page->control(51)->setEnabled(true);
    // Enabling skips the apply buttons: 51 stays on, 50 and 52 stay off.
    EXPECT_TRUE(page->EnableControls(ids, true));
    EXPECT_TRUE(page->control(200)->isEnabled());
    EXPECT_TRUE(page->control(201)->isEnabled());
    EXPECT_FALSE(page->control(50)->isEnabled());
    EXPECT_TRUE(page->control(51)->isEnabled());
    EXPECT_FALSE(page->control(52)->isEnabled());

    const int withMissing[] = {200, 999};
    // The missing 999 makes it false, while 200 is still handled.
    EXPECT_FALSE(page->EnableControls(withMissing, false));
    EXPECT_FALSE(page->control(200)->isEnabled());
}

TEST_F(ToolPageTest, DisablingTheApplyButtonsMovesTheFocusAndTheDefaultMark)
{
    // A shown, active window is needed for focus and the default mark to take effect.
    QWidget window;
    auto page = makePage(kLongPage, &window);
    window.resize(page->size());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    page->SetApplyButtons(true);
    auto *apply = page->control<QPushButton>(50);
    EXPECT_TRUE(apply->isEnabled());
    apply->setDefault(true);
    apply->setFocus();
    ASSERT_TRUE(apply->hasFocus());

    page->SetApplyButtons(false);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(apply->isDefault());
    // Focus must leave the disabled button for an enabled widget.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused, apply);
    EXPECT_TRUE(focused->isEnabled());
}

TEST_F(ToolPageTest, SetControlTextNeedsTheControl)
{
    auto page = makePage(kLongPage);
    EXPECT_TRUE(page->SetControlText(200, QStringLiteral("abc")));
    EXPECT_EQ(page->control<QLineEdit>(200)->text(), QStringLiteral("abc"));
    EXPECT_TRUE(page->SetControlText(210, QStringLiteral("label")));
    EXPECT_EQ(page->control<QLabel>(210)->text(), QStringLiteral("label"));
    // Without the control there is nothing to set, so false.
    EXPECT_FALSE(page->SetControlText(999, QStringLiteral("x")));
}

// ---- the page-change check -----------------------------------------------------------------

TEST_F(ToolPageTest, PageChangeCheck)
{
    struct Case
    {
        const char *name;
        bool longPage; // has apply buttons
        bool applyEnabled;
        // Number of tests running, copied into the context.
        int testRunning;
        MessageAnswer answer;
        bool allowed;
        // Text id of the single expected box.
        unsigned message; // 0: no box
    };
    // A changed page asks with 5552, and Cancel keeps the user on the page. A page without apply
    // buttons refuses while a test runs and shows 5559. An unchanged page with apply buttons lets
    // the user go even while a test runs.
    const Case cases[] = {
        {"unchanged page", true, false, 0, MessageAnswer::Ok, true, 0},
        {"changed page, OK", true, true, 0, MessageAnswer::Ok, true, 5552},
        {"changed page, Cancel", true, true, 0, MessageAnswer::Cancel, false, 5552},
        {"changed page while a test runs, OK", true, true, 2, MessageAnswer::Ok, true, 5552},
        {"unchanged apply page while a test runs", true, false, 2, MessageAnswer::Ok, true, 0},
        {"no apply button, test running", false, false, 2, MessageAnswer::Ok, false, 5559},
        {"no apply button, no test", false, false, 0, MessageAnswer::Ok, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        answerBoxes(c.answer);
        context.testRunning = c.testRunning;
        // A new page for every case, so enabled buttons do not carry over.
        auto page = makePage(c.longPage ? kLongPage : kShortPage);
        if (c.applyEnabled)
            page->SetApplyButtons(true);

        EXPECT_EQ(page->PageChangeCheck(), c.allowed);
        if (c.message == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes.front(), text(c.message));
        }
        if (c.longPage) {
            // Apply stays on only when the user stays on the page; leaving a changed page turns it
            // off.
            EXPECT_EQ(page->control(50)->isEnabled(), c.applyEnabled && !c.allowed);
        }
    }
    context.testRunning = 0;
}

// ---- scrolling -----------------------------------------------------------------------------

TEST_F(ToolPageTest, ScrollRequestsMoveByTheirStepsAndStayInRange)
{
    auto page = makePage(kLongPage);
    // A 200-pixel-high area, so the largest position is the page height less 200.
    page->resize(page->width(), 200);
    page->show();
    const int maxPosition = page->pageHeight - 200;
    ASSERT_GT(maxPosition, 100);
    const int editTop = onPage(*page, 201).top();

    page->VScroll(ToolPage::ScrollLineDown);
    // A line moves 10 pixels, and the controls move up by the same amount.
    EXPECT_EQ(page->scrollPos, 10);
    EXPECT_EQ(onPage(*page, 201).top(), editTop - 10);
    page->VScroll(ToolPage::ScrollPageDown);
    // A page step moves 15 pixels here: 10 to 25, and back 25 to 10. The two line steps up then
    // reach 0 and stay there.
    EXPECT_EQ(page->scrollPos, 25);
    page->VScroll(ToolPage::ScrollPageUp);
    page->VScroll(ToolPage::ScrollLineUp);
    page->VScroll(ToolPage::ScrollLineUp);
    EXPECT_EQ(page->scrollPos, 0);
    EXPECT_EQ(onPage(*page, 201).top(), editTop);

    // Thumb positions are taken as given but clamped: max + 500 gives max, and a line down from
    // max stays at max.
    page->VScroll(ToolPage::ScrollThumbTrack, 77);
    EXPECT_EQ(page->scrollPos, 77);
    page->VScroll(ToolPage::ScrollThumbPosition, maxPosition + 500);
    EXPECT_EQ(page->scrollPos, maxPosition);
    page->VScroll(ToolPage::ScrollLineDown);
    EXPECT_EQ(page->scrollPos, maxPosition);
    page->VScroll(ToolPage::ScrollTop);
    EXPECT_EQ(page->scrollPos, 0);
    page->VScroll(ToolPage::ScrollBottom);
    EXPECT_EQ(page->scrollPos, maxPosition);
    // At the end the page's last pixel is the area's last one: no gap below.
    EXPECT_EQ(onPage(*page, 53).bottom() < page->height(), true);
    EXPECT_EQ(page->content()->geometry().bottom(), page->height() - 1);
}

TEST_F(ToolPageTest, TheWheelScrollsTenPixelsPerNotch)
{
    auto page = makePage(kLongPage);
    page->resize(page->width(), 200);
    page->show();

    const QPointF at(5, 100);
    // An angle delta of -120 is one notch down.
    QWheelEvent down(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.get(), &down);
    // The wheel only posts the scroll request, so nothing moves until posted events run.
    EXPECT_EQ(page->scrollPos, 0); // the request is posted
    processPosted();
    EXPECT_EQ(page->scrollPos, 10);
    QApplication::sendEvent(page.get(), &down);
    QApplication::sendEvent(page.get(), &down);
    processPosted();
    // Two notches give 10 + 2 × 10 = 30; the notch up then gives 20.
    EXPECT_EQ(page->scrollPos, 30);

    QWheelEvent up(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.get(), &up);
    processPosted();
    EXPECT_EQ(page->scrollPos, 20);
}

TEST_F(ToolPageTest, ResizingNeverLeavesAGapBelowThePage)
{
    auto page = makePage(kLongPage);
    page->resize(page->width(), 200);
    page->show();
    ASSERT_TRUE(page->findChild<QScrollBar *>()->isVisible());
    // At the bottom, so the resize below must pull the position back.
    page->VScroll(ToolPage::ScrollBottom);

    page->resize(page->width(), 300);
    EXPECT_EQ(page->visibleHeight, 300);
    // The position is clamped to the new maximum, page height less 300, so no gap shows below the
    // page.
    EXPECT_EQ(page->scrollPos, page->pageHeight - 300);
    EXPECT_EQ(page->content()->geometry().bottom(), page->height() - 1);

    auto *bar = page->findChild<QScrollBar *>();
    EXPECT_EQ(bar->maximum(), page->pageHeight - 300);
    // The bar's range and page step follow the visible height.
    EXPECT_EQ(bar->pageStep(), 300);
    EXPECT_EQ(bar->value(), page->scrollPos);

    page->resize(page->width(), page->pageHeight + 50);
    // Once the area is taller than the page, the position returns to 0 and the bar is hidden.
    EXPECT_EQ(page->scrollPos, 0);
    EXPECT_EQ(page->content()->y(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(ToolPageTest, TheScrollBarMovesThePageByItsOwnSteps)
{
    auto page = makePage(kLongPage);
    page->resize(page->width(), 200);
    page->show();
    auto *bar = page->findChild<QScrollBar *>();
    ASSERT_NE(bar, nullptr);

    // The bar's actions go through the same steps as `VScroll`: 10 per line, then 15 per page.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page->scrollPos, 10);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(page->scrollPos, 25);
    EXPECT_EQ(bar->value(), 25);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(page->scrollPos, page->pageHeight - 200);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(page->scrollPos, 0);
}

TEST_F(ToolPageTest, FocusOutsideTheVisibleAreaIsScrolledIntoView)
{
    QWidget window;
    auto page = makePage(kLongPage, &window);
    window.resize(page->width(), 200);
    page->resize(page->width(), 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Below the area: its bottom edge meets the page's.
    page->control(202)->setFocus();
    sendMessage(page->handle(), WM_TB_SCROLL_TO_FOCUS);
    EXPECT_EQ(onPage(*page, 202).bottom(), 199);

    // Above the area: its top edge meets the page's.
    page->control(201)->setFocus();
    sendMessage(page->handle(), WM_TB_SCROLL_TO_FOCUS);
    EXPECT_EQ(onPage(*page, 201).top(), 0);

    // Inside the area: nothing moves.
    const int position = page->scrollPos;
    // Scrolls so that 201's top lies 50 pixels inside the area.
    page->VScroll(ToolPage::ScrollThumbTrack, onPage(*page, 201).top() + position - 50);
    const int before = page->scrollPos;
    sendMessage(page->handle(), WM_TB_SCROLL_TO_FOCUS);
    EXPECT_EQ(page->scrollPos, before);

    // Taller than the area: left where it is.
    page->VScroll(ToolPage::ScrollTop);
    // Edit 203 is 400 dialog units tall, taller than the area, so no position shows it whole.
    page->control(203)->setFocus();
    ASSERT_GT(page->control(203)->height(), 200);
    sendMessage(page->handle(), WM_TB_SCROLL_TO_FOCUS);
    EXPECT_EQ(page->scrollPos, 0);
}

// ---- clicks and keys -----------------------------------------------------------------------

TEST_F(ToolPageTest, ABackgroundClickFocusesTheSink)
{
    QWidget window;
    auto page = makePage(kLongPage, &window);
    window.resize(page->size());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->control(200)->setFocus();
    ASSERT_TRUE(page->control(200)->hasFocus());

    // Right of the edit boxes, below the buttons: no control there.
    const QPoint background(page->control(200)->geometry().right() + 20,
                            page->control(200)->geometry().center().y());
    // A click on empty page background moves focus to control 54, the zero-size LTEXT.
    QTest::mouseClick(page->content(), Qt::LeftButton, Qt::NoModifier, background);
    EXPECT_TRUE(page->control(54)->hasFocus());
}

// Ignores the close, so the window stays, and counts each request.
class CloseRecorder : public QWidget
{
public:
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeRequests;
        event->ignore();
    }
};

TEST_F(ToolPageTest, EscapeAsksTheMainWindowToClose)
{
    CloseRecorder window;
    auto page = makePage(kLongPage, &window);
    window.show();
    // Escape only posts the close request, so it arrives after `processPosted`.
    QTest::keyClick(page->control(200), Qt::Key_Escape);
    EXPECT_EQ(window.closeRequests, 0); // posted
    processPosted();
    EXPECT_EQ(window.closeRequests, 1);
}

// ---- link lists ----------------------------------------------------------------------------

constexpr ListRow kEntries[] = {
    {5005, 103}, // "Printer Information"
    {5006, 104}, // "Menu Settings"
    {5007, 105}, // "Reports"
    {5009, 106}, // "TCP/IP Settings"
};

// First-column text of each top-level row, top to bottom.
QStringList rowTexts(const LinkListView *list)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(0));
    return texts;
}

TEST_F(ToolPageTest, FillListShowsTheRowsInTableOrderWithTheirData)
{
    auto page = makePage(kLongPage);
    auto *list = page->control<LinkListView>(1300);
    ASSERT_NE(list, nullptr);
    const int client = list->contentsRect().width();

    ASSERT_TRUE(page->FillList(1300, kEntries));
    EXPECT_EQ(rowTexts(list), (QStringList{text(5005), text(5006), text(5007), text(5009)}));
    EXPECT_EQ(list->rowData(3), 106);
    EXPECT_EQ(list->columnCount(), 1);
    // One column as wide as the list's client area.
    EXPECT_EQ(list->columnWidth(0), client);
    // Sized to its rows, 5 pixels wider than its column.
    const QMargins frame = list->contentsMargins();
    // The width is the column plus 5 pixels plus the frame; the height is four rows plus the
    // frame.
    EXPECT_EQ(list->width(), client + 5 + frame.left() + frame.right());
    const int rowHeight = list->visualItemRect(list->topLevelItem(0)).height();
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(list->height(), 4 * rowHeight + frame.top() + frame.bottom());

    // An unknown list id fails.
    EXPECT_FALSE(page->FillList(999, kEntries));
}

TEST_F(ToolPageTest, RemoveAndInsertEntryKeepTheTableOrder)
{
    auto page = makePage(kLongPage);
    auto *list = page->control<LinkListView>(1300);
    ASSERT_TRUE(page->FillList(1300, kEntries));
    const int fullHeight = list->height();

    // Removing a row shrinks the list to its rows.
    EXPECT_TRUE(page->RemoveEntry(1300, 5009));
    EXPECT_EQ(rowTexts(list), (QStringList{text(5005), text(5006), text(5007)}));
    EXPECT_LT(list->height(), fullHeight);
    EXPECT_FALSE(page->RemoveEntry(1300, 5009)); // gone already

    EXPECT_TRUE(page->RemoveEntry(1300, 5006));
    // Re-inserted at its table position between 5005 and 5007, with its row data back.
    EXPECT_TRUE(page->InsertEntry(1300, kEntries, 5006)); // back at its table position
    EXPECT_EQ(rowTexts(list), (QStringList{text(5005), text(5006), text(5007)}));
    EXPECT_EQ(list->rowData(1), 104);

    EXPECT_TRUE(page->InsertEntry(1300, kEntries, 5009));
    // A row already shown is not added twice, yet the call reports true.
    EXPECT_TRUE(page->InsertEntry(1300, kEntries, 5009)); // shown already: no second row
    EXPECT_EQ(rowTexts(list), (QStringList{text(5005), text(5006), text(5007), text(5009)}));
    EXPECT_EQ(list->height(), fullHeight);

    // 5010 is not in `kEntries`, so nothing is inserted.
    EXPECT_FALSE(page->InsertEntry(1300, kEntries, 5010)); // not in the table
}

TEST_F(ToolPageTest, FillValueListSplitsTheWidthAndPlacesTheList)
{
    auto page = makePage(kLongPage);
    auto *list = page->control<LinkListView>(1300);
    const int client = list->contentsRect().width();
    const QPoint before = list->pos();
    const ValueRow rows[] = {{5033, 5517}, {5034, 5517}};

    // QPoint(-1, -1) keeps the list where it is. The last argument shifts the split: -20 on a
    // 300-pixel client gives columns of 170 and 130.
    ASSERT_TRUE(page->FillValueList(1300, rows, QPoint(-1, -1), -20));
    EXPECT_EQ(list->pos(), before);
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->columnWidth(0), client / 2 + 20);
    EXPECT_EQ(list->columnWidth(1), client / 2 - 20);
    EXPECT_EQ(list->topLevelItem(1)->text(0), text(5034));
    EXPECT_EQ(list->topLevelItem(1)->text(1), text(5517));

    ASSERT_TRUE(page->FillValueList(1300, rows, QPoint(12, 40), 10));
    // The list lands 3 pixels below the given point: (12, 40) becomes (12, 43).
    EXPECT_EQ(list->pos(), QPoint(12, 43));
}

TEST_F(ToolPageTest, SetRowValueShowsEmptyValuesAsDashesUnlessCleared)
{
    auto page = makePage(kLongPage);
    auto *list = page->control<LinkListView>(1300);
    const ValueRow rows[] = {{5033, 5517}, {5034, 5517}};
    ASSERT_TRUE(page->FillValueList(1300, rows, QPoint(-1, -1), 0));

    struct Case
    {
        QString value;
        bool clear;
        QString shown;
    };
    // An empty value shows text 5517 unless clear is set, and then shows empty; a non-empty value
    // is shown as given either way.
    const Case cases[] = {
        {QStringLiteral("ABC123"), false, QStringLiteral("ABC123")},
        {QString(), true, QString()},
        {QString(), false, text(5517)},
        {QStringLiteral("x"), true, QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(page->SetRowValue(1300, 5034, c.value, c.clear));
        EXPECT_EQ(list->topLevelItem(1)->text(1), c.shown);
        EXPECT_EQ(list->topLevelItem(0)->text(1), text(5517)); // the other row untouched
    }
    EXPECT_FALSE(page->SetRowValue(1300, 5040, QStringLiteral("x"), false)); // no such row
}

// ---- the query and its answers -------------------------------------------------------------

PjlResponseList answer(const QString &tag, const QString &options, bool withTimeout = true)
{
    PjlResponseList list;
    if (withTimeout)
        list.append({QStringLiteral("@PJL DINQUIRE TIMEOUT\r\n"), QStringLiteral("30")});
    list.append({QStringLiteral("@PJL INFO IWADEVICE\r\n"),
                 QStringLiteral("SERVICETAG=%1\r\nSERIALNUM=X\r\n").arg(tag)});
    list.append({QStringLiteral("@PJL INFO IWAOPTIONS\r\n"), options});
    list.append({QStringLiteral("@PJL INFO STATUS\r\n"), QStringLiteral("CODE=10001")});
    return list;
}

TEST_F(ToolPageTest, TheQueryMessageRunsTheQueryAndAFailureEmptiesTheValues)
{
    auto page = makePage(kLongPage);
    // Marked valid first, so the failed query below must clear it.
    page->dataValid = true;
    page->queryResult = true;
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    EXPECT_EQ(page->queries, 1);
    EXPECT_TRUE(page->dataValid);
    // A successful query does not call `showValues` here.
    EXPECT_EQ(page->shown, 0);

    page->queryResult = false;
    // Posted instead of sent, so it runs only in `processPosted`.
    postMessage(page->handle(), WM_TB_PJL_QUERY);
    processPosted();
    EXPECT_EQ(page->queries, 2);
    // A failed query clears the data and shows the page once, with no values.
    EXPECT_FALSE(page->dataValid);
    EXPECT_EQ(page->shown, 1);
}

TEST_F(ToolPageTest, AnAcceptedAnswerFilesTheCommonValuesAndShowsThePage)
{
    auto page = makePage(kLongPage);
    const PjlResponseList list =
        answer(QStringLiteral("7XK2Q4J"), QStringLiteral("TRAY2\r\nDUPLEX"));
    // The list travels by address in the WParam and the answer comes back as the LResult.
    const LResult result =
        sendMessage(page->handle(), WM_TB_PJL_RESULT, reinterpret_cast<WParam>(&list), 0);
    EXPECT_EQ(result, LResult(PageAnswer::Accepted));
    EXPECT_TRUE(page->dataValid);
    EXPECT_EQ(page->shown, 1);
    // The service tag is taken from the SERVICETAG= line alone, the option list whole.
    EXPECT_EQ(context.infoCache.value(slot::ServiceTag), QStringLiteral("7XK2Q4J"));
    EXPECT_EQ(context.infoCache.value(slot::OptionList), QStringLiteral("TRAY2\r\nDUPLEX"));
    // Only the page's own commands reach the page.
    EXPECT_EQ(page->stored, (std::vector<QString>{QStringLiteral("@PJL DINQUIRE TIMEOUT\r\n"),
                                                  QStringLiteral("@PJL INFO IWADEVICE\r\n"),
                                                  QStringLiteral("@PJL INFO IWAOPTIONS\r\n")}));
}

TEST_F(ToolPageTest, AnIncompleteAnswerAsksForMoreAndFilesNothing)
{
    auto page = makePage(kLongPage);
    context.infoCache.setValue(slot::ServiceTag, QStringLiteral("OLD"));
    const PjlResponseList list = answer(QStringLiteral("NEW"), QString(), false);
    // Without the TIMEOUT answer the page asks for more, and neither the cache nor the page
    // receives anything.
    EXPECT_EQ(page->HandlePjlResult(&list, 0), PageAnswer::NeedMore);
    EXPECT_EQ(context.infoCache.value(slot::ServiceTag), QStringLiteral("OLD"));
    EXPECT_TRUE(page->stored.empty());
    EXPECT_FALSE(page->dataValid);
    // No list at all stops the exchange and posts nothing to the page list.
    EXPECT_EQ(page->HandlePjlResult(nullptr, 0), PageAnswer::Stop);
    processPosted();
    EXPECT_TRUE(pageList.messages().empty());
}

TEST_F(ToolPageTest, ANewServiceTagRefreshesTheTextUnderThePicture)
{
    auto page = makePage(kLongPage);
    struct Case
    {
        QString before;
        QString reported;
        bool refresh;
    };
    // A status line refresh is posted only when the tag differs, ignoring case; an empty tag
    // before counts as different.
    const Case cases[] = {
        {QString(), QStringLiteral("7XK2Q4J"), true},
        {QStringLiteral("7XK2Q4J"), QStringLiteral("7XK2Q4J"), false},
        {QStringLiteral("7xk2q4j"), QStringLiteral("7XK2Q4J"), false}, // case ignored
        {QStringLiteral("7XK2Q4J"), QStringLiteral("9ZZ0000"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString() + " -> " + c.reported.toStdString());
        pageList.clear();
        context.infoCache.setValue(slot::ServiceTag, c.before);
        const PjlResponseList list = answer(c.reported, QString());
        EXPECT_EQ(page->HandlePjlResult(&list, 0), PageAnswer::Accepted);
        processPosted();
        EXPECT_EQ(pageList.messages(WM_TB_STATUS_LINE).size(), c.refresh ? 1u : 0u);
    }
}

TEST_F(ToolPageTest, TheOptionListHidesAndShowsTcpIpSettings)
{
    auto page = makePage(kLongPage);
    struct Step
    {
        QString options;
        MessageId posted; // 0: nothing
        int ipv6Seen;
    };
    // The steps build on each other's state, so their order matters. IPV6 in the options hides
    // page 5009 once and sets `ipv6Seen`. Its absence afterwards shows the page again. Empty
    // options post nothing.
    const Step steps[] = {
        {QStringLiteral("TRAY2"), 0, 0},
        {QStringLiteral("TRAY2\r\nIPV6"), WM_TB_PAGE_HIDE, 1},
        {QStringLiteral("IPV6"), 0, 1}, // hidden already
        {QStringLiteral("DUPLEX"), WM_TB_PAGE_SHOW, 0},
        {QString(), 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.options.toStdString());
        pageList.clear();
        context.infoCache.setValue(slot::ServiceTag, QStringLiteral("TAG"));
        const PjlResponseList list = answer(QStringLiteral("TAG"), step.options);
        EXPECT_EQ(page->HandlePjlResult(&list, 0), PageAnswer::Accepted);
        processPosted();
        EXPECT_EQ(context.ipv6Seen, step.ipv6Seen);
        if (step.posted == 0) {
            EXPECT_TRUE(pageList.messages().empty());
        } else {
            ASSERT_EQ(pageList.messages().size(), 1u);
            EXPECT_EQ(pageList.messages().front().message, step.posted);
            // 5009 is the TCP/IP Settings row, as in `kEntries`.
            EXPECT_EQ(pageList.messages().front().wParam, 5009u);
        }
    }
}

} // namespace
} // namespace vn
