/*
 * Keeps the set of monitored printers in step with the spooler and the registry. rediscover lists
 * the spooler's queues and ports again only when its change token or the registered queue entries
 * differ, and registers queues and drivers of the range through registerRangeQueues. It then
 * creates or refreshes one Agent per queue whose driver is registered, keyed by the folded printer
 * name. Each refreshed agent gets its name, port and spooler state as items, and readSpoolerJobs
 * encodes the queue's jobs. Agents whose queue has vanished are marked gone but kept in m_agents,
 * so a queue that returns reuses them.
 */
#include "monitor/vnstatmon/Monitor_p.h"
#include "platform/QueueRegistration.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"

#include <QUrl>

#include <algorithm>

namespace vn::monitor {

namespace {

// Maps a spooler job state to the st::jobstatus bit reported for it. A queued job has no bit, and
// a value outside the listed states also yields 0 through the return after the switch.
std::uint32_t jobStatusBits(JobState state)
{
    switch (state) {
    case JobState::Queued:
        return 0;
    case JobState::Held:
        return st::jobstatus::kPaused;
    case JobState::Spooling:
        return st::jobstatus::kSpooling;
    case JobState::Printing:
        return st::jobstatus::kPrinting;
    case JobState::Stopped:
        return st::jobstatus::kError;
    }
    return 0;
}

} // namespace

// For each known queue, makes sure the registry ties the queue to its driver when that driver is
// registered or belongs to the range. Drivers are compared in case-folded form. A range driver not
// yet registered gets its key first, and a queue already registered with the same driver name is
// left alone.
void Monitor::registerRangeQueues()
{
    const QStringList known = registeredDrivers();
    for (const PrinterQueueInfo &queue : m_queues) {
        const QString folded = queue.driverName.toCaseFolded();
        const QString model = rangeModelOfDriver(queue.driverName);
        // Neither registered nor of the range: this queue is not registered.
        if (!known.contains(folded) && model.isEmpty())
            continue;
        if (!model.isEmpty() && !known.contains(folded))
            registerRangeDriver(queue.driverName, model);
        if (registeredQueueDriver(queue.printerName) == queue.driverName)
            continue;
        QString why;
        const std::string key = fold(queue.printerName.toStdString());
        if (registerQueueDriver(queue.printerName, queue.driverName, &why)) {
            qCInfo(lcMonitor) << "registered queue" << queue.printerName << "of driver"
                              << queue.driverName;
            m_registrationRefused.erase(key);
        } else if (m_registrationRefused.insert(key).second) {
            qCWarning(lcMonitor) << "cannot register queue" << queue.printerName << ":" << why;
        }
    }
}

// A driver of the range whose key the installation did not write (a queue made with our PPD on
// a machine where the keys are missing): its model, and the language of the monitor.
void Monitor::registerRangeDriver(const QString &driver, const QString &model)
{
    RegistryKey key;
    bool existed = false;
    const RegistryStatus status = RegistryKey::create(
        RegistryHive::LocalMachine, kStatusMonitorPrintersKey.toString() + u'\\' + driver,
        QString(), key, &existed);
    if (!status) {
        qCWarning(lcMonitor) << "cannot register driver" << driver << ":" << status.message;
        return;
    }
    // An existing key is left untouched, so values already written there are never overwritten by
    // these defaults.
    if (existed)
        return;
    key.writeString(QStringLiteral("PrinterModel"), model);
    RegistryKey monitorKey;
    std::uint32_t language = 0;
    // LangID is copied from the monitor's own key only when that key opens and the value reads;
    // otherwise the driver key gets no LangID.
    if (RegistryKey::open(RegistryHive::LocalMachine,
                          QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"),
                          RegistryKey::Access::Read, monitorKey) &&
        monitorKey.readDword(QStringLiteral("LangID"), language))
        key.writeDword(QStringLiteral("LangID"), language);
    qCInfo(lcMonitor) << "registered driver" << driver << "of model" << model;
}

// Creates, refreshes and retires agents, so it runs before pollRound starts the polls of a round.
void Monitor::rediscover()
{
    // The spooler is read again only when it tells of a change (a CUPS subscription, the local
    // database's stamp) or tells nothing; the registry is read every time.
    // A queue entry written since names the driver of a raw queue: the queues are read again.
    const QByteArray token = m_spooler.changeToken();
    const QStringList entries = registeredQueueEntries();
    const bool spoolerChanged = !m_spoolerTokenKnown || token.isEmpty() ||
                                token != m_spoolerToken || entries != m_queueEntries;
    if (spoolerChanged) {
        QList<PrinterQueueInfo> queues;
        QList<PortInfo> ports;
        if (const SpoolerStatus status = m_spooler.enumQueues(queues); !status) {
            qCWarning(lcMonitor) << "cannot list the printer queues:" << status.message;
            // Clearing the known flag forces a full listing on the next call even if the token is
            // unchanged. The agents are not touched, so they keep the previous queue data.
            m_spoolerTokenKnown = false;
            return;
        }
        // A port listing failure only warns; the queues are still stored and used.
        if (const SpoolerStatus status = m_spooler.enumPorts(ports); !status)
            qCWarning(lcMonitor) << "cannot list the ports:" << status.message;
        m_queues = std::move(queues);
        m_ports = std::move(ports);
        m_spoolerToken = token;
        m_spoolerTokenKnown = true;
        // Runs after m_queues is replaced, so registration sees the fresh list.
        registerRangeQueues();
        // Our own entries are no news.
        m_queueEntries = registeredQueueEntries();
    }
    const QList<PrinterQueueInfo> &queues = m_queues;
    const QList<PortInfo> &ports = m_ports;

    std::set<QString> drivers;
    for (const QString &driver : registeredDrivers())
        drivers.insert(driver);

    std::set<std::string> seen;
    for (const PrinterQueueInfo &queue : queues) {
        // registeredDrivers is read again here, so drivers that registerRangeQueues has just
        // registered already count.
        if (!drivers.count(queue.driverName.toCaseFolded()))
            continue;
        if (const QString why = unmonitoredDeviceReason(queue.portName, ports); !why.isEmpty()) {
            // Warned once per folded name. Since the queue is not added to seen, an agent already
            // made for it is marked gone below.
            if (m_unmonitored.insert(fold(queue.printerName.toStdString())).second)
                qCWarning(lcMonitor).noquote()
                    << "not monitoring" << queue.printerName << "-" << why;
            continue;
        }
        m_unmonitored.erase(fold(queue.printerName.toStdString()));
        const std::string name = queue.printerName.toStdString();
        const std::string key = fold(name);
        seen.insert(key);
        Agent *agent = findAgent(key);
        bool fresh = false;
        if (!agent) {
            auto created = std::make_unique<Agent>();
            agent = created.get();
            m_agents.emplace(key, std::move(created));
            fresh = true;
            agent->name = name;
            // Due now, so the next poll round includes the new agent.
            agent->nextDue = m_loop.now();
            // Every item exists from the start, so that readers always find a value.
            agent->items.clear();
            for (const auto &[itemName, size] : std::initializer_list<std::pair<const char *, int>>{
                     {st::kFWStatus, 4},
                     {st::kErrSupplies, 4},
                     {st::kErrCoverOpen, 4},
                     {st::kErrPaperJam, 4},
                     {st::kErrPeriodicChange, 4},
                     {st::kCurrentFeeder, 4},
                     {st::kErrNoPaper2, 8},
                     {st::kServiceTag, st::kServiceTagSize},
                     {st::kDisplayLang, 4},
                     {st::kErrHWError, 4},
                     {st::kErrHWErrorDetail, 4},
                     {st::kCompulsivePolling, 4},
                     {st::kLMStatus, 4},
                     {st::kDualLM, 4},
                     {st::kSendingJobInfo, st::kJobRecordSize},
                     {st::kPrintingJobInfo, st::kPrintingJobInfoSize},
                     {st::kPrinterDisplay, 128},
                     {st::kPrinterModelName, st::kPrinterModelNameSize},
                     {st::kPrinterMemory, 4}}) {
                Item &slot = agent->items[itemName];
                // For example, kErrNoPaper2 starts as 8 zero bytes, and its digest is taken of
                // those bytes so that it matches the item's content.
                slot.bytes.assign(static_cast<std::size_t>(size), '\0');
                slot.digest = itemDigest(slot.bytes);
            }
            for (const char *countItem : {st::kPrinterBinConfig, st::kPrinterOptConfig,
                                          st::kPrinterQueue, st::kSpoolerQueue}) {
                Item &slot = agent->items[countItem];
                slot.bytes.assign(4, '\0');
                slot.digest = itemDigest(slot.bytes);
            }
            Item &toner = agent->items[st::kTonerRemain];
            // Each of the 4 bytes holds kTonerLevelUnknown, not just the first.
            toner.bytes.assign(4, static_cast<char>(st::kTonerLevelUnknown));
            toner.digest = itemDigest(toner.bytes);
            Item &authority = agent->items[st::kUserAuthority];
            authority.bytes = word(1); // the user may see this printer's status
            authority.digest = itemDigest(authority.bytes);
            // Until a first answer, the status words report acquiring with the status unavailable.
            agent->printerWords = {
                0, st::status1::kAcquiring | st::status1::kStatusUnavailable, 0, 0, 0, 0};
            qCInfo(lcMonitor) << "monitoring" << queue.printerName;
        }
        // A gone agent whose queue reappears is revived here with its items intact.
        agent->gone = false;
        agent->driver = queue.driverName;
        setItem(*agent, st::kPrinterName,
                bytes(st::encodeUtf16Field(queue.printerName, st::kPrinterNameSize)));
        setItem(*agent, st::kSpoolerStatus, word(0x8));

        // Where the printer is: the port's device.
        QString host;
        int port = 0;
        std::uint32_t kind = st::portkind::kOther;
        QString address;
        // Every port whose name matches case-insensitively is examined, and host and port are not
        // reset between matches. The kind comes from the last match, and host and port come from
        // the last match that supplied a host.
        for (const PortInfo &info : ports) {
            if (info.portName.compare(queue.portName, Qt::CaseInsensitive) != 0)
                continue;
            if (info.isStandardTcpIp())
                kind = st::portkind::kStandardTcpIp;
            else if (info.portName.startsWith(QLatin1String("USB")))
                kind = st::portkind::kLocal;
            const QUrl uri(info.deviceUri);
            if (uri.scheme() == u"socket" && !uri.host().isEmpty()) {
                host = uri.host();
                // A socket URI without an explicit port defaults to 9100; a standard TCP/IP port
                // known only by its address also uses 9100.
                port = uri.port(9100);
            } else if (info.isStandardTcpIp() && !info.address.isEmpty()) {
                host = info.address;
                port = 9100;
            }
            // For example, host "printer1" with port 9100 gives "printer1:9100"; no host gives an
            // empty address.
            address = host.isEmpty() ? QString() : QStringLiteral("%1:%2").arg(host).arg(port);
        }
        const bool moved = agent->host != host.toStdString() || agent->port != port ||
                           agent->portName != queue.portName;
        agent->portName = queue.portName;
        agent->portKind = kind;
        agent->host = host.toStdString();
        agent->port = port;
        setItem(*agent, st::kPort, bytes(st::encodePort(kind, queue.portName)));
        setItem(*agent, st::kPortEx, bytes(st::encodePortEx(kind, queue.portName, address)));
        // A changed route on an existing agent drops the standard PJL choice, so the vendor
        // inquiry is tried again at the new place, and the agent becomes due at once. Fresh agents
        // are already due.
        if (moved && !fresh) {
            agent->standardPjl = false;
            agent->nextDue = m_loop.now();
        }

        // The queue's own state.
        agent->spoolerWord3 =
            (queue.status & PrinterStatus::Paused) ? st::status3::kQueuePaused : 0;
        agent->spoolerWord5 =
            (queue.status & PrinterStatus::PendingDeletion) ? st::status5::kDeletingJobs : 0;
        // Jobs are read again only when the spooler was listed again or the agent is new;
        // otherwise the last job items stay.
        if (spoolerChanged || fresh)
            readSpoolerJobs(*agent);
        publishStatus(*agent);
    }
    // Agents are never erased here. They stay in m_agents flagged gone, and the gone check limits
    // this reset and log to once per disappearance.
    for (auto &[key, agent] : m_agents) {
        if (seen.count(key) || agent->gone)
            continue;
        agent->gone = true;
        qCInfo(lcMonitor) << "no longer monitoring" << agent->name.c_str();
        // The spooler status drops from the 0x8 written while the queue is present to 0.
        setItem(*agent, st::kSpoolerStatus, word(0));
        if (agent->channel == Channel::Session)
            endSession(*agent, true, "the printer queue was removed");
    }
}

// Rebuilds the agent's job items and spooler job bits from the spooler's job list for its queue.
// If the listing fails, it warns and leaves the previous items and bits as they were.
void Monitor::readSpoolerJobs(Agent &agent)
{
    QList<JobInfo> jobs;
    if (const SpoolerStatus status = m_spooler.enumJobs(QString::fromStdString(agent.name), jobs);
        !status) {
        qCWarning(lcMonitor) << "cannot list the jobs of" << agent.name.c_str() << ":"
                             << status.message;
        return;
    }
    QList<st::JobRecord> records;
    std::optional<st::JobRecord> sending;
    bool spooling = false;
    bool held = false;
    bool printing = false;
    for (const JobInfo &job : jobs) {
        st::JobRecord record;
        record.document = job.documentName;
        record.machine = QString::fromStdString(m_hostName);
        record.jobId = static_cast<std::uint32_t>(job.id);
        record.status = jobStatusBits(job.state);
        // Sizes beyond 32 bits are clamped: a job of 5368709120 bytes is reported as 4294967295.
        record.sizeBytes = static_cast<std::uint32_t>(std::min<qint64>(job.sizeBytes, 0xFFFFFFFF));
        // An invalid submission time gives 0 rather than a converted value.
        record.submitted = job.submitted.isValid()
                               ? static_cast<std::uint32_t>(job.submitted.toSecsSinceEpoch())
                               : 0;
        // A hidden owner is nobody's: it must not count as the user's own job.
        record.owner = job.ownerHidden ? QString() : job.owner;
        // The first job in listing order that is spooling or printing becomes the sending job;
        // later ones only set the flags.
        if (!sending && (job.state == JobState::Spooling || job.state == JobState::Printing))
            sending = record;
        spooling |= job.state == JobState::Spooling;
        held |= job.state == JobState::Held;
        printing |= job.state == JobState::Printing;
        records.append(record);
    }
    agent.spoolerPrinting = printing;
    // Only the kSpooling bit is replaced, so the queue-paused bit set by rediscover survives.
    // Likewise only kJobPaused is replaced in word 5, which keeps the deleting bit.
    agent.spoolerWord3 =
        (agent.spoolerWord3 & ~st::status3::kSpooling) | (spooling ? st::status3::kSpooling : 0);
    agent.spoolerWord5 =
        (agent.spoolerWord5 & ~st::status5::kJobPaused) | (held ? st::status5::kJobPaused : 0);
    setItem(agent, st::kSpoolerQueue, bytes(st::encodeQueue(records)));
    // With no such job, the item is zero-filled to kJobRecordSize, so readers still get a
    // record-sized value.
    setItem(agent, st::kSendingJobInfo,
            sending ? bytes(st::encodeJobRecord(*sending))
                    : std::string(static_cast<std::size_t>(st::kJobRecordSize), '\0'));
}

} // namespace vn::monitor
