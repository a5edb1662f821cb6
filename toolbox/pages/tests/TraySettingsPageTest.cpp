// The Tray Settings page on the scripted exchange: what the options and the tray 1 size make
// usable, and the custom size's unit when the printer names none.

#include "toolbox/pages/settings/TraySettingsPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::ScriptedPageExchange;

// Tray 1 starts on Custom Size with lengths 7016 and 4961 in printer units. At 2362 units per 100
// mm, as the unit test below shows, those are 297 mm and 210 mm.
class TraySettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.CreatePage());
        const std::pair<QString, QString> values[] = {
            {u"IWAMODETRAYPOP"_s, u"ON"_s},          {u"IWAINTRAY1MEDIA"_s, u"NORMAL"_s},
            {u"IWAINTRAY1DIRECTION"_s, u"SEF"_s},    {u"INTRAY1SIZE"_s, u"UNIVERSAL"_s},
            {u"IWAINTRAY1SIZE_HEIGHT"_s, u"7016"_s}, {u"IWAINTRAY1SIZE_WIDTH"_s, u"4961"_s},
            {u"IWAINTRAY2MEDIA"_s, u"NORMAL"_s},     {u"INTRAY2SIZE"_s, u"A4"_s},
            {u"IWALENGTHUNIT"_s, u"MILLIMETER"_s},   {u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s},
            {u"INFO IWAOPTIONS"_s, u"TRAY2"_s},
        };
        // insert replaces earlier values, so each case can change one setting and query again.
        for (const auto &[name, value] : values)
            exchange.printer.values.insert(name, value);
    }
    void query()
    {
        sendMessage(page.handle(), WM_TB_PJL_QUERY);
        // If the query is not accepted, the ASSERT ends only this helper.
        ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    }
    QComboBox *box(int id) const { return page.control<QComboBox>(id); }
    // Chooses by the displayed text and then emits activated itself, because setCurrentIndex does
    // not emit that signal.
    void choose(int id, const QString &text)
    {
        const int index = box(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box(id)->setCurrentIndex(index);
        Q_EMIT box(id)->activated(index);
    }

    QApplication &app = pagetest::application();
    PrinterContext context;
    TraySettingsPage page{context};
    ScriptedPageExchange exchange{page};
};

TEST_F(TraySettingsPageTest, TrayTwoAndTheCustomSizeAreUsableOnlyWhenTheyApply)
{
    // Each case gives the options, the tray 1 size, whether the first group of controls is usable,
    // and whether the second group is. The first group follows TRAY2 being fitted, and the second
    // follows Custom Size.
    const std::tuple<QString, QString, bool, bool> cases[] = {
        {u"TRAY2"_s, u"UNIVERSAL"_s, true, true},
        {u"DUPLEX"_s, u"UNIVERSAL"_s, false, true},
        {u"TRAY2"_s, u"A4"_s, true, false},
    };
    for (const auto &[options, size, tray2, custom] : cases) {
        SCOPED_TRACE((options + u' ' + size).toStdString());
        exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, options);
        exchange.printer.values.insert(u"INTRAY1SIZE"_s, size);
        query();
        for (const int id : {2607, 2608, 2624, 2625})
            EXPECT_EQ(page.control(id)->isEnabled(), tray2) << id;
        for (const int id : {2603, 2604, 2605, 2606, 2622, 2623})
            EXPECT_EQ(page.control(id)->isEnabled(), custom) << id;
    }
    // Choosing Custom Size makes them usable at once.
    choose(TraySettingsPage::kTray1Size, pagetest::text(5476));
    EXPECT_TRUE(page.control(TraySettingsPage::kHeight)->isEnabled());
}

TEST_F(TraySettingsPageTest, WithoutAUnitTheCustomSizeIsShownAndSentInMillimetres)
{
    // An empty unit falls back to millimetres, which is why 7016 and 4961 show as 297 and 210.
    exchange.printer.values.insert(u"IWALENGTHUNIT"_s, QString());
    query();
    EXPECT_EQ(box(TraySettingsPage::kHeight)->currentText(), u"297"_s);
    EXPECT_EQ(box(TraySettingsPage::kWidth)->currentText(), u"210"_s);
    choose(TraySettingsPage::kWidth, u"100"_s);
    page.control<QPushButton>(kApplyButton)->click();
    // 100 mm, not 100 inches.
    EXPECT_EQ(exchange.lastCommands(), u"@PJL DEFAULT IWAINTRAY1SIZE_WIDTH=2362\r\n"_s);
}

TEST_F(TraySettingsPageTest, ACustomSizeOutsideTheListShowsItsNearestEnd)
{
    // Out-of-range lengths show the nearest end of each list: 99999 shows the largest height, 355,
    // and 10 shows the smallest width, 77.
    exchange.printer.values.insert(u"IWAINTRAY1SIZE_HEIGHT"_s, u"99999"_s);
    exchange.printer.values.insert(u"IWAINTRAY1SIZE_WIDTH"_s, u"10"_s);
    query();
    EXPECT_EQ(box(TraySettingsPage::kHeight)->currentText(), u"355"_s);
    EXPECT_EQ(box(TraySettingsPage::kWidth)->currentText(), u"77"_s);
}

} // namespace
} // namespace vn
