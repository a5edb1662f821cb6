// Queues on a printer's raw TCP port: the checks on names and addresses, the command given to an
// administrator, and the local spooler's queue with its port.

#include "platform/SpoolerCups.h"
#include "platform/SpoolerLocal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

TEST(SocketQueueCheckTest, QueueNamesAreTheSafeSubsetEveryBackendTakes)
{
    struct Case
    {
        QString name;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("Varnel_C210"), true},
        {QStringLiteral("c210-office.2"), true},
        {QStringLiteral("7th_floor"), true},
        {QString(127, u'a'), true},
        {QString(128, u'a'), false},
        {QString(), false},
        {QStringLiteral("Varnel C210"), false}, // CUPS takes no spaces
        {QStringLiteral("_hidden"), false},     // begins with a letter or digit
        {QStringLiteral("-x"), false},          // would read as an option of lpadmin
        {QStringLiteral("a/b"), false},         // a path in the printer's URI
        {QStringLiteral("a#b"), false},
        {QStringLiteral("a;rm -rf ~"), false},
        {QStringLiteral("a'b"), false},
        {QStringLiteral("Drucker\u00e4"), false}, // outside the ANSI-safe set
        {QStringLiteral("a\nb"), false},
    };
    for (const Case &c : cases) {
        QString why;
        // The name is streamed so a failing row of the table can be told apart.
        EXPECT_EQ(isValidQueueName(c.name, &why), c.valid) << c.name.toStdString();
        // A reason must be given exactly when the name is refused, so a refusal without
        // explanation fails as well as a wrong verdict.
        EXPECT_EQ(why.isEmpty(), c.valid) << c.name.toStdString();
    }
}

// Accepted are four-part dotted addresses, host names with an optional trailing dot and bare IPv6
// literals; refused are short or oversized addresses, labels with a leading or trailing hyphen or
// empty, ports, user parts, paths, spaces, zone suffixes, brackets, shell syntax and a
// 64-character label.
TEST(SocketQueueCheckTest, HostsAreAddressesOrHostNamesOnly)
{
    struct Case
    {
        QString host;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("192.168.1.20"), true},
        {QStringLiteral("printer.example.com"), true},
        {QStringLiteral("printer.example.com."), true},
        {QStringLiteral("c210"), true},
        {QStringLiteral("fe80::1"), true},
        {QStringLiteral("2001:db8::20"), true},
        {QString(), false},
        {QStringLiteral("10.1"), false},
        {QStringLiteral("300.1.1.1"), false},
        {QStringLiteral("1.2.3.4.5"), false},
        {QStringLiteral("-printer"), false},
        {QStringLiteral("printer-.example"), false},
        {QStringLiteral("a..b"), false},
        {QStringLiteral("host:9100"), false},
        {QStringLiteral("user@host"), false},
        {QStringLiteral("host/path"), false},
        {QStringLiteral("host name"), false},
        {QStringLiteral("fe80::1%eth0"), false},
        {QStringLiteral("[::1]"), false},
        {QStringLiteral("$(reboot)"), false},
        {QString(64, u'a') + QStringLiteral(".com"), false},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(isValidPrinterHost(c.host, &why), c.valid) << c.host.toStdString();
        // As for queue names, an empty reason means accepted.
        EXPECT_EQ(why.isEmpty(), c.valid) << c.host.toStdString();
    }
}

TEST(SocketQueueCheckTest, TheAdministratorsCommandQuotesWhatAShellWouldRead)
{
    // Brackets keep an IPv6 literal's colons from reading as the port separator.
    EXPECT_EQ(socketDeviceUri(QStringLiteral("fe80::1"), 9100),
              QStringLiteral("socket://[fe80::1]:9100"));
    // The list form carries each argument as is, with no shell quoting.
    EXPECT_EQ(
        cupsAddQueueArguments(QStringLiteral("Varnel_C210"), QStringLiteral("10.0.0.7"), 9101),
        (QStringList{QStringLiteral("-p"), QStringLiteral("Varnel_C210"), QStringLiteral("-E"),
                     QStringLiteral("-v"), QStringLiteral("socket://10.0.0.7:9101")}));
    // With nothing that needs quoting, the command is the arguments joined by spaces.
    EXPECT_EQ(cupsAddQueueCommand(QStringLiteral("Varnel_C210"), QStringLiteral("10.0.0.7"), 9100),
              QStringLiteral("lpadmin -p Varnel_C210 -E -v socket://10.0.0.7:9100"));
    // Arguments holding brackets, spaces or a quote are put in single quotes, and an inner quote
    // becomes '\'' (close, escaped quote, reopen); the optional fourth argument adds -P with the
    // PPD path.
    EXPECT_EQ(cupsAddQueueCommand(QStringLiteral("V6"), QStringLiteral("fe80::1"), 9100,
                                  QStringLiteral("/opt/my ppds/it's.ppd")),
              QStringLiteral("lpadmin -p V6 -E -v 'socket://[fe80::1]:9100' -P "
                             "'/opt/my ppds/it'\\''s.ppd'"));
}

