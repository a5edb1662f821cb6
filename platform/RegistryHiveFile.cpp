// The registry's hive files: reading, writing, locking and the per-process cache. Registry.cpp
// builds the key and value API on readHive() and modifyHive().
//
// Hive file format (UTF-8 text, one file per hive; RegistryText.cpp reads and writes it):
//
//     VARNEL-REGISTRY 1
//     ; Registry hive HKEY_LOCAL_MACHINE. ...
//
//     [SOFTWARE]
//
//     [SOFTWARE\Varnel\Status Monitor]
//     @class="Installer"
//     "DIRPATH"=sz:"C:\\Program Files\\Varnel\\Status Monitor"
//     "LangID"=dword:00000409
//     "Notes"=sz:"two\nlines, a \"quote\" and ünïcödé"
//     "Layout"=binary:0a0b0c00
//
// - The first non-blank line names the format and its version. Blank lines and lines starting
//   with ';' are ignored. A missing or empty file is an empty hive; but the writer always writes
//   the format line, so a file of 0 bytes was cut short: it is kept aside (as damaged ones are)
//   before the first write replaces it.
// - A hive file holds at most kMaxHiveFileBytes (8 MiB, far above any real one: a hive of every
//   printer of the range is a few KiB); a bigger one counts as damaged before it is read.
// - "[path]" opens a key: the path is everything between the '[' at the start of the line and the
//   last ']' on it. Key names hold neither backslashes nor control characters, so nothing in a
//   header needs escaping. "[]" is the root. A header implies its parents; the writer still
//   gives every key its own header (so empty keys survive), parents first, siblings sorted
//   without regard to case, values likewise: the same hive always gives the same text.
// - Lines below a header belong to that key: `@class=` with a quoted string, or a quoted value
//   name, '=', a type and the data: `sz:` a quoted string; `dword:` 1 to 8 hexadecimal digits
//   (written as 8); `binary:` pairs of hexadecimal digits (none for an empty value).
// - A quoted string is '"' ... '"' with the escapes \\ \" \n \r \t and \uXXXX (one UTF-16 unit,
//   used for other control characters, U+007F and lone surrogates); every other character stands
//   as itself in UTF-8. Any string, line breaks and all, comes back exactly.
// - vnreg's exports use the same format with the hive's name in front of every path
//   ("[HKEY_LOCAL_MACHINE\SOFTWARE\Varnel]").
//
// Concurrency: readers never lock. A writer takes an exclusive flock on "<file>.lock", re-reads
// the file when it changed, applies its change, writes a temporary file in the same folder,
// fsyncs it and renames it over the hive, so a reader sees the old or the new file, never half
// of one; then it increments the change counter in "<file>.gen" and unlocks. Each process caches
// the parsed hive. While the counter (mapped into memory) stands still a read costs no system
// call; when it moved, or at least once a second for files replaced by other means, the file's
// identity (device, inode, size, times) decides whether to parse it again. The parsed file is
// kept open so that its inode cannot be reused by a later file, which makes that check exact.
//
// A file that does not parse is renamed to "<file>.damaged-<time>" and reported as Damaged (and
// noted for the user, StoredFileProblems.h); the next write starts a fresh hive.

#include "platform/FileDescriptor.h"
#include "platform/Registry_p.h"
#include "platform/StoredFileProblems.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcRegistry, "vn.registry")

namespace vn::registry {

namespace {

// ---- status helpers --------------------------------------------------------------------------

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

RegistryStatus fileFailure(int error, const QString &what)
{
    const bool denied = error == EACCES || error == EPERM || error == EROFS;
    return failure(denied ? RegistryError::AccessDenied : RegistryError::Io,
                   QStringLiteral("%1: %2").arg(what, errnoText(error)));
}

// ---- files -----------------------------------------------------------------------------------

struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat &st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// mkdir -p; returns 0 or the errno of the failure.
int makeFolders(const QByteArray &path)
{
    if (path.isEmpty() || path == "/")
        return 0;
    struct stat st;
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const int error = makeFolders(path.left(slash)))
            return error;
    }
    if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

bool readAll(int fd, QByteArray &data, qsizetype expected, int &error)
{
    data.clear();
    data.reserve(expected);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (count == 0)
            return true;
        data.append(buffer, count);
    }
}

