/*
 * Runs the application end to end against a sandboxed spooler with two bidirectional queues
 * sharing one TCP/IP port and a USB queue. The tests check the start information that reaches the
 * main window, the help file chosen, and what is reported when the command line, queue name or
 * spooler data cannot be used. The main window is replaced by a runner callback. The fixture's
 * runner records the start info, the sibling queue's attributes and the app's help path while the
 * run is in progress. Further tests cover the per-printer instance mutex, held only while the
 * window runs, and a SIGTERM that ends the window and leaves the default handler restored.
 */
#include "toolbox/app/ToolBoxApp.h"

#include "platform/NamedObjects.h"
#include "toolbox/testsupport/StartupTestSupport.h"

#include <QDialog>
#include <QFile>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <optional>

namespace vn {
namespace {

using test::startup::Sandbox;
// Attribute bits given to the sandbox queues; the served queue's sibling on the same port is
// checked for losing and regaining kBidi.
constexpr std::uint32_t kBidi = PrinterAttribute::EnableBidi;
constexpr std::uint32_t kLocal = PrinterAttribute::Local;
const QString kDriver = QStringLiteral("Varnel C210 Color Laser PCL6");

class ToolBoxAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.isValid());
        // Both Office Printer queues sit on this one port, which makes each the other's sibling.
        // The USB queue shares its port with no other queue and uses another driver.
        ASSERT_TRUE(
            sandbox.addPort(QStringLiteral("IP_192.168.1.20"), QStringLiteral("192.168.1.20")));
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office Printer"),
                                     QStringLiteral("IP_192.168.1.20"), kLocal | kBidi));
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Office Printer PS"),
                                     QStringLiteral("IP_192.168.1.20"), kLocal | kBidi));
        ASSERT_TRUE(sandbox.addPort(QStringLiteral("USB001")));
        ASSERT_TRUE(sandbox.addQueue(QStringLiteral("Desk Printer"), QStringLiteral("USB001"),
                                     kLocal, QStringLiteral("Varnel C210 Color Laser PS")));
    }

    // Runs the application on `commandLine`; the main window records what it was given and
    // what the sibling queue looked like while it ran.
    int run(const QString &commandLine)
    {
        // The runner takes the place of the main window. It copies the start info and reads the
        // sibling's attributes and the help path at that moment, while the app still holds the
        // printer.
        ToolBoxApp app(commandLine);
        app.setMainWindowRunner([this, &app](const ToolBoxStartInfo &info) {
            shown = info;
            siblingWhileRunning = sandbox.attributes(QStringLiteral("Office Printer PS"));
            helpWhileRunning = app.helpFilePath();
        });
        return app.run();
    }

    Sandbox sandbox;
    std::optional<ToolBoxStartInfo> shown;
    std::uint32_t siblingWhileRunning = 0;
    QString helpWhileRunning;
};

TEST_F(ToolBoxAppTest, ServesTheNamedQueueAndGivesTheSiblingItsSupportBack)
{
    // Help data for kDriver. Language 1049 maps to VNTBHLPRU.CHM in the table below, and a
    // separator is put between the directory and the file name.
    ASSERT_TRUE(sandbox.addDriver(kDriver, QStringLiteral("C210"), 1049,
                                  QStringLiteral("/opt/varnel/help")));
    // The queue is matched ignoring case, and the start info carries the spooler's own spelling.
    EXPECT_EQ(run(QStringLiteral("/p:office printer")), ToolBoxApp::Done);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->printerName, QStringLiteral("Office Printer")); // the spooler's spelling
    EXPECT_EQ(shown->portAddress, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(shown->portKind, PortKind::TcpIp);
    // With no /T or /D switch on the command line, both stay at -1.
    EXPECT_EQ(shown->firstTab, -1);
    EXPECT_EQ(shown->firstFunction, -1);
    EXPECT_EQ(shown->helpPath, QStringLiteral("/opt/varnel/help/VNTBHLPRU.CHM"));
    // While the window runs, the sibling on the same port has kBidi cleared; after the run it has
    // both bits again.
    EXPECT_EQ(siblingWhileRunning, kLocal);
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Printer PS")), kLocal | kBidi);
    EXPECT_TRUE(sandbox.messages().isEmpty());
}

