// The Network Settings page against a scripted printer.

#include "toolbox/pages/settings/NetworkSettingsPage.h"

#include "toolbox/pages/tests/PageUnitFixture.h"
#include "toolbox/pjl/PageQueryTables.h"

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using Page = NetworkSettingsPage;

// A family of 4, 6 or -1, the address as given, and the URL expected for it.
struct UrlCase
{
    int family;
    const char16_t *address;
    const char16_t *url;
};

class PrintServerUrlTest : public ::testing::TestWithParam<UrlCase>
{};

// PrintServerUrl is called on the class, with no page or printer.
TEST_P(PrintServerUrlTest, PutsTheAddressIntoTheReportServerUrl)
{
    EXPECT_EQ(Page::PrintServerUrl(GetParam().family, QString::fromUtf16(GetParam().address)),
              QString::fromUtf16(GetParam().url));
}

// With family -1 a host name goes in unbracketed, as an IPv4 address does. With family 6 the
// address is bracketed and its zone and prefix are removed; for example "fe80::1%eth0/64" becomes
// "[fe80::1]".
INSTANTIATE_TEST_SUITE_P(
    Addresses, PrintServerUrlTest,
    ::testing::Values(UrlCase{4, u"192.168.1.20", u"http://192.168.1.20/setting/rptsvr.htm"},
                      UrlCase{-1, u"printer.example", u"http://printer.example/setting/rptsvr.htm"},
                      UrlCase{6, u"2001:db8::20", u"http://[2001:db8::20]/setting/rptsvr.htm"},
                      // Zone and prefix length are dropped.
                      UrlCase{6, u"fe80::1%eth0/64", u"http://[fe80::1]/setting/rptsvr.htm"},
                      UrlCase{6, u"2001:db8::5/48", u"http://[2001:db8::5]/setting/rptsvr.htm"}));

class NetworkSettingsPageTest : public pagetest::PageUnitFixture<Page>
{
protected:
    void SetUp() override
    {
        PageUnitFixture::SetUp();
        // Every test starts with the IPV4 stack, and tcpip() replaces that answer where a test
        // needs another.
        tcpip(u"IPV4"_s);
    }
    // Scripts INFO IWATCPIP with the stack mode `stack`, a wired IPv4 field, an IPv6 address and a
    // wireless address. The tests compare the values as given.
    void tcpip(const QString &stack)
    {
        exchange->printer.values[u"INFO IWATCPIP"_s] =
            u"IPADDRESS=C0A8010A\r\nVSSTACKMODE="_s + stack +
            u"\r\nVSIPADDRESS=2001:db8::20\r\nWLVSSTACKMODE=IPV4\r\nWLIPADDRESS=0A000105"_s;
    }
    bool checked() const { return page->control<QAbstractButton>(Page::kWebServer)->isChecked(); }
    bool displayEnabled() const { return page->control(Page::kDisplay)->isEnabled(); }
};

TEST_F(NetworkSettingsPageTest, AServerThatIsOffCanBeSwitchedOnButNotShownYet)
{
    exchange->printer.values[u"IWAHTTP"_s] = u"OFF"_s;
    query();
    EXPECT_FALSE(checked());
    EXPECT_FALSE(displayEnabled());

    page->control<QAbstractButton>(Page::kWebServer)->click();
    // Changing the box is enough to enable Apply.
    EXPECT_TRUE(applyEnabled());
    EXPECT_FALSE(displayEnabled()); // not before the printer says it runs
    // The printer takes it only after its restart: the read-back still says OFF.
    exchange->printer.values[u"IWAHTTP"_s] = u"OFF"_s;
    press(kApplyButton);
    const PjlRequest &set = exchange->requests.back();
    // The set sends the DEFAULT line and, in `extra`, the full network query to read back in the
    // same exchange. The restart question is then asked.
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWAHTTP=ON\r\n"_s);
    EXPECT_EQ(set.extra, PageQueryTables::networkSettings().joinedCommands());
    EXPECT_TRUE(exchange->restartPrompted.back());
    // The read-back still says OFF, so Display stays disabled although the box is ticked.
    EXPECT_FALSE(displayEnabled());

    // Once the printer reports the server on, the page can be shown.
    exchange->printer.values[u"IWAHTTP"_s] = u"ON"_s;
    query();
    EXPECT_TRUE(checked());
    EXPECT_TRUE(displayEnabled());
}

TEST_F(NetworkSettingsPageTest, AWirelessPrinterSwitchesItsWirelessServer)
{
    exchange->printer.values[u"INFO IWAOPTIONS"_s] = u"WLAN"_s;
    exchange->printer.values[u"IWAWIRELESSHTTP"_s] = u"ON"_s; // no IWAHTTP answer at all
    query();
    EXPECT_TRUE(checked());
    // The IWAWIRELESSHTTP answer alone sets both the box and Display.
    EXPECT_TRUE(displayEnabled());
    page->control<QAbstractButton>(Page::kWebServer)->click();
    exchange->printer.values[u"IWAWIRELESSHTTP"_s] = u"OFF"_s;
    // Restart-and-apply marks the request restartAfter, and the page's answer to it is Accepted.
    press(kRestartApplyButton);
    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWAWIRELESSHTTP=OFF\r\n"_s);
    EXPECT_TRUE(set.restartAfter);
    EXPECT_EQ(exchange->lastAnswer, PageAnswer::Accepted);
    EXPECT_FALSE(displayEnabled());
}

TEST_F(NetworkSettingsPageTest, AnAnswerWithoutEitherServerQueryIsIncomplete)
{
    // The answer is built from the scripted values, which here lack both IWAHTTP and
    // IWAWIRELESSHTTP.
    const PjlResponseList list = exchange->printer.answer(
        PageQueryTables::networkSettings().joinedCommands()); // no IWAHTTP value scripted
    // With neither server value present, the page asks for more instead of filing the answer.
    EXPECT_EQ(page->HandlePjlResult(&list, 0), PageAnswer::NeedMore);
}

// The stack mode as the printer reports it, and the value expected under IPADDRESS.
struct StackCase
{
    const char16_t *stack;
    const char16_t *address;
};

class NetworkStackTest : public NetworkSettingsPageTest,
                         public ::testing::WithParamInterface<StackCase>
{};

TEST_P(NetworkStackTest, FilesTheAddressOfTheStackInUse)
{
    tcpip(QString::fromUtf16(GetParam().stack));
    exchange->printer.values[u"IWAHTTP"_s] = u"ON"_s;
    query();
    // The stack mode is filed as answered, with its case kept. IPADDRESS holds the IPv4 field for
    // IPV4 and the VSIPADDRESS value for "ipv6". WLIPADDRESS is filed unchanged in both cases.
    EXPECT_EQ(context.infoCache.value(u"VSSTACKMODE"_s), QString::fromUtf16(GetParam().stack));
    EXPECT_EQ(context.infoCache.value(u"IPADDRESS"_s), QString::fromUtf16(GetParam().address));
    EXPECT_EQ(context.infoCache.value(u"WLIPADDRESS"_s), u"0A000105"_s);
}

// The second case is in lower case, and still the IPv6 address is expected.
INSTANTIATE_TEST_SUITE_P(Stacks, NetworkStackTest,
                         ::testing::Values(StackCase{u"IPV4", u"C0A8010A"},
                                           StackCase{u"ipv6", u"2001:db8::20"}));

} // namespace
} // namespace vn
