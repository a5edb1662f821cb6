#include "platform/SpoolerLocal.h"

#include "platform/StoredFileProblems.h"
#include "platform/SwitchedOffQueues.h"
#include "platform/tests/ScopedEnvironment.h"
#include "platform/tests/SpoolerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <future>
#include <gtest/gtest.h>
#include <pwd.h>

namespace vn {
namespace {

using namespace std::chrono_literals;
using spoolertest::RawPrinter;

class LocalSpoolerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("spool/spooler.json"));
        m_spooler = std::make_unique<LocalSpooler>(m_path);
    }

    void addPort(const QString &name, const QString &monitor, const QString &address,
                 const QString &uri = {})
    {
        PortInfo port;
        port.portName = name;
        port.monitorName = monitor;
        port.address = address;
        port.deviceUri = uri;
        const SpoolerStatus status = m_spooler->addPort(port);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
    }

    void addQueue(const QString &name, const QString &port, std::uint32_t attributes = 0)
    {
        PrinterQueueInfo queue;
        queue.printerName = name;
        queue.driverName = QStringLiteral("Varnel C210 Color Laser PCL6");
        queue.portName = port;
        queue.attributes = attributes;
        const SpoolerStatus status = m_spooler->addQueue(queue);
        ASSERT_TRUE(status.ok()) << status.message.toStdString();
    }

    QByteArray fileContents() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<LocalSpooler> m_spooler;
};

TEST_F(LocalSpoolerTest, QueuesAndPortsRoundTripThroughTheDatabase)
{
    addPort(QStringLiteral("IP_192.0.2.7"), QStringLiteral("tcpmon.dll"),
            QStringLiteral("192.0.2.7"));
    addPort(QStringLiteral("LPT1:"), {}, {});
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("ip_192.0.2.7"),
             PrinterAttribute::EnableBidi);
    addQueue(QStringLiteral("Varnel C210 (copy)"), QStringLiteral("LPT1:"),
             PrinterAttribute::WorkOffline);

    // A second spooler on the same file stands for another process.
    LocalSpooler other(m_path);
    QList<PortInfo> ports;
    ASSERT_TRUE(other.enumPorts(ports).ok());
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].portName, QStringLiteral("IP_192.0.2.7"));
    EXPECT_EQ(ports[0].monitorName, QStringLiteral("TCPMON.DLL"));
    EXPECT_TRUE(ports[0].isStandardTcpIp());
    EXPECT_EQ(ports[0].address, QStringLiteral("192.0.2.7"));
    EXPECT_EQ(ports[0].deviceUri, QStringLiteral("socket://192.0.2.7:9100"));
    EXPECT_EQ(ports[0].description, QStringLiteral("Standard TCP/IP Port"));
    EXPECT_EQ(ports[1].monitorName, QStringLiteral("Local Port"));
    EXPECT_FALSE(ports[1].isStandardTcpIp());

    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(other.enumQueues(queues).ok());
    ASSERT_EQ(queues.size(), 2);
    EXPECT_EQ(queues[0].printerName, QStringLiteral("Varnel C210"));
    EXPECT_EQ(queues[0].driverName, QStringLiteral("Varnel C210 Color Laser PCL6"));
    EXPECT_EQ(queues[0].portName, QStringLiteral("IP_192.0.2.7")); // the port's own spelling
    EXPECT_EQ(queues[0].attributes, PrinterAttribute::Local | PrinterAttribute::EnableBidi);
    EXPECT_EQ(queues[1].attributes, PrinterAttribute::Local | PrinterAttribute::WorkOffline);
    EXPECT_EQ(queues[0].status, 0u);
    EXPECT_EQ(queues[0].jobCount, 0);

    PrinterQueueInfo one;
    ASSERT_TRUE(other.queueInfo(QStringLiteral("VARNEL C210"), one).ok());
    EXPECT_EQ(one, queues[0]);

    // The file is the documented JSON format.
    const QJsonObject root = QJsonDocument::fromJson(fileContents()).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    const QJsonObject firstQueue =
        root.value(QStringLiteral("queues")).toArray().first().toObject();
    EXPECT_EQ(firstQueue.value(QStringLiteral("port")).toString(), QStringLiteral("IP_192.0.2.7"));
    EXPECT_EQ(firstQueue.value(QStringLiteral("attributes")).toInt(), 0x840);
}

