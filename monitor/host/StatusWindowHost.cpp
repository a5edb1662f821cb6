/*
 * Hosts the status-window library inside the monitor's QApplication. load() opens the library with
 * dlopen, resolves its four entry points into Exports, installs an application-wide event filter
 * and starts a timer that repeats discover(). discover() lists spooler queues whose driver is
 * registered under the Printers key and whose port can be monitored, makes one library window per
 * new printer in m_windows, and refreshes the tray menu when one was added. Key presses in those
 * windows are matched against each window's accelerator table and delivered as commands.
 * runWithStatusWindows runs the monitor loop on its own thread and the Qt event loop on this one,
 * and destroys the windows before the monitor may stop.
 */
#include "monitor/host/StatusWindowHost.h"

#include "monitor/host/MonitorTray.h"
#include "platform/AnsiText.h"
#include "platform/QueueRegistration.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <dlfcn.h>
#include <set>
#include <thread>

Q_LOGGING_CATEGORY(lcHost, "vn.monitor.host", QtWarningMsg)

namespace vn::monitor {

namespace {

// discover() runs this often, and each pass only adds windows; nothing here removes one.
constexpr int kDiscoveryIntervalMs = 5000;
// The `how` argument of DisplayStatusWindow: 1 means shown because the user asked, not by the
// library's own pop-up logic.
constexpr std::int32_t kAskedByUser = 1;
const QString kPrintersKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers");

// Tried in order by load(): the running program's folder (found through /proc/self/exe),
// VN_BIN_DIR when set, the private library folder when built with one, and last the bare name,
// which dlopen looks up on the system's library search path.
QStringList libraryCandidates()
{
    const QString name = QStringLiteral(VNSW_LIBRARY_NAME);
    const QDir programFolder(
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
    QStringList candidates;
    candidates << programFolder.filePath(name);
    const QString bin = qEnvironmentVariable("VN_BIN_DIR");
    if (!bin.isEmpty())
        candidates << QDir(bin).filePath(name);
#ifdef VN_PRIVATE_LIBRARY_DIR
    // Installed: the suite's private library folder (see StatusManagerLink).
    candidates << programFolder.filePath(QStringLiteral(VN_PRIVATE_LIBRARY_DIR "/") + name);
#endif
    candidates << name;
    return candidates;
}

// The queues whose driver the status monitor's installation registered.
QStringList monitoredPrinters()
{
    // Driver names are case-folded on both sides, so a registry subkey matches a queue's driver
    // whatever the letter case; a missing or unreadable key leaves the set empty, and then no
    // queue is monitored.
    std::set<QString> drivers;
    RegistryKey printersKey;
    if (RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey, RegistryKey::Access::Read,
                          printersKey)) {
        QStringList names;
        if (printersKey.subkeys(names))
            for (const QString &name : names)
                drivers.insert(name.toCaseFolded());
    }
    QList<PrinterQueueInfo> queues;
    // A failed enumeration gives an empty list, so that discover() pass adds nothing and the next
    // timer tick tries again.
    if (const SpoolerStatus status = Spooler::system().enumQueues(queues); !status) {
        qCWarning(lcHost) << "cannot list the printer queues:" << status.message;
        return {};
    }
    // The monitor leaves out queues whose printer takes no status inquiry (ipp://): no window.
    QList<PortInfo> ports;
    QStringList printers;
    for (const PrinterQueueInfo &queue : queues) {
        if (drivers.count(queue.driverName.toCaseFolded()) == 0)
            continue;
        // Ports are listed only once a queue with a registered driver turns up, and again for
        // later queues while the list is still empty; the enumeration's status is ignored.
        if (ports.isEmpty())
            (void)Spooler::system().enumPorts(ports);
        // An empty reason means the port can be monitored; any text means the queue gets no
        // window.
        if (unmonitoredDeviceReason(queue.portName, ports).isEmpty())
            printers << queue.printerName;
    }
    return printers;
}

} // namespace

// Each pointer type is the decltype of the declaration in vnstatwin.h, so the casts in load()
// follow the header's signatures.
struct StatusWindowHost::Exports
{
    decltype(&InitializeStatusWindowEx) initialize = nullptr;
    decltype(&DisplayStatusWindow) display = nullptr;
    decltype(&DestroyStatusWindow) destroy = nullptr;
    decltype(&MainWndProc) mainWndProc = nullptr;
};

StatusWindowHost::StatusWindowHost()
    : m_exports(std::make_unique<Exports>())
{}

StatusWindowHost::~StatusWindowHost()
{
    // destroyAll() also runs in runWithStatusWindows before the host leaves scope; this second
    // pass finds m_windows empty, as does a host whose load() failed, so its null destroy export
    // is never called.
    destroyAll();
    // The library stays loaded: its threads and Qt objects may outlive this host.
}

bool StatusWindowHost::load(QString *error)
{
    QString reasons;
    for (const QString &candidate : libraryCandidates()) {
        // Path candidates that do not exist skip dlopen; the bare name always goes to it. Every
        // failure's dlerror text is collected for the final message. RTLD_NOW binds all of the
        // library's symbols at load, so a missing dependency fails here rather than at a first
        // call.
        if (candidate.contains(u'/') && !QFileInfo::exists(candidate))
            continue;
        m_library = ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_library)
            break;
        reasons += QString::fromLocal8Bit(::dlerror()) + u' ';
    }
    if (!m_library) {
        *error = QStringLiteral("cannot load %1: %2")
                     .arg(QStringLiteral(VNSW_LIBRARY_NAME), reasons.trimmed());
        return false;
    }
    // All four exports must resolve; otherwise load() fails before the filter and the timer are
    // set up.
    Exports &e = *m_exports;
    e.initialize =
        reinterpret_cast<decltype(e.initialize)>(::dlsym(m_library, "InitializeStatusWindowEx"));
    e.display = reinterpret_cast<decltype(e.display)>(::dlsym(m_library, "DisplayStatusWindow"));
    e.destroy = reinterpret_cast<decltype(e.destroy)>(::dlsym(m_library, "DestroyStatusWindow"));
    e.mainWndProc = reinterpret_cast<decltype(e.mainWndProc)>(::dlsym(m_library, "MainWndProc"));
    if (!e.initialize || !e.display || !e.destroy || !e.mainWndProc) {
        *error = QStringLiteral("%1 lacks an export of the status window interface")
                     .arg(QStringLiteral(VNSW_LIBRARY_NAME));
        return false;
    }
    // The application-wide filter is how key presses inside the library's widgets reach
    // eventFilter(); the timer is a child of the host and goes with it.
    qApp->installEventFilter(this);
    m_discovery = new QTimer(this);
    QObject::connect(m_discovery, &QTimer::timeout, this, [this] { discover(); });
    m_discovery->start(kDiscoveryIntervalMs);
    return true;
}

