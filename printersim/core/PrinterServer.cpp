/*
 * Serves the simulated printer over two channels: a TCP print channel and a local-socket control
 * channel. Print connections queue in m_connections in arrival order; only the front one gets a
 * PjlSession and is read, while the others stay unread with their read buffer capped, so TCP flow
 * control holds their senders back. When the front connection goes, release() activates the next
 * one, and the single idle timer (armIdle, idleExpired) closes the front one only while others
 * wait. Each control client sends newline-ended lines that ControlInterpreter executes; each reply
 * is "ok N" followed by N lines, or one "error:" line. The constructor hooks the printer so that a
 * restart drops every connection, a persistent change schedules a state save, and recorded jobs
 * with print data are written to the record folder.
 */
#include "printersim/core/PrinterServer.h"

#include "printersim/core/PjlSession.h"
#include "printersim/core/Printer.h"
#include "printersim/core/StateFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/stat.h>

Q_DECLARE_LOGGING_CATEGORY(lcPrinter)

namespace vn::printersim {

namespace {

// The largest read per call and also the read-buffer cap of each socket: a waiting connection
// buffers at most 64 KiB (65,536 bytes) before TCP stops its sender.
constexpr qint64 kReadChunk = 64 * 1024;
// How long a gracefully closed socket may still take to flush before it is aborted.
constexpr Milliseconds kCloseGrace{5000};

} // namespace

// ---- One connection of the print channel -------------------------------------------------------

class PrinterServer::Connection final : public PjlSession::Transport
{
public:
    // Built inactive, with no session: nothing is read or answered until activate().
    Connection(PrinterServer &server, QTcpSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {
        // Read no more than this until the connection is served, so that a waiting client is
        // held back by TCP as a real port would hold it.
        m_socket->setReadBufferSize(kReadChunk);
    }

    ~Connection() override
    {
        // The session goes first, while the socket it writes to still exists.
        m_session.reset();
        // Cutting every signal connection of the socket keeps the lambdas that hold this
        // connection's raw pointer from running after it is gone; deleteLater leaves the actual
        // deletion to the event loop.
        m_socket->disconnect();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
        m_socket->deleteLater();
    }

    QTcpSocket *socket() const { return m_socket; }
    PjlSession *session() const { return m_session.get(); }
    bool active() const { return m_session != nullptr; }
    bool peerClosed() const { return m_peerClosed; }
    void setPeerClosed() { m_peerClosed = true; }
    Milliseconds lastInput() const { return m_lastInput; }

    // The idle clock starts at activation, and read() at once feeds whatever the client sent while
    // it was waiting.
    void activate(Printer &printer)
    {
        m_session = std::make_unique<PjlSession>(printer, *this);
        m_lastInput = Clock::system().now();
        read();
    }

    // Does nothing while inactive. Each chunk refreshes m_lastInput, which idleExpired measures;
    // once the session has closed, the bytes that remain stay unread.
    void read()
    {
        if (!m_session)
            return;
        while (m_socket->bytesAvailable() > 0 && !m_session->closed()) {
            const QByteArray chunk = m_socket->read(kReadChunk);
            if (chunk.isEmpty())
                break;
            m_lastInput = Clock::system().now();
            m_session->feed(chunk);
        }
    }

    // Output to a socket that is no longer connected is dropped silently; more than
    // kMaxPendingOutput (8,388,608 bytes) still unsent aborts the socket.
    void write(const QByteArray &bytes) override
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(bytes);
        if (m_socket->bytesToWrite() > kMaxPendingOutput) {
            // The client does not read its answers: give up on it rather than grow without end.
            qCWarning(lcPrinter) << "connection closed: client does not read its answers";
            m_socket->abort();
        }
    }

