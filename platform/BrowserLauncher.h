#pragma once

#include "platform/BrowserProbe.h"
#include "platform/BrowserWindows.h"
#include "platform/Clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vn {

class ProcessLauncher;

// What a launch touches; each empty member means the real service.
struct BrowserLaunchServices
{
    std::function<std::optional<QString>()> browserTemplate;  // defaultBrowserTemplate
    ProcessLauncher *launcher = nullptr;                      // ProcessLauncher::system()
    std::function<std::unique_ptr<BrowserWindows>()> windows; // BrowserWindows::create
    // Ids of the running processes whose executable path contains the name.
    std::function<std::vector<std::int64_t>(const QString &executableName)> processes;
    std::function<bool(std::int64_t processId)> isRunning; // isProcessRunning
    std::function<BrowserProbe::Result(const QUrl &, Milliseconds, Clock &)> probe;
    Clock *clock = nullptr; // Clock::system()
};

// Opens a URL (a printer's own web pages) in the user's default browser and brings the
// browser's new window to the front. One object per launch. Every failure is silent: the
// caller learns only whether the browser was started.
class BrowserLauncher
{
public:
    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
    // The title watch never keeps the caller longer than this, whatever limit it asked for.
    static constexpr Milliseconds kTitleWatchBound{15000};

    // `searchLimit`: how long to look for the browser's new window (ms); `titleWaitLimit`: how
    // long to watch its title while it shows the URL (ms, kNoLimit for none, bounded by
    // kTitleWatchBound).
    BrowserLauncher(const QString &url, std::uint32_t searchLimit, std::uint32_t titleWaitLimit,
                    BrowserLaunchServices services = {});

    // 1 when the browser was started, else 0. Returns when the browser window is in front or
    // the limits have run out.
    [[nodiscard]] int launch();

    // The URL up to, not including, its first "?": what a window title is matched against.
    QString hostPart() const { return m_hostPart; }
    // After launch(): the browser's executable name, the window found (0: none), whether it was
    // brought to the front.
    QString executableName() const { return m_executableName; }
    std::uint64_t foundWindow() const { return m_foundWindow; }
    bool broughtToFront() const { return m_broughtToFront; }

    // The running processes whose executable path (or program name), in lower case, contains
    // `executableName`.
    static std::vector<std::int64_t> findProcesses(const QString &executableName);

private:
    struct Snapshot
    {
        std::vector<std::int64_t> processes;
        std::vector<BrowserWindows::Window> windows; // top-level windows of those processes
    };
    Snapshot snapshot(BrowserWindows &windows) const;
    [[nodiscard]] bool processRunning(std::int64_t processId) const;

    QString m_url;
    QString m_hostPart;
    Milliseconds m_searchLimit;
    Milliseconds m_titleLimit;
    BrowserLaunchServices m_services;
    QString m_executableName;
    std::uint64_t m_foundWindow = 0;
    bool m_broughtToFront = false;
};

} // namespace vn
