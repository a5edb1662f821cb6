/*
 * Finds and prepares a per-user runtime folder. userRuntimeDirectory takes the path from
 * VN_RUNTIME_DIR, else a varnel folder inside an absolute XDG_RUNTIME_DIR, else
 * /tmp/varnel-<effective uid>. It then hands the path to ensurePrivateDirectory. That function
 * creates the folder when missing and requires a real folder owned by the effective user that no
 * group or other user can write. It then clears any remaining group and other bits. Failures are
 * reported through an optional error string.
 */
#include "platform/RuntimeFolder_p.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vn {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// mkdir asks for 0700, which the umask can narrow, and an existing folder is fine. On ENOENT,
// mkpath creates the parents and the folder with default modes, and the checks below then judge
// the result.
bool ensurePrivateDirectory(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        // Missing parents (a test's sandbox): create them with the usual mode.
        if (errno != ENOENT || !QDir().mkpath(path)) {
            setError(error, QStringLiteral("cannot create %1: %2").arg(path, errnoText(errno)));
            return false;
        }
    }
    struct stat info
    {};
    // lstat does not follow links, so a symbolic link at the path fails the folder check.
    if (::lstat(native.constData(), &info) != 0) {
        setError(error, QStringLiteral("cannot examine %1: %2").arg(path, errnoText(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        setError(error, QStringLiteral("%1 is not a folder").arg(path));
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        setError(error,
                 QStringLiteral("%1 belongs to another user (uid %2)").arg(path).arg(info.st_uid));
        return false;
    }
    // A folder writable by others is refused and not repaired. Only read or search bits are
    // cleared below, so 0755 becomes 0700 while 0775 is an error.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        setError(error, QStringLiteral("%1 may be written by other users (mode %2); it must not "
                                       "be group or world writable")
                            .arg(path)
                            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
        return false;
    }
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        setError(error, QStringLiteral("cannot make %1 private: %2").arg(path, errnoText(errno)));
        return false;
    }
    return true;
}

QString userRuntimeDirectory(QString *error)
{
    QString path = qEnvironmentVariable("VN_RUNTIME_DIR");
    if (path.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        path = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                   ? xdg + QStringLiteral("/varnel")
                   : QStringLiteral("/tmp/varnel-%1").arg(::geteuid());
    }
    // A relative path is resolved against the current directory. An empty string is returned on
    // failure.
    path = QDir::cleanPath(QDir(path).absolutePath());
    if (!ensurePrivateDirectory(path, error))
        return {};
    return path;
}

} // namespace vn
