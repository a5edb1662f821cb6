/*
 * Checks that the shell services start other programs safely. ProcessLauncher starts programs
 * detached and passes arguments as a list. HelpViewer and ShellPrintQueue hand a file or queue
 * name to a launcher, and SoundPlayer keeps only one player alive. Most tests pass a
 * testing::RecordingLauncher, which records each requested start instead of running it. The other
 * tests start the window peer program, which dumps the arguments it received into a file that
 * waitForDumpedArguments reads back. ScopedEnvironment sets the VN_ variables each test depends on
 * and puts back their earlier values when the test ends.
 */
#include "platform/HelpViewer.h"
#include "platform/ProcessLauncher.h"
#include "platform/ShellPrintQueue.h"
#include "platform/SoundPlayer.h"
#include "platform/tests/ScopedEnvironment.h"
#include "platform/tests/ShellTestSupport.h"
#include "platform/tests/WindowTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <thread>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using test::ScopedEnvironment;

// The peer is looked for in the folder that testing::binaryDirectory reports.
QString peerProgram()
{
    return testing::binaryDirectory() + u"/vnplatform_window_peer"_s;
}

// Writes four bytes so the file exists and is not empty. Returns false if either the open or the
// write fails. The help and sound tests need real files because they expect missing ones to be
// refused.
bool createFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("RIFF") == 4;
}

// Each argument holds shell syntax that would create `marker` if a shell parsed it. The empty
// argument and the one padded with blanks check that nothing is dropped or trimmed on the way.
TEST(ProcessLauncherTest, ArgumentsReachTheProgramUnchangedAndNoShellRunsThem)
{
    QTemporaryDir folder;
    const QString dump = folder.filePath(u"args"_s);
    const QString marker = folder.filePath(u"injected"_s);
    const QStringList arguments{u"--dump-args"_s,
                                dump,
                                u"a; touch %1"_s.arg(marker),
                                u"$(touch %1)"_s.arg(marker),
                                u"`touch %1`"_s.arg(marker),
                                u"it's \"quoted\" | cat > %1 &"_s.arg(marker),
                                u""_s,
                                u"  blanks  "_s};
    std::int64_t pid = 0;
    QString error;
    ASSERT_TRUE(ProcessLauncher::system().startDetached(peerProgram(), arguments, &pid, &error))
        << error.toStdString();
    EXPECT_GT(pid, 0);
    const auto received = testing::waitForDumpedArguments(dump);
    ASSERT_TRUE(received.has_value());
    // The dump leaves out "--dump-args" and its path, so only the arguments after those two are
    // compared.
    EXPECT_EQ(*received, arguments.mid(2));
    // The marker can only exist if a shell ran one of the arguments.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(ProcessLauncherTest, ProgramsAreAbsolutePathsOrNamesOnThePath)
{
    // A bare name is looked up on the PATH, but a name with a relative folder is refused.
    EXPECT_FALSE(ProcessLauncher::findProgram(u"sh"_s).isEmpty());
    EXPECT_TRUE(ProcessLauncher::findProgram(u"./vnplatform_window_peer"_s).isEmpty());
    EXPECT_TRUE(ProcessLauncher::findProgram(u"no-such-program-here"_s).isEmpty());
    // The file exists but cannot be executed, so it is refused.
    EXPECT_TRUE(ProcessLauncher::findProgram(u"/etc/passwd"_s).isEmpty()); // not executable

    QString error;
    EXPECT_FALSE(
        ProcessLauncher::system().startDetached(u"no-such-program-here"_s, {}, nullptr, &error));
    // The error text must name the program that could not be found.
    EXPECT_TRUE(error.contains(u"no-such-program-here"_s)) << error.toStdString();
}

TEST(ProcessLauncherTest, AnEndedProcessIsNotRunning)
{
    QTemporaryDir folder;
    std::int64_t pid = 0;
    ASSERT_TRUE(ProcessLauncher::system().startDetached(
        peerProgram(), {u"--dump-args"_s, folder.filePath(u"args"_s)}, &pid));
    ASSERT_TRUE(testing::waitForDumpedArguments(folder.filePath(u"args"_s)).has_value());
    // The peer exits after dumping its arguments. The loop polls every 10 ms for up to 10 s until
    // the pid is gone. The test's own pid is a control showing that a live process reads as
    // running.
    QDeadlineTimer deadline(10000);
    while (isProcessRunning(pid) && !deadline.hasExpired())
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(isProcessRunning(pid));
    EXPECT_TRUE(isProcessRunning(::getpid()));
}

TEST(HelpViewerTest, HelpFilesOpenInTheConfiguredViewer)
{
    QTemporaryDir folder;
    const QString chm = folder.filePath(u"VNTBHLPE.CHM"_s);
    const QString hlp = folder.filePath(u"vntbhlpe.hlp"_s);
    const QString txt = folder.filePath(u"readme.txt"_s);
    ASSERT_TRUE(createFile(chm) && createFile(hlp) && createFile(txt));
    ScopedEnvironment viewer("VN_HELP_VIEWER", u"/opt/help/viewer"_s);

    testing::RecordingLauncher launcher;
    // The extension check ignores case: .CHM and .hlp are both accepted.
    EXPECT_TRUE(HelpViewer::open(chm, &launcher));
    EXPECT_TRUE(HelpViewer::open(hlp, &launcher));
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].program, u"/opt/help/viewer"_s);
    EXPECT_EQ(launcher.starts[0].arguments, QStringList{chm});
    EXPECT_EQ(launcher.starts[1].arguments, QStringList{hlp});

    // Other kinds of file and missing files start nothing.
    EXPECT_FALSE(HelpViewer::open(txt, &launcher));
    // VNTBHLPF.CHM was never created, so this checks the missing-file case.
    EXPECT_FALSE(HelpViewer::open(folder.filePath(u"VNTBHLPF.CHM"_s), &launcher));
    EXPECT_EQ(launcher.starts.size(), 2u);
}

