/*
 * Checks the browser launcher and its parts against fake desktop, process and probe services on a
 * virtual clock, and checks the network probe against real loopback sockets. BrowserTitleWatch is
 * fed scripted polls and must end at the expected one. For BrowserLauncher, the fixture's
 * services() wires up several fakes: a DesktopScript read through ScriptedWindows, a recording
 * launcher, a fixed process list and a probe that records its limits. Each test edits those fields
 * before it constructs the launcher. A second launch within one test first moves script.offset to
 * the clock's time. The probe tests use one-shot or silent servers on ports the kernel picks.
 */
#include "platform/BrowserLauncher.h"

#include "platform/BrowserLauncher_p.h"
#include "platform/tests/ShellTestSupport.h"
#include "platform/tests/WindowTestSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A far-off vanish time, so scripted windows stay for the whole test; taking a quarter of the
// int64 maximum leaves room below overflow.
constexpr auto kForever = Milliseconds(std::numeric_limits<std::int64_t>::max() / 4);

TEST(BrowserTitleWatchTest, EndsAfterTwoStepsAwayFromTheUrlOrAtItsLimits)
{
    // One observation handed to poll: the clock time, the window's title, and whether the browser
    // process still runs.
    struct Poll
    {
        Milliseconds at;
        std::optional<QString> title; // nothing: the window is gone
        bool running = true;
    };
    // The URL without its query; as the cases show, a title containing it or containing " - "
    // starts the watch.
    const QString host = u"http://10.0.0.5/status.html"_s;
    const struct
    {
        const char *name;
        std::vector<Poll> polls;
        int endsAt; // index of the poll that ends the watch; -1: still watching after all
    } cases[] = {
        {"two changes away from the URL end it",
         {{0ms, host + u" - Browser"_s},
          {5ms, u"Loading"_s},
          {9ms, u"Loading"_s},
          {12ms, u"Printer Status"_s}},
         3},
        {"a change back to the URL starts the count again",
         {{0ms, host},
          {1ms, u"Loading"_s},
          {2ms, host + u" - Browser"_s},
          {3ms, u"Status"_s},
          {4ms, u"Printer"_s}},
         4},
        {"a title with \" - \" starts the watch too",
         {{0ms, u"New Tab - Browser"_s}, {1ms, u"Loading"_s}, {2ms, u"Done"_s}},
         2},
        {"changes before the start do not count",
         {{0ms, u"Loading"_s}, {1ms, u"Blank"_s}, {2ms, u"Empty"_s}},
         -1},
        {"the URL shown by a running browser keeps it going to the title limit",
         {{0ms, host + u" - Browser"_s},
          {999ms, host + u" - Browser"_s},
          {1000ms, host + u" - Browser"_s}},
         2},
        {"without the URL it ends at the search limit",
         {{0ms, u"Loading"_s}, {9ms, u"Loading"_s}, {10ms, u"Loading"_s}},
         2},
        {"the URL alone does not hold it once the browser ended",
         {{0ms, host, true}, {9ms, host, false}, {10ms, host, false}},
         2},
        {"a vanished window ends it", {{0ms, host}, {1ms, std::nullopt}}, 1},
    };
    // In the first case, the URL title at 0 ms starts the watch. "Loading" at 5 ms is the first
    // step away, and its repeat at 9 ms is no change. "Printer Status" at 12 ms is the second
    // step, so poll returns true at index 3.
    for (const auto &c : cases) {
        // As the case names call them, 10 ms is the limit for finding a start and 1000 ms is the
        // limit while the title keeps the URL; the watch begins at 0 ms.
        BrowserTitleWatch watch(host, 10ms, 1000ms, 0ms);
        int ended = -1;
        for (std::size_t i = 0; i < c.polls.size(); ++i) {
            // Polling stops at the first true, so later entries of a case never reach the watch.
            if (watch.poll(c.polls[i].title, c.polls[i].running, c.polls[i].at)) {
                ended = static_cast<int>(i);
                break;
            }
        }
        EXPECT_EQ(ended, c.endsAt) << c.name;
    }
}

// A desktop whose windows come and go on the virtual clock.
struct DesktopScript
{
    struct FakeWindow
    {
        std::uint64_t id;
        std::int64_t processId;
        Milliseconds appears;
        Milliseconds vanishes;
        std::map<Milliseconds, QString> titles; // title from each time on
    };
    VirtualClock *clock = nullptr;
    Milliseconds offset{0}; // the launch's start on the virtual clock
    std::vector<FakeWindow> windows;
    std::vector<std::uint64_t> raised;

