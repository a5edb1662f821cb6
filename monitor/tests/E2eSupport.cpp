/*
 * Starts, drives and stops the real processes the end-to-end tests need, and wraps the library's C
 * calls in small helpers. waitUntil pumps Qt events between checks, so queued signals and socket
 * replies are delivered while a test waits. SimulatedPrinter launches vnprintersim, reads its port
 * from the program's standard output, and later sends it commands over a local socket.
 * MonitorWorld::setUp sets the environment first, then starts the printer, and only then writes
 * the registry key and spooler entries, because the device URI needs the printer's port. The
 * monitor is found through the PID in its lock file, and it is stopped before the printer.
 * MessageSink keeps each message it receives in a list that a mutex guards.
 */
#include "monitor/tests/E2eSupport.h"

#include "monitor/libvnsrm/SrmWindow.h"
#include "monitor/tests/PrivateFolders.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace vn::test {

QString binDir()
{
    // An empty or unset VN_BIN_DIR falls back to the folder fixed at build time.
    const QString configured = qEnvironmentVariable("VN_BIN_DIR");
    return configured.isEmpty() ? QStringLiteral(VN_MONITOR_BIN_DIR) : configured;
}

namespace {

// Creates a QCoreApplication only when none exists yet. argc and argv are static because Qt keeps
// referring to them for as long as the application lives.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "vnmonitor_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    // Returns whichever instance exists, whether it was made here or earlier by the test program.
    return *QCoreApplication::instance();
}

} // namespace

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    application();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the deadline, so a condition that is already true succeeds
    // even with a zero timeout. Each round handles events for up to 20 ms and then sleeps 10 ms,
    // so a wait can run past `timeout` by about one round.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

SimulatedPrinter::~SimulatedPrinter()
{
    stop();
}

bool SimulatedPrinter::start(const QString &folder, QString *error, const QByteArray &scenario)
{
    // control() later connects to this socket path.
    m_controlPath = QDir(folder).filePath(QStringLiteral("printer.ctl"));
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QDir(binDir()).filePath(QStringLiteral("vnprintersim")));
    m_process->setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--control"), m_controlPath, QStringLiteral("--state"),
                             QDir(folder).filePath(QStringLiteral("printer.state"))});
    // An empty scenario adds no --scenario argument, and the simulator starts with its default
    // behaviour.
    if (!scenario.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("scenario.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(scenario) != scenario.size()) {
            *error = QStringLiteral("cannot write the scenario");
            return false;
        }
        m_process->setArguments(m_process->arguments()
                                << QStringLiteral("--scenario") << file.fileName());
    }
    // Only standard output is read for the startup handshake; the simulator's standard error goes
    // straight to the test's own.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start();
    if (!m_process->waitForStarted(10000)) {
        *error = QStringLiteral("vnprintersim does not start: ") + m_process->errorString();
        return false;
    }
    QByteArray output;
    // Output is gathered over several reads because a line can arrive in pieces. The loop stops
    // once "control on" appears, and the control socket is then taken to be ready.
    while (!output.contains("control on")) {
        if (!m_process->waitForReadyRead(10000)) {
            *error = QStringLiteral("vnprintersim said nothing: ") + QString::fromUtf8(output);
            return false;
        }
        output += m_process->readAllStandardOutput();
    }
    const qsizetype at = output.indexOf("listening on ");
    const qsizetype end = output.indexOf('\n', at);
    const QByteArray endpoint = output.mid(at + 13, end - at - 13);
    m_port = endpoint.mid(endpoint.lastIndexOf(':') + 1).toInt();
    // A missing or unparsable port becomes 0 and is reported together with everything the
    // simulator printed.
    if (m_port <= 0) {
        *error = QStringLiteral("no port in ") + QString::fromUtf8(output);
        return false;
    }
    return true;
}

