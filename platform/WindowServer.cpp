// Cross-process side of the window messages. Every process with published (top-level, named)
// windows runs a small server on a Unix socket <runtime>/windows/<pid>.sock. A peer connects,
// sends one request (list the windows, send or post a message, bring a window forward) and
// reads one answer; then the connection closes. Only processes of the same user may talk: the
// runtime folder is private (0700) and both ends check the other's credentials.
//
// The server thread never waits for a window: a request for a window is queued on the window's
// thread, whose answer wakes the server again. So a busy window never stops the listing.

#include "platform/FileDescriptor.h"
#include "platform/WindowServer_p.h"

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Declares a logging category that is defined elsewhere in the library; every warning in this file
// goes to it.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

namespace vn::detail {
namespace {

// The first field of every request payload; decodeRequest rejects a payload that starts with
// anything else.
constexpr quint32 kRequestMagic = 0x564e5731; // "VNW1"
// The first field of every reply payload; decodeReply rejects a reply that starts with anything
// else.
constexpr quint32 kReplyMagic = 0x564e5752;   // "VNWR"
// The largest payload length a frame header may announce: 1 << 20 = 1048576 bytes. A larger length
// marks the frame bad and the connection is closed, so a peer cannot make the server buffer more
// than this.
constexpr int kMaxFrame = 1 << 20;
// Applies only to connections that have not yet delivered a complete request. A connection waiting
// for a window's answer is never timed out by the server.
constexpr auto kIdleConnectionLimit = std::chrono::seconds(30);

using SteadyClock = std::chrono::steady_clock;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads the credentials of the process at the other end of a connected Unix socket and compares
// its uid with our effective uid. When the credentials cannot be read, the peer is treated as a
// different user.
bool peerIsSameUser(int fd)
{
    struct ucred credentials
    {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// sun_path must hold the encoded path plus a terminating NUL, hence the >= test. The memset
// supplies that NUL and zeroes the unused tail.
bool fillAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return true;
}

// Prefixes the payload with its length as a 4-byte integer in QDataStream's default big-endian
// order. Example: a 10-byte payload becomes 14 bytes.
QByteArray frame(const QByteArray &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<quint32>(payload.size());
    bytes.append(payload);
    return bytes;
}

// A complete frame's payload at the front of `buffer`, removed from it. Empty when more bytes
// are needed; `bad` when the frame cannot be one of ours.
std::optional<QByteArray> takeFrame(QByteArray &buffer, bool *bad)
{
    *bad = false;
    // Example: the buffer holds 4 header bytes announcing 10, then 10 payload bytes. The 10 bytes
    // are returned and all 14 are removed; with only 9 payload bytes present, nothing is returned
    // and `bad` stays false.
    if (buffer.size() < 4)
        return std::nullopt;
    quint32 length = 0;
    {
        QDataStream in(buffer.left(4));
        in >> length;
    }
    if (length > static_cast<quint32>(kMaxFrame)) {
        *bad = true;
        return std::nullopt;
    }
    if (buffer.size() < 4 + static_cast<qsizetype>(length))
        return std::nullopt;
    QByteArray payload = buffer.mid(4, static_cast<qsizetype>(length));
    buffer.remove(0, 4 + static_cast<qsizetype>(length));
    return payload;
}

// The decoded form of one wire request. For a List request the window id and message are sent as
// zero/empty.
struct Request
{
    PeerOp op = PeerOp::List;
    std::uint64_t windowId = 0;
    WindowMessage message;
};

// The field order and widths must match decodeRequest exactly. The stream version is fixed on both
// ends so that QString is serialised the same way by every process.
QByteArray encodeRequest(const Request &request)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kRequestMagic << static_cast<quint8>(request.op) << quint64(request.windowId)
        << quint32(request.message.message) << quint64(request.message.wParam)
        << qint64(request.message.lParam) << request.message.text;
    return frame(payload);
}

std::optional<Request> decodeRequest(const QByteArray &payload)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint8 op = 0;
    quint64 windowId = 0;
    quint32 message = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
    QString text;
    in >> magic >> op >> windowId >> message >> wParam >> lParam >> text;
    // A truncated payload fails the status check. The op byte is accepted only in the range 1
    // through 4; anything else drops the request and the server closes the connection.
    if (in.status() != QDataStream::Ok || magic != kRequestMagic || op < 1 || op > 4)
        return std::nullopt;
    Request request;
    request.op = static_cast<PeerOp>(op);
    request.windowId = windowId;
    request.message = WindowMessage{message, wParam, lParam, text};
    return request;
}

// Layout: magic, a delivered byte (0 or 1), the result, a window count, then one id/class-name
// pair per window. Replies to non-list requests carry an empty list, so the count is 0.
QByteArray encodeReply(bool delivered, LResult result,
                       const std::vector<std::shared_ptr<WindowSlot>> &windows)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kReplyMagic << static_cast<quint8>(delivered ? 1 : 0) << qint64(result)
        << static_cast<quint32>(windows.size());
    for (const auto &window : windows)
        out << quint64(window->id) << window->className;
    return frame(payload);
}

