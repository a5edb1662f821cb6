// The Reports and TCP/IP report pages against a scripted printer.

#include "toolbox/pages/settings/ReportsPage.h"
#include "toolbox/pages/settings/TcpIpReportPage.h"
#include "toolbox/pages/tests/PageUnitFixture.h"

#include <QLabel>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

// The fixture comes from PageUnitFixture, which supplies query, press, exchange and page.
class ReportsPageTest : public pagetest::PageUnitFixture<ReportsPage>
{};

TEST_F(ReportsPageTest, PrintMeterSendsOneCommandAndNoQueryFollows)
{
    // The query is the first request; the press must add exactly one more.
    query();
    ASSERT_EQ(exchange->requests.size(), 1u);
    press(ReportsPage::kPrintMeter);
    ASSERT_EQ(exchange->requests.size(), 2u);
    const PjlRequest &request = exchange->requests.back();
    EXPECT_EQ(request.mode, ExchangeMode::Send);
    // A report press sends its one command as a Send, with no extra data, no password prompt and
    // no restart.
    EXPECT_EQ(request.commands, u"@PJL REPORTPRINT PRINTMETER\r\n"_s);
    EXPECT_TRUE(request.extra.isEmpty());
    EXPECT_EQ(request.option, ExchangeOption::NoPassword);
    EXPECT_FALSE(request.restartAfter);
}

TEST_F(ReportsPageTest, AFailedQueryDisablesTheButtons)
{
    // With no values scripted, the query gets no answer.
    exchange->printer.values.clear(); // the printer does not answer
    sendMessage(page->handle(), WM_TB_PJL_QUERY);
    // The loop covers every id from kPrinterSettings to kColorTestPage, so it relies on the button
    // ids being consecutive.
    for (int id = ReportsPage::kPrinterSettings; id <= ReportsPage::kColorTestPage; ++id)
        EXPECT_FALSE(page->control(id)->isEnabled()) << id;
}

class TcpIpReportPageTest : public pagetest::PageUnitFixture<TcpIpReportPage>
{
protected:
    QString shown(int id) const { return page->control<QLabel>(id)->text(); }
};

TEST_F(TcpIpReportPageTest, BeforeAnyAnswerTheModeIsUnknownAndTheAddressesZero)
{
    // Before any query the mode reads "--" and each address reads 0.0.0.0.
    EXPECT_EQ(shown(TcpIpReportPage::kModeText), u"--"_s);
    EXPECT_EQ(shown(TcpIpReportPage::kAddressText), u"0.0.0.0"_s);
    EXPECT_EQ(shown(TcpIpReportPage::kMaskText), u"0.0.0.0"_s);
    EXPECT_EQ(shown(TcpIpReportPage::kGatewayText), u"0.0.0.0"_s);
}

TEST_F(TcpIpReportPageTest, AnUnknownModeShowsAsUnknown)
{
    // A mode the page does not know still shows "--", while the addresses in the same answer are
    // converted as usual: C0A800FE shows as 192.168.0.254.
    exchange->printer.values[u"INFO IWATCPIP"_s] =
        u"IPMODE=TELEPATHY\r\nIPADDRESS=C0A80001\r\nSNMADDRESS=FFFFFF00\r\nGTWADDRESS=C0A800FE"_s;
    query();
    EXPECT_EQ(shown(TcpIpReportPage::kModeText), u"--"_s);
    EXPECT_EQ(shown(TcpIpReportPage::kAddressText), u"192.168.0.1"_s);
    EXPECT_EQ(shown(TcpIpReportPage::kGatewayText), u"192.168.0.254"_s);
}

} // namespace
} // namespace vn