// Each test gets a fresh LocalSpooler on a database in its own temporary directory, so no queues
// or ports carry over between tests.
class LocalSocketQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body.
        ASSERT_TRUE(m_dir.isValid());
        m_spooler = std::make_unique<LocalSpooler>(m_dir.filePath(QStringLiteral("spooler.json")));
    }

    // Declared before m_spooler, so it is destroyed after the spooler is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalSpooler> m_spooler;
};

TEST_F(LocalSocketQueueTest, MakesAStandardTcpIpPortAndABidirectionalQueue)
{
    const QString driver = QStringLiteral("Varnel C210 Color Laser PCL6");
    SpoolerStatus status = m_spooler->addSocketQueue(QStringLiteral("Varnel_C210"),
                                                     QStringLiteral("10.0.0.7"), 9101, driver);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    // A second queue for the same printer shares its port.
    status = m_spooler->addSocketQueue(QStringLiteral("Varnel_C210_PS"), QStringLiteral("10.0.0.7"),
                                       9101, driver);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();

    PrinterQueueInfo queue;
    // The lowercase lookup finds the queue regardless of case, while the stored name keeps its
    // spelling.
    ASSERT_TRUE(m_spooler->queueInfo(QStringLiteral("varnel_c210"), queue).ok());
    EXPECT_EQ(queue.printerName, QStringLiteral("Varnel_C210"));
    EXPECT_EQ(queue.driverName, driver);
    EXPECT_EQ(queue.portName, QStringLiteral("IP_10.0.0.7_9101"));
    EXPECT_TRUE(queue.hasAttribute(PrinterAttribute::EnableBidi));
    QList<PortInfo> ports;
    ASSERT_TRUE(m_spooler->enumPorts(ports).ok());
    // A single port shows the second queue reused the first one's port instead of adding another.
    ASSERT_EQ(ports.size(), 1);
    EXPECT_TRUE(ports.first().isStandardTcpIp());
    EXPECT_EQ(ports.first().address, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(ports.first().deviceUri, QStringLiteral("socket://10.0.0.7:9101"));
}

// Every refusal must carry its error and a message, and afterwards only the first queue may exist,
// so no refused call may store anything.
TEST_F(LocalSocketQueueTest, RefusesWhatExistsAndWhatIsNotSafe)
{
    const QString driver = QStringLiteral("Varnel C210 Color Laser PCL6");
    ASSERT_TRUE(
        m_spooler
            ->addSocketQueue(QStringLiteral("Office"), QStringLiteral("10.0.0.7"), 9100, driver)
            .ok());
    struct Case
    {
        QString name;
        QString host;
        int port;
        QString driver;
        SpoolerError error;
    };
    // office differs from the existing Office only in case, so it counts as a duplicate; 0 and
    // 65536 lie just outside 1 to 65535, and an empty driver is refused.
    const Case cases[] = {
        {QStringLiteral("office"), QStringLiteral("10.0.0.8"), 9100, driver,
         SpoolerError::AlreadyExists},
        {QStringLiteral("Other"), QStringLiteral("a b"), 9100, driver,
         SpoolerError::InvalidArgument},
        {QStringLiteral("Other Name"), QStringLiteral("10.0.0.8"), 9100, driver,
         SpoolerError::InvalidArgument},
        {QStringLiteral("Other"), QStringLiteral("10.0.0.8"), 0, driver,
         SpoolerError::InvalidArgument},
        {QStringLiteral("Other"), QStringLiteral("10.0.0.8"), 65536, driver,
         SpoolerError::InvalidArgument},
        {QStringLiteral("Other"), QStringLiteral("10.0.0.8"), 9100, QString(),
         SpoolerError::InvalidArgument},
    };
    for (const Case &c : cases) {
        const SpoolerStatus status = m_spooler->addSocketQueue(c.name, c.host, c.port, c.driver);
        EXPECT_EQ(status.error, c.error) << c.name.toStdString() << " " << c.host.toStdString();
        EXPECT_FALSE(status.message.isEmpty());
    }
    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    // Only the queue added before the loop remains.
    EXPECT_EQ(queues.size(), 1);
}

} // namespace
} // namespace vn