    // disconnectFromHost closes only after the pending bytes are written; the QPointer turns null
    // if the socket is deleted first, so the delayed abort then does nothing.
    void close() override
    {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return;
        m_socket->disconnectFromHost();
        // A client that never reads keeps unwritten bytes pending: cut it after a grace time.
        QPointer<QTcpSocket> socket(m_socket);
        m_server.m_scheduler.after(kCloseGrace, [socket]() {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                socket->abort();
        });
    }

private:
    PrinterServer &m_server;
    QTcpSocket *m_socket;
    std::unique_ptr<PjlSession> m_session;
    bool m_peerClosed = false;
    // Time of the last chunk fed to the session, or of activation.
    Milliseconds m_lastInput{0};
};

// ---- One client of the control channel ---------------------------------------------------------

class PrinterServer::ControlClient
{
public:
    ControlClient(PrinterServer &server, QLocalSocket *socket)
        : m_server(server)
        , m_socket(socket)
    {}

    // The socket's signals are cut first so that the queued drop and readyRead lambdas never reach
    // a deleted client.
    ~ControlClient()
    {
        m_socket->disconnect();
        m_socket->abort();
        m_socket->deleteLater();
    }

    QLocalSocket *socket() const { return m_socket; }

    // False when the client is to be dropped.
    bool read()
    {
        // Bytes accumulate across calls; only complete lines are executed, and a partial line
        // waits for more.
        m_buffer += m_socket->readAll();
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0)
                break;
            QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // Blank lines get no reply at all, not even an error.
            if (line.trimmed().isEmpty())
                continue;
            const auto reply = m_server.m_control.execute(QString::fromUtf8(line));
            QByteArray out;
            if (reply.ok) {
                out = "ok " + QByteArray::number(reply.lines.size()) + '\n';
                // Newlines inside a reply line become spaces, so the count in the header stays
                // true: lines "a" and "b" give "ok 2\na\nb\n".
                for (QString text : reply.lines) {
                    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                    out += text.toUtf8() + '\n';
                }
            } else {
                // An error reply carries only its first line.
                QString message = reply.lines.value(0);
                message.replace(QLatin1Char('\n'), QLatin1Char(' '));
                out = "error: " + message.toUtf8() + '\n';
            }
            m_socket->write(out);
            m_socket->flush();
            // After a shutdown request the rest of the buffer is left unparsed.
            if (m_server.m_control.shutdownRequested() && m_server.onShutdown) {
                m_server.onShutdown();
                return true;
            }
        }
        // Checked after the complete lines are removed, so only an unterminated remainder longer
        // than 64 KiB drops the client.
        if (m_buffer.size() > kMaxControlLine) {
            m_socket->write("error: line too long\n");
            m_socket->flush();
            return false;
        }
        return true;
    }

private:
    PrinterServer &m_server;
    QLocalSocket *m_socket;
    QByteArray m_buffer;
};

// ---- The server ---------------------------------------------------------------------------------