bool writeAll(int fd, const QByteArray &data, int &error)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, p, static_cast<size_t>(left));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        p += count;
        left -= count;
    }
    return true;
}

// The exclusive lock every writer of a hive holds.
class HiveLock
{
public:
    RegistryStatus acquire(const QString &hiveFile)
    {
        const QString folder = QFileInfo(hiveFile).absolutePath();
        if (const int error = makeFolders(nativePath(folder)))
            return fileFailure(error,
                               QStringLiteral("cannot create registry folder %1").arg(folder));
        const QString lockFile = hiveFile + QStringLiteral(".lock");
        const QByteArray native = nativePath(lockFile);
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fileFailure(errno, QStringLiteral("cannot open registry lock %1").arg(lockFile));
        m_fd.reset(fd);
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                m_fd.reset();
                return fileFailure(error, QStringLiteral("cannot lock %1").arg(lockFile));
            }
        }
        return success();
    }
    // Closing the descriptor releases the lock.
    ~HiveLock() = default;

private:
    FileDescriptor m_fd;
};

// ---- the per-process hive cache --------------------------------------------------------------

// How often a reader looks at the hive file itself even though the change counter says nothing
// changed: that catches replacements by programs that do not count (a copy by hand).
std::atomic<long long> g_recheckMs{1000};

long long coarseNowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The change counter "<hive>.gen": eight bytes that every writer increments after it replaced
// the hive file. Readers map it, so seeing that nothing changed costs no system call. Writers
// only ever write it in place, never truncate it.
class ChangeCounter
{
public:
    ChangeCounter() = default;
    ChangeCounter(const ChangeCounter &) = delete;
    ChangeCounter &operator=(const ChangeCounter &) = delete;
    ~ChangeCounter() { unmap(); }

    bool mapped() const { return m_value != nullptr; }
    std::uint64_t value() const { return __atomic_load_n(m_value, __ATOMIC_ACQUIRE); }

