// The cups backend against a real CUPS server: a private cupsd on its own port and folder, with
// a raw queue whose device is a printer stand-in run by the test.

#include "platform/PrinterPort.h"
#include "platform/QueueRegistration.h"
#include "platform/SpoolerCups.h"
#include "platform/tests/SpoolerTestSupport.h"
#include "platform/tests/cups/PrivateCupsd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>

namespace vn {
namespace {

using namespace std::chrono_literals;
using cupstest::findProgram;
using cupstest::PrivateCupsd;
using cupstest::ScopedEnvironment;
using spoolertest::ProgramRun;
using spoolertest::RawPrinter;

class CupsIntegrationTest : public ::testing::Test
{
protected:
    // The name of the queue SetUp creates; queueName() gives it as a QString.
    static constexpr const char *kQueue = "VnC210";

    // Limits of the server's default policy; none: everything is allowed.
    virtual QString policyLimits() const { return {}; }

    void SetUp() override
    {
        QString why;
        // GTEST_SKIP here skips the test body; the reason from start is shown with it.
        if (!m_cupsd.start(why, policyLimits()))
            GTEST_SKIP() << "cupsd cannot start here: " << why.toStdString();
        // The printer must run before lpadmin, which takes its URI as the queue's device.
        ASSERT_TRUE(m_printer.start());
        // -E enables the queue, -v sets its device, and -D and -L set the description and location
        // that enumeration reports as comment and location.
        const ProgramRun added =
            m_cupsd.tool(QStringLiteral("lpadmin"),
                         {QStringLiteral("-p"), QString::fromUtf8(kQueue), QStringLiteral("-E"),
                          QStringLiteral("-v"), m_printer.uri(), QStringLiteral("-D"),
                          QStringLiteral("Varnel C210 test queue"), QStringLiteral("-L"),
                          QStringLiteral("Lab")});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString() << m_cupsd.logTail().toStdString();

        // Set before createCupsSpooler, so the spooler takes its location from this server.
        m_environment =
            std::make_unique<ScopedEnvironment>("CUPS_SERVER", m_cupsd.server().toUtf8());
        CupsSpoolerOptions options;
        // Kept in the server's folder, where other spoolers in these tests can open the same file.
        options.stateFile = m_cupsd.folder() + QStringLiteral("/vn-state.json");
        m_spooler = createCupsSpooler(options);
    }

    void TearDown() override
    {
        // The server's log is printed only when the test failed.
        if (HasFailure())
            std::cerr << "cupsd error log:\n" << m_cupsd.logTail().toStdString() << "\n";
    }

    QString queueName() const { return QString::fromUtf8(kQueue); }

    // lpadmin against the private server; the test fails when it does.
    void lpadmin(const QStringList &arguments)
    {
        const ProgramRun run = m_cupsd.tool(QStringLiteral("lpadmin"), arguments);
        // The failure message gives the full argument list and lpadmin's stderr.
        ASSERT_EQ(run.exitCode, 0)
            << arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
    }

    // A job that stays in the queue (held), as another program would submit it.
    void submitHeldJob()
    {
        const QString file = m_cupsd.folder() + QStringLiteral("/held.prn");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("@PJL INFO ID\r\n");
        out.close();
        ::chmod(QFile::encodeName(file).constData(), 0644);
        // -H indefinite holds the job, so it stays listed in the queue.
        const ProgramRun submitted = m_cupsd.tool(
            QStringLiteral("lp"), {QStringLiteral("-d"), queueName(), QStringLiteral("-H"),
                                   QStringLiteral("indefinite"), file});
        ASSERT_EQ(submitted.exitCode, 0) << submitted.err.toStdString();
    }

    // The token after the subscription's next look (looks closer together share one).
    QByteArray nextToken()
    {
        // Waits long enough for the spooler to take a fresh look at its subscription.
        std::this_thread::sleep_for(600ms);
        return m_spooler->changeToken();
    }
    QString portName() const { return QStringLiteral("IP_127.0.0.1_%1").arg(m_printer.port()); }

