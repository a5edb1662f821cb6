/*
 * Keeps printer ports, queues and jobs in one JSON document held by a SpoolerStore, and implements
 * the local Spooler on top of it. Reads parse the whole JSON root into a LocalDatabase. Changes do
 * the same inside store.update, edit the parsed copy and serialise all of it back, so every change
 * is a full read-modify-write of the file. startDocument records a Spooling job and returns a
 * LocalSpoolerDocument that buffers the written bytes. Its end() marks the job Printing, hands the
 * buffer to deliverToDevice for the port's device URI and then removes the job; the destructor
 * also removes the job if end() was never called. Jobs whose recorded process on this host is gone
 * are hidden from listings and pruned whenever a LocalSpooler method changes the database.
 */
#include "platform/SpoolerLocal.h"

#include "platform/SpoolerCups.h"
#include "platform/SpoolerDevice_p.h"
#include "platform/SpoolerStore_p.h"
#include "platform/Spooler_p.h"

#include <QJsonArray>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace vn {
namespace {

// Written into every saved database. parseDatabase refuses a higher version but accepts lower or
// missing ones; a missing version reads as 0.
constexpr int kFormatVersion = 1;

// A job as kept on disk: the public JobInfo plus the process id and host of the process that
// started it, which jobIsAlive uses to spot orphaned jobs.
struct StoredJob
{
    JobInfo job;
    // 0 means unknown, and jobIsAlive then treats the job as alive.
    qint64 pid = 0;
    QString host;
};

// In-memory form of the whole file; it lives only for one read or one update.
struct LocalDatabase
{
    // Next id to hand out. startDocument post-increments it, so ids keep growing within one file
    // and are not reused after a job is removed.
    int nextJobId = 1;
    QList<PortInfo> ports;
    QList<PrinterQueueInfo> queues;
    QList<StoredJob> jobs;
};

// A missing or non-string value gives an empty string.
QString text(const QJsonObject &object, QLatin1StringView key)
{
    return object.value(key).toString();
}

std::uint32_t word(const QJsonObject &object, QLatin1StringView key)
{
    const double value = object.value(key).toDouble();
    return value >= 0 && value <= 4294967295.0 ? static_cast<std::uint32_t>(value) : 0;
}

// Compares the stored name with jobStateName of each of the five listed states. An unknown or
// empty name falls back to Queued instead of failing the parse.
JobState jobStateFromName(const QString &name)
{
    for (JobState state : {JobState::Queued, JobState::Held, JobState::Spooling, JobState::Printing,
                           JobState::Stopped}) {
        if (jobStateName(state) == name)
            return state;
    }
    return JobState::Queued;
}

SpoolerStatus damaged(const QString &path, const QString &what)
{
    return SpoolerStatus::failure(
        SpoolerError::Damaged,
        QStringLiteral("The spooler database %1 is damaged (%2); it was left as it is.")
            .arg(path, what));
}

// Resets the output, then fills it from root. An empty object gives an empty database with
// nextJobId 1 and succeeds. Parsing stops at the first bad entry and returns, leaving only the
// entries read before it. Entries that are not objects read as empty objects, so they fail the
// name or id checks.
SpoolerStatus parseDatabase(const QString &path, const QJsonObject &root, LocalDatabase &database)
{
    database = {};
    if (root.isEmpty())
        return {};
    const int version = root.value(QLatin1StringView("version")).toInt(0);
    // Only newer versions are refused; lower or missing ones are parsed with the current key
    // names.
    if (version > kFormatVersion)
        return SpoolerStatus::failure(
            SpoolerError::NotSupported,
            QStringLiteral("The spooler database %1 has format version %2; this program knows "
                           "version %3 only.")
                .arg(path)
                .arg(version)
                .arg(kFormatVersion));
    // A missing list reads as an empty array below; only a list key holding a non-array value is
    // an error.
    for (QLatin1StringView list :
         {QLatin1StringView("ports"), QLatin1StringView("queues"), QLatin1StringView("jobs")}) {
        if (root.contains(list) && !root.value(list).isArray())
            return damaged(path, QStringLiteral("\"%1\" is not a list").arg(list));
    }
    // A missing or non-integer value gives 1 through toInt's default, and 0 or negative values are
    // raised to 1, so ids always start at 1 or above.
    database.nextJobId = std::max(1, root.value(QLatin1StringView("nextJobId")).toInt(1));
    for (const QJsonValue &value : root.value(QLatin1StringView("ports")).toArray()) {
        const QJsonObject object = value.toObject();
        PortInfo port;
        port.portName = text(object, QLatin1StringView("name"));
        port.monitorName = text(object, QLatin1StringView("monitor"));
        port.description = text(object, QLatin1StringView("description"));
        port.address = text(object, QLatin1StringView("address"));
        port.deviceUri = text(object, QLatin1StringView("uri"));
        // Names are the lookup keys for queues and jobs, so an unnamed port could never be found.
        if (port.portName.isEmpty())
            return damaged(path, QStringLiteral("a port without a name"));
        database.ports.append(port);
    }
    for (const QJsonValue &value : root.value(QLatin1StringView("queues")).toArray()) {
        const QJsonObject object = value.toObject();
        PrinterQueueInfo queue;
        queue.printerName = text(object, QLatin1StringView("name"));
        queue.driverName = text(object, QLatin1StringView("driver"));
        queue.portName = text(object, QLatin1StringView("port"));
        queue.comment = text(object, QLatin1StringView("comment"));
        queue.location = text(object, QLatin1StringView("location"));
        queue.attributes = word(object, QLatin1StringView("attributes"));
        queue.status = word(object, QLatin1StringView("status"));
        if (queue.printerName.isEmpty())
            return damaged(path, QStringLiteral("a queue without a name"));
        database.queues.append(queue);
    }
    for (const QJsonValue &value : root.value(QLatin1StringView("jobs")).toArray()) {
        const QJsonObject object = value.toObject();
        StoredJob stored;
        // toInt gives 0 for a missing or non-integer value, which the id check below rejects.
        stored.job.id = object.value(QLatin1StringView("id")).toInt();
        stored.job.printerName = text(object, QLatin1StringView("queue"));
        stored.job.owner = text(object, QLatin1StringView("owner"));
        stored.job.documentName = text(object, QLatin1StringView("document"));
        stored.job.state = jobStateFromName(text(object, QLatin1StringView("state")));
        // Truncated from a double; JSON doubles hold whole numbers exactly up to 2^53.
        stored.job.sizeBytes =
            static_cast<qint64>(object.value(QLatin1StringView("size")).toDouble());
        // An unparsable timestamp yields an invalid QDateTime, not an error.
        stored.job.submitted =
            QDateTime::fromString(text(object, QLatin1StringView("submitted")), Qt::ISODateWithMs);
        stored.pid = static_cast<qint64>(object.value(QLatin1StringView("pid")).toDouble());
        stored.host = text(object, QLatin1StringView("host"));
        if (stored.job.id <= 0)
            return damaged(path, QStringLiteral("a job without an id"));
        database.jobs.append(stored);
    }
    return {};
}

// The inverse of parseDatabase, using the same keys. Sizes, pids and the 32-bit words are written
// as doubles, which round-trip exactly in the ranges that parseDatabase and word accept.
QJsonObject databaseToJson(const LocalDatabase &database)
{
    QJsonArray ports;
    for (const PortInfo &port : database.ports) {
        ports.append(QJsonObject{{QStringLiteral("name"), port.portName},
                                 {QStringLiteral("monitor"), port.monitorName},
                                 {QStringLiteral("description"), port.description},
                                 {QStringLiteral("address"), port.address},
                                 {QStringLiteral("uri"), port.deviceUri}});
    }
    QJsonArray queues;
    // dataType and jobCount are not stored; liveQueue computes them when a queue is read.
    for (const PrinterQueueInfo &queue : database.queues) {
        queues.append(QJsonObject{{QStringLiteral("name"), queue.printerName},
                                  {QStringLiteral("driver"), queue.driverName},
                                  {QStringLiteral("port"), queue.portName},
                                  {QStringLiteral("attributes"), double(queue.attributes)},
                                  {QStringLiteral("status"), double(queue.status)},
                                  {QStringLiteral("comment"), queue.comment},
                                  {QStringLiteral("location"), queue.location}});
    }
    QJsonArray jobs;
    for (const StoredJob &stored : database.jobs) {
        jobs.append(QJsonObject{
            {QStringLiteral("id"), stored.job.id},
            {QStringLiteral("queue"), stored.job.printerName},
            {QStringLiteral("owner"), stored.job.owner},
            {QStringLiteral("document"), stored.job.documentName},
            {QStringLiteral("state"), jobStateName(stored.job.state)},
            {QStringLiteral("size"), double(stored.job.sizeBytes)},
            {QStringLiteral("submitted"), stored.job.submitted.toString(Qt::ISODateWithMs)},
            {QStringLiteral("pid"), double(stored.pid)},
            {QStringLiteral("host"), stored.host}});
    }
    return QJsonObject{{QStringLiteral("version"), kFormatVersion},
                       {QStringLiteral("nextJobId"), database.nextJobId},
                       {QStringLiteral("ports"), ports},
                       {QStringLiteral("queues"), queues},
                       {QStringLiteral("jobs"), jobs}};
}

// A job whose process on this machine is gone will never be finished.
bool jobIsAlive(const StoredJob &stored)
{
    // A job without a pid, or one started on another host, cannot be checked from here and counts
    // as alive.
    if (stored.pid <= 0 || stored.host != QSysInfo::machineHostName())
        return true;
    // Signal 0 only tests whether the process exists. EPERM (it exists but belongs to someone
    // else) still means alive; only ESRCH means gone.
    return ::kill(static_cast<pid_t>(stored.pid), 0) == 0 || errno != ESRCH;
}

// change calls this before every edit, so dead jobs leave the file on the next write.
void dropDeadJobs(LocalDatabase &database)
{
    database.jobs.removeIf([](const StoredJob &stored) { return !jobIsAlive(stored); });
}

// Returns an iterator into the list itself, so callers can modify or erase the entry; end() when
// no entry matches. The first case-insensitive match wins, e.g. "office" finds "Office".
template<typename List, typename Name>
auto findNamed(List &list, const QString &name, Name nameOf)
{
    return std::find_if(list.begin(), list.end(), [&](const auto &entry) {
        return nameOf(entry).compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Matches queues by printerName with the case-insensitive rule of findNamed.
auto findQueue(QList<PrinterQueueInfo> &queues, const QString &name)
{
    return findNamed(queues, name, [](const PrinterQueueInfo &queue) { return queue.printerName; });
}

// Matches ports by portName with the case-insensitive rule of findNamed.
auto findPort(QList<PortInfo> &ports, const QString &name)
{
    return findNamed(ports, name, [](const PortInfo &port) { return port.portName; });
}

SpoolerStatus noQueue(const QString &name)
{
    return SpoolerStatus::failure(SpoolerError::NotFound,
                                  QStringLiteral("There is no printer \"%1\".").arg(name));
}

SpoolerStatus noPort(const QString &name)
{
    return SpoolerStatus::failure(SpoolerError::NotFound,
                                  QStringLiteral("There is no port \"%1\".").arg(name));
}

// The queue as callers see it: its stored data with the state of its jobs.
PrinterQueueInfo liveQueue(const PrinterQueueInfo &stored, const LocalDatabase &database)
{
    PrinterQueueInfo queue = stored;
    // Always RAW, because startDocument accepts raw documents only.
    queue.dataType = QStringLiteral("RAW");
    for (const StoredJob &job : database.jobs) {
        // Jobs match the queue by case-insensitive name; dead jobs neither count nor set the
        // printing bit.
        if (job.job.printerName.compare(stored.printerName, Qt::CaseInsensitive) != 0 ||
            !jobIsAlive(job))
            continue;
        ++queue.jobCount;
        // The Printing bit is added to the stored status while any live job prints; nothing here
        // clears bits that are already stored.
        if (job.job.state == JobState::Printing)
            queue.status |= PrinterStatus::Printing;
    }
    return queue;
}

// Category Cc, e.g. tab, newline or NUL.
bool hasControlCharacters(const QString &value)
{
    return std::any_of(value.begin(), value.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

SpoolerStatus invalid(const QString &message)
{
    return SpoolerStatus::failure(SpoolerError::InvalidArgument, message);
}

} // namespace

// ---- the document -----------------------------------------------------------------------------

class LocalSpoolerDocument final : public SpoolerDocument
{
public:
    // Holds a reference to the spooler, so the spooler must outlive the document.
    LocalSpoolerDocument(LocalSpooler &spooler, QString printerName, int jobId)
        : m_spooler(spooler)
        , m_printerName(std::move(printerName))
        , m_jobId(jobId)
    {}

    // An abandoned document removes its job so it does not stay listed; errors are only logged.
    ~LocalSpoolerDocument() override
    {
        if (!m_finished)
            removeJob();
    }

    int jobId() const override { return m_jobId; }

    // Bytes only go into the in-memory buffer; nothing reaches the database or the device before
    // end(). A zero length is a successful no-op.
    SpoolerStatus write(const char *data, std::size_t length) override
    {
        if (m_finished)
            return invalid(QStringLiteral("The document has ended."));
        if (length > 0)
            m_data.append(data, static_cast<qsizetype>(length));
        return {};
    }

    // Can be called once. m_finished is set first, so a failure anywhere below still ends the
    // document, and the destructor does not remove the job again after end() has removed it.
    SpoolerStatus end() override
    {
        if (m_finished)
            return invalid(QStringLiteral("The document has ended."));
        m_finished = true;

        // Mark the job as printing and learn where it goes.
        QString deviceUri;
        bool offline = false;
        // Uses the document's own update, not change, so dead jobs are not pruned here. A queue or
        // port that has been removed meanwhile stops the document with NotFound before any
        // delivery.
        SpoolerStatus status = update([&](LocalDatabase &database) -> SpoolerStatus {
            auto queue = findQueue(database.queues, m_printerName);
            if (queue == database.queues.end())
                return noQueue(m_printerName);
            // Read before the port lookup. If the queue is offline the job is still marked
            // Printing in this update, then delivery is skipped and the job is removed.
            offline = queue->hasAttribute(PrinterAttribute::WorkOffline);
            auto port = findPort(database.ports, queue->portName);
            if (port == database.ports.end())
                return noPort(queue->portName);
            deviceUri = port->deviceUri;
            // If no job has this id the update still succeeds and delivery goes ahead.
            for (StoredJob &stored : database.jobs) {
                if (stored.job.id == m_jobId) {
                    stored.job.state = JobState::Printing;
                    stored.job.sizeBytes = m_data.size();
                }
            }
            return {};
        });
        // The offline failure replaces a successful status only, so an earlier database error is
        // reported as it is.
        if (status && offline)
            status = SpoolerStatus::failure(
                SpoolerError::DeviceFailed,
                QStringLiteral("Printer \"%1\" is set to work offline; the document was not "
                               "printed.")
                    .arg(m_printerName));
        if (status)
            status = deliverToDevice(deviceUri, m_data);
        if (!status)
            qCWarning(lcSpooler).noquote()
                << "job" << m_jobId << "on" << m_printerName << "failed:" << status.message;
        // Runs whether delivery succeeded or failed, so a finished document never stays in the job
        // list.
        removeJob();
        return status;
    }

private:
    // Same parse, edit and serialise cycle as change, but without dropDeadJobs. A parse failure
    // aborts before edit runs. Reaches m_store through the friend declaration.
    SpoolerStatus update(const std::function<SpoolerStatus(LocalDatabase &)> &edit)
    {
        return m_spooler.m_store->update([&](QJsonObject &root) -> SpoolerStatus {
            LocalDatabase database;
            if (SpoolerStatus status = parseDatabase(m_spooler.databasePath(), root, database);
                !status)
                return status;
            if (SpoolerStatus status = edit(database); !status)
                return status;
            root = databaseToJson(database);
            return {};
        });
    }

    // Removes by id and ignores other jobs. Failure is only logged because the destructor calls
    // this too.
    void removeJob()
    {
        const SpoolerStatus status = update([&](LocalDatabase &database) -> SpoolerStatus {
            database.jobs.removeIf(
                [&](const StoredJob &stored) { return stored.job.id == m_jobId; });
            return {};
        });
        if (!status)
            qCWarning(lcSpooler).noquote()
                << "cannot remove job" << m_jobId << "from the spooler database:" << status.message;
    }

    LocalSpooler &m_spooler;
    QString m_printerName;
    int m_jobId;
    // The whole document, held in memory until end().
    QByteArray m_data;
    bool m_finished = false;
};

// ---- LocalSpooler -----------------------------------------------------------------------------

namespace {

// Reads and parses the database; the callers work on the parsed copy.
SpoolerStatus load(SpoolerStore &store, LocalDatabase &database)
{
    QJsonObject root;
    // An error from the store's read is returned unchanged.
    if (SpoolerStatus status = store.read(root); !status)
        return status;
    return parseDatabase(store.path(), root, database);
}

// Every LocalSpooler write goes through here: parse, prune dead jobs, edit, serialise. When
// parsing or the edit fails, root is not reassigned by this lambda.
SpoolerStatus change(SpoolerStore &store, const std::function<SpoolerStatus(LocalDatabase &)> &edit)
{
    return store.update([&](QJsonObject &root) -> SpoolerStatus {
        LocalDatabase database;
        if (SpoolerStatus status = parseDatabase(store.path(), root, database); !status)
            return status;
        dropDeadJobs(database);
        if (SpoolerStatus status = edit(database); !status)
            return status;
        root = databaseToJson(database);
        return {};
    });
}

} // namespace

LocalSpooler::LocalSpooler(QString databasePath)
    : m_store(std::make_unique<SpoolerStore>(std::move(databasePath)))
{}

LocalSpooler::~LocalSpooler() = default;

// An empty VN_SPOOLER_DB counts as unset.
QString LocalSpooler::defaultDatabasePath()
{
    const QString configured = qEnvironmentVariable("VN_SPOOLER_DB");
    if (!configured.isEmpty())
        return configured;
    return spoolerDataDirectory() + QStringLiteral("/spooler.json");
}

QString LocalSpooler::databasePath() const
{
    return m_store->path();
}

QString LocalSpooler::backendName() const
{
    return QStringLiteral("local");
}

QString LocalSpooler::location() const
{
    return m_store->path();
}

QByteArray LocalSpooler::changeToken()
{
    // The token follows the store's stamp unchanged whenever the stamp is not empty.
    const QByteArray stamp = m_store->stamp();
    // A missing file is a state of its own, not "unknown".
    return stamp.isEmpty() ? QByteArrayLiteral("absent") : stamp;
}

SpoolerStatus LocalSpooler::addPort(const PortInfo &requested)
{
    PortInfo port = requested;
    port.portName = port.portName.trimmed();
    port.address = port.address.trimmed();
    port.deviceUri = port.deviceUri.trimmed();
    if (port.portName.isEmpty() || hasControlCharacters(port.portName))
        return invalid(QStringLiteral("A port needs a name without control characters."));
    if (port.monitorName.isEmpty())
        port.monitorName = QStringLiteral("Local Port");
    // Any spelling of the standard TCP/IP monitor name is stored exactly as the constant spells
    // it.
    if (port.monitorName.compare(kStandardTcpIpMonitor, Qt::CaseInsensitive) == 0)
        port.monitorName = kStandardTcpIpMonitor.toString();
    if (port.isStandardTcpIp()) {
        if (port.address.isEmpty() || port.address.contains(QLatin1Char(' ')) ||
            hasControlCharacters(port.address))
            return invalid(QStringLiteral("Standard TCP/IP port \"%1\" needs a printer address.")
                               .arg(port.portName));
        if (port.deviceUri.isEmpty()) {
            const QString host = port.address.contains(QLatin1Char(':'))
                                     ? QStringLiteral("[%1]").arg(port.address)
                                     : port.address;
            port.deviceUri = QStringLiteral("socket://%1:9100").arg(host);
        }
        if (port.description.isEmpty())
            port.description = QStringLiteral("Standard TCP/IP Port");
    }
    if (!port.deviceUri.isEmpty()) {
        // StrictMode rejects malformed URIs, and a scheme is required. Only socket and file get
        // extra checks; other schemes pass as given.
        const QUrl url(port.deviceUri, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty())
            return invalid(QStringLiteral("\"%1\" is not a device URI (socket://host:port, "
                                          "file:/path, ...).")
                               .arg(port.deviceUri));
        const QString scheme = url.scheme().toLower();
        if (scheme == u"socket" && url.host().isEmpty())
            return invalid(QStringLiteral("The device %1 names no host.").arg(port.deviceUri));
        if (scheme == u"file" && url.toLocalFile().isEmpty())
            return invalid(QStringLiteral("The device %1 names no file.").arg(port.deviceUri));
    }
    // For ports other than standard TCP/IP the description falls back to the monitor name, e.g.
    // "Local Port".
    if (port.description.isEmpty())
        port.description = port.monitorName;

    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        // The case-insensitive match means "LPT1" and "lpt1" cannot both exist.
        if (findPort(database.ports, port.portName) != database.ports.end())
            return SpoolerStatus::failure(
                SpoolerError::AlreadyExists,
                QStringLiteral("Port \"%1\" exists already.").arg(port.portName));
        database.ports.append(port);
        return {};
    });
}

// Refuses with InUse while any queue names the port, comparing without regard to case.
SpoolerStatus LocalSpooler::removePort(const QString &portName)
{
    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        auto port = findPort(database.ports, portName);
        if (port == database.ports.end())
            return noPort(portName);
        for (const PrinterQueueInfo &queue : database.queues) {
            if (queue.portName.compare(port->portName, Qt::CaseInsensitive) == 0)
                return SpoolerStatus::failure(
                    SpoolerError::InUse, QStringLiteral("Port \"%1\" is used by printer \"%2\".")
                                             .arg(port->portName, queue.printerName));
        }
        database.ports.erase(port);
        return {};
    });
}

SpoolerStatus LocalSpooler::addQueue(const PrinterQueueInfo &requested)
{
    PrinterQueueInfo queue = requested;
    queue.printerName = queue.printerName.trimmed();
    // Backslashes and commas are refused on top of control characters; the name is trimmed before
    // all checks.
    if (queue.printerName.isEmpty() || hasControlCharacters(queue.printerName) ||
        queue.printerName.contains(QLatin1Char('\\')) ||
        queue.printerName.contains(QLatin1Char(',')))
        return invalid(QStringLiteral("A printer needs a name without control characters, "
                                      "backslashes or commas."));
    if (queue.driverName.trimmed().isEmpty())
        return invalid(
            QStringLiteral("Printer \"%1\" needs a driver name.").arg(queue.printerName));
    // Whatever status and job count the caller passed are discarded, and the Local bit is added to
    // the requested attributes.
    queue.status = 0;
    queue.jobCount = 0;
    queue.dataType = QStringLiteral("RAW");
    queue.attributes |= PrinterAttribute::Local;

    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        if (findQueue(database.queues, queue.printerName) != database.queues.end())
            return SpoolerStatus::failure(
                SpoolerError::AlreadyExists,
                QStringLiteral("Printer \"%1\" exists already.").arg(queue.printerName));
        auto port = findPort(database.ports, queue.portName);
        if (port == database.ports.end())
            return noPort(queue.portName);
        // Stores the port's own spelling, so "lpt1" in the request becomes "LPT1" if that is the
        // stored name.
        queue.portName = port->portName;
        database.queues.append(queue);
        return {};
    });
}