bool StatusWindowHost::create(const QString &printerName)
{
    // The library takes the name as narrow text in the system ANSI code page; a name that code
    // page cannot hold gets no window rather than a mangled name.
    bool lossy = false;
    const std::string ansi = AnsiCodePage::system().fromQString(printerName, &lossy);
    if (lossy) {
        qCWarning(lcHost) << "printer name" << printerName << "does not fit the ANSI code page";
        return false;
    }
    Window window;
    VnswWindowPair pair{};
    std::uint32_t error = 0;
    // The library fills the main window, the window pair (whose main window must also be set) and
    // a pointer to its accelerator table, which eventFilter() later reads through the stored
    // pointer.
    const std::int32_t result = m_exports->initialize(ansi.c_str(), 0, 1, &window.main, &pair,
                                                      &window.accelerators, &error);
    if (result != 0 || !pair.mainWindow) {
        qCWarning(lcHost) << "no status window for" << printerName << ": code" << result << "error"
                          << error;
        return false;
    }
    window.tonerAlert = pair.tonerAlert;
    m_windows[printerName] = window;
    return true;
}

void StatusWindowHost::discover()
{
    if (!m_library)
        return;
    // `create(printer) || added` calls create first, so every new printer is tried even after one
    // succeeded; written the other way round, short-circuiting would skip the rest.
    bool added = false;
    for (const QString &printer : monitoredPrinters())
        if (m_windows.count(printer) == 0)
            added = create(printer) || added;
    // A printer whose window could not be made stays out of m_windows and is tried again on the
    // next tick.
    if (added)
        rebuildTrayMenu();
}

bool StatusWindowHost::show(const QString &printerName)
{
    const auto it = m_windows.find(printerName);
    if (it == m_windows.end())
        return false;
    return m_exports->display(it->second.main, kAskedByUser) == 0;
}

QStringList StatusWindowHost::printers() const
{
    // Names come out in the map's order, sorted by QString's case-sensitive operator<.
    QStringList names;
    for (const auto &entry : m_windows)
        names << entry.first;
    return names;
}

