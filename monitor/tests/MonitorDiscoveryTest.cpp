// How the monitor finds its printers in the spooler: which queues it monitors, the queue entries
// it registers, and that it reads the spooler again only when the spooler tells of a change.

#include "monitor/tests/PrivateFolders.h"
#include "monitor/vnstatmon/EventLoop.h"
#include "monitor/vnstatmon/Monitor.h"
#include "platform/QueueRegistration.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace vn::monitor {
namespace {

using namespace std::chrono_literals;

// The spooler of the test with its reads counted; without a change token when `tokens` is off,
// as CUPS without a subscription.
class CountingSpooler final : public Spooler
{
public:
    // Holds a reference, so the LocalSpooler must outlive this object. The fixture declares
    // m_local before m_spooler, so m_local is destroyed after it.
    explicit CountingSpooler(LocalSpooler &inner)
        : m_inner(inner)
    {}

    // Switched off mid-test to stand for a spooler that cannot report changes.
    bool tokens = true;
    // Counts only enumQueues calls, which is how the tests measure how often the queue list is
    // read again.
    int queueReads = 0;

    QString backendName() const override { return m_inner.backendName(); }
    QString location() const override { return m_inner.location(); }
    SpoolerStatus enumQueues(QList<PrinterQueueInfo> &queues) override
    {
        ++queueReads;
        return m_inner.enumQueues(queues);
    }
    SpoolerStatus enumPorts(QList<PortInfo> &ports) override { return m_inner.enumPorts(ports); }
    SpoolerStatus queueInfo(const QString &name, PrinterQueueInfo &info) override
    {
        return m_inner.queueInfo(name, info);
    }
    SpoolerStatus setQueueAttributes(const QString &name, std::uint32_t attributes) override
    {
        return m_inner.setQueueAttributes(name, attributes);
    }
    SpoolerStatus enumJobs(const QString &name, QList<JobInfo> &jobs) override
    {
        return m_inner.enumJobs(name, jobs);
    }
    SpoolerStatus startDocument(const QString &name, const QString &document,
                                const QString &dataType,
                                std::unique_ptr<SpoolerDocument> &out) override
    {
        return m_inner.startDocument(name, document, dataType, out);
    }
    // With tokens off, every call returns an empty token.
    QByteArray changeToken() override { return tokens ? m_inner.changeToken() : QByteArray(); }

private:
    LocalSpooler &m_inner;
};

// The warnings of the monitor, collected while the test runs.
std::mutex g_logMutex;
QStringList g_warnings;

// Keeps only warnings. The list is locked because Qt can call a message handler from any thread
// the monitor logs on.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtWarningMsg)
        return;
    std::lock_guard lock(g_logMutex);
    g_warnings << message;
}

class MonitorDiscoveryTest : public ::testing::Test
{
protected:
    static constexpr const char16_t *kRangeDriver = u"Varnel C210 Color Laser PCL6";

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QDir root(m_root.path());
        vn::test::usePrivateFolders(root);
        RegistryKey key;
        // Only "Drv" gets a driver key here. The range driver has none, and the first test expects
        // the monitor to create it.
        ASSERT_TRUE(RegistryKey::create(
            RegistryHive::LocalMachine,
            kStatusMonitorPrintersKey.toString() + QStringLiteral("\\Drv"), {}, key));
        m_local = std::make_unique<LocalSpooler>(root.filePath(QStringLiteral("spooler.json")));
        m_spooler = std::make_unique<CountingSpooler>(*m_local);
        {
            std::lock_guard lock(g_logMutex);
            g_warnings.clear();
        }
        // Saves the previous handler so TearDown can put it back.
        m_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void TearDown() override
    {
        // Destroys the monitor while collectWarnings is still installed, so anything it logs while
        // stopping is still collected.
        m_monitor.reset();
        qInstallMessageHandler(m_previousHandler);
    }

    // A queue on a port of its own; nothing listens at the device's address.
    void addQueue(const QString &name, const QString &driver, const QString &deviceUri)
    {
        PortInfo port;
        // Each queue gets its own port, named after it, for example "Port_Sock".
        port.portName = QStringLiteral("Port_") + name;
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.address = QStringLiteral("127.0.0.1");
        port.deviceUri = deviceUri;
        ASSERT_TRUE(m_local->addPort(port));
        PrinterQueueInfo queue;
        queue.printerName = name;
        queue.driverName = driver;
        queue.portName = port.portName;
        ASSERT_TRUE(m_local->addQueue(queue));
    }

    void startMonitor()
    {
        MonitorOptions options;
        options.socketPath =
            QDir(m_root.path()).filePath(QStringLiteral("run/m.sock")).toStdString();
        options.connectTimeout = 200ms;
        m_monitor = std::make_unique<Monitor>(m_loop, options, *m_spooler);
        std::string error;
        ASSERT_TRUE(m_monitor->start(&error)) << error;
    }

    void advance(Milliseconds step)
    {
        // The loop ends only once processOnce has moved the virtual clock to the target. Each call
        // waits at most the time still left, so a step of 5100 ms never goes past 5100.
        const Milliseconds target = m_clock.now() + step;
        while (m_clock.now() < target)
            m_loop.processOnce(target - m_clock.now());
    }