// Entries are appended to answer.windows as they are read. If decoding stops part way, false is
// returned and the caller leaves `reached` false, so listPeerWindows ignores those entries.
bool decodeReply(const QByteArray &payload, const QString &endpoint, std::int64_t processId,
                 PeerAnswer &answer)
{
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint8 delivered = 0;
    qint64 result = 0;
    quint32 count = 0;
    in >> magic >> delivered >> result >> count;
    if (in.status() != QDataStream::Ok || magic != kReplyMagic)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint64 id = 0;
        QString className;
        in >> id >> className;
        if (in.status() != QDataStream::Ok)
            return false;
        answer.windows.push_back(RemoteWindow{endpoint, processId, id, className});
    }
    answer.delivered = delivered != 0;
    answer.result = result;
    return true;
}

// The server of this process: one thread, one listening socket, short connections.
class PeerServer : public std::enable_shared_from_this<PeerServer>
{
public:
    // Stopping here joins the thread, which captures `this`; otherwise the thread could outlive
    // the object.
    ~PeerServer() { stop(); }

    bool listen(const QString &path, QString *error);
    void stop();
    // Called from any thread when a window answered.
    void postReply(std::uint64_t token, QByteArray reply);

private:
    // One accepted peer connection, owned by the server thread and keyed by its descriptor number
    // in m_connections.
    struct Connection
    {
        FileDescriptor fd;
        QByteArray input;
        QByteArray output;
        bool answered = false; // a request was read; no more input is taken
        // Zero until a window request is handed on. Issued tokens start at 1, so a connection
        // without one never matches a reply.
        std::uint64_t token = 0;
        // Updated on each received or sent chunk; compared with kIdleConnectionLimit.
        SteadyClock::time_point lastActivity;
    };

    void run();
    void flushOnExit();
    void accept();
    void handleRequest(Connection &connection, const Request &request);
    void wake();

    // Unlinked by stop(); set only after a successful listen().
    QString m_path;
    FileDescriptor m_listen;
    // An eventfd that postReply and stop() write to, so that poll() returns at once instead of
    // after its one-second timeout.
    FileDescriptor m_wake;
    std::thread m_thread;
    // Set by stop() on the owning thread and read by the server thread on each loop pass.
    std::atomic<bool> m_stopping{false};

    // Guards m_replies, the only server state that window threads touch.
    std::mutex m_repliesMutex;
    std::vector<std::pair<std::uint64_t, QByteArray>> m_replies;

    // Touched only by the server thread while it runs, and by stop() after the join.
    std::map<int, Connection> m_connections;
    std::uint64_t m_nextToken = 1;
};

