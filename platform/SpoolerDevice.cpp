#include "platform/FileDescriptor.h"
#include "platform/SpoolerDevice_p.h"
#include "platform/Spooler_p.h"

#include <QFile>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn {
namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Applies to each address separately, so a host that resolves to three unreachable addresses can
// take up to 30 s in all.
constexpr auto kConnectTimeout = 10s;
// Measured from each wait, not from the start: a device that keeps taking bytes slowly is never
// cut off.
constexpr auto kStallTimeout = 30s;
// One deadline for the whole drain loop, however many reads it takes.
constexpr auto kDrainTimeout = 10s;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The result list of getaddrinfo, freed on every path.
class AddressList
{
public:
    ~AddressList()
    {
        if (m_list)
            ::freeaddrinfo(m_list);
    }
    addrinfo **out() { return &m_list; }
    const addrinfo *first() const { return m_list; }

private:
    addrinfo *m_list = nullptr;
};

// Waits until `fd` is ready for `events`, at most until `deadline`. Returns the revents, 0 on
// time-out, -1 on error (errno set).
int waitReady(int fd, short events, SteadyClock::time_point deadline)
{
    // The remaining time is recomputed on each pass, so restarts after EINTR don't stretch the
    // deadline. Each poll waits at most 60 s; a wait 90 s long becomes a 60 s poll, then a 30 s
    // one.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0)
            return 0;
        pollfd entry{fd, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        // revents may hold POLLERR or POLLHUP rather than the requested event; callers treat any
        // nonzero value as ready and let the next call report the error.
        if (ready > 0)
            return entry.revents;
    }
}

SpoolerStatus deviceFailure(const QString &uri, const QString &what)
{
    return SpoolerStatus::failure(SpoolerError::DeviceFailed,
                                  QStringLiteral("Printing to %1 failed: %2").arg(uri, what));
}

// Connects to one address; the descriptor is blocking-free afterwards.
bool connectTo(const addrinfo &address, FileDescriptor &socket, QString &error)
{
    // Non-blocking so the connect can be bounded by kConnectTimeout; the reset replaces whatever
    // descriptor the previous address attempt left.
    socket.reset(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol));
    if (!socket.valid()) {
        error = systemError(errno);
        return false;
    }
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0)
        return true;
    // EINPROGRESS means the connect is pending; writability marks its end, successful or not.
    if (errno != EINPROGRESS) {
        error = systemError(errno);
        return false;
    }
    const int ready = waitReady(socket.get(), POLLOUT, SteadyClock::now() + kConnectTimeout);
    if (ready == 0) {
        error = QStringLiteral("no connection within %1 s").arg(kConnectTimeout.count());
        return false;
    }
    // SO_ERROR carries the outcome of the pending connect once poll reports the socket writable.
    int socketError = 0;
    socklen_t length = sizeof socketError;
    if (ready < 0 || ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &socketError, &length) != 0) {
        error = systemError(errno);
        return false;
    }
    if (socketError != 0) {
        error = systemError(socketError);
        return false;
    }
    return true;
}