struct RefusalCase
{
    const char *what;
    std::function<SpoolerStatus(LocalSpooler &)> operation;
    SpoolerError expected;
};

TEST_F(LocalSpoolerTest, RefusesWhatWouldBreakTheDatabase)
{
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {});
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("LPT1:"));

    auto queue = [](const char *name, const char *port, const char *driver = "Driver") {
        PrinterQueueInfo info;
        info.printerName = QString::fromUtf8(name);
        info.portName = QString::fromUtf8(port);
        info.driverName = QString::fromUtf8(driver);
        return info;
    };
    auto port = [](const char *name, const char *monitor, const char *address, const char *uri) {
        PortInfo info;
        info.portName = QString::fromUtf8(name);
        info.monitorName = QString::fromUtf8(monitor);
        info.address = QString::fromUtf8(address);
        info.deviceUri = QString::fromUtf8(uri);
        return info;
    };
    const RefusalCase cases[] = {
        {"queue name taken in another case",
         [&](LocalSpooler &s) { return s.addQueue(queue("VARNEL c210", "LPT1:")); },
         SpoolerError::AlreadyExists},
        {"queue on a missing port",
         [&](LocalSpooler &s) { return s.addQueue(queue("New", "LPT9:")); },
         SpoolerError::NotFound},
        {"queue without driver",
         [&](LocalSpooler &s) { return s.addQueue(queue("New", "LPT1:", "")); },
         SpoolerError::InvalidArgument},
        {"queue name with a backslash",
         [&](LocalSpooler &s) { return s.addQueue(queue("a\\b", "LPT1:")); },
         SpoolerError::InvalidArgument},
        {"port name taken",
         [&](LocalSpooler &s) { return s.addPort(port("lpt1:", "Local Port", "", "")); },
         SpoolerError::AlreadyExists},
        {"TCP/IP port without address",
         [&](LocalSpooler &s) { return s.addPort(port("IP_x", "TCPMON.DLL", "", "")); },
         SpoolerError::InvalidArgument},
        {"socket device without host",
         [&](LocalSpooler &s) {
             return s.addPort(port("Raw", "Local Port", "", "socket://:9100"));
         },
         SpoolerError::InvalidArgument},
        {"device that is no URI",
         [&](LocalSpooler &s) { return s.addPort(port("Raw", "Local Port", "", "no uri here")); },
         SpoolerError::InvalidArgument},
        {"port still in use",
         [&](LocalSpooler &s) { return s.removePort(QStringLiteral("LPT1:")); },
         SpoolerError::InUse},
        {"removing a missing queue",
         [&](LocalSpooler &s) { return s.removeQueue(QStringLiteral("Nobody")); },
         SpoolerError::NotFound},
        {"attributes of a missing queue",
         [&](LocalSpooler &s) { return s.setQueueAttributes(QStringLiteral("Nobody"), 0); },
         SpoolerError::NotFound},
    };
    const QByteArray before = fileContents();
    for (const RefusalCase &entry : cases) {
        const SpoolerStatus status = entry.operation(*m_spooler);
        EXPECT_EQ(status.error, entry.expected) << entry.what;
        EXPECT_FALSE(status.message.isEmpty()) << entry.what;
    }
    EXPECT_EQ(fileContents(), before);
}

