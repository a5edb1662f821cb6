/*
 * Tests portAddressFamily and numericAddress, first with a fake port table passed in as the
 * lookup, then against a LocalSpooler installed as the system spooler. The family check gives 4 or
 * 6 for numeric IPv4 or IPv6 addresses, 0 for ports that are not TCP/IP, and -1 for everything
 * else; in each case here the out address receives the port's address or its own name.
 * numericAddress gives 1 with a numeric address or 0 with an empty one. Names that resolve
 * directly never reach the port lookup, and a port whose address names another port is followed
 * for at most six lookups.
 */
#include "platform/AddressLookup.h"

#include "platform/SpoolerLocal.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

// A spooler's port list: TCP/IP ports with their configured address, other ports by name. Port
// names hold blanks so that the name service refuses them without asking the network.
class FakePorts
{
public:
    // Maps a port name to the address its TCP/IP port is configured with.
    QMap<QString, QString> tcpPorts;
    QStringList otherPorts;
    // Every port name the lookup was asked for, in order; the tests count the calls with it.
    QStringList asked;

    PortAddressLookup lookup()
    {
        // Captures this, so the FakePorts must outlive every use of the returned lookup.
        return [this](const QString &port, QString &address) {
            asked.push_back(port);
            if (tcpPorts.contains(port)) {
                address = tcpPorts.value(port);
                // 1 marks a TCP/IP port, with its address filled in.
                return 1;
            }
            address = port;
            // A listed port of another kind returns 0 with its own name. An unlisted port returns
            // 1, and its own name is given as the address.
            return otherPorts.contains(port) ? 0 : 1; // an unknown port: 1 and no address
        };
    }
};

TEST(AddressLookupTest, PortAddressFamily)
{
    FakePorts ports;
    // Each address shape the family check must tell apart: IPv4, IPv6, IPv4-mapped IPv6, a host
    // name, empty, 256 characters long, and digits outside ASCII.
    ports.tcpPorts = {{u"IP 10.0.0.5"_s, u"10.0.0.5"_s},
                      {u"IP v6"_s, u"fe80::21b:63ff:fe84:7a10"_s},
                      {u"IP v6 mapped"_s, u"::ffff:192.168.1.20"_s},
                      {u"IP host"_s, u"printer.example.com"_s},
                      {u"IP empty"_s, u""_s},
                      {u"IP too long"_s, u"1"_s.repeated(256)},
                      {u"IP not in code page"_s, u"\u0661\u0660.0.0.1"_s}};
    ports.otherPorts = {u"LPT1:"_s, u"USB001"_s};

    const struct
    {
        QString port;
        int family;
        QString address;
    } cases[] = {
        {u"IP 10.0.0.5"_s, 4, u"10.0.0.5"_s},
        {u"IP v6"_s, 6, u"fe80::21b:63ff:fe84:7a10"_s},
        {u"IP v6 mapped"_s, 6, u"::ffff:192.168.1.20"_s},
        {u"IP host"_s, -1, u"printer.example.com"_s}, // a host name is no numeric address
        {u"IP empty"_s, -1, u""_s},
        {u"IP too long"_s, -1, u"1"_s.repeated(256)},
        {u"IP not in code page"_s, -1, u"\u0661\u0660.0.0.1"_s},
        {u"LPT1:"_s, 0, u"LPT1:"_s}, // not a TCP/IP port: 0 and its own name
        {u"USB001"_s, 0, u"USB001"_s},
    };
    for (const auto &c : cases) {
        // Starts stale, so each case shows that the address is overwritten, also when the result
        // is -1 or 0.
        QString address = u"stale"_s;
        EXPECT_EQ(portAddressFamily(c.port, ports.lookup(), &address), c.family)
            << c.port.toStdString();
        EXPECT_EQ(address, c.address) << c.port.toStdString();
    }
}

TEST(AddressLookupTest, NumericAddressOfNumericAndLocalNames)
{
    FakePorts ports;
    QString numeric;
    EXPECT_EQ(numericAddress(u"192.168.1.20"_s, numeric, ports.lookup()), 1);
    EXPECT_EQ(numeric, u"192.168.1.20"_s);
    EXPECT_EQ(numericAddress(u"FE80:0:0:0:21B:63FF:FE84:7A10"_s, numeric, ports.lookup()), 1);
    EXPECT_EQ(numeric, u"fe80::21b:63ff:fe84:7a10"_s); // the canonical numeric form
    EXPECT_EQ(numericAddress(u"localhost"_s, numeric, ports.lookup()), 1);
    EXPECT_TRUE(numeric == u"127.0.0.1"_s || numeric == u"::1"_s) << numeric.toStdString();
    // Numeric text and localhost resolve without the port lookup, so asked stays empty.
    EXPECT_TRUE(ports.asked.isEmpty()); // names that resolve never reach the port list
}

