// Named mutexes and events on lock files in the user's runtime folder.
//
// Every object has a ".ref" file that each open handle holds a shared flock on. A creator that
// can take an exclusive lock on it is the only one, so the object is new; it then turns its lock
// into a shared one. A folder-wide ".create.lock" makes that check and the conversion one step,
// since flock converts a lock by dropping and retaking it. Handles of a process that dies are
// closed by the kernel, so a crash never leaves an object "existing".
//
// A mutex is an exclusive flock on its ".lock" file. An event keeps its state in two bytes of its
// ".state" file (reset kind 'M'/'A', state '0'/'1'), changed under a flock on that file; waiters
// poll it with short sleeps.

#include "platform/NamedObjects.h"

#include "platform/FileDescriptor.h"
#include "platform/RuntimeFolder_p.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vn {
namespace {

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int lockFile(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// The user's runtime folder (shared with the window sockets).
bool runtimeFolder(QString &folder, QString *error)
{
    folder = userRuntimeDirectory(error);
    return !folder.isEmpty();
}

// A file name for an object name: letters, digits, '.', '_' and '-' stay, every other byte of the
// UTF-8 form becomes %XX, so no name can reach outside the folder. Long names keep a readable
// head and end in a SHA-256 of the whole name.
QString fileBase(const char *kind, const QString &name)
{
    constexpr qsizetype kMaxEncoded = 150;
    constexpr qsizetype kHead = 80;
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '_' || c == '-') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xf];
        }
    }
    if (encoded.size() > kMaxEncoded) {
        qsizetype head = kHead;
        // Do not cut an escape in two.
        if (encoded.at(head - 1) == '%')
            head -= 1;
        else if (encoded.at(head - 2) == '%')
            head -= 2;
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char *>(name.utf16()), name.size() * 2),
            QCryptographicHash::Sha256);
        // '~' never survives the encoding, so a hashed name cannot equal a plain one.
        encoded = encoded.left(head) + '~' + digest.toHex();
    }
    return QLatin1String(kind) + u'-' + QString::fromLatin1(encoded);
}

FileDescriptor openFile(const QString &path, QString *error)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(),
                             O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid())
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, errnoText(errno)));
    return fd;
}

// Opens the handle count of an object and tells whether another handle has it open. `prepare`
// runs while creation is locked, with whether the object is new; returning false abandons it.
template<typename Prepare>
bool openObject(const QString &folder, const QString &base, FileDescriptor &ref, bool &existed,
                QString *error, Prepare prepare)
{
    FileDescriptor creation = openFile(folder + QStringLiteral("/.create.lock"), error);
    if (!creation.valid())
        return false;
    if (const int failed = lockFile(creation.get(), LOCK_EX)) {
        setError(error,
                 QStringLiteral("cannot lock %1/.create.lock: %2").arg(folder, errnoText(failed)));
        return false;
    }
    const QString refPath = folder + u'/' + base + QStringLiteral(".ref");
    FileDescriptor handle = openFile(refPath, error);
    if (!handle.valid())
        return false;
    bool isNew = false;
    const int failed = lockFile(handle.get(), LOCK_EX | LOCK_NB);
    if (failed == 0) {
        isNew = true;
    } else if (failed != EWOULDBLOCK) {
        setError(error, QStringLiteral("cannot lock %1: %2").arg(refPath, errnoText(failed)));
        return false;
    }
    if (!prepare(isNew))
        return false;
    if (const int shared = lockFile(handle.get(), LOCK_SH)) {
        setError(error, QStringLiteral("cannot lock %1: %2").arg(refPath, errnoText(shared)));
        return false;
    }
    ref = std::move(handle);
    existed = !isNew;
    return true; // closing `creation` ends the creation step
}

// Polls `condition` with short real sleeps for at most `budget`.
template<typename Condition>
bool pollFor(Milliseconds budget, Condition condition)
{
    using std::chrono::steady_clock;
    // A budget of years stands for "no limit" and must not overflow the deadline.
    const auto deadline = budget > std::chrono::hours(24 * 365) ? steady_clock::time_point::max()
                                                                : steady_clock::now() + budget;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (condition())
            return true;
        const auto now = steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

} // namespace

// ---- NamedMutex ------------------------------------------------------------------------------

struct NamedMutex::State
{
    mutable std::mutex mutex; // a handle may be shared by threads
    FileDescriptor ref;
    FileDescriptor lock;
    int depth = 0; // takes by this handle not yet released
    QString lockPath;
};

NamedMutex::NamedMutex()
    : d(std::make_unique<State>())
{}

NamedMutex::~NamedMutex()
{
    close();
}

NamedMutex::NamedMutex(NamedMutex &&other) noexcept = default;

NamedMutex &NamedMutex::operator=(NamedMutex &&other) noexcept
{
    if (this != &other) {
        close();
        d = std::move(other.d);
    }
    return *this;
}

