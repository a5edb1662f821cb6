// The real vnprintersim and vnprinterctl processes, on loopback, with the time scaled down.

#include "SimProcess.h"
#include "platform/Registry.h"
#include "printerwire/PanelKey.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::printersim::testing;
using namespace vn::status;

const QByteArray kUel("\x1B%-12345X");

QByteArray job(const QByteArray &commands)
{
    // The escape sequence that frames a job: job() wraps the commands between two copies of it, so
    // the simulator treats them as one complete job.
    return kUel + commands + kUel;
}

// Returns the bytes between the end of the echoed command and the form feed that ends the answer,
// minus the two bytes just before the form feed. For example, with "@PJL DINQUIRE
// LANG\r\nFRENCH\r\n\f" and that 20-byte command, start is 0 and the form feed is at 28, so
// mid(20, 28 - 0 - 20 - 2) gives "FRENCH". If the command or the form feed is not found, the
// result is empty.
QByteArray bodyOf(const QByteArray &answer, const QByteArray &echo)
{
    const qsizetype start = answer.indexOf(echo);
    if (start < 0)
        return {};
    const qsizetype formFeed = answer.indexOf('\f', start);
    return formFeed < 0 ? QByteArray()
                        : answer.mid(start + echo.size(), formFeed - start - echo.size() - 2);
}

QMap<QString, QByteArray> inquire(const SimProcess &sim)
{
    // The command is both sent and searched for in the answer, so the body is whatever follows the
    // simulator's echo of it.
    const QByteArray body =
        bodyOf(sim.exchange(job("@PJL INFO IWASTATUS\r\n"), 1), "@PJL INFO IWASTATUS\r\n");
    QMap<QString, QByteArray> items;
    const auto parsed = parseInquiryBody(body);
    // A body that does not parse gives an empty map, so later lookups return empty bytes and the
    // decode checks fail instead of crashing.
    if (parsed) {
        for (const InquiryItem &item : *parsed)
            items.insert(item.name, item.bytes);
    }
    return items;
}