TEST(AddressLookupTest, NumericAddressFallsBackToThePortsConfiguredAddress)
{
    FakePorts ports;
    // The second port's address is a name that resolves, which is why only a non-empty result is
    // checked for it.
    ports.tcpPorts = {{u"IP printer"_s, u"10.1.2.3"_s}, {u"IP local"_s, u"localhost"_s}};
    ports.otherPorts = {u"LPT1:"_s};
    QString numeric = u"stale"_s;
    EXPECT_EQ(numericAddress(u"IP printer"_s, numeric, ports.lookup()), 1);
    EXPECT_EQ(numeric, u"10.1.2.3"_s);
    EXPECT_EQ(numericAddress(u"IP local"_s, numeric, ports.lookup()), 1);
    EXPECT_FALSE(numeric.isEmpty());

    // A port of another kind has no address to resolve.
    EXPECT_EQ(numericAddress(u"LPT1:"_s, numeric, ports.lookup()), 0);
    // A result of 0 clears the out parameter rather than leaving the previous address in it.
    EXPECT_TRUE(numeric.isEmpty());
    // An unknown port gives an empty address, which does not resolve either.
    EXPECT_EQ(numericAddress(u"No Such Port"_s, numeric, ports.lookup()), 0);
}

TEST(AddressLookupTest, NumericAddressFollowsAtMostSixPortLookups)
{
    // "hop 0" -> "hop 1" -> ... each a port whose address is the next port's name.
    auto chain = [](int length, const QString &end) {
        // Each hop's configured address is the next hop's name, and the last hop holds the numeric
        // end.
        FakePorts ports;
        for (int i = 0; i < length; ++i)
            ports.tcpPorts.insert(u"hop %1"_s.arg(i),
                                  i + 1 < length ? u"hop %1"_s.arg(i + 1) : end);
        return ports;
    };
    FakePorts six = chain(6, u"10.9.8.7"_s);
    QString numeric;
    EXPECT_EQ(numericAddress(u"hop 0"_s, numeric, six.lookup()), 1);
    EXPECT_EQ(numeric, u"10.9.8.7"_s);
    // Six ports cost six lookups; the sixth answer is numeric, so this chain just fits the bound.
    EXPECT_EQ(six.asked.size(), 6);

    FakePorts seven = chain(7, u"10.9.8.7"_s);
    EXPECT_EQ(numericAddress(u"hop 0"_s, numeric, seven.lookup()), 0);
    // The seventh port is never asked: the bound ends the walk with 0 and an empty address.
    EXPECT_EQ(seven.asked.size(), 6);
    EXPECT_TRUE(numeric.isEmpty());

    // A port that names itself stops at the bound as well.
    FakePorts loop;
    loop.tcpPorts = {{u"loop port"_s, u"loop port"_s}};
    EXPECT_EQ(numericAddress(u"loop port"_s, numeric, loop.lookup()), 0);
    // A port that names itself costs the same six lookups as any chain that never reaches a
    // numeric address.
    EXPECT_EQ(loop.asked.size(), 6);
}

} // namespace
} // namespace vn

namespace vn {
namespace {

// Without a lookup argument, both functions read the ports of the system spooler installed with
// Spooler::setSystem.
TEST(AddressLookupTest, TheSystemSpoolersPortsAreLookedUp)
{
    QTemporaryDir folder;
    // The spooler is given a file path inside the temporary folder.
    LocalSpooler spooler(folder.filePath(u"spooler.json"_s));
    const auto tcp = [](const QString &name, const QString &address) {
        PortInfo port;
        port.portName = name;
        // The standard TCP/IP monitor sets these ports apart from LPT1:, which has a local port
        // monitor and gives family 0.
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.address = address;
        return port;
    };
    PortInfo parallel;
    parallel.portName = u"LPT1:"_s;
    parallel.monitorName = u"Local Port"_s;
    ASSERT_TRUE(spooler.addPort(tcp(u"IP 10.0.0.5"_s, u"10.0.0.5"_s)).ok());
    ASSERT_TRUE(spooler.addPort(tcp(u"IP v6"_s, u"2001:db8::5"_s)).ok());
    ASSERT_TRUE(spooler.addPort(tcp(u"IP local"_s, u"localhost"_s)).ok());
    ASSERT_TRUE(spooler.addPort(parallel).ok());
    Spooler::setSystem(&spooler);

    QString address;
    EXPECT_EQ(portAddressFamily(u"IP 10.0.0.5"_s, &address), 4);
    EXPECT_EQ(address, u"10.0.0.5"_s);
    EXPECT_EQ(portAddressFamily(u"IP v6"_s), 6);
    // A host name is not numeric: the family check gives -1, yet numericAddress resolves it
    // further down.
    EXPECT_EQ(portAddressFamily(u"IP local"_s, &address), -1);
    EXPECT_EQ(address, u"localhost"_s);
    EXPECT_EQ(portAddressFamily(u"LPT1:"_s, &address), 0);
    EXPECT_EQ(address, u"LPT1:"_s);

    QString numeric;
    EXPECT_EQ(numericAddress(u"IP 10.0.0.5"_s, numeric), 1);
    EXPECT_EQ(numeric, u"10.0.0.5"_s);
    EXPECT_EQ(numericAddress(u"IP local"_s, numeric), 1);
    EXPECT_TRUE(numeric == u"127.0.0.1"_s || numeric == u"::1"_s) << numeric.toStdString();
    EXPECT_EQ(numericAddress(u"LPT1:"_s, numeric), 0);
    // Clears the system spooler before the local one goes out of scope.
    Spooler::setSystem(nullptr);
}

} // namespace
} // namespace vn
