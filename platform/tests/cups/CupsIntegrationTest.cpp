// The cups backend against a real CUPS server: a private cupsd on its own port and folder, with
// a raw queue whose device is a printer stand-in run by the test.

#include "platform/PrinterPort.h"
#include "platform/SpoolerCups.h"
#include "platform/tests/SpoolerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
using spoolertest::ProgramRun;
using spoolertest::RawPrinter;

QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name,
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
}

// A cupsd of our own: its own configuration, state, spool and log folders, listening on a free
// port on 127.0.0.1 and a private socket. Stopped when the object goes, whatever happened.
class PrivateCupsd
{
public:
    ~PrivateCupsd() { stop(); }

    // Starts cupsd and waits until it answers. False, with the reason, when it cannot start.
    // `extraPolicy`: <Limit> sections put before the default policy's catch-all.
    bool start(QString &why, const QString &extraPolicy = {})
    {
        const QString cupsd = findProgram(QStringLiteral("cupsd"));
        if (cupsd.isEmpty()) {
            why = QStringLiteral("cupsd is not installed");
            return false;
        }
        if (!m_dir.isValid()) {
            why = QStringLiteral("no temporary folder");
            return false;
        }
        // The scheduler runs filters and backends as an unprivileged user, who must reach the
        // spool folder.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QString base = m_dir.path();
        for (const char *folder : {"conf", "state", "cache", "spool", "spool/temp", "log"})
            QDir(base).mkpath(QString::fromUtf8(folder));
        m_port = spoolertest::closedPort();

        // As root, filters and backends run as lp and root administers; the scheduler wants
        // the two groups to differ.
        QString user = QStringLiteral("lp");
        QString group = QStringLiteral("lp");
        QString systemGroup = QStringLiteral("root");
        if (::geteuid() != 0 || !::getpwnam("lp") || !::getgrnam("lp")) {
            // Not root: everything runs as ourselves.
            const passwd *self = ::getpwuid(::geteuid());
            const struct group *primary = self ? ::getgrgid(self->pw_gid) : nullptr;
            user = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid());
            group =
                primary ? QString::fromLocal8Bit(primary->gr_name) : QString::number(::getegid());
            systemGroup = group;
        }
        const QString serverBin = QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/socket"))
                                      ? QStringLiteral("/usr/lib/cups")
                                      : QStringLiteral("/usr/libexec/cups");
        writeFile(base + QStringLiteral("/conf/cups-files.conf"),
                  QStringLiteral("ServerRoot %1/conf\n"
                                 "StateDir %1/state\n"
                                 "CacheDir %1/cache\n"
                                 "RequestRoot %1/spool\n"
                                 "TempDir %1/spool/temp\n"
                                 "AccessLog %1/log/access_log\n"
                                 "ErrorLog %1/log/error_log\n"
                                 "PageLog %1/log/page_log\n"
                                 "Printcap %1/state/printcap\n"
                                 "ServerBin %2\n"
                                 "DataDir /usr/share/cups\n"
                                 "User %3\n"
                                 "Group %4\n"
                                 "SystemGroup %5\n"
                                 "FileDevice No\n")
                      .arg(base, serverBin, user, group, systemGroup));
        writeFile(base + QStringLiteral("/conf/cupsd.conf"),
                  QStringLiteral("Listen 127.0.0.1:%1\n"
                                 "Listen %2/cups.sock\n"
                                 "LogLevel debug\n"
                                 "Browsing No\n"
                                 "WebInterface No\n"
                                 "DefaultAuthType None\n"
                                 "<Policy default>\n"
                                 "  JobPrivateAccess default\n"
                                 "  JobPrivateValues default\n"
                                 "%3"
                                 "  <Limit All>\n"
                                 "    Order Allow,Deny\n"
                                 "    Allow from 127.0.0.1\n"
                                 "  </Limit>\n"
                                 "</Policy>\n")
                      .arg(m_port)
                      .arg(base, extraPolicy));

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // cupsd goes with us, even when the test crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                                base + QStringLiteral("/conf/cupsd.conf"), QStringLiteral("-s"),
                                base + QStringLiteral("/conf/cups-files.conf")});
        if (!m_process.waitForStarted(10000)) {
            why = QStringLiteral("cupsd did not start: %1").arg(m_process.errorString());
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        QString probe;
        while (std::chrono::steady_clock::now() < deadline) {
            if (cupsServerAnswers(server(), 500ms, &probe))
                return true;
            // Also notices when cupsd has stopped (there is no event loop to tell us).
            if (m_process.waitForFinished(100)) {
                why = QStringLiteral("cupsd stopped at once: %1 %2")
                          .arg(QString::fromLocal8Bit(m_process.readAll()), logTail());
                return false;
            }
        }
        why = QStringLiteral("cupsd did not answer within 30 s (%1): %2").arg(probe, logTail());
        stop();
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString folder() const { return m_dir.path(); }

    // Runs a CUPS tool against this server.
    ProgramRun tool(const QString &name, const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CUPS_SERVER"), server());
        const QString program = findProgram(name);
        if (program.isEmpty()) {
            ProgramRun missing;
            missing.err = QStringLiteral("%1 is not installed").arg(name);
            return missing;
        }
        return spoolertest::run(program, arguments, environment);
    }

    QString logTail() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("(no error log)");
        const QByteArray text = log.readAll();
        return QString::fromLocal8Bit(text.right(3000));
    }

