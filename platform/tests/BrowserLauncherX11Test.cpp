// The browser launcher against a real X server (Xvfb) and a stand-in browser that opens a window
// and changes its title: found, watched and brought to the front, end to end.

#include "platform/BrowserLauncher.h"
#include "platform/ProcessLauncher.h"
#include "platform/tests/ShellTestSupport.h"
#include "platform/tests/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sys/prctl.h>
#include <xcb/xcb.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ScopedVariable
{
public:
    // Remembers whether the variable was set, and its value, before overwriting it, so the
    // destructor can restore it exactly.
    ScopedVariable(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // Restores the earlier value, or unsets a variable that did not exist before; this keeps unset
    // apart from set to empty.
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // Kept as a pointer, so the name must outlive the object; the test passes string literals.
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

// A private X server on a display number nobody uses.
class VirtualDisplay
{
public:
    // Tries up to 40 consecutive display numbers from a random start between 100 and 899, skipping
    // any whose socket or lock file exists. On failure it sets *why and returns false.
    bool start(QString *why)
    {
        const QString program = ProcessLauncher::findProgram(u"Xvfb"_s);
        if (program.isEmpty()) {
            *why = u"Xvfb is not installed"_s;
            return false;
        }
        const int first = 100 + static_cast<int>(QRandomGenerator::global()->bounded(800));
        for (int number = first; number < first + 40; ++number) {
            const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(number);
            if (QFile::exists(socket) || QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)))
                continue;
            m_server = std::make_unique<QProcess>();
            // It must neither outlive a test that crashes nor hold the test's output open.
            m_server->setStandardOutputFile(QProcess::nullDevice());
            m_server->setStandardErrorFile(QProcess::nullDevice());
            // PR_SET_PDEATHSIG sends Xvfb SIGTERM when the test process dies, so a crashing test
            // leaves no server running.
            m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            m_server->start(program, {u":%1"_s.arg(number), u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                                      u"0"_s, u"800x600x24"_s});
            // If Xvfb does not start at all, another number will not help, so the search stops.
            if (!m_server->waitForStarted(5000))
                break;
            QDeadlineTimer deadline(10000);
            // Waits up to 10 s for the display socket; waitForFinished(20) acts as a 20 ms pause
            // that also returns early if the server exits.
            while (!QFile::exists(socket) && m_server->state() == QProcess::Running &&
                   !deadline.hasExpired())
                m_server->waitForFinished(20);
            if (QFile::exists(socket) && m_server->state() == QProcess::Running) {
                m_display = u":%1"_s.arg(number);
                return true;
            }
            // A server that exited or made no socket is stopped, and the next number is tried.
            stop();
        }
        *why = u"Xvfb did not start"_s;
        return false;
    }
    void stop()
    {
        // Sends SIGTERM first and kills only after 5 s without an exit.
        if (m_server && m_server->state() != QProcess::NotRunning) {
            m_server->terminate();
            if (!m_server->waitForFinished(5000)) {
                m_server->kill();
                m_server->waitForFinished(5000);
            }
        }
        m_server.reset();
    }
    ~VirtualDisplay() { stop(); }
    QString display() const { return m_display; }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_display;
};

// Asks the X server named by DISPLAY which window has the input focus, with 0 standing for any
// failure. The connection is disconnected even when it has an error.
xcb_window_t inputFocus()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_window_t focus = 0;
    if (!xcb_connection_has_error(connection)) {
        xcb_get_input_focus_reply_t *reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        if (reply)
            focus = reply->focus;
        std::free(reply);
    }
    xcb_disconnect(connection);
    return focus;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    // Creates the parent directories first, and reports success only when every byte was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TEST(BrowserLauncherX11Test, TheDefaultBrowsersNewWindowIsWatchedAndBroughtToTheFront)
{
    testing::coreApplication();
    VirtualDisplay display;
    QString why;
    // Skips rather than fails where no X server can be started.
    if (!display.start(&why))
        GTEST_SKIP() << why.toStdString();

    QTemporaryDir root;
    const QString browser = testing::binaryDirectory() + u"/vnplatform_fake_browser"_s;
    ASSERT_TRUE(QFile::exists(browser));
    // A desktop entry whose Exec line runs the fake browser with --new-window and the URL;
    // mimeapps.list registers it as the http handler.
    ASSERT_TRUE(writeFile(root.filePath(u"data/applications/fake-browser.desktop"_s),
                          "[Desktop Entry]\nName=Fake\nExec=" + QFile::encodeName(browser) +
                              " --new-window %u\n"));
    ASSERT_TRUE(writeFile(root.filePath(u"config/mimeapps.list"_s),
                          "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"));
    const QString url = u"http://127.0.0.1:1/status.html?lang=en"_s;
    const QString report = root.filePath(u"browser-args"_s);

    ScopedVariable displayVariable("DISPLAY", display.display());
    ScopedVariable configHome("XDG_CONFIG_HOME", root.filePath(u"config"_s));
    // The system config and data directories point at paths that do not exist, so only the
    // temporary files decide the default browser.
    ScopedVariable configDirs("XDG_CONFIG_DIRS", root.filePath(u"no-config"_s));
    ScopedVariable dataHome("XDG_DATA_HOME", root.filePath(u"data"_s));
    ScopedVariable dataDirs("XDG_DATA_DIRS", root.filePath(u"no-data"_s));
    ScopedVariable reportVariable("VN_FAKE_BROWSER_REPORT", report);
    // The page's address (without its query) first, then two titles without it: the watch ends
    // at the second of those.
    ScopedVariable titles("VN_FAKE_BROWSER_TITLES",
                          u"http://127.0.0.1:1/status.html - Fake|Loading|Printer Status - Fake"_s);
    // 300 ms between titles, so the two steps away from the URL end the watch after about 600 ms.
    ScopedVariable step("VN_FAKE_BROWSER_STEP_MS", u"300"_s);

    BrowserLauncher launcher(url, 5000, BrowserLauncher::kNoLimit);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(launcher.launch(), 1);
    const auto took = std::chrono::steady_clock::now() - started;

    const auto arguments = testing::waitForDumpedArguments(report);
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(*arguments, (QStringList{u"--new-window"_s, url}));
    EXPECT_EQ(launcher.executableName(), u"vnplatform_fake_browser"_s);
    ASSERT_NE(launcher.foundWindow(), 0u);
    EXPECT_TRUE(launcher.broughtToFront());
    // On the real server, the window the launcher found must hold the input focus.
    EXPECT_EQ(inputFocus(), launcher.foundWindow());
    // Ended by the title steps, long before the 15 s bound of a title that keeps the URL.
    EXPECT_LT(took, std::chrono::steady_clock::duration(BrowserLauncher::kTitleWatchBound));
    auto window = BrowserWindows::create();
    EXPECT_EQ(window->title(launcher.foundWindow()),
              std::optional<QString>(u"Printer Status - Fake"_s));

    // Ends the fake browser now, instead of leaving it until the X server goes away or its
    // one-minute limit runs out.
    QFile pidFile(report + u".pid"_s);
    if (pidFile.open(QIODevice::ReadOnly)) {
        const auto pid = pidFile.readAll().trimmed().toLongLong();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

} // namespace
} // namespace vn
