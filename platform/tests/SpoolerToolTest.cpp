/*
 * Runs the vnspool program as a child process against a database in a temporary directory, passed
 * through VN_SPOOLER_DB, and checks its exit codes and output as well as the database read back
 * through LocalSpooler. One test walks a full round of adding, listing, changing, printing to and
 * removing ports and queues; another checks a table of failures for exit code and message; the
 * last starts many tool processes at once and counts what survives.
 */
#include "platform/SpoolerLocal.h"
#include "platform/tests/SpoolerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vn {
namespace {

using spoolertest::ProgramRun;

// Decodes each C string as UTF-8; args({}) gives an empty list.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *item : list)
        result << QString::fromUtf8(item);
    return result;
}

class SpoolerToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = m_dir.filePath(QStringLiteral("spooler.json"));
        m_environment = QProcessEnvironment::systemEnvironment();
        // Every tool run of a test gets this test's own database file through its environment.
        m_environment.insert(QStringLiteral("VN_SPOOLER_DB"), m_database);
        m_tool = spoolertest::program(QStringLiteral("vnspool"));
        // Stops with the path that was looked up if the tool is not there.
        ASSERT_TRUE(QFileInfo(m_tool).isExecutable()) << m_tool.toStdString();
    }

    ProgramRun vnspool(const QStringList &arguments)
    {
        return spoolertest::run(m_tool, arguments, m_environment);
    }

    QTemporaryDir m_dir;
    QString m_database;
    QString m_tool;
    QProcessEnvironment m_environment;
};

TEST_F(SpoolerToolTest, SetsUpListsChangesAndRemovesQueuesAndPorts)
{
    const QString printed = m_dir.filePath(QStringLiteral("printed.prn"));
    // Order matters: each queue names a port added by an earlier step.
    const QList<QStringList> steps = {
        args({"add-port", "IP_192.0.2.7", "--monitor", "TCPMON.DLL", "--address", "192.0.2.7"}),
        args({"add-port", "FILE:", "--uri"}) << QUrl::fromLocalFile(printed).toString(),
        args({"add-queue", "Varnel C210", "--driver", "Varnel C210 Color Laser PCL6", "--port",
              "IP_192.0.2.7", "--bidi"}),
        args({"add-queue", "Varnel C210 (file)", "--driver", "Varnel C210 Color Laser PCL6",
              "--port", "FILE:", "--offline"}),
        args({"set-attributes", "Varnel C210 (file)", "--offline", "off"}),
    };
    for (const QStringList &step : steps) {
        const ProgramRun result = vnspool(step);
        EXPECT_EQ(result.exitCode, 0)
            << step.join(u' ').toStdString() << ": " << result.err.toStdString();
    }

    LocalSpooler spooler(m_database);
    PrinterQueueInfo queue;
    ASSERT_TRUE(spooler.queueInfo(QStringLiteral("Varnel C210"), queue).ok());
    EXPECT_EQ(queue.portName, QStringLiteral("IP_192.0.2.7"));
    // Exact equality: --bidi adds EnableBidi to Local and nothing else.
    EXPECT_EQ(queue.attributes, PrinterAttribute::Local | PrinterAttribute::EnableBidi);
    ASSERT_TRUE(spooler.queueInfo(QStringLiteral("Varnel C210 (file)"), queue).ok());
    // Setting --offline to off left only Local on the file queue.
    EXPECT_EQ(queue.attributes, PrinterAttribute::Local);

    const ProgramRun listed = vnspool({QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0);
    // Lines are tab-separated; the port given only an address is listed with a socket URI on 9100.
    EXPECT_TRUE(listed.out.contains(QStringLiteral(
        "IP_192.0.2.7\tmonitor=TCPMON.DLL\taddress=192.0.2.7\turi=socket://192.0.2.7:9100")))
        << listed.out.toStdString();
    // Attributes appear in hexadecimal followed by the names of what is set.
    EXPECT_TRUE(listed.out.contains(
        QStringLiteral("Varnel C210\tdriver=Varnel C210 Color Laser "
                       "PCL6\tport=IP_192.0.2.7\tattributes=0x00000840 (bidi)")))
        << listed.out.toStdString();

    // A file printed through the tool arrives unchanged.
    const QString input = m_dir.filePath(QStringLiteral("chart.prn"));
    // 4 rounds give 1,024 bytes holding every value, so any translation on the way would show in
    // the comparison.
    const QByteArray data = spoolertest::everyByte(4);
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    const ProgramRun print =
        vnspool({QStringLiteral("print"), QStringLiteral("Varnel C210 (file)"), input});
    EXPECT_EQ(print.exitCode, 0) << print.err.toStdString();
    QFile result(printed);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), data);

    EXPECT_EQ(vnspool({QStringLiteral("jobs")}).exitCode, 0);
    // The lowercase name still finds the queue; it goes first because a port in use by a queue is
    // refused.
    EXPECT_EQ(vnspool({QStringLiteral("remove-queue"), QStringLiteral("varnel c210")}).exitCode, 0);
    EXPECT_EQ(vnspool({QStringLiteral("remove-port"), QStringLiteral("IP_192.0.2.7")}).exitCode, 0);
    QList<PortInfo> ports;
    ASSERT_TRUE(spooler.enumPorts(ports).ok());
    // FILE: stays because the file queue still uses it.
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports.first().portName, QStringLiteral("FILE:"));
}

