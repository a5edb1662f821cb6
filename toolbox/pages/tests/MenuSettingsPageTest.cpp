// The Menu Settings page against a scripted printer: every row's value text.

#include "toolbox/pages/settings/MenuSettingsPage.h"

#include "toolbox/pages/tests/PageUnitFixture.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/widgets/LinkListView.h"

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

// The scripted-printer fixture for the Menu Settings page. SetUp files a complete answer, and each
// test changes it before calling query().
class MenuSettingsPageTest : public pagetest::PageUnitFixture<MenuSettingsPage>
{
protected:
    void SetUp() override
    {
        PageUnitFixture::SetUp();
        // A printer that reports every value (what a factory-fresh printer of the range says).
        const std::pair<const char16_t *, const char16_t *> values[] = {
            {u"IWADEEPSLEEPTIME", u"10"},
            {u"POWERSAVETIME", u"5"},
            {u"BEEP_NORMALLYOP", u"ON"},
            {u"BEEP_ABNORMALLYOP", u"ON"},
            {u"BEEP_READY", u"OFF"},
            {u"BEEP_NORMALLYJOBEND", u"OFF"},
            {u"BEEP_ABNORMALLYJOBEND", u"ON"},
            {u"BEEP_WARNING", u"ON"},
            {u"BEEP_PAPEREMPTY", u"ON"},
            {u"BEEP_TONEREMPTY", u"ON"},
            {u"BEEP_BASEPOINT", u"OFF"},
            {u"IWAERRTIMEOUT", u"60"},
            {u"TIMEOUT", u"0"},
            {u"LANG", u"GERMAN"},
            {u"IWAAUTOLOG", u"OFF"},
            {u"IWAIDPRINT", u"IDPRNUR"},
            {u"IWATEXTPRINT", u"ON"},
            {u"IWACBANNER", u"STARTEND"},
            {u"IWABANNERTRAY", u"TRAY2"},
            {u"IWAMEMFS_SIZE", u"300"},
            {u"IWASPSE", u"NEAR2"},
            {u"IWALENGTHUNIT", u"MILLIMETER"},
            {u"IWAODDPAGE2SIDED", u"2SIDED"},
            {u"IWANMPAPER_DSTY", u"HEAVY"},
            {u"IWALBPAPER_DSTY", u"LIGHT"},
            {u"IWAAUTOREG", u"ON"},
            {u"IWAALTITUDE", u"2"},
            {u"IWACUSTOMTONER", u"OFF"},
            {u"IWAMODETRAYPOP", u"ON"},
            {u"IWAINTRAY1MEDIA", u"LABEL"},
            {u"IWAINTRAY1DIRECTION", u"SEF"},
            {u"INTRAY1SIZE", u"UNIVERSAL"},
            {u"IWAINTRAY1SIZE_HEIGHT", u"7016"},
            {u"IWAINTRAY1SIZE_WIDTH", u"4961"},
            {u"IWAINTRAY2MEDIA", u"RECYCLED"},
            {u"INTRAY2SIZE", u"LETTER"},
            {u"IWAMEMFSSW", u"ON"},
        };
        // Each pair becomes a scripted answer keyed by the setting name.
        for (const auto &[name, value] : values)
            exchange->printer.values[QString::fromUtf16(name)] = QString::fromUtf16(value);
        // The INFO answers hold KEY=VALUE lines split by CRLF. RAMDISKDEF=300 gives the RAM disk
        // row a value, and TRAY2 plus DUPLEX make the banner tray, tray 2 and odd-page rows show
        // values; the cases below remove each of them.
        exchange->printer.values[u"INFO IWADEVICE"_s] = u"SERVICETAG=7XK2Q4J\r\nRAMDISKDEF=300"_s;
        exchange->printer.values[u"INFO IWAOPTIONS"_s] = u"TRAY2\r\nDUPLEX"_s;
    }

    // The value shown beside the setting `labelId` in `list`.
    QString shown(int list, unsigned labelId) const
    {
        const auto *view = page->control<LinkListView>(list);
        const int row = view->findRow(text(labelId));
        return row < 0 ? u"<no row>"_s : view->rowText(row, 1);
    }
};

