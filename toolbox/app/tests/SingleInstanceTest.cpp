// One Tool Box per printer, across processes: this test program starts itself again as the
// "running instance" (a peer holding the printer's mutex with a published main window that
// answers 1525 and records 1524 and foreground requests).

#include "toolbox/app/SingleInstance.h"

#include "platform/NamedObjects.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/StartupTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace std::chrono_literals;

const char kPeerPrinter[] = "VN_TEST_PEER_PRINTER";
const char kPeerLog[] = "VN_TEST_PEER_LOG";

// Appends one line per event and silently drops it if the file cannot be opened, so the tests then
// see that event as never having happened. The file is opened and closed on every call, so the
// test process, rereading the log, sees each line once this call returns.
void appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

// The peer: runs only when started by the tests below.
TEST(SingleInstancePeer, ServeAsTheRunningInstance)
{
    // In a normal test run the variable is unset and this test skips. Only startPeer sets it, and
    // it also narrows the run to this suite with a gtest filter.
    if (!qEnvironmentVariableIsSet(kPeerPrinter))
        GTEST_SKIP() << "runs only as the peer process of the single-instance tests";
    test::startup::application();
    const QString printer = qEnvironmentVariable(kPeerPrinter);
    const QString log = qEnvironmentVariable(kPeerLog);
    // The mutex named after the printer is what makes SingleInstance::check in the test process
    // find a running instance. It stays held for as long as this process lives, because exec below
    // only ends when the test kills the process.
    NamedMutex mutex;
    ASSERT_TRUE(mutex.create(SingleInstance::mutexName(printer)));
    QObject window;
    // The tests wait for the "foreground" line to know that a second start asked this peer to come
    // forward. Returning true reports the request as handled.
    setForegroundHandler([&log](QObject *) {
        appendLine(log, QStringLiteral("foreground"));
        return true;
    });
    // The printer name is compared case-insensitively, so a search for "OFFICE PRINTER" still
    // finds a peer serving "Office Printer". Any other printer gets 0. Query messages are logged
    // as "1524 " followed by their text, so a test can match the exact command line it sent.
    WindowRegistration registration = registerWindow(
        &window,
        [&](const WindowMessage &message) -> LResult {
            if (message.message == WM_TB_INSTANCE_NAME)
                return message.text.compare(printer, Qt::CaseInsensitive) == 0 ? 1 : 0;
            if (message.message == WM_TB_INSTANCE_QUERY)
                appendLine(log, QStringLiteral("1524 ") + message.text);
            return 0;
        },
        QString::fromUtf16(kToolBoxWindowClass) + QStringLiteral("Test"));
    // This line is written only after the mutex and the window are in place. startPeer waits for
    // it, so every later test step can rely on both.
    appendLine(log, QStringLiteral("ready"));
    // Until the test ends it.
    QCoreApplication::exec();
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(sandbox.isValid()); }
    // Peers run an event loop until they are killed, so each one is killed and reaped here. Even a
    // test that stopped early on a failed ASSERT leaves no process holding a printer's mutex.
    void TearDown() override
    {
        for (auto &peer : peers) {
            peer->kill();
            peer->waitForFinished(5000);
        }
    }

    // Starts a peer serving `printer`; false when it does not come up.
    bool startPeer(const QString &printer)
    {
        // Each log is numbered by its peer's index, so lines(0) reads the first peer started and
        // lines(1) the second. logs and peers are appended together to keep that pairing.
        const QString log =
            QDir(sandbox.root()).filePath(QStringLiteral("peer%1.log").arg(peers.size()));
        logs.push_back(log);
        auto peer = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPeerPrinter), printer);
        environment.insert(QString::fromLatin1(kPeerLog), log);
        // The peer gets this process's VN_RUNTIME_DIR. If it is unset here, it is inserted with an
        // empty value.
        environment.insert(QStringLiteral("VN_RUNTIME_DIR"),
                           qEnvironmentVariable("VN_RUNTIME_DIR"));
        peer->setProcessEnvironment(environment);
        peer->setProgram(QCoreApplication::applicationFilePath());
        // The peer is this same test binary with only the peer suite selected.
        peer->setArguments({QStringLiteral("--gtest_filter=SingleInstancePeer.*")});
        peer->start();
        peers.push_back(std::move(peer));
        // Returns false if "ready" does not reach the newest log within waitFor's limit. The
        // process is still kept in peers, so TearDown kills it.
        return waitFor(
            [&] { return lines(int(logs.size()) - 1).contains(QStringLiteral("ready")); });
    }

    // Rereads the whole log on every call and drops empty lines. A log that is missing or cannot
    // be opened gives an empty list, which is how a peer that has written nothing yet looks.
    QStringList lines(int peer) const
    {
        QFile file(logs.at(std::size_t(peer)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Polls every 20 ms for up to 20 s and processes Qt events between checks. The condition is
    // tested before the deadline, so a condition that already holds returns true at once, and a
    // late success can still count slightly after 20 s.
    static bool waitFor(const std::function<bool()> &condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return true;
    }

    test::startup::Sandbox sandbox;
    std::vector<std::unique_ptr<QProcess>> peers;
    std::vector<QString> logs;
};

TEST_F(SingleInstanceTest, ASecondStartBringsTheFirstForward)
{
    // The peer holds the mutex, so check must fail without taking ownership and must still find
    // the peer's window. Without model selection, nothing may be sent that the peer logs as
    // "1524".
    ASSERT_TRUE(startPeer(QStringLiteral("Office Printer")));
    SingleInstance instance;
    EXPECT_FALSE(instance.check(QStringLiteral("Office Printer")));
    EXPECT_FALSE(instance.holds());
    EXPECT_FALSE(instance.otherInstance().isNull());
    EXPECT_TRUE(waitFor([&] { return lines(0).contains(QStringLiteral("foreground")); }));
    EXPECT_FALSE(lines(0).join(u' ').contains(QStringLiteral("1524")));
}

TEST_F(SingleInstanceTest, WithModelSelectionTheCommandLineIsPassedOn)
{
    ASSERT_TRUE(startPeer(QStringLiteral("Office Printer")));
    SingleInstance instance;
    const QString commandLine = QStringLiteral("/G:C210 /T:2 /D:130");
    // When the second argument is true, the command line is passed to the running instance, which
    // logs it unchanged after "1524 ", in addition to coming forward. A failure prints the peer's
    // log joined with '|'.
    EXPECT_FALSE(instance.check(QStringLiteral("Office Printer"), true, commandLine));
    EXPECT_TRUE(waitFor([&] {
        return lines(0).contains(QStringLiteral("1524 ") + commandLine) &&
               lines(0).contains(QStringLiteral("foreground"));
    })) << lines(0).join(u'|').toStdString();
}

TEST_F(SingleInstanceTest, PrintersOfOtherInstancesDoNotStandInTheWay)
{
    // Peer 0 serves "Upstairs" and peer 1 serves "Office Printer", so each search below must land
    // on exactly one of them.
    ASSERT_TRUE(startPeer(QStringLiteral("Upstairs")));
    ASSERT_TRUE(startPeer(QStringLiteral("Office Printer")));
    // The instance that serves another printer answers 1525 with 0: only the right one is
    // brought forward.
    EXPECT_EQ(findInstanceWindow(QStringLiteral("OFFICE PRINTER")).processId(),
              peers[1]->processId());
    // No peer serves "Basement", so no window answers 1 and the search comes back empty.
    EXPECT_TRUE(findInstanceWindow(QStringLiteral("Basement")).isNull());

    SingleInstance instance;
    EXPECT_TRUE(instance.check(QStringLiteral("Basement")));
    EXPECT_TRUE(instance.holds());
    EXPECT_FALSE(instance.check(QStringLiteral("Upstairs"))); // closes Basement's mutex first
    // Creating Basement's mutex afresh, with existed reported false, shows that the failed check
    // for Upstairs let go of it.
    NamedMutex basement;
    bool existed = true;
    ASSERT_TRUE(basement.create(SingleInstance::mutexName(QStringLiteral("Basement")), &existed));
    EXPECT_FALSE(existed);
    // Only the Upstairs peer comes forward. The Office Printer peer's log must show no foreground
    // request.
    EXPECT_TRUE(waitFor([&] { return lines(0).contains(QStringLiteral("foreground")); }));
    EXPECT_FALSE(lines(1).contains(QStringLiteral("foreground")));
}

TEST_F(SingleInstanceTest, AnInstanceThatDiedLeavesThePrinterFree)
{
    ASSERT_TRUE(startPeer(QStringLiteral("Office Printer")));
    // The peer is killed while it holds the mutex. The check below then succeeds, so a dead holder
    // does not block a new start, and release gives ownership up again.
    peers[0]->kill();
    ASSERT_TRUE(peers[0]->waitForFinished(5000));
    SingleInstance instance;
    EXPECT_TRUE(instance.check(QStringLiteral("Office Printer")));
    instance.release();
    EXPECT_FALSE(instance.holds());
}

} // namespace
} // namespace vn