    // Members are destroyed in reverse order: the spooler goes first, then the environment, the
    // printer and last the server.
    PrivateCupsd m_cupsd;
    RawPrinter m_printer;
    std::unique_ptr<ScopedEnvironment> m_environment;
    std::unique_ptr<Spooler> m_spooler;
};

TEST_F(CupsIntegrationTest, EnumeratesTheQueueAndPrintsARawDocumentByteForByte)
{
    // The location is the server string from CUPS_SERVER.
    EXPECT_EQ(m_spooler->location(), m_cupsd.server()); // taken from CUPS_SERVER

    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    ASSERT_EQ(queues.size(), 1);
    const PrinterQueueInfo &queue = queues.first();
    EXPECT_EQ(queue.printerName, queueName());
    // A queue without a PPD or a registered driver reports this raw driver name.
    EXPECT_EQ(queue.driverName, QStringLiteral("Local Raw Printer"));
    EXPECT_EQ(queue.portName, portName());
    EXPECT_EQ(queue.comment, QStringLiteral("Varnel C210 test queue"));
    EXPECT_EQ(queue.location, QStringLiteral("Lab"));
    EXPECT_TRUE(queue.hasAttribute(PrinterAttribute::Local));
    EXPECT_FALSE(queue.hasAttribute(PrinterAttribute::WorkOffline));
    // Zero: an enabled, idle queue shows no status bits.
    EXPECT_EQ(queue.status, 0u);

    QList<PortInfo> ports;
    ASSERT_TRUE(m_spooler->enumPorts(ports).ok());
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports.first().portName, portName());
    // The socket URI makes it a standard TCP/IP port, with the host as its address.
    EXPECT_TRUE(ports.first().isStandardTcpIp());
    EXPECT_EQ(ports.first().address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ports.first().deviceUri, m_printer.uri());

    QString address;
    // Returns 1 when the port is found and fills the address.
    EXPECT_EQ(LookupPortAddress(portName(), address, *m_spooler), 1);
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));

    const QByteArray data = spoolertest::everyByte();
    // Opened by the lowercase name, so a port must find its queue whatever the case.
    PrinterPort port(queueName().toLower(), *m_spooler);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    ASSERT_TRUE(
        port.PrintDocument("Configuration chart", data.constData(), std::size_t(data.size())))
        << port.lastError().toStdString();
    // Up to a minute for the job to pass through the server; the bytes must then match exactly.
    ASSERT_TRUE(m_printer.waitForDocuments(1, 60s)) << "nothing arrived at the printer";
    EXPECT_EQ(m_printer.documents().first(), data);
}

TEST_F(CupsIntegrationTest, AZeroLengthDocumentIsStartedAndEnded)
{
    PrinterPort port(queueName(), *m_spooler);
    ASSERT_TRUE(port.Open());
    // An empty document with a null pointer still counts as printed.
    EXPECT_TRUE(port.PrintDocument("Empty", nullptr, 0)) << port.lastError().toStdString();

    // CUPS refuses empty documents: the job was made and, with nothing to print, cancelled.
    QList<JobInfo> jobs;
    ASSERT_TRUE(m_spooler->enumJobs(queueName(), jobs).ok());
    // The job is not listed among the jobs still in the queue.
    EXPECT_TRUE(jobs.isEmpty());
    const ProgramRun completed =
        m_cupsd.tool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                QStringLiteral("-o"), queueName()});
    // On a fresh server the first job is VnC210-1, and it must be among the completed ones.
    EXPECT_TRUE(completed.out.contains(QStringLiteral("%1-1").arg(queueName())))
        << completed.out.toStdString() << completed.err.toStdString();
}

