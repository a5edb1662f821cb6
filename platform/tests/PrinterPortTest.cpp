/*
 * Tests LookupPortAddress and PrinterPort against a LocalSpooler whose database is a JSON file in
 * a temporary folder. Helpers register ports and queues in that database and list a printer's
 * jobs. Printing goes to a RawPrinter, a local socket listener that records each connection and
 * document. A second LocalSpooler opened on the same database file acts as an observer that lists
 * jobs while the printer is receiving, showing the job exists during printing and is gone
 * afterwards.
 */
#include "platform/PrinterPort.h"

#include "platform/AnsiText.h"
#include "platform/SpoolerLocal.h"
#include "platform/tests/SpoolerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace std::chrono_literals;
using spoolertest::RawPrinter;

class PrinterPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every test gets its own database file, so ports and queues never carry over between
        // tests.
        m_spooler = std::make_unique<LocalSpooler>(m_dir.filePath(QStringLiteral("spooler.json")));
    }

    // Empty address and URI are used for ports that are not TCP/IP ports; the add must succeed or
    // the test stops.
    void addPort(const QString &name, const QString &monitor, const QString &address,
                 const QString &uri)
    {
        PortInfo port;
        port.portName = name;
        port.monitorName = monitor;
        port.address = address;
        port.deviceUri = uri;
        const SpoolerStatus status = m_spooler->addPort(port);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
    }

    void addQueue(const QString &name, const QString &port)
    {
        PrinterQueueInfo queue;
        queue.printerName = name;
        // Every queue uses the same driver name, since only the queue name and port matter to
        // these tests.
        queue.driverName = QStringLiteral("Varnel C210 Color Laser PCL6");
        queue.portName = port;
        const SpoolerStatus status = m_spooler->addQueue(queue);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
    }

    QList<JobInfo> jobsOf(const QString &printer)
    {
        QList<JobInfo> jobs;
        // A failed listing is reported, and an empty list is returned in that case.
        EXPECT_TRUE(m_spooler->enumJobs(printer, jobs).ok());
        return jobs;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<LocalSpooler> m_spooler;
};

// ---- LookupPortAddress ------------------------------------------------------------------------

struct LookupCase
{
    const char *portName;
    int expectedResult;
    const char *expectedAddress;
};

