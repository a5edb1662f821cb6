/*
 * Tests how a port is classified and how a queue's port is turned into the address text shown for
 * it. The first test builds a port list by hand and checks portKindOf: the standard TCP/IP monitor
 * wins over the port name, only the upper-case USB spelling with the USB monitor counts as USB,
 * and a name missing from the list is Other. The parameter table adds one port named PORT_A to a
 * sandbox spooler per case. It then checks what lookUpQueuePort reports for that port.
 */
#include "toolbox/app/PortLookup.h"

#include "toolbox/testsupport/StartupTestSupport.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

using test::startup::Sandbox;

TEST(PortLookupTest, KindsOfPorts)
{
    QList<PortInfo> ports;
    PortInfo tcp;
    tcp.portName = QStringLiteral("IP_10.0.0.5");
    tcp.monitorName = kStandardTcpIpMonitor.toString();
    PortInfo usb;
    usb.portName = QStringLiteral("USB001");
    usb.monitorName = QStringLiteral("USB Monitor");
    PortInfo lowerUsb;
    lowerUsb.portName = QStringLiteral("usb002");
    lowerUsb.monitorName = QStringLiteral("USB Monitor");
    PortInfo usbOverTcp; // the monitor decides before the name
    usbOverTcp.portName = QStringLiteral("USB_TCP");
    usbOverTcp.monitorName = kStandardTcpIpMonitor.toString();
    PortInfo lpt;
    lpt.portName = QStringLiteral("LPT1:");
    lpt.monitorName = QStringLiteral("Local Port");
    ports << tcp << usb << lowerUsb << usbOverTcp << lpt;

    EXPECT_EQ(portKindOf(QStringLiteral("IP_10.0.0.5"), ports), PortKind::TcpIp);
    EXPECT_EQ(portKindOf(QStringLiteral("USB001"), ports), PortKind::Usb);
    // Same monitor as USB001, yet Other: the lower-case spelling of the name is not taken as a USB
    // port.
    EXPECT_EQ(portKindOf(QStringLiteral("usb002"), ports), PortKind::Other);
    EXPECT_EQ(portKindOf(QStringLiteral("USB_TCP"), ports), PortKind::TcpIp);
    EXPECT_EQ(portKindOf(QStringLiteral("LPT1:"), ports), PortKind::Other);
    // COM9: is not in the list at all; an unlisted name falls back to Other.
    EXPECT_EQ(portKindOf(QStringLiteral("COM9:"), ports), PortKind::Other);
}

struct AddressCase
{
    const char *configured; // null: a port of the local monitor
    const char *text;
    // As the table below shows: 4 or 6 for a literal IPv4 or IPv6 address, -1 where a host name
    // was configured, 0 for a port outside the standard TCP/IP monitor.
    int family;
    // Set only when the configured host name has no numeric address, in which case the expected
    // text is empty.
    bool unresolved;
};

class PortAddressTable : public ::testing::TestWithParam<AddressCase>
{};

TEST_P(PortAddressTable, GivesTheAddressTextOfThePort)
{
    const AddressCase &c = GetParam();
    Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString name = QStringLiteral("PORT_A");
    // A null configured value adds the port with an empty address string.
    ASSERT_TRUE(sandbox.addPort(name, c.configured ? QString::fromUtf8(c.configured) : QString()));
    const QueuePort port = lookUpQueuePort(name, sandbox.spooler());
    EXPECT_EQ(port.portName, name);
    EXPECT_EQ(port.addressText, QString::fromUtf8(c.text));
    EXPECT_EQ(port.family, c.family);
    EXPECT_EQ(port.unresolved, c.unresolved);
    // Every case with a configured address is expected as a TCP/IP port, the unresolvable host
    // name included; only the null case is Other.
    EXPECT_EQ(port.kind, c.configured ? PortKind::TcpIp : PortKind::Other);
}

// Each AddressCase is one run of the test above, with its own fresh sandbox.
INSTANTIATE_TEST_SUITE_P(Cases, PortAddressTable,
                         ::testing::Values(AddressCase{"192.168.1.20", "192.168.1.20", 4, false},
                                           AddressCase{"fe80::1", "fe80::1", 6, false},
                                           // A host name is shown as its numeric address.
                                           AddressCase{"localhost", "127.0.0.1", -1, false},
                                           AddressCase{"printer.nonexistent.invalid", "", -1, true},
                                           // Not a standard TCP/IP port: its own name.
                                           AddressCase{nullptr, "PORT_A", 0, false}));

} // namespace
} // namespace vn