TEST_F(CupsIntegrationTest, JobsListTheirOwnersButOtherUsersSeeUnknown)
{
    // A job of alice's, held so that it stays in the queue.
    const QString file = m_cupsd.folder() + QStringLiteral("/job.prn");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("@PJL INFO ID\r\n");
    }
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // -U submits the job as alice, held indefinitely and under a title of its own.
    const ProgramRun submitted = m_cupsd.tool(
        QStringLiteral("lp"), {QStringLiteral("-U"), QStringLiteral("alice"), QStringLiteral("-d"),
                               queueName(), QStringLiteral("-H"), QStringLiteral("indefinite"),
                               QStringLiteral("-t"), QStringLiteral("Alice's report"), file});
    ASSERT_EQ(submitted.exitCode, 0) << submitted.err.toStdString();

    // Each viewer's expected owner: alice sees her own name, bob sees "unknown" with ownerHidden
    // set.
    struct Viewer
    {
        const char *user;
        const char *owner;
        bool hidden;
    };
    for (const Viewer &viewer : {Viewer{"alice", "alice", false}, Viewer{"bob", "unknown", true}}) {
        // Later CUPS requests on this thread are made as this user.
        cupsSetUser(viewer.user);
        QList<JobInfo> jobs;
        ASSERT_TRUE(m_spooler->enumJobs(queueName(), jobs).ok());
        ASSERT_EQ(jobs.size(), 1) << viewer.user;
        EXPECT_EQ(jobs.first().owner, QString::fromUtf8(viewer.owner)) << viewer.user;
        EXPECT_EQ(jobs.first().ownerHidden, viewer.hidden) << viewer.user;
        EXPECT_EQ(jobs.first().state, JobState::Held) << viewer.user;
        EXPECT_EQ(jobs.first().printerName, queueName());
    }
    // Back to the default user before the queue count is read.
    cupsSetUser(nullptr);
    PrinterQueueInfo info;
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.jobCount, 1);
}

TEST_F(CupsIntegrationTest, AttributesAreKeptAndChangesAreNotified)
{
    PrinterHandle handle;
    // Administer access is needed to change attributes.
    ASSERT_TRUE(handle.open(queueName(), PrinterHandle::Access::Administer, *m_spooler).ok());
    PrinterQueueInfo info;
    ASSERT_TRUE(handle.info(info).ok());
    const std::uint32_t original = info.attributes;

    // The bidirectional bit has no place in CUPS: it is kept beside it.
    SpoolerStatus status = handle.setAttributes(original | PrinterAttribute::EnableBidi);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    // A second spooler on the same state file sees the bit too, so it is kept in that file and not
    // only in this spooler.
    auto other =
        createCupsSpooler({QString(), m_cupsd.folder() + QStringLiteral("/vn-state.json")});
    ASSERT_TRUE(other->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.attributes, original | PrinterAttribute::EnableBidi);

    PrinterChangeNotification notification;
    // Watches only printer changes and deletion.
    ASSERT_TRUE(
        notification.create(handle, PrinterChange::SetPrinter | PrinterChange::DeletePrinter).ok());
    RealClock clock;
    // Each watch waits on another thread for up to 30 s and gives back the result with the change
    // bits.
    auto watch = [&] {
        return std::async(std::launch::async, [&] {
            std::uint32_t changes = 0;
            const auto result = notification.wait(30000ms, &changes, clock);
            return std::pair(result, changes);
        });
    };

    // Working offline pauses the CUPS queue.
    auto watcher = watch();
    // Only the offline bit is added here, and the one change reported is SetPrinter.
    status = handle.setAttributes(original | PrinterAttribute::EnableBidi |
                                  PrinterAttribute::WorkOffline);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    auto [result, changes] = watcher.get();
    EXPECT_EQ(result, PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::SetPrinter);
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_TRUE(info.hasAttribute(PrinterAttribute::WorkOffline));
    EXPECT_TRUE(info.status & PrinterStatus::Paused);
    const ProgramRun state =
        m_cupsd.tool(QStringLiteral("lpstat"), {QStringLiteral("-p"), queueName()});
    // The pause is visible from CUPS itself: lpstat reports the queue disabled.
    EXPECT_TRUE(state.out.contains(QStringLiteral("disabled"))) << state.out.toStdString();

    // Leaving the offline bit out resumes the queue; clearing Shared must stick as well.
    status =
        handle.setAttributes((original | PrinterAttribute::EnableBidi) & ~PrinterAttribute::Shared);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.attributes,
              (original | PrinterAttribute::EnableBidi) & ~PrinterAttribute::Shared);
    EXPECT_FALSE(info.status & PrinterStatus::Paused);
    // This change is read by a direct wait on this thread, without a watcher.
    EXPECT_EQ(notification.wait(5000ms, &changes, clock),
              PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::SetPrinter);

    // Deleting the queue ends the watch.
    watcher = watch();
    // Gives the watcher time to be waiting before the queue is deleted.
    std::this_thread::sleep_for(300ms);
    // Deleted by lpadmin, not through the spooler, and the notification must still report
    // DeletePrinter.
    const ProgramRun removed =
        m_cupsd.tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queueName()});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    std::tie(result, changes) = watcher.get();
    EXPECT_EQ(result, PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::DeletePrinter);
}