    // Script times are relative to offset, so a second launch in one test sees windows appear
    // relative to its own start.
    Milliseconds now() const { return clock->now() - offset; }
    // A window is visible on the half-open span from appears up to vanishes; outside it, or for an
    // unknown id, nullptr stands for no window.
    const FakeWindow *shown(std::uint64_t id) const
    {
        for (const auto &window : windows) {
            if (window.id == id && window.appears <= now() && now() < window.vanishes)
                return &window;
        }
        return nullptr;
    }
    QString titleOf(const FakeWindow &window) const
    {
        // upper_bound finds the first title that begins after now, and the one before it is
        // current. With titles at 5 and 20 ms, now at 19 ms gives the 5 ms title; before 5 ms it
        // gives an empty string.
        auto it = window.titles.upper_bound(now());
        return it == window.titles.begin() ? QString() : std::prev(it)->second;
    }
};

class ScriptedWindows final : public BrowserWindows
{
public:
    explicit ScriptedWindows(DesktopScript &script)
        : m_script(script)
    {}
    // Lists only the windows visible at this moment, each with its process id and current title,
    // so a window that appears later is missing from an early listing.
    std::vector<Window> topLevelWindows() override
    {
        std::vector<Window> list;
        for (const auto &window : m_script.windows) {
            if (m_script.shown(window.id))
                list.push_back({window.id, window.processId, m_script.titleOf(window)});
        }
        return list;
    }
    std::optional<QString> title(std::uint64_t id) override
    {
        const auto *window = m_script.shown(id);
        // A vanished or not yet shown window gives nullopt, which the title watch treats as the
        // window being gone.
        return window ? std::optional<QString>(m_script.titleOf(*window)) : std::nullopt;
    }
    // Records each raise in order and always reports success, so tests compare raised with the
    // found window.
    bool bringToFront(std::uint64_t id) override
    {
        m_script.raised.push_back(id);
        return true;
    }

private:
    DesktopScript &m_script;
};

class BrowserLauncherTest : public ::testing::Test
{
protected:
    // Process id of the browser that already runs; the old window and the scripted new windows
    // share it.
    static constexpr std::int64_t kRunningBrowser = 77;
    const QString url = u"http://10.0.0.5/status.html?lang=en"_s;
    const QString host = u"http://10.0.0.5/status.html"_s;

    VirtualClock clock;
    DesktopScript script;
    testing::RecordingLauncher launcher;
    // The first test expects program sh, with --new-window followed by the full URL.
    std::optional<QString> browserTemplate = u"sh --new-window"_s;
    std::vector<std::int64_t> browserProcesses{kRunningBrowser};
    // Answer for the started process, read by services().isRunning.
    bool startedStillRuns = true;
    std::vector<Milliseconds> probeLimits;

    void SetUp() override
    {
        script.clock = &clock;
        // A browser already runs with a window of its own.
        script.windows.push_back({1, kRunningBrowser, 0ms, kForever, {{0ms, u"Mail - Browser"_s}}});
    }

    BrowserLaunchServices services()
    {
        BrowserLaunchServices s;
        s.browserTemplate = [this] { return browserTemplate; };
        s.launcher = &launcher;
        s.windows = [this] { return std::make_unique<ScriptedWindows>(script); };
        // Asserts that processes are looked up by the template's program name.
        s.processes = [this](const QString &name) {
            EXPECT_EQ(name, u"sh"_s);
            return browserProcesses;
        };
        s.isRunning = [this](std::int64_t pid) {
            // A pid equal to launcher.nextProcessId answers with startedStillRuns; any other pid
            // runs only while it is in browserProcesses.
            return pid == launcher.nextProcessId
                       ? startedStillRuns
                       : std::find(browserProcesses.begin(), browserProcesses.end(), pid) !=
                             browserProcesses.end();
        };
        // Asserts that the probe gets the URL with its query, records each limit and always
        // answers.
        s.probe = [this](const QUrl &probed, Milliseconds limit, Clock &) {
            EXPECT_EQ(probed.toString(), url);
            probeLimits.push_back(limit);
            return BrowserProbe::Result::Answered;
        };
        s.clock = &clock;
        return s;
    }
};