private:
    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Sets an environment variable for the scope, as the server address must come from CUPS_SERVER.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

class CupsIntegrationTest : public ::testing::Test
{
protected:
    static constexpr const char *kQueue = "VnC210";

    void SetUp() override
    {
        QString why;
        if (!m_cupsd.start(why))
            GTEST_SKIP() << "cupsd cannot start here: " << why.toStdString();
        ASSERT_TRUE(m_printer.start());
        const ProgramRun added =
            m_cupsd.tool(QStringLiteral("lpadmin"),
                         {QStringLiteral("-p"), QString::fromUtf8(kQueue), QStringLiteral("-E"),
                          QStringLiteral("-v"), m_printer.uri(), QStringLiteral("-D"),
                          QStringLiteral("Varnel C210 test queue"), QStringLiteral("-L"),
                          QStringLiteral("Lab")});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString() << m_cupsd.logTail().toStdString();

        m_environment =
            std::make_unique<ScopedEnvironment>("CUPS_SERVER", m_cupsd.server().toUtf8());
        CupsSpoolerOptions options;
        options.stateFile = m_cupsd.folder() + QStringLiteral("/vn-state.json");
        m_spooler = createCupsSpooler(options);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "cupsd error log:\n" << m_cupsd.logTail().toStdString() << "\n";
    }

    QString queueName() const { return QString::fromUtf8(kQueue); }
    QString portName() const { return QStringLiteral("IP_127.0.0.1_%1").arg(m_printer.port()); }

    PrivateCupsd m_cupsd;
    RawPrinter m_printer;
    std::unique_ptr<ScopedEnvironment> m_environment;
    std::unique_ptr<Spooler> m_spooler;
};

TEST_F(CupsIntegrationTest, EnumeratesTheQueueAndPrintsARawDocumentByteForByte)
{
    EXPECT_EQ(m_spooler->location(), m_cupsd.server()); // taken from CUPS_SERVER

    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    ASSERT_EQ(queues.size(), 1);
    const PrinterQueueInfo &queue = queues.first();
    EXPECT_EQ(queue.printerName, queueName());
    EXPECT_EQ(queue.driverName, QStringLiteral("Local Raw Printer"));
    EXPECT_EQ(queue.portName, portName());
    EXPECT_EQ(queue.comment, QStringLiteral("Varnel C210 test queue"));
    EXPECT_EQ(queue.location, QStringLiteral("Lab"));
    EXPECT_TRUE(queue.hasAttribute(PrinterAttribute::Local));
    EXPECT_FALSE(queue.hasAttribute(PrinterAttribute::WorkOffline));
    EXPECT_EQ(queue.status, 0u);

    QList<PortInfo> ports;
    ASSERT_TRUE(m_spooler->enumPorts(ports).ok());
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports.first().portName, portName());
    EXPECT_TRUE(ports.first().isStandardTcpIp());
    EXPECT_EQ(ports.first().address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ports.first().deviceUri, m_printer.uri());

    QString address;
    EXPECT_EQ(LookupPortAddress(portName(), address, *m_spooler), 1);
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));

    const QByteArray data = spoolertest::everyByte();
    PrinterPort port(queueName().toLower(), *m_spooler);
    ASSERT_TRUE(port.Open()) << port.lastError().toStdString();
    ASSERT_TRUE(
        port.PrintDocument("Configuration chart", data.constData(), std::size_t(data.size())))
        << port.lastError().toStdString();
    ASSERT_TRUE(m_printer.waitForDocuments(1, 60s)) << "nothing arrived at the printer";
    EXPECT_EQ(m_printer.documents().first(), data);
}