TEST_F(ToolBoxAppTest, AUsbQueueShowsItsPortName)
{
    // For this queue the address shown is the port name itself.
    EXPECT_EQ(run(QStringLiteral("/P:Desk Printer")), ToolBoxApp::Done);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->portAddress, QStringLiteral("USB001"));
    EXPECT_EQ(shown->portKind, PortKind::Usb);
    // No status-monitor key for the driver: no help file.
    EXPECT_TRUE(shown->helpPath.isEmpty());
}

TEST_F(ToolBoxAppTest, HelpFileFollowsTheLanguageAndTheValueLimit)
{
    ASSERT_TRUE(
        sandbox.addDriver(kDriver, QStringLiteral("C210"), 2057, QStringLiteral("C:\\Help\\")));
    EXPECT_EQ(run(QStringLiteral("/P:Office Printer")), ToolBoxApp::Done);
    ASSERT_TRUE(shown);
    // An unsupported language is English.
    EXPECT_EQ(shown->helpPath, QStringLiteral("C:\\Help\\VNTBHLPE.CHM"));

    // 129 characters fit the value's buffer, 130 do not.
    const QString fits = QStringLiteral("/") + QString(128, u'h');
    // "/" plus 128 characters is 129, which is accepted. One more character gives an empty help
    // path rather than a shortened one.
    ASSERT_TRUE(sandbox.addDriver(kDriver, QStringLiteral("C210"), 1031, fits));
    EXPECT_EQ(helpFilePath(kDriver, 1031), fits + QStringLiteral("/VNTBHLPG.CHM"));
    ASSERT_TRUE(sandbox.addDriver(kDriver, QStringLiteral("C210"), 1031, fits + u'h'));
    EXPECT_TRUE(helpFilePath(kDriver, 1031).isEmpty());
}

TEST(HelpFileTest, OneFilePerLanguage)
{
    // Language ids against help file names; 2057 has no file of its own and gets the same file as
    // 1033.
    const std::pair<LanguageId, const char *> rows[] = {
        {1033, "VNTBHLPE.CHM"},  {1036, "VNTBHLPF.CHM"},  {1040, "VNTBHLPI.CHM"},
        {1031, "VNTBHLPG.CHM"},  {3082, "VNTBHLPS.CHM"},  {1043, "VNTBHLPNL.CHM"},
        {1030, "VNTBHLPDA.CHM"}, {1044, "VNTBHLPNO.CHM"}, {1053, "VNTBHLPSV.CHM"},
        {1049, "VNTBHLPRU.CHM"}, {1046, "VNTBHLPBP.CHM"}, {2057, "VNTBHLPE.CHM"}};
    for (const auto &[language, file] : rows)
        EXPECT_EQ(helpFileName(language), QString::fromLatin1(file)) << language;
}

TEST_F(ToolBoxAppTest, EndsWithoutAWordOnAnUnusableCommandLine)
{
    // An empty line, a name without /P, /T and /D without /P, and an unknown option each end with
    // NoCommand, no window and no message.
    for (const QString &line : {QString(), QStringLiteral("Office Printer"),
                                QStringLiteral("/T:2 /D:130"), QStringLiteral("--help")}) {
        EXPECT_EQ(run(line), ToolBoxApp::NoCommand) << line.toStdString();
    }
    EXPECT_FALSE(shown);
    EXPECT_TRUE(sandbox.messages().isEmpty());
}

TEST_F(ToolBoxAppTest, AMissingQueueIsReportedAndNothingIsTouched)
{
    // An unknown queue fails with a single message, and the sibling's attributes stay as they
    // were.
    EXPECT_EQ(run(QStringLiteral("/P:Nowhere")), ToolBoxApp::Failed);
    EXPECT_FALSE(shown);
    EXPECT_EQ(sandbox.messages(),
              QStringList{QStringLiteral("Supported printers are not installed in the system.")});
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Printer PS")), kLocal | kBidi);
}