SpoolerStatus LocalSpooler::removeQueue(const QString &printerName)
{
    // The queue's jobs are removed together with it.
    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        auto queue = findQueue(database.queues, printerName);
        if (queue == database.queues.end())
            return noQueue(printerName);
        // Copied because erase invalidates the iterator the name is read from.
        const QString name = queue->printerName;
        database.queues.erase(queue);
        database.jobs.removeIf([&](const StoredJob &stored) {
            return stored.job.printerName.compare(name, Qt::CaseInsensitive) == 0;
        });
        return {};
    });
}

// The ppdFile argument is ignored. Arguments are checked by checkSocketQueue first. The port comes
// from cupsPortForDeviceUri. An existing port with that name is reused when its device URI matches
// without regard to case, and refused when it prints elsewhere, so queues of one printer share one
// port.
SpoolerStatus LocalSpooler::addSocketQueue(const QString &name, const QString &host, int port,
                                           const QString &driverName, const QString &)
{
    if (SpoolerStatus status = checkSocketQueue(name, host, port, driverName); !status)
        return status;
    // The port is named as the cups backend names it, and shared by the queues of one printer.
    PortInfo wanted = cupsPortForDeviceUri(socketDeviceUri(host, port));
    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        if (findQueue(database.queues, name) != database.queues.end())
            return SpoolerStatus::failure(
                SpoolerError::AlreadyExists,
                QStringLiteral("Printer \"%1\" exists already.").arg(name));
        PrinterQueueInfo queue;
        queue.portName = wanted.portName;
        if (auto existing = findPort(database.ports, wanted.portName);
            existing == database.ports.end()) {
            database.ports.append(wanted);
        } else if (existing->deviceUri.compare(wanted.deviceUri, Qt::CaseInsensitive) != 0) {
            return SpoolerStatus::failure(
                SpoolerError::AlreadyExists,
                QStringLiteral("Port \"%1\" exists already and prints to %2.")
                    .arg(existing->portName, existing->deviceUri));
        } else {
            queue.portName = existing->portName;
        }
        queue.printerName = name;
        queue.driverName = driverName.trimmed();
        // Sets the attributes outright instead of adding to them, and status stays at its default.
        queue.attributes = PrinterAttribute::Local | PrinterAttribute::EnableBidi;
        database.queues.append(queue);
        return {};
    });
}

