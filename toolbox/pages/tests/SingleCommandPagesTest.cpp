/*
 * Unit tests for the Diagnosis tab's single-command pages, run against a scripted printer. A table
 * of cases builds each page through makePage, checks the button's label, sends the query message
 * and then clicks the button. It compares the PjlRequest that the exchange records with the
 * expected command, mode, status group and option. Separate tests check the refresh page's layout
 * and the environment sensor page, whose fixture answers INFO IWAENVIRONMENT and reads back the
 * result box. Every test gets a QApplication from pagetest::application before any page is built.
 */
#include "toolbox/pages/diag/SingleCommandPages.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>
#include <memory>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

// The key under which the scripted printer answers the device inquiry that each page's query sends
// first.
const QString kDevice = u"INFO IWADEVICE"_s;

// Builds a page of any type and returns it through the CommandPage base, so one table can hold
// pages of different types as plain function pointers. A failed CreatePage is reported with the
// page id, but the page is still returned.
template<typename Page>
std::unique_ptr<CommandPage> makePage(PrinterContext &context)
{
    auto page = std::make_unique<Page>(context);
    EXPECT_TRUE(page->CreatePage()) << "template of page " << page->pageId();
    return page;
}

TEST(SingleCommandPagesTest, EveryButtonSendsItsCommandWithItsModeGroupAndOption)
{
    pagetest::application();
    // The mode, statusGroup and option columns differ per page: the stir checks the single-sheet
    // feeder, the sensor is a Query in group 4 that asks for a password, and the refresh buttons
    // are plain Sends in group 1.
    struct Case
    {
        const char *name;
        std::unique_ptr<CommandPage> (*make)(PrinterContext &);
        int button;
        unsigned label;
        QString commands;
        ExchangeMode mode;
        int statusGroup;
        ExchangeOption option;
    };
    const Case cases[] = {
        {"stir", &makePage<DeveloperStirPage>, 4401, 5487, u"@PJL IWACLEANDEVELOPER\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::CheckSsfDeveloper},
        {"yellow", &makePage<RefreshModePage>, 4502, 5212, u"@PJL IWATONERREFRESH YELLOW\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::None},
        {"magenta", &makePage<RefreshModePage>, 4503, 5213, u"@PJL IWATONERREFRESH MAGENTA\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::None},
        {"cyan", &makePage<RefreshModePage>, 4504, 5214, u"@PJL IWATONERREFRESH CYAN\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::None},
        {"black", &makePage<RefreshModePage>, 4505, 5215, u"@PJL IWATONERREFRESH BLACK\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::None},
        {"phd", &makePage<RefreshModePage>, 4506, 5216, u"@PJL IWADRUMREFRESH\r\n"_s,
         ExchangeMode::Send, 1, ExchangeOption::None},
        {"sensor", &makePage<EnvironmentSensorPage>, 4100, 5203, u"@PJL INFO IWAENVIRONMENT\r\n"_s,
         ExchangeMode::Query, 4, ExchangeOption::AskPassword},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh context and exchange, so the request counts below start from zero
        // and no cache entry carries over.
        PrinterContext context;
        const std::unique_ptr<CommandPage> page = c.make(context);
        pagetest::ScriptedPageExchange exchange{*page};
        // The device answer carries the service tag that the query must file in the info cache.
        exchange.printer.values = {{kDevice, u"SERVICETAG=7XK2Q4J"_s},
                                   {u"INFO IWAOPTIONS"_s, u"TRAY2"_s}};
        auto *button = page->control<QAbstractButton>(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text(c.label));

        // The query on show reads the device only and leaves the buttons usable.
        EXPECT_TRUE(page->queriesOnShow());
        sendMessage(page->handle(), WM_TB_PJL_QUERY);
        // Exactly one request follows the query, and it begins with the device inquiry.
        ASSERT_EQ(exchange.requests.size(), 1u);
        EXPECT_TRUE(exchange.requests[0].commands.startsWith(u"@PJL INFO IWADEVICE\r\n"_s));
        EXPECT_EQ(context.infoCache.value(slot::ServiceTag), u"7XK2Q4J"_s);
        EXPECT_TRUE(button->isEnabled());

        button->click();
        // The click adds one request; its commands must match the case's command byte for byte,
        // "\r\n" included.
        ASSERT_EQ(exchange.requests.size(), 2u);
        const PjlRequest &sent = exchange.requests.back();
        EXPECT_EQ(sent.commands, c.commands);
        EXPECT_EQ(sent.mode, c.mode);
        EXPECT_EQ(sent.statusGroup, c.statusGroup);
        EXPECT_EQ(sent.option, c.option);
        EXPECT_FALSE(sent.restartAfter);
        EXPECT_TRUE(sent.extra.isEmpty());
    }
}

TEST(SingleCommandPagesTest, TheRefreshButtonsSitInTheirGroupBoxes)
{
    pagetest::application();
    PrinterContext context;
    RefreshModePage page(context);
    ASSERT_TRUE(page.CreatePage());
    // 4500 and 4501 are the group boxes; each refresh button's rectangle must lie inside its box's
    // rectangle.
    const QWidget *toner = page.control(4500);
    const QWidget *phd = page.control(4501);
    ASSERT_TRUE(toner && phd);
    EXPECT_EQ(toner->property("title").toString(), text(5210));
    for (const int id : {4502, 4503, 4504, 4505})
        EXPECT_TRUE(toner->geometry().contains(page.control(id)->geometry())) << id;
    EXPECT_TRUE(phd->geometry().contains(page.control(4506)->geometry()));
}

// The fixture has the device and options already answered, so each test can go straight to the
// sensor button.
class EnvironmentSensorPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pagetest::application();
        ASSERT_TRUE(page.CreatePage());
        box = page.control<QPlainTextEdit>(EnvironmentSensorPage::kResultBox);
        ASSERT_NE(box, nullptr);
        exchange.printer.values = {{kDevice, u"SERVICETAG=7XK2Q4J"_s},
                                   {u"INFO IWAOPTIONS"_s, u"TRAY2"_s}};
    }

    // Members are initialized in declaration order, so app must stay first: the QApplication has
    // to exist before page builds any widget, and exchange binds to page, which is declared before
    // it.
    QApplication &app = pagetest::application();
    PrinterContext context;
    EnvironmentSensorPage page{context};
    pagetest::ScriptedPageExchange exchange{page};
    QPlainTextEdit *box = nullptr;
};

TEST_F(EnvironmentSensorPageTest, TheResultShowsCelsiusFahrenheitAndHumidity)
{
    const QString degree(QChar(0x00B0));
    struct Case
    {
        QString answer;
        QString celsius;
        QString fahrenheit;
        QString humidity;
    };
    // Fahrenheit is C × 9/5 + 32, taken on the integer part: 25 gives 77, 26 gives 78.8 shown as
    // 79, and -5 gives 23.
    const Case cases[] = {
        {u"TEMP=25\r\nHUMIDITY=40"_s, u"25"_s, u"77"_s, u"40"_s},
        // Only the integer part is converted; the reported text is shown as it came.
        {u"TEMP=25.7\r\nHUMIDITY=40"_s, u"25.7"_s, u"77"_s, u"40"_s},
        {u"TEMP=26\r\nHUMIDITY=55"_s, u"26"_s, u"79"_s, u"55"_s}, // 78.8 rounds up
        {u"TEMP=-5\r\nHUMIDITY=20"_s, u"-5"_s, u"23"_s, u"20"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // insert replaces the previous case's answer under the same key.
        exchange.printer.values.insert(u"INFO IWAENVIRONMENT"_s, c.answer);
        page.control<QAbstractButton>(4100)->click();
        EXPECT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
        const QString expected = text(5204) + u' ' + c.celsius + u' ' + degree + u"C/  "_s +
                                 c.fahrenheit + u' ' + degree + u"F\n"_s + text(5205) + u' ' +
                                 c.humidity + u" %"_s;
        EXPECT_EQ(box->toPlainText(), expected);
    }
    // The first line as the printer's text gives it: "\r\n" between the lines.
    EXPECT_EQ(EnvironmentResultText(u"25"_s, u"40"_s), text(5204) + u" 25 "_s + degree +
                                                           u"C/  77 "_s + degree + u"F\r\n"_s +
                                                           text(5205) + u" 40 %"_s);
}

TEST_F(EnvironmentSensorPageTest, APressEmptiesTheResultFirstAndAnUnansweredInquiryLeavesItEmpty)
{
    // Old text is preset so the test can tell that the press cleared it; with the answer removed,
    // the inquiry fails and the box must stay empty rather than show the old text again.
    box->setPlainText(u"old result"_s);
    exchange.printer.values.remove(u"INFO IWAENVIRONMENT"_s); // the printer does not answer
    page.control<QAbstractButton>(4100)->click();
    EXPECT_NE(exchange.lastAnswer, PageAnswer::Accepted);
    EXPECT_TRUE(box->toPlainText().isEmpty());
}

TEST_F(EnvironmentSensorPageTest, TheQueryFilesTheOptionsAndReportsIpv6ToThePageList)
{
    pagetest::MessageRecorder pageList;
    // With the recorder as parent window, the messages the page sends to its page list can be
    // counted.
    page.setParentWindow(pageList.handle());
    // An options answer that names IPV6 must make the page post exactly one WM_TB_PAGE_HIDE to the
    // page list.
    exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, u"TRAY2\r\nIPV6"_s);
    sendMessage(page.handle(), WM_TB_PJL_QUERY);
    // The messages are posted, so they are delivered here before they are counted.
    pagetest::processPosted();
    EXPECT_EQ(context.infoCache.value(slot::OptionList), u"TRAY2\r\nIPV6"_s);
    EXPECT_EQ(pageList.messages(WM_TB_PAGE_HIDE).size(), 1u);
    EXPECT_EQ(pageList.messages(WM_TB_STATUS_LINE).size(), 1u); // the tag was new
}

} // namespace
} // namespace vn