TEST_F(CupsIntegrationTest, AZeroLengthDocumentIsStartedAndEnded)
{
    PrinterPort port(queueName(), *m_spooler);
    ASSERT_TRUE(port.Open());
    EXPECT_TRUE(port.PrintDocument("Empty", nullptr, 0)) << port.lastError().toStdString();

    // CUPS refuses empty documents: the job was made and, with nothing to print, cancelled.
    QList<JobInfo> jobs;
    ASSERT_TRUE(m_spooler->enumJobs(queueName(), jobs).ok());
    EXPECT_TRUE(jobs.isEmpty());
    const ProgramRun completed =
        m_cupsd.tool(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                QStringLiteral("-o"), queueName()});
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
    const ProgramRun submitted = m_cupsd.tool(
        QStringLiteral("lp"), {QStringLiteral("-U"), QStringLiteral("alice"), QStringLiteral("-d"),
                               queueName(), QStringLiteral("-H"), QStringLiteral("indefinite"),
                               QStringLiteral("-t"), QStringLiteral("Alice's report"), file});
    ASSERT_EQ(submitted.exitCode, 0) << submitted.err.toStdString();

    struct Viewer
    {
        const char *user;
        const char *owner;
        bool hidden;
    };
    for (const Viewer &viewer : {Viewer{"alice", "alice", false}, Viewer{"bob", "unknown", true}}) {
        cupsSetUser(viewer.user);
        QList<JobInfo> jobs;
        ASSERT_TRUE(m_spooler->enumJobs(queueName(), jobs).ok());
        ASSERT_EQ(jobs.size(), 1) << viewer.user;
        EXPECT_EQ(jobs.first().owner, QString::fromUtf8(viewer.owner)) << viewer.user;
        EXPECT_EQ(jobs.first().ownerHidden, viewer.hidden) << viewer.user;
        EXPECT_EQ(jobs.first().state, JobState::Held) << viewer.user;
        EXPECT_EQ(jobs.first().printerName, queueName());
    }
    cupsSetUser(nullptr);
    PrinterQueueInfo info;
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.jobCount, 1);
}

