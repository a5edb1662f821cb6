// End to end on CUPS: a private cupsd with queues to a real vnprintersim, the vnstatmon that
// libvnsrm starts with the CUPS spooler, and the library's C interface. What a desktop without
// the demo has: queues made with our PPD or registered raw ones, paused and deleted by CUPS's own
// tools.

#include "monitor/tests/E2eSupport.h"
#include "platform/QueueRegistration.h"
#include "platform/Registry.h"
#include "platform/tests/cups/PrivateCupsd.h"
#include "printerwire/StatusModel.h"

#include <QDir>

#include <csignal>
#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace std::chrono_literals;
using cupstest::PrivateCupsd;
using cupstest::ScopedEnvironment;
using spoolertest::ProgramRun;
namespace st = vn::status;

constexpr const char16_t *kQueue = u"Varnel_C210";
constexpr const char16_t *kRawQueue = u"Varnel_C210_raw";
constexpr const char16_t *kIppQueue = u"Varnel_C210_ipp";
constexpr const char *kDriver = "Varnel C210 Color Laser PCL6";

class MonitorCupsE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!m_cupsd.start(why))
            GTEST_SKIP() << "cupsd cannot start here: " << why.toStdString();
        ASSERT_TRUE(m_root.isValid());
        const QDir root(m_root.path());
        root.mkpath(QStringLiteral("run"));
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto &[name, value] : std::initializer_list<std::pair<const char *, QByteArray>>{
                 {"VN_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("run")))},
                 {"VN_REGISTRY_DIR", QFile::encodeName(root.filePath(QStringLiteral("registry")))},
                 {"VN_SPOOLER", "cups"},
                 {"CUPS_SERVER", m_cupsd.server().toUtf8()},
                 {"VN_MONITOR_POLL_MS", "1000"},
                 {"VN_BIN_DIR", QFile::encodeName(binDir())}})
            m_environment.push_back(std::make_unique<ScopedEnvironment>(name, value));
        qunsetenv("VN_SPOOLER_DB");

        ASSERT_TRUE(m_printer.start(m_root.path(), &why)) << why.toStdString();
        // The driver's key, as the package installs it.
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(
            RegistryHive::LocalMachine,
            kStatusMonitorPrintersKey.toString() + u'\\' + QString::fromLatin1(kDriver), {}, key));
        ASSERT_TRUE(key.writeString(QStringLiteral("PrinterModel"), QStringLiteral("C210")));

        const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(m_printer.port());
        const QString ppd = QStringLiteral(VN_PPD_DIR "/varnel-c210.ppd");
        lpadmin({QStringLiteral("-p"), QString::fromUtf16(kQueue), QStringLiteral("-E"),
                 QStringLiteral("-v"), device, QStringLiteral("-P"), ppd});
        lpadmin({QStringLiteral("-p"), QString::fromUtf16(kRawQueue), QStringLiteral("-E"),
                 QStringLiteral("-v"), device, QStringLiteral("-m"), QStringLiteral("raw")});
        lpadmin({QStringLiteral("-p"), QString::fromUtf16(kIppQueue), QStringLiteral("-E"),
                 QStringLiteral("-v"),
                 QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(m_printer.port()),
                 QStringLiteral("-P"), ppd});
    }

    void TearDown() override
    {
        for (VNSRM_HANDLE h : m_handles)
            CloseManager(h);
        // The monitor the library started goes with the test's server.
        QFile pidFile(QDir(m_root.path()).filePath(QStringLiteral("run/vnstatmon.lock")));
        if (pidFile.open(QIODevice::ReadOnly)) {
            const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
            if (pid > 0)
                ::kill(pid, SIGTERM);
        }
        if (HasFailure()) {
            QFile log(QDir(m_root.path()).filePath(QStringLiteral("run/vnstatmon.log")));
            if (log.open(QIODevice::ReadOnly))
                std::cerr << "vnstatmon log:\n" << log.readAll().right(4000).toStdString() << "\n";
        }
    }

    void lpadmin(const QStringList &arguments)
    {
        const ProgramRun run = m_cupsd.tool(QStringLiteral("lpadmin"), arguments);
        ASSERT_EQ(run.exitCode, 0)
            << arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
    }

    VNSRM_HANDLE openManager(const char16_t *queue)
    {
        VNSRM_HANDLE h = open(queue, VNSRM_MODE_STATUS_WINDOW);
        if (h)
            m_handles.push_back(h);
        return h;
    }

    static std::uint32_t status(VNSRM_HANDLE h, int index)
    {
        return word(read(h, u"CurrentStatus"), index);
    }

    PrivateCupsd m_cupsd;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_environment;
    SimulatedPrinter m_printer;
    std::vector<VNSRM_HANDLE> m_handles;
};

TEST_F(MonitorCupsE2eTest, FollowsTheCupsQueuesOfTheRange)
{
    VNSRM_HANDLE h = openManager(kQueue);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kReady) != 0; }, 15s))
        << "the printer behind the PPD queue is polled";
    // Registered as the installation would.
    EXPECT_EQ(registeredQueueDriver(QString::fromUtf16(kQueue)), QString::fromLatin1(kDriver));

    // Neither a raw queue nobody registered nor an ipp:// one is monitored.
    VNSRM_HANDLE other = nullptr;
    EXPECT_EQ(OpenManagerExW(kRawQueue, 0, VNSRM_MODE_STATUS_WINDOW, &other), VNSRM_FAILURE);
    EXPECT_EQ(OpenManagerExW(kIppQueue, 0, VNSRM_MODE_STATUS_WINDOW, &other), VNSRM_FAILURE);

    // Once registered (as "Add printer by address" does), the raw queue is monitored too,
    // though CUPS saw no change.
    ASSERT_TRUE(registerQueueDriver(QString::fromUtf16(kRawQueue), QString::fromLatin1(kDriver)));
    VNSRM_HANDLE raw = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            raw = openManager(kRawQueue);
            return raw != nullptr;
        },
        10s))
        << lastError();

    // CUPS's own tools: a paused queue, then a deleted one, as the subscription tells.
    const ProgramRun paused =
        m_cupsd.tool(QStringLiteral("cupsdisable"), {QString::fromUtf16(kQueue)});
    ASSERT_EQ(paused.exitCode, 0) << paused.err.toStdString();
    EXPECT_TRUE(waitUntil([&] { return (status(h, 3) & st::status3::kQueuePaused) != 0; }, 10s));
    lpadmin({QStringLiteral("-x"), QString::fromUtf16(kQueue)});
    EXPECT_TRUE(waitUntil([&] { return word(read(h, u"SpoolerStatus"), 0) == 0; }, 10s));
}

} // namespace
} // namespace vn::test