bool NamedMutex::create(const QString &name, bool *existed, QString *error)
{
    close();
    if (!d)
        d = std::make_unique<State>();
    if (name.isEmpty()) {
        setError(error, QStringLiteral("a named mutex needs a name"));
        return false;
    }
    QString folder;
    if (!runtimeFolder(folder, error))
        return false;
    const QString base = fileBase("mutex", name);
    const QString lockPath = folder + u'/' + base + QStringLiteral(".lock");
    FileDescriptor lock;
    FileDescriptor ref;
    bool wasThere = false;
    const bool opened = openObject(folder, base, ref, wasThere, error, [&](bool) {
        lock = openFile(lockPath, error);
        return lock.valid();
    });
    if (!opened)
        return false;
    std::lock_guard guard(d->mutex);
    d->ref = std::move(ref);
    d->lock = std::move(lock);
    d->depth = 0;
    d->lockPath = lockPath;
    if (existed)
        *existed = wasThere;
    return true;
}

bool NamedMutex::isOpen() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    return d->lock.valid();
}

void NamedMutex::close()
{
    if (!d)
        return;
    std::lock_guard guard(d->mutex);
    d->depth = 0;
    d->lock.reset(); // drops the lock with the descriptor
    d->ref.reset();
    d->lockPath.clear();
}

WaitResult NamedMutex::tryLock(Milliseconds timeout, Clock &clock)
{
    if (!d)
        return WaitResult::Failed;
    {
        std::lock_guard guard(d->mutex);
        if (!d->lock.valid())
            return WaitResult::Failed;
        if (d->depth > 0) {
            ++d->depth;
            return WaitResult::Signaled;
        }
    }
    bool failed = false;
    const auto attempt = [&] {
        std::lock_guard guard(d->mutex);
        if (!d->lock.valid()) {
            failed = true;
            return true;
        }
        if (d->depth > 0) { // another thread took it through this handle meanwhile
            ++d->depth;
            return true;
        }
        const int error = lockFile(d->lock.get(), LOCK_EX | LOCK_NB);
        if (error == 0) {
            d->depth = 1;
            return true;
        }
        if (error != EWOULDBLOCK)
            failed = true;
        return failed;
    };
    bool taken = attempt();
    if (!taken && timeout > Milliseconds::zero()) {
        taken = clock.waitFor(
            timeout, [&](Milliseconds realBudget) { return pollFor(realBudget, attempt); });
    }
    if (failed)
        return WaitResult::Failed;
    return taken ? WaitResult::Signaled : WaitResult::TimedOut;
}

bool NamedMutex::isLocked() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    return d->depth > 0;
}

void NamedMutex::unlock()
{
    if (!d)
        return;
    std::lock_guard guard(d->mutex);
    if (d->depth == 0 || !d->lock.valid())
        return;
    if (--d->depth == 0)
        lockFile(d->lock.get(), LOCK_UN);
}

// ---- NamedEvent ------------------------------------------------------------------------------

namespace {

constexpr char kManual = 'M';
constexpr char kAutomatic = 'A';

// Reads or changes the two state bytes under the state file's lock.
template<typename Change>
bool withEventState(int fd, int lockKind, Change change)
{
    if (lockFile(fd, lockKind) != 0)
        return false;
    char bytes[2] = {kManual, '0'};
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    bool ok = got >= 0;
    if (ok) {
        const char before = bytes[1];
        change(bytes);
        if (bytes[1] != before)
            ok = ::pwrite(fd, &bytes[1], 1, 1) == 1;
    }
    lockFile(fd, LOCK_UN);
    return ok;
}

const QString kRefSuffix = QStringLiteral(".ref");
const QString kStateSuffix = QStringLiteral(".state");

void removeEventFiles(const QString &folder, const QString &base)
{
    ::unlink(QFile::encodeName(folder + u'/' + base + kStateSuffix).constData());
    ::unlink(QFile::encodeName(folder + u'/' + base + kRefSuffix).constData());
}

// An event no handle holds is gone; a process that ended without closing its handles leaves
// the files behind. Runs under the creation lock, so nobody is halfway into opening one.
void removeUnheldEvents(const QString &folder)
{
    const QStringList refs =
        QDir(folder).entryList({QStringLiteral("event-*.ref")}, QDir::Files | QDir::Hidden);
    for (const QString &name : refs) {
        const FileDescriptor ref(::open(QFile::encodeName(folder + u'/' + name).constData(),
                                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (ref.valid() && ::flock(ref.get(), LOCK_EX | LOCK_NB) == 0)
            removeEventFiles(folder, name.chopped(kRefSuffix.size()));
    }
}

} // namespace

struct NamedEvent::State
{
    mutable std::mutex mutex; // a handle may be shared by threads
    FileDescriptor ref;
    FileDescriptor state;
    QString folder;
    QString base;
};

NamedEvent::NamedEvent()
    : d(std::make_unique<State>())
{}

NamedEvent::~NamedEvent()
{
    close();
}

NamedEvent::NamedEvent(NamedEvent &&other) noexcept = default;

NamedEvent &NamedEvent::operator=(NamedEvent &&other) noexcept
{
    if (this != &other) {
        close();
        d = std::move(other.d);
    }
    return *this;
}

namespace {

bool openEvent(const QString &name, bool mustExist, NamedEvent::Reset reset, bool initiallySet,
               FileDescriptor &ref, FileDescriptor &state, bool &existed, QString &folder,
               QString &base, QString *error)
{
    if (name.isEmpty()) {
        setError(error, QStringLiteral("a named event needs a name"));
        return false;
    }
    if (!runtimeFolder(folder, error))
        return false;
    base = fileBase("event", name);
    const QString statePath = folder + u'/' + base + kStateSuffix;
    return openObject(folder, base, ref, existed, error, [&](bool isNew) {
        if (isNew && mustExist) {
            removeEventFiles(folder, base);
            setError(error, QStringLiteral("no event named \"%1\" exists").arg(name));
            return false;
        }
        if (isNew)
            removeUnheldEvents(folder);
        state = openFile(statePath, error);
        if (!state.valid())
            return false;
        if (!isNew)
            return true;
        // A new object: whatever an earlier one left in the file is stale.
        const char bytes[2] = {reset == NamedEvent::Reset::Manual ? kManual : kAutomatic,
                               initiallySet ? '1' : '0'};
        if (lockFile(state.get(), LOCK_EX) != 0 || ::ftruncate(state.get(), 0) != 0 ||
            ::pwrite(state.get(), bytes, sizeof bytes, 0) != 2) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(statePath, errnoText(errno)));
            return false;
        }
        lockFile(state.get(), LOCK_UN);
        return true;
    });
}

} // namespace