// No query() runs here, so every value cell still holds text(5517).
TEST_F(MenuSettingsPageTest, EveryValueShowsDashesBeforeTheFirstAnswer)
{
    int rows = 0;
    // These are all six lists of the page; `rows` counts each row of each list.
    for (const int list : {MenuSettingsPage::kSystemList, MenuSettingsPage::kDensityList,
                           MenuSettingsPage::kRegistrationList, MenuSettingsPage::kAltitudeList,
                           MenuSettingsPage::kTonerList, MenuSettingsPage::kTrayList}) {
        const auto *view = page->control<LinkListView>(list);
        ASSERT_NE(view, nullptr) << list;
        for (int row = 0; row < view->rowCount(); ++row, ++rows)
            EXPECT_EQ(view->rowText(row, 1), text(5517)) << list << " row " << row;
    }
    // The lists hold 23 system rows, then 2, 1, 1, 1 and 7 rows: 35 in all. A row added to or lost
    // from any list fails here.
    EXPECT_EQ(rows, 23 + 2 + 1 + 1 + 1 + 7);
}

TEST_F(MenuSettingsPageTest, TheListsFollowEachOtherTopToBottom)
{
    // Each pair is a heading control id followed by its list control id, in the expected order
    // from top to bottom.
    const int order[][2] = {{1400, 1406}, {1412, 1413}, {1401, 1407},
                            {1402, 1408}, {1403, 1409}, {1404, 1410}};
    // `bottom` is -1 for the first pair, so the first heading's position is not checked.
    int bottom = -1;
    for (const auto &[heading, list] : order) {
        const QWidget *title = page->control(heading);
        const QWidget *values = page->control(list);
        if (bottom >= 0) {
            // Each heading starts 8 pixels below the previous list. For example, a list at y 40
            // with height 100 puts the next heading at y 148.
            EXPECT_EQ(title->y(), bottom + 8) << heading;
        }
        // Each list starts at or below the bottom of its own heading.
        EXPECT_GE(values->y(), title->y() + title->height()) << list;
        bottom = values->y() + values->height();
    }
    // The content area ends 8 pixels below the last list.
    EXPECT_EQ(page->content()->height(), bottom + 8);
}

// One row case: the instance name, the list and label of the row, the expected text, and an
// optional change to the scripted printer.
struct ValueCase
{
    const char *name;
    int list;
    unsigned label;
    // The expected text is a function, so text() is called in the test body and not when the
    // instances are registered.
    std::function<QString()> expected;
    // When this is empty, the case uses the SetUp values unchanged.
    std::function<void(pagetest::PrinterValues &)> change = {};
};

class MenuSettingsValueTest : public MenuSettingsPageTest,
                              public ::testing::WithParamInterface<ValueCase>
{};

TEST_P(MenuSettingsValueTest, ShowsTheValueInWords)
{
    // The change runs before query(), so the first answer the page files already has it.
    if (GetParam().change)
        GetParam().change(exchange->printer);
    query();
    EXPECT_EQ(shown(GetParam().list, GetParam().label), GetParam().expected());
}

// Adds or overwrites one scripted answer; the change lambdas use it.
void set(pagetest::PrinterValues &printer, const char16_t *name, const char16_t *value)
{
    printer.values[QString::fromUtf16(name)] = QString::fromUtf16(value);
}

constexpr int kSystem = MenuSettingsPage::kSystemList;
constexpr int kTray = MenuSettingsPage::kTrayList;