TEST_F(LocalSpoolerTest, AttributesNeedAnAdministeringHandleAndReachOtherProcesses)
{
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {});
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("LPT1:"), PrinterAttribute::EnableBidi);

    LocalSpooler other(m_path);
    PrinterQueueInfo seen;
    ASSERT_TRUE(other.queueInfo(QStringLiteral("Varnel C210"), seen).ok()); // now cached there

    PrinterHandle reader;
    ASSERT_TRUE(
        reader.open(QStringLiteral("varnel c210"), PrinterHandle::Access::Use, *m_spooler).ok());
    EXPECT_EQ(reader.printerName(), QStringLiteral("Varnel C210"));
    EXPECT_EQ(reader.setAttributes(PrinterAttribute::Local).error, SpoolerError::AccessDenied);

    PrinterHandle admin;
    ASSERT_TRUE(
        admin.open(QStringLiteral("Varnel C210"), PrinterHandle::Access::Administer, *m_spooler)
            .ok());
    PrinterQueueInfo info;
    ASSERT_TRUE(admin.info(info).ok());
    ASSERT_TRUE(admin.setAttributes(info.attributes & ~PrinterAttribute::EnableBidi).ok());

    ASSERT_TRUE(other.queueInfo(QStringLiteral("Varnel C210"), seen).ok());
    EXPECT_EQ(seen.attributes, PrinterAttribute::Local);
    ASSERT_TRUE(admin
                    .setAttributes(seen.attributes | PrinterAttribute::EnableBidi |
                                   PrinterAttribute::WorkOffline)
                    .ok());
    ASSERT_TRUE(other.queueInfo(QStringLiteral("Varnel C210"), seen).ok());
    EXPECT_EQ(seen.attributes, PrinterAttribute::Local | PrinterAttribute::EnableBidi |
                                   PrinterAttribute::WorkOffline);

    PrinterHandle missing;
    EXPECT_EQ(missing.open(QStringLiteral("Nobody"), PrinterHandle::Access::Use, *m_spooler).error,
              SpoolerError::NotFound);
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(LocalSpoolerTest, ADamagedDatabaseIsReportedAndNeverOverwritten)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"version\": 1, \"queues\": [ {\"name\": \"Half");
    file.close();
    const QByteArray before = fileContents();

    QList<PrinterQueueInfo> queues;
    const SpoolerStatus read = m_spooler->enumQueues(queues);
    EXPECT_EQ(read.error, SpoolerError::Damaged);
    EXPECT_TRUE(read.message.contains(m_path)) << read.message.toStdString();

    PortInfo port;
    port.portName = QStringLiteral("LPT1:");
    EXPECT_EQ(m_spooler->addPort(port).error, SpoolerError::Damaged);
    EXPECT_EQ(fileContents(), before);
}

TEST_F(LocalSpoolerTest, AnEmptyDatabaseIsKeptAsideBeforeItIsWritten)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QList<PrinterQueueInfo> queues;
    EXPECT_TRUE(m_spooler->enumQueues(queues));
    EXPECT_TRUE(queues.isEmpty());

    PortInfo port;
    port.portName = QStringLiteral("LPT1:");
    ASSERT_TRUE(m_spooler->addPort(port));
    const QFileInfoList aside = QFileInfo(m_path).dir().entryInfoList(
        {QFileInfo(m_path).fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside.front().size(), 0);
    EXPECT_GT(QFileInfo(m_path).size(), 0);
    bool noted = false;
    for (const QString &problem : storedFileProblems())
        noted = noted || problem.contains(aside.front().absoluteFilePath());
    EXPECT_TRUE(noted);
}