// Must be called at most once per object, before any other member. On success the server thread
// starts and owns the sockets until stop().
bool PeerServer::listen(const QString &path, QString *error)
{
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        *error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    // A socket under our own process id is a leftover of an earlier process with that id.
    struct stat info
    {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow symlinks, so only an actual socket at our path is removed. Any other
    // file makes bind fail instead.
    if (::lstat(native.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(native.constData());

    // Non-blocking so that accept() can loop until the queue is empty without stalling the server
    // thread.
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.valid()) {
        *error = QStringLiteral("socket: %1").arg(errnoText(errno));
        return false;
    }
    // Failing bind leaves no file of ours to remove; each later failure unlinks the socket file it
    // created.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *error = QStringLiteral("bind %1: %2").arg(path, errnoText(errno));
        return false;
    }
    ::chmod(native.constData(), 0600);
    if (::listen(listener.get(), 16) != 0) {
        *error = QStringLiteral("listen %1: %2").arg(path, errnoText(errno));
        ::unlink(native.constData());
        return false;
    }
    FileDescriptor wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd.valid()) {
        *error = QStringLiteral("eventfd: %1").arg(errnoText(errno));
        ::unlink(native.constData());
        return false;
    }
    // The members are assigned only after every step succeeded, so a failed listen() leaves the
    // object unstarted and stop() a no-op.
    m_path = path;
    m_listen = std::move(listener);
    m_wake = std::move(wakeFd);
    m_thread = std::thread([this] { run(); });
    return true;
}

// The joinable test makes stop() safe to call repeatedly, and safe when listen() failed. The wake
// makes the thread see m_stopping without waiting out poll's timeout.
void PeerServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    wake();
    m_thread.join();
    // Cleared only after the join, because the server thread owns the connections while it runs.
    m_connections.clear();
    m_listen.reset();
    ::unlink(QFile::encodeName(m_path).constData());
}

void PeerServer::wake()
{
    // Adds 1 to the eventfd counter. A failed non-blocking write is ignored; any earlier, unread
    // write already leaves the descriptor readable.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
}

// May be called from any thread. The wake happens after the lock is released, so the server thread
// can take the lock as soon as it wakes.
void PeerServer::postReply(std::uint64_t token, QByteArray reply)
{
    {
        std::lock_guard lock(m_repliesMutex);
        m_replies.emplace_back(token, std::move(reply));
    }
    wake();
}

void PeerServer::accept()
{
    // Takes every pending connection until accept4 fails; on the non-blocking listener that
    // includes an empty queue.
    for (;;) {
        FileDescriptor fd(
            ::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.valid())
            return;
        // A refused connection is not kept; its descriptor goes out of scope with the loop
        // iteration.
        if (!peerIsSameUser(fd.get())) {
            qCWarning(lcWindow) << "refused a window request from another user";
            continue;
        }
        Connection connection;
        connection.lastActivity = SteadyClock::now();
        const int key = fd.get();
        connection.fd = std::move(fd);
        m_connections.emplace(key, std::move(connection));
    }
}

// Marking the connection answered stops further reads, so each connection carries at most one
// request. A list request is answered on this thread at once; others get a token and wait for the
// window's reply through postReply.
void PeerServer::handleRequest(Connection &connection, const Request &request)
{
    connection.answered = true;
    if (request.op == PeerOp::List) {
        connection.output = encodeReply(true, 0, publishedWindows());
        return;
    }
    connection.token = m_nextToken++;
    const std::uint64_t token = connection.token;
    // The callback may run after the server is stopped and released; the weak pointer then fails
    // to lock and the answer is dropped.
    std::weak_ptr<PeerServer> self = weak_from_this();
    const auto kind =
        request.op == PeerOp::Foreground ? DeliveryKind::Foreground : DeliveryKind::Message;
    // The fourth argument is false only for a post, telling the delivery not to wait for the
    // handler's result.
    deliverFromPeer(request.windowId, kind, request.message, request.op != PeerOp::Post,
                    [self, token](bool delivered, LResult result) {
                        if (auto server = self.lock())
                            server->postReply(token, encodeReply(delivered, result, {}));
                    });
}

