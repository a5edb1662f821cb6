/*
 * Holds the backend-independent parts of the spooler: choosing the process's backend from the
 * environment, reading a standard TCP/IP port's configuration, small helpers for paths, the user
 * name and job state names, the handle that tracks one open queue and its one document, and the
 * change notification. A notification keeps a snapshot of the queue's data and jobs and compares
 * each new look against it. It skips a look when the backend's change token is unchanged. Its
 * state sits behind a shared pointer so that cancel() from another thread can wake a waiting one.
 */
#include "platform/Spooler.h"

#include "platform/SpoolerCups.h"
#include "platform/SpoolerLocal.h"
#include "platform/Spooler_p.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vn {

Q_LOGGING_CATEGORY(lcSpooler, "vn.spooler", QtWarningMsg)

using namespace std::chrono_literals;

namespace {

// Set by setSystem; when it is non-null it takes precedence over the chosen backend in system().
// The release store and acquire load make a spooler installed on one thread fully visible to
// another thread that calls system().
std::atomic<Spooler *> g_installedSpooler{nullptr};

// Stands in for a backend the environment names wrongly, so that every caller learns why.
class UnavailableSpooler final : public Spooler
{
public:
    // The reason is also what location() returns, so the startup log line in system() shows why
    // nothing works.
    explicit UnavailableSpooler(QString reason)
        : m_reason(std::move(reason))
    {}

    QString backendName() const override { return QStringLiteral("unavailable"); }
    QString location() const override { return m_reason; }
    SpoolerStatus enumQueues(QList<PrinterQueueInfo> &) override { return fail(); }
    SpoolerStatus enumPorts(QList<PortInfo> &) override { return fail(); }
    SpoolerStatus queueInfo(const QString &, PrinterQueueInfo &) override { return fail(); }
    SpoolerStatus setQueueAttributes(const QString &, std::uint32_t) override { return fail(); }
    SpoolerStatus enumJobs(const QString &, QList<JobInfo> &) override { return fail(); }
    SpoolerStatus startDocument(const QString &, const QString &, const QString &,
                                std::unique_ptr<SpoolerDocument> &) override
    {
        return fail();
    }

private:
    // Every operation answers Unavailable with the same reason.
    SpoolerStatus fail() const
    {
        return SpoolerStatus::failure(SpoolerError::Unavailable, m_reason);
    }

    QString m_reason;
};

} // namespace

// VN_REGISTRY_DIR takes precedence; otherwise the path is XDG_DATA_HOME (by default
// ~/.local/share) plus /varnel. Nothing here checks that the folder exists.
QString spoolerDataDirectory()
{
    const QString registryDir = qEnvironmentVariable("VN_REGISTRY_DIR");
    if (!registryDir.isEmpty())
        return registryDir;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/varnel");
}

// Looks up the effective user in the password database; when that fails it falls back to USER, and
// when USER is empty too, to the numeric uid as text.
QString currentUserName()
{
    // A fixed 16 KiB buffer: an entry that does not fit makes getpwuid_r fail, and the fallbacks
    // apply.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QString::number(geteuid()) : fromEnvironment;
}

