#pragma once

#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/Scheduler.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <list>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTcpServer;

namespace vn::printersim {

class Printer;
class StateFile;

// The printer on the network: one print channel on a TCP port, as a raw "9100" port has it.
// The first connection is served; later ones are accepted and wait in arrival order, unread
// and unanswered, until the connections before them have closed (beyond kMaxWaiting, further
// clients wait unaccepted in the system's listen queue). While others wait, the served connection
// is closed when it stays idle for the printer's job time-out (TIMEOUT, or 300 s when it is 0).
// During a restart every connection is closed and new ones are closed as soon as they arrive.
//
// The control channel is a local (Unix domain) socket, readable by the owner only.
class PrinterServer
{
public:
    static constexpr int kMaxWaiting = 8;
    static constexpr qint64 kMaxPendingOutput = 8 * 1024 * 1024;
    static constexpr qint64 kMaxControlLine = 64 * 1024;

    PrinterServer(Printer &printer, Scheduler &scheduler);
    ~PrinterServer();
    PrinterServer(const PrinterServer &) = delete;
    PrinterServer &operator=(const PrinterServer &) = delete;

    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port, QString *error);
    QHostAddress address() const;
    quint16 port() const;

    // Listens for control clients at `path`. A stale socket there is replaced; any other file
    // is an error.
    [[nodiscard]] bool listenControl(const QString &path, QString *error);
    QString controlPath() const;
    ControlInterpreter &control() { return m_control; }

    // Saves the printer's persistent state after every change (at most once per event).
    void setStateFile(StateFile *stateFile);
    // Writes every job that carried print data to `folder` as job-<id>.prn.
    void setRecordFolder(const QString &folder);

    // Called after a control client asked for "shutdown".
    std::function<void()> onShutdown;

    int connectionCount() const { return static_cast<int>(m_connections.size()); }

private:
    class Connection;
    class ControlClient;

    void accept();
    void activateFront();
    void release(Connection *connection);
    void dropAll();
    void armIdle();
    void idleExpired();
    Milliseconds idleTimeout() const;
    void saveSoon();

    Printer &m_printer;
    Scheduler &m_scheduler;
    ControlInterpreter m_control;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QLocalServer> m_controlServer;
    std::list<std::unique_ptr<Connection>> m_connections; // the front one is served
    std::list<std::unique_ptr<ControlClient>> m_controlClients;
    Scheduler::TaskId m_idleTask = 0;
    Scheduler::TaskId m_saveTask = 0;
    StateFile *m_stateFile = nullptr;
    QString m_recordFolder;
};

} // namespace vn::printersim
