// The five small maintenance pages against a scripted printer: their tables make the requests.

#include "toolbox/pages/settings/MaintenanceSettingPages.h"

#include "resources/LanguageResources.h"
#include "toolbox/pages/tests/PageUnitFixture.h"
#include "toolbox/pjl/PageQueryTables.h"

#include <QLabel>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

// The fixture's scripted exchange answers queries from printer.values, so each test sets those
// values before query().
class PaperDensityPageTest : public pagetest::PageUnitFixture<PaperDensityPage>
{};

TEST_F(PaperDensityPageTest, LightForLabelsSendsOnlyThatDensityAndReadsBothBack)
{
    exchange->printer.values[u"IWANMPAPER_DSTY"_s] = u"HEAVY"_s;
    exchange->printer.values[u"IWALBPAPER_DSTY"_s] = u"HEAVY"_s;
    query();
    EXPECT_EQ(comboText(PaperDensityPage::kPlain), text(5430));
    EXPECT_EQ(comboText(PaperDensityPage::kLabel), text(5430));
    EXPECT_FALSE(applyEnabled());

    choose(PaperDensityPage::kLabel, text(5431)); // "Light"
    EXPECT_TRUE(applyEnabled());
    // The printer's value changes before Apply so the read-back after the Set finds LIGHT and
    // Apply ends disabled.
    exchange->printer.values[u"IWALBPAPER_DSTY"_s] = u"LIGHT"_s;
    press(kApplyButton);

    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    EXPECT_EQ(set.statusGroup, 0);
    EXPECT_FALSE(set.restartAfter);
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWALBPAPER_DSTY=LIGHT\r\n"_s);
    // The read-back after the Set reuses the page's query table, both DINQUIRE lines included.
    EXPECT_EQ(set.extra, PageQueryTables::paperDensity().joinedCommands());
    EXPECT_TRUE(set.extra.contains(u"@PJL DINQUIRE IWANMPAPER_DSTY\r\n"_s));
    EXPECT_TRUE(set.extra.contains(u"@PJL DINQUIRE IWALBPAPER_DSTY\r\n"_s));
    EXPECT_FALSE(exchange->restartPrompted.back());
    EXPECT_EQ(exchange->lastAnswer, PageAnswer::Accepted);
    EXPECT_FALSE(applyEnabled());
}

struct AltitudeCase
{
    const char16_t *reported;
    unsigned shownLabel;
};

class AdjustAltitudePageTest : public pagetest::PageUnitFixture<AdjustAltitudePage>,
                               public ::testing::WithParamInterface<AltitudeCase>
{};

TEST_P(AdjustAltitudePageTest, SelectsTheReportedAltitudeOrZero)
{
    // The reported string goes straight into the scripted answer; "7" and "" both fall back to
    // 5432.
    exchange->printer.values[u"IWAALTITUDE"_s] = QString::fromUtf16(GetParam().reported);
    query();
    EXPECT_EQ(comboText(AdjustAltitudePage::kAltitude), text(GetParam().shownLabel));
}

INSTANTIATE_TEST_SUITE_P(Altitudes, AdjustAltitudePageTest,
                         ::testing::Values(AltitudeCase{u"2", 5434},  // "2000 meters"
                                           AltitudeCase{u"3", 5435},  // "3000 meters"
                                           AltitudeCase{u"1", 5433},  // "1000 meters"
                                           AltitudeCase{u"0", 5432},  // "0 meter"
                                           AltitudeCase{u"7", 5432},  // unknown: "0 meter"
                                           AltitudeCase{u"", 5432})); // none: "0 meter"

TEST_F(AdjustAltitudePageTest, AChangeGoesOutWithTheStatusGroupOfTheEngine)
{
    exchange->printer.values[u"IWAALTITUDE"_s] = u"0"_s;
    query();
    choose(AdjustAltitudePage::kAltitude, text(5435));
    // Restart-and-apply sets restartAfter, and this page's Set goes out on status group 2.
    press(kRestartApplyButton);
    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWAALTITUDE=3\r\n"_s);
    EXPECT_EQ(set.statusGroup, 2);
    EXPECT_TRUE(set.restartAfter);
}

struct TonerCase
{
    int button;
    bool restartAfter;
    bool restartPrompted;
};