// Each pass rebuilds the poll set: index 0 is the listener, index 1 the eventfd, index 2 onwards
// one entry per connection.
void PeerServer::run()
{
    while (!m_stopping) {
        std::vector<pollfd> fds;
        fds.push_back({m_listen.get(), POLLIN, 0});
        fds.push_back({m_wake.get(), POLLIN, 0});
        for (auto &[fd, connection] : m_connections) {
            short events = connection.answered ? 0 : POLLIN;
            if (!connection.output.isEmpty())
                events |= POLLOUT;
            // POLLHUP is always reported: a peer that gave up while its window is busy.
            fds.push_back({fd, events, 0});
        }
        // The 1000 ms timeout lets the idle limit and m_stopping be checked at least once a
        // second. A poll error other than EINTR ends the loop.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        if (m_stopping)
            break;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading an eventfd resets its counter to 0, so one read covers any number of wakes.
            [[maybe_unused]] const auto drained = ::read(m_wake.get(), &count, sizeof count);
            std::vector<std::pair<std::uint64_t, QByteArray>> replies;
            {
                std::lock_guard lock(m_repliesMutex);
                replies.swap(m_replies);
            }
            // A reply whose connection has already closed finds no match and is discarded.
            for (auto &[token, reply] : replies) {
                for (auto &[fd, connection] : m_connections) {
                    if (connection.token == token) {
                        connection.output = std::move(reply);
                        break;
                    }
                }
            }
        }
        // New connections join m_connections here but are absent from this pass's poll set; they
        // are first polled on the next pass.
        if (fds[0].revents & POLLIN)
            accept();

        const auto now = SteadyClock::now();
        std::vector<int> finished;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // A connection can only be missing here if it was never in the map; entries are erased
            // only after this loop.
            auto it = m_connections.find(fds[i].fd);
            if (it == m_connections.end())
                continue;
            Connection &connection = it->second;
            bool close = false;
            if (fds[i].revents & POLLIN) {
                char buffer[4096];
                const auto got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // recv returning 0 means the peer closed; the errno test only runs when recv
                // returned -1. EAGAIN and EINTR keep the connection.
                if (got <= 0) {
                    close = got == 0 || (errno != EAGAIN && errno != EINTR);
                } else {
                    connection.lastActivity = now;
                    connection.input.append(buffer, static_cast<qsizetype>(got));
                    bool bad = false;
                    // Only one frame is taken. Any bytes after it are never read, because the
                    // connection is now marked answered.
                    if (auto payload = takeFrame(connection.input, &bad)) {
                        if (auto request = decodeRequest(*payload))
                            handleRequest(connection, *request);
                        else
                            close = true;
                    } else if (bad) {
                        close = true;
                    }
                }
            }
            // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in this
            // process.
            if (!close && !connection.output.isEmpty() && (fds[i].revents & POLLOUT)) {
                const auto sent =
                    ::send(fds[i].fd, connection.output.constData(),
                           static_cast<std::size_t>(connection.output.size()), MSG_NOSIGNAL);
                if (sent > 0) {
                    connection.output.remove(0, static_cast<qsizetype>(sent));
                    connection.lastActivity = now;
                    if (connection.output.isEmpty())
                        close = true; // one request, one answer
                } else if (errno != EAGAIN && errno != EINTR) {
                    close = true;
                }
            }
            if (fds[i].revents & (POLLHUP | POLLERR))
                close = true;
            // Example: a peer that connects and sends nothing for more than 30 s is closed; one
            // waiting a minute for a busy window's answer is not.
            if (!connection.answered && now - connection.lastActivity > kIdleConnectionLimit)
                close = true;
            if (close)
                finished.push_back(fds[i].fd);
        }
        // Erasing after the scan keeps the reference above valid during the loop.
        for (int fd : finished)
            m_connections.erase(fd);
    }
    flushOnExit();
}

// Runs on the server thread after the loop exits, before stop() clears the connections.
void PeerServer::flushOnExit()
{
    // Answers that are ready still go out: a window that quits its process on a message
    // answers that message before the server stops.
    std::vector<std::pair<std::uint64_t, QByteArray>> replies;
    {
        std::lock_guard lock(m_repliesMutex);
        replies.swap(m_replies);
    }
    // A reply is placed only on a connection that has no output of its own pending.
    for (auto &[token, reply] : replies) {
        for (auto &[fd, connection] : m_connections) {
            if (connection.token == token && connection.output.isEmpty())
                connection.output = std::move(reply);
        }
    }
    for (auto &[fd, connection] : m_connections) {
        // A single non-blocking send per connection; whatever does not fit is not retried.
        if (!connection.output.isEmpty()) [[maybe_unused]]
            const auto sent =
                ::send(fd, connection.output.constData(),
                       static_cast<std::size_t>(connection.output.size()), MSG_NOSIGNAL);
    }
}