PrinterServer::PrinterServer(Printer &printer, Scheduler &scheduler)
    : m_printer(printer)
    , m_scheduler(scheduler)
    , m_control(printer)
    , m_server(std::make_unique<QTcpServer>())
{
    // The server object is the context, so the connection ends with it.
    QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(),
                     [this]() { accept(); });
    m_printer.onRestart = [this]() { dropAll(); };
    m_printer.onPersistentChange = [this]() { saveSoon(); };
    // Only jobs that carried print data are written, and only when a folder is set; ids are
    // zero-padded to four digits, so id 7 gives job-0007.prn. QSaveFile replaces the target only
    // on a successful commit.
    m_printer.journal().onRecorded = [this](const RecordedJob &job) {
        if (m_recordFolder.isEmpty() || !job.printData)
            return;
        QSaveFile file(
            QDir(m_recordFolder)
                .filePath(QStringLiteral("job-%1.prn").arg(job.id, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(job.bytes) != job.bytes.size() ||
            !file.commit())
            qCWarning(lcPrinter) << "cannot record job" << job.id << "in" << m_recordFolder
                                 << file.errorString();
    };
}

// Tasks and printer callbacks that capture this are removed before the members go. Clearing the
// list aborts every socket, and the state is saved once more here because a pending save task was
// just cancelled.
PrinterServer::~PrinterServer()
{
    m_scheduler.cancel(m_idleTask);
    m_scheduler.cancel(m_saveTask);
    m_printer.onRestart = nullptr;
    m_printer.onPersistentChange = nullptr;
    m_printer.journal().onRecorded = nullptr;
    m_connections.clear();
    m_controlClients.clear();
    if (m_controlServer)
        m_controlServer->close();
    if (m_stateFile) {
        QString error;
        if (!m_stateFile->save(m_printer.model(), &error))
            qCWarning(lcPrinter).noquote() << "cannot save the printer state:" << error;
    }
}

bool PrinterServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

QHostAddress PrinterServer::address() const
{
    return m_server->serverAddress();
}

quint16 PrinterServer::port() const
{
    return m_server->serverPort();
}

// lstat does not follow symlinks, so a symlink at the path counts as "not a socket". A socket that
// answers within 200 ms belongs to a live server; one that does not is stale and is removed before
// listening.
bool PrinterServer::listenControl(const QString &path, QString *error)
{
    struct stat info
    {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            if (error)
                *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            if (error)
                *error = QStringLiteral("%1 is in use by another simulator").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    m_controlServer = std::make_unique<QLocalServer>();
    // Restricts the socket to the owning user.
    m_controlServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_controlServer->listen(path)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_controlServer->errorString());
        m_controlServer.reset();
        return false;
    }
    QObject::connect(
        m_controlServer.get(), &QLocalServer::newConnection, m_controlServer.get(), [this]() {
            while (QLocalSocket *socket = m_controlServer->nextPendingConnection()) {
                auto client = std::make_unique<ControlClient>(*this, socket);
                ControlClient *raw = client.get();
                m_controlClients.push_back(std::move(client));
                // Removal is queued so that a client is never destroyed inside its own readyRead
                // handler, while read() is still on the stack.
                const auto drop = [this, raw]() {
                    QMetaObject::invokeMethod(
                        m_controlServer.get(),
                        [this, raw]() {
                            m_controlClients.remove_if(
                                [raw](const auto &c) { return c.get() == raw; });
                        },
                        Qt::QueuedConnection);
                };
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [raw, drop]() {
                    if (!raw->read())
                        drop();
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, drop);
                // Bytes that arrived before readyRead was connected would otherwise wait for the
                // next signal.
                if (socket->bytesAvailable() > 0 && !raw->read())
                    drop();
            }
        });
    return true;
}

QString PrinterServer::controlPath() const
{
    // Empty when listenControl has not succeeded.
    return m_controlServer ? m_controlServer->fullServerName() : QString();
}

void PrinterServer::setStateFile(StateFile *stateFile)
{
    m_stateFile = stateFile;
}

void PrinterServer::setRecordFolder(const QString &folder)
{
    m_recordFolder = folder;
}

// Coalesces saves: while a task is pending, further changes add nothing, and the zero delay runs
// it after the current event, so many changes in one event give one save.
void PrinterServer::saveSoon()
{
    if (!m_stateFile || m_saveTask)
        return;
    m_saveTask = m_scheduler.after(Milliseconds::zero(), [this]() {
        // Cleared before saving, so a change made during the save schedules a new one.
        m_saveTask = 0;
        QString error;
        if (!m_stateFile->save(m_printer.model(), &error))
            qCWarning(lcPrinter).noquote() << "cannot save the printer state:" << error;
    });
}

void PrinterServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // While the printer restarts, a client sees its connection refused at once.
        if (!m_printer.available()) {
            // Restarting: like a port that refuses.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>(*this, socket);
        Connection *raw = connection.get();
        m_connections.push_back(std::move(connection));
        const auto releaseLater = [this, raw]() {
            QMetaObject::invokeMethod(
                m_server.get(), [this, raw]() { release(raw); }, Qt::QueuedConnection);
        };
        // A waiting connection ignores readyRead; its bytes stay in the capped socket buffer until
        // it is activated.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw]() {
            if (raw->active()) {
                raw->read();
                armIdle();
            }
        });
        // A waiting client that sent data and hung up stays queued; activateFront reads its data
        // and then releases it.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [raw, releaseLater]() {
            raw->setPeerClosed();
            // A waiting client that sent its job and hung up is still served.
            if (!raw->active() && raw->socket()->bytesAvailable() > 0)
                return;
            releaseLater();
        });
        if (m_connections.size() == 1)
            activateFront();
        // With 9 connections (one served, 8 waiting) the server stops accepting; release() resumes
        // it once the count is back to 8.
        if (m_connections.size() > std::size_t(kMaxWaiting)) {
            // Enough are waiting: later clients wait in the system's listen queue.
            m_server->pauseAccepting();
            break;
        }
    }
}

