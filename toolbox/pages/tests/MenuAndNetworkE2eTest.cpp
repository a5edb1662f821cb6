// Menu Settings and Network Settings against a simulated printer, a real status monitor and the
// main window as start-up builds it.

#include "toolbox/pages/settings/MenuSettingsPage.h"
#include "toolbox/pages/settings/NetworkSettingsPage.h"
#include "toolbox/testsupport/PageE2e.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/widgets/LinkListView.h"

#include <QAbstractButton>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;
using test::kMaintenanceTab;
using test::kReportTab;

class MenuAndNetworkE2eTest : public test::PageE2e
{
protected:
    QString shown(int list, unsigned labelId) const
    {
        const auto *view = currentPage()->control<LinkListView>(list);
        const int row = view->findRow(text(labelId));
        return row < 0 ? u"<no row>"_s : view->rowText(row, 1);
    }
};

TEST_F(MenuAndNetworkE2eTest, MenuSettingsShowsThePrintersValuesInWords)
{
    // The options name only TRAY2, so the simulated printer has no duplexer; the length unit is
    // millimetres, tray 1 has the custom size and its scripted height 7016 is expected below as
    // 297 millimetres.
    startWorld(R"({"options": ["TRAY2"],
                   "settings": {"IWAERRTIMEOUT": "60", "TIMEOUT": "0",
                                "IWALENGTHUNIT": "MILLIMETER", "INTRAY1SIZE": "UNIVERSAL",
                                "IWAINTRAY1SIZE_HEIGHT": "7016", "IWAALTITUDE": "2",
                                "IWASPSE": "BIG1"}})");
    // The printer answers the substitute tray question without a value.
    ASSERT_TRUE(world.printer().control(u"withhold DINQUIRE IWASPSE"_s));
    // The withhold is set before the page opens, so the page's first query already gets no value
    // for IWASPSE.
    openPage(kReportTab, MenuSettingsPage::kPageId);

    // Rows are found by their label text, and the label ids are passed to shown() beside the list
    // that holds them.
    constexpr int kSystem = MenuSettingsPage::kSystemList;
    EXPECT_EQ(shown(kSystem, 5066), u"60 "_s + text(5091)); // "60 seconds"
    EXPECT_EQ(shown(kSystem, 5067), text(5527));            // "Off"
    EXPECT_EQ(shown(kSystem, 5075), QString());             // not reported: empty
    EXPECT_EQ(shown(kSystem, 5077), text(5517));            // no duplexer: "--"
    EXPECT_EQ(shown(MenuSettingsPage::kTrayList, 5084), u"297 "_s + text(5405));
    EXPECT_EQ(shown(MenuSettingsPage::kAltitudeList, 5079), text(5434));
    // Opening the page and showing these values raised no message box.
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MenuAndNetworkE2eTest, AServerReportedOffCannotBeDisplayedAndIsSwitchedOnWithARestart)
{
    // Only IWAHTTP is scripted, and its value is OFF; no WLAN option is given, so the page works
    // on the wired server.
    startWorld(R"({"settings": {"IWAHTTP": "OFF"}})");
    openPage(kMaintenanceTab, NetworkSettingsPage::kPageId);
    auto *page = this->page<NetworkSettingsPage>();
    ASSERT_NE(page, nullptr);
    auto *on = page->control<QAbstractButton>(NetworkSettingsPage::kWebServer);
    EXPECT_FALSE(on->isChecked());
    // While the printer reports the server off, Display stays disabled.
    EXPECT_FALSE(page->control(NetworkSettingsPage::kDisplay)->isEnabled());

    on->click();
    // Ticking the box changes only the page: Display still waits for the printer to report the
    // server on.
    EXPECT_FALSE(page->control(NetworkSettingsPage::kDisplay)->isEnabled());
    // The restart question that follows the apply is answered No.
    answerYesNo(MessageAnswer::No);
    // From here receivedLines() sees only the jobs sent by the apply, not those from opening the
    // page.
    markJournal();
    page->control<QAbstractButton>(kApplyButton)->click();
    ASSERT_TRUE(waitForExchangeEnd());
    // Exactly one DEFAULT line goes out, and it is for IWAHTTP alone.
    EXPECT_EQ(receivedLines(u"@PJL DEFAULT"_s), QStringList{u"@PJL DEFAULT IWAHTTP=ON"_s});
    EXPECT_EQ(boxes(), std::vector<QString>{text(5646)}); // the restart question
    // The printer reports the server on now: the page can be shown.
    EXPECT_EQ(printerSetting(u"IWAHTTP"_s), u"ON"_s);
    EXPECT_TRUE(page->control(NetworkSettingsPage::kDisplay)->isEnabled());
}

TEST_F(MenuAndNetworkE2eTest, AWirelessPrinterSwitchesItsWirelessServer)
{
    // With the WLAN option the page acts on IWAWIRELESSHTTP, and no IWAHTTP value is scripted.
    startWorld(R"({"options": ["WLAN"], "settings": {"IWAWIRELESSHTTP": "ON"}})");
    openPage(kMaintenanceTab, NetworkSettingsPage::kPageId);
    auto *page = this->page<NetworkSettingsPage>();
    ASSERT_NE(page, nullptr);
    auto *on = page->control<QAbstractButton>(NetworkSettingsPage::kWebServer);
    ASSERT_TRUE(on->isChecked());
    on->click();
    answerYesNo(MessageAnswer::No);
    markJournal();
    page->control<QAbstractButton>(kApplyButton)->click();
    ASSERT_TRUE(waitForExchangeEnd());
    // Only the wireless key is sent, and IWAHTTP is left alone.
    EXPECT_EQ(receivedLines(u"@PJL DEFAULT"_s), QStringList{u"@PJL DEFAULT IWAWIRELESSHTTP=OFF"_s});
    EXPECT_EQ(printerSetting(u"IWAWIRELESSHTTP"_s), u"OFF"_s);
    // Once the server is reported off, Display is disabled again.
    EXPECT_FALSE(page->control(NetworkSettingsPage::kDisplay)->isEnabled());
}

// One parameter row: the instance name, the port address given to the simulated printer, and the
// URL that Display must open.
struct PortCase
{
    const char *name;
    QString portAddress; // empty: the simulator's own 127.0.0.1
    QString url;
};

class DisplayE2eTest : public test::PageE2e, public ::testing::WithParamInterface<PortCase>
{};

TEST_P(DisplayE2eTest, OpensTheReportServerAtThePortsAddress)
{
    test::PrinterSetup printer;
    printer.portAddress = GetParam().portAddress;
    startWorld(printer);
    openPage(kMaintenanceTab, NetworkSettingsPage::kPageId);
    auto *page = this->page<NetworkSettingsPage>();
    ASSERT_NE(page, nullptr);
    QStringList opened;
    // The page's URL opener is replaced, so clicking Display records the URL instead of opening
    // it.
    page->setUrlOpener([&](const QString &url) { opened.append(url); });
    page->control<QAbstractButton>(NetworkSettingsPage::kDisplay)->click();
    EXPECT_EQ(opened, QStringList{GetParam().url});
}

// In the IPv6 case the zone "%lo" is dropped and the address goes in brackets. Each instance is
// named after PortCase::name, for example Ipv4.
INSTANTIATE_TEST_SUITE_P(
    Ports, DisplayE2eTest,
    ::testing::Values(PortCase{"Ipv4", {}, u"http://127.0.0.1/setting/rptsvr.htm"_s},
                      PortCase{"Ipv6", u"fe80::5%lo"_s, u"http://[fe80::5]/setting/rptsvr.htm"_s}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace vn