bool NamedEvent::create(const QString &name, Reset reset, bool initiallySet, bool *existed,
                        QString *error)
{
    close();
    if (!d)
        d = std::make_unique<State>();
    FileDescriptor ref;
    FileDescriptor state;
    bool wasThere = false;
    QString folder;
    QString base;
    if (!openEvent(name, false, reset, initiallySet, ref, state, wasThere, folder, base, error))
        return false;
    std::lock_guard guard(d->mutex);
    d->ref = std::move(ref);
    d->state = std::move(state);
    d->folder = folder;
    d->base = base;
    if (existed)
        *existed = wasThere;
    return true;
}

bool NamedEvent::open(const QString &name, QString *error)
{
    close();
    if (!d)
        d = std::make_unique<State>();
    FileDescriptor ref;
    FileDescriptor state;
    bool wasThere = false;
    QString folder;
    QString base;
    if (!openEvent(name, true, Reset::Manual, false, ref, state, wasThere, folder, base, error))
        return false;
    std::lock_guard guard(d->mutex);
    d->ref = std::move(ref);
    d->state = std::move(state);
    d->folder = folder;
    d->base = base;
    return true;
}

bool NamedEvent::isOpen() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    return d->state.valid();
}

void NamedEvent::close()
{
    if (!d)
        return;
    std::lock_guard guard(d->mutex);
    if (d->ref.valid()) {
        // The last handle takes the files with it, under the creation lock so that nobody is
        // opening the event meanwhile.
        const FileDescriptor creation(
            ::open(QFile::encodeName(d->folder + QStringLiteral("/.create.lock")).constData(),
                   O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (creation.valid() && lockFile(creation.get(), LOCK_EX) == 0 &&
            ::flock(d->ref.get(), LOCK_EX | LOCK_NB) == 0)
            removeEventFiles(d->folder, d->base);
    }
    d->state.reset();
    d->ref.reset();
}

bool NamedEvent::set()
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    return d->state.valid() &&
           withEventState(d->state.get(), LOCK_EX, [](char *bytes) { bytes[1] = '1'; });
}

bool NamedEvent::reset()
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    return d->state.valid() &&
           withEventState(d->state.get(), LOCK_EX, [](char *bytes) { bytes[1] = '0'; });
}

bool NamedEvent::isSet() const
{
    if (!d)
        return false;
    std::lock_guard guard(d->mutex);
    bool isSignaled = false;
    return d->state.valid() &&
           withEventState(d->state.get(), LOCK_SH,
                          [&](char *bytes) { isSignaled = bytes[1] == '1'; }) &&
           isSignaled;
}

WaitResult NamedEvent::wait(Milliseconds timeout, Clock &clock)
{
    if (!d)
        return WaitResult::Failed;
    bool failed = false;
    // Seeing the event set and resetting an automatic one is one step under the file lock, so
    // exactly one waiter is released per set.
    const auto signaled = [&] {
        std::lock_guard guard(d->mutex);
        bool seen = false;
        if (!d->state.valid() || !withEventState(d->state.get(), LOCK_EX, [&](char *bytes) {
                seen = bytes[1] == '1';
                if (seen && bytes[0] == kAutomatic)
                    bytes[1] = '0';
            })) {
            failed = true;
            return true;
        }
        return seen;
    };
    bool seen = signaled();
    if (!seen && timeout > Milliseconds::zero()) {
        seen = clock.waitFor(
            timeout, [&](Milliseconds realBudget) { return pollFor(realBudget, signaled); });
    }
    if (failed)
        return WaitResult::Failed;
    return seen ? WaitResult::Signaled : WaitResult::TimedOut;
}

} // namespace vn