// Every path returns after at most one activation; the chain of connections whose clients already
// hung up moves on through release(), which calls this again.
void PrinterServer::activateFront()
{
    while (!m_connections.empty()) {
        Connection *front = m_connections.front().get();
        if (front->active())
            return;
        front->activate(m_printer);
        armIdle();
        // A connection whose peer has closed has just been read to the end by activate().
        if (!front->peerClosed())
            return;
        // It hung up while waiting: it has been read to the end, so it is done.
        release(front);
        return;
    }
}

void PrinterServer::release(Connection *connection)
{
    // A pointer that is no longer listed is ignored; this happens when a disconnect and an idle
    // release both queue the same connection.
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [connection](const auto &c) { return c.get() == connection; });
    if (found == m_connections.end())
        return;
    const bool wasFront = found == m_connections.begin();
    if (PjlSession *session = connection->session()) {
        // Takes the bytes still buffered before the session ends.
        connection->read(); // what arrived before the hang-up
        session->finish(RecordedJob::End::Disconnect);
    }
    m_connections.erase(found);
    // Only removing the served connection promotes the next.
    if (wasFront)
        activateFront();
    if (m_connections.size() <= std::size_t(kMaxWaiting))
        m_server->resumeAccepting();
}

// Sessions are finished with Restart before clearing; accepting resumes because accept() itself
// refuses clients while the printer is unavailable.
void PrinterServer::dropAll()
{
    for (const auto &connection : m_connections) {
        if (PjlSession *session = connection->session())
            session->finish(RecordedJob::End::Restart);
    }
    m_connections.clear(); // each connection aborts its socket
    m_server->resumeAccepting();
}

Milliseconds PrinterServer::idleTimeout() const
{
    // TIMEOUT is in seconds; 0, a negative or a non-numeric value gives 300 s. "90" gives 90,000
    // ms.
    const int seconds = m_printer.model().setting(QStringLiteral("TIMEOUT")).toInt();
    return Milliseconds(1000LL * (seconds > 0 ? seconds : 300));
}

void PrinterServer::armIdle()
{
    // One timer serves all connections, and it always measures the front one.
    if (m_idleTask || m_connections.empty())
        return;
    m_idleTask = m_scheduler.after(idleTimeout(), [this]() {
        m_idleTask = 0;
        idleExpired();
    });
}

void PrinterServer::idleExpired()
{
    if (m_connections.empty())
        return;
    Connection *front = m_connections.front().get();
    PjlSession *session = front->session();
    if (!session)
        return;
    const Milliseconds idle = Clock::system().now() - front->lastInput();
    const Milliseconds timeout = idleTimeout();
    // The timer may have been armed before the latest input: with a 300 s timeout and input 120 s
    // ago, it is re-armed for 180 s.
    if (idle < timeout) {
        m_idleTask = m_scheduler.after(timeout - idle, [this]() {
            m_idleTask = 0;
            idleExpired();
        });
        return;
    }
    // An open job ends with Timeout even when the connection itself stays.
    if (session->jobOpen())
        session->endJob(RecordedJob::End::Timeout);
    if (m_connections.size() > 1) {
        qCInfo(lcPrinter) << "closing an idle connection: another one is waiting";
        m_printer.logEvent(
            QStringLiteral("connection %1 closed after the job time-out").arg(session->id()));
        session->finish(RecordedJob::End::Timeout);
        release(front);
        return;
    }
    // Alone in the queue, an idle connection stays open, and the check repeats after a full
    // timeout.
    armIdle();
}

} // namespace vn::printersim