TEST(HelpViewerTest, WithoutAConfiguredViewerTheDesktopsOpenerIsUsed)
{
    QTemporaryDir folder;
    const QString chm = folder.filePath(u"VNTBHLPE.CHM"_s);
    ASSERT_TRUE(createFile(chm));
    // With VN_HELP_VIEWER set to an empty name, the viewer falls back to xdg-open.
    ScopedEnvironment viewer("VN_HELP_VIEWER", u""_s);
    testing::RecordingLauncher launcher;
    EXPECT_TRUE(HelpViewer::open(chm, &launcher));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, u"xdg-open"_s);
    // A relative name is passed as an absolute path, so it never reads as an option.
    const QString previous = QDir::currentPath();
    // The working directory changes so that the bare name resolves inside `folder`. It is restored
    // right after the call so later tests see the usual directory.
    QDir::setCurrent(folder.path());
    EXPECT_TRUE(HelpViewer::open(u"VNTBHLPE.CHM"_s, &launcher));
    QDir::setCurrent(previous);
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[1].arguments, QStringList{chm});
}

TEST(HelpViewerTest, APageOfAGuideGoesToTheConfiguredViewerAfterTheFile)
{
    QTemporaryDir folder;
    const QString chm = folder.filePath(u"C210UG.CHM"_s);
    const QString hlp = folder.filePath(u"VNSWHLPE.HLP"_s);
    ASSERT_TRUE(createFile(chm) && createFile(hlp));
    testing::RecordingLauncher launcher;
    {
        ScopedEnvironment viewer("VN_HELP_VIEWER", u"/opt/help/viewer"_s);
        EXPECT_TRUE(HelpViewer::openTopic(chm, u"ug_jam_fsr.htm"_s, &launcher));
        // Pages exist only in compiled HTML help.
        EXPECT_FALSE(HelpViewer::openTopic(hlp, u"ug_jam_fsr.htm"_s, &launcher));
    }
    {
        ScopedEnvironment viewer("VN_HELP_VIEWER", u""_s);
        EXPECT_TRUE(HelpViewer::openTopic(chm, u"ug_ug_top.htm"_s, &launcher));
    }
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[0].arguments, (QStringList{chm, u"ug_jam_fsr.htm"_s}));
    // The desktop's opener knows no pages: it shows the guide.
    EXPECT_EQ(launcher.starts[1].program, u"xdg-open"_s);
    EXPECT_EQ(launcher.starts[1].arguments, QStringList{chm});
}