void SimulatedPrinter::stop()
{
    // Asks the process to terminate and waits 5 s, then kills it and waits 5 s more. The reset
    // lets a second call, from the destructor or from MonitorWorld, find nothing to stop.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// Sends one line and expects "ok N" followed by exactly N reply lines. Any other first line, a
// failed connection, or a 5 s stall on any line gives nullopt.
std::optional<QStringList> SimulatedPrinter::control(const QString &command)
{
    QLocalSocket socket;
    socket.connectToServer(m_controlPath);
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    socket.write(command.toUtf8() + '\n');
    socket.waitForBytesWritten(5000);
    // Waits until a whole line is buffered and returns it without its surrounding whitespace.
    const auto line = [&socket]() -> std::optional<QByteArray> {
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(5000))
                return std::nullopt;
        }
        return socket.readLine().trimmed();
    };
    const auto head = line();
    if (!head || !head->startsWith("ok "))
        return std::nullopt;
    QStringList lines;
    // "ok 2" reads two more lines. "ok 0", or a count that does not parse, gives an empty list.
    for (int i = head->mid(3).toInt(); i > 0; --i) {
        const auto next = line();
        if (!next)
            return std::nullopt;
        lines << QString::fromUtf8(*next);
    }
    return lines;
}

MessageSink::MessageSink()
{
    application();
    // The callback appends each message under m_mutex and answers 0, so messages() and count() can
    // read the list safely at the same time.
    m_registration = registerWindow(
        this,
        [this](const WindowMessage &message) -> LResult {
            std::lock_guard lock(m_mutex);
            m_messages.push_back(message);
            return 0;
        },
        QStringLiteral("VNMonitorTestSink"));
}

MessageSink::~MessageSink()
{
    // Unregisters first, so the callback that captures `this` is not reached after the object is
    // gone.
    m_registration.unregister();
}

VnsrmWindow MessageSink::srmWindow() const
{
    return srmWindowOf(m_registration.handle());
}

std::vector<WindowMessage> MessageSink::messages() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, so the caller can iterate while more messages arrive.
    return m_messages;
}

int MessageSink::count(MessageId message) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto &m : m_messages)
        n += m.message == message ? 1 : 0;
    return n;
}

void MessageSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

MonitorWorld::MonitorWorld(int pollMs, QByteArray scenario)
    : m_pollMs(pollMs)
    , m_scenario(std::move(scenario))
{}

MonitorWorld::~MonitorWorld()
{
    // Stops the monitor before the printer, so the monitor's last polls still find the printer
    // running.
    killMonitor(SIGTERM);
    m_printer.stop();
}

