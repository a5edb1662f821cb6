#pragma once

// A real vnprintersim process for the tests: started with an argument list in a temporary
// folder of its own, talked to over TCP and through vnprinterctl.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QTcpSocket;

namespace vn::printersim::testing {

// The folder of the built programs: VN_BIN_DIR, else the test's own folder.
QString binFolder();

class SimProcess
{
public:
    SimProcess();
    ~SimProcess();

    // Folder for the state file, the control socket, the registry and the record folder.
    QString folder() const { return m_folder.path(); }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QProcessEnvironment &environment() { return m_environment; }

    // Starts vnprintersim with `--listen 127.0.0.1:0 --control <folder>/ctl` and `extra`, and
    // reads the first lines. False (with output()) when it did not come up.
    bool start(const QStringList &extra = {});
    // Stops it with SIGTERM (graceful) or SIGKILL and waits.
    void stop(bool kill = false);
    bool running() const;
    int exitCode() const { return m_process ? m_process->exitCode() : -1; }
    QString output() const;

    quint16 port() const { return m_port; }
    QString controlPath() const { return path(QStringLiteral("ctl")); }

    // Sends `bytes` on a new connection and reads until `formFeeds` answer blocks arrived or
    // `timeoutMs` passed; the connection is closed at the end.
    QByteArray exchange(const QByteArray &bytes, int formFeeds, int timeoutMs = 5000) const;
    // Runs vnprinterctl with `arguments`; the exit code and standard output.
    int ctl(const QStringList &arguments, QByteArray *out = nullptr) const;

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QByteArray m_startOutput;
};

// Reads from `socket` until `formFeeds` form feeds arrived, the peer closed, or the time ran out.
QByteArray readBlocks(QTcpSocket &socket, int formFeeds, int timeoutMs);

} // namespace vn::printersim::testing