TEST_F(CupsIntegrationTest, QueuesOfOurPpdOrARegisteredRawQueueNameTheirDriver)
{
    // Points driver registrations at the server's folder, so they end with the test.
    ScopedEnvironment registry("VN_REGISTRY_DIR",
                               QFile::encodeName(m_cupsd.folder() + QStringLiteral("/registry")));
    const QString driver = QStringLiteral("Varnel C210 Color Laser PCL6");
    // VnPpd uses a PPD whose NickName is expected to be the driver name.
    lpadmin({QStringLiteral("-p"), QStringLiteral("VnPpd"), QStringLiteral("-E"),
             QStringLiteral("-v"), m_printer.uri(), QStringLiteral("-P"),
             QStringLiteral(VN_PPD_DIR "/varnel-c210.ppd")});
    // A raw queue on an IPP device that nothing listens on; it is only listed, never printed to.
    lpadmin({QStringLiteral("-p"), QStringLiteral("VnIpp"), QStringLiteral("-E"),
             QStringLiteral("-v"), QStringLiteral("ipp://127.0.0.1:1/ipp/print"),
             QStringLiteral("-m"), QStringLiteral("raw")});
    // Registers the driver for both raw queues; only the socket queue's entry may be shown.
    ASSERT_TRUE(registerQueueDriver(queueName(), driver));
    ASSERT_TRUE(registerQueueDriver(QStringLiteral("VnIpp"), driver));

    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    QMap<QString, QString> drivers;
    for (const PrinterQueueInfo &queue : queues)
        drivers.insert(queue.printerName, queue.driverName);
    EXPECT_EQ(drivers.value(QStringLiteral("VnPpd")), driver) << "the PPD's NickName";
    EXPECT_EQ(drivers.value(queueName()), driver) << "the raw socket queue's entry";
    EXPECT_EQ(drivers.value(QStringLiteral("VnIpp")), QStringLiteral("Local Raw Printer"))
        << "an entry does not name the driver of a raw queue on another device";

    // The PPD has no filters: a raw job reaches the printer byte for byte.
    const QByteArray data = spoolertest::everyByte();
    PrinterPort port(QStringLiteral("VnPpd"), *m_spooler);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    ASSERT_TRUE(port.PrintDocument("Settings", data.constData(), std::size_t(data.size())))
        << port.lastError().toStdString();
    ASSERT_TRUE(m_printer.waitForDocuments(1, 60s)) << "nothing arrived at the printer";
    EXPECT_EQ(m_printer.documents().first(), data);
}

TEST_F(CupsIntegrationTest, ChangesArriveThroughTheSubscriptionOnOneKeptConnection)
{
    const QByteArray idle = m_spooler->changeToken();
    // An empty token means no subscription was made, and the rest of the test would mean nothing.
    ASSERT_FALSE(idle.isEmpty()) << "CUPS gave no subscription";
    EXPECT_EQ(nextToken(), idle) << "nothing happened";

    struct Change
    {
        const char *what;
        std::function<void()> make;
    };
    // Each change, made outside the spooler, must give a token different from the one before it.
    const Change changes[] = {
        {"queue changed",
         [&] {
             lpadmin({QStringLiteral("-p"), queueName(), QStringLiteral("-o"),
                      QStringLiteral("printer-is-shared=false")});
         }},
        {"queue paused",
         [&] {
             const ProgramRun run = m_cupsd.tool(QStringLiteral("cupsdisable"), {queueName()});
             ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
         }},
        {"job added", [&] { submitHeldJob(); }},
        {"queue deleted",
         [&] {
             lpadmin({QStringLiteral("-x"), queueName()});
         }},
    };
    // Each token is compared with the one before it, not with the idle token.
    QByteArray before = idle;
    for (const Change &change : changes) {
        change.make();
        const QByteArray after = nextToken();
        EXPECT_FALSE(after.isEmpty()) << change.what;
        EXPECT_NE(after, before) << change.what;
        before = after;
    }

    // Every request of the spooler, the looks at the subscription among them, shares one
    // connection: none is opened for them while the kept one lives.
    const int connections = m_cupsd.acceptedConnections();
    for (int round = 0; round < 5; ++round) {
        QList<PrinterQueueInfo> queues;
        QList<PortInfo> ports;
        ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
        ASSERT_TRUE(m_spooler->enumPorts(ports).ok());
        (void)nextToken();
    }
    EXPECT_EQ(m_cupsd.acceptedConnections(), connections);
}