// Waits (really) until `condition` holds, up to `timeoutMs`.
template<typename F>
bool eventually(F condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 20 ms in real time. Checking once more after the deadline means a condition that
    // becomes true at the last moment still counts.
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

TEST(Process, HelpDescribesTheOptions)
{
    QProcess process;
    process.start(QDir(binFolder()).filePath(QStringLiteral("vnprintersim")),
                  {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QByteArray help = process.readAllStandardOutput();
    // The simulator's help must name each option and also point to the control tool.
    for (const char *option :
         {"--listen", "--scenario", "--state", "--control", "--record-dir", "vnprinterctl"})
        EXPECT_TRUE(help.contains(option)) << option;
    // The same QProcess can be started again because the first run has already finished.
    process.start(QDir(binFolder()).filePath(QStringLiteral("vnprinterctl")),
                  {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(process.readAllStandardOutput().contains("--socket"));
}

TEST(Process, ControlToolSaysWhatStandsInTheWay)
{
    struct Run
    {
        int exitCode = -1;
        QByteArray err;
    };
    // Runs the control tool against the given socket path and waits up to 15 s. If it does not
    // finish in time, exitCode stays at -1 and the assertions below fail.
    const auto ctl = [](const QString &socket, const QStringList &command) {
        QProcess process;
        process.start(QDir(binFolder()).filePath(QStringLiteral("vnprinterctl")),
                      QStringList{QStringLiteral("--socket"), socket} + command);
        Run run;
        if (process.waitForFinished(15000)) {
            run.exitCode = process.exitCode();
            run.err = process.readAllStandardError();
        }
        return run;
    };
    SimProcess sim;
    // The simulator has not been started yet, so the socket file does not exist. Exit code 2 with
    // a "no control socket" message is expected, and the path must not be reported as an invalid
    // name.
    const Run missing = ctl(sim.path(QStringLiteral("nothing.ctl")), {QStringLiteral("status")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("no control socket at")) << missing.err.toStdString();
    EXPECT_FALSE(missing.err.contains("Invalid name")) << missing.err.toStdString();

    ASSERT_TRUE(sim.start()) << sim.output().toStdString();
    // A negative number is the command's argument, which the simulator judges, not an option.
    const Run negative = ctl(sim.controlPath(), {QStringLiteral("toner"), QStringLiteral("black"),
                                                 QStringLiteral("-5")});
    EXPECT_EQ(negative.exitCode, 1);
    EXPECT_TRUE(negative.err.startsWith("error: ")) << negative.err.toStdString();
    EXPECT_FALSE(negative.err.contains("Unknown option")) << negative.err.toStdString();

    sim.stop();
    // After stop the socket path no longer answers, so the tool gives exit code 2 again, this time
    // for a path that did exist.
    const Run ended = ctl(sim.controlPath(), {QStringLiteral("status")});
    EXPECT_EQ(ended.exitCode, 2);
    EXPECT_FALSE(ended.err.contains("Invalid name")) << ended.err.toStdString();
}

TEST(Process, DefaultSurvivesAProcessRestartAndAKill)
{
    SimProcess sim;
    const QStringList state{QStringLiteral("--state"), sim.path(QStringLiteral("state.json"))};
    ASSERT_TRUE(sim.start(state)) << sim.output().toStdString();
    // The trailing ECHO makes the exchange wait for an answer, so the DEFAULT has been handled
    // before the process is stopped.
    sim.exchange(job("@PJL DEFAULT LANG=FRENCH\r\n@PJL ECHO done\r\n"), 1);
    sim.stop(); // SIGTERM
    // Exit code 0 shows that SIGTERM leads to a normal shutdown.
    EXPECT_EQ(sim.exitCode(), 0);
    ASSERT_TRUE(sim.start(state)) << sim.output().toStdString();
    EXPECT_EQ(bodyOf(sim.exchange(job("@PJL DINQUIRE LANG\r\n"), 1), "@PJL DINQUIRE LANG\r\n"),
              "FRENCH");

    // Saved at once, not only at a clean end.
    sim.exchange(job("@PJL DEFAULT IWAALTITUDE=3\r\n@PJL ECHO done\r\n"), 1);
    // Polls the state file itself, so the value is shown to be on disk before the SIGKILL below.
    // The process has no chance to save on a kill.
    ASSERT_TRUE(eventually([&sim]() {
        QFile file(sim.path(QStringLiteral("state.json")));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"IWAALTITUDE\": \"3\"");
    }));
    sim.stop(true); // SIGKILL
    ASSERT_TRUE(sim.start(state)) << sim.output().toStdString();
    EXPECT_EQ(bodyOf(sim.exchange(job("@PJL DINQUIRE IWAALTITUDE\r\n"), 1),
                     "@PJL DINQUIRE IWAALTITUDE\r\n"),
              "3");
}

TEST(Process, RebootDropsConnectionsThenComesBackWithTheNewSettings)
{
    SimProcess sim;
    const QString scenario = sim.path(QStringLiteral("slow-reboot.json"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"timing": {"rebootMs": 20000, "warmupMs": 2000}})"); // 1 s and 0.1 s at scale 0.05
    file.close();
    ASSERT_TRUE(sim.start({QStringLiteral("--scenario"), scenario})) << sim.output().toStdString();

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(job("@PJL IWASETTCPIP IPMODE=BOOTP\r\n@PJL REBOOT\r\n"));
    socket.waitForBytesWritten(5000);
    // The connection may already be closed by the time the write completes, so either state
    // passes.
    EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState ||
                socket.waitForDisconnected(5000))
        << "the restart closes the connection";

    // Away: a connection is closed without an answer.
    EXPECT_TRUE(sim.exchange(job("@PJL ECHO away\r\n"), 1, 300).isEmpty());
    QByteArray answer;
    ASSERT_TRUE(eventually([&]() {
        // Each try gives up after 300 ms, and eventually() keeps trying for up to 10 s. An answer
        // appears only once the scaled reboot and warm-up are over.
        answer = sim.exchange(job("@PJL INFO IWATCPIP\r\n"), 1, 300);
        return !answer.isEmpty();
    })) << "back after the restart time";
    // IPMODE was set in the same job as the REBOOT, so seeing BOOTP after the restart shows the
    // setting was applied.
    EXPECT_TRUE(bodyOf(answer, "@PJL INFO IWATCPIP\r\n").contains("IPMODE=BOOTP\r\n"));
}

TEST(Process, ControlChannelChangesTheStatus)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.output().toStdString();
    ASSERT_EQ(sim.ctl({QStringLiteral("cover"), QStringLiteral("open"), QStringLiteral("front")}),
              0);
    auto items = inquire(sim);
    // value_or(StatusWords{}) turns a failed decode into words that are all zero, so the bit test
    // fails instead of dereferencing an empty optional.
    EXPECT_TRUE(
        decodeCurrentStatus(items.value(QLatin1String(kCurrentStatus))).value_or(StatusWords{})[2] &
        status2::kCoverOpen);
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kErrCoverOpen))), cover::kFront);
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kFWStatus))), fw::kErrorCoverOpen);

    ASSERT_EQ(sim.ctl({QStringLiteral("cover"), QStringLiteral("close")}), 0);
    // Closing the cover and taking the paper from tray 1 are separate control commands. The next
    // inquiry must show both changes together.
    ASSERT_EQ(sim.ctl({QStringLiteral("paper"), QStringLiteral("no-paper"), QStringLiteral("tray1"),
                       QStringLiteral("LETTER")}),
              0);
    items = inquire(sim);
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kErrCoverOpen))), 0u);
    EXPECT_EQ(decodeNoPaper(items.value(QLatin1String(kErrNoPaper2))),
              (NoPaper{source::kTray1, papersize::kLetter, papertype::kPlain}));
    // The hardware error item must turn into this displayed code text while paper is out.
    EXPECT_EQ(errorCodeText(decodeWord(items.value(QLatin1String(kErrHWError))).value_or(0)),
              QStringLiteral("024-965"));

    QByteArray out;
    EXPECT_EQ(sim.ctl({QStringLiteral("status")}, &out), 0);
    // The control tool's status line starts with the firmware status value.
    EXPECT_TRUE(out.startsWith("fw=5122 ")) << out.toStdString();
    // "roof" is not a cover the simulator accepts, so the command fails with exit code 1.
    EXPECT_EQ(sim.ctl({QStringLiteral("cover"), QStringLiteral("open"), QStringLiteral("roof")}),
              1);
}