TEST_F(LocalSpoolerTest, QueuesSwitchedOffByAProcessThatDiedGetTheirSupportBack)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("VN_RUNTIME_DIR");
    qputenv("VN_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    addPort(QStringLiteral("USB001"), QStringLiteral("Local Port"), QString());
    for (const char *name : {"Gone", "Reused", "Alive"})
        addQueue(QString::fromLatin1(name), QStringLiteral("USB001"), PrinterAttribute::Local);

    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(pidMax.open(QIODevice::ReadOnly));
    const ProcessIdentity self = ProcessIdentity::current();
    ASSERT_FALSE(self.startTime.isEmpty());
    struct Case
    {
        const char *queue;
        ProcessIdentity owner;
        bool restored;
    };
    const Case cases[] = {
        {"Gone", {pidMax.readAll().trimmed().toLongLong() + 1, QStringLiteral("1")}, true},
        {"Reused", {self.pid, self.startTime + u'1'}, true}, // same pid, another process
        {"Alive", self, false},
    };
    for (const Case &c : cases)
        ASSERT_TRUE(recordSwitchedOffQueues({QString::fromLatin1(c.queue)}, c.owner));

    EXPECT_EQ(restoreAbandonedQueues(*m_spooler), 2);
    for (const Case &c : cases) {
        PrinterHandle handle;
        PrinterQueueInfo info;
        ASSERT_TRUE(
            handle.open(QString::fromLatin1(c.queue), PrinterHandle::Access::Use, *m_spooler));
        ASSERT_TRUE(handle.info(info));
        EXPECT_EQ(info.hasAttribute(PrinterAttribute::EnableBidi), c.restored) << c.queue;
        EXPECT_TRUE(info.hasAttribute(PrinterAttribute::Local)) << c.queue;
    }
    // Mended records are gone; the live process keeps its own until it restores itself.
    EXPECT_EQ(QDir(runtime.path()).entryList({QStringLiteral("bidi-off-*")}, QDir::Files).size(),
              1);
    ASSERT_TRUE(recordSwitchedOffQueues({}));
    EXPECT_TRUE(
        QDir(runtime.path()).entryList({QStringLiteral("bidi-off-*")}, QDir::Files).isEmpty());
    if (oldRuntime.isNull())
        qunsetenv("VN_RUNTIME_DIR");
    else
        qputenv("VN_RUNTIME_DIR", oldRuntime);
}

TEST_F(LocalSpoolerTest, ADatabaseOfANewerFormatIsNotChanged)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 2, "ports": [], "queues": [], "jobs": []})");
    file.close();
    PortInfo port;
    port.portName = QStringLiteral("LPT1:");
    EXPECT_EQ(m_spooler->addPort(port).error, SpoolerError::NotSupported);
    EXPECT_EQ(fileContents(),
              QByteArray(R"({"version": 2, "ports": [], "queues": [], "jobs": []})"));
}

TEST_F(LocalSpoolerTest, ConcurrentWritersLoseNothing)
{
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {});
    constexpr int kPerWriter = 60;
    auto writer = [&](int id) {
        LocalSpooler own(m_path); // its own lock descriptor, as another process would have
        int failures = 0;
        for (int index = 0; index < kPerWriter; ++index) {
            PrinterQueueInfo queue;
            queue.printerName = QStringLiteral("Writer %1 queue %2").arg(id).arg(index);
            queue.driverName = QStringLiteral("Driver");
            queue.portName = QStringLiteral("LPT1:");
            if (!own.addQueue(queue))
                ++failures;
        }
        return failures;
    };
    auto first = std::async(std::launch::async, writer, 1);
    auto second = std::async(std::launch::async, writer, 2);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    QList<PrinterQueueInfo> queues;
    ASSERT_TRUE(m_spooler->enumQueues(queues).ok());
    EXPECT_EQ(queues.size(), 2 * kPerWriter);
}