bool MonitorWorld::setUp(QString *error)
{
    if (!m_root.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir root(m_root.path());
    usePrivateFolders(root);
    // These variables are set before any child process starts, so the simulator, and the monitor
    // the library launches later, inherit them.
    qputenv("VN_SPOOLER", "local");
    qputenv("VN_SPOOLER_DB", QFile::encodeName(root.filePath(QStringLiteral("spooler.json"))));
    qputenv("VN_MONITOR_POLL_MS", QByteArray::number(m_pollMs));
    // Exports the folder that was actually resolved, so child processes look for programs in the
    // same place.
    qputenv("VN_BIN_DIR", QFile::encodeName(binDir()));

    // The printer must be running before the port is written, because the device URI at the port
    // step uses its port.
    if (!m_printer.start(m_root.path(), error, m_scenario))
        return false;

    RegistryKey key;
    const QString driver = QString::fromLatin1(kDriver);
    if (!RegistryKey::create(
            RegistryHive::LocalMachine,
            QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") + driver, {}, key) ||
        !key.writeString(QStringLiteral("PrinterModel"), QStringLiteral("CL500"))) {
        *error = QStringLiteral("cannot write the registry");
        return false;
    }
    LocalSpooler spooler(root.filePath(QStringLiteral("spooler.json")));
    PortInfo port;
    port.portName = QStringLiteral("IP_127.0.0.1");
    port.monitorName = kStandardTcpIpMonitor.toString();
    port.address = QStringLiteral("127.0.0.1");
    port.deviceUri = QStringLiteral("socket://127.0.0.1:%1").arg(m_printer.port());
    PrinterQueueInfo queue;
    queue.printerName = QString::fromUtf16(kPrinter);
    queue.driverName = driver;
    queue.portName = port.portName;
    if (const auto status = spooler.addPort(port); !status) {
        *error = status.message;
        return false;
    }
    if (const auto status = spooler.addQueue(queue); !status) {
        *error = status.message;
        return false;
    }
    // A queue of another maker's driver is not monitored.
    PrinterQueueInfo other = queue;
    // Same port as the monitored queue, but a driver without a key, so it should be left out.
    other.printerName = QStringLiteral("Other Printer");
    other.driverName = QStringLiteral("Generic Text");
    if (const SpoolerStatus status = spooler.addQueue(other); !status) {
        *error = status.message;
        return false;
    }
    return true;
}

namespace {

// A process that ended but was not reaped yet counts as gone.
bool running(qint64 pid)
{
    // Signal 0 only checks that the process exists; nothing is delivered to it.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state field follows the command name's closing parenthesis. The last ")" is used because
    // the name itself can contain one. In "1234 (vnstatmon) Z …" the state is Z, so the process
    // counts as gone.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

} // namespace

qint64 MonitorWorld::monitorPid() const
{
    QFile lock(QDir(m_root.path()).filePath(QStringLiteral("run/vnstatmon.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    // An unreadable lock file, a PID that does not parse, or a dead process all give 0.
    const qint64 pid = lock.readAll().trimmed().toLongLong();
    return running(pid) ? pid : 0;
}

void MonitorWorld::killMonitor(int signal)
{
    const qint64 pid = monitorPid();
    // Does nothing when no monitor runs. Otherwise it waits up to 5 s for the process to end and
    // ignores whether it did.
    if (pid <= 0)
        return;
    ::kill(static_cast<pid_t>(pid), signal);
    waitUntil([pid] { return !running(pid); }, std::chrono::milliseconds(5000));
}

VNSRM_HANDLE open(const char16_t *printer, std::uint32_t mode)
{
    VNSRM_HANDLE handle = nullptr;
    // Any result other than VNSRM_OK becomes nullptr; the call's reason can then be read with
    // lastError().
    if (OpenManagerExW(printer, 0, mode, &handle) != VNSRM_OK)
        return nullptr;
    return handle;
}

std::vector<char> read(VNSRM_HANDLE manager, const char16_t *item, std::int32_t *result)
{
    std::uint32_t size = 0;
    // The first call only asks for the size. Bytes are allocated only when the library answers
    // VNSRM_BUFFER_TOO_SMALL, and a failed second call leaves the vector empty.
    std::int32_t code = GetPrinterStatusW(manager, item, nullptr, 0, &size);
    std::vector<char> bytes;
    if (code == VNSRM_BUFFER_TOO_SMALL) {
        bytes.resize(size);
        code = GetPrinterStatusW(manager, item, bytes.data(), size, &size);
        bytes.resize(code == VNSRM_OK ? size : 0);
    }
    if (result)
        *result = code;
    return bytes;
}

std::uint32_t word(const std::vector<char> &bytes, int index)
{
    std::uint32_t value = 0;
    // Index 2 needs at least 12 bytes and copies bytes 8 to 11 in the host's byte order. A shorter
    // buffer gives 0.
    if (bytes.size() >= std::size_t(index + 1) * 4)
        std::memcpy(&value, bytes.data() + index * 4, 4);
    return value;
}

std::string lastError()
{
    // The buffer starts zeroed, so it is still a terminated string if nothing is written. The size
    // the library reports as needed is ignored.
    char16_t buffer[512] = {};
    std::uint32_t needed = 0;
    GetLastManagerErrorW(buffer, 512, &needed);
    return QString::fromUtf16(buffer).toStdString();
}

} // namespace vn::test
