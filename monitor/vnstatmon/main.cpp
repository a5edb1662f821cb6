// vnstatmon: the resident status monitor. One per user: it polls the monitored printers and
// serves libvnsrm's clients on <runtime>/vnstatmon.sock.

#include "monitor/common/LocalSocket.h"
#include "monitor/host/StatusWindowHost.h"
#include "monitor/vnstatmon/EventLoop.h"
#include "monitor/vnstatmon/Monitor.h"
#include "platform/Spooler.h"
#include "platform/SwitchedOffQueues.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loop descriptor that the signal handler writes to, so a blocked processOnce() wakes up and the
// stop flag is checked.
int g_wakeFd = -1;
volatile std::sig_atomic_t g_stop = 0;

// Uses only a flag store and write(), both usable inside a signal handler. The window host also
// calls this with 0 to request a stop.
void onSignal(int)
{
    g_stop = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_wakeFd, &byte, 1);
}

// Exit code 2 marks a usage or start-up error. Code 3 means a monitor already runs; 0 means a
// normal end or --help.
int fail(const std::string &message)
{
    std::fprintf(stderr, "vnstatmon: %s\n", message.c_str());
    return 2;
}

void usage()
{
    std::printf(
        "Usage: vnstatmon [--poll-interval MS] [--verbose] [--status-windows]\n"
        "                 [--show-status PRINTER]... [--add-printer]\n"
        "The resident status monitor: polls the printers whose driver has a key under\n"
        "HKLM \"SOFTWARE\\Varnel\\Status Monitor\\Printers\" and serves the status-manager\n"
        "library on the user's socket <runtime>/vnstatmon.sock. One runs per user.\n"
        "--status-windows hosts a status window per printer (libvnstatwin.so), offered in the\n"
        "desktop's tray; --show-status opens one at start (and implies --status-windows).\n"
        "--add-printer opens \"Add printer by address\" at start (also in the tray's menu;\n"
        "implies --status-windows).\n"
        "Environment: VN_MONITOR_POLL_MS (poll interval, default 5000), VN_TIME_SCALE,\n"
        "VN_RUNTIME_DIR, VN_REGISTRY_DIR, VN_SPOOLER, VN_SPOOLER_DB, VN_PPD_DIR (PPD files of\n"
        "the drivers for printers added by address).\n");
}

} // namespace

// Status windows need a display: the program is a widget application only when asked to host them.
bool wantsStatusWindows(int argc, char *argv[])
{
    // Runs before any application object exists, because a QApplication needs a display and must
    // be chosen when it is constructed.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--status-windows") == 0 ||
            std::strcmp(argv[i], "--show-status") == 0 ||
            std::strcmp(argv[i], "--add-printer") == 0)
            return true;
    return false;
}

int main(int argc, char *argv[])
{
    const bool hostWindows = wantsStatusWindows(argc, argv);
    const std::unique_ptr<QCoreApplication> app =
        hostWindows ? std::make_unique<QApplication>(argc, argv)
                    : std::make_unique<QCoreApplication>(argc, argv);
    QStringList showStatus;
    bool addPrinter = false;
    // The environment sets the default and --poll-interval overrides it. Text that is not a number
    // parses as 0 and fails the range check.
    long pollMs = 5000;
    if (const char *env = std::getenv("VN_MONITOR_POLL_MS"); env && *env)
        pollMs = std::strtol(env, nullptr, 10);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A --poll-interval or --show-status flag with no value after it falls through to the
        // unknown-argument error.
        if (arg == "--poll-interval" && i + 1 < argc) {
            pollMs = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--verbose") {
            QLoggingCategory::setFilterRules(
                QStringLiteral("vn.monitor.debug=true\nvn.monitor.info=true"));
        } else if (arg == "--status-windows") {
            // Read before the application was made.
        } else if (arg == "--add-printer") {
            addPrinter = true;
        } else if (arg == "--show-status" && i + 1 < argc) {
            showStatus << QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            return fail("unknown argument " + arg + " (see --help)");
        }
    }
    // Accepts 100 to 3,600,000 ms; 3,600,000 ms is one hour.
    if (pollMs < 100 || pollMs > 3600000)
        return fail("the poll interval must lie between 100 ms and one hour");

    std::string error;
    const std::string folder = vn::monitor::runtimeDirectory(&error);
    if (folder.empty())
        return fail(error);

    // One monitor per user: the lock goes with the process.
    const std::string lockPath = folder + "/vnstatmon.lock";
    // Held open, and so locked, for as long as the monitor runs.
    const vn::FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const int lockFd = lock.get();
    if (lockFd < 0)
        return fail("cannot open " + lockPath + ": " + std::strerror(errno));
    // LOCK_NB makes a second monitor fail at once instead of waiting. The lock is released when
    // the process ends and the descriptor closes.
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "vnstatmon: another monitor runs for this user\n");
        return 3;
    }
    // The lock file is truncated and then receives the current PID. Failures here are ignored,
    // since the lock already counts.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(lockFd, 0) == 0) [[maybe_unused]]
        const ssize_t written = ::pwrite(lockFd, pid.data(), pid.size(), 0);

    vn::monitor::EventLoop loop;
    if (!loop.isValid())
        return fail("cannot create the event loop");
    vn::monitor::MonitorOptions options;
    options.pollInterval = vn::Milliseconds(pollMs);
    // A Tool Box that died left other queues without bidirectional support: give it back.
    vn::restoreAbandonedQueues(vn::Spooler::system());
    vn::monitor::Monitor monitor(loop, options, vn::Spooler::system());
    if (!monitor.start(&error))
        return fail(error);

    // The wake descriptor is set before the handlers are installed, so a handler never writes to
    // -1. Ignoring SIGPIPE keeps a closed client or printer connection from killing the process.
    g_wakeFd = loop.wakeFd();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // A monitor whose socket is gone (its runtime folder was removed) can be reached by nobody.
    struct stat own
    {};
    ::stat(monitor.socketPath().c_str(), &own);
    // processOnce() is bounded to 2000 ms, so the socket check runs about every two seconds even
    // when nothing happens. A missing socket or one with a different inode ends the loop.
    const auto runMonitor = [&](const std::function<bool()> &keepRunning) {
        while (keepRunning()) {
            loop.processOnce(vn::Milliseconds(2000));
            struct stat now
            {};
            if (::stat(monitor.socketPath().c_str(), &now) != 0 || now.st_ino != own.st_ino) {
                std::fprintf(stderr, "vnstatmon: socket %s is gone; ending\n",
                             monitor.socketPath().c_str());
                break;
            }
        }
    };
    // In window mode, the host drives the loop. It is given the loop function, a stop test and a
    // stop request that sets g_stop and wakes the loop.
    if (hostWindows)
        return vn::monitor::runWithStatusWindows(
            showStatus, runMonitor, [] { return g_stop != 0; }, [] { onSignal(0); }, addPrinter);
    runMonitor([] { return !g_stop; });
    return 0;
}