TEST_F(ToolBoxAppTest, ADamagedSpoolerFileIsNamedInTheMessage)
{
    const QString database = sandbox.spooler().databasePath();
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A spooler database cut off in the middle of its queue array, so no queue can be read from
    // it.
    file.write("{\"version\": 1, \"queues\": [");
    file.close();

    EXPECT_EQ(run(QStringLiteral("/P:Office Printer")), ToolBoxApp::Failed);
    EXPECT_FALSE(shown);
    ASSERT_EQ(sandbox.messages().size(), 1);
    const QString message = sandbox.messages().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Supported printers are not installed")));
    // The cause, not only its effect: which file, and that it was left as it is.
    EXPECT_TRUE(message.contains(database)) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("damaged"))) << message.toStdString();
}

TEST_F(ToolBoxAppTest, ANameLongerThanTheBufferIsRefusedWithAMessage)
{
    // 260 characters exceed the name buffer, and the message states the limit of 259.
    EXPECT_EQ(run(QStringLiteral("/P:") + QString(260, u'x')), ToolBoxApp::Failed);
    EXPECT_FALSE(shown);
    ASSERT_EQ(sandbox.messages().size(), 1);
    EXPECT_TRUE(sandbox.messages().first().contains(QStringLiteral("259 characters")));
}

TEST_F(ToolBoxAppTest, LeavesThePrinterToTheInstanceThatHoldsItsMutex)
{
    NamedMutex other; // another Tool Box serving the printer (its window does not answer)
    // While another handle holds this printer's instance mutex, the run ends Done without a window
    // and without touching the sibling.
    ASSERT_TRUE(other.create(SingleInstance::mutexName(QStringLiteral("Office Printer"))));
    EXPECT_EQ(run(QStringLiteral("/P:Office Printer")), ToolBoxApp::Done);
    EXPECT_FALSE(shown);
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Printer PS")), kLocal | kBidi);
    EXPECT_TRUE(sandbox.messages().isEmpty());

    // Another printer is served side by side.
    EXPECT_EQ(run(QStringLiteral("/P:Office Printer PS")), ToolBoxApp::Done);
    EXPECT_TRUE(shown);
}

TEST_F(ToolBoxAppTest, KeepsTheMutexWhileTheMainWindowRuns)
{
    ToolBoxApp app(QStringLiteral("/P:Office Printer"));
    bool heldMeanwhile = false;
    app.setMainWindowRunner([&](const ToolBoxStartInfo &) {
        NamedMutex probe;
        bool existed = false;
        // create reports through existed whether the named mutex was already there; during the run
        // it must be, because the app holds it.
        heldMeanwhile =
            probe.create(SingleInstance::mutexName(QStringLiteral("Office Printer")), &existed) &&
            existed;
    });
    EXPECT_EQ(app.run(), ToolBoxApp::Done);
    EXPECT_TRUE(heldMeanwhile);
    NamedMutex after;
    bool existed = true;
    ASSERT_TRUE(
        after.create(SingleInstance::mutexName(QStringLiteral("Office Printer")), &existed));
    // After the run the mutex no longer exists, so the app let go of it before returning.
    EXPECT_FALSE(existed);
}

TEST_F(ToolBoxAppTest, ASignalEndsTheMainWindowAndTheSiblingGetsItsSupportBack)
{
    ToolBoxApp app(QStringLiteral("/P:Office Printer"));
    bool ranToTheEnd = false;
    app.setMainWindowRunner([&](const ToolBoxStartInfo &) {
        siblingWhileRunning = sandbox.attributes(QStringLiteral("Office Printer PS"));
        QDialog window;
        // SIGTERM is raised 50 ms into the dialog's event loop. exec returns and the runner
        // finishes normally, and the sibling's support is still given back.
        QTimer::singleShot(50, [] { ::raise(SIGTERM); });
        window.exec();
        ranToTheEnd = true;
    });
    EXPECT_EQ(app.run(), ToolBoxApp::Done);
    EXPECT_TRUE(ranToTheEnd);
    EXPECT_EQ(siblingWhileRunning, kLocal);
    EXPECT_EQ(sandbox.attributes(QStringLiteral("Office Printer PS")), kLocal | kBidi);
    // The signal is the system's again once the run is over.
    struct sigaction current = {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace vn