TEST(SoundPlayerTest, ASecondSoundEndsTheFirstAndAMissingFilePlaysNothing)
{
    QTemporaryDir folder;
    const QString main = folder.filePath(u"MAIN.WAV"_s);
    const QString fuser = folder.filePath(u"FUSER.WAV"_s);
    ASSERT_TRUE(createFile(main) && createFile(fuser));
    const QString dump = folder.filePath(u"player-args"_s);
    // The peer stands in as the sound player. VN_PEER_DUMP_ARGS tells it where to dump its
    // arguments, and VN_PEER_WAIT keeps it running, so the test can see when a later play ends it.
    ScopedEnvironment player("VN_SOUND_PLAYER", peerProgram());
    ScopedEnvironment dumpTo("VN_PEER_DUMP_ARGS", dump);
    ScopedEnvironment wait("VN_PEER_WAIT", u"1"_s);

    std::int64_t first = 0;
    // Wraps the real launcher and copies each started process id into *last, so the test learns
    // each player's pid. It stores 0 when the caller passes no id pointer.
    class Watching : public ProcessLauncher
    {
    public:
        std::int64_t *last;
        bool startDetached(const QString &program, const QStringList &arguments,
                           std::int64_t *processId, QString *error) override
        {
            const bool started =
                ProcessLauncher::startDetached(program, arguments, processId, error);
            *last = processId ? *processId : 0;
            return started;
        }
    } launcher;
    launcher.last = &first;

    ASSERT_TRUE(SoundPlayer::instance().play(main, &launcher));
    const auto arguments = testing::waitForDumpedArguments(dump);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, QStringList{main});
    const std::int64_t firstPlayer = first;
    EXPECT_TRUE(isProcessRunning(firstPlayer));

    // Removing the dump makes the next wait succeed only on the second player's output.
    QFile::remove(dump);
    ASSERT_TRUE(SoundPlayer::instance().play(fuser, &launcher));
    ASSERT_TRUE(testing::waitForDumpedArguments(dump).has_value());
    const std::int64_t secondPlayer = first;
    QDeadlineTimer deadline(10000);
    while (isProcessRunning(firstPlayer) && !deadline.hasExpired())
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(isProcessRunning(firstPlayer));
    EXPECT_TRUE(isProcessRunning(secondPlayer));

    // A file that is not there stops the current sound and plays nothing in its place.
    first = 0;
    EXPECT_FALSE(SoundPlayer::instance().play(folder.filePath(u"REGI.WAV"_s), &launcher));
    EXPECT_EQ(first, 0);
    deadline.setRemainingTime(10000);
    while (isProcessRunning(secondPlayer) && !deadline.hasExpired())
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(isProcessRunning(secondPlayer));
}

TEST(ShellPrintQueueTest, TheConfiguredViewerGetsTheQueueName)
{
    ScopedEnvironment viewer("VN_PRINT_QUEUE_VIEWER", peerProgram());
    testing::RecordingLauncher launcher;
    // The queue name contains shell syntax and must arrive as one unchanged argument.
    EXPECT_TRUE(ShellPrintQueue::show(u"Varnel C210; rm -rf ~"_s, &launcher));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, peerProgram());
    EXPECT_EQ(launcher.starts[0].arguments, QStringList{u"Varnel C210; rm -rf ~"_s});

    // With `succeed` false the recording launcher reports failure, and show passes that failure
    // back.
    launcher.succeed = false;
    EXPECT_FALSE(ShellPrintQueue::show(u"Varnel C210"_s, &launcher));

    // The viewer path does not exist, so show fails without asking the launcher to start anything.
    ScopedEnvironment missing("VN_PRINT_QUEUE_VIEWER", u"/nonexistent/queue-viewer"_s);
    launcher.starts.clear();
    EXPECT_FALSE(ShellPrintQueue::show(u"Varnel C210"_s, &launcher));
    EXPECT_TRUE(launcher.starts.empty());
}

} // namespace
} // namespace vn