TEST(Process, PanelPasswordUsesTheKeyFromTheSetting)
{
    SimProcess sim;
    // The key setting the Tool Box reads too.
    RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                  sim.path(QStringLiteral("registry/HKEY_LOCAL_MACHINE.reg")));
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                        QString::fromUtf16(kPanelKeyRegistryPath), {}, key)
                        .ok());
        ASSERT_TRUE(
            key.writeString(QString::fromUtf16(kPanelKeyValueName), QStringLiteral("Qz7!")).ok());
    }
    // Resets the hive file location for this test process after the setting is written.
    RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
    const QString scenario = sim.path(QStringLiteral("locked.json"));
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The scenario locks the panel with password 7305. Only the right password, encrypted with the
    // key from the setting, unlocks it.
    file.write(R"({"panelLock": {"enabled": true, "password": "7305"}})");
    file.close();
    ASSERT_TRUE(sim.start({QStringLiteral("--scenario"), scenario})) << sim.output().toStdString();

    const auto result = [&sim](const PanelKey &key, const char16_t *password) {
        // The command sent is also the echo that bodyOf searches for, so the result is just the
        // RESULT=... text.
        const QByteArray command = "@PJL IWAPWD PNLENCRYPTPWD=\"" +
                                   EncodePanelPassword(password, key)->toLatin1() + "\"\r\n";
        return bodyOf(sim.exchange(job(command), 1), command);
    };
    const PanelKey settingKey = *ParsePanelKey(u"Qz7!");
    EXPECT_EQ(result(settingKey, u"7305"), "RESULT=OK");
    EXPECT_EQ(result(settingKey, u"7306"), "RESULT=NG");
    // The correct password encrypted with the default key must still be refused.
    EXPECT_EQ(result(DefaultPanelKey(), u"7305"), "RESULT=NG")
        << "another key does not open the lock";
}

TEST(Process, RecordedJobMatchesTheBytesSent)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--record-dir"), sim.path(QStringLiteral("jobs"))}))
        << sim.output().toStdString();
    QByteArray sent =
        kUel + "@PJL JOB NAME=\"Pitch Configuration Chart\"\r\n@PJL ENTER LANGUAGE=PCL\r\n";
    // Adds 4096 bytes of binary data, so the recording is checked for exact bytes and not only for
    // text.
    for (int i = 0; i < 4096; ++i)
        sent.append(static_cast<char>((i * 7919) & 0xFF));
    sent += kUel + "@PJL EOJ\r\n" + kUel;
    // No answer is expected from a print job, so zero answers are awaited and the timeout is
    // short.
    sim.exchange(sent, 0, 300);

    QByteArray list;
    // Recording finishes after the connection ends, so the job list is polled until a print job
    // appears in it.
    ASSERT_TRUE(eventually([&]() {
        return sim.ctl({QStringLiteral("jobs")}, &list) == 0 && list.contains("print=1");
    }));
    // The job id is the first space-separated token of the listing.
    const QByteArray id = list.left(list.indexOf(' '));
    QByteArray encoded;
    ASSERT_EQ(sim.ctl({QStringLiteral("job"), QString::fromLatin1(id)}, &encoded), 0);
    const QByteArray expected = sent.left(sent.size() - kUel.size()); // the last UEL opens no job
    EXPECT_EQ(QByteArray::fromBase64(encoded.trimmed()), expected);
    // The file name pads the id to four digits with zeros, so id "7" becomes job-0007.prn.
    QFile recorded(sim.path(
        QStringLiteral("jobs/job-%1.prn").arg(QString::fromLatin1(id), 4, QLatin1Char('0'))));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << recorded.fileName().toStdString();
    EXPECT_EQ(recorded.readAll(), expected);
}