// Owns the process's single server, if any. The mutex serialises publishedWindowsChanged.
// lastError remembers the last start failure, so an unchanged failure is logged once.
struct ServerHolder
{
    std::mutex mutex;
    std::shared_ptr<PeerServer> server;
    QString lastError;

    // Stops and joins the server thread at static destruction, even if a callback still holds a
    // reference to the server.
    ~ServerHolder()
    {
        if (server)
            server->stop();
    }
};

// A function-local static, initialised on first use in a thread-safe way.
ServerHolder &holder()
{
    static ServerHolder instance;
    return instance;
}

// Dead means nothing listens at the path (refused or missing), which lets the caller remove a
// stale socket. Failed covers every other error, including a socket owned by another user.
enum class ConnectResult
{
    Connected,
    Dead,
    Failed
};

ConnectResult connectTo(const QString &endpoint, SteadyClock::time_point deadline,
                        FileDescriptor &fd)
{
    sockaddr_un address{};
    if (!fillAddress(endpoint, address))
        return ConnectResult::Failed;
    fd = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return ConnectResult::Failed;
    // On a non-blocking Unix socket, EAGAIN here means the listener's backlog is full.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == ECONNREFUSED || errno == ENOENT)
            return ConnectResult::Dead;
        if (errno != EAGAIN && errno != EINPROGRESS)
            return ConnectResult::Failed;
        // The peer's queue of new connections is full: wait for room.
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - SteadyClock::now()).count();
        pollfd pfd{fd.get(), POLLOUT, 0};
        if (left <= 0 || ::poll(&pfd, 1, static_cast<int>(left)) <= 0)
            return ConnectResult::Failed;
        int error = 0;
        socklen_t length = sizeof error;
        // If getsockopt itself fails, error stays 0 and the result is Failed.
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return error == ECONNREFUSED ? ConnectResult::Dead : ConnectResult::Failed;
    }
    // Checked on our side too, so a socket in the folder that was bound by another uid is never
    // talked to.
    if (!peerIsSameUser(fd.get())) {
        qCWarning(lcWindow) << "window socket" << endpoint << "belongs to another user";
        return ConnectResult::Failed;
    }
    return ConnectResult::Connected;
}

