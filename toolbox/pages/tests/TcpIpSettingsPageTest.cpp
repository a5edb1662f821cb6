// The TCP/IP Settings page on the scripted exchange: which interface it configures, the address
// checks, the forced addresses of a new manual mode, the read-back and the restart's option.

#include "toolbox/pages/settings/TcpIpSettingsPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"
#include "toolbox/widgets/IpAddressEdit.h"
#include "toolbox/widgets/MessageBox.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::ScriptedPageExchange;
using pagetest::text;

// The answer of a printer with both interfaces.
QString tcpIpAnswer(const QString &mode, const QString &address, const QString &wirelessMode)
{
    // Builds the INFO IWATCPIP answer. The wired keys come first, then the WL-prefixed wireless
    // ones, and every address is written as eight hex digits, so c0a80105 shows as 192.168.1.5.
    // Only the two modes and the wired address vary. The wireless interface always reports
    // 0a000005, ff000000 and 0a000001.
    return u"IPMODE="_s + mode + u"\r\nIPADDRESS="_s + address +
           u"\r\nSNMADDRESS=ffffff00\r\nGTWADDRESS=c0a80101\r\nWLIPMODE="_s + wirelessMode +
           u"\r\nWLIPADDRESS=0a000005\r\nWLSNMADDRESS=ff000000\r\nWLGTWADDRESS=0a000001"_s;
}

// Gives a page whose queries and applies are answered from exchange.printer.values. Every message
// box is recorded in messages instead of being shown.
class TcpIpSettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything later sends messages to page.handle(), so the page must already exist.
        ASSERT_TRUE(page.CreatePage());
        // By default both interfaces use DHCP, and only the option TRAY2 is fitted.
        setAnswer(u"DHCP"_s, u"c0a80105"_s, u"DHCP"_s);
        exchange.printer.values.insert(u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J"_s);
        exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, u"TRAY2"_s);
        // Answering Ok at once keeps a refusal from blocking the test on a modal box. TearDown
        // clears the hook because the hook captures this fixture.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages.push_back(request.text);
            return MessageAnswer::Ok;
        });
    }
    void TearDown() override { setMessageBoxHook({}); }

    void setAnswer(const QString &mode, const QString &address, const QString &wirelessMode)
    {
        // insert replaces the stored answer, so the next query sees the new modes.
        exchange.printer.values.insert(u"INFO IWATCPIP"_s,
                                       tcpIpAnswer(mode, address, wirelessMode));
    }
    void query()
    {
        sendMessage(page.handle(), WM_TB_PJL_QUERY);
        // If the exchange does not accept the query, the ASSERT ends only this helper. The failure
        // is still recorded against the test.
        ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    }
    IpAddressEdit *address(int id) const { return page.control<IpAddressEdit>(id); }
    QComboBox *mode() const { return page.control<QComboBox>(TcpIpSettingsPage::kMode); }
    // Chooses by the value-list data, such as "MANUAL", rather than by the translated text. It
    // then emits activated itself, because setCurrentIndex does not emit that signal.
    void chooseMode(const QString &value)
    {
        const int index = mode()->findData(value, kValueListRole);
        ASSERT_GE(index, 0);
        mode()->setCurrentIndex(index);
        Q_EMIT mode()->activated(index);
    }
    void type(int id, const QString &dotted)
    {
        // The changed signal is emitted by hand so the page takes the new text as an edit.
        address(id)->setText(dotted);
        Q_EMIT address(id)->changed();
    }
    void apply(int button = kApplyButton) { page.control<QPushButton>(button)->click(); }

    // Members are initialised in the order they are declared. The application must exist before
    // any widget, the page takes the context, and the exchange takes the page.
    QApplication &app = pagetest::application();
    PrinterContext context;
    TcpIpSettingsPage page{context};
    ScriptedPageExchange exchange{page};
    std::vector<QString> messages;
};

