/*
 * Finds and starts vntoolbox for a printer: findToolBox tries the given folder, then VN_BIN_DIR,
 * then the launcher's PATH search, and startToolBox passes the printer as one "/P:<printer>"
 * argument to a detached process, turning each failure into a message for the user.
 */
#include "monitor/host/ToolBoxStarter.h"

#include "platform/ProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::monitor {

namespace {

const QString kToolBox = QStringLiteral("vntoolbox");

QString ownFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// A directory or a non-executable file of that name is passed over, so the search goes on to the
// next folder.
bool isProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

QString findToolBox(const QString &programFolder)
{
    QStringList folders{programFolder};
    const QString bin = qEnvironmentVariable("VN_BIN_DIR");
    if (!bin.isEmpty())
        folders << bin;
    for (const QString &folder : folders) {
        // An empty folder would make QDir resolve against the working directory, so it is skipped.
        if (folder.isEmpty())
            continue;
        const QString candidate = QDir(folder).absoluteFilePath(kToolBox);
        if (isProgram(candidate))
            return candidate;
    }
    return ProcessLauncher::findProgram(kToolBox);
}

bool startToolBox(const QString &printer, ProcessLauncher &launcher, QString *error)
{
    const QString program = findToolBox(ownFolder());
    if (program.isEmpty()) {
        *error = QStringLiteral("The Tool Box (vntoolbox) was found neither beside the status "
                                "monitor nor on the PATH.");
        return false;
    }
    QString why;
    if (!launcher.startDetached(program, {QStringLiteral("/P:") + printer}, nullptr, &why)) {
        *error = QStringLiteral("The Tool Box cannot be started for \"%1\": %2").arg(printer, why);
        return false;
    }
    return true;
}

} // namespace vn::monitor