TEST(Process, ASecondConnectionWaitsForTheFirst)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.output().toStdString();
    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(first.waitForConnected(5000));
    first.write(job("@PJL ECHO first\r\n"));
    EXPECT_TRUE(readBlocks(first, 1, 5000).contains("ECHO first"));

    QTcpSocket second;
    second.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    // The second connection is accepted at once, but nothing is read from it while the first is
    // open.
    ASSERT_TRUE(second.waitForConnected(5000)) << "accepted at once";
    second.write(job("@PJL ECHO second\r\n"));
    // The 500 ms wait is short on purpose: it only shows that no answer arrives while the first
    // connection is open.
    EXPECT_TRUE(readBlocks(second, 1, 500).isEmpty()) << "not served while the first is open";

    first.write(job("@PJL ECHO again\r\n"));
    EXPECT_TRUE(readBlocks(first, 1, 5000).contains("ECHO again"));
    first.disconnectFromHost();
    // Closing the first connection lets the simulator serve the second one, including the job it
    // sent earlier.
    EXPECT_TRUE(readBlocks(second, 1, 5000).contains("ECHO second"));

    // A waiting client that sent its job and hung up is still served.
    QTcpSocket third;
    third.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
    ASSERT_TRUE(third.waitForConnected(5000));
    third.write(job("@PJL DEFAULT IWASPSE=NEAR2\r\n"));
    third.waitForBytesWritten(5000);
    third.disconnectFromHost();
    // The third client waits behind the second one, so the second must close too. The third
    // client's DEFAULT is then checked by polling.
    second.disconnectFromHost();
    EXPECT_TRUE(eventually([&sim]() {
        return bodyOf(sim.exchange(job("@PJL DINQUIRE IWASPSE\r\n"), 1),
                      "@PJL DINQUIRE IWASPSE\r\n") == "NEAR2";
    }));
}

TEST(Process, SurvivesGarbageAndAbruptDisconnects)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start()) << sim.output().toStdString();
    for (int round = 0; round < 20; ++round) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), sim.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        // Each round uses a different size (4096 + round × 997) and different byte values.
        QByteArray garbage(4096 + round * 997, '\0');
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = static_cast<char>((i * 131 + round * 17) & 0xFF);
        // Rounds where round % 3 is 0 or 1 replace the binary data with an endless line or unread
        // answers. Rounds where it is 2 keep the binary data.
        if (round % 3 == 0)
            garbage = kUel + "@PJL ECHO " + QByteArray(256 * 1024, 'z'); // an endless line
        if (round % 3 == 1)
            garbage = kUel + "@PJL INFO IWASTATUS\r\n@PJL INFO IWADEVICE\r\n"; // answers never read
        socket.write(garbage);
        socket.waitForBytesWritten(2000);
        socket.abort(); // reset, no goodbye
    }
    EXPECT_TRUE(sim.running());
    // The exact answer is the echoed line, an empty line, and the form feed.
    EXPECT_EQ(sim.exchange(job("@PJL ECHO still here\r\n"), 1), "@PJL ECHO still here\r\n\r\n\f");
}

TEST(Process, BadStartsFailWithAMessage)
{
    SimProcess sim;
    const QString broken = sim.path(QStringLiteral("broken.json"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The misspelled key "tonr" must be rejected, not ignored.
    file.write(R"({"tonr": {}})");
    file.close();
    EXPECT_FALSE(sim.start({QStringLiteral("--scenario"), broken}));
    // stop() after a failed start collects the exit code and the output.
    sim.stop();
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.output().contains(QStringLiteral("unknown key \"tonr\"")))
        << sim.output().toStdString();

    SimProcess noListen;
    QProcess process;
    // With no arguments at all, the simulator must exit with code 2 and say that --listen is
    // needed.
    process.start(QDir(binFolder()).filePath(QStringLiteral("vnprintersim")), {});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--listen"));
}

} // namespace
} // namespace vn::printersim
