#pragma once

#include "printersim/core/JobJournal.h"
#include "printersim/core/PrinterModel.h"
#include "printersim/core/Scheduler.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace vn::printersim {

class PjlSession;

// The simulated printer: its state (PrinterModel) and what it does over time (printing,
// restarting, engine checks, maintenance), shared by every connection. Single-threaded: all
// calls come from the thread that runs the scheduler.
class Printer
{
public:
    Printer(PrinterModel model, Scheduler &scheduler);
    ~Printer();
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;

    PrinterModel &model() { return m_model; }
    const PrinterModel &model() const { return m_model; }
    Scheduler &scheduler() { return m_scheduler; }
    JobJournal &journal() { return m_journal; }

    // The panel key that IWAPWD answers are decoded with.
    void setPanelKey(QByteArray key) { m_panelKey = std::move(key); }
    const QByteArray &panelKey() const { return m_panelKey; }

    // ---- Connections
    int attach(PjlSession *session);
    void detach(int sessionId);
    // Hands an unsolicited report to a session if it is still connected.
    void sendUnsolicited(int sessionId, const QByteArray &block);

    // ---- Availability: false while the printer restarts (it takes no connections)
    bool available() const { return !m_restarting; }

    // ---- Activities
    // A job with print data arrived: the printer prints it for the print time.
    void printJob(status::JobRecord record, bool color);
    void printReport(const QString &name);
    // Restarts after the current event has been handled: every connection is dropped, the
    // printer is away for the restart time, applies pending TCP/IP settings, warms up.
    void requestRestart(const QString &why);
    // Starts an engine check for `function`; returns 0 when it runs, else the refusal code.
    [[nodiscard]] int startEngineCheck(const QString &function, int sessionId);
    // Ends a running check with the final DIAGSTATUS; nothing when none runs.
    void stopEngineCheck(int finalStatus);
    bool engineCheckRunning() const { return m_check.running; }
    // Runs a maintenance function; false (and nothing runs) when the printer cannot.
    [[nodiscard]] bool startMaintenance(std::uint32_t fwStatus, const QString &what);
    void setReceiving(bool receiving);

    // ---- Notifications
    // Called after any change of state: saves settings when they changed and sends status
    // reports to connections that asked for them.
    void changed();
    // A persistent part of the state changed (settings, TCP/IP, panel lock, counters).
    void persistentChanged();
    void logEvent(const QString &text);
    QStringList events() const;

    // Set by the server.
    std::function<void()> onRestart;                        // drop every connection now
    std::function<void()> onPersistentChange;               // save the state file
    std::function<void(const QByteArray &)> onStatusReport; // a USTATUS DEVICE block

    // The USTATUS DEVICE block for the current status.
    QByteArray deviceStatusBlock() const;

private:
    struct EngineCheck
    {
        bool running = false;
        QString function;
        int sessionId = 0;
        int step = 0;
        Scheduler::TaskId task = 0;
    };

    // Schedules work that a restart or the printer's end cancels.
    Scheduler::TaskId schedule(Milliseconds delay, std::function<void()> task);
    void cancelTask(Scheduler::TaskId &task);
    void finishRestart();
    void checkStep();
    void sendDiagReport(const QByteArray &body);
    void endMaintenance();

    PrinterModel m_model;
    Scheduler &m_scheduler;
    JobJournal m_journal;
    QByteArray m_panelKey;
    std::map<int, PjlSession *> m_sessions;
    int m_nextSession = 1;
    bool m_restarting = false;
    bool m_restartRequested = false;
    EngineCheck m_check;
    Scheduler::TaskId m_maintenanceTask = 0;
    std::set<Scheduler::TaskId> m_tasks; // everything scheduled and not yet run
    std::deque<QString> m_events;
    QByteArray m_lastStatusBlock;
};

} // namespace vn::printersim
