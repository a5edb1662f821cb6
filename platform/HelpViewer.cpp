#include "platform/HelpViewer.h"

#include "platform/ProcessLauncher.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {

bool HelpViewer::open(const QString &helpFile, ProcessLauncher *launcher)
{
    const QFileInfo info(helpFile);
    const QString suffix = info.suffix().toLower();
    if (suffix != QStringLiteral("chm") && suffix != QStringLiteral("hlp"))
        return false;
    if (!info.isFile()) {
        qCDebug(lcShell) << "no help file" << helpFile;
        return false;
    }
    QString viewer = qEnvironmentVariable("VN_HELP_VIEWER");
    if (viewer.isEmpty())
        viewer = QStringLiteral("xdg-open");
    // An absolute path never reads as an option of the viewer.
    QString error;
    ProcessLauncher &start = launcher ? *launcher : ProcessLauncher::system();
    if (!start.startDetached(viewer, {info.absoluteFilePath()}, nullptr, &error)) {
        qCWarning(lcShell) << "cannot show help:" << error;
        return false;
    }
    return true;
}

} // namespace vn