bool splitDeviceHost(const QString &deviceUri, QString &host, int &port)
{
    const QUrl url(deviceUri, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    host = url.host();
    if (url.port() >= 0)
        port = url.port();
    return true;
}

QString jobStateName(JobState state)
{
    switch (state) {
    case JobState::Queued:
        return QStringLiteral("queued");
    case JobState::Held:
        return QStringLiteral("held");
    case JobState::Spooling:
        return QStringLiteral("spooling");
    case JobState::Printing:
        return QStringLiteral("printing");
    case JobState::Stopped:
        return QStringLiteral("stopped");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("queued");
}

// ---- Spooler ----------------------------------------------------------------------------------

Spooler &Spooler::system()
{
    // The installed spooler is checked on every call, so setSystem takes effect even after the
    // chosen backend has been built.
    if (Spooler *installed = g_installedSpooler.load(std::memory_order_acquire))
        return *installed;
    // The environment is read, and CUPS probed, once: on the first call made without an installed
    // spooler. The static initialisation is thread-safe, and the result lives until exit.
    static const std::unique_ptr<Spooler> chosen = [] {
        QString choice;
        auto spooler = createFromEnvironment(&choice);
        qCInfo(lcSpooler) << "spooler backend" << spooler->backendName() << "at"
                          << spooler->location() << "-" << choice;
        return spooler;
    }();
    return *chosen;
}

void Spooler::setSystem(Spooler *spooler)
{
    g_installedSpooler.store(spooler, std::memory_order_release);
}

std::unique_ptr<Spooler> Spooler::createFromEnvironment(QString *choice)
{
    auto say = [choice](const QString &text) {
        if (choice)
            *choice = text;
    };
    // Trimmed and lowercased, so " CUPS " selects CUPS; the warning below quotes the raw value.
    const QString requested = qEnvironmentVariable("VN_SPOOLER").trimmed().toLower();
    if (requested == u"local") {
        say(QStringLiteral("VN_SPOOLER asks for the local spooler"));
        return std::make_unique<LocalSpooler>(LocalSpooler::defaultDatabasePath());
    }
    if (requested == u"cups") {
        say(QStringLiteral("VN_SPOOLER asks for CUPS"));
        return createCupsSpooler();
    }
    // Any other non-empty value gives the failing spooler and never falls through to
    // auto-detection.
    if (!requested.isEmpty()) {
        const QString reason =
            QStringLiteral("VN_SPOOLER=%1 names no spooler backend (use \"local\" or \"cups\")")
                .arg(qEnvironmentVariable("VN_SPOOLER"));
        qCWarning(lcSpooler).noquote() << reason;
        say(reason);
        return std::make_unique<UnavailableSpooler>(reason);
    }
    // Only whether VN_SPOOLER_DB is set is checked here, and only when VN_SPOOLER is unset or
    // blank.
    if (!qEnvironmentVariable("VN_SPOOLER_DB").isEmpty()) {
        say(QStringLiteral("VN_SPOOLER_DB names a spooler database"));
        return std::make_unique<LocalSpooler>(LocalSpooler::defaultDatabasePath());
    }
    QString why;
    // The probe of the default server is bounded at one second; its failure reason ends up in the
    // choice text.
    if (cupsServerAnswers(QString(), 1000ms, &why)) {
        say(QStringLiteral("a CUPS server answers"));
        return createCupsSpooler();
    }
    say(QStringLiteral("no CUPS server answers (%1)").arg(why));
    return std::make_unique<LocalSpooler>(LocalSpooler::defaultDatabasePath());
}

// Finds the port by case-insensitive name among all enumerated ports, then answers from its
// fields; failures of enumPorts pass through unchanged.
SpoolerStatus Spooler::portConfiguration(const QString &portName, const QString &key,
                                         QString &value)
{
    QList<PortInfo> ports;
    if (SpoolerStatus status = enumPorts(ports); !status)
        return status;
    const PortInfo *port = nullptr;
    for (const PortInfo &candidate : ports) {
        if (candidate.portName.compare(portName, Qt::CaseInsensitive) == 0) {
            port = &candidate;
            break;
        }
    }
    if (!port)
        return SpoolerStatus::failure(SpoolerError::NotFound,
                                      QStringLiteral("There is no port \"%1\".").arg(portName));
    if (!port->isStandardTcpIp())
        return SpoolerStatus::failure(
            SpoolerError::NotSupported,
            QStringLiteral("Port \"%1\" is no standard TCP/IP port; it has no configuration "
                           "channel.")
                .arg(port->portName));

    QString host = port->address;
    int portNumber = 9100;
    splitDeviceHost(port->deviceUri, host, portNumber);
    // Keys compare without regard to case, as port names do.
    if (key.compare(u"IPAddress", Qt::CaseInsensitive) == 0)
        value = port->address;
    else if (key.compare(u"HostAddress", Qt::CaseInsensitive) == 0)
        value = host;
    else if (key.compare(u"PortNumber", Qt::CaseInsensitive) == 0)
        value = QString::number(portNumber);
    else
        return SpoolerStatus::failure(
            SpoolerError::NotSupported,
            QStringLiteral("The configuration of port \"%1\" has no value \"%2\".")
                .arg(port->portName, key));
    return {};
}

// The default pace of change polling; a backend may override it.
Milliseconds Spooler::changePollInterval() const
{
    return 250ms;
}

// Empty means the backend has no token, so wait() takes and compares a full snapshot on every
// look.
QByteArray Spooler::changeToken()
{
    return {};
}

// ---- PrinterHandle ----------------------------------------------------------------------------

PrinterHandle::~PrinterHandle()
{
    close();
}

// The source ends with a null spooler and a null document, so it reports not open.
PrinterHandle::PrinterHandle(PrinterHandle &&other) noexcept
    : m_spooler(std::exchange(other.m_spooler, nullptr))
    , m_name(std::move(other.m_name))
    , m_access(other.m_access)
    , m_document(std::move(other.m_document))
{}

PrinterHandle &PrinterHandle::operator=(PrinterHandle &&other) noexcept
{
    if (this != &other) {
        // The current document, if any, is abandoned before the other's is taken over.
        close();
        m_spooler = std::exchange(other.m_spooler, nullptr);
        m_name = std::move(other.m_name);
        m_access = other.m_access;
        m_document = std::move(other.m_document);
    }
    return *this;
}

// Any previous queue and document are closed first, even when the new open fails, so a failed open
// leaves the handle closed.
SpoolerStatus PrinterHandle::open(const QString &printerName, Access access, Spooler &spooler)
{
    close();
    if (printerName.isEmpty())
        return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                      QStringLiteral("No printer name was given."));
    PrinterQueueInfo info;
    if (SpoolerStatus status = spooler.queueInfo(printerName, info); !status)
        return status;
    m_spooler = &spooler;
    // The spooler's spelling of the name is kept, so later calls and printerName() use it rather
    // than the caller's letter case.
    m_name = info.printerName;
    m_access = access;
    return {};
}

void PrinterHandle::close()
{
    // Closing abandons an unfinished document; m_access keeps its last value, but it matters only
    // once the handle is reopened.
    abortDocument();
    m_spooler = nullptr;
    m_name.clear();
}

namespace {
SpoolerStatus notOpen()
{
    return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                  QStringLiteral("The printer handle is not open."));
}
} // namespace