    std::vector<std::string> monitored() const
    {
        std::vector<std::string> names = m_monitor->printerNames();
        // Sorted so the comparisons do not depend on the order the monitor keeps its printers in.
        std::sort(names.begin(), names.end());
        return names;
    }

    static int warningsAbout(const QString &text)
    {
        std::lock_guard lock(g_logMutex);
        return int(std::count_if(g_warnings.begin(), g_warnings.end(),
                                 [&](const QString &line) { return line.contains(text); }));
    }

    QTemporaryDir m_root;
    VirtualClock m_clock;
    EventLoop m_loop{m_clock};
    std::unique_ptr<LocalSpooler> m_local;
    std::unique_ptr<CountingSpooler> m_spooler;
    std::unique_ptr<Monitor> m_monitor;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(MonitorDiscoveryTest, QueuesOfTheRangeAreMonitoredAndRegisteredButNotThroughIpp)
{
    addQueue(QStringLiteral("Sock"), QStringLiteral("Drv"), QStringLiteral("socket://127.0.0.1:1"));
    addQueue(QStringLiteral("Range"), QString::fromUtf16(kRangeDriver),
             QStringLiteral("socket://127.0.0.1:2"));
    addQueue(QStringLiteral("Ipp"), QStringLiteral("Drv"),
             QStringLiteral("ipp://127.0.0.1:3/ipp/print"));
    addQueue(QStringLiteral("Other"), QStringLiteral("Someone Else PCL"),
             QStringLiteral("socket://127.0.0.1:4"));
    startMonitor();

    EXPECT_EQ(monitored(), (std::vector<std::string>{"Range", "Sock"}));
    // The Ipp queue says once why it is left out, however many rounds pass.
    advance(12000ms);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Range", "Sock"}));
    EXPECT_EQ(warningsAbout(QStringLiteral("not monitoring Ipp ")), 1);
    EXPECT_EQ(warningsAbout(QStringLiteral("not monitoring Other ")), 0);

    // Registered as the installation would: the queues of the range with their driver, and the
    // driver of the range that had no key.
    EXPECT_EQ(registeredQueueDriver(QStringLiteral("Sock")), QStringLiteral("Drv"));
    EXPECT_EQ(registeredQueueDriver(QStringLiteral("Range")), QString::fromUtf16(kRangeDriver));
    EXPECT_EQ(registeredQueueDriver(QStringLiteral("Other")), QString());
    RegistryKey driverKey;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::LocalMachine,
                                  kStatusMonitorPrintersKey.toString() + u'\\' +
                                      QString::fromUtf16(kRangeDriver),
                                  RegistryKey::Access::Read, driverKey));
    QString model;
    ASSERT_TRUE(driverKey.readString(QStringLiteral("PrinterModel"), model));
    EXPECT_EQ(model, QStringLiteral("C210"));

    // The queue made again with a socket device is monitored from the next round on.
    ASSERT_TRUE(m_local->removeQueue(QStringLiteral("Ipp")));
    addQueue(QStringLiteral("Ipp2"), QStringLiteral("Drv"), QStringLiteral("socket://127.0.0.1:5"));
    // One round of about 5 s picks up the removal and the new queue together.
    advance(5100ms);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Ipp2", "Range", "Sock"}));
}

TEST_F(MonitorDiscoveryTest, TheSpoolerIsReadAgainOnlyWhenItTellsOfAChange)
{
    addQueue(QStringLiteral("Sock"), QStringLiteral("Drv"), QStringLiteral("socket://127.0.0.1:1"));
    startMonitor();
    // Starting the monitor reads the queue list once.
    ASSERT_EQ(m_spooler->queueReads, 1);
    advance(15100ms); // three poll rounds, nothing changed
    EXPECT_EQ(m_spooler->queueReads, 1);

    addQueue(QStringLiteral("Later"), QStringLiteral("Drv"),
             QStringLiteral("socket://127.0.0.1:2"));
    // Adding a queue changes the spooler's token, so the next round reads the list once more.
    advance(5000ms);
    EXPECT_EQ(m_spooler->queueReads, 2);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Later", "Sock"}));

    // A spooler without change tokens (CUPS that gave no subscription) is read every round.
    m_spooler->tokens = false;
    advance(15000ms);
    // With no token, each of the three rounds in 15 s reads the list: 2 + 3 = 5.
    EXPECT_EQ(m_spooler->queueReads, 5);
}

TEST_F(MonitorDiscoveryTest, AQueueAddedWhileNothingIsMonitoredIsFoundAtThePollInterval)
{
    startMonitor();
    EXPECT_TRUE(monitored().empty());
    addQueue(QStringLiteral("Later"), QString::fromUtf16(kRangeDriver),
             QStringLiteral("socket://127.0.0.1:1"));
    // The empty start still polls at the round interval, so the new queue appears after one round.
    advance(5100ms);
    EXPECT_EQ(monitored(), (std::vector<std::string>{"Later"}));
    EXPECT_EQ(registeredQueueDriver(QStringLiteral("Later")), QString::fromUtf16(kRangeDriver));
}

} // namespace
} // namespace vn::monitor
