// The TCP/IP Settings page against a simulated printer behind the real status monitor, in the
// main window as start-up builds it (the printer reached through a standard TCP/IP port): the
// commands the printer receives, the addresses it refuses to get, and a restart that brings the
// printer back with the new addresses.

#include "resources/LanguageResources.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pages/settings/TcpIpSettingsPage.h"
#include "toolbox/testsupport/PageE2e.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QComboBox>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

class TcpIpSettingsE2eTest : public test::SettingsPageE2e
{
protected:
    void open(int rebootMs)
    {
        const QByteArray scenario = R"({
          "device": {"serviceTag": "7XK2Q4J"},
          "options": ["TRAY2"],
          "tcpip": {"IPMODE": "DHCP", "IPADDRESS": "c0a80105", "SNMADDRESS": "ffffff00",
                    "GTWADDRESS": "c0a80101"},
          "timing": {"rebootMs": )" +
                                    QByteArray::number(rebootMs) +
                                    R"(, "warmupMs": 0}
        })";
        openPage(scenario, TcpIpSettingsPage::kPageId);
    }
    void chooseMode(const QString &value)
    {
        auto *box = page()->control<QComboBox>(TcpIpSettingsPage::kMode);
        const int index = box->findData(value, kValueListRole);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
    void type(int id, const QString &dotted)
    {
        auto *address = page()->control<IpAddressEdit>(id);
        address->setText(dotted);
        Q_EMIT address->changed();
    }
    QString inForce(const QString &key) { return printerState()[u"tcpip"_s][key].toString(); }
    QStringList events() { return world.printer().control(u"events"_s).value_or(QStringList()); }
};

TEST_F(TcpIpSettingsE2eTest, ManualModeSendsTheAddressesAndBadOnesAreRefused)
{
    open(1000);
    EXPECT_EQ(page()->control<IpAddressEdit>(TcpIpSettingsPage::kAddress)->text(),
              u"192.168.1.5"_s);
    EXPECT_FALSE(page()->control(TcpIpSettingsPage::kAddress)->isEnabled());

    chooseMode(u"MANUAL"_s);
    EXPECT_TRUE(page()->control(TcpIpSettingsPage::kAddress)->isEnabled());
    press(kApplyButton);
    EXPECT_TRUE(printerReceived("@PJL IWASETTCPIP IPMODE=MANUAL\r\n"
                                "@PJL IWASETTCPIP IPADDRESS=c0a80105\r\n"
                                "@PJL IWASETTCPIP SNMADDRESS=ffffff00\r\n"
                                "@PJL IWASETTCPIP GTWADDRESS=c0a80101\r\n"));
    EXPECT_EQ(boxes(), (std::vector<QString>{text(5646)})) << "asked to restart, answered No";
    EXPECT_EQ(printerState()[u"tcpipPending"_s][u"IPMODE"_s].toString(), u"MANUAL"_s);
    EXPECT_EQ(inForce(u"IPMODE"_s), u"DHCP"_s) << "taken at the next restart";

    struct Case
    {
        int control;
        QString dotted;
        unsigned message;
        QByteArray neverSent;
    };
    const Case cases[] = {
        {TcpIpSettingsPage::kAddress, u"127.0.0.1"_s, 5659, "IPADDRESS=7f000001"},
        {TcpIpSettingsPage::kMask, u"255.0.255.0"_s, 5660, "SNMADDRESS=ff00ff00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dotted.toStdString());
        // The printer reports DHCP until it restarts: the user sets the mode by hand again.
        ASSERT_TRUE(requery([] { return true; }));
        clearBoxes();
        chooseMode(u"MANUAL"_s);
        type(c.control, c.dotted);
        press(kApplyButton);
        EXPECT_EQ(boxes(), (std::vector<QString>{text(c.message)}));
        EXPECT_FALSE(printerReceived(c.neverSent));
    }
}

TEST_F(TcpIpSettingsE2eTest, ARestartRefreshesTheStatusAndThePrinterComesBackWithTheNewAddresses)
{
    // A slow restart: waiting for the printer to become idle would outlast it.
    open(8000);
    chooseMode(u"MANUAL"_s);
    type(TcpIpSettingsPage::kAddress, u"192.168.7.20"_s);
    type(TcpIpSettingsPage::kGateway, u"192.168.7.1"_s);
    press(kRestartApplyButton);

    // The exchange is over while the printer is still away: no idle wait, no read-back.
    const QStringList afterPress = events();
    EXPECT_EQ(afterPress.filter(u"restart (REBOOT)"_s).size(), 1);
    EXPECT_TRUE(afterPress.filter(u"back after restart"_s).isEmpty());
    EXPECT_TRUE(boxes().empty()) << "no restart question, no failure";
    EXPECT_TRUE(printerReceived("@PJL IWASETTCPIP IPMODE=MANUAL\r\n"
                                "@PJL IWASETTCPIP IPADDRESS=c0a80714\r\n"
                                "@PJL IWASETTCPIP SNMADDRESS=ffffff00\r\n"
                                "@PJL IWASETTCPIP GTWADDRESS=c0a80701\r\n"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !events().filter(u"back after restart"_s).isEmpty(); },
                                60000));
    EXPECT_EQ(inForce(u"IPMODE"_s), u"MANUAL"_s);
    EXPECT_EQ(inForce(u"IPADDRESS"_s), u"c0a80714"_s);
    EXPECT_EQ(inForce(u"SNMADDRESS"_s), u"ffffff00"_s);
    EXPECT_EQ(inForce(u"GTWADDRESS"_s), u"c0a80701"_s);
    EXPECT_TRUE(printerState()[u"tcpipPending"_s].toObject().isEmpty());
}

} // namespace
} // namespace vn
