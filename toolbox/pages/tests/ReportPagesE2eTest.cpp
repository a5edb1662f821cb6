// The Reports and TCP/IP report pages against a simulated printer, a real status monitor and
// the main window as start-up builds it.

#include "toolbox/pages/settings/ReportsPage.h"
#include "toolbox/pages/settings/TcpIpReportPage.h"
#include "toolbox/testsupport/PageE2e.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace vn {
namespace {

using test::kReportTab;

// Adds nothing to PageE2e; the test uses its world, journal and message box helpers as they are.
class ReportPagesE2eTest : public test::PageE2e
{};

// One row per button on the Reports page: the control id, the exact PJL line the page must send
// for it, and the name the simulated printer logs when it prints that report.
struct ReportCase
{
    int button;
    const char *command;
    const char *report; // what the printer says it printed
};

TEST_F(ReportPagesE2eTest, EachReportButtonPrintsExactlyItsReport)
{
    // The scenario gives the device a service tag and a second tray, which is enough for the
    // page's query to succeed and its buttons to be enabled.
    startWorld(R"({"device": {"serviceTag": "7XK2Q4J"}, "options": ["TRAY2"]})");
    openPage(kReportTab, ReportsPage::kPageId);
    auto *page = this->page<ReportsPage>();
    ASSERT_NE(page, nullptr);

    // Command and report names do not always follow the constant names: the error history button
    // maps to ERRLOG and the colour test page to DEMOPRINT.
    const ReportCase cases[] = {
        {ReportsPage::kPrinterSettings, "@PJL REPORTPRINT PRINTERSETTINGS", "PRINTERSETTINGS"},
        {ReportsPage::kPanelSettings, "@PJL REPORTPRINT PANELSETTINGS", "PANELSETTINGS"},
        {ReportsPage::kJobHistory, "@PJL REPORTPRINT JOBHISTORY", "JOBHISTORY"},
        {ReportsPage::kErrorHistory, "@PJL REPORTPRINT ERRLOG", "ERRLOG"},
        {ReportsPage::kPrintMeter, "@PJL REPORTPRINT PRINTMETER", "PRINTMETER"},
        {ReportsPage::kColorTestPage, "@PJL REPORTPRINT DEMOPRINT", "DEMOPRINT"},
    };
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.command);
        // The journal is marked before each press because the check below expects this case's
        // REPORTPRINT line alone; without the mark, the lines from earlier cases would match too.
        markJournal();
        auto *button = page->control<QAbstractButton>(c.button);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        // The command may show up in the printer's journal after the exchange is reported ended,
        // so the test waits up to 10000 ms for the first REPORTPRINT line before comparing.
        ASSERT_TRUE(waitForExchangeEnd());
        // Exactly that report's command reached the printer, and nothing read back after it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !receivedLines(QStringLiteral("@PJL REPORTPRINT")).isEmpty(); }, 10000));
        EXPECT_EQ(receivedLines(QStringLiteral("@PJL REPORTPRINT")),
                  QStringList{QString::fromLatin1(c.command)});
        // No DINQUIRE or device query follows the print, so a report press must not start a read
        // of the printer.
        EXPECT_TRUE(receivedLines(QStringLiteral("@PJL DINQUIRE")).isEmpty());
        EXPECT_TRUE(receivedLines(QStringLiteral("@PJL INFO IWADEVICE")).isEmpty());
        // The printer printed it.
        const QStringList events =
            world.printer().control(QStringLiteral("events")).value_or(QStringList());
        // Exactly one "report NAME" event for this report; on failure the whole event log is
        // printed to help tracing.
        EXPECT_TRUE(events.filter(QStringLiteral("report ") + QLatin1String(c.report)).size() == 1)
            << events.join(u'\n').toStdString();
    }
    // None of the six presses raised a message box.
    EXPECT_TRUE(boxes().empty());
}

struct TcpIpCase
{
    const char *name;
    QByteArray scenario;
    QString mode, address, mask, gateway;
};

// Each TcpIpCase row is one scenario plus the four label texts the page must show for it.
class TcpIpReportE2eTest : public test::PageE2e, public ::testing::WithParamInterface<TcpIpCase>
{};

TEST_P(TcpIpReportE2eTest, ShowsTheAddressesOfTheInterfaceInUse)
{
    startWorld(GetParam().scenario);
    openPage(kReportTab, TcpIpReportPage::kPageId);
    auto *page = this->page<TcpIpReportPage>();
    ASSERT_NE(page, nullptr);
    // Reads a label's text by control id; a null page is already ruled out by the assertion above.
    const auto shown = [&](int id) { return page->control<QLabel>(id)->text(); };
    EXPECT_EQ(shown(TcpIpReportPage::kModeText), GetParam().mode);
    EXPECT_EQ(shown(TcpIpReportPage::kAddressText), GetParam().address);
    EXPECT_EQ(shown(TcpIpReportPage::kMaskText), GetParam().mask);
    EXPECT_EQ(shown(TcpIpReportPage::kGatewayText), GetParam().gateway);
    EXPECT_TRUE(boxes().empty());
}

// Rows are named by their name field, so the cases run as
// Printers/TcpIpReportE2eTest.ShowsTheAddressesOfTheInterfaceInUse/Wired and /Wireless. Hex
// addresses are expected in dotted decimal, one hex pair per part: FFFFFF00 shows as
// 255.255.255.0. MANUAL shows as "Manually Set".
INSTANTIATE_TEST_SUITE_P(
    Printers, TcpIpReportE2eTest,
    ::testing::Values(TcpIpCase{"Wired",
                                R"({"tcpip": {"IPMODE": "DHCP", "IPADDRESS": "C0A8010A",
                      "SNMADDRESS": "FFFFFF00", "GTWADDRESS": "C0A80101"}})",
                                QStringLiteral("DHCP"), QStringLiteral("192.168.1.10"),
                                QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1")},
                      // Wireless values win even though the printer reports wired ones too.
                      TcpIpCase{"Wireless",
                                R"({"options": ["WLAN"],
                      "tcpip": {"IPMODE": "DHCP", "IPADDRESS": "C0A8010A",
                      "SNMADDRESS": "FFFFFF00", "GTWADDRESS": "C0A80101",
                      "WLIPMODE": "MANUAL", "WLIPADDRESS": "0A000105",
                      "WLSNMADDRESS": "FFFF0000", "WLGTWADDRESS": "0A000001"}})",
                                QStringLiteral("Manually Set"), QStringLiteral("10.0.1.5"),
                                QStringLiteral("255.255.0.0"), QStringLiteral("10.0.0.1")}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace vn