    void map(const QString &path)
    {
        unmap();
        FileDescriptor fd(::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st;
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || st.st_size < 8)
            return;
        void *address = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ, MAP_SHARED, fd.get(), 0);
        if (address == MAP_FAILED)
            return;
        m_value = static_cast<const std::uint64_t *>(address);
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_fd = std::move(fd);
    }

    // Is the mapped counter still the file at `path`?
    bool isFile(const QString &path) const
    {
        struct stat st;
        return ::stat(nativePath(path).constData(), &st) == 0 && st.st_dev == m_device &&
               st.st_ino == m_inode;
    }

    void unmap()
    {
        if (m_value)
            ::munmap(const_cast<std::uint64_t *>(m_value), sizeof(std::uint64_t));
        m_value = nullptr;
        m_fd.reset();
    }

    // Writer side, under the hive lock: increments the counter at `path`, creating it.
    static void increment(const QString &path, mode_t mode)
    {
        FileDescriptor fd(::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
        if (!fd.valid())
            return; // readers then fall back to looking at the hive file every time
        std::uint64_t count = 0;
        if (::pread(fd.get(), &count, sizeof count, 0) != static_cast<ssize_t>(sizeof count))
            count = 0;
        ++count;
        [[maybe_unused]] const ssize_t written = ::pwrite(fd.get(), &count, sizeof count, 0);
    }

private:
    FileDescriptor m_fd;
    const std::uint64_t *m_value = nullptr;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

struct HiveState
{
    std::mutex mutex;
    QString file;
    QString counterFile;
    RegistryHive hive = RegistryHive::LocalMachine;
    bool overlay = false; // a user's machine overlay (private to the user, like HKCU)
    bool loaded = false;
    std::uint64_t version = 0; // moves whenever `root` may have changed
    FileIdentity identity;
    FileDescriptor openFile; // the parsed file, kept open (see the top of this file)
    Node root;
    ChangeCounter counter;
    std::uint64_t countSeen = 0; // the counter when the file was last looked at
    long long lastLook = 0;      // coarseNowMs() then
    long long lastMapAttempt = -1000000;

    // Overlays only: the merged view, and the versions of both hives it was made from.
    Node merged;
    bool mergedValid = false;
    const HiveState *mergedMachine = nullptr;
    std::uint64_t mergedMachineVersion = 0;
    std::uint64_t mergedOverlayVersion = 0;
};

std::mutex g_statesMutex;
std::map<QString, std::unique_ptr<HiveState>> g_states;

HiveState &fileState(const QString &file, RegistryHive hive, bool overlay)
{
    std::lock_guard lock(g_statesMutex);
    std::unique_ptr<HiveState> &slot = g_states[file];
    if (!slot) {
        slot = std::make_unique<HiveState>();
        slot->file = file;
        slot->counterFile = file + QStringLiteral(".gen");
        slot->hive = hive;
        slot->overlay = overlay;
    }
    return *slot;
}

HiveState &hiveState(RegistryHive hive)
{
    return fileState(RegistryLocation::hiveFile(hive), hive, false);
}

HiveState &overlayState()
{
    return fileState(RegistryLocation::machineOverlayFile(), RegistryHive::LocalMachine, true);
}

// Files others may read: the machine hive. A user's files are the user's alone.
mode_t fileMode(const HiveState &state)
{
    return state.hive == RegistryHive::LocalMachine && !state.overlay ? 0644 : 0600;
}

mode_t counterMode(const HiveState &state)
{
    return fileMode(state);
}

QString asideName(const QString &file)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; ::access(nativePath(name).constData(), F_OK) == 0; ++n)
        name = file + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    return name;
}

// Moves a damaged hive file aside. The caller holds the hive lock and has checked that the file
// is still the one that failed to parse.
RegistryStatus setAside(HiveState &state, const QString &problem)
{
    const QString aside = asideName(state.file);
    state.loaded = false;
    state.openFile.reset();
    QString message;
    if (::rename(nativePath(state.file).constData(), nativePath(aside).constData()) != 0) {
        message =
            QStringLiteral("registry file %1 is damaged (%2) and could not be moved aside: %3")
                .arg(state.file, problem, errnoText(errno));
    } else {
        message = QStringLiteral("registry file %1 is damaged (%2); it was kept as %3 and the hive "
                                 "starts empty")
                      .arg(state.file, problem, aside);
        ChangeCounter::increment(state.counterFile, counterMode(state));
    }
    qCWarning(lcRegistry).noquote() << message;
    noteStoredFileProblem(message);
    return failure(RegistryError::Damaged, message);
}

enum class LoadMode
{
    Reading,
    Locked
};

// Why a file of `size` bytes cannot be a hive; empty when it may be one.
QString sizeProblem(off_t size)
{
    if (size > off_t(kMaxHiveFileBytes))
        return QStringLiteral("the file has %1 bytes, more than the %2 a hive file may have")
            .arg(qint64(size))
            .arg(kMaxHiveFileBytes);
    return {};
}