TEST_F(BrowserLauncherTest, FindsTheNewWindowWatchesItsTitleAndBringsItForward)
{
    // Window 2 belongs to the already running process, so only being new marks it. It appears at 5
    // ms showing the URL, steps away to "Loading" at 20 ms, and steps away again to "Printer
    // Status" at 40 ms, where the watch ends.
    script.windows.push_back({2,
                              kRunningBrowser,
                              5ms,
                              kForever,
                              {{5ms, host + u" - Browser"_s},
                               {20ms, u"Loading"_s},
                               {40ms, u"Printer Status - Browser"_s}}});
    // 100 is the search limit in ms; kNoLimit leaves the title watch bounded only by
    // kTitleWatchBound, as the next test shows.
    BrowserLauncher launch(url, 100, BrowserLauncher::kNoLimit, services());
    EXPECT_EQ(launch.hostPart(), host);
    // launch returns 1 once the browser was started, whether or not a window is found.
    EXPECT_EQ(launch.launch(), 1);

    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, u"sh"_s);
    EXPECT_EQ(launcher.starts[0].arguments, (QStringList{u"--new-window"_s, url}));
    // The launcher probed once, with a 3000 ms limit.
    EXPECT_EQ(probeLimits, std::vector<Milliseconds>{3000ms});
    EXPECT_EQ(launch.foundWindow(), 2u); // never the browser's old window
    EXPECT_EQ(script.raised, std::vector<std::uint64_t>{2});
    EXPECT_TRUE(launch.broughtToFront());
    EXPECT_EQ(clock.now(), 40ms); // the second step away from the URL ended the watch
}

TEST_F(BrowserLauncherTest, ATitleShowingTheUrlWithoutItsQueryHoldsTheWatchToItsBound)
{
    // The title keeps the URL forever, so only a limit ends the watch: kTitleWatchBound without a
    // limit, 2000 ms with one.
    script.windows.push_back({2, kRunningBrowser, 1ms, kForever, {{1ms, host + u" - Browser"_s}}});
    BrowserLauncher unbounded(url, 10, BrowserLauncher::kNoLimit, services());
    EXPECT_EQ(unbounded.launch(), 1);
    EXPECT_EQ(clock.now(), 1ms + BrowserLauncher::kTitleWatchBound);
    EXPECT_EQ(script.raised, std::vector<std::uint64_t>{2});

    // Moving the offset to the current time makes window 2 appear 1 ms after the second launch
    // starts, so it is new again to that launch.
    script.offset = clock.now();
    const Milliseconds started = clock.now();
    BrowserLauncher limited(url, 10, 2000, services());
    EXPECT_EQ(limited.launch(), 1);
    EXPECT_EQ(clock.now() - started, 1ms + 2000ms); // found after 1 ms, then watched 2 s
}

TEST_F(BrowserLauncherTest, NoNewWindowWithinTheSearchLimitIsNotBroughtForward)
{
    BrowserLauncher launch(url, 10, BrowserLauncher::kNoLimit, services());
    EXPECT_EQ(launch.launch(), 1);
    EXPECT_EQ(launch.foundWindow(), 0u);
    EXPECT_TRUE(script.raised.empty());
    // No new window appears, so the search runs out its full 10 ms.
    EXPECT_EQ(clock.now(), 10ms);

    // A window that comes too late is not waited for.
    script.offset = clock.now();
    // Appears 50 ms after the second launch starts, which is past its 10 ms search limit.
    script.windows.push_back({3, kRunningBrowser, 50ms, kForever, {{50ms, host}}});
    BrowserLauncher late(url, 10, BrowserLauncher::kNoLimit, services());
    EXPECT_EQ(late.launch(), 1);
    EXPECT_EQ(late.foundWindow(), 0u);
}

TEST_F(BrowserLauncherTest, TheSearchStopsWhenTheBrowserEndedAndNoneRuns)
{
    // No browser process runs and the started one has ended, so the search gives up without
    // waiting; launch still returns 1.
    browserProcesses.clear();
    startedStillRuns = false;
    BrowserLauncher launch(url, 5000, BrowserLauncher::kNoLimit, services());
    EXPECT_EQ(launch.launch(), 1);
    EXPECT_EQ(clock.now(), 0ms);
}

