/*
 * Keeps a JSON object in one file shared by several processes, with a per-object cache keyed by a
 * stamp of the file's device, inode, size and modification time. Reads open the file, compare its
 * fstat stamp with the cached one and parse only when they differ. A missing file reads as an
 * empty object, and content that is not a JSON object is reported as damaged while the file is
 * left alone. Updates take the in-process mutex, then an exclusive flock on the path plus ".lock",
 * reread the file and run the caller's edit on a copy. They write through QSaveFile only when the
 * object changed, first renaming a zero-byte file aside.
 */
#include "platform/FileDescriptor.h"
#include "platform/SpoolerStore_p.h"
#include "platform/Spooler_p.h"
#include "platform/StoredFileProblems.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn {
namespace {

// Turns an errno value into the C library's message, decoded with the local 8-bit codec.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Permission and read-only-filesystem errors map to AccessDenied so callers can tell them apart
// from other I/O failures; every other errno becomes Io.
SpoolerError errorFor(int error)
{
    return (error == EACCES || error == EPERM || error == EROFS) ? SpoolerError::AccessDenied
                                                                 : SpoolerError::Io;
}

// Joins device, inode, size and nanosecond mtime as text, e.g. "2049:131077:412:50.7", so a change
// in any of them makes the stamp differ from the cached one.
QByteArray stampOf(const struct stat &info)
{
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(info.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_size)) + ':' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(static_cast<qlonglong>(info.st_mtim.tv_nsec));
}

// An exclusive flock on a lock file beside the store; released when destroyed, and by the kernel
// when the holder dies.
class ExclusiveFileLock
{
public:
    // Opens or creates the lock file (mode 0666 before umask) and blocks until the exclusive lock
    // is held; a signal that interrupts flock (EINTR) retries instead of failing.
    SpoolerStatus acquire(const QString &path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        m_fd.reset(::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (!m_fd.valid()) {
            const int error = errno;
            return SpoolerStatus::failure(
                errorFor(error),
                QStringLiteral("Cannot open the lock file %1: %2").arg(path, systemError(error)));
        }
        while (::flock(m_fd.get(), LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            return SpoolerStatus::failure(
                SpoolerError::Io,
                QStringLiteral("Cannot lock %1: %2").arg(path, systemError(error)));
        }
        return {};
    }
    ~ExclusiveFileLock()
    {
        // Closing the descriptor drops the lock too; unlocking first only makes it explicit.
        if (m_fd.valid())
            ::flock(m_fd.get(), LOCK_UN);
    }

private:
    // Owns the lock file's descriptor; the flock lasts as long as it stays open.
    FileDescriptor m_fd;
};

} // namespace

SpoolerStore::SpoolerStore(QString path)
    : m_path(std::move(path))
{}

// Uses stat on the path, not an open descriptor, so it describes whatever file the path names
// right now; any stat failure, not only a missing file, gives an empty stamp.
QByteArray SpoolerStore::stamp() const
{
    struct stat info
    {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    return stampOf(info);
}

SpoolerStatus SpoolerStore::read(QJsonObject &document)
{
    // Serialises with update, so the cache fields are not read while another thread rewrites them.
    std::lock_guard lock(m_mutex);
    return readLocked(document);
}

// The caller must hold m_mutex, because this reads and rewrites m_cachedStamp and m_cached.
SpoolerStatus SpoolerStore::readLocked(QJsonObject &document)
{
    FileDescriptor fd(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        // A missing file is not an error: the cache is dropped so that a file created later is
        // parsed afresh.
        if (error == ENOENT) {
            m_cachedStamp.clear();
            m_cached = {};
            document = {};
            return {};
        }
        return SpoolerStatus::failure(
            errorFor(error),
            QStringLiteral("Cannot read the spooler file %1: %2").arg(m_path, systemError(error)));
    }
    struct stat info
    {};
    // Stamping the open descriptor rather than the path ties the stamp to the very file whose
    // bytes are read below, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        const int error = errno;
        return SpoolerStatus::failure(
            SpoolerError::Io,
            QStringLiteral("Cannot read the spooler file %1: %2").arg(m_path, systemError(error)));
    }
    const QByteArray stamp = stampOf(info);
    // An empty cached stamp means nothing is cached yet, so it never counts as a match.
    if (!m_cachedStamp.isEmpty() && stamp == m_cachedStamp) {
        document = m_cached;
        return {};
    }

    QFile file;
    // DontCloseHandle leaves closing to fd, so the descriptor is closed once.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return SpoolerStatus::failure(
            SpoolerError::Io,
            QStringLiteral("Cannot read the spooler file %1: %2").arg(m_path, file.errorString()));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return SpoolerStatus::failure(
            SpoolerError::Io,
            QStringLiteral("Cannot read the spooler file %1: %2").arg(m_path, file.errorString()));
    file.close();