// The options decide which interface is shown. With TRAY2 alone the page shows the wired
// addresses, and once WLAN is fitted it shows the wireless mode and addresses.
TEST_F(TcpIpSettingsPageTest, ShowsTheWiredOrTheWirelessInterface)
{
    query();
    EXPECT_EQ(mode()->currentText(), text(5480)); // "DHCP"
    EXPECT_EQ(address(TcpIpSettingsPage::kAddress)->text(), u"192.168.1.5"_s);
    EXPECT_EQ(address(TcpIpSettingsPage::kMask)->text(), u"255.255.255.0"_s);
    EXPECT_EQ(address(TcpIpSettingsPage::kGateway)->text(), u"192.168.1.1"_s);
    // Not set by hand: the address controls are off.
    EXPECT_FALSE(page.control(TcpIpSettingsPage::kAddress)->isEnabled());
    EXPECT_FALSE(page.control(2501)->isEnabled());
    EXPECT_TRUE(page.control(TcpIpSettingsPage::kMode)->isEnabled());

    exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, u"TRAY2\r\nWLAN"_s);
    setAnswer(u"DHCP"_s, u"c0a80105"_s, u"MANUAL"_s);
    query();
    EXPECT_EQ(mode()->currentText(), text(5483)); // "Manually Set"
    EXPECT_EQ(address(TcpIpSettingsPage::kAddress)->text(), u"10.0.0.5"_s);
    EXPECT_EQ(address(TcpIpSettingsPage::kMask)->text(), u"255.0.0.0"_s);
    EXPECT_TRUE(page.control(TcpIpSettingsPage::kAddress)->isEnabled());
}

TEST_F(TcpIpSettingsPageTest, ModeChangesAndTheirCommands)
{
    struct Case
    {
        const char *options;
        QString from, to;
        QString commands;
        bool addressesEnabled;
    };
    // Choosing MANUAL sends the mode and all three addresses as they were read, even unchanged.
    // Choosing DHCP sends only the mode. With WLAN the WL-prefixed keys go instead.
    const Case cases[] = {
        {"TRAY2", u"DHCP"_s, u"MANUAL"_s,
         u"@PJL IWASETTCPIP IPMODE=MANUAL\r\n@PJL IWASETTCPIP IPADDRESS=c0a80105\r\n"
         "@PJL IWASETTCPIP SNMADDRESS=ffffff00\r\n@PJL IWASETTCPIP GTWADDRESS=c0a80101\r\n"_s,
         true},
        {"TRAY2", u"MANUAL"_s, u"DHCP"_s, u"@PJL IWASETTCPIP IPMODE=DHCP\r\n"_s, false},
        {"WLAN", u"DHCP"_s, u"MANUAL"_s,
         u"@PJL IWASETTCPIP WLIPMODE=MANUAL\r\n@PJL IWASETTCPIP WLIPADDRESS=0a000005\r\n"
         "@PJL IWASETTCPIP WLSNMADDRESS=ff000000\r\n@PJL IWASETTCPIP WLGTWADDRESS=0a000001\r\n"_s,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from + u" > "_s + c.to + u' ' + QLatin1String(c.options)).toStdString());
        exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, QLatin1String(c.options));
        // Both interfaces start in c.from, so whichever interface the options select starts there.
        setAnswer(c.from, u"c0a80105"_s, c.from);
        query();
        chooseMode(c.to);
        // The address controls follow the chosen mode at once, before anything is applied.
        EXPECT_EQ(page.control(TcpIpSettingsPage::kGateway)->isEnabled(), c.addressesEnabled);
        apply();
        EXPECT_EQ(exchange.lastCommands(), c.commands);
        // Every mode change asks whether to restart the printer, and the hook answers Ok.
        EXPECT_TRUE(exchange.restartPrompted.back()) << "new addresses work after a restart";
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(TcpIpSettingsPageTest, RefusedAddressesSendNothingAndSayWhy)
{
    struct Case
    {
        int control;
        QString dotted;
        unsigned message;
    };
    // The refused addresses are a loopback address, a mask that is not contiguous, an all-ones
    // mask and a loopback gateway. Each kind of field has its own message.
    const Case cases[] = {
        {TcpIpSettingsPage::kAddress, u"127.0.0.1"_s, 5659},
        {TcpIpSettingsPage::kMask, u"255.0.255.0"_s, 5660},
        {TcpIpSettingsPage::kMask, u"255.255.255.255"_s, 5660},
        {TcpIpSettingsPage::kGateway, u"127.1.1.1"_s, 5661},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dotted.toStdString());
        setAnswer(u"MANUAL"_s, u"c0a80105"_s, u"DHCP"_s);
        // The page is read again in each case, so an earlier refused edit does not carry over.
        query();
        messages.clear();
        // Because the request count stays the same, nothing at all was sent, not just a different
        // command.
        const std::size_t before = exchange.requests.size();
        type(c.control, c.dotted);
        apply();
        EXPECT_EQ(exchange.requests.size(), before) << "nothing sent";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front(), text(c.message));
        // A refusal leaves the changed flag and the mode slot as they were read.
        EXPECT_EQ(page.changedFlag(u"IPADDRESS"), 0);
        EXPECT_EQ(page.slotValue(u"IPMODE"), u"MANUAL"_s);
    }
    // With another mode a refused address is left out and the rest goes.
    setAnswer(u"MANUAL"_s, u"c0a80105"_s, u"DHCP"_s);
    query();
    messages.clear();
    type(TcpIpSettingsPage::kAddress, u"127.0.0.1"_s);
    // Under BOOTP a refused address is left out instead of stopping the apply, so only the mode is
    // sent.
    chooseMode(u"BOOTP"_s);
    apply();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(exchange.lastCommands(), u"@PJL IWASETTCPIP IPMODE=BOOTP\r\n"_s);
}