SpoolerStatus PrinterHandle::info(PrinterQueueInfo &info) const
{
    if (!m_spooler)
        return notOpen();
    return m_spooler->queueInfo(m_name, info);
}

SpoolerStatus PrinterHandle::setAttributes(std::uint32_t attributes)
{
    if (!m_spooler)
        return notOpen();
    if (m_access != Access::Administer)
        return SpoolerStatus::failure(
            SpoolerError::AccessDenied,
            QStringLiteral("Printer \"%1\" was not opened for administration.").arg(m_name));
    return m_spooler->setQueueAttributes(m_name, attributes);
}

SpoolerStatus PrinterHandle::jobs(QList<JobInfo> &jobs) const
{
    if (!m_spooler)
        return notOpen();
    return m_spooler->enumJobs(m_name, jobs);
}

SpoolerStatus PrinterHandle::startDocument(const QString &documentName, const QString &dataType,
                                           int *jobId)
{
    if (!m_spooler)
        return notOpen();
    // A second start fails while a document is open and leaves that first document untouched.
    if (m_document)
        return SpoolerStatus::failure(
            SpoolerError::InvalidArgument,
            QStringLiteral("A document is already open on printer \"%1\".").arg(m_name));
    std::unique_ptr<SpoolerDocument> document;
    if (SpoolerStatus status = m_spooler->startDocument(m_name, documentName, dataType, document);
        !status)
        return status;
    // jobId is written only on success.
    if (jobId)
        *jobId = document->jobId();
    m_document = std::move(document);
    return {};
}

SpoolerStatus PrinterHandle::writeDocument(const char *data, std::size_t length)
{
    if (!m_document)
        return SpoolerStatus::failure(
            SpoolerError::InvalidArgument,
            QStringLiteral("No document is open on printer \"%1\".").arg(m_name));
    return m_document->write(data, length);
}

SpoolerStatus PrinterHandle::endDocument()
{
    if (!m_document)
        return SpoolerStatus::failure(
            SpoolerError::InvalidArgument,
            QStringLiteral("No document is open on printer \"%1\".").arg(m_name));
    // The document leaves the handle before end() runs, so the handle is free for a new document
    // whatever end() returns, and the document object is destroyed on return.
    std::unique_ptr<SpoolerDocument> document = std::move(m_document);
    return document->end();
}

