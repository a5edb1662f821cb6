/*
 * Checks a table-driven settings page built from a dialog template, a query table and rows of
 * labels, number lists, value lists, option gates and settings. `SamplePage` is built from
 * `kSampleSpec`. A `ScriptedPageExchange` stands in for the printer, answering each request from
 * its `values` map and recording the requests, the page's answers and the restart prompts. Each
 * fixture test creates the page in `SetUp` and sends the query before any change or apply. The
 * tests then check the controls, the Apply button state and the commands sent.
 */
#include "toolbox/pagekit/SettingsPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"
#include "toolbox/testsupport/SettingRowsWalk.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::ScriptedPageExchange;

// ---- A small settings page written on the kit: five settings of five kinds. ----

const QString kTemplate = uR"(
950 DIALOGEX 0, 0, 240, 120
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT           "", 900, 5, 5, 90, 10
    COMBOBOX        1001, 100, 5, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL
    LTEXT           "", 901, 5, 20, 90, 10
    COMBOBOX        1002, 100, 20, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL
    AUTOCHECKBOX    "", 1003, 5, 35, 90, 10
    EDITTEXT        1004, 100, 50, 60, 12
    CONTROL         "", 1005, "SysIPAddress32", WS_TABSTOP, 100, 65, 80, 12
    PUSHBUTTON      "", 50, 5, 100, 80, 14
    PUSHBUTTON      "", 52, 90, 100, 120, 14
    LTEXT           "", 54, 0, 0, 0, 0
END
)"_s;

// One query covers every setting: a DINQUIRE for each of the five variables, plus the device and
// option INFO commands. The same joined commands come back as the read-back (`set.extra`) after a
// set.
constexpr PjlQueryEntry kQueryRows[] = {
    selfKeyed(u"@PJL DINQUIRE POWERSAVETIME\r\n"), selfKeyed(u"@PJL DINQUIRE IWAIDPRINT\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAAUTOLOG\r\n"),    selfKeyed(u"@PJL DINQUIRE JOBNAME\r\n"),
    selfKeyed(u"@PJL DINQUIRE IWAIPADDRESS\r\n"),  {u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG="}},
    answerOnly(u"@PJL INFO IWAOPTIONS\r\n"),
};

// The spec holds a pointer to this function, so the tests can compare request text against
// `joinedCommands()` of the same table.
PjlQueryTable sampleQuery()
{
    return kQueryRows;
}

// Each label row is control id, text id and a flag; the flag is set for the check box 1003, which
// asks for the control to be fitted to its text.
constexpr LabelRow kLabels[] = {
    {900, 5105, false}, // "Power Saver Timer Mode &1"
    {901, 5120, false}, // "Print I&D"
    {1003, 5108, true}, // "Contro&l Panel Tone"
    {50, 5485, false},  // "&Apply New Settings"
    {52, 5486, false},  // "&Restart printer to apply new settings"
};

// Fills combo 1001; the first test expects 30 entries, and the tests choose "12" and "20" from it.
constexpr IntegerRangeRow kNumbers[] = {{1001, 1, 30, 5, 1, 0}};

// The combo shows the label texts and sends the paired value. Choosing text 5389 sends
// IWAIDPRINT=IDPRNUL, and the printer's lower-case "idprnur" still selects text 5390.
constexpr TextValueRow kPrintId[] = {{5388, u"IDPRNOFF"}, {5389, u"IDPRNUL"}, {5390, u"IDPRNUR"}};
// Combo 1002 is filled from `kPrintId`; 5388 is what it shows when the query fails.
constexpr ValueListFill kValueLists[] = {{1002, kPrintId, 5388}};

// Edit 1004 stays disabled unless DUPLEX is among the reported options; the scripted printer
// reports only TRAY2.
constexpr OptionGate kGates[] = {{u"DUPLEX", {1004}}};

// Row order is the order of the set commands: POWERSAVETIME is sent before IWAAUTOLOG.
// `needsRestart` on the check box makes an apply prompt for a restart.
constexpr SettingRow kSettings[] = {
    {.kind = SettingKind::NumberList,
     .control = 1001,
     .variable = u"POWERSAVETIME",
     .defaultText = u"5"},
    {.kind = SettingKind::ValueList,
     .control = 1002,
     .variable = u"IWAIDPRINT",
     .defaultLabel = 5388},
    {.kind = SettingKind::Check, .control = 1003, .variable = u"IWAAUTOLOG", .needsRestart = true},
    {.kind = SettingKind::Text,
     .control = 1004,
     .variable = u"JOBNAME",
     .setFormat = u"@PJL SET JOBNAME=\"%s\"\r\n"},
    {.kind = SettingKind::HostAddress,
     .control = 1005,
     .variable = u"IWAIPADDRESS",
     .defaultText = u"0.0.0.0"},
};

constexpr SettingsPageSpec kSampleSpec{
    .pageId = 950,
    .query = &sampleQuery,
    .settings = kSettings,
    .labels = kLabels,
    .numberLists = kNumbers,
    .valueLists = kValueLists,
    .optionGates = kGates,
};

// Counts how often the page refuses a host address instead of showing a message.
class SamplePage : public SettingsPage
{
public:
    explicit SamplePage(PrinterContext &context)
        : SettingsPage(kSampleSpec, context)
    {}
    int refusals = 0;

protected:
    void addressRefused(const SettingRow &) override { ++refusals; }
};

// ---- The tests. ----

class SettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controls must exist before any query can fill them.
        ASSERT_TRUE(page.CreatePage(pagetest::parseTemplate(kTemplate)));
        exchange.printer.values = {
            {u"POWERSAVETIME"_s, u"12"_s},      {u"IWAIDPRINT"_s, u"idprnur"_s},
            {u"IWAAUTOLOG"_s, u"OFF"_s},        {u"JOBNAME"_s, u"Weekly"_s},
            {u"IWAIPADDRESS"_s, u"c0a80105"_s}, {u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s},
            {u"INFO IWAOPTIONS"_s, u"TRAY2"_s},
        };
    }

    void query()
    {
        // Sent synchronously, so the exchange has already run and recorded the page's answer when
        // this returns.
        sendMessage(page.handle(), WM_TB_PJL_QUERY);
        ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    }
    void apply(int button = kApplyButton) { page.control<QPushButton>(button)->click(); }
    bool applyEnabled() const { return page.control(kApplyButton)->isEnabled(); }
    // A choice the user makes in a combo box.
    void choose(int control, const QString &text)
    {
        // `ASSERT_GE` in a void helper only leaves this helper, so a missing text fails the test
        // but the caller goes on.
        auto *box = page.control<QComboBox>(control);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // `setCurrentIndex` does not emit `activated`, which Qt emits only for user choices; the
        // page listens for it, so it is emitted by hand.
        Q_EMIT box->activated(index);
    }

    // Members are built in declaration order, so the application exists before the page and its
    // widgets are created.
    QApplication &app = pagetest::application();
    PrinterContext context;
    SamplePage page{context};
    // Built after `page`, because it attaches to it.
    ScriptedPageExchange exchange{page};
};