// Reads the hive file when its identity changed. The caller holds state.mutex; with
// LoadMode::Locked it also holds the hive lock.
RegistryStatus loadFile(HiveState &state, LoadMode mode)
{
    const QByteArray native = nativePath(state.file);
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat st;
        if (::stat(native.constData(), &st) != 0) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR)
                return fileFailure(error,
                                   QStringLiteral("cannot read registry file %1").arg(state.file));
            if (!state.loaded || state.identity.exists) {
                state.root = Node();
                ++state.version;
                state.identity = FileIdentity();
                state.openFile.reset();
                state.loaded = true;
            }
            return success();
        }
        if (state.loaded && state.identity == FileIdentity::of(st))
            return success();

        FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ENOENT)
                continue; // replaced between stat and open
            return fileFailure(errno,
                               QStringLiteral("cannot read registry file %1").arg(state.file));
        }
        struct stat opened;
        if (::fstat(fd.get(), &opened) != 0)
            return fileFailure(errno,
                               QStringLiteral("cannot read registry file %1").arg(state.file));
        QString problem = sizeProblem(opened.st_size);
        if (problem.isEmpty()) {
            QByteArray text;
            int error = 0;
            if (!readAll(fd.get(), text, qsizetype(opened.st_size), error))
                return fileFailure(error,
                                   QStringLiteral("cannot read registry file %1").arg(state.file));
            std::vector<registry::TextSection> sections;
            Node root;
            const bool parsed = registry::parseRegistryText(text, sections, &problem);
            text = QByteArray(); // the sections hold it now; one copy at a time
            if (parsed && registry::buildHive(sections, root, &problem)) {
                state.root = std::move(root);
                ++state.version;
                state.identity = FileIdentity::of(opened);
                state.openFile = std::move(fd);
                state.loaded = true;
                return success();
            }
        }

        // Damaged. Set it aside under the hive lock, unless a writer replaced it meanwhile.
        state.loaded = false;
        if (mode == LoadMode::Locked)
            return setAside(state, problem);
        HiveLock lock;
        if (const RegistryStatus locked = lock.acquire(state.file); !locked)
            return failure(RegistryError::Damaged,
                           QStringLiteral("registry file %1 is damaged (%2); %3")
                               .arg(state.file, problem, locked.message));
        struct stat now;
        if (::stat(native.constData(), &now) == 0 &&
            FileIdentity::of(now) == FileIdentity::of(opened))
            return setAside(state, problem);
        // Someone wrote a new file meanwhile: read that one.
    }
    return failure(
        RegistryError::Io,
        QStringLiteral("registry file %1 keeps changing while being read").arg(state.file));
}

// Brings the cached hive up to date. A reader trusts its cache while the change counter stands
// still, and looks at the file itself once a recheck interval has passed.
RegistryStatus load(HiveState &state, LoadMode mode)
{
    const long long now = coarseNowMs();
    const long long recheck = g_recheckMs.load(std::memory_order_relaxed);
    const bool due = now - state.lastLook >= recheck;
    if (mode == LoadMode::Reading && state.loaded && !due && state.counter.mapped() &&
        state.counter.value() == state.countSeen)
        return success();
    // Most users never have an overlay: looking for one once an interval is enough.
    if (mode == LoadMode::Reading && state.overlay && state.loaded && !due &&
        !state.identity.exists && !state.counter.mapped())
        return success();

    if (state.counter.mapped() && due && !state.counter.isFile(state.counterFile))
        state.counter.unmap();
    if (!state.counter.mapped() && now - state.lastMapAttempt >= recheck) {
        state.lastMapAttempt = now;
        state.counter.map(state.counterFile);
    }
    // The counter is read before the file: a change made after this point shows next time.
    const std::uint64_t count = state.counter.mapped() ? state.counter.value() : 0;
    RegistryStatus status = loadFile(state, mode);
    if (status) {
        state.countSeen = count;
        state.lastLook = now;
    }
    return status;
}

