/*
 * Opens Windows help files (.CHM or .HLP, by suffix in any letter case) with VN_HELP_VIEWER or
 * xdg-open, starting the viewer as a detached process through a ProcessLauncher, by default the
 * system one. open() accepts both kinds; openTopic() accepts only .CHM and passes the page to a
 * configured viewer.
 */
#include "platform/HelpViewer.h"

#include "platform/ProcessLauncher.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {

namespace {

bool show(const QString &helpFile, const QStringList &kinds, const QString &topic,
          ProcessLauncher *launcher)
{
    const QFileInfo info(helpFile);
    // The suffix is lowercased before the check, so "GUIDE.CHM" matches "chm"; a file of another
    // kind fails quietly, without a log line.
    if (!kinds.contains(info.suffix().toLower()))
        return false;
    if (!info.isFile()) {
        qCDebug(lcShell) << "no help file" << helpFile;
        return false;
    }
    QString viewer = qEnvironmentVariable("VN_HELP_VIEWER");
    // An absolute path never reads as an option of the viewer.
    QStringList arguments{info.absoluteFilePath()};
    if (viewer.isEmpty()) {
        viewer = QStringLiteral("xdg-open");
        // xdg-open takes no page argument, so the topic is dropped and only logged.
        if (!topic.isEmpty())
            qCInfo(lcShell) << "the desktop's opener shows" << helpFile << "without page" << topic;
    } else if (!topic.isEmpty()) {
        arguments.push_back(topic);
    }
    QString error;
    ProcessLauncher &start = launcher ? *launcher : ProcessLauncher::system();
    if (!start.startDetached(viewer, arguments, nullptr, &error)) {
        qCWarning(lcShell) << "cannot show help:" << error;
        return false;
    }
    return true;
}

} // namespace

bool HelpViewer::open(const QString &helpFile, ProcessLauncher *launcher)
{
    return show(helpFile, {QStringLiteral("chm"), QStringLiteral("hlp")}, {}, launcher);
}

bool HelpViewer::openTopic(const QString &helpFile, const QString &topic, ProcessLauncher *launcher)
{
    return show(helpFile, {QStringLiteral("chm")}, topic, launcher);
}

} // namespace vn
