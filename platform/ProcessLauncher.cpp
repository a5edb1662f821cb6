/*
 * Starts programs detached through QProcess after resolving them to an executable path, and checks
 * whether a process id still names a live process. system() returns the launcher that a test
 * installed with setSystem, else one static instance built on first use. The pointer is atomic, so
 * installing it and reading it may happen on different threads.
 */
#include "platform/ProcessLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

Q_LOGGING_CATEGORY(lcShell, "vn.shell", QtWarningMsg)

namespace vn {
namespace {

std::atomic<ProcessLauncher *> g_installed{nullptr};

} // namespace

ProcessLauncher &ProcessLauncher::system()
{
    static ProcessLauncher real;
    // The acquire load pairs with the release store in setSystem, so a launcher installed on one
    // thread is seen fully constructed on another.
    ProcessLauncher *installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : real;
}

void ProcessLauncher::setSystem(ProcessLauncher *launcher)
{
    g_installed.store(launcher, std::memory_order_release);
}

QString ProcessLauncher::findProgram(const QString &program)
{
    if (program.isEmpty())
        return {};
    // Any slash makes the text a path rather than a PATH name, so "bin/tool" is refused rather
    // than searched for.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
            return {};
        return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(program);
}

bool ProcessLauncher::startDetached(const QString &program, const QStringList &arguments,
                                    std::int64_t *processId, QString *error)
{
    const QString executable = findProgram(program);
    if (executable.isEmpty()) {
        if (error)
            *error = QStringLiteral("program not found: %1").arg(program);
        return false;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    // The child reads end of file from stdin instead of sharing this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("cannot start %1: %2").arg(executable, process.errorString());
        return false;
    }
    qCDebug(lcShell) << "started" << executable << arguments << "as" << pid;
    if (processId)
        *processId = pid;
    return true;
}

bool isProcessRunning(std::int64_t processId)
{
    if (processId <= 0)
        return false;
    // Signal 0 only probes. A failure other than ESRCH, such as EPERM for another user's process,
    // still means the process exists.
    if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH)
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ')' or spaces, so the state letter is taken
    // two characters after the last ')'. In "42 (a) b) Z 1" it is 'Z'. A stat file that cannot be
    // read or is too short counts as running.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

} // namespace vn
