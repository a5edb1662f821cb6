#pragma once

#include "monitor/host/AddPrinterDialog.h"
#include "monitor/host/TrayMenu.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace vn::monitor {

class TrayStatusReader;

// The status monitor's icon in the desktop's tray (StatusNotifierItem where the desktop offers
// it, else the legacy tray: Qt picks): its menu lists the monitored printers with their state and
// opens each one's status window or Tool Box, and offers "Add printer by address…". States are
// read again every two seconds; the menu and icon change only when something did.
class MonitorTray : public QObject
{
public:
    struct Host
    {
        std::function<QStringList()> printers;           // the monitored printers
        std::function<bool(const QString &)> showStatus; // opens a printer's status window
        std::function<void()> rediscover;                // after a printer was added
        std::function<TrayPrinterState(const QString &)> readState; // empty: the status monitor's
    };

    explicit MonitorTray(Host host);
    ~MonitorTray() override;

    // Shows the icon; false (and nothing shown) when the desktop has no tray.
    bool install();
    // Reads the states now and updates the menu, tooltip and icon when they changed.
    void refresh();
    QList<TrayPrinter> printers() const { return m_printers; }
    QMenu *menu() const { return m_menu.get(); }
    void openToolBox(const QString &printer);
    void openAddPrinter();
    AddPrinterDialog *addPrinterDialog() const { return m_dialog; }

private:
    void rebuild();
    void tell(const QString &text, bool problem);

    Host m_host;
    std::unique_ptr<TrayStatusReader> m_reader;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    QTimer *m_timer = nullptr;
    QList<TrayPrinter> m_printers;
    bool m_built = false;
    QPointer<AddPrinterDialog> m_dialog;
};

} // namespace vn::monitor