TEST_F(LocalSpoolerTest, ARawDocumentReachesASocketDeviceWhileItsJobIsListed)
{
    RawPrinter printer;
    ASSERT_TRUE(printer.start());
    addPort(QStringLiteral("IP_127.0.0.1"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("127.0.0.1"), printer.uri());
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("IP_127.0.0.1"));

    LocalSpooler observer(m_path);
    QList<JobInfo> jobsWhilePrinting;
    PrinterQueueInfo queueWhilePrinting;
    SpoolerStatus jobsStatus;
    SpoolerStatus queueStatus;
    printer.setOnConnection([&] {
        jobsStatus = observer.enumJobs(QStringLiteral("Varnel C210"), jobsWhilePrinting);
        queueStatus = observer.queueInfo(QStringLiteral("Varnel C210"), queueWhilePrinting);
    });

    PrinterHandle handle;
    ASSERT_TRUE(
        handle.open(QStringLiteral("Varnel C210"), PrinterHandle::Access::Use, *m_spooler).ok());
    int jobId = 0;
    ASSERT_TRUE(handle.startDocument(QStringLiteral("Configuration page"), {}, &jobId).ok());
    EXPECT_GT(jobId, 0);
    QList<JobInfo> spooling;
    ASSERT_TRUE(handle.jobs(spooling).ok());
    ASSERT_EQ(spooling.size(), 1);
    EXPECT_EQ(spooling.first().state, JobState::Spooling);

    const QByteArray data = spoolertest::everyByte();
    // Written in pieces; the device gets them as one document.
    for (qsizetype offset = 0; offset < data.size(); offset += 10000) {
        const QByteArray piece = data.mid(offset, 10000);
        ASSERT_TRUE(handle.writeDocument(piece.constData(), std::size_t(piece.size())).ok());
    }
    const SpoolerStatus ended = handle.endDocument();
    ASSERT_TRUE(ended.ok()) << ended.message.toStdString();

    ASSERT_TRUE(printer.waitForDocuments(1));
    EXPECT_EQ(printer.documents().first(), data);
    ASSERT_TRUE(jobsStatus.ok()) << jobsStatus.message.toStdString();
    ASSERT_TRUE(queueStatus.ok()) << queueStatus.message.toStdString();
    ASSERT_EQ(jobsWhilePrinting.size(), 1);
    const JobInfo &job = jobsWhilePrinting.first();
    EXPECT_EQ(job.id, jobId);
    EXPECT_EQ(job.state, JobState::Printing);
    const passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(job.owner, QString::fromLocal8Bit(user->pw_name));
    EXPECT_FALSE(job.ownerHidden);
    EXPECT_EQ(job.documentName, QStringLiteral("Configuration page"));
    EXPECT_EQ(job.sizeBytes, data.size());
    EXPECT_EQ(queueWhilePrinting.jobCount, 1);
    EXPECT_TRUE(queueWhilePrinting.status & PrinterStatus::Printing);

    QList<JobInfo> after;
    ASSERT_TRUE(handle.jobs(after).ok());
    EXPECT_TRUE(after.isEmpty());
    PrinterQueueInfo idle;
    ASSERT_TRUE(handle.info(idle).ok());
    EXPECT_EQ(idle.status, 0u);
}

TEST_F(LocalSpoolerTest, AFileDeviceGetsEachDocumentAppended)
{
    const QString target = m_dir.filePath(QStringLiteral("printed.prn"));
    addPort(QStringLiteral("FILE:"), QStringLiteral("Local Port"), {},
            QUrl::fromLocalFile(target).toString());
    addQueue(QStringLiteral("To file"), QStringLiteral("FILE:"));

    PrinterHandle handle;
    ASSERT_TRUE(
        handle.open(QStringLiteral("To file"), PrinterHandle::Access::Use, *m_spooler).ok());
    const QByteArray first("\x1b%-12345X@PJL\r\n", 15);
    const QByteArray second = spoolertest::everyByte(2);
    for (const QByteArray &document : {first, second}) {
        ASSERT_TRUE(handle.startDocument(QStringLiteral("doc")).ok());
        ASSERT_TRUE(handle.writeDocument(document.constData(), std::size_t(document.size())).ok());
        const SpoolerStatus ended = handle.endDocument();
        ASSERT_TRUE(ended.ok()) << ended.message.toStdString();
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first + second);
}