void PrinterHandle::abortDocument()
{
    // Destroying the document is what abandons its job.
    m_document.reset();
}

// ---- PrinterChangeNotification ----------------------------------------------------------------

namespace {

// exists is false when the queue was not found; info and jobs then keep their defaults.
struct QueueSnapshot
{
    bool exists = false;
    PrinterQueueInfo info;
    QList<JobInfo> jobs;
};

// NotFound is no error here: it yields an empty snapshot with exists false, so a deleted queue
// shows up as a change rather than a failure. Jobs are read only when the filter asks for job
// changes.
SpoolerStatus takeSnapshot(Spooler &spooler, const QString &name, bool withJobs,
                           QueueSnapshot &snapshot)
{
    snapshot = {};
    SpoolerStatus status = spooler.queueInfo(name, snapshot.info);
    if (status.error == SpoolerError::NotFound)
        return {};
    if (!status)
        return status;
    snapshot.exists = true;
    if (withJobs) {
        status = spooler.enumJobs(name, snapshot.jobs);
        // A queue that vanishes between the two reads counts as gone.
        if (status.error == SpoolerError::NotFound) {
            snapshot = {};
            return {};
        }
    }
    return status;
}

// Returns PrinterChange bits, matching jobs by id. Example: jobs {1,2} before and {2,3} after,
// with job 2's fields changed, give AddJob|SetJob|DeleteJob, plus SetPrinter when the queue data
// differs, as it would through jobCount.
std::uint32_t compareSnapshots(const QueueSnapshot &before, const QueueSnapshot &after)
{
    if (before.exists && !after.exists)
        return PrinterChange::DeletePrinter;
    // Absent both times: there is nothing to report.
    if (!before.exists && !after.exists)
        return 0;
    std::uint32_t changes = 0;
    // A queue that reappears counts as SetPrinter, and its jobs as AddJob.
    if (!before.exists || !(before.info == after.info))
        changes |= PrinterChange::SetPrinter;
    for (const JobInfo &job : after.jobs) {
        const auto old = std::find_if(before.jobs.begin(), before.jobs.end(),
                                      [&](const JobInfo &other) { return other.id == job.id; });
        if (old == before.jobs.end())
            changes |= PrinterChange::AddJob;
        else if (!(*old == job))
            changes |= PrinterChange::SetJob;
    }
    for (const JobInfo &job : before.jobs) {
        if (std::none_of(after.jobs.begin(), after.jobs.end(),
                         [&](const JobInfo &other) { return other.id == job.id; }))
            changes |= PrinterChange::DeleteJob;
    }
    return changes;
}

} // namespace

// The mutex and the condition variable serve only to wake a wait on cancel(). cancelled is atomic,
// so it is also read without the lock.
struct PrinterChangeNotification::State
{
    std::mutex mutex;
    std::condition_variable wake;
    // Once set it stays set: neither close() nor create() clears it.
    std::atomic<bool> cancelled{false};

    // Used by the waiting thread only.
    Spooler *spooler = nullptr;
    QString printerName;
    std::uint32_t filter = 0;
    QueueSnapshot baseline;
    QByteArray token;
};

PrinterChangeNotification::PrinterChangeNotification()
    : d(std::make_shared<State>())
{}

PrinterChangeNotification::~PrinterChangeNotification() = default;

SpoolerStatus PrinterChangeNotification::create(const PrinterHandle &printer, std::uint32_t filter)
{
    // Closing first means that a failed create leaves the notification not open.
    close();
    if (!printer.isOpen())
        return notOpen();
    // Other bits are dropped. For example, a filter of 0x1 alone is refused, and 0x3 keeps only
    // SetPrinter (0x2).
    const std::uint32_t known =
        PrinterChange::SetPrinter | PrinterChange::DeletePrinter | PrinterChange::Job;
    if ((filter & known) == 0)
        return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                      QStringLiteral("No change kind to watch was given."));
    Spooler &spooler = *printer.spooler();
    // The token is read before the snapshot, so a change made during the snapshot makes the next
    // token differ and causes another look instead of being lost.
    const QByteArray token = spooler.changeToken();
    QueueSnapshot baseline;
    if (SpoolerStatus status = takeSnapshot(spooler, printer.printerName(),
                                            (filter & PrinterChange::Job) != 0, baseline);
        !status)
        return status;
    if (!baseline.exists)
        return SpoolerStatus::failure(
            SpoolerError::NotFound,
            QStringLiteral("There is no printer \"%1\".").arg(printer.printerName()));
    d->spooler = &spooler;
    d->printerName = printer.printerName();
    d->filter = filter & known;
    d->baseline = std::move(baseline);
    d->token = token;
    return {};
}