TEST_F(PrinterPortTest, LookupPortAddressTellsTcpIpPortsFromOthers)
{
    // The TCP/IP ports send to a host other than their configured address, so that an answer
    // taken from where the spooler sends would show.
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {}, {});
    addPort(QStringLiteral("USB001"), QStringLiteral("USB Monitor"), {}, {});
    // The configured address and the host in the device URI differ on purpose, so the expected
    // addresses show which of the two is returned.
    addPort(QStringLiteral("IP_192.0.2.7"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("192.0.2.7"), QStringLiteral("socket://127.0.0.1:9100"));
    addPort(QStringLiteral("IP_v6"), QStringLiteral("TCPMON.DLL"), QStringLiteral("2001:db8::5"),
            QStringLiteral("socket://[::1]:9100"));
    addPort(QStringLiteral("Office"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("printer.example"), QStringLiteral("socket://127.0.0.2:9101"));

    // Non-TCP/IP ports give 0 and the port name itself; TCP/IP ports give 1 and the configured
    // address, for IPv4, IPv6 and host names alike.
    const LookupCase cases[] = {
        {"LPT1:", 0, "LPT1:"},
        {"USB001", 0, "USB001"},
        {"IP_192.0.2.7", 1, "192.0.2.7"},
        {"IP_v6", 1, "2001:db8::5"},
        {"Office", 1, "printer.example"},
        // The port name must match exactly; an unknown port leaves nothing to resolve.
        {"lpt1:", 1, ""},
        {"IP_192.0.2.8", 1, ""},
    };
    for (const LookupCase &entry : cases) {
        // Starting from a non-empty value checks that every call overwrites the address, even when
        // nothing is found.
        QString address = QStringLiteral("stale value");
        EXPECT_EQ(LookupPortAddress(QString::fromUtf8(entry.portName), address, *m_spooler),
                  entry.expectedResult)
            << entry.portName;
        EXPECT_EQ(address, QString::fromUtf8(entry.expectedAddress)) << entry.portName;
    }
}

TEST_F(PrinterPortTest, LookupPortAddressFailsWhenPortsCannotBeListed)
{
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {}, {});
    QFile file(m_spooler->databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Replacing the database with text that is not valid JSON makes listing the ports fail.
    file.write("{ this is no database");
    file.close();

    QString address = QStringLiteral("stale value");
    // A failure to list the ports gives -1 and clears the address.
    EXPECT_EQ(LookupPortAddress(QStringLiteral("LPT1:"), address, *m_spooler), -1);
    EXPECT_TRUE(address.isEmpty());
}

// ---- PrinterPort ------------------------------------------------------------------------------

TEST_F(PrinterPortTest, PrintsADocumentByteForByteAsOneJob)
{
    RawPrinter printer;
    ASSERT_TRUE(printer.start());
    addPort(QStringLiteral("IP_127.0.0.1"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("127.0.0.1"), printer.uri());
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("IP_127.0.0.1"));

    // While the printer receives, the spooler lists the job under its (ANSI) document name.
    LocalSpooler observer(m_spooler->databasePath());
    QList<JobInfo> seenWhilePrinting;
    SpoolerStatus observed;
    printer.setOnConnection(
        [&] { observed = observer.enumJobs(QStringLiteral("Varnel C210"), seenWhilePrinting); });

    const QByteArray data = spoolertest::everyByte();
    // The document name is passed as bytes in code page 1252, not as a QString.
    const std::string ansiName =
        AnsiCodePage::forNumber(1252)->fromQString(QStringLiteral("Chart \u00e9t\u00e9"));
    // The queue name is given in a different case from the one registered, so opening must match
    // queue names without regard to case.
    PrinterPort port(QStringLiteral("varnel c210"), *m_spooler);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    EXPECT_TRUE(port.PrintDocument(QByteArray::fromStdString(ansiName), data.constData(),
                                   std::size_t(data.size())))
        << port.lastError().toStdString();

    ASSERT_TRUE(printer.waitForDocuments(1));
    ASSERT_EQ(printer.documents().size(), 1);
    // Exactly one connection carrying the whole document, unchanged byte for byte.
    EXPECT_EQ(printer.documents().first(), data);
    ASSERT_TRUE(observed.ok()) << observed.message.toStdString();
    ASSERT_EQ(seenWhilePrinting.size(), 1);
    EXPECT_EQ(seenWhilePrinting.first().state, JobState::Printing);
    // The document name is compared only when the system ANSI code page is 1252, the page its
    // bytes were encoded in.
    if (AnsiCodePage::system().number() == 1252) {
        EXPECT_EQ(seenWhilePrinting.first().documentName, QStringLiteral("Chart \u00e9t\u00e9"));
    }
    EXPECT_EQ(seenWhilePrinting.first().sizeBytes, data.size());
    // Once the document is delivered its job is removed from the queue.
    EXPECT_TRUE(jobsOf(QStringLiteral("Varnel C210")).isEmpty());
}

TEST_F(PrinterPortTest, AZeroLengthDocumentIsStillStartedAndEnded)
{
    RawPrinter printer;
    ASSERT_TRUE(printer.start());
    addPort(QStringLiteral("IP_127.0.0.1"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("127.0.0.1"), printer.uri());
    addQueue(QStringLiteral("Socket queue"), QStringLiteral("IP_127.0.0.1"));
    const QString file = m_dir.filePath(QStringLiteral("out.prn"));
    // A file port whose device URI is a file URL, so the second document goes to a file on disk.
    addPort(QStringLiteral("FILE:"), QStringLiteral("Local Port"), {},
            QUrl::fromLocalFile(file).toString());
    addQueue(QStringLiteral("File queue"), QStringLiteral("FILE:"));

    LocalSpooler observer(m_spooler->databasePath());
    QList<JobInfo> seenWhilePrinting;
    SpoolerStatus observed;
    printer.setOnConnection(
        [&] { observed = observer.enumJobs(QStringLiteral("Socket queue"), seenWhilePrinting); });

    PrinterPort toSocket(QStringLiteral("Socket queue"), *m_spooler);
    ASSERT_TRUE(toSocket.Open());
    // A null buffer with size 0 is accepted; the printer still gets one connection with an empty
    // document and a job of size 0.
    EXPECT_TRUE(toSocket.PrintDocument("Empty", nullptr, 0)) << toSocket.lastError().toStdString();
    ASSERT_TRUE(printer.waitForDocuments(1));
    EXPECT_EQ(printer.connections(), 1);
    EXPECT_TRUE(printer.documents().first().isEmpty());
    ASSERT_TRUE(observed.ok()) << observed.message.toStdString();
    ASSERT_EQ(seenWhilePrinting.size(), 1);
    EXPECT_EQ(seenWhilePrinting.first().documentName, QStringLiteral("Empty"));
    EXPECT_EQ(seenWhilePrinting.first().sizeBytes, 0);

    PrinterPort toFile(QStringLiteral("File queue"), *m_spooler);
    ASSERT_TRUE(toFile.Open());
    // An empty document to a file port still creates the file, with size 0.
    EXPECT_TRUE(toFile.PrintDocument("Empty", "", 0)) << toFile.lastError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    // Neither empty document leaves a job behind.
    EXPECT_TRUE(jobsOf(QStringLiteral("Socket queue")).isEmpty());
    EXPECT_TRUE(jobsOf(QStringLiteral("File queue")).isEmpty());
}

TEST_F(PrinterPortTest, AQueueThatCannotBeOpenedFailsAtTheStartOfTheDocument)
{
    RawPrinter printer;
    ASSERT_TRUE(printer.start());
    addPort(QStringLiteral("IP_127.0.0.1"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("127.0.0.1"), printer.uri());
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("IP_127.0.0.1"));

    PrinterPort port(QStringLiteral("No such printer"), *m_spooler);
    // With no such queue, Open fails and a later PrintDocument fails too, with a reason in
    // lastError.
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.PrintDocument("Chart", "data", 4));
    EXPECT_FALSE(port.lastError().isEmpty());
    // Gives any stray connection time to arrive before checking that none was made.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(printer.connections(), 0);
}

TEST_F(PrinterPortTest, ANameLongerThanTheBufferIsRefusedNotCut)
{
    // A name of exactly kMaxPrinterName characters is the longest that opens.
    const QString longest(PrinterPort::kMaxPrinterName, QLatin1Char('P'));
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {}, {});
    addQueue(longest, QStringLiteral("LPT1:"));
    // Both queues exist so that cutting the longer name to the limit would open the first queue;
    // refusing it is the only way Open can fail here.
    addQueue(longest + QLatin1Char('Q'), QStringLiteral("LPT1:"));

    PrinterPort fits(longest, *m_spooler);
    EXPECT_TRUE(fits.Open());
    PrinterPort tooLong(longest + QLatin1Char('Q'), *m_spooler);
    EXPECT_FALSE(tooLong.Open());
}

TEST_F(PrinterPortTest, AnUndeliveredDocumentIsReportedAndLeavesNoJob)
{
    // A port number with nothing listening, so the connection is refused.
    const int port = spoolertest::closedPort();
    addPort(QStringLiteral("IP_dead"), QStringLiteral("TCPMON.DLL"), QStringLiteral("127.0.0.1"),
            QStringLiteral("socket://127.0.0.1:%1").arg(port));
    addQueue(QStringLiteral("Dead printer"), QStringLiteral("IP_dead"));

    PrinterPort printerPort(QStringLiteral("Dead printer"), *m_spooler);
    ASSERT_TRUE(printerPort.Open());
    EXPECT_FALSE(printerPort.PrintDocument("Chart", "data", 4));
    // The error names the failed connection, and the job made for the document is removed.
    EXPECT_TRUE(printerPort.lastError().contains(QStringLiteral("connect")))
        << printerPort.lastError().toStdString();
    EXPECT_TRUE(jobsOf(QStringLiteral("Dead printer")).isEmpty());
}

} // namespace
} // namespace vn
