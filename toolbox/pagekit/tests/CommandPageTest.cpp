/*
 * Tests a CommandPage built from a dialog template and a spec made of a query table, label rows
 * and command rows. ScriptedPageExchange records each request the page makes and answers from the
 * scripted printer values. One test checks that the show-time query fills the info cache and that
 * each button sends exactly its own command row. The other checks that a failed query disables
 * every control and a later good query enables them again.
 */
#include "toolbox/pagekit/CommandPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

// The control ids here are the ones that kLabels and kCommands refer to.
const QString kTemplate = uR"(
960 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    GROUPBOX        "", 4500, 5, 5, 190, 40
    PUSHBUTTON      "", 4502, 10, 15, 60, 14
    PUSHBUTTON      "", 4505, 80, 15, 60, 14
    PUSHBUTTON      "", 4100, 10, 50, 120, 14
    LTEXT           "", 54, 0, 0, 0, 0
END
)"_s;

// One query row, holding the command and the answer key the page reads from the reply.
constexpr PjlQueryEntry kQueryRows[] = {
    {u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG="}},
};
PjlQueryTable sampleQuery()
{
    return kQueryRows;
}

constexpr LabelRow kLabels[] = {
    {4500, 5210, false}, // "Toner Refresh Mode"
    {4502, 5212, false}, // "&Yellow"
    {4505, 5215, false}, // "&Black"
    {4100, 5203, false}, // "&Get Environment Sensor Info"
};

// Each row gives the button id, the PJL text, the exchange mode and the status group. Rows that
// leave out the option are expected to send ExchangeOption::None.
constexpr CommandRow kCommands[] = {
    {4502, u"@PJL IWATONERREFRESH YELLOW\r\n", ExchangeMode::Send, 1},
    {4505, u"@PJL IWATONERREFRESH BLACK\r\n", ExchangeMode::Send, 1},
    {4100, u"@PJL INFO IWAENVIRONMENT\r\n", ExchangeMode::Query, 4, ExchangeOption::AskPassword},
};

constexpr CommandPageSpec kSpec{
    .pageId = 960, .query = &sampleQuery, .labels = kLabels, .commands = kCommands};

class CommandPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.CreatePage(pagetest::parseTemplate(kTemplate)));
        // The printer's scripted answers. The environment answer spans two lines.
        exchange.printer.values = {{u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s},
                                   {u"INFO IWAENVIRONMENT"_s, u"TEMP=25\r\nHUMIDITY=40"_s}};
    }
    QPushButton *button(int id) { return page.control<QPushButton>(id); }

    QApplication &app = pagetest::application();
    PrinterContext context;
    CommandPage page{kSpec, context};
    pagetest::ScriptedPageExchange exchange{page};
};

TEST_F(CommandPageTest, EachButtonSendsItsOwnRequest)
{
    // The spec has a query, so the page asks to query when shown.
    EXPECT_TRUE(page.queriesOnShow());
    EXPECT_EQ(button(4505)->text(), pagetest::text(5215));
    // A query message makes one Query request, and the "SERVICETAG=" answer is stored in the
    // ServiceTag slot.
    sendMessage(page.handle(), WM_TB_PJL_QUERY);
    ASSERT_EQ(exchange.requests.size(), 1u);
    EXPECT_EQ(exchange.requests[0].mode, ExchangeMode::Query);
    EXPECT_EQ(context.infoCache.value(slot::ServiceTag), u"7XK2Q4J"_s);

    struct Case
    {
        int button;
        QString commands;
        ExchangeMode mode;
        int statusGroup;
        ExchangeOption option;
    };
    const Case cases[] = {
        {4505, u"@PJL IWATONERREFRESH BLACK\r\n"_s, ExchangeMode::Send, 1, ExchangeOption::None},
        {4502, u"@PJL IWATONERREFRESH YELLOW\r\n"_s, ExchangeMode::Send, 1, ExchangeOption::None},
        {4100, u"@PJL INFO IWAENVIRONMENT\r\n"_s, ExchangeMode::Query, 4,
         ExchangeOption::AskPassword},
    };
    // Clicking buttons in a different order from the table shows that each request comes from the
    // clicked button's own row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const std::size_t before = exchange.requests.size();
        button(c.button)->click();
        ASSERT_EQ(exchange.requests.size(), before + 1);
        const PjlRequest &sent = exchange.requests.back();
        EXPECT_EQ(sent.commands, c.commands);
        EXPECT_EQ(sent.mode, c.mode);
        EXPECT_EQ(sent.statusGroup, c.statusGroup);
        EXPECT_EQ(sent.option, c.option);
        // Command rows never ask for a restart and never carry extra commands.
        EXPECT_FALSE(sent.restartAfter);
        EXPECT_TRUE(sent.extra.isEmpty());
    }
}

TEST_F(CommandPageTest, AFailedQueryDisablesTheButtons)
{
    // Without the device answer the query fails, and all four controls, the group box included,
    // are disabled.
    exchange.printer.values.remove(u"INFO IWADEVICE"_s);
    sendMessage(page.handle(), WM_TB_PJL_QUERY);
    for (const int id : {4500, 4502, 4505, 4100})
        EXPECT_FALSE(page.control(id)->isEnabled()) << id;

    // Putting the answer back and querying again enables them all.
    exchange.printer.values.insert(u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s);
    sendMessage(page.handle(), WM_TB_PJL_QUERY);
    for (const int id : {4500, 4502, 4505, 4100})
        EXPECT_TRUE(page.control(id)->isEnabled()) << id;
}

} // namespace
} // namespace vn