bool PrinterChangeNotification::isOpen() const
{
    return d->spooler != nullptr;
}

// Takes no lock: these fields belong to the waiting thread, so close() must not run while another
// thread waits.
void PrinterChangeNotification::close()
{
    d->spooler = nullptr;
    d->printerName.clear();
    d->baseline = {};
    d->token.clear();
}

// The flag is set under the mutex before the notify, so no wake-up is lost: a waiter either sees
// the flag in its predicate or is already waiting when it is notified.
void PrinterChangeNotification::cancel()
{
    {
        std::lock_guard lock(d->mutex);
        d->cancelled = true;
    }
    d->wake.notify_all();
}

bool PrinterChangeNotification::isCancelled() const
{
    return d->cancelled.load();
}

PrinterChangeNotification::WaitResult PrinterChangeNotification::wait(Milliseconds timeout,
                                                                      std::uint32_t *changes,
                                                                      Clock &clock,
                                                                      SpoolerStatus *error)
{
    // Cleared first, so every result other than Changed reports no changes.
    if (changes)
        *changes = 0;
    if (d->cancelled)
        return WaitResult::Cancelled;
    if (!d->spooler) {
        if (error)
            *error = SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                            QStringLiteral("The change notification is not open."));
        return WaitResult::Failed;
    }

    State &state = *d;
    WaitResult result = WaitResult::TimedOut;
    // One look at the queue; true when the wait is over.
    auto look = [&]() -> bool {
        if (state.cancelled) {
            result = WaitResult::Cancelled;
            return true;
        }
        const QByteArray token = state.spooler->changeToken();
        // The same non-empty token as at the last look means nothing changed, so the snapshot is
        // skipped.
        if (!token.isEmpty() && token == state.token)
            return false;
        QueueSnapshot now;
        SpoolerStatus status = takeSnapshot(*state.spooler, state.printerName,
                                            (state.filter & PrinterChange::Job) != 0, now);
        // A read failure ends the wait as Failed, and the baseline and token stay as they were.
        if (!status) {
            qCWarning(lcSpooler).noquote()
                << "watching printer" << state.printerName << "failed:" << status.message;
            if (error)
                *error = status;
            result = WaitResult::Failed;
            return true;
        }
        // The baseline and token move forward on every successful look, even when all its changes
        // are filtered out, so each look compares only against the previous one.
        const std::uint32_t seen = compareSnapshots(state.baseline, now) & state.filter;
        state.baseline = std::move(now);
        state.token = token;
        if (seen == 0)
            return false;
        if (changes)
            *changes = seen;
        result = WaitResult::Changed;
        return true;
    };

    // Clamped to at least 1 ms, so a backend answering zero cannot make the loop spin.
    const Milliseconds interval = std::max(state.spooler->changePollInterval(), Milliseconds(1));
    // The clock decides how much real time to spend and hands the callback a budget; true ends the
    // wait. Within the budget, looks repeat once per interval until the deadline, and cancel()
    // cuts each sleep short through the condition variable.
    clock.waitFor(timeout, [&](Milliseconds budget) {
        const auto deadline = std::chrono::steady_clock::now() + budget;
        for (;;) {
            if (look())
                return true;
            const auto now = std::chrono::steady_clock::now();
            // The deadline is checked only after a look, so even a zero budget looks once.
            if (now >= deadline)
                return false;
            std::unique_lock lock(state.mutex);
            // Sleeps until the next look or the deadline, whichever comes first.
            state.wake.wait_until(lock, std::min(now + interval, deadline),
                                  [&] { return state.cancelled.load(); });
        }
    });
    // TimedOut remains when no look ended the wait.
    return result;
}

} // namespace vn
