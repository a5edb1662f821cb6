/*
 * Keeps one file per process in the user's runtime folder, listing queues whose bidirectional
 * support that process switched off, named from its pid and kernel start time.
 * recordSwitchedOffQueues replaces the file through QSaveFile, or deletes it when the list is
 * empty. restoreAbandonedQueues parses each such name back into a ProcessIdentity and skips owners
 * still running. For the rest it switches the listed queues on again through switchBidiOn and
 * deletes the file. The start time read from /proc tells a dead owner apart from an unrelated
 * process that now has its pid.
 */
#include "platform/SwitchedOffQueues.h"

#include "platform/RuntimeFolder_p.h"
#include "platform/Spooler.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcSwitchedOff, "vn.platform.bidi", QtWarningMsg)

const QString kPrefix = QStringLiteral("bidi-off-");

// Field 22 of /proc/<pid>/stat, after the command name (which may hold spaces and parentheses).
QString startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The last ')' ends the command name, so parentheses inside the name are passed over; the
    // remaining fields start two bytes later, after ") ".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // The fields after the name start with field 3 (state); field 22 is index 19.
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

QString recordPath(const QString &folder, const ProcessIdentity &owner)
{
    // For pid 4242 and start time 98765 this gives "<folder>/bidi-off-4242-98765".
    return QDir(folder).filePath(kPrefix + QString::number(owner.pid) + u'-' + owner.startTime);
}

bool parseRecordName(const QString &name, ProcessIdentity &owner)
{
    if (!name.startsWith(kPrefix))
        return false;
    // "bidi-off-4242-98765" splits into "4242" and "98765"; a start time holding '-' gives more
    // than two parts and the name is rejected, while an empty start time still parses.
    const QStringList parts = name.mid(kPrefix.size()).split(u'-');
    if (parts.size() != 2)
        return false;
    bool ok = false;
    owner.pid = parts.at(0).toLongLong(&ok);
    owner.startTime = parts.at(1);
    return ok && owner.pid > 0;
}

} // namespace

ProcessIdentity ProcessIdentity::current()
{
    const qint64 pid = ::getpid();
    return {pid, startTimeOf(pid)};
}

bool ProcessIdentity::isRunning() const
{
    if (pid <= 0)
        return false;
    // Signal 0 only probes for the process; EPERM means it exists under another user, so only
    // ESRCH counts as gone.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // Alive, or of another user: the same process only when it started at the same time.
    const QString now = startTimeOf(pid);
    // When either start time is unknown, the pid alone decides and the process counts as running,
    // so its record is kept.
    return now.isEmpty() || startTime.isEmpty() || now == startTime;
}

bool recordSwitchedOffQueues(const QStringList &queues, const ProcessIdentity &owner)
{
    QString error;
    const QString folder = userRuntimeDirectory(&error);
    if (folder.isEmpty()) {
        qCWarning(lcSwitchedOff) << "no runtime folder to record switched-off queues in:" << error;
        return false;
    }
    const QString path = recordPath(folder, owner);
    if (queues.isEmpty())
        return !QFile::exists(path) || QFile::remove(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // One queue name per line, ending with a newline; the reader skips empty lines.
    file.write(queues.join(u'\n').toUtf8() + '\n');
    return file.commit();
}

int restoreAbandonedQueues(Spooler &spooler)
{
    const QString folder = userRuntimeDirectory();
    if (folder.isEmpty())
        return 0;
    int restored = 0;
    const QStringList records = QDir(folder).entryList({kPrefix + u'*'}, QDir::Files);
    for (const QString &name : records) {
        ProcessIdentity owner;
        // Names that do not parse are left in place, and records of owners still running are left
        // to them.
        if (!parseRecordName(name, owner) || owner.isRunning())
            continue;
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList queues =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        file.close();
        for (const QString &queue : queues) {
            if (switchBidiOn(queue, spooler))
                ++restored;
        }
        qCInfo(lcSwitchedOff) << "process" << owner.pid << "ended with" << queues
                              << "switched off; switched on again";
        // The record is removed whether or not each switchBidiOn succeeded; restored counts only
        // the successes.
        file.remove();
    }
    return restored;
}

bool switchBidiOn(const QString &name, Spooler &spooler)
{
    PrinterHandle handle;
    PrinterQueueInfo info;
    // Administer access is needed to change attributes; a failed open or info query is reported as
    // the queue being gone.
    if (!handle.open(name, PrinterHandle::Access::Administer, spooler) || !handle.info(info)) {
        qCInfo(lcSwitchedOff) << name << "is gone; its bidirectional support stays as it was";
        return false;
    }
    // The bit is ORed into the attributes just read, so other changes made to the queue since the
    // switch-off are kept.
    if (const SpoolerStatus status =
            handle.setAttributes(info.attributes | PrinterAttribute::EnableBidi);
        !status) {
        qCWarning(lcSwitchedOff) << "cannot restore bidirectional support of" << name
                                 << status.message;
        return false;
    }
    return true;
}

} // namespace vn