// Read-only, so dead jobs are skipped by liveQueue but stay in the file. The output is cleared
// first, so it is empty after a failure.
SpoolerStatus LocalSpooler::enumQueues(QList<PrinterQueueInfo> &queues)
{
    queues.clear();
    LocalDatabase database;
    if (SpoolerStatus status = load(*m_store, database); !status)
        return status;
    for (const PrinterQueueInfo &queue : database.queues)
        queues.append(liveQueue(queue, database));
    return {};
}

// Ports come back in stored order, which is the order they were added.
SpoolerStatus LocalSpooler::enumPorts(QList<PortInfo> &ports)
{
    ports.clear();
    LocalDatabase database;
    if (SpoolerStatus status = load(*m_store, database); !status)
        return status;
    ports = database.ports;
    return {};
}

// info is left untouched when the queue is not found or the file cannot be read.
SpoolerStatus LocalSpooler::queueInfo(const QString &printerName, PrinterQueueInfo &info)
{
    LocalDatabase database;
    if (SpoolerStatus status = load(*m_store, database); !status)
        return status;
    auto queue = findQueue(database.queues, printerName);
    if (queue == database.queues.end())
        return noQueue(printerName);
    info = liveQueue(*queue, database);
    return {};
}

// Replaces the whole attribute word, including the Local bit that addQueue set; the value is not
// checked.
SpoolerStatus LocalSpooler::setQueueAttributes(const QString &printerName, std::uint32_t attributes)
{
    return change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        auto queue = findQueue(database.queues, printerName);
        if (queue == database.queues.end())
            return noQueue(printerName);
        queue->attributes = attributes;
        return {};
    });
}

