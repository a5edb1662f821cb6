#pragma once

#include "monitor/host/vnstatwin.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace vn::monitor {

class MonitorTray;

// The status monitor's side of libvnstatwin: loads the library by name, makes a status window
// for every monitored printer, hands key presses in those windows to the library's accelerator
// table and lists the printers in the desktop's tray (where there is one). Runs on the
// QApplication's thread.
class StatusWindowHost : public QObject
{
public:
    StatusWindowHost();
    ~StatusWindowHost() override;

    // Loads the library: beside the program, in VN_BIN_DIR, then the system's library path.
    [[nodiscard]] bool load(QString *error);
    // Makes windows for the monitored printers not yet served (spooler queues whose driver has a
    // key under the status monitor's "Printers" key); done again now and then.
    void discover();
    // Shows a printer's window as asked for by the user; false when there is none.
    bool show(const QString &printerName);
    QStringList printers() const;
    // The tray icon and its menu (MonitorTray), shown when the desktop has a tray.
    void installTray();
    MonitorTray *tray() const { return m_tray.get(); }
    // Destroys every window.
    void destroyAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Exports;
    struct Window
    {
        VNSW_HWND main = nullptr;
        VNSW_HWND tonerAlert = nullptr;
        const VnswAcceleratorTable *accelerators = nullptr;
    };

    bool create(const QString &printerName);
    void rebuildTrayMenu();

    void *m_library = nullptr;
    std::unique_ptr<Exports> m_exports;
    std::map<QString, Window> m_windows; // by printer name
    std::unique_ptr<MonitorTray> m_tray;
    QTimer *m_discovery = nullptr;
};

// Monitor plus status windows: runs `runMonitor` (the monitor's loop, for as long as the function
// it is given answers true) on a thread of its own and the status windows on this one, and opens
// the windows of `show` at once. When `stopRequested` turns true the windows are destroyed while
// the monitor still serves them, then the monitor ends (`wakeMonitor` makes its loop look again).
// `addPrinter` opens "Add printer by address…" at start. Returns the program's exit code.
using MonitorLoop = std::function<void(const std::function<bool()> &keepRunning)>;
int runWithStatusWindows(const QStringList &show, const MonitorLoop &runMonitor,
                         const std::function<bool()> &stopRequested,
                         const std::function<void()> &wakeMonitor, bool addPrinter = false);

} // namespace vn::monitor