// Clamped to 0 once the deadline has passed; callers treat 0 as expired and do not poll.
int millisecondsLeft(SteadyClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<Milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One deadline covers connecting, sending and receiving. Example: with a 2000 ms timeout and a
// connect taking 1500 ms, 500 ms remain for the rest. Any failure returns an answer with `reached`
// still false.
PeerAnswer exchange(const QString &endpoint, std::int64_t processId, const Request &request,
                    Milliseconds timeout, ConnectResult *connectResult)
{
    PeerAnswer answer;
    const auto deadline = SteadyClock::now() + timeout;
    FileDescriptor fd;
    *connectResult = connectTo(endpoint, deadline, fd);
    if (*connectResult != ConnectResult::Connected)
        return answer;

    QByteArray output = encodeRequest(request);
    while (!output.isEmpty()) {
        pollfd pfd{fd.get(), POLLOUT, 0};
        const int left = millisecondsLeft(deadline);
        if (left == 0 || ::poll(&pfd, 1, left) <= 0)
            return answer;
        const auto sent = ::send(fd.get(), output.constData(),
                                 static_cast<std::size_t>(output.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EINTR)
            return answer;
        if (sent > 0)
            output.remove(0, static_cast<qsizetype>(sent));
    }
    QByteArray input;
    for (;;) {
        bool bad = false;
        // Tried before each poll. On the first pass the input is empty, so it only falls through
        // to reading.
        if (auto payload = takeFrame(input, &bad)) {
            answer.reached = decodeReply(*payload, endpoint, processId, answer);
            return answer;
        }
        if (bad)
            return answer;
        pollfd pfd{fd.get(), POLLIN, 0};
        const int left = millisecondsLeft(deadline);
        if (left == 0 || ::poll(&pfd, 1, left) <= 0)
            return answer;
        char buffer[4096];
        const auto got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        // End of stream before a complete frame counts as no answer.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return answer;
        if (got > 0)
            input.append(buffer, static_cast<qsizetype>(got));
    }
}

// Signal 0 only tests for existence. ESRCH means no such process; EPERM means it exists under
// another user, so it is not gone. Non-positive ids are excluded because kill treats them as
// process groups.
bool processIsGone(std::int64_t processId)
{
    return processId > 0 && ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

} // namespace

// An empty result signals failure; the text in `error` comes from the two directory helpers.
QString windowSocketDirectory(QString *error)
{
    const QString runtime = userRuntimeDirectory(error);
    if (runtime.isEmpty())
        return {};
    const QString path = runtime + QStringLiteral("/windows");
    if (!ensurePrivateDirectory(path, error))
        return {};
    return path;
}

// The connect result is discarded, so callers see only whether the peer was reached.
PeerAnswer askPeer(const QString &endpoint, std::int64_t processId, PeerOp op,
                   std::uint64_t windowId, const WindowMessage &message, Milliseconds timeout)
{
    ConnectResult connectResult = ConnectResult::Failed;
    return exchange(endpoint, processId, Request{op, windowId, message}, timeout, &connectResult);
}

std::vector<RemoteWindow> listPeerWindows(Milliseconds timeout)
{
    std::vector<RemoteWindow> windows;
    QString error;
    const QString directory = windowSocketDirectory(&error);
    if (directory.isEmpty()) {
        qCWarning(lcWindow) << "cannot list windows of other processes:" << error;
        return windows;
    }
    // Our own socket is skipped; this process's windows are listed by its own registry.
    const std::int64_t ownProcess = ::getpid();
    // QDir::System is needed because sockets are not regular files. Names sort as strings, so
    // 100.sock precedes 20.sock.
    const QFileInfoList entries = QDir(directory).entryInfoList(
        {QStringLiteral("*.sock")}, QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        bool numeric = false;
        // Example: 1234.sock gives 1234. A name that is not a plain number is ignored.
        const std::int64_t processId = entry.completeBaseName().toLongLong(&numeric);
        if (!numeric || processId == ownProcess)
            continue;
        ConnectResult connectResult = ConnectResult::Failed;
        PeerAnswer answer = exchange(entry.filePath(), processId, Request{PeerOp::List, 0, {}},
                                     timeout, &connectResult);
        // The file is removed only when nothing listens and the process is confirmed gone. A
        // refused connection from a live process keeps its socket.
        if (connectResult == ConnectResult::Dead && processIsGone(processId)) {
            ::unlink(QFile::encodeName(entry.filePath()).constData());
            continue;
        }
        if (!answer.reached)
            continue;
        for (auto &window : answer.windows)
            windows.push_back(std::move(window));
    }
    return windows;
}

void publishedWindowsChanged()
{
    // Decided and done under one lock, so that a window registering while the last one goes
    // never finds the server stopped behind its back.
    std::lock_guard lock(holder().mutex);
    // The server should run exactly while this process has at least one published window.
    const bool wanted = !publishedWindows().empty();
    if (wanted && !holder().server) {
        QString error;
        const QString directory = windowSocketDirectory(&error);
        auto server = std::make_shared<PeerServer>();
        // The socket is named after our process id, which peers read back as the window's process
        // id.
        if (!directory.isEmpty() &&
            server->listen(directory + QStringLiteral("/%1.sock").arg(::getpid()), &error)) {
            holder().server = std::move(server);
        } else {
            if (error != holder().lastError)
                qCWarning(lcWindow)
                    << "windows of this process cannot be reached from others:" << error;
            holder().lastError = error;
        }
    } else if (!wanted && holder().server) {
        // stop() joins the thread while the lock is still held, so a server starting concurrently
        // cannot clash with the socket path being unlinked.
        holder().server->stop();
        holder().server.reset();
    }
}

} // namespace vn::detail