SpoolerStatus sendToSocket(const QString &uri, const QString &host, int port,
                           const QByteArray &data)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    const QByteArray service = QByteArray::number(port);
    const int resolved =
        ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, addresses.out());
    if (resolved != 0)
        return deviceFailure(uri, QStringLiteral("cannot resolve %1: %2")
                                      .arg(host, QString::fromLocal8Bit(::gai_strerror(resolved))));

    FileDescriptor socket;
    QString error;
    bool connected = false;
    // Addresses are tried in resolver order; only the last attempt's error is reported.
    for (const addrinfo *address = addresses.first(); address && !connected;
         address = address->ai_next)
        connected = connectTo(*address, socket, error);
    if (!connected)
        return deviceFailure(uri, QStringLiteral("cannot connect: %1").arg(error));

    qint64 sent = 0;
    // Empty data skips the loop but still connects, half-closes and drains.
    while (sent < data.size()) {
        const ssize_t written = ::send(socket.get(), data.constData() + sent,
                                       static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // The socket is non-blocking, so a full send buffer shows up as EAGAIN; wait up to
        // kStallTimeout for room.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int ready = waitReady(socket.get(), POLLOUT, SteadyClock::now() + kStallTimeout);
            if (ready > 0)
                continue;
            return deviceFailure(uri, ready == 0
                                          ? QStringLiteral("the device took nothing for %1 s "
                                                           "(%2 of %3 bytes sent)")
                                                .arg(kStallTimeout.count())
                                                .arg(sent)
                                                .arg(data.size())
                                          : systemError(errno));
        }
        // Any other outcome ends the job, reporting how many bytes got through.
        return deviceFailure(uri, QStringLiteral("sending stopped after %1 of %2 bytes: %3")
                                      .arg(sent)
                                      .arg(data.size())
                                      .arg(systemError(errno)));
    }

    // Half-close so the device sees the end of the job, then let it close first: closing with
    // its answers unread would reset the connection and could lose the tail of the document.
    ::shutdown(socket.get(), SHUT_WR);
    const auto drainDeadline = SteadyClock::now() + kDrainTimeout;
    char discard[4096];
    for (;;) {
        // A drain that times out still counts as a successful delivery.
        const int ready = waitReady(socket.get(), POLLIN, drainDeadline);
        if (ready <= 0)
            break;
        const ssize_t got = ::recv(socket.get(), discard, sizeof discard, 0);
        // EAGAIN right after a ready poll just loops back to wait again.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
    qCDebug(lcSpooler) << "sent" << data.size() << "bytes to" << uri;
    return {};
}

SpoolerStatus appendToFile(const QString &uri, const QString &path, const QByteArray &data)
{
    // O_APPEND makes successive jobs accumulate in one file; 0666 is narrowed by the process
    // umask.
    FileDescriptor file(::open(QFile::encodeName(path).constData(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!file.valid())
        return deviceFailure(uri,
                             QStringLiteral("cannot open %1: %2").arg(path, systemError(errno)));
    qint64 written = 0;
    while (written < data.size()) {
        const ssize_t count = ::write(file.get(), data.constData() + written,
                                      static_cast<size_t>(data.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as failure so the loop cannot spin forever.
        if (count <= 0)
            return deviceFailure(
                uri, QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
        written += count;
    }
    // close can report deferred write errors, so its result decides success too.
    if (file.close() != 0)
        return deviceFailure(uri,
                             QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
    qCDebug(lcSpooler) << "appended" << data.size() << "bytes to" << path;
    return {};
}

} // namespace

SpoolerStatus deliverToDevice(const QString &deviceUri, const QByteArray &data)
{
    // An empty URI means the port has no device, which is unsupported rather than malformed.
    if (deviceUri.isEmpty())
        return SpoolerStatus::failure(SpoolerError::NotSupported,
                                      QStringLiteral("The port has no device to print to."));
    // In StrictMode a malformed URI is invalid and falls through to the final NotSupported
    // failure.
    const QUrl url(deviceUri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && scheme == u"socket") {
        QString host;
        // Starts at 9100; splitDeviceHost takes both host and port by reference.
        int port = 9100;
        if (!splitDeviceHost(deviceUri, host, port))
            return SpoolerStatus::failure(
                SpoolerError::InvalidArgument,
                QStringLiteral("The device %1 names no host.").arg(deviceUri));
        return sendToSocket(deviceUri, host, port, data);
    }
    if (url.isValid() && scheme == u"file") {
        // toLocalFile gives an empty path when the URI carries none, which is refused below.
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            return SpoolerStatus::failure(
                SpoolerError::InvalidArgument,
                QStringLiteral("The device %1 names no file.").arg(deviceUri));
        return appendToFile(deviceUri, path, data);
    }
    return SpoolerStatus::failure(
        SpoolerError::NotSupported,
        QStringLiteral("Cannot print to %1: the local spooler delivers to socket:// and file: "
                       "devices only.")
            .arg(deviceUri));
}

} // namespace vn
