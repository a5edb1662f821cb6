#pragma once

#include <QString>

namespace vn {

class ProcessLauncher;

// Shows the jobs of a print queue: the configured program (VN_PRINT_QUEUE_VIEWER, a program
// path or name, given the queue name as its one argument), else the first installed of the
// desktop's printer tools (kde-print-queue, system-config-printer, gnome-control-center).
class ShellPrintQueue
{
public:
    // False when no viewer is installed or it could not be started.
    [[nodiscard]] static bool show(const QString &queueName, ProcessLauncher *launcher = nullptr);
};

} // namespace vn
