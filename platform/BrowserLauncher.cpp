/*
 * Runs one browser launch. It resolves the browser command, wakes the printer's web server with a
 * probe and records the browser windows that already exist. Then it starts the browser, polls for
 * a window that was not there before, and watches that window's title before bringing it to the
 * front. Every outside dependency goes through BrowserLaunchServices, and each empty member falls
 * back to the real service. BrowserTitleWatch decides, one poll at a time, when the page has most
 * likely loaded.
 */
#include "platform/BrowserLauncher.h"

#include "platform/BrowserCommand.h"
#include "platform/BrowserLauncher_p.h"
#include "platform/ProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {

using namespace std::chrono_literals;

BrowserTitleWatch::BrowserTitleWatch(QString hostPart, Milliseconds searchLimit,
                                     Milliseconds titleLimit, Milliseconds startedAt)
    : m_hostPart(std::move(hostPart))
    , m_searchLimit(searchLimit)
    , m_titleLimit(titleLimit)
    , m_startedAt(startedAt)
{}

bool BrowserTitleWatch::poll(const std::optional<QString> &title, bool browserRunning,
                             Milliseconds now)
{
    if (!title)
        return true;
    const bool showsHost = title->contains(m_hostPart);
    if (!m_started) {
        m_started = showsHost || title->contains(QStringLiteral(" - "));
    } else if (*title != m_lastTitle) {
        if (!showsHost) {
            if (++m_steps >= 2)
                return true;
        } else {
            m_steps = 0;
        }
    }
    m_lastTitle = *title;
    const Milliseconds limit = showsHost && browserRunning ? m_titleLimit : m_searchLimit;
    // Both limits are measured from the moment the watch was created, not from the last change.
    return now - m_startedAt >= limit;
}

BrowserLauncher::BrowserLauncher(const QString &url, std::uint32_t searchLimit,
                                 std::uint32_t titleWaitLimit, BrowserLaunchServices services)
    : m_url(url)
    , m_hostPart(url.left(url.indexOf(u'?')))
    , m_searchLimit(searchLimit)
    , m_titleLimit(titleWaitLimit == kNoLimit
                       ? kTitleWatchBound
                       : std::min(Milliseconds(titleWaitLimit), kTitleWatchBound))
    , m_services(std::move(services))
{}

std::vector<std::int64_t> BrowserLauncher::findProcesses(const QString &executableName)
{
    std::vector<std::int64_t> found;
    if (executableName.isEmpty())
        return found;
    const QString name = executableName.toLower();
    const std::int64_t self = ::getpid();
    // Every numeric /proc folder is a process; our own is skipped. The match is a substring match,
    // so "firefox" also matches "/usr/lib/firefox/firefox-bin".
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const std::int64_t pid = entry.toLongLong(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // The executable's path where we may read it (our own processes), else the program
        // name the process was started with.
        QString path = QFile::symLinkTarget(base + QStringLiteral("/exe"));
        if (path.isEmpty()) {
            QFile cmdline(base + QStringLiteral("/cmdline"));
            if (cmdline.open(QIODevice::ReadOnly))
                path = QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
        }
        if (path.toLower().contains(name))
            found.push_back(pid);
    }
    return found;
}

bool BrowserLauncher::processRunning(std::int64_t processId) const
{
    return m_services.isRunning ? m_services.isRunning(processId) : isProcessRunning(processId);
}

BrowserLauncher::Snapshot BrowserLauncher::snapshot(BrowserWindows &windows) const
{
    Snapshot shot;
    shot.processes = m_services.processes ? m_services.processes(m_executableName)
                                          : findProcesses(m_executableName);
    // Without any browser process no windows are listed, so the window list cannot fill up with
    // windows of other programs.
    if (shot.processes.empty())
        return shot;
    for (auto &window : windows.topLevelWindows()) {
        if (std::find(shot.processes.begin(), shot.processes.end(), window.processId) !=
            shot.processes.end())
            shot.windows.push_back(std::move(window));
    }
    return shot;
}

int BrowserLauncher::launch()
{
    Clock &clock = m_services.clock ? *m_services.clock : Clock::system();
    QString error;
    const std::optional<QString> commandTemplate =
        m_services.browserTemplate ? m_services.browserTemplate() : defaultBrowserTemplate(&error);
    if (!commandTemplate) {
        qCDebug(lcShell) << "no browser:" << error;
        return 0;
    }
    const BrowserCommand command = BrowserCommand::fromTemplate(*commandTemplate);
    if (!command.isValid())
        return 0;
    // Set before the first snapshot, which finds the browser's processes by this name.
    m_executableName = command.executableName;

    // Wakes the printer's web server; the launch goes on whatever it answers.
    const QUrl url(m_url);
    if (m_services.probe)
        m_services.probe(url, BrowserProbe::kDefaultLimit, clock);
    else
        BrowserProbe::probe(url, BrowserProbe::kDefaultLimit, clock);

    const std::unique_ptr<BrowserWindows> windows =
        m_services.windows ? m_services.windows() : BrowserWindows::create();
    // Taken before the start, so that windows an already running browser had open are not taken
    // for the new one.
    const Snapshot before = snapshot(*windows);

    ProcessLauncher &launcher =
        m_services.launcher ? *m_services.launcher : ProcessLauncher::system();
    std::int64_t started = 0;
    if (!launcher.startDetached(command.executable, command.argumentsFor(m_url), &started,
                                &error)) {
        qCDebug(lcShell) << "browser not started:" << error;
        return 0;
    }

    // Look for a window of a browser process that was not there before.
    const Milliseconds searchStart = clock.now();
    std::optional<BrowserWindows::Window> found;
    for (;;) {
        const Snapshot now = snapshot(*windows);
        for (const auto &window : now.windows) {
            const bool old = std::any_of(before.windows.begin(), before.windows.end(),
                                         [&](const auto &w) { return w.id == window.id; });
            if (!old) {
                found = window;
                break;
            }
        }
        // The search ends when a new window appears, or when the started process has exited and no
        // browser process runs, or when the search limit has passed.
        if (found || (!processRunning(started) && now.processes.empty()) ||
            clock.now() - searchStart >= m_searchLimit)
            break;
        clock.sleep(1ms);
    }
    if (!found)
        return 1;

    m_foundWindow = found->id;
    BrowserTitleWatch watch(m_hostPart, m_searchLimit, m_titleLimit, clock.now());
    // Whether the window's own process still runs decides which limit the watch applies.
    while (!watch.poll(windows->title(found->id), processRunning(found->processId), clock.now()))
        clock.sleep(1ms);
    m_broughtToFront = windows->bringToFront(found->id);
    return 1;
}

} // namespace vn
