#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vn {

// Every program the system starts goes through here: a program and a list of arguments, never
// a command line for a shell, so no argument can become a second command.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;

    // Starts `program` detached from this process: it runs on when this process ends.
    // `program` is an absolute path or a name found on PATH. False with a message when it
    // cannot be found or started.
    [[nodiscard]] virtual bool startDetached(const QString &program, const QStringList &arguments,
                                             std::int64_t *processId = nullptr,
                                             QString *error = nullptr);

    // The process's launcher, unless a test installed another one (nullptr restores it).
    static ProcessLauncher &system();
    static void setSystem(ProcessLauncher *launcher);

    // The executable `program` names: an absolute path to an executable file, or a bare name
    // found on PATH. Empty when there is none. Relative paths are refused: what they name
    // would depend on the current folder.
    static QString findProgram(const QString &program);
};

// The process exists and has not ended (a process that ended but was not reaped yet counts as
// ended).
[[nodiscard]] bool isProcessRunning(std::int64_t processId);

} // namespace vn