TEST_F(CupsIntegrationTest, VnspoolKeepsTheBidirectionalBitOfACupsQueue)
{
    const QString tool = spoolertest::program(QStringLiteral("vnspool"));
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool uses the fixture spooler's state file, so the bit it sets is seen by m_spooler.
    environment.insert(QStringLiteral("VN_SPOOLER_CUPS_STATE"),
                       m_cupsd.folder() + QStringLiteral("/vn-state.json"));
    const QString server = QStringLiteral("--cups=") + m_cupsd.server();
    auto vnspool = [&](const QStringList &arguments) {
        return spoolertest::run(tool, QStringList{server} + arguments, environment);
    };

    // Every call names the private server with --cups= before its own arguments.
    ProgramRun run = vnspool({QStringLiteral("set-attributes"), queueName(),
                              QStringLiteral("--bidi"), QStringLiteral("on")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    PrinterQueueInfo info;
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_TRUE(info.hasAttribute(PrinterAttribute::EnableBidi)) << "the Tool Box sees it";
    run = vnspool({QStringLiteral("list")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The listing names the server and shows the queue's bidi and shared flags.
    EXPECT_TRUE(run.out.contains(QStringLiteral("Server: ") + m_cupsd.server()))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("(bidi, shared)"))) << run.out.toStdString();

    run = vnspool({QStringLiteral("set-attributes"), queueName(), QStringLiteral("--bidi"),
                   QStringLiteral("off")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_FALSE(info.hasAttribute(PrinterAttribute::EnableBidi));

    // Queues are CUPS's to make: the tool says how, and fails.
    run = vnspool({QStringLiteral("add-queue"), QStringLiteral("X"), QStringLiteral("--driver"),
                   QStringLiteral("D"), QStringLiteral("--port"), QStringLiteral("P")});
    // Exit code 2, with lpadmin named in the error.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("lpadmin"))) << run.err.toStdString();
}

// A server that refuses subscriptions to us (not authenticated): no token, so callers poll; changes
// are still seen.
class CupsWithoutSubscriptionsTest : public CupsIntegrationTest
{
protected:
    // Subscription creation requires Basic authentication as a user that does not exist, so the
    // spooler's request is refused.
    QString policyLimits() const override
    {
        return QStringLiteral("  <Limit Create-Printer-Subscriptions>\n"
                              "    AuthType Basic\n"
                              "    Require user no-such-user\n"
                              "  </Limit>\n");
    }
};

TEST_F(CupsWithoutSubscriptionsTest, ChangesAreFoundByPolling)
{
    // Refused subscription: the token is empty now and stays empty.
    EXPECT_TRUE(m_spooler->changeToken().isEmpty());
    EXPECT_TRUE(nextToken().isEmpty());

    PrinterHandle handle;
    // Use access is enough to watch.
    ASSERT_TRUE(handle.open(queueName(), PrinterHandle::Access::Use, *m_spooler).ok());
    PrinterChangeNotification notification;
    ASSERT_TRUE(notification.create(handle, PrinterChange::SetPrinter | PrinterChange::Job).ok());
    RealClock clock;
    auto watcher = std::async(std::launch::async, [&] {
        std::uint32_t changes = 0;
        const auto result = notification.wait(30000ms, &changes, clock);
        return std::pair(result, changes);
    });
    // Lets the watcher start waiting before the job is submitted.
    std::this_thread::sleep_for(300ms);
    submitHeldJob();
    const auto [result, changes] = watcher.get();
    EXPECT_EQ(result, PrinterChangeNotification::WaitResult::Changed);
    // The change is found without a subscription and includes AddJob.
    EXPECT_TRUE(changes & PrinterChange::AddJob) << changes;
}

// Printers added by address: a queue on a socket:// device made through IPP, as the status
// monitor's "Add printer by address…" makes it.
class CupsAddQueueTest : public ::testing::Test
{
protected:
    // The driver name, also written as the NickName of the PPD from writePpd.
    static constexpr const char *kDriver = "Varnel C210 Color Laser PCL6";

    // Starts cupsd and the printer; false, with the reason in m_skipped, when cupsd cannot run
    // here (the test is skipped then).
    bool start(const QString &extraPolicy = {})
    {
        // Unlike the other fixture, no queue is made here; the tests make theirs with
        // addSocketQueue.
        if (!m_cupsd.start(m_skipped, extraPolicy))
            return false;
        // EXPECT and not ASSERT: gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(m_printer.start());
        m_environment =
            std::make_unique<ScopedEnvironment>("CUPS_SERVER", m_cupsd.server().toUtf8());
        // No server is given; the spooler keeps its state in vn.json in the server's folder.
        m_spooler = createCupsSpooler({QString(), m_cupsd.folder() + QStringLiteral("/vn.json")});
        return true;
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "cupsd error log:\n" << m_cupsd.logTail().toStdString() << "\n";
    }

    // A PPD of the driver: no filters, so raw jobs pass as they are.
    QString writePpd() const
    {
        const QString path = m_cupsd.folder() + QStringLiteral("/vnc210.ppd");
        QFile file(path);
        // An empty path tells the caller that the file could not be written.
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // PPD text with the driver name as NickName and a single A4 page size.
        file.write("*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                   "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                   "*PCFileName: \"VNC210.PPD\"\n*Manufacturer: \"Varnel\"\n"
                   "*Product: \"(Varnel C210)\"\n*ModelName: \"Varnel C210\"\n"
                   "*ShortNickName: \"Varnel C210\"\n"
                   "*NickName: \"Varnel C210 Color Laser PCL6\"\n"
                   "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: True\n"
                   "*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"30\"\n"
                   "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                   "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
                   "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n"
                   "*ImageableArea A4/A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
                   "*PaperDimension A4/A4: \"595 842\"\n");
        return path;
    }

    PrivateCupsd m_cupsd;
    RawPrinter m_printer;
    std::unique_ptr<ScopedEnvironment> m_environment;
    std::unique_ptr<Spooler> m_spooler;
    QString m_skipped;
};

TEST_F(CupsAddQueueTest, ARawQueueIsMadeReadyAndItsJobsReachTheSocketUnchanged)
{
    if (!start())
        GTEST_SKIP() << "cupsd cannot start here: " << m_skipped.toStdString();
    const QString name = QStringLiteral("Varnel_C210");
    // With no PPD the queue is raw, so it reports the raw driver name.
    SpoolerStatus status = m_spooler->addSocketQueue(name, QStringLiteral("127.0.0.1"),
                                                     m_printer.port(), QString::fromUtf8(kDriver));
    ASSERT_TRUE(status.ok()) << status.message.toStdString();

    PrinterQueueInfo queue;
    ASSERT_TRUE(m_spooler->queueInfo(name, queue).ok());
    EXPECT_EQ(queue.driverName, QStringLiteral("Local Raw Printer"));
    EXPECT_EQ(queue.portName, QStringLiteral("IP_127.0.0.1_%1").arg(m_printer.port()));
    EXPECT_FALSE(queue.hasAttribute(PrinterAttribute::WorkOffline));
    // The new queue must accept jobs straight away.
    const ProgramRun accepting =
        m_cupsd.tool(QStringLiteral("lpstat"), {QStringLiteral("-a"), name});
    EXPECT_TRUE(accepting.out.contains(QStringLiteral("accepting requests")))
        << accepting.out.toStdString() << accepting.err.toStdString();

    const QByteArray data = spoolertest::everyByte();
    PrinterPort port(name, *m_spooler);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    ASSERT_TRUE(port.PrintDocument("Chart", data.constData(), std::size_t(data.size())))
        << port.lastError().toStdString();
    ASSERT_TRUE(m_printer.waitForDocuments(1, 60s)) << "nothing arrived at the printer";
    EXPECT_EQ(m_printer.documents().first(), data);

    // A queue of that name is left as it is.
    status = m_spooler->addSocketQueue(name.toLower(), QStringLiteral("10.9.9.9"), 9100,
                                       QString::fromUtf8(kDriver));
    EXPECT_EQ(status.error, SpoolerError::AlreadyExists) << status.message.toStdString();
    ASSERT_TRUE(m_spooler->queueInfo(name, queue).ok());
    EXPECT_EQ(queue.portName, QStringLiteral("IP_127.0.0.1_%1").arg(m_printer.port()));
}

TEST_F(CupsAddQueueTest, WithTheDriversPpdTheQueueCarriesTheDriverName)
{
    if (!start())
        GTEST_SKIP() << "cupsd cannot start here: " << m_skipped.toStdString();
    const QString ppd = writePpd();
    ASSERT_FALSE(ppd.isEmpty());
    const SpoolerStatus status =
        m_spooler->addSocketQueue(QStringLiteral("C210_PPD"), QStringLiteral("127.0.0.1"),
                                  m_printer.port(), QString::fromUtf8(kDriver), ppd);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    PrinterQueueInfo queue;
    ASSERT_TRUE(m_spooler->queueInfo(QStringLiteral("C210_PPD"), queue).ok());
    EXPECT_EQ(queue.driverName, QString::fromUtf8(kDriver));

    // A PPD path that does not exist gives NotFound.
    const SpoolerStatus missing = m_spooler->addSocketQueue(
        QStringLiteral("C210_None"), QStringLiteral("127.0.0.1"), m_printer.port(),
        QString::fromUtf8(kDriver), m_cupsd.folder() + QStringLiteral("/no-such.ppd"));
    EXPECT_EQ(missing.error, SpoolerError::NotFound);
}

TEST_F(CupsAddQueueTest, AUserCupsDoesNotLetAdministerIsRefusedAndNothingIsMade)
{
    // Adding, changing and deleting printers require a user that does not exist, so the spooler
    // cannot administer.
    if (!start(QStringLiteral("  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer>\n"
                              "    AuthType Basic\n"
                              "    Require user vn-no-such-admin\n"
                              "    Order Deny,Allow\n"
                              "  </Limit>\n")))
        GTEST_SKIP() << "cupsd cannot start here: " << m_skipped.toStdString();
    const SpoolerStatus status =
        m_spooler->addSocketQueue(QStringLiteral("Varnel_C210"), QStringLiteral("127.0.0.1"),
                                  m_printer.port(), QString::fromUtf8(kDriver));
    EXPECT_EQ(status.error, SpoolerError::AccessDenied) << status.message.toStdString();
    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    // Refused without leaving a queue behind: the list stays empty.
    EXPECT_TRUE(queues.isEmpty());
}

TEST(CupsUnreachableTest, AServerThatDoesNotAnswerIsReportedAsUnavailable)
{
    // No fixture and no cupsd: the address is a port closedPort gives, where nothing should be
    // listening.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(spoolertest::closedPort());
    QString why;
    // False within 500 ms, with a reason given.
    EXPECT_FALSE(cupsServerAnswers(server, 500ms, &why));
    EXPECT_FALSE(why.isEmpty());
    // The server is named outright, with an empty state file path.
    auto spooler = createCupsSpooler({server, QString()});
    QList<PrinterQueueInfo> queues;
    const SpoolerStatus status = spooler->enumQueues(queues);
    // Unavailable, with a message that names the server.
    EXPECT_EQ(status.error, SpoolerError::Unavailable);
    EXPECT_TRUE(status.message.contains(server)) << status.message.toStdString();
    // Nothing listens there: the message says so rather than "Host is down".
    EXPECT_TRUE(status.message.contains(QStringLiteral("Connection refused")))
        << status.message.toStdString();
}

} // namespace
} // namespace vn