TEST_F(TcpIpSettingsPageTest, ABlankAddressReadsAsZeroesAndIsSent)
{
    setAnswer(u"MANUAL"_s, u"c0a80105"_s, u"DHCP"_s);
    query();
    // The cleared gateway is sent as 00000000 and raises no refusal message.
    address(TcpIpSettingsPage::kGateway)->clear();
    Q_EMIT address(TcpIpSettingsPage::kGateway)->changed();
    apply();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(exchange.lastCommands(), u"@PJL IWASETTCPIP GTWADDRESS=00000000\r\n"_s);
}

TEST_F(TcpIpSettingsPageTest, TheReadBackAcceptsEitherInterface)
{
    setAnswer(u"MANUAL"_s, u"c0a80105"_s, u"DHCP"_s);
    query();
    type(TcpIpSettingsPage::kAddress, u"192.168.1.9"_s);
    // Still the old values on both interfaces after the apply: the wireless ones match.
    apply();
    EXPECT_EQ(exchange.lastAnswer, PageAnswer::Accepted);

    query();
    type(TcpIpSettingsPage::kAddress, u"192.168.1.9"_s);
    // Neither interface reads back as sent: the wireless address differs from what was read.
    exchange.readBack = [&](const QString &commands) {
        pagetest::PrinterValues other = exchange.printer;
        other.values[u"INFO IWATCPIP"_s].replace(u"WLIPADDRESS=0a000005"_s,
                                                 u"WLIPADDRESS=0a000007"_s);
        return other.answer(commands);
    };
    apply();
    EXPECT_EQ(exchange.lastAnswer, PageAnswer::ReadBackFailed);
    EXPECT_EQ(page.changedFlag(u"IPADDRESS"), 1);
}

TEST_F(TcpIpSettingsPageTest, ARestartThroughANetworkPortRefreshesTheStatus)
{
    // Only a restart over a TCP/IP port asks for the status to be refreshed afterwards. USB, or a
    // plain apply, adds no option, and restartAfter follows the button.
    const std::tuple<PortKind, int, ExchangeOption> cases[] = {
        {PortKind::TcpIp, kRestartApplyButton, ExchangeOption::RefreshAfter},
        {PortKind::Usb, kRestartApplyButton, ExchangeOption::None},
        {PortKind::TcpIp, kApplyButton, ExchangeOption::None},
    };
    for (const auto &[port, button, option] : cases) {
        context.portKind = port;
        query();
        chooseMode(u"BOOTP"_s);
        apply(button);
        EXPECT_EQ(exchange.requests.back().option, option);
        EXPECT_EQ(exchange.requests.back().restartAfter, button == kRestartApplyButton);
    }
}

TEST_F(TcpIpSettingsPageTest, HostAddressesStopAtClassC)
{
    // The first octet of a host address or gateway stops at 223, while the mask's goes up to 255.
    for (const int id : {TcpIpSettingsPage::kAddress, TcpIpSettingsPage::kGateway})
        EXPECT_EQ(address(id)->rangeHigh(0), 223) << id;
    EXPECT_EQ(address(TcpIpSettingsPage::kMask)->rangeHigh(0), 255);
}

} // namespace
} // namespace vn