// Returns only live jobs of the queue, ordered by id, which is submission order within one file;
// jobs is empty on failure.
SpoolerStatus LocalSpooler::enumJobs(const QString &printerName, QList<JobInfo> &jobs)
{
    jobs.clear();
    LocalDatabase database;
    if (SpoolerStatus status = load(*m_store, database); !status)
        return status;
    auto queue = findQueue(database.queues, printerName);
    if (queue == database.queues.end())
        return noQueue(printerName);
    for (const StoredJob &stored : database.jobs) {
        if (stored.job.printerName.compare(queue->printerName, Qt::CaseInsensitive) == 0 &&
            jobIsAlive(stored))
            jobs.append(stored.job);
    }
    std::sort(jobs.begin(), jobs.end(),
              [](const JobInfo &a, const JobInfo &b) { return a.id < b.id; });
    return {};
}

// An empty data type counts as RAW. The job is recorded as Spooling with this process's pid and
// host before any data arrives, so other processes list it and can drop it if this process dies.
SpoolerStatus LocalSpooler::startDocument(const QString &printerName, const QString &documentName,
                                          const QString &dataType,
                                          std::unique_ptr<SpoolerDocument> &document)
{
    if (!dataType.isEmpty() && dataType.compare(u"RAW", Qt::CaseInsensitive) != 0)
        return SpoolerStatus::failure(
            SpoolerError::NotSupported,
            QStringLiteral("The local spooler prints raw documents only, not \"%1\".")
                .arg(dataType));
    int jobId = 0;
    QString canonicalName;
    const SpoolerStatus status = change(*m_store, [&](LocalDatabase &database) -> SpoolerStatus {
        auto queue = findQueue(database.queues, printerName);
        if (queue == database.queues.end())
            return noQueue(printerName);
        // The stored spelling of the name is kept so the document's later lookups and its job use
        // the same name.
        canonicalName = queue->printerName;
        // Post-increment: the first job in a fresh file gets 1 and the stored counter becomes 2.
        jobId = database.nextJobId++;
        StoredJob stored;
        stored.job.id = jobId;
        stored.job.printerName = canonicalName;
        stored.job.owner = currentUserName();
        stored.job.documentName = documentName;
        stored.job.state = JobState::Spooling;
        stored.job.submitted = QDateTime::currentDateTimeUtc();
        stored.pid = ::getpid();
        stored.host = QSysInfo::machineHostName();
        database.jobs.append(stored);
        return {};
    });
    if (!status)
        return status;
    // The document is created only after the job was written, so its id always refers to a
    // recorded job.
    document = std::make_unique<LocalSpoolerDocument>(*this, canonicalName, jobId);
    return {};
}

} // namespace vn
