/*
 * Starts a detached program that shows a print queue's jobs, trying candidate viewers in order and
 * using the first one found on the search path.
 */
#include "platform/ShellPrintQueue.h"

#include "platform/ProcessLauncher.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {

bool ShellPrintQueue::show(const QString &queueName, ProcessLauncher *launcher)
{
    struct Viewer
    {
        QString program;
        QStringList arguments;
    };
    std::vector<Viewer> viewers;
    const QString configured = qEnvironmentVariable("VN_PRINT_QUEUE_VIEWER");
    if (!configured.isEmpty()) {
        viewers.push_back({configured, {queueName}});
    } else {
        viewers.push_back({QStringLiteral("kde-print-queue"), {queueName}});
        viewers.push_back(
            {QStringLiteral("system-config-printer"), {QStringLiteral("--show-jobs"), queueName}});
        viewers.push_back({QStringLiteral("gnome-control-center"), {QStringLiteral("printers")}});
    }
    // Without a launcher the process-wide one is used; a caller may pass its own instead.
    ProcessLauncher &start = launcher ? *launcher : ProcessLauncher::system();
    for (const Viewer &viewer : viewers) {
        if (ProcessLauncher::findProgram(viewer.program).isEmpty())
            continue;
        QString error;
        // Only the first installed viewer is tried: if it cannot be started, the later candidates
        // are skipped and the call fails.
        if (start.startDetached(viewer.program, viewer.arguments, nullptr, &error))
            return true;
        qCWarning(lcShell) << "cannot show the print queue:" << error;
        return false;
    }
    qCWarning(lcShell) << "no print queue viewer installed";
    return false;
}

} // namespace vn