void StatusWindowHost::installTray()
{
    // The tray reaches the host only through these callbacks; they capture this, and m_tray, owned
    // by the host, is destroyed with it.
    MonitorTray::Host host;
    host.printers = [this] { return printers(); };
    host.showStatus = [this](const QString &printer) { return show(printer); };
    host.rediscover = [this] { discover(); };
    // Kept without a tray too: "Add printer by address…" can be asked for at start.
    m_tray = std::make_unique<MonitorTray>(std::move(host));
    m_tray->install();
}

void StatusWindowHost::rebuildTrayMenu()
{
    // Before installTray() there is no tray, so a discover() pass such as the first one in
    // runWithStatusWindows updates nothing visible.
    if (m_tray)
        m_tray->refresh();
}

void StatusWindowHost::destroyAll()
{
    // A window the library fails to destroy is still dropped from the map.
    for (auto &entry : m_windows)
        if (m_exports->destroy(entry.second.main) != 0)
            qCWarning(lcHost) << "cannot destroy the status window of" << entry.first;
    m_windows.clear();
}

bool StatusWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    // A key press may land on any child widget, so its top-level window is compared with each
    // library handle, which the cast treats as that window's QWidget.
    const QWidget *top = static_cast<QWidget *>(watched)->window();
    const auto *key = static_cast<QKeyEvent *>(event);
    for (const auto &entry : m_windows) {
        const Window &window = entry.second;
        if (reinterpret_cast<const QWidget *>(window.main) != top || !window.accelerators)
            continue;
        // The keypad flag is dropped, so Ctrl+1 on the keypad (ControlModifier|KeypadModifier) is
        // compared as ControlModifier alone and matches the main keyboard's accelerator.
        const auto modifiers = static_cast<std::uint32_t>(key->modifiers() & ~Qt::KeypadModifier);
        for (std::uint32_t i = 0; i < window.accelerators->count; ++i) {
            const VnswAccelerator &accelerator = window.accelerators->entries[i];
            if (accelerator.key == static_cast<std::uint32_t>(key->key()) &&
                accelerator.modifiers == modifiers) {
                // Only the first matching accelerator is delivered; returning true consumes the
                // key so Qt does not process it further.
                m_exports->mainWndProc(window.main, VNSW_WM_COMMAND, accelerator.command, 0);
                return true;
            }
        }
    }
    return false;
}

int runWithStatusWindows(const QStringList &show, const MonitorLoop &runMonitor,
                         const std::function<bool()> &stopRequested,
                         const std::function<void()> &wakeMonitor, bool addPrinter)
{
    // Closing the last status window must not end the program; it ends when quit() is asked for,
    // as the monitor thread does below.
    QApplication::setQuitOnLastWindowClosed(false);
    std::atomic<bool> windowsGone{false};
    std::thread monitorThread([&] {
        bool quitAsked = false;
        // quit() is queued to the application's thread rather than called from the monitor thread;
        // quitAsked keeps it from being asked twice.
        const auto askQuit = [&quitAsked] {
            quitAsked = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        };
        // A stop request only asks the event loop to quit; the monitor keeps serving until
        // windowsGone is set after the windows are destroyed.
        runMonitor([&] {
            if (!quitAsked && stopRequested())
                askQuit();
            return !windowsGone.load();
        });
        // The loop ended by itself (its socket is gone): so does the program.
        if (!quitAsked)
            askQuit();
    });
    int status = 0;
    {
        // The host lives in this block so it and its windows are gone before windowsGone is set
        // and the monitor is woken.
        StatusWindowHost host;
        QString error;
        if (!host.load(&error)) {
            qCritical("vnstatmon: %s; the monitor runs without status windows", qPrintable(error));
        } else {
            // Windows are made before the tray, so its first menu lists them, and before `show`,
            // so those printers have windows to open.
            host.discover();
            host.installTray();
            for (const QString &printer : show)
                if (!host.show(printer))
                    qWarning("vnstatmon: no status window for \"%s\"", qPrintable(printer));
        }
        if (addPrinter) {
            if (!host.tray())
                host.installTray();
            host.tray()->openAddPrinter();
        }
        status = QApplication::exec();
        // The windows close their managers while the monitor still answers.
        host.destroyAll();
    }
    // wakeMonitor makes the loop call keepRunning again, see false and return, so the join below
    // does not wait for the loop's next event.
    windowsGone = true;
    wakeMonitor();
    monitorThread.join();
    return status;
}

} // namespace vn::monitor
