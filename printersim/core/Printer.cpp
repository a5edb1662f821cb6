/*
 * Holds the simulated printer's model and drives its timed behaviour through the Scheduler. Every
 * scheduled task id is kept, so tasks can be cancelled on destruction or restart. Sessions
 * register by id to receive unsolicited output, and events go to a bounded log. State changes end
 * in changed(), which rebuilds the USTATUS DEVICE block and, only when it differs from the last
 * one, sends it to sessions that asked for it and to onStatusReport. Print jobs, restarts, engine
 * checks and maintenance each change the model now and schedule their own end. An engine check
 * reports its steps as IWADIAG blocks to the session that started it.
 */
#include "printersim/core/Printer.h"

#include "printersim/core/PjlSession.h"
#include "printerwire/StatusModel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrinter, "vn.printersim", QtWarningMsg)

namespace vn::printersim {

using namespace vn::status;

namespace {

// When the log is full, the oldest entry is dropped first.
constexpr qsizetype kMaxEvents = 500;

// Functions that startEngineCheck accepts; any other name is refused with code 6.
const QStringList &checkFunctions()
{
    static const QStringList functions{
        QStringLiteral("MAINMTR"),      QStringLiteral("FUSERMTR"),
        QStringLiteral("FEEDROLL"),     QStringLiteral("REGICLUTCH"),
        QStringLiteral("DISPENCEMTRY"), QStringLiteral("DISPENCEMTRM"),
        QStringLiteral("DISPENCEMTRC"), QStringLiteral("DISPENCEMTRK"),
    };
    return functions;
}

} // namespace

Printer::Printer(PrinterModel model, Scheduler &scheduler)
    : m_model(std::move(model))
    , m_scheduler(scheduler)
{
    // Recording the initial block means the first changed() call without a real change sends
    // nothing.
    m_lastStatusBlock = deviceStatusBlock();
}

// Pending tasks capture this, so they must not run after destruction.
Printer::~Printer()
{
    for (Scheduler::TaskId task : m_tasks)
        m_scheduler.cancel(task);
}

// The id is kept in a shared_ptr because the task must erase its own id from m_tasks, yet the id
// is known only after after() returns. The id is erased before the task runs, so a task may
// schedule a follow-up.
Scheduler::TaskId Printer::schedule(Milliseconds delay, std::function<void()> task)
{
    auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = m_scheduler.after(delay, [this, id, task = std::move(task)]() {
        m_tasks.erase(*id);
        task();
    });
    m_tasks.insert(*id);
    return *id;
}

// Zero means no task. The caller's stored id is reset to zero, so a second call does nothing.
void Printer::cancelTask(Scheduler::TaskId &task)
{
    if (task) {
        m_scheduler.cancel(task);
        m_tasks.erase(task);
        task = 0;
    }
}

// Ids only increase and are not reused here.
int Printer::attach(PjlSession *session)
{
    const int id = m_nextSession++;
    m_sessions.emplace(id, session);
    return id;
}

void Printer::detach(int sessionId)
{
    m_sessions.erase(sessionId);
}

// A session id that has already been detached is ignored.
void Printer::sendUnsolicited(int sessionId, const QByteArray &block)
{
    const auto found = m_sessions.find(sessionId);
    if (found != m_sessions.end())
        found->second->deliverUnsolicited(block);
}

void Printer::logEvent(const QString &text)
{
    // Milliseconds become seconds with three decimals; for example 1234 ms gives "[1.234] text".
    const double seconds = static_cast<double>(Clock::system().now().count()) / 1000.0;
    m_events.push_back(QStringLiteral("[%1] %2").arg(seconds, 0, 'f', 3).arg(text));
    while (m_events.size() > std::size_t(kMaxEvents))
        m_events.pop_front();
    qCInfo(lcPrinter).noquote() << text;
}

QStringList Printer::events() const
{
    return QStringList(m_events.begin(), m_events.end());
}

QByteArray Printer::deviceStatusBlock() const
{
    QByteArray display = m_model.panelDisplay().toLatin1();
    // Double quotes become apostrophes so that the quoted DISPLAY value cannot be cut short.
    display.replace('"', '\'');
    return "@PJL USTATUS DEVICE\r\nCODE=" + QByteArray::number(m_model.pjlStatusCode()) +
           "\r\nDISPLAY=\"" + display + "\"\r\nONLINE=" + (m_model.online() ? "TRUE" : "FALSE") +
           "\r\n\f";
}

void Printer::changed()
{
    const QByteArray block = deviceStatusBlock();
    // Status is sent only when the block changes, so repeated calls without a visible change cost
    // nothing.
    if (block == m_lastStatusBlock)
        return;
    m_lastStatusBlock = block;
    // Copy: a delivery may end a connection, which detaches its session later, not now.
    const auto sessions = m_sessions;
    for (const auto &[id, session] : sessions) {
        if (session->wantsDeviceStatus())
            session->deliverUnsolicited(block);
    }
    if (onStatusReport)
        onStatusReport(block);
}

void Printer::persistentChanged()
{
    if (onPersistentChange)
        onPersistentChange();
}

void Printer::printJob(status::JobRecord record, bool color)
{
    // A job arriving during a restart is dropped without being counted.
    if (m_restarting)
        return;
    m_model.conditions.powerSave = 0; // a job wakes the printer
    record.status |= jobstatus::kPrinting;
    m_model.printingJobs.append(record);
    ++m_model.activity.printJobs;
    // One page is counted per job, colour or mono, whatever the job's content.
    if (color)
        ++m_model.counters.colorPages;
    else
        ++m_model.counters.monoPages;
    persistentChanged();
    const std::uint32_t jobId = record.jobId;
    schedule(m_model.timing.printJob, [this, jobId]() {
        // The count never drops below zero.
        m_model.activity.printJobs = std::max(0, m_model.activity.printJobs - 1);
        // Only the first record with this job id is removed.
        for (qsizetype i = 0; i < m_model.printingJobs.size(); ++i) {
            if (m_model.printingJobs[i].jobId == jobId) {
                m_model.printingJobs.removeAt(i);
                break;
            }
        }
        changed();
    });
    changed();
}

void Printer::printReport(const QString &name)
{
    logEvent(QStringLiteral("report %1").arg(name));
    status::JobRecord record;
    record.document = QStringLiteral("Report %1").arg(name);
    record.owner = QStringLiteral("printer");
    // The high bit marks a report job, and the low bits are the event count; for example 42 events
    // give 0x8000002A. Because the log is capped at 500 entries, these ids can repeat.
    record.jobId = 0x80000000u | static_cast<std::uint32_t>(m_events.size());
    // Only DEMOPRINT and COLORREGI count as colour pages.
    printJob(record, name == u"DEMOPRINT" || name == u"COLORREGI");
}

void Printer::requestRestart(const QString &why)
{
    // Further requests while one is pending or a restart is under way are ignored.
    if (m_restartRequested || m_restarting)
        return;
    m_restartRequested = true;
    // Later, so that the command that asked for it finishes before its connection goes.
    schedule(Milliseconds::zero(), [this, why]() {
        m_restartRequested = false;
        m_restarting = true;
        // All tasks are cancelled, including the engine-check and maintenance tasks, so their
        // state is reset by hand below.
        for (Scheduler::TaskId task : m_tasks)
            m_scheduler.cancel(task);
        m_tasks.clear();
        m_check = {};
        m_maintenanceTask = 0;
        m_model.activity = {};
        m_model.printingJobs.clear();
        m_model.conditions.warmingUp = false;
        m_model.conditions.powerSave = 0;
        // Pending TCP/IP settings take effect only at restart and overwrite existing keys.
        for (auto it = m_model.tcpipPending.cbegin(); it != m_model.tcpipPending.cend(); ++it)
            m_model.tcpip.insert(it.key(), it.value());
        const bool tcpipChanged = !m_model.tcpipPending.isEmpty();
        m_model.tcpipPending.clear();
        logEvent(QStringLiteral("restart (%1)").arg(why));
        if (tcpipChanged)
            persistentChanged();
        if (onRestart)
            onRestart();
        // Jobs stay refused until the reboot delay has passed and finishRestart clears
        // m_restarting.
        schedule(m_model.timing.reboot, [this]() { finishRestart(); });
        changed();
    });
}

void Printer::finishRestart()
{
    m_restarting = false;
    logEvent(QStringLiteral("back after restart"));
    // A zero warm-up time skips the warming-up condition.
    if (m_model.timing.warmup > Milliseconds::zero()) {
        m_model.conditions.warmingUp = true;
        schedule(m_model.timing.warmup, [this]() {
            m_model.conditions.warmingUp = false;
            changed();
        });
    }
    changed();
}

int Printer::startEngineCheck(const QString &function, int sessionId)
{
    const auto refuse = [this, &function](int code) {
        logEvent(QStringLiteral("engine check %1 refused (%2)").arg(function).arg(code));
        return code;
    };
    // Refusal codes are checked in this order. A configured diag.refuse from 1 to 7 is forced.
    // Then 5 means a check is running, 6 an unknown function, 2 a cover open, 4 a raised condition
    // of order 10, 3 any error, and 1 busy. For example, an open cover while printing gives 2,
    // because the cover test comes before the busy test. A return of 0 means the check has
    // started.
    if (m_model.diag.refuse >= 1 && m_model.diag.refuse <= 7)
        return refuse(m_model.diag.refuse);
    if (m_check.running)
        return refuse(5);
    if (!checkFunctions().contains(function))
        return refuse(6);
    if (m_model.conditions.coverOpen)
        return refuse(2);
    bool error = false;
    for (const PrinterModel::Raised &raised : m_model.raisedConditions()) {
        if (raised.order == 10)
            return refuse(4);
        error = error || raised.isError;
    }
    if (error)
        return refuse(3);
    if (m_model.activity.printJobs > 0 || m_model.conditions.printing ||
        m_model.activity.maintenanceFw)
        return refuse(1);

    m_check = {true, function, sessionId, 0, 0};
    m_model.activity.engineCheck = true;
    logEvent(QStringLiteral("engine check %1 started").arg(function));
    m_check.task = schedule(m_model.timing.diagStep, [this]() { checkStep(); });
    changed();
    return 0;
}

void Printer::sendDiagReport(const QByteArray &body)
{
    sendUnsolicited(m_check.sessionId, "@PJL USTATUS IWADIAG\r\n" + body + "\r\n\f");
}

// With steps = 2, the reports are DIAGSTATUS=6, then ID/STATUS=ON, then ID/STATUS=OFF, then
// DIAGSTATUS=7; the next step ends with diag.finalStatus. With steps = 0, the second step already
// sends DIAGSTATUS=7.
void Printer::checkStep()
{
    // Cleared first because this task has just fired, so a stop must not try to cancel it.
    m_check.task = 0;
    if (!m_check.running)
        return;
    // An error during the check (a cover opened, a jam) ends it.
    for (const PrinterModel::Raised &raised : m_model.raisedConditions()) {
        if (raised.isError) {
            stopEngineCheck(2);
            return;
        }
    }
    const int steps = std::max(0, m_model.diag.steps);
    ++m_check.step;
    const QByteArray function = m_check.function.toLatin1();
    if (m_check.step == 1) {
        sendDiagReport("DIAGSTATUS=6");
    } else if (m_check.step <= steps + 1) {
        const bool last = m_check.step == steps + 1;
        sendDiagReport("ID=" + function + "\r\nSTATUS=" + (last ? "OFF" : "ON"));
    } else if (m_check.step == steps + 2) {
        sendDiagReport("DIAGSTATUS=7");
    } else {
        stopEngineCheck(m_model.diag.finalStatus);
        return;
    }
    m_check.task = schedule(m_model.timing.diagStep, [this]() { checkStep(); });
}

// Does nothing if no check is running. Otherwise it sends the final DIAGSTATUS, for example 2 when
// an error interrupted the check, then clears the check state.
void Printer::stopEngineCheck(int finalStatus)
{
    if (!m_check.running)
        return;
    cancelTask(m_check.task);
    sendDiagReport("DIAGSTATUS=" + QByteArray::number(finalStatus));
    logEvent(QStringLiteral("engine check %1 ended (%2)").arg(m_check.function).arg(finalStatus));
    m_check = {};
    m_model.activity.engineCheck = false;
    changed();
}

bool Printer::startMaintenance(std::uint32_t fwStatus, const QString &what)
{
    // Any raised error, a restart, a running check, maintenance under way or printing refuses the
    // request and logs why.
    bool error = false;
    for (const PrinterModel::Raised &raised : m_model.raisedConditions())
        error = error || raised.isError;
    if (m_restarting || m_check.running || m_model.activity.maintenanceFw || error ||
        m_model.activity.printJobs > 0 || m_model.conditions.printing) {
        logEvent(QStringLiteral("%1 refused: printer busy or in error").arg(what));
        return false;
    }
    m_model.activity.maintenanceFw = fwStatus;
    m_model.conditions.powerSave = 0;
    logEvent(what);
    // The returned id is stored so the maintenance end can be told apart from other tasks.
    m_maintenanceTask = schedule(m_model.timing.maintenance, [this]() { endMaintenance(); });
    changed();
    return true;
}

void Printer::endMaintenance()
{
    m_maintenanceTask = 0;
    m_model.activity.maintenanceFw = 0;
    changed();
}

void Printer::setReceiving(bool receiving)
{
    // Does nothing when the value is unchanged.
    if (m_model.activity.receiving == receiving)
        return;
    m_model.activity.receiving = receiving;
    changed();
}

} // namespace vn::printersim
