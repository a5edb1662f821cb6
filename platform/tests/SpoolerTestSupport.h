/*
 * Shared helpers for the spooler tests: a printer on a loopback port that records each
 * connection's bytes as one document, a loopback port nothing listens on, a payload that holds
 * every byte value, and finding and running the programs built beside the tests. RawPrinter::start
 * must succeed before port, uri or the waits mean anything; its worker thread accepts one
 * connection at a time and hands finished documents to test threads under a mutex, signalling a
 * condition variable. Stopping writes a byte to a pipe that the worker polls next to its sockets,
 * so both the accept wait and the read wait end promptly.
 */
#pragma once

// What the spooler tests share: a printer stand-in that records raw documents, and running the
// programs built next to the tests.

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vn::spoolertest {

// A raw-socket printer on 127.0.0.1: accepts connections one after the other and records
// everything each one brings until the sender closes it.
class RawPrinter
{
public:
    RawPrinter() = default;
    // Stopping here joins the worker thread, since destroying a joinable std::thread would
    // terminate the program.
    ~RawPrinter() { stop(); }
    // Copying is deleted because the object owns descriptors and a thread that captures this.
    RawPrinter(const RawPrinter &) = delete;
    RawPrinter &operator=(const RawPrinter &) = delete;

    // Called on the printer's thread when a connection was accepted, before anything is read.
    void setOnConnection(std::function<void()> callback) { m_onConnection = std::move(callback); }

    // Listens on a free port; false with the reason when that fails.
    bool start(QString *error = nullptr)
    {
        // SOCK_CLOEXEC keeps the listener out of the programs the tests start.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname reads back into address.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        // If socket failed, the negative descriptor short-circuits the rest, and errno still holds
        // the reason for whichever call failed; anything opened is closed later by stop.
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_port = ntohs(address.sin_port);
        // The thread starts only after the pipe exists, because run polls its read end.
        m_thread = std::thread([this] { run(); });
        return true;
    }

    void stop()
    {
        // A thread exists only after a successful start; one byte on the pipe wakes run's poll in
        // either its accept wait or its read wait.
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &byte, 1);
            m_thread.join();
        }
        // Each descriptor is reset to -1 so a second stop, such as the destructor after an
        // explicit call, closes nothing twice.
        for (int *fd : {&m_listener, &m_stopPipe[0], &m_stopPipe[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    // Stays 0 until start succeeds.
    int port() const { return m_port; }
    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_port); }

    // Waits (real time) until `count` documents have arrived.
    bool waitForDocuments(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers documents that arrived before the wait began and spurious wakeups;
        // false means the timeout passed first.
        return m_arrived.wait_for(lock, timeout, [&] { return m_documents.size() >= count; });
    }
    QList<QByteArray> documents() const
    {
        std::lock_guard lock(m_mutex);
        // A copy taken under the lock, so callers can read it while the worker keeps appending.
        return m_documents;
    }
    // Counted on accept, so connections that sent nothing count too.
    int connections() const { return m_connections.load(); }

private:
    // The stop byte is never read, so once written the pipe stays readable; a zero timeout makes
    // this check return at once.
    bool stopRequested()
    {
        pollfd entry{m_stopPipe[0], POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }

    void run()
    {
        for (;;) {
            pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            // EINTR falls through with no revents and loops; any other poll error ends the thread.
            if (::poll(entries, 2, -1) < 0 && errno != EINTR)
                return;
            // A stop request wins over a pending connection.
            if (entries[1].revents)
                return;
            if (!(entries[0].revents & POLLIN))
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++m_connections;
            // Runs before the first read, so a blocking callback holds the sender's data unread.
            if (m_onConnection)
                m_onConnection();
            QByteArray data;
            char buffer[65536];
            for (;;) {
                pollfd entry[2] = {{connection, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
                if (::poll(entry, 2, -1) < 0 && errno != EINTR)
                    break;
                // Stopping mid-connection still records what was read so far as a document.
                if (entry[1].revents)
                    break;
                // 0 means the sender closed; a negative result other than EINTR also ends the
                // document.
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got > 0)
                    data.append(buffer, got);
                else if (got == 0 || errno != EINTR)
                    break;
            }
            ::close(connection);
            {
                std::lock_guard lock(m_mutex);
                m_documents.append(data);
            }
            // Notified after the lock is released, so woken waiters can take it at once.
            m_arrived.notify_all();
            // Catches a stop that came after the sender closed, before polling for the next
            // connection.
            if (stopRequested())
                return;
        }
    }

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    std::function<void()> m_onConnection;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    QList<QByteArray> m_documents;
    // Atomic because tests read it without taking the mutex.
    std::atomic<int> m_connections{0};
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
inline int closedPort()
{
    // Binding to port 0 gets a free port; closing the socket leaves that port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Every byte value, several times over, so that nothing may be altered on the way.
inline QByteArray everyByte(int rounds = 300)
{
    QByteArray data;
    // Each round starts one value later and wraps at 256: round 1 runs 1 to 255 then 0, and 300
    // rounds make 76,800 bytes.
    for (int round = 0; round < rounds; ++round) {
        for (int value = 0; value < 256; ++value)
            data.append(char((value + round) & 0xFF));
    }
    return data;
}

// A program built next to the tests: VN_BIN_DIR, else the folder of this test binary.
inline QString program(const QString &name)
{
    QString folder = qEnvironmentVariable("VN_BIN_DIR");
    // Falls back when the variable is unset or its folder lacks the program.
    if (folder.isEmpty() || !QFileInfo::exists(folder + u'/' + name))
        folder =
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return folder + u'/' + name;
}

struct ProgramRun
{
    // Remains -1 when the program did not start, timed out or crashed.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end, with an argument list.
inline ProgramRun
run(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun result;
    // After 10 s without starting, out stays empty and err holds QProcess's reason.
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString();
        return result;
    }
    // After 60 s the process is killed, given 5 s to end, and its output discarded.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = QStringLiteral("timed out");
        return result;
    }
    // A crash reports -1 rather than whatever exitCode holds.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

} // namespace vn::spoolertest
