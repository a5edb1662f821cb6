#pragma once

// A whole world for end-to-end tests of the Tool Box, in a temporary folder: a private registry
// with the status monitor's installation keys, a local spooler database, a runtime folder, one
// or more simulated printers (vnprintersim) behind standard TCP/IP ports with their queues, and
// the status monitor (vnstatmon) that libvnsrm starts on first use.
//
//   vn::test::ToolBoxWorld world;
//   QString error;
//   ASSERT_TRUE(world.start(&error)) << error.toStdString();   // printer + queue, monitor polled
//   world.printer().control("cover open front");
//   auto dialog = vn::test::openToolBoxDialog(world.queueName());  // in-process main window
//   auto process = world.startToolBox({"/P:" + world.queueName()}); // or the real program
//
// The world sets the process's environment (VN_REGISTRY_DIR, VN_RUNTIME_DIR, VN_SPOOLER,
// VN_SPOOLER_DB, VN_SRM_DIR, VN_BIN_DIR, VN_MONITOR_POLL_MS), so programs started from the test
// live in it too. One world per test; it stops what it started.

#include "monitor/tests/E2eSupport.h"
#include "platform/Spooler.h"
#include "platform/SpoolerLocal.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/app/ToolBoxStartInfo.h"

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vn::test {

using namespace std::chrono_literals;

// The QApplication of the test process (offscreen), made on first use. Call it before anything
// else makes a QCoreApplication.
QApplication &toolBoxApplication();

// One printer of the world: its queue, driver, status-monitor entry and simulator.
struct PrinterSetup
{
    QString queueName = QStringLiteral("Varnel C210 Test");
    QString driverName = QStringLiteral("Varnel C210 Color Laser PCL6");
    QString model = QStringLiteral("C210"); // "PrinterModel" of the driver's key
    QByteArray scenario;                    // JSON scenario of the simulator (none when empty)
    QString portName;                       // default: "IP_127.0.0.1_<simulator port>"
    // The port's configured address; default 127.0.0.1. A host name here is what the port's
    // address text is looked up from; the device URI always points at the simulator.
    QString portAddress;
    std::optional<std::uint32_t> langId; // "LangID" of the driver's key
    QString helpPath;                    // "HELPPATH" of the driver's key (none when empty)
    std::uint32_t attributes = PrinterAttribute::Local | PrinterAttribute::EnableBidi;
    bool registerDriver = true; // write the driver's status-monitor key
};

struct WorldOptions
{
    int pollMs = 500;                                 // the monitor's poll interval
    std::optional<std::uint32_t> globalLangId = 1033; // "LangID" of the global key
    QString dirPath;                                  // "DIRPATH" of the global key
};

class ToolBoxWorld
{
public:
    ToolBoxWorld();
    explicit ToolBoxWorld(WorldOptions options);
    ~ToolBoxWorld();
    ToolBoxWorld(const ToolBoxWorld &) = delete;
    ToolBoxWorld &operator=(const ToolBoxWorld &) = delete;

    // The environment and the global registry keys; no printer yet.
    bool setUp(QString *error);
    // setUp, one printer, and the monitor's first complete poll of it.
    bool start(QString *error, const PrinterSetup &printer = {});

    // Starts a simulated printer and registers it: the driver's status-monitor key, a standard
    // TCP/IP port pointing at the simulator and the queue. Returns its index, -1 on failure.
    int addPrinter(const PrinterSetup &printer, QString *error);
    // Another queue on an existing port (a sibling of a printer), no simulator of its own.
    bool addQueue(const QString &queueName, const QString &driverName, const QString &portName,
                  std::uint32_t attributes, QString *error);
    // A port of any kind (USB, a file, a standard TCP/IP port of another address).
    bool addPort(const PortInfo &port, QString *error);
    bool removeQueue(const QString &queueName);
    // Writes (or, with an empty value, removes) a string of a driver's status-monitor key.
    bool setDriverValue(const QString &driverName, const QString &name, const QString &value);

    // The queue's attribute word; nothing when the queue is missing.
    std::optional<std::uint32_t> queueAttributes(const QString &queueName) const;
    bool setQueueAttributes(const QString &queueName, std::uint32_t attributes);
    // Sets or clears the work-offline bit (0x400) of the queue.
    bool setWorkOffline(const QString &queueName, bool offline);

    int printerCount() const { return int(m_printers.size()); }
    SimulatedPrinter &printer(int index = 0);
    const PrinterSetup &setup(int index = 0) const;
    QString queueName(int index = 0) const { return setup(index).queueName; }
    QString portName(int index = 0) const { return setup(index).portName; }

    // Waits until the monitor has complete data about the queue (starting the monitor when none
    // runs yet). False when it does not within `timeout`.
    bool waitForMonitor(const QString &queueName, std::chrono::milliseconds timeout = 30s);
    // The monitor's process id (0 when none runs); stops it.
    qint64 monitorPid() const;
    void stopMonitor();

    QString root() const { return m_root.path(); }
    QString spoolerDatabase() const;
    // A new handle on the world's spooler database (what the programs see).
    std::unique_ptr<LocalSpooler> spooler() const;

    // The vntoolbox program, started with `arguments` in this world. The caller owns the process
    // and may wait for it; the world kills what is still running when it ends.
    QString toolBoxProgram() const;
    QProcess *startToolBox(const QStringList &arguments,
                           const QProcessEnvironment &extra = QProcessEnvironment());

    // What start-up hands the main window for `queueName` (address text and kind of its port,
    // help file), with the process's language chosen for its driver. Nothing when the queue is
    // missing.
    std::optional<ToolBoxStartInfo> startInfo(const QString &queueName) const;

private:
    WorldOptions m_options;
    QTemporaryDir m_root;
    bool m_setUp = false;
    std::vector<PrinterSetup> m_setups;
    std::vector<std::unique_ptr<SimulatedPrinter>> m_printers;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::unique_ptr<LocalSpooler> m_systemSpooler;
};

// The Tool Box's main window for `queueName`, built in this process as start-up would build it
// (language for the queue's driver, start info), and shown. Null when the queue is missing.
std::unique_ptr<ToolBoxDialog> openToolBoxDialog(const ToolBoxWorld &world,
                                                 const QString &queueName, int firstTab = -1,
                                                 int firstFunction = -1);

} // namespace vn::test
