/*
 * Builds a private printing world for end-to-end tests. ToolBoxWorld::setUp points private
 * folders, the local spooler database, the poll interval and the binary folders at a temporary
 * root through environment variables, writes the status monitor's registry keys and installs a
 * LocalSpooler on that database as the process spooler. start and addPrinter then run a
 * SimulatedPrinter per printer, register its driver, port and queue, and wait until the status
 * monitor reports complete data. Most spooler helpers open a fresh LocalSpooler on the same file
 * per call. The destructor stops started tool box processes and the monitor named in the lock
 * file, drops the printers and uninstalls the spooler.
 */
#include "toolbox/testsupport/ToolBoxE2eSupport.h"

#include "monitor/tests/PrivateFolders.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/app/ToolBoxApp.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vn::test {

namespace {

const QString kStatusMonitorKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor");

// Each driver's key lies under Printers of the status monitor key.
QString driverKey(const QString &driverName)
{
    return kStatusMonitorKey + QStringLiteral("\\Printers\\") + driverName;
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool processRunning(qint64 pid)
{
    // Signal 0 only checks that the pid exists and can be signalled; a zombie still passes, so the
    // state letter in /proc/<pid>/stat is read too.
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter sits two characters after the last ')', which is used because the command
    // name may itself hold parentheses; 'Z' counts as gone, and a line without ')' counts as
    // running.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

} // namespace

QApplication &toolBoxApplication()
{
    // An instance made elsewhere is returned as it is.
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vntoolbox_e2e_tests";
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static char *argv[] = {name, nullptr};
    // Never destroyed: tearing it down among the static objects at exit crashes.
    return *new QApplication(argc, argv);
}

ToolBoxWorld::ToolBoxWorld()
    : ToolBoxWorld(WorldOptions{})
{}

ToolBoxWorld::ToolBoxWorld(WorldOptions options)
    : m_options(std::move(options))
{
    toolBoxApplication();
}

ToolBoxWorld::~ToolBoxWorld()
{
    // Each running tool box gets terminate() and up to 5 s to end, then kill() and another 5 s.
    for (auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    m_processes.clear();
    // The monitor is stopped after the tool boxes and before the simulated printers are released.
    stopMonitor();
    m_printers.clear();
    // The spooler is uninstalled only when setUp installed it, so a world that never set up leaves
    // the process spooler as it was.
    if (m_setUp) {
        Spooler::setSystem(nullptr);
        m_systemSpooler.reset();
    }
}

bool ToolBoxWorld::setUp(QString *error)
{
    // A successful setup makes later calls no-ops; a failure leaves m_setUp false, so the next
    // call tries again.
    if (m_setUp)
        return true;
    if (!m_root.isValid())
        return fail(error, QStringLiteral("no temporary folder"));
    const QDir root(m_root.path());
    // These environment variables are process-wide: processes started later, such as the tool box,
    // inherit them, and a second world overwrites them.
    usePrivateFolders(root);
    qputenv("VN_SPOOLER", "local");
    qputenv("VN_SPOOLER_DB", QFile::encodeName(spoolerDatabase()));
    qputenv("VN_MONITOR_POLL_MS", QByteArray::number(m_options.pollMs));
    qputenv("VN_BIN_DIR", QFile::encodeName(binDir()));
    qputenv("VN_SRM_DIR", QFile::encodeName(binDir()));

    RegistryKey key;
    if (const RegistryStatus status = RegistryKey::create(
            RegistryHive::LocalMachine, kStatusMonitorKey + QStringLiteral("\\Printers"), {}, key);
        !status)
        return fail(error, QStringLiteral("cannot write the registry: ") + status.message);
    // key is reopened on the status monitor key itself for the optional global LangID and DIRPATH.
    if (!RegistryKey::create(RegistryHive::LocalMachine, kStatusMonitorKey, {}, key))
        return fail(error, QStringLiteral("cannot write the registry"));
    if (m_options.globalLangId)
        key.writeDword(QStringLiteral("LangID"), *m_options.globalLangId);
    if (!m_options.dirPath.isEmpty())
        key.writeString(QStringLiteral("DIRPATH"), m_options.dirPath);

    // In-process code asks Spooler::system(), which would otherwise stay with the database of
    // the first world of the process.
    m_systemSpooler = std::make_unique<LocalSpooler>(spoolerDatabase());
    Spooler::setSystem(m_systemSpooler.get());
    LanguageResources::resetChoice();
    m_setUp = true;
    return true;
}

bool ToolBoxWorld::start(QString *error, const PrinterSetup &printer)
{
    if (!setUp(error))
        return false;
    // A negative index means addPrinter already filled `error`.
    const int index = addPrinter(printer, error);
    if (index < 0)
        return false;
    if (!waitForMonitor(queueName(index)))
        return fail(error, QStringLiteral("the status monitor has no complete data about ") +
                               queueName(index));
    return true;
}

int ToolBoxWorld::addPrinter(const PrinterSetup &printer, QString *error)
{
    if (!setUp(error))
        return -1;
    // The index is the number of earlier setups, so the first printer gets 0 and folder printer0;
    // a failure later returns -1 without recording anything, and the next call reuses that index
    // and folder.
    const int index = int(m_setups.size());
    const QString folder = QDir(m_root.path()).filePath(QStringLiteral("printer%1").arg(index));
    QDir().mkpath(folder);
    auto simulator = std::make_unique<SimulatedPrinter>();
    if (!simulator->start(folder, error, printer.scenario))
        return -1;

    PrinterSetup setup = printer;
    if (setup.portName.isEmpty())
        setup.portName = QStringLiteral("IP_127.0.0.1_%1").arg(simulator->port());
    if (setup.portAddress.isEmpty())
        setup.portAddress = QStringLiteral("127.0.0.1");

    // The driver's key is written only when asked; LangID and HELPPATH are optional extras.
    if (setup.registerDriver) {
        RegistryKey key;
        if (!RegistryKey::create(RegistryHive::LocalMachine, driverKey(setup.driverName), {},
                                 key) ||
            !key.writeString(QStringLiteral("PrinterModel"), setup.model)) {
            fail(error, QStringLiteral("cannot write the driver's key"));
            return -1;
        }
        if (setup.langId)
            key.writeDword(QStringLiteral("LangID"), *setup.langId);
        if (!setup.helpPath.isEmpty())
            key.writeString(QStringLiteral("HELPPATH"), setup.helpPath);
    }

    PortInfo port;
    port.portName = setup.portName;
    port.monitorName = kStandardTcpIpMonitor.toString();
    port.address = setup.portAddress;
    // Whatever portAddress says, the device URI always points at the simulator on the local host.
    port.deviceUri = QStringLiteral("socket://127.0.0.1:%1").arg(simulator->port());
    if (!addPort(port, error))
        return -1;
    if (!addQueue(setup.queueName, setup.driverName, setup.portName, setup.attributes, error))
        return -1;

    // Setup and simulator are pushed together, so setup(i) and printer(i) describe the same
    // printer.
    m_setups.push_back(setup);
    m_printers.push_back(std::move(simulator));
    return index;
}

bool ToolBoxWorld::addPort(const PortInfo &port, QString *error)
{
    // A fresh LocalSpooler on the world's database, separate from the installed process spooler.
    LocalSpooler spooler(spoolerDatabase());
    if (const SpoolerStatus status = spooler.addPort(port); !status)
        return fail(error,
                    QStringLiteral("cannot add port %1: %2").arg(port.portName, status.message));
    return true;
}

bool ToolBoxWorld::addQueue(const QString &queueName, const QString &driverName,
                            const QString &portName, std::uint32_t attributes, QString *error)
{
    LocalSpooler spooler(spoolerDatabase());
    PrinterQueueInfo queue;
    queue.printerName = queueName;
    queue.driverName = driverName;
    queue.portName = portName;
    queue.attributes = attributes;
    if (const SpoolerStatus status = spooler.addQueue(queue); !status)
        return fail(error,
                    QStringLiteral("cannot add queue %1: %2").arg(queueName, status.message));
    // The queue's attributes as asked, whatever the database starts a queue with.
    return setQueueAttributes(queueName, attributes) ||
           fail(error, QStringLiteral("cannot set the attributes of ") + queueName);
}

bool ToolBoxWorld::removeQueue(const QString &queueName)
{
    LocalSpooler spooler(spoolerDatabase());
    return spooler.removeQueue(queueName).ok();
}

bool ToolBoxWorld::setDriverValue(const QString &driverName, const QString &name,
                                  const QString &value)
{
    RegistryKey key;
    if (!RegistryKey::create(RegistryHive::LocalMachine, driverKey(driverName), {}, key))
        return false;
    // An empty value deletes the named value instead of writing an empty string.
    return value.isEmpty() ? key.deleteValue(name).ok() : key.writeString(name, value).ok();
}

std::optional<std::uint32_t> ToolBoxWorld::queueAttributes(const QString &queueName) const
{
    LocalSpooler spooler(spoolerDatabase());
    PrinterQueueInfo info;
    if (!spooler.queueInfo(queueName, info))
        return std::nullopt;
    return info.attributes;
}

bool ToolBoxWorld::setQueueAttributes(const QString &queueName, std::uint32_t attributes)
{
    LocalSpooler spooler(spoolerDatabase());
    return spooler.setQueueAttributes(queueName, attributes).ok();
}

bool ToolBoxWorld::setWorkOffline(const QString &queueName, bool offline)
{
    const auto attributes = queueAttributes(queueName);
    if (!attributes)
        return false;
    // Only the WorkOffline bit changes; an unknown queue gives false.
    return setQueueAttributes(queueName, offline ? (*attributes | PrinterAttribute::WorkOffline)
                                                 : (*attributes & ~PrinterAttribute::WorkOffline));
}

SimulatedPrinter &ToolBoxWorld::printer(int index)
{
    // at() throws std::out_of_range for an index that addPrinter never returned.
    return *m_printers.at(std::size_t(index));
}

const PrinterSetup &ToolBoxWorld::setup(int index) const
{
    return m_setups.at(std::size_t(index));
}

bool ToolBoxWorld::waitForMonitor(const QString &queueName, std::chrono::milliseconds timeout)
{
    StatusManagerLink link;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Open is retried every 100 ms; what is left of the timeout then bounds the status wait, and a
    // negative remainder still gives the condition one check.
    while (link.Open(queueName) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(100);
    }
    return waitUntil(
        [&link] {
            std::uint32_t ext = 0;
            std::uint32_t got = 0;
            // Complete data means a PrinterExtStatus read of at least 4 bytes whose low three bits
            // are all set: 0x7 or 0xF pass, 0x3 does not.
            return link.GetPrinterStatusW(QStringLiteral("PrinterExtStatus"), &ext, 4, &got) == 0 &&
                   got >= 4 && (ext & 0x7) == 0x7;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                              std::chrono::steady_clock::now()));
}

qint64 ToolBoxWorld::monitorPid() const
{
    // The pid comes from run/vnstatmon.lock in the root; a missing file, unparsable text (read as
    // 0) or a dead process gives 0.
    QFile lock(QDir(m_root.path()).filePath(QStringLiteral("run/vnstatmon.lock")));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = lock.readAll().trimmed().toLongLong();
    return processRunning(pid) ? pid : 0;
}

void ToolBoxWorld::stopMonitor()
{
    const qint64 pid = monitorPid();
    // SIGTERM first, then SIGKILL if the process is still alive after 5 s.
    if (pid <= 0)
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!waitUntil([pid] { return !processRunning(pid); }, 5s))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

QString ToolBoxWorld::spoolerDatabase() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("spooler.json"));
}

std::unique_ptr<LocalSpooler> ToolBoxWorld::spooler() const
{
    // A new LocalSpooler on the world's database per call, owned by the caller.
    return std::make_unique<LocalSpooler>(spoolerDatabase());
}

QString ToolBoxWorld::toolBoxProgram() const
{
    return QDir(binDir()).filePath(QStringLiteral("vntoolbox"));
}

QProcess *ToolBoxWorld::startToolBox(const QStringList &arguments, const QProcessEnvironment &extra)
{
    auto process = std::make_unique<QProcess>();
    // The child gets this process's environment, including the variables setUp put there,
    // offscreen when no platform is set, and `extra` on top, replacing same-named variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    process->setProcessEnvironment(environment);
    process->setProgram(toolBoxProgram());
    process->setArguments(arguments);
    // The child's stderr goes straight to this process's stderr; its stdout stays readable through
    // the QProcess.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    // The world keeps ownership; the returned pointer is valid until the world is destroyed, which
    // also stops the process.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

std::optional<ToolBoxStartInfo> ToolBoxWorld::startInfo(const QString &queueName) const
{
    ServedPrinter printer;
    auto spooler = this->spooler();
    // A queue the lookup does not serve gives no start info.
    if (!lookUpServedPrinter(queueName, printer, *spooler))
        return std::nullopt;
    // The driver name is set process-wide before LanguageResources() is built for the help path
    // below.
    LanguageResources::setDriverName(printer.driverName);
    ToolBoxStartInfo info;
    info.printerName = printer.printerName;
    info.portAddress = printer.port.addressText;
    info.portKind = printer.port.kind;
    info.helpPath = helpFilePath(printer.driverName, LanguageResources().Language());
    return info;
}

std::unique_ptr<ToolBoxDialog> openToolBoxDialog(const ToolBoxWorld &world,
                                                 const QString &queueName, int firstTab,
                                                 int firstFunction)
{
    std::optional<ToolBoxStartInfo> info = world.startInfo(queueName);
    if (!info)
        return nullptr;
    info->firstTab = firstTab;
    info->firstFunction = firstFunction;
    // Null when the queue has no start info; otherwise the dialog is shown and owned by the
    // caller.
    auto dialog = std::make_unique<ToolBoxDialog>(*info);
    dialog->show();
    return dialog;
}

} // namespace vn::test