TEST_F(LocalSpoolerTest, DocumentsThatCannotBePrintedLeaveNoJobBehind)
{
    RawPrinter printer;
    ASSERT_TRUE(printer.start());
    addPort(QStringLiteral("IP_127.0.0.1"), QStringLiteral("TCPMON.DLL"),
            QStringLiteral("127.0.0.1"), printer.uri());
    addPort(QStringLiteral("USB001"), QStringLiteral("USB Monitor"), {},
            QStringLiteral("usb://Varnel/C210"));
    addQueue(QStringLiteral("Offline"), QStringLiteral("IP_127.0.0.1"),
             PrinterAttribute::WorkOffline);
    addQueue(QStringLiteral("Abandoned"), QStringLiteral("IP_127.0.0.1"));
    addQueue(QStringLiteral("On USB"), QStringLiteral("USB001"));

    {
        PrinterHandle handle;
        ASSERT_TRUE(
            handle.open(QStringLiteral("Offline"), PrinterHandle::Access::Use, *m_spooler).ok());
        ASSERT_TRUE(handle.startDocument(QStringLiteral("doc")).ok());
        ASSERT_TRUE(handle.writeDocument("abc", 3).ok());
        const SpoolerStatus ended = handle.endDocument();
        EXPECT_EQ(ended.error, SpoolerError::DeviceFailed);
        EXPECT_TRUE(ended.message.contains(QStringLiteral("offline")));
    }
    {
        PrinterHandle handle;
        ASSERT_TRUE(
            handle.open(QStringLiteral("On USB"), PrinterHandle::Access::Use, *m_spooler).ok());
        ASSERT_TRUE(handle.startDocument(QStringLiteral("doc")).ok());
        EXPECT_EQ(handle.endDocument().error, SpoolerError::NotSupported);
        EXPECT_EQ(handle.startDocument(QStringLiteral("doc"), QStringLiteral("NT EMF 1.008")).error,
                  SpoolerError::NotSupported);
    }
    {
        PrinterHandle handle;
        ASSERT_TRUE(
            handle.open(QStringLiteral("Abandoned"), PrinterHandle::Access::Use, *m_spooler).ok());
        ASSERT_TRUE(handle.startDocument(QStringLiteral("doc")).ok());
        ASSERT_TRUE(handle.writeDocument("abc", 3).ok());
        QList<JobInfo> jobs;
        ASSERT_TRUE(m_spooler->enumJobs(QStringLiteral("Abandoned"), jobs).ok());
        EXPECT_EQ(jobs.size(), 1);
    } // closed without ending the document

    for (const char *queue : {"Offline", "Abandoned", "On USB"}) {
        QList<JobInfo> jobs;
        ASSERT_TRUE(m_spooler->enumJobs(QString::fromUtf8(queue), jobs).ok());
        EXPECT_TRUE(jobs.isEmpty()) << queue;
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(printer.connections(), 0);
}

TEST_F(LocalSpoolerTest, JobsOfAProcessThatDiedAreDropped)
{
    addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {});
    addQueue(QStringLiteral("Varnel C210"), QStringLiteral("LPT1:"));

    // Above the kernel's largest process id: no such process can exist.
    constexpr double kDeadPid = 0x3FFFFFFF;

    PrinterHandle handle;
    ASSERT_TRUE(
        handle.open(QStringLiteral("Varnel C210"), PrinterHandle::Access::Use, *m_spooler).ok());
    ASSERT_TRUE(handle.startDocument(QStringLiteral("live")).ok());

    // Add a job as a crashed printing process would have left it.
    QJsonObject root = QJsonDocument::fromJson(fileContents()).object();
    QJsonArray jobs = root.value(QStringLiteral("jobs")).toArray();
    QJsonObject orphan = jobs.first().toObject();
    orphan.insert(QStringLiteral("id"), 999);
    orphan.insert(QStringLiteral("document"), QStringLiteral("orphan"));
    orphan.insert(QStringLiteral("pid"), kDeadPid);
    jobs.append(orphan);
    root.insert(QStringLiteral("jobs"), jobs);
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
    file.close();

    QList<JobInfo> listed;
    ASSERT_TRUE(m_spooler->enumJobs(QStringLiteral("Varnel C210"), listed).ok());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().documentName, QStringLiteral("live"));
    PrinterQueueInfo info;
    ASSERT_TRUE(m_spooler->queueInfo(QStringLiteral("Varnel C210"), info).ok());
    EXPECT_EQ(info.jobCount, 1);
}