    QJsonObject parsed;
    // Zero-byte or whitespace-only content reads as an empty object rather than as damage.
    if (!text.trimmed().isEmpty()) {
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
            const QString message =
                QStringLiteral("The spooler file %1 is damaged (%2 at byte %3); it was left as it "
                               "is. Repair or remove it.")
                    .arg(m_path, parseError.error != QJsonParseError::NoError
                                     ? parseError.errorString()
                                     : QStringLiteral("not a JSON object"))
                    .arg(parseError.offset);
            // The message is recorded for the programs to show; the cache stays as it was, so the
            // next read parses the file again.
            noteStoredFileProblem(message);
            return SpoolerStatus::failure(SpoolerError::Damaged, message);
        }
        parsed = json.object();
    }
    // The cache changes only after a successful parse.
    m_cachedStamp = stamp;
    m_cached = parsed;
    document = std::move(parsed);
    return {};
}

SpoolerStatus SpoolerStore::keepEmptyFileAside()
{
    // Our writer never leaves an empty file: one of 0 bytes was cut short, and what it held may
    // still be recovered from a backup. It is read as empty but kept before it is replaced.
    const QFileInfo info(m_path);
    if (!info.exists() || info.size() != 0)
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    // If the rename fails, the write is abandoned, so the empty file is not replaced unkept.
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) !=
        0) {
        const int error = errno;
        return SpoolerStatus::failure(errorFor(error),
                                      QStringLiteral("The spooler file %1 is empty and cannot be "
                                                     "kept aside before it is written: %2")
                                          .arg(m_path, systemError(error)));
    }
    noteStoredFileProblem(
        QStringLiteral("The spooler file %1 was empty (0 bytes); it was kept as %2 and a new one "
                       "was started.")
            .arg(m_path, aside));
    return {};
}

SpoolerStatus SpoolerStore::update(const std::function<SpoolerStatus(QJsonObject &)> &edit)
{
    std::lock_guard lock(m_mutex);
    // The folder must exist first because the lock file lives beside the store file.
    const QFileInfo where(m_path);
    if (!QDir().mkpath(where.absolutePath()))
        return SpoolerStatus::failure(
            SpoolerError::Io, QStringLiteral("Cannot create the folder %1 for the spooler file.")
                                  .arg(where.absolutePath()));

    ExclusiveFileLock fileLock;
    // Threads of this process queue on m_mutex, and other processes queue on the flock; both are
    // held until the write is committed.
    if (SpoolerStatus status = fileLock.acquire(m_path + QStringLiteral(".lock")); !status)
        return status;

    QJsonObject before;
    // Rereading under the lock gives edit the latest document committed by any process; a damaged
    // file returns here and is never overwritten.
    if (SpoolerStatus status = readLocked(before); !status)
        return status;
    QJsonObject after = before;
    // edit works on a copy, so its failure leaves both the file and the cache untouched.
    if (SpoolerStatus status = edit(after); !status)
        return status;
    // An unchanged document skips the write entirely, keeping the file and its stamp as they are.
    if (after == before)
        return {};

    if (SpoolerStatus status = keepEmptyFileAside(); !status)
        return status;
    // QSaveFile writes a temporary file and renames it over the path on commit, so readers see
    // either the old or the new content.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return SpoolerStatus::failure(
            file.error() == QFileDevice::PermissionsError ? SpoolerError::AccessDenied
                                                          : SpoolerError::Io,
            QStringLiteral("Cannot write the spooler file %1: %2").arg(m_path, file.errorString()));
    file.write(QJsonDocument(after).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return SpoolerStatus::failure(
            SpoolerError::Io,
            QStringLiteral("Cannot write the spooler file %1: %2").arg(m_path, file.errorString()));

    // We still hold the lock: nobody changed the file since our own write.
    m_cachedStamp = stamp();
    // Caching what was just written spares the next read a parse while the file's stamp stays the
    // same.
    m_cached = after;
    return {};
}

} // namespace vn