TEST_F(BrowserLauncherTest, FailuresAreSilentZeros)
{
    // Without a template, nothing is started and nothing is probed.
    browserTemplate.reset();
    BrowserLauncher noBrowser(url, 10, 10, services());
    EXPECT_EQ(noBrowser.launch(), 0);
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_TRUE(probeLimits.empty());

    // A template of blanks holds no program and counts as no command.
    browserTemplate = u"  "_s;
    BrowserLauncher emptyCommand(url, 10, 10, services());
    EXPECT_EQ(emptyCommand.launch(), 0);
    EXPECT_TRUE(launcher.starts.empty());

    // The start is attempted and recorded but refused, so launch returns 0 and nothing is raised.
    browserTemplate = u"sh %1"_s;
    launcher.succeed = false;
    BrowserLauncher refused(url, 10, 10, services());
    EXPECT_EQ(refused.launch(), 0);
    EXPECT_EQ(launcher.starts.size(), 1u);
    EXPECT_TRUE(script.raised.empty());
}

// Answers one HTTP request with `answer` on a thread of its own (the probe blocks the test's).
class OneShotHttpServer
{
public:
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. If any
    // step fails, the port stays 0 and no thread starts; the tests assert a nonzero port.
    explicit OneShotHttpServer(QByteArray answer)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, answer] {
            // Serves exactly one connection; a failed accept, as after shutdown in the destructor,
            // ends the thread.
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            char buffer[4096];
            QByteArray request;
            // Reads until the blank line that ends the headers, or until the peer closes or
            // errors; a body is never read.
            while (!request.contains("\r\n\r\n")) {
                const auto got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, got);
            }
            m_request = request;
            // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test
            // process; a failed send is ignored.
            [[maybe_unused]] const auto sent =
                ::send(connection, answer.constData(), static_cast<std::size_t>(answer.size()),
                       MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    ~OneShotHttpServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    QByteArray request()
    {
        // Joining first ensures the thread has finished writing m_request before it is read.
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    QByteArray m_request;
};

TEST(BrowserProbeTest, AnAnsweringServerCountsAsAnsweredEvenWithAnErrorStatus)
{
    testing::coreApplication();
    OneShotHttpServer server("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(server.port(), 0);
    const QUrl url(u"http://127.0.0.1:%1/status.html?lang=en"_s.arg(server.port()));
    // A 404 still shows that a server answered, which is all the probe reports.
    EXPECT_EQ(BrowserProbe::probe(url, 3000ms), BrowserProbe::Result::Answered);
    // The request line must carry the path and query and use HTTP/1.1.
    EXPECT_TRUE(server.request().startsWith("GET /status.html?lang=en HTTP/1.1\r\n"));
}

// A listening loopback socket that never accepts: the kernel completes connections, nobody
// answers.
class SilentListener
{
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port stays 0 on any failure. Nothing ever accepts on this socket, so connections
        // wait in its backlog of 4.
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { close(); }
    // Resets to -1 so the destructor does not close the descriptor a second time.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

TEST(BrowserProbeTest, ASilentServerIsGivenUpAfterTheLimitOnTheClock)
{
    testing::coreApplication();
    // Accepts connections (the kernel does) but never answers.
    SilentListener server;
    ASSERT_NE(server.port(), 0);
    VirtualClock clock;
    const auto started = std::chrono::steady_clock::now();
    // The probe waits on the virtual clock, which records one 3000 ms wait and advances to 3000 ms
    // without sleeping, so real time stays under 2 s.
    EXPECT_EQ(
        BrowserProbe::probe(QUrl(u"http://127.0.0.1:%1/"_s.arg(server.port())), 3000ms, clock),
        BrowserProbe::Result::TimedOut);
    const auto waits = clock.waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].duration, 3000ms);
    EXPECT_EQ(clock.now(), 3000ms);
    // The connection was closed, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
}

TEST(BrowserProbeTest, NothingListeningFails)
{
    testing::coreApplication();
    SilentListener server;
    const quint16 port = server.port();
    ASSERT_NE(port, 0);
    // After the listener closes, nothing is on the port, so the connection is refused and the
    // probe reports Failed rather than TimedOut.
    server.close();
    EXPECT_EQ(BrowserProbe::probe(QUrl(u"http://127.0.0.1:%1/"_s.arg(port)), 3000ms),
              BrowserProbe::Result::Failed);
}

} // namespace
} // namespace vn