// ---- change notifications ---------------------------------------------------------------------

class LocalNotificationTest : public LocalSpoolerTest
{
protected:
    void SetUp() override
    {
        LocalSpoolerTest::SetUp();
        addPort(QStringLiteral("LPT1:"), QStringLiteral("Local Port"), {});
        addQueue(QStringLiteral("Watched"), QStringLiteral("LPT1:"), PrinterAttribute::EnableBidi);
        addQueue(QStringLiteral("Other"), QStringLiteral("LPT1:"));
        ASSERT_TRUE(
            m_printer.open(QStringLiteral("Watched"), PrinterHandle::Access::Use, *m_spooler).ok());
    }

    PrinterHandle m_printer;
    RealClock m_clock;
};

TEST_F(LocalNotificationTest, ReportsSetPrinterAndThenDeletePrinter)
{
    PrinterChangeNotification notification;
    ASSERT_TRUE(
        notification.create(m_printer, PrinterChange::SetPrinter | PrinterChange::DeletePrinter)
            .ok());

    // Another process changes the queue while the watcher waits on its own thread.
    auto watcher = std::async(std::launch::async, [&] {
        std::uint32_t changes = 0;
        const auto result = notification.wait(20000ms, &changes, m_clock);
        return std::pair(result, changes);
    });
    std::this_thread::sleep_for(300ms);
    LocalSpooler other(m_path);
    ASSERT_TRUE(other.setQueueAttributes(QStringLiteral("Watched"), PrinterAttribute::Local).ok());
    const auto [changed, kinds] = watcher.get();
    EXPECT_EQ(changed, PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(kinds, PrinterChange::SetPrinter);

    // Changes of another queue are no change of this one.
    ASSERT_TRUE(
        other.setQueueAttributes(QStringLiteral("Other"), PrinterAttribute::WorkOffline).ok());
    std::uint32_t changes = 0;
    EXPECT_EQ(notification.wait(600ms, &changes, m_clock),
              PrinterChangeNotification::WaitResult::TimedOut);

    // A change made between two waits is not lost.
    ASSERT_TRUE(other.removeQueue(QStringLiteral("Watched")).ok());
    EXPECT_EQ(notification.wait(5000ms, &changes, m_clock),
              PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::DeletePrinter);
}

TEST_F(LocalNotificationTest, JobChangesAreReportedOnlyWhenAskedFor)
{
    PrinterChangeNotification printerOnly;
    ASSERT_TRUE(printerOnly.create(m_printer, PrinterChange::DeletePrinter).ok());
    PrinterChangeNotification jobs;
    ASSERT_TRUE(jobs.create(m_printer, PrinterChange::Job).ok());

    PrinterHandle writer;
    ASSERT_TRUE(
        writer.open(QStringLiteral("Watched"), PrinterHandle::Access::Use, *m_spooler).ok());
    ASSERT_TRUE(writer.startDocument(QStringLiteral("doc")).ok());
    std::uint32_t changes = 0;
    EXPECT_EQ(jobs.wait(5000ms, &changes, m_clock), PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::AddJob);
    writer.abortDocument();
    EXPECT_EQ(jobs.wait(5000ms, &changes, m_clock), PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::DeleteJob);

    EXPECT_EQ(printerOnly.wait(300ms, &changes, m_clock),
              PrinterChangeNotification::WaitResult::TimedOut);
}

TEST_F(LocalNotificationTest, CancelWakesAWaitingWatcherAndStaysCancelled)
{
    PrinterChangeNotification notification;
    ASSERT_TRUE(notification.create(m_printer, PrinterChange::SetPrinter).ok());
    auto watcher = std::async(std::launch::async, [&] {
        const auto started = std::chrono::steady_clock::now();
        const auto result = notification.wait(60000ms, nullptr, m_clock);
        return std::pair(result, std::chrono::steady_clock::now() - started);
    });
    std::this_thread::sleep_for(200ms);
    notification.cancel();
    ASSERT_EQ(watcher.wait_for(5s), std::future_status::ready);
    const auto [result, waited] = watcher.get();
    EXPECT_EQ(result, PrinterChangeNotification::WaitResult::Cancelled);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(notification.wait(1000ms, nullptr, m_clock),
              PrinterChangeNotification::WaitResult::Cancelled);
}

TEST_F(LocalNotificationTest, OnAVirtualClockAWaitLooksOnceAndDoesNotBlock)
{
    VirtualClock clock;
    PrinterChangeNotification notification;
    ASSERT_TRUE(notification.create(m_printer, PrinterChange::SetPrinter).ok());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(notification.wait(3000ms, nullptr, clock),
              PrinterChangeNotification::WaitResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(clock.now(), 3000ms);

    ASSERT_TRUE(m_spooler->setQueueAttributes(QStringLiteral("Watched"), 0x840 | 0x400).ok());
    std::uint32_t changes = 0;
    EXPECT_EQ(notification.wait(3000ms, &changes, clock),
              PrinterChangeNotification::WaitResult::Changed);
    EXPECT_EQ(changes, PrinterChange::SetPrinter);
    EXPECT_EQ(clock.now(), 3000ms);
}

TEST_F(LocalNotificationTest, AWatchNeedsAnOpenQueueAndAKind)
{
    PrinterChangeNotification notification;
    PrinterHandle closed;
    EXPECT_FALSE(notification.create(closed, PrinterChange::SetPrinter).ok());
    EXPECT_EQ(notification.create(m_printer, 0).error, SpoolerError::InvalidArgument);
    EXPECT_EQ(notification.wait(10ms, nullptr, m_clock),
              PrinterChangeNotification::WaitResult::Failed);
}

// ---- choosing the backend ---------------------------------------------------------------------

using test::ScopedEnvironment;

TEST_F(LocalSpoolerTest, TheEnvironmentChoosesTheBackend)
{
    const QByteArray database = QFile::encodeName(m_dir.filePath(QStringLiteral("chosen.json")));
    ScopedEnvironment db("VN_SPOOLER_DB", database);
    {
        ScopedEnvironment backend("VN_SPOOLER", "local");
        auto spooler = Spooler::createFromEnvironment();
        EXPECT_EQ(spooler->backendName(), QStringLiteral("local"));
        EXPECT_EQ(spooler->location(), QFile::decodeName(database));
    }
    {
        // An explicit database means the local spooler, whatever CUPS may run on the machine.
        ScopedEnvironment backend("VN_SPOOLER", QByteArray());
        QString choice;
        auto spooler = Spooler::createFromEnvironment(&choice);
        EXPECT_EQ(spooler->backendName(), QStringLiteral("local"));
        EXPECT_TRUE(choice.contains(QStringLiteral("VN_SPOOLER_DB")));
    }
    {
        ScopedEnvironment backend("VN_SPOOLER", "lpr");
        auto spooler = Spooler::createFromEnvironment();
        QList<PrinterQueueInfo> queues;
        const SpoolerStatus status = spooler->enumQueues(queues);
        EXPECT_EQ(status.error, SpoolerError::Unavailable);
        EXPECT_TRUE(status.message.contains(QStringLiteral("VN_SPOOLER=lpr")))
            << status.message.toStdString();
    }
    {
        ScopedEnvironment backend("VN_SPOOLER", "cups");
        EXPECT_EQ(Spooler::createFromEnvironment()->backendName(), QStringLiteral("cups"));
    }
}

TEST_F(LocalSpoolerTest, TheInstalledSpoolerIsTheSystemSpooler)
{
    Spooler::setSystem(m_spooler.get());
    EXPECT_EQ(&Spooler::system(), m_spooler.get());
    Spooler::setSystem(nullptr);
    EXPECT_NE(&Spooler::system(), m_spooler.get());
}

} // namespace
} // namespace vn