// A zero TIMEOUT or IWAERRTIMEOUT shows the word from 5527 instead of a number. Rows that depend
// on TRAY2, DUPLEX or the RAM disk show text(5517) once these are removed. The custom height and
// width show only for UNIVERSAL: 7016 and 4961 become 297 and 210 mm, and 7016 becomes 11.7 in
// inches. An empty IWASPSE shows nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, MenuSettingsValueTest,
    ::testing::Values(
        ValueCase{"Minutes", kSystem, 5055, [] { return u"5 "_s + text(5090); }},
        ValueCase{"ToneOn", kSystem, 5057, [] { return text(5524); }},
        ValueCase{"ToneOff", kSystem, 5059, [] { return text(5525); }},
        ValueCase{"FaultTimeOutSeconds", kSystem, 5066, [] { return u"60 "_s + text(5091); }},
        ValueCase{"TimeOutZeroIsOff", kSystem, 5067, [] { return text(5527); }},
        ValueCase{"FaultTimeOutZeroIsOff", kSystem, 5066, [] { return text(5527); },
                  [](auto &p) { set(p, u"IWAERRTIMEOUT", u"0"); }},
        ValueCase{"Language", kSystem, 5068, [] { return text(5410); }},
        ValueCase{"AutoLog", kSystem, 5069, [] { return text(5093); }},
        ValueCase{"PrintId", kSystem, 5070, [] { return text(5390); }},
        ValueCase{"BannerTray", kSystem, 5073, [] { return text(5398); }},
        ValueCase{"BannerTrayWithoutTray2", kSystem, 5073, [] { return text(5517); },
                  [](auto &p) { set(p, u"INFO IWAOPTIONS", u"DUPLEX"); }},
        ValueCase{"RamDiskOn", kSystem, 5074, [] { return text(5424); }},
        ValueCase{"RamDiskOff", kSystem, 5074, [] { return text(5418); },
                  [](auto &p) { set(p, u"IWAMEMFSSW", u"OFF"); }},
        ValueCase{
            "NoRamDisk", kSystem, 5074, [] { return text(5517); },
            [](auto &p) { set(p, u"INFO IWADEVICE", u"SERVICETAG=7XK2Q4J\r\nRAMDISKDEF=0"); }},
        ValueCase{"OddPage2Sided", kSystem, 5077, [] { return text(5407); }},
        ValueCase{"OddPageWithoutDuplex", kSystem, 5077, [] { return text(5517); },
                  [](auto &p) { set(p, u"INFO IWAOPTIONS", u"TRAY2"); }},
        ValueCase{"SubstituteTray", kSystem, 5075, [] { return text(5402); }},
        // Answered, but not with a value the list knows: shown empty.
        ValueCase{"SubstituteTrayNotReported", kSystem, 5075, [] { return QString(); },
                  [](auto &p) { set(p, u"IWASPSE", u""); }},
        ValueCase{"Unit", kSystem, 5076, [] { return text(5405); }},
        ValueCase{"LabelDensity", MenuSettingsPage::kDensityList, 5456, [] { return text(5431); }},
        ValueCase{"AutoRegistration", MenuSettingsPage::kRegistrationList, 5078,
                  [] { return text(5526); }},
        ValueCase{"Altitude", MenuSettingsPage::kAltitudeList, 5079, [] { return text(5434); }},
        ValueCase{"Toner", MenuSettingsPage::kTonerList, 5080, [] { return text(5531); }},
        ValueCase{"Tray1Type", kTray, 5082, [] { return text(5456); }},
        ValueCase{"Tray1Custom", kTray, 5083, [] { return text(5476); }},
        ValueCase{"CustomHeightMillimetres", kTray, 5084, [] { return u"297 "_s + text(5405); }},
        ValueCase{"CustomWidthMillimetres", kTray, 5085, [] { return u"210 "_s + text(5405); }},
        ValueCase{"CustomHeightInches", kTray, 5084, [] { return u"11.7 "_s + text(5404); },
                  [](auto &p) { set(p, u"IWALENGTHUNIT", u"INCH"); }},
        ValueCase{"CustomSizeOnlyForCustom", kTray, 5084, [] { return text(5517); },
                  [](auto &p) { set(p, u"INTRAY1SIZE", u"A4"); }},
        ValueCase{"MonarchLongEdge", kTray, 5083, [] { return text(5603); },
                  [](auto &p) {
                      set(p, u"INTRAY1SIZE", u"MONARCH");
                      set(p, u"IWAINTRAY1DIRECTION", u"LEF");
                  }},
        ValueCase{"DlShortEdge", kTray, 5083, [] { return text(5466); },
                  [](auto &p) { set(p, u"INTRAY1SIZE", u"DL"); }},
        ValueCase{"Tray2Type", kTray, 5086, [] { return text(5444); }},
        ValueCase{"Tray2Size", kTray, 5087, [] { return text(5461); }},
        ValueCase{"Tray2SizeWithoutTray2", kTray, 5087, [] { return text(5517); },
                  [](auto &p) { set(p, u"INFO IWAOPTIONS", u"DUPLEX"); }},
        ValueCase{"Popup", kTray, 5081, [] { return text(5528); }}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(MenuSettingsPageTest, AFailedQueryShowsDashesAgainAndDisablesTheLists)
{
    query();
    // The first query succeeds, so the row holds a value before the failure.
    ASSERT_EQ(shown(kSystem, 5055), u"5 "_s + text(5090));
    exchange->printer.values.remove(u"LANG"_s); // the printer leaves one question unanswered
    // The page's own query message makes it ask the printer again.
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    // An answer with one value missing invalidates the whole page. Even the unaffected 5055 row
    // goes back to dashes, and the system list is disabled.
    EXPECT_FALSE(page->dataValid);
    EXPECT_EQ(shown(kSystem, 5055), text(5517));
    EXPECT_FALSE(page->control(kSystem)->isEnabled());
    // The repeated request is the full menu-settings query, not just the missing LANG.
    EXPECT_EQ(exchange->requests.back().commands, PageQueryTables::menuSettings().joinedCommands());
}

} // namespace
} // namespace vn
