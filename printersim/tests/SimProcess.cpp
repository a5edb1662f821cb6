/*
 * Runs a real vnprintersim for the tests. The constructor points the registry and runtime folders
 * into a private temporary folder. start() launches the program on a port the system chooses and
 * reads the startup lines to learn that port. exchange() then talks to it over TCP, and ctl() runs
 * vnprinterctl against the control socket. The environment built in the constructor is used both
 * for the simulator and for every vnprinterctl run, and stop() or the destructor ends the process.
 */
#include "SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>

namespace vn::printersim::testing {

QString binFolder()
{
    // VN_BIN_DIR is used only when it names a folder that actually holds vnprintersim; otherwise
    // the test binary's own folder is used.
    const QString fromEnvironment = qEnvironmentVariable("VN_BIN_DIR");
    if (!fromEnvironment.isEmpty() &&
        QFile::exists(QDir(fromEnvironment).filePath(QStringLiteral("vnprintersim"))))
        return fromEnvironment;
    return QCoreApplication::applicationDirPath();
}

SimProcess::SimProcess()
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    // Registry and runtime state live inside this object's temporary folder, so separate
    // SimProcess instances never share them.
    m_environment.insert(QStringLiteral("VN_REGISTRY_DIR"), path(QStringLiteral("registry")));
    m_environment.insert(QStringLiteral("VN_RUNTIME_DIR"), path(QStringLiteral("run")));
    m_environment.insert(QStringLiteral("VN_TIME_SCALE"), QStringLiteral("0.05"));
    QDir(folder()).mkpath(QStringLiteral("registry"));
    QDir(folder()).mkpath(QStringLiteral("run"));
}

SimProcess::~SimProcess()
{
    // Destruction kills with SIGKILL rather than waiting for a graceful stop.
    stop(true);
}

bool SimProcess::start(const QStringList &extra)
{
    // Each start makes a fresh QProcess; any earlier one is destroyed here.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_environment);
    // Standard output carries the startup lines read below, and standard error is left for
    // output().
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose; the real port comes from the first output line.
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                          QStringLiteral("--control"), controlPath()};
    arguments += extra;
    m_process->start(QDir(binFolder()).filePath(QStringLiteral("vnprintersim")), arguments);
    if (!m_process->waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(15000);
    static const QRegularExpression first(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    while (!deadline.hasExpired()) {
        if (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            m_startOutput += line + '\n';
            const auto match = first.match(QString::fromUtf8(line));
            if (match.hasMatch()) {
                m_port = static_cast<quint16>(match.captured(1).toUInt());
                // The control line follows at once.
                while (!m_process->canReadLine() && m_process->waitForReadyRead(5000)) {
                }
                // The following line is appended untrimmed; if it never arrives within the waits,
                // whatever is buffered is appended.
                m_startOutput += m_process->readLine();
                return m_port != 0;
            }
            continue;
        }
        // A process that exits before printing the line fails at once, instead of waiting out the
        // 15 s.
        if (m_process->state() == QProcess::NotRunning)
            return false;
        // Short waits make the loop recheck both the deadline and the process state.
        m_process->waitForReadyRead(200);
    }
    return false;
}

void SimProcess::stop(bool kill)
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process->processId()), kill ? SIGKILL : SIGTERM);
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool SimProcess::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

QString SimProcess::output() const
{
    QString text = QString::fromUtf8(m_startOutput);
    // Reading standard error drains it, so each call returns the startup lines plus only the error
    // output not read before.
    if (m_process)
        text += QString::fromUtf8(m_process->readAllStandardError());
    return text;
}

QByteArray readBlocks(QTcpSocket &socket, int formFeeds, int timeoutMs)
{
    QByteArray answer;
    QDeadlineTimer deadline(timeoutMs);
    while (answer.count('\f') < formFeeds && !deadline.hasExpired()) {
        // The remaining time is clamped to at least 1 ms; a failed wait means a timeout or a
        // closed peer, and it ends the loop with what has arrived.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
            break;
        answer += socket.readAll();
    }
    return answer;
}

QByteArray SimProcess::exchange(const QByteArray &bytes, int formFeeds, int timeoutMs) const
{
    QTcpSocket socket;
    // Every exchange opens its own connection; an empty result means it could not connect within 5
    // s.
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    const QByteArray answer = readBlocks(socket, formFeeds, timeoutMs);
    socket.disconnectFromHost();
    return answer;
}

int SimProcess::ctl(const QStringList &arguments, QByteArray *out) const
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(QDir(binFolder()).filePath(QStringLiteral("vnprinterctl")),
                  QStringList{QStringLiteral("--socket"), controlPath()} + arguments);
    // Returns -1 when vnprinterctl does not finish within 15 s.
    if (!process.waitForFinished(15000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitCode();
}

} // namespace vn::printersim::testing
