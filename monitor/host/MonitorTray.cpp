/*
 * Keeps the tray icon and menu in step with the monitored printers. A two-second timer calls
 * refresh, which takes the printer names from Host, reads each printer's state and rebuilds the
 * menu, icon and tooltip only when the list differs from the last one. The menu's actions go back
 * through Host's showStatus, the Tool Box starter, or a single Add printer dialog. tell reports
 * results as a tray message, or, for problems only, in a message box when the tray cannot show
 * messages.
 */
#include "monitor/host/MonitorTray.h"

#include "monitor/host/AddPrinterDialog.h"
#include "monitor/host/ToolBoxStarter.h"
#include "monitor/host/TrayStatusReader.h"
#include "platform/ProcessLauncher.h"
#include "platform/Spooler.h"

#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMonitorTray, "vn.monitor.tray", QtWarningMsg)

namespace vn::monitor {

namespace {

constexpr int kStateIntervalMs = 2000;

} // namespace

MonitorTray::MonitorTray(Host host)
    : m_host(std::move(host))
    , m_reader(std::make_unique<TrayStatusReader>())
    , m_menu(std::make_unique<QMenu>())
{
    if (!m_host.readState)
        m_host.readState = [this](const QString &printer) { return m_reader->read(printer); };
    m_timer = new QTimer(this);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { refresh(); });
}

MonitorTray::~MonitorTray()
{
    // QPointer is null once the dialog deleted itself on close. The dialog is made with no parent,
    // so nothing else deletes it.
    delete m_dialog;
}

bool MonitorTray::install()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCInfo(lcMonitorTray)
            << "no system tray: status windows and \"Add printer by address\" open "
               "by command only (--show-status, --add-printer)";
        // The timer is not started here, so states are read only when refresh is called directly.
        return false;
    }
    m_icon = new QSystemTrayIcon(trayIcon(TraySeverity::Unknown), this);
    m_icon->setContextMenu(m_menu.get());
    // Refreshing before show lets the icon appear with the real worst state instead of Unknown.
    refresh();
    m_icon->show();
    m_timer->start(kStateIntervalMs);
    return true;
}

void MonitorTray::refresh()
{
    QList<TrayPrinter> printers;
    const QStringList names = m_host.printers ? m_host.printers() : QStringList();
    for (const QString &name : names)
        printers.append({name, m_host.readState(name)});
    m_reader->keepOnly(names);
    // m_built forces the first rebuild, even when the first list is empty like the initial
    // m_printers.
    if (m_built && printers == m_printers)
        return;
    m_printers = printers;
    rebuild();
}

void MonitorTray::rebuild()
{
    TrayMenuActions actions;
    actions.showStatus = [this](const QString &printer) {
        // A missing callback or one that returns false is reported as a problem.
        if (!m_host.showStatus || !m_host.showStatus(printer))
            tell(QStringLiteral("The status window of \"%1\" cannot be shown.").arg(printer), true);
    };
    actions.openToolBox = [this](const QString &printer) { openToolBox(printer); };
    actions.addPrinter = [this] { openAddPrinter(); };
    fillTrayMenu(*m_menu, m_printers, actions);
    m_built = true;
    // Without an icon (no tray, or install not called) the menu is still filled.
    if (m_icon) {
        m_icon->setIcon(trayIcon(worstSeverity(m_printers)));
        m_icon->setToolTip(trayToolTip(m_printers));
    }
}

void MonitorTray::openToolBox(const QString &printer)
{
    QString error;
    if (!startToolBox(printer, ProcessLauncher::system(), &error))
        tell(error, true);
}

void MonitorTray::openAddPrinter()
{
    // Only one dialog at a time: a second request raises the open one. After it deletes itself on
    // close, the next call builds a fresh one that rereads the drivers.
    if (!m_dialog) {
        m_dialog = new AddPrinterDialog(Spooler::system());
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog->setOnAdded([this](const QString &, const QString &message) {
            // Rediscovery runs before refresh so that the new queue is in the list that refresh
            // reads.
            if (m_host.rediscover)
                m_host.rediscover();
            refresh();
            tell(message, false);
        });
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

void MonitorTray::tell(const QString &text, bool problem)
{
    qCInfo(lcMonitorTray).noquote() << text;
    if (m_icon && QSystemTrayIcon::supportsMessages()) {
        m_icon->showMessage(QStringLiteral("Varnel Status Monitor"), text,
                            problem ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
        return;
    }
    // Without tray messages, information is only logged; only problems interrupt the user.
    if (problem)
        QMessageBox::warning(nullptr, QStringLiteral("Varnel Status Monitor"), text);
}

} // namespace vn::monitor