RegistryStatus commit(HiveState &state)
{
    const QFileInfo info(state.file);
    const QString folder = info.absolutePath();
    const QByteArray native = nativePath(state.file);

    mode_t mode = fileMode(state);
    struct stat existing;
    if (::stat(native.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
        if (existing.st_size == 0) {
            const QString aside = asideName(state.file);
            if (::rename(native.constData(), nativePath(aside).constData()) != 0)
                return fileFailure(errno, QStringLiteral("registry file %1 is empty and cannot be "
                                                         "kept aside before it is written")
                                              .arg(state.file));
            const QString message =
                QStringLiteral("registry file %1 was empty (0 bytes); it was kept as %2 and a new "
                               "one was started")
                    .arg(state.file, aside);
            qCWarning(lcRegistry).noquote() << message;
            noteStoredFileProblem(message);
        }
    }

    QByteArray tempName =
        nativePath(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    FileDescriptor fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd.valid())
        return fileFailure(errno, QStringLiteral("cannot write registry file %1").arg(state.file));

    QByteArray text = registry::hiveFileText(state.root, state.hive);
    if (state.overlay)
        text.insert(text.indexOf('\n') + 1,
                    "; This user's own changes to the machine hive, which the user cannot "
                    "write.\n");
    int error = 0;
    bool ok = ::fchmod(fd.get(), mode) == 0 || (error = errno, false);
    ok = ok && writeAll(fd.get(), text, error);
    ok = ok && (::fsync(fd.get()) == 0 || (error = errno, false));
    ok = ok && (::rename(tempName.constData(), native.constData()) == 0 || (error = errno, false));
    if (!ok) {
        ::unlink(tempName.constData());
        return fileFailure(error, QStringLiteral("cannot write registry file %1").arg(state.file));
    }
    // Make the rename itself durable.
    if (FileDescriptor dir(
            ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        dir.valid())
        ::fsync(dir.get());

    ChangeCounter::increment(state.counterFile, counterMode(state));
    struct stat written;
    if (::fstat(fd.get(), &written) == 0) {
        state.identity = FileIdentity::of(written);
        state.openFile = std::move(fd);
        state.loaded = true;
        state.countSeen = state.counter.mapped() ? state.counter.value() : 0;
        state.lastMapAttempt = -1000000; // a new counter file is mapped on the next read
    } else {
        state.loaded = false;
    }
    return success();
}

} // namespace

RegistryStatus checkWritable(const QString &file)
{
    const QByteArray native = nativePath(file);
    if (::access(native.constData(), F_OK) == 0) {
        if (::access(native.constData(), W_OK) != 0)
            return fileFailure(errno, QStringLiteral("registry file %1 is not writable").arg(file));
    }
    // Rewriting replaces the file, which takes a writable folder; a missing folder will be
    // created in its nearest existing ancestor.
    QString folder = QFileInfo(file).absolutePath();
    while (::access(nativePath(folder).constData(), F_OK) != 0) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    if (::access(nativePath(folder).constData(), W_OK | X_OK) != 0)
        return fileFailure(errno, QStringLiteral("registry folder %1 is not writable").arg(folder));
    return success();
}

// ---- internal interface ----------------------------------------------------------------------

namespace {

bool isEmptyHive(const Node &root)
{
    return root.values.empty() && root.children.empty() && !root.replaced;
}

std::atomic<bool> g_machineHiveReadOnly{false};

bool machineHiveWritable()
{
    return !g_machineHiveReadOnly.load(std::memory_order_relaxed) &&
           checkWritable(RegistryLocation::hiveFile(RegistryHive::LocalMachine)).ok();
}

// Runs `writer` on the hive of `state` under its file lock; see modifyHive().
RegistryStatus modifyFile(HiveState &state,
                          const std::function<RegistryStatus(Node &, bool &changed)> &writer)
{
    std::lock_guard lock(state.mutex);
    HiveLock fileLock;
    if (RegistryStatus status = fileLock.acquire(state.file); !status)
        return status;
    if (RegistryStatus status = load(state, LoadMode::Locked); !status)
        return status;
    bool changed = false;
    RegistryStatus status = writer(state.root, changed);
    if (changed)
        ++state.version;
    if (!status) {
        // A writer that failed half-way leaves the cache unlike the file.
        if (changed)
            state.loaded = false;
        return status;
    }
    if (!changed)
        return status;
    status = commit(state);
    if (!status)
        state.loaded = false;
    return status;
}

// A change to the machine hive by a user who cannot write it: `writer` works on the merged view,
// and what it changed goes to the user's overlay.
RegistryStatus
modifyThroughOverlay(const std::function<RegistryStatus(Node &, bool &changed)> &writer)
{
    // The machine hive first, and released before the overlay is taken: readers hold the machine
    // hive while they take the overlay.
    Node machine;
    {
        HiveState &machineState = hiveState(RegistryHive::LocalMachine);
        std::lock_guard lock(machineState.mutex);
        if (RegistryStatus status = load(machineState, LoadMode::Reading); !status)
            return status;
        machine = copyHive(machineState.root);
    }
    return modifyFile(overlayState(), [&](Node &overlay, bool &changed) {
        const Node before = mergedHive(machine, overlay);
        Node after = copyHive(before);
        RegistryStatus status = writer(after, changed);
        if (status && changed)
            recordOverlayChanges(overlay, before, after);
        return status;
    });
}

} // namespace

RegistryStatus readHive(RegistryHive hive,
                        const std::function<RegistryStatus(const Node &)> &reader)
{
    HiveState &state = hiveState(hive);
    std::lock_guard lock(state.mutex);
    if (RegistryStatus status = load(state, LoadMode::Reading); !status)
        return status;
    if (hive != RegistryHive::LocalMachine)
        return reader(state.root);

    HiveState &overlay = overlayState();
    if (&overlay == &state) // an overlay configured as the machine hive itself
        return reader(state.root);
    std::lock_guard overlayLock(overlay.mutex);
    if (RegistryStatus status = load(overlay, LoadMode::Reading); !status) {
        // The machine's keys stay readable when the user's overlay is not (a damaged one was
        // set aside and noted for the user).
        qCWarning(lcRegistry).noquote()
            << "machine hive read without the user's overlay:" << status.message;
        return reader(state.root);
    }
    if (isEmptyHive(overlay.root))
        return reader(state.root);
    if (!overlay.mergedValid || overlay.mergedMachine != &state ||
        overlay.mergedMachineVersion != state.version ||
        overlay.mergedOverlayVersion != overlay.version) {
        overlay.merged = mergedHive(state.root, overlay.root);
        overlay.mergedValid = true;
        overlay.mergedMachine = &state;
        overlay.mergedMachineVersion = state.version;
        overlay.mergedOverlayVersion = overlay.version;
    }
    return reader(overlay.merged);
}

RegistryStatus modifyHive(RegistryHive hive,
                          const std::function<RegistryStatus(Node &, bool &changed)> &writer)
{
    if (hive == RegistryHive::LocalMachine && !machineHiveWritable() &&
        RegistryLocation::machineOverlayFile() != RegistryLocation::hiveFile(hive))
        return modifyThroughOverlay(writer);
    return modifyFile(hiveState(hive), writer);
}

RegistryStatus checkHiveWritable(RegistryHive hive)
{
    const QString file = RegistryLocation::hiveFile(hive);
    if (hive != RegistryHive::LocalMachine)
        return checkWritable(file);
    if (machineHiveWritable())
        return success();
    const QString overlay = RegistryLocation::machineOverlayFile();
    if (RegistryStatus status = checkWritable(overlay); !status)
        return failure(status.error,
                       QStringLiteral("registry file %1 is not writable, nor is this user's "
                                      "overlay of it: %2")
                           .arg(file, status.message));
    return success();
}

void setMachineHiveReadOnly(bool readOnly)
{
    g_machineHiveReadOnly.store(readOnly, std::memory_order_relaxed);
}

void setFileRecheckInterval(std::chrono::milliseconds interval)
{
    g_recheckMs.store(interval.count(), std::memory_order_relaxed);
}

void clearHiveCache()
{
    std::lock_guard lock(g_statesMutex);
    for (auto &entry : g_states) {
        std::lock_guard stateLock(entry.second->mutex);
        entry.second->loaded = false;
        entry.second->openFile.reset();
        entry.second->root = Node();
        entry.second->mergedValid = false;
        entry.second->merged = Node();
        ++entry.second->version;
    }
}

} // namespace vn::registry