TEST_F(CupsIntegrationTest, AttributesAreKeptAndChangesAreNotified)
{
    PrinterHandle handle;
    ASSERT_TRUE(handle.open(queueName(), PrinterHandle::Access::Administer, *m_spooler).ok());
    PrinterQueueInfo info;
    ASSERT_TRUE(handle.info(info).ok());
    const std::uint32_t original = info.attributes;

    // The bidirectional bit has no place in CUPS: it is kept beside it.
    SpoolerStatus status = handle.setAttributes(original | PrinterAttribute::EnableBidi);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    auto other =
        createCupsSpooler({QString(), m_cupsd.folder() + QStringLiteral("/vn-state.json")});
    ASSERT_TRUE(other->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.attributes, original | PrinterAttribute::EnableBidi);

    PrinterChangeNotification notification;
    ASSERT_TRUE(
        notification.create(handle, PrinterChange::SetPrinter | PrinterChange::DeletePrinter).ok());
    RealClock clock;
    auto watch = [&] {
        return std::async(std::launch::async, [&] {
            std::uint32_t changes = 0;
            const auto result = notification.wait(30000ms, &changes, clock);
            return std::pair(result, changes);
        });
    };

    // Working offline pauses the CUPS queue.
    auto watcher = watch();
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
    EXPECT_TRUE(state.out.contains(QStringLiteral("disabled"))) << state.out.toStdString();

    status =
        handle.setAttributes((original | PrinterAttribute::EnableBidi) & ~PrinterAttribute::Shared);
    ASSERT_TRUE(status.ok()) << status.message.toStdString();
    ASSERT_TRUE(m_spooler->queueInfo(queueName(), info).ok());
    EXPECT_EQ(info.attributes,
              (original | PrinterAttribute::EnableBidi) & ~PrinterAttribute::Shared);
    EXPECT_FALSE(info.status & PrinterStatus::Paused);
    EXPECT_EQ(notification.wait(5000ms, &changes, clock),
              PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::SetPrinter);

    // Deleting the queue ends the watch.
    watcher = watch();
    std::this_thread::sleep_for(300ms);
    const ProgramRun removed =
        m_cupsd.tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), queueName()});
    ASSERT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    std::tie(result, changes) = watcher.get();
    EXPECT_EQ(result, PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::DeletePrinter);
}

// Printers added by address: a queue on a socket:// device made through IPP, as the status
// monitor's "Add printer by address…" makes it.
class CupsAddQueueTest : public ::testing::Test
{
protected:
    static constexpr const char *kDriver = "Varnel C210 Color Laser PCL6";

    // Starts cupsd and the printer; false, with the reason in m_skipped, when cupsd cannot run
    // here (the test is skipped then).
    bool start(const QString &extraPolicy = {})
    {
        if (!m_cupsd.start(m_skipped, extraPolicy))
            return false;
        EXPECT_TRUE(m_printer.start());
        m_environment =
            std::make_unique<ScopedEnvironment>("CUPS_SERVER", m_cupsd.server().toUtf8());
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
        if (!file.open(QIODevice::WriteOnly))
            return {};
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
    SpoolerStatus status = m_spooler->addSocketQueue(name, QStringLiteral("127.0.0.1"),
                                                     m_printer.port(), QString::fromUtf8(kDriver));
    ASSERT_TRUE(status.ok()) << status.message.toStdString();

    PrinterQueueInfo queue;
    ASSERT_TRUE(m_spooler->queueInfo(name, queue).ok());
    EXPECT_EQ(queue.driverName, QStringLiteral("Local Raw Printer"));
    EXPECT_EQ(queue.portName, QStringLiteral("IP_127.0.0.1_%1").arg(m_printer.port()));
    EXPECT_FALSE(queue.hasAttribute(PrinterAttribute::WorkOffline));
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

    const SpoolerStatus missing = m_spooler->addSocketQueue(
        QStringLiteral("C210_None"), QStringLiteral("127.0.0.1"), m_printer.port(),
        QString::fromUtf8(kDriver), m_cupsd.folder() + QStringLiteral("/no-such.ppd"));
    EXPECT_EQ(missing.error, SpoolerError::NotFound);
}

TEST_F(CupsAddQueueTest, AUserCupsDoesNotLetAdministerIsRefusedAndNothingIsMade)
{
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
    EXPECT_TRUE(queues.isEmpty());
}

TEST(CupsUnreachableTest, AServerThatDoesNotAnswerIsReportedAsUnavailable)
{
    const QString server = QStringLiteral("127.0.0.1:%1").arg(spoolertest::closedPort());
    QString why;
    EXPECT_FALSE(cupsServerAnswers(server, 500ms, &why));
    EXPECT_FALSE(why.isEmpty());
    auto spooler = createCupsSpooler({server, QString()});
    QList<PrinterQueueInfo> queues;
    const SpoolerStatus status = spooler->enumQueues(queues);
    EXPECT_EQ(status.error, SpoolerError::Unavailable);
    EXPECT_TRUE(status.message.contains(server)) << status.message.toStdString();
}

} // namespace
} // namespace vn