struct ToolErrorCase
{
    QStringList arguments;
    int exitCode;
    const char *messagePart;
};

TEST_F(SpoolerToolTest, ReportsErrorsWithMessagesAndExitCodes)
{
    // LPT1: and a queue on it give the error cases something to collide with.
    ASSERT_EQ(vnspool(args({"add-port", "LPT1:", "--monitor", "Local Port"})).exitCode, 0);
    ASSERT_EQ(
        vnspool(args({"add-queue", "Varnel C210", "--driver", "D", "--port", "LPT1:"})).exitCode,
        0);

    // Exit code 2 marks errors in the command line itself, 1 a well-formed request that fails
    // against the database or the file system.
    const ToolErrorCase cases[] = {
        {args({}), 2, "no command"},
        {args({"frobnicate"}), 2, "unknown command"},
        {args({"add-queue", "New"}), 2, "--driver and --port"},
        {args({"add-queue", "New", "--driver", "D", "--port", "LPT1:", "--colour"}), 2, "colour"},
        {args({"add-port", "IP_x", "--monitor", "TCPMON.DLL"}), 2, "address"},
        {args({"set-attributes", "Varnel C210", "--bidi", "maybe"}), 2, "on or off"},
        {args({"set-attributes", "Varnel C210"}), 2, "--bidi"},
        {args({"add-queue", "varnel c210", "--driver", "D", "--port", "LPT1:"}), 1,
         "exists already"},
        {args({"add-queue", "New", "--driver", "D", "--port", "LPT2:"}), 1, "no port"},
        {args({"remove-port", "LPT1:"}), 1, "used by printer"},
        {args({"remove-queue", "Nobody"}), 1, "no printer"},
        {args({"set-attributes", "Nobody", "--bidi", "on"}), 1, "no printer"},
        {args({"jobs", "Nobody"}), 1, "no printer"},
        {args({"print", "Varnel C210", "/nonexistent/file"}), 1, "cannot read"},
    };
    for (const ToolErrorCase &entry : cases) {
        const ProgramRun result = vnspool(entry.arguments);
        const std::string what = entry.arguments.join(u' ').toStdString();
        EXPECT_EQ(result.exitCode, entry.exitCode) << what << ": " << result.err.toStdString();
        // Only a fragment is matched, ignoring case, so the wording around it may change.
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(entry.messagePart), Qt::CaseInsensitive))
            << what << ": " << result.err.toStdString();
    }
}

TEST_F(SpoolerToolTest, TwoProcessesEditingTheDatabaseLoseNothing)
{
    ASSERT_EQ(vnspool(args({"add-port", "LPT1:"})).exitCode, 0);
    // Two writers, each a stream of tool processes, all started at once.
    constexpr int kPerWriter = 15;
    // All 30 processes start before any is waited on, so their edits to one database overlap.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int writer = 0; writer < 2; ++writer) {
        for (int index = 0; index < kPerWriter; ++index) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(m_environment);
            process->start(m_tool, {QStringLiteral("add-queue"),
                                    QStringLiteral("Writer %1 queue %2").arg(writer).arg(index),
                                    QStringLiteral("--driver"), QStringLiteral("D"),
                                    QStringLiteral("--port"), QStringLiteral("LPT1:")});
            processes.push_back(std::move(process));
        }
    }
    for (auto &process : processes) {
        // A process still running after 60 s stops the test here.
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    LocalSpooler spooler(m_database);
    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(spooler.enumQueues(queues).ok());
    // 30 queues means no concurrent write dropped another's.
    EXPECT_EQ(queues.size(), 2 * kPerWriter);
}

} // namespace
} // namespace vn