class NonVarnelTonerPageTest : public pagetest::PageUnitFixture<NonVarnelTonerPage>,
                               public ::testing::WithParamInterface<TonerCase>
{};

TEST_P(NonVarnelTonerPageTest, TurningItOnRestartsThePrinterOrAsksToRestartIt)
{
    exchange->printer.values[u"IWACUSTOMTONER"_s] = u"OFF"_s;
    query();
    auto *on = page->control<QAbstractButton>(NonVarnelTonerPage::kOn);
    EXPECT_FALSE(on->isChecked());
    on->click();
    exchange->printer.values[u"IWACUSTOMTONER"_s] = u"ON"_s;
    // Apply raises the restart prompt without restartAfter; restart-and-apply sets restartAfter
    // and does not prompt.
    press(GetParam().button);

    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWACUSTOMTONER=ON\r\n"_s);
    EXPECT_EQ(set.statusGroup, 2);
    EXPECT_EQ(set.restartAfter, GetParam().restartAfter);
    EXPECT_EQ(exchange->restartPrompted.back(), GetParam().restartPrompted);
}

INSTANTIATE_TEST_SUITE_P(Buttons, NonVarnelTonerPageTest,
                         ::testing::Values(TonerCase{kApplyButton, false, true},
                                           TonerCase{kRestartApplyButton, true, false}));

TEST_F(NonVarnelTonerPageTest, ShowsTheWholeCautionLongerThanALabelBuffer)
{
    // The helper's result for 5147 must be empty before the 2048-character read is used as the
    // expected text.
    QString expected = text(5147);
    // The usual label buffer cannot hold it: the page must not use it.
    ASSERT_TRUE(expected.isEmpty());
    expected = LanguageResources().Text(5147, LanguageResources::kChosenLanguage, 2048);
    ASSERT_GT(expected.size(), 260);
    // The label must match the full text in length and ending and contain no '\r'.
    const QString shown = page->control<QLabel>(NonVarnelTonerPage::kCaution)->text();
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown.endsWith(expected.right(40)));
    EXPECT_FALSE(shown.contains(u'\r'));
}

struct OneButtonCase
{
    int pageId;
    int button;
    const char16_t *command;
    bool restartAfter;
};

class OneButtonPageTest : public ::testing::TestWithParam<OneButtonCase>
{};

TEST_P(OneButtonPageTest, EveryPressSendsItsCommandAndNothingElse)
{
    pagetest::application();
    // Pages are built by id through the registration table, so both one-button pages share this
    // test.
    registerToolPages();
    PrinterContext context;
    std::unique_ptr<ToolPage> page = createRegisteredPage(GetParam().pageId, context, nullptr);
    ASSERT_NE(page, nullptr);
    pagetest::ScriptedPageExchange exchange(*page);
    exchange.printer.values = {{u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s},
                               {u"INFO IWAOPTIONS"_s, u"TRAY2"_s}};
    // The query must be accepted and make exactly one request before the button is tried.
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    ASSERT_EQ(exchange.requests.size(), 1u);

    auto *start = page->control<QAbstractButton>(GetParam().button);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), text(5487));
    // Two clicks must give two identical Send requests with no read-back and nothing that blocks a
    // second press.
    start->click();
    start->click();
    ASSERT_EQ(exchange.requests.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        const PjlRequest &request = exchange.requests[i];
        EXPECT_EQ(request.mode, ExchangeMode::Send);
        EXPECT_EQ(request.commands, QString::fromUtf16(GetParam().command));
        EXPECT_TRUE(request.extra.isEmpty());
        EXPECT_EQ(request.statusGroup, 0);
        EXPECT_EQ(request.option, ExchangeOption::None);
        EXPECT_EQ(request.restartAfter, GetParam().restartAfter);
    }
}

// Resetting the defaults restarts the printer afterwards; resetting the print meter does not.
INSTANTIATE_TEST_SUITE_P(Pages, OneButtonPageTest,
                         ::testing::Values(OneButtonCase{ResetDefaultsPage::kPageId,
                                                         ResetDefaultsPage::kStart,
                                                         u"@PJL NVMINIT EEPROM\r\n", true},
                                           OneButtonCase{InitializePrintMeterPage::kPageId,
                                                         InitializePrintMeterPage::kStart,
                                                         u"@PJL NVMINIT AUDITRONPV\r\n", false}));

} // namespace
} // namespace vn
