/*
 * Builds an isolated start-up environment. application() makes one offscreen QApplication for the
 * process, and each Sandbox points the runtime folder, both registry hives and the process spooler
 * into its temporary folder and installs a message box hook that records every text and answers
 * Ok. Tests then fill it through addPort, addQueue and addDriver, which write to that spooler and
 * registry. The destructor clears the hook, spooler and hives to none rather than to earlier
 * values, and restores only VN_RUNTIME_DIR.
 */
#include "toolbox/testsupport/StartupTestSupport.h"

#include "platform/Registry.h"
#include "resources/LanguageResources.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace vn::test::startup {

QApplication &application()
{
    // A QT_QPA_PLATFORM that is already set is honoured; otherwise offscreen lets the tests run
    // without a display.
    if (!QCoreApplication::instance()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because QApplication keeps references to them for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "vntoolboxapp_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing it down among the static objects at exit crashes.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

Sandbox::Sandbox()
    : m_oldRuntime(qgetenv("VN_RUNTIME_DIR"))
{
    application();
    // Without a temporary folder nothing is installed, isValid() stays false and m_spooler stays
    // null.
    if (!m_root.isValid())
        return;
    const QDir root(m_root.path());
    root.mkpath(QStringLiteral("run"));
    // The run folder is made owner-only: read, write and execute.
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VN_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("run"))));
    RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                  root.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg")));
    RegistryLocation::setHiveFile(RegistryHive::CurrentUser,
                                  root.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    m_spooler = std::make_unique<LocalSpooler>(root.filePath(QStringLiteral("spooler.json")));
    // From here on, in-process code that asks for the system spooler uses this sandbox's database.
    Spooler::setSystem(m_spooler.get());
    LanguageResources::setDriverName(QStringLiteral("Varnel C210 Color Laser PCL6"));
    LanguageResources::resetChoice();
    // Every box, Yes/No questions included, is answered Ok.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        m_messages << request.text;
        return MessageAnswer::Ok;
    });
    m_valid = true;
}

Sandbox::~Sandbox()
{
    setMessageBoxHook({});
    Spooler::setSystem(nullptr);
    RegistryLocation::setHiveFile(RegistryHive::LocalMachine, {});
    RegistryLocation::setHiveFile(RegistryHive::CurrentUser, {});
    LanguageResources::resetChoice();
    // The empty check treats an unset variable and one set to empty alike, so the latter ends up
    // unset.
    if (m_oldRuntime.isEmpty())
        qunsetenv("VN_RUNTIME_DIR");
    else
        qputenv("VN_RUNTIME_DIR", m_oldRuntime);
}

bool Sandbox::addPort(const QString &name, const QString &address)
{
    PortInfo port;
    port.portName = name;
    // With an address this is a standard TCP/IP port; without one, a local port that writes to a
    // file in the root, e.g. "LPT1" gives file:<root>/LPT1.prn.
    if (!address.isEmpty()) {
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.address = address;
    } else {
        port.monitorName = QStringLiteral("Local Port");
        port.deviceUri =
            QStringLiteral("file:") + QDir(m_root.path()).filePath(name + QStringLiteral(".prn"));
    }
    return m_spooler->addPort(port).ok();
}

bool Sandbox::addQueue(const QString &name, const QString &port, std::uint32_t attributes,
                       const QString &driver)
{
    PrinterQueueInfo queue;
    queue.printerName = name;
    queue.portName = port;
    queue.driverName = driver;
    queue.attributes = attributes;
    // The attributes are set again after adding, so the queue ends with exactly `attributes`
    // whatever addQueue stored; both steps must succeed.
    return m_spooler->addQueue(queue).ok() && m_spooler->setQueueAttributes(name, attributes).ok();
}

std::uint32_t Sandbox::attributes(const QString &queue)
{
    PrinterQueueInfo info;
    // All bits set stands for a queue the spooler does not know.
    return m_spooler->queueInfo(queue, info) ? info.attributes : 0xffffffffu;
}

bool Sandbox::addDriver(const QString &driver, const QString &model,
                        std::optional<std::uint32_t> langId, const QString &helpPath)
{
    RegistryKey key;
    // Failing to create the driver's key or to write PrinterModel returns false before the
    // optional values are tried.
    if (!RegistryKey::create(
            RegistryHive::LocalMachine,
            QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") + driver, {}, key) ||
        !key.writeString(QStringLiteral("PrinterModel"), model))
        return false;
    // LangID is written only when given; a failed write returns false.
    if (langId && !key.writeDword(QStringLiteral("LangID"), *langId))
        return false;
    // An empty helpPath writes no HELPPATH and counts as success.
    return helpPath.isEmpty() || key.writeString(QStringLiteral("HELPPATH"), helpPath).ok();
}

} // namespace vn::test::startup