TEST_F(SettingsPageTest, BuildsLabelsAndListsAndShowsTheAnswer)
{
    EXPECT_EQ(page.control(900)->property("text").toString(), pagetest::text(5105));
    EXPECT_EQ(page.control<QComboBox>(1001)->count(), 30);
    EXPECT_EQ(page.control<QComboBox>(1002)->count(), 3);
    // Nothing has been queried or changed yet, so Apply stays off.
    EXPECT_FALSE(applyEnabled());

    query();
    EXPECT_EQ(exchange.requests.front().commands, sampleQuery().joinedCommands());
    // The printer's "12" selects that entry, not the default "5".
    EXPECT_EQ(page.control<QComboBox>(1001)->currentText(), u"12"_s);
    EXPECT_EQ(page.control<QComboBox>(1002)->currentText(), pagetest::text(5390));
    EXPECT_FALSE(page.control<QAbstractButton>(1003)->isChecked());
    EXPECT_EQ(page.control<QLineEdit>(1004)->text(), u"Weekly"_s);
    EXPECT_EQ(page.control<IpAddressEdit>(1005)->text(), u"192.168.1.5"_s);
    // Without "DUPLEX" among the options the gated edit is off.
    EXPECT_FALSE(page.control(1004)->isEnabled());
    EXPECT_TRUE(page.control(1001)->isEnabled());
    // Showing the printer's values is not a change, so Apply stays off.
    EXPECT_FALSE(applyEnabled());
}

// The walk every page gets, on a page with a row of each kind.
TEST(SettingsPageWalk, EveryKindOfRow)
{
    pagetest::application();
    PrinterContext context;
    SamplePage page(context);
    // Creates the page without a query; the walk runs on the controls as built.
    ASSERT_TRUE(page.CreatePage(pagetest::parseTemplate(kTemplate)));
    pagetest::walkSettingRows(page);
}

TEST_F(SettingsPageTest, EveryKindOfChangeEnablesApply)
{
    // One change for each of the five setting kinds. `textEdited` is emitted by hand because
    // setting the text from code does not emit it.
    const std::function<void()> changes[] = {
        [&] { choose(1001, u"20"_s); },
        [&] { choose(1002, pagetest::text(5389)); },
        [&] { page.control<QAbstractButton>(1003)->click(); },
        [&] { Q_EMIT page.control<QLineEdit>(1004)->textEdited(u"x"_s); },
        [&] { Q_EMIT page.control<IpAddressEdit>(1005)->fieldEdit(3)->textEdited(u"7"_s); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Each round queries again, which turns Apply off, so every change is checked on its own.
        query();
        ASSERT_FALSE(applyEnabled()) << i;
        changes[i]();
        EXPECT_TRUE(applyEnabled()) << "change " << i;
    }
}

TEST_F(SettingsPageTest, ApplySendsOnlyWhatChangedAndChecksTheReadBack)
{
    query();
    choose(1001, u"20"_s);
    page.control<QAbstractButton>(1003)->click();
    // The scripted printer is given the new values before the apply, so the read-back matches what
    // was sent.
    exchange.printer.values[u"POWERSAVETIME"_s] = u"20"_s;
    exchange.printer.values[u"IWAAUTOLOG"_s] = u"ON"_s;
    apply();

    // One request for the query and one for the set.
    ASSERT_EQ(exchange.requests.size(), 2u);
    const PjlRequest &set = exchange.requests.back();
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    // Only the two changed settings are sent, as DEFAULT commands in row order; the check box
    // sends ON.
    EXPECT_EQ(set.commands, u"@PJL DEFAULT POWERSAVETIME=20\r\n@PJL DEFAULT IWAAUTOLOG=ON\r\n"_s);
    EXPECT_EQ(set.extra, sampleQuery().joinedCommands());
    // The plain Apply button does not restart; the restart comes only as a prompt, from the row's
    // `needsRestart`.
    EXPECT_FALSE(set.restartAfter);
    EXPECT_TRUE(exchange.restartPrompted.back()); // the auto log takes effect after a restart
    EXPECT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    EXPECT_FALSE(applyEnabled());

    // Read back as sent: the page was refilled, so nothing is sent again.
    apply();
    EXPECT_EQ(exchange.requests.size(), 2u);
}

TEST_F(SettingsPageTest, AFailedReadBackKeepsTheChangeForTheNextApply)
{
    query();
    // The printer's value is left as "idprnur", so the read-back after the set still differs.
    choose(1002, pagetest::text(5389));
    // The printer keeps its old value.
    apply();
    EXPECT_EQ(exchange.lastAnswer, PageAnswer::ReadBackFailed);
    EXPECT_EQ(exchange.lastCommands(), u"@PJL DEFAULT IWAIDPRINT=IDPRNUL\r\n"_s);
    // The setting stays marked as changed, so it is sent with the next apply even though Apply is
    // turned off.
    EXPECT_EQ(page.changedFlag(u"IWAIDPRINT"), 1);
    EXPECT_FALSE(applyEnabled());

    // The next apply sends it again, with what else changed.
    choose(1001, u"20"_s);
    apply();
    // Query, first set and second set.
    ASSERT_EQ(exchange.requests.size(), 3u);
    EXPECT_EQ(exchange.lastCommands(),
              u"@PJL DEFAULT POWERSAVETIME=20\r\n@PJL DEFAULT IWAIDPRINT=IDPRNUL\r\n"_s);
}

TEST_F(SettingsPageTest, TheRestartButtonSendsEvenWithNothingChanged)
{
    query();
    // A change taken back: the buttons are on, no setting differs.
    choose(1001, u"20"_s);
    // Choosing the old value back turns the buttons on, but the value matches the printer's.
    choose(1001, u"12"_s);
    apply(kRestartApplyButton);
    ASSERT_EQ(exchange.requests.size(), 2u);
    EXPECT_TRUE(exchange.requests.back().restartAfter);
    // The restart button still sends a request, with no commands and only the restart.
    EXPECT_TRUE(exchange.requests.back().commands.isEmpty());

    choose(1001, u"20"_s);
    choose(1001, u"12"_s);
    // A plain Apply with no differing setting sends no request at all, and turns Apply off.
    apply(kApplyButton); // nothing changed and no restart: nothing at all
    EXPECT_EQ(exchange.requests.size(), 2u);
    EXPECT_FALSE(applyEnabled());
}

TEST_F(SettingsPageTest, ARefusedAddressSendsNothing)
{
    query();
    choose(1001, u"20"_s);
    // Refused when the apply runs, before any request. The earlier combo change is dropped along
    // with it, so only the query request exists.
    page.control<IpAddressEdit>(1005)->setText(u"127.0.0.1"_s);
    apply();
    EXPECT_EQ(page.refusals, 1);
    EXPECT_EQ(exchange.requests.size(), 1u);
}

TEST_F(SettingsPageTest, AFailedQueryShowsDefaultsAndDisablesThePage)
{
    // Without a JOBNAME answer the query is incomplete, and the page answers `NeedMore`.
    exchange.printer.values.remove(u"JOBNAME"_s);
    sendMessage(page.handle(), WM_TB_PJL_QUERY);
    EXPECT_EQ(exchange.lastAnswer, PageAnswer::NeedMore);
    EXPECT_FALSE(page.dataValid);
    EXPECT_EQ(page.control<QComboBox>(1001)->currentText(), u"5"_s);
    EXPECT_EQ(page.control<QComboBox>(1002)->currentText(), pagetest::text(5388));
    EXPECT_EQ(page.control<IpAddressEdit>(1005)->text(), u"0.0.0.0"_s);
    // The label 900 is disabled with the settings.
    for (const int id : {1001, 1002, 1003, 1005, 900})
        EXPECT_FALSE(page.control(id)->isEnabled()) << id;
}

} // namespace
} // namespace vn
