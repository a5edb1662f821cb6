/*
 * Implements a spooler backend that talks IPP to a CUPS server through libcups. Queues, ports and
 * jobs are read with CUPS-Get-Printers, Get-Printer-Attributes and Get-Jobs, and queue settings,
 * new socket queues and raw print jobs are written back. CupsSpooler sends its requests over one
 * kept CupsConnection guarded by a mutex, retrying once on a fresh connection, while each printed
 * document gets its own connection owned by a CupsDocument. IppMessage and CupsConnection own the
 * libcups handles and free them on every path. Attribute bits CUPS does not keep are stored per
 * server and queue in a JSON state file and merged into what CUPS reports, and changes are
 * signalled through a pulled event subscription whose sequence number forms a change token.
 */
#include "platform/SpoolerCups.h"

#include "platform/QueueRegistration.h"
#include "platform/SpoolerStore_p.h"
#include "platform/Spooler_p.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUrl>

#include <cstring>
#include <cups/cups.h>
#include <cups/ipp.h>
#include <mutex>
#include <sys/socket.h>

namespace vn {
namespace {

using namespace std::chrono_literals;

constexpr int kDefaultIppPort = 631;
// Defaults for CupsConnection::open: the connect limit in milliseconds and the per-read and
// per-write timeout in seconds handed to httpSetTimeout.
constexpr int kConnectMilliseconds = 5000;
constexpr double kIoTimeoutSeconds = 30.0;

// The subscription that tells of changes: its lease, renewed at half time, lets a subscription
// of a process that died lapse; a refused one is asked for again after a while.
constexpr int kSubscriptionLeaseSeconds = 900;
constexpr auto kSubscriptionRetry = std::chrono::seconds(60);
// Callers that look more often than this share one Get-Notifications.
constexpr auto kNotificationLookGap = std::chrono::milliseconds(500);
// CUPS event keywords the subscription asks for: printer additions, removals, state and
// configuration changes, plus job creation, completion and changes, which is what a change token
// has to follow.
const char *const kSubscribedEvents[] = {
    "printer-added",         "printer-deleted",        "printer-modified",
    "printer-state-changed", "printer-config-changed", "job-created",
    "job-completed",         "job-state-changed",      "job-config-changed",
};

// Bits CUPS keeps itself; every other attribute bit lives in our state file.
constexpr std::uint32_t kCupsOwnedAttributes = PrinterAttribute::Local | PrinterAttribute::Network |
                                               PrinterAttribute::Shared |
                                               PrinterAttribute::WorkOffline;

// Where the server is: a host and port, or a domain socket path (port unused).
struct ServerAddress
{
    // A host name, an IP address without brackets, or a path starting with '/' for a local domain
    // socket.
    QString host;
    int port = kDefaultIppPort;

    // Used as the key of this server in the state file as well as in messages, so changing its
    // format would detach stored queue bits. Example: host "print" on port 631 gives "print:631";
    // "/run/cups.sock" stays as it is.
    QString display() const
    {
        return host.startsWith(QLatin1Char('/')) ? host
                                                 : QStringLiteral("%1:%2").arg(host).arg(port);
    }
};

// Splits server text into host and port; defaultPort stays unless a valid port is given. Examples:
// "print:8631" gives print and 8631; "[::1]:632" gives ::1 and 632; "fe80::1" has several colons,
// so all of it is the host; "print:" and "print:99999" keep the default port but still drop the
// colon part.
ServerAddress parseServer(const QString &text, int defaultPort)
{
    ServerAddress address;
    address.port = defaultPort;
    QString value = text.trimmed();
    // A leading slash means a domain socket path; the port is left at its default and is not used.
    if (value.startsWith(QLatin1Char('/'))) {
        address.host = value;
        return address;
    }
    int colon = value.lastIndexOf(QLatin1Char(':'));
    // Bracketed IPv6: the host is taken from between the brackets and a port after "]:" from the
    // rest. Without a closing bracket the text is handled below as plain text.
    if (value.startsWith(QLatin1Char('['))) {
        const int close = value.indexOf(QLatin1Char(']'));
        if (close > 0) {
            address.host = value.mid(1, close - 1);
            if (close + 1 < value.size() && value.at(close + 1) == QLatin1Char(':'))
                address.port = value.mid(close + 2).toInt();
            return address;
        }
    }
    // A bare IPv6 address has several colons and no port.
    if (colon > 0 && value.indexOf(QLatin1Char(':')) == colon) {
        bool ok = false;
        const int port = value.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536)
            address.port = port;
        // Only the host part remains once a single colon was seen, even when the port after it was
        // rejected.
        value.truncate(colon);
    }
    address.host = value;
    return address;
}

// Picks the server in this order: the explicit text, then CUPS_SERVER (both with 631 as the
// default port), then libcups's configured server with ippPort() as the default port.
ServerAddress resolveServer(const QString &explicitServer)
{
    if (!explicitServer.isEmpty())
        return parseServer(explicitServer, kDefaultIppPort);
    const QString fromEnvironment = qEnvironmentVariable("CUPS_SERVER");
    if (!fromEnvironment.isEmpty())
        return parseServer(fromEnvironment, kDefaultIppPort);
    return parseServer(QString::fromUtf8(cupsServer()), ippPort());
}

// Password callback that supplies no password, so libcups gives up authentication instead of
// prompting; such requests come back with an authentication error status, which failure() maps to
// AccessDenied.
const char *noPassword(const char *, http_t *, const char *, const char *, void *)
{
    return nullptr;
}

// An IPP message, deleted on every path.
class IppMessage
{
public:
    IppMessage() = default;
    // Takes ownership of message; a null pointer is allowed and means no message.
    explicit IppMessage(ipp_t *message)
        : m_message(message)
    {}
    ~IppMessage() { reset(); }
    // Moves leave the source empty, so only one owner ever calls ippDelete.
    IppMessage(IppMessage &&other) noexcept
        : m_message(std::exchange(other.m_message, nullptr))
    {}
    IppMessage &operator=(IppMessage &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_message = std::exchange(other.m_message, nullptr);
        }
        return *this;
    }
    IppMessage(const IppMessage &) = delete;
    IppMessage &operator=(const IppMessage &) = delete;

    ipp_t *get() const { return m_message; }
    // Gives up ownership, for libcups calls such as cupsDoRequest that free the request
    // themselves.
    ipp_t *release() { return std::exchange(m_message, nullptr); }
    void reset()
    {
        if (m_message)
            ippDelete(m_message);
        m_message = nullptr;
    }

private:
    ipp_t *m_message = nullptr;
};

// Why a connection to the server failed. libcups says "Host is down" for every failed connect,
// a refused one too; a plain connect tells the real reason.
QString whyNoConnection(const ServerAddress &server, int connectMilliseconds)
{
    const QString fromCups = QString::fromUtf8(cupsLastErrorString());
    // A domain socket cannot be probed over TCP, so libcups's message is all there is.
    if (server.host.startsWith(QLatin1Char('/')))
        return fromCups;
    // A blocking probe, waited on for at most one second. If it connects, or only times out, the
    // libcups text is kept; any other socket error, such as a refused connection, replaces it.
    QTcpSocket probe;
    probe.connectToHost(server.host, quint16(server.port));
    if (probe.waitForConnected(std::min(connectMilliseconds, 1000)))
        return fromCups;
    return probe.error() == QAbstractSocket::SocketTimeoutError ? fromCups : probe.errorString();
}

// One connection to the CUPS server, closed on every path. libcups keeps its error state per
// thread, so a connection is used by the thread that opened it.
class CupsConnection
{
public:
    CupsConnection() = default;
    ~CupsConnection() { close(); }
    CupsConnection(const CupsConnection &) = delete;
    CupsConnection &operator=(const CupsConnection &) = delete;

    // Closes any earlier connection first and records the server only on success, so failure()
    // names the last server that was reached. The connection is blocking, uses libcups's
    // configured encryption and accepts any address family.
    SpoolerStatus open(const ServerAddress &server, int connectMilliseconds = kConnectMilliseconds,
                       double ioSeconds = kIoTimeoutSeconds)
    {
        close();
        // Never let libcups ask for a password on the terminal.
        cupsSetPasswordCB2(noPassword, nullptr);
        const QByteArray host = server.host.toUtf8();
        m_http = httpConnect2(host.constData(), server.port, nullptr, AF_UNSPEC, cupsEncryption(),
                              1, connectMilliseconds, nullptr);
        if (!m_http)
            return SpoolerStatus::failure(
                SpoolerError::Unavailable,
                QStringLiteral("The CUPS server %1 does not answer: %2")
                    .arg(server.display(), whyNoConnection(server, connectMilliseconds)));
        // Bounds each read and write, so a silent server ends a request with an error after
        // ioSeconds.
        httpSetTimeout(m_http, ioSeconds, nullptr, nullptr);
        m_server = server;
        return {};
    }

    void close()
    {
        if (m_http)
            httpClose(m_http);
        m_http = nullptr;
    }

    http_t *get() const { return m_http; }
    const ServerAddress &server() const { return m_server; }

    // Sends `request` to `resource`; a response whose status is an error becomes a failure.
    SpoolerStatus send(IppMessage request, const char *resource, IppMessage &response)
    {
        // cupsDoRequest frees the request whether or not it succeeds, hence release(). Success
        // needs both a response and a status in the successful range, up to
        // successful-ok-events-complete; a null response fails whatever the status says.
        response = IppMessage(cupsDoRequest(m_http, request.release(), resource));
        const ipp_status_t status = cupsLastError();
        if (response.get() && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return {};
        return failure(status);
    }

    // Maps an IPP status to a spooler error and attaches libcups's last message, which is kept per
    // thread: call it on the thread that sent the request and before that thread sends another.
    // Statuses not listed become Io.
    SpoolerStatus failure(ipp_status_t status) const
    {
        const QString message =
            QStringLiteral("CUPS (%1): %2")
                .arg(m_server.display(), QString::fromUtf8(cupsLastErrorString()));
        switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND:
            return SpoolerStatus::failure(SpoolerError::NotFound, message);
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
            return SpoolerStatus::failure(SpoolerError::AccessDenied, message);
        case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        case IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED:
            return SpoolerStatus::failure(SpoolerError::NotSupported, message);
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        case IPP_STATUS_ERROR_INTERNAL:
            return SpoolerStatus::failure(SpoolerError::Unavailable, message);
        default:
            return SpoolerStatus::failure(SpoolerError::Io, message);
        }
    }

private:
    http_t *m_http = nullptr;
    ServerAddress m_server;
};

// The attributes of one group of a response (one printer, one job), as text.
using IppGroup = QHash<QByteArray, QStringList>;

// Collects each run of consecutive attributes tagged groupTag into one IppGroup; an attribute of
// another group or a nameless separator ends the run, and empty runs are dropped. Example: printer
// attributes, a separator, then printer attributes give two groups. Values become text: integers
// and enums as decimals, booleans as "true"/"false", others through ippGetString, so kinds without
// a string form leave an empty list. A name repeated within one group keeps its last values.
QList<IppGroup> groupsOf(ipp_t *response, ipp_tag_t groupTag)
{
    QList<IppGroup> groups;
    IppGroup current;
    auto finish = [&] {
        if (!current.isEmpty())
            groups.append(current);
        current.clear();
    };
    for (ipp_attribute_t *attribute = ippFirstAttribute(response); attribute;
         attribute = ippNextAttribute(response)) {
        const char *name = ippGetName(attribute);
        if (ippGetGroupTag(attribute) != groupTag || !name) {
            finish();
            continue;
        }
        QStringList values;
        const int count = ippGetCount(attribute);
        for (int index = 0; index < count; ++index) {
            switch (ippGetValueTag(attribute)) {
            case IPP_TAG_INTEGER:
            case IPP_TAG_ENUM:
                values.append(QString::number(ippGetInteger(attribute, index)));
                break;
            case IPP_TAG_BOOLEAN:
                values.append(ippGetBoolean(attribute, index) ? QStringLiteral("true")
                                                              : QStringLiteral("false"));
                break;
            default:
                if (const char *value = ippGetString(attribute, index, nullptr))
                    values.append(QString::fromUtf8(value));
                break;
            }
        }
        current.insert(QByteArray(name), values);
    }
    finish();
    return groups;
}

// A missing attribute, or one with no values, gives an empty string.
QString firstText(const IppGroup &group, const char *name)
{
    const QStringList values = group.value(QByteArray(name));
    return values.isEmpty() ? QString() : values.first();
}

// Falls back when the attribute is missing or its first value is not a decimal integer, such as
// "true".
int firstInteger(const IppGroup &group, const char *name, int fallback = 0)
{
    bool ok = false;
    const int value = firstText(group, name).toInt(&ok);
    return ok ? value : fallback;
}

QByteArray printerUri(const ServerAddress &server, const QString &printerName)
{
    char uri[HTTP_MAX_URI];
    const QByteArray name = printerName.toUtf8();
    const int port = server.host.startsWith(QLatin1Char('/')) ? kDefaultIppPort : server.port;
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", port,
                     "/printers/%s", name.constData());
    return QByteArray(uri);
}

// Attributes requested by every printer query; queueFromGroup and enumPorts read only these, so a
// new field needs its name added here too.
const char *const kPrinterAttributes[] = {
    "printer-name",          "printer-make-and-model", "device-uri",
    "printer-info",          "printer-location",       "printer-state",
    "printer-state-reasons", "printer-is-shared",      "printer-type",
    "queued-job-count",
};

// Attributes requested by Get-Jobs and read by enumJobs.
const char *const kJobAttributes[] = {
    "job-id",    "job-name",     "job-originating-user-name",
    "job-state", "job-k-octets", "time-at-creation",
};

// What CUPS says about a queue; the attributes without our own bits.
PrinterQueueInfo queueFromGroup(const IppGroup &group)
{
    PrinterQueueInfo queue;
    queue.printerName = firstText(group, "printer-name");
    const QString makeAndModel = firstText(group, "printer-make-and-model");
    const QString deviceUri = firstText(group, "device-uri");
    // A raw queue has no make-and-model to name its driver, so the driver registered for the queue
    // is looked up and passed on; cupsDriverName uses it only for socket devices.
    queue.driverName = cupsDriverName(
        makeAndModel, deviceUri,
        cupsQueueIsRaw(makeAndModel) ? registeredQueueDriver(queue.printerName) : QString());
    queue.portName = cupsPortForDeviceUri(deviceUri).portName;
    queue.comment = firstText(group, "printer-info");
    queue.location = firstText(group, "printer-location");
    // This backend prints raw data only, so every queue reports RAW.
    queue.dataType = QStringLiteral("RAW");
    const int type = firstInteger(group, "printer-type");
    // Remote queues are Network, all others Local; exactly one of the two is set here.
    queue.attributes =
        (type & CUPS_PRINTER_REMOTE) ? PrinterAttribute::Network : PrinterAttribute::Local;
    if (firstText(group, "printer-is-shared") == u"true")
        queue.attributes |= PrinterAttribute::Shared;
    const QStringList reasons = group.value(QByteArrayLiteral("printer-state-reasons"));
    // CUPS reports a paused queue with the "paused" reason; it maps to WorkOffline, which
    // setQueueAttributes turns back into Pause-Printer or Resume-Printer.
    if (reasons.contains(QStringLiteral("paused")))
        queue.attributes |= PrinterAttribute::WorkOffline;
    // printer-state defaults to idle when it is missing.
    queue.status =
        cupsPrinterStatus(firstInteger(group, "printer-state", IPP_PSTATE_IDLE), reasons);
    queue.jobCount = firstInteger(group, "queued-job-count");
    // Classes and nameless entries leave an empty name, which every caller treats as no queue.
    if (queue.printerName.isEmpty() || (type & CUPS_PRINTER_CLASS))
        queue.printerName.clear();
    return queue;
}

// Pending, and any end state such as canceled or completed, counts as Queued; enumJobs asks only
// for not-completed jobs.
JobState jobStateFromIpp(int state)
{
    switch (state) {
    case IPP_JSTATE_HELD:
        return JobState::Held;
    case IPP_JSTATE_PROCESSING:
        return JobState::Printing;
    case IPP_JSTATE_STOPPED:
        return JobState::Stopped;
    default:
        return JobState::Queued;
    }
}

// Adds the two operation attributes every request here needs, after the charset and language that
// ippNewRequest puts first; requests are made under the name cupsUser() returns.
void addOperationAttributes(IppMessage &request, const QByteArray &uri)
{
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 uri.constData());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
}

// A raw CUPS job being written: Create-Job is done, its one Send-Document request starts with the
// first bytes and stays open while they are written. A job that got no bytes is cancelled at its
// end, since CUPS refuses an empty document: there is nothing to print.
class CupsDocument final : public SpoolerDocument
{
public:
    // Takes a job that is already created and the connection that created it; from now on only the
    // document uses that connection.
    CupsDocument(ServerAddress server, QString printerName, int jobId, QByteArray title,
                 std::unique_ptr<CupsConnection> connection)
        : m_server(std::move(server))
        , m_printerName(std::move(printerName))
        , m_jobId(jobId)
        , m_title(std::move(title))
        , m_connection(std::move(connection))
    {}

    // An unfinished document (end() never called) must not leave its created job behind. Closing
    // first abandons the chunked Send-Document, which cannot be reused; the cancel then goes out
    // on a new connection. A failed end() has already set m_finished, so nothing is cancelled for
    // it here.
    ~CupsDocument() override
    {
        if (m_finished)
            return;
        // Drop the unfinished request, then cancel the job on a fresh connection.
        m_connection->close();
        CupsConnection connection;
        if (!connection.open(m_server) || !cancel(connection))
            qCWarning(lcSpooler) << "cannot cancel CUPS job" << m_jobId << ":"
                                 << cupsLastErrorString();
    }

    int jobId() const override { return m_jobId; }

    // The Send-Document request is started by the first non-empty write, so a document with no
    // bytes never sends one. Each write goes out as part of the chunked body; any answer but HTTP
    // continue is returned as a failure.
    SpoolerStatus write(const char *data, std::size_t length) override
    {
        if (m_finished)
            return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                          QStringLiteral("The document has ended."));
        if (length == 0)
            return {};
        if (!m_sending) {
            if (SpoolerStatus status = startSending(); !status)
                return status;
        }
        if (cupsWriteRequestData(m_connection->get(), data, length) != HTTP_STATUS_CONTINUE)
            return m_connection->failure(cupsLastError());
        return {};
    }

    // Marks the document finished before anything can fail, so it is ended only once and the
    // destructor will not cancel it. When no data was written the job is cancelled instead, and
    // that counts as success.
    SpoolerStatus end() override
    {
        if (m_finished)
            return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                          QStringLiteral("The document has ended."));
        m_finished = true;
        if (!m_sending) {
            if (!cancel(*m_connection))
                return m_connection->failure(cupsLastError());
            qCDebug(lcSpooler) << "CUPS job" << m_jobId << "had no data and was cancelled";
            return {};
        }
        // Ends the chunked body and reads the Send-Document answer; the status comes from the
        // response itself, or from libcups when no response came.
        IppMessage response(cupsGetResponse(m_connection->get(), "/"));
        const ipp_status_t status =
            response.get() ? ippGetStatusCode(response.get()) : cupsLastError();
        if (!response.get() || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            SpoolerStatus failure = m_connection->failure(status);
            qCWarning(lcSpooler).noquote()
                << "CUPS job" << m_jobId << "on" << m_printerName << "failed:" << failure.message;
            return failure;
        }
        return {};
    }

private:
    // Send-Document for the created job, with the raw format and last-document true, so the job is
    // complete after this one document. CUPS_LENGTH_VARIABLE makes the body chunked since its
    // length is unknown; HTTP continue means libcups is ready for the data.
    SpoolerStatus startSending()
    {
        IppMessage request(ippNewRequest(IPP_OP_SEND_DOCUMENT));
        addOperationAttributes(request, printerUri(m_server, m_printerName));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", m_jobId);
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                     m_title.constData());
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                     CUPS_FORMAT_RAW);
        ippAddBoolean(request.get(), IPP_TAG_OPERATION, "last-document", 1);
        if (cupsSendRequest(m_connection->get(), request.get(), "/", CUPS_LENGTH_VARIABLE) !=
            HTTP_STATUS_CONTINUE)
            return m_connection->failure(cupsLastError());
        m_sending = true;
        return {};
    }

    // Cancel-Job on whichever connection is given: the document's own in end(), a fresh one in the
    // destructor.
    bool cancel(CupsConnection &connection) const
    {
        IppMessage request(ippNewRequest(IPP_OP_CANCEL_JOB));
        addOperationAttributes(request, printerUri(m_server, m_printerName));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", m_jobId);
        IppMessage response;
        return connection.send(std::move(request), "/jobs/", response).ok();
    }

    ServerAddress m_server;
    QString m_printerName;
    int m_jobId;
    QByteArray m_title;
    std::unique_ptr<CupsConnection> m_connection;
    bool m_sending = false;
    bool m_finished = false;
};

// A copy of a request, to send it again on a fresh connection.
IppMessage copyOfRequest(ipp_t *request)
{
    // Needed because cupsDoRequest frees the request it is given. Version, operation and request
    // id are set by hand since ippCopyAttributes copies attributes only; quickcopy 0 makes the
    // copy own its strings, so it outlives the original.
    IppMessage copy(ippNew());
    int minor = 0;
    const int major = ippGetVersion(request, &minor);
    ippSetVersion(copy.get(), major, minor);
    ippSetOperation(copy.get(), ippGetOperation(request));
    ippSetRequestId(copy.get(), ippGetRequestId(request));
    ippCopyAttributes(copy.get(), request, 0, nullptr, nullptr);
    return copy;
}

QByteArray serverRootUri(const ServerAddress &server)
{
    char uri[HTTP_MAX_URI];
    const int port = server.host.startsWith(QLatin1Char('/')) ? kDefaultIppPort : server.port;
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", port, "/");
    return QByteArray(uri);
}

// CUPS-Add-Modify-Printer for a new queue printing to `deviceUri`, enabled and accepting jobs.
// The PPD file goes with the request as its document (as "lpadmin -P" sends it); without one the
// queue is raw. A user CUPS does not let administer printers gets AccessDenied.
SpoolerStatus addCupsSocketQueue(CupsConnection &connection, const QString &name,
                                 const QString &deviceUri, const QString &ppdFile)
{
    QByteArray ppdPath;
    // A PPD file that is missing or unreadable fails before any request is made, reported as
    // NotFound.
    if (!ppdFile.isEmpty()) {
        const QFileInfo ppd(ppdFile);
        if (!ppd.isFile() || !ppd.isReadable())
            return SpoolerStatus::failure(
                SpoolerError::NotFound,
                QStringLiteral("The driver file %1 cannot be read.").arg(ppdFile));
        // encodeName gives the absolute path in the local file name encoding that libcups opens.
        ppdPath = QFile::encodeName(ppd.absoluteFilePath());
    }
    IppMessage request(ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER));
    addOperationAttributes(request, printerUri(connection.server(), name));
    const QByteArray uri = deviceUri.toUtf8();
    ippAddString(request.get(), IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                 uri.constData());
    ippAddBoolean(request.get(), IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request.get(), IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    // Both calls free the request; cupsDoFileRequest sends the PPD file as the request's document
    // data. The status is then judged as in CupsConnection::send.
    IppMessage response(ppdPath.isEmpty()
                            ? cupsDoRequest(connection.get(), request.release(), "/admin/")
                            : cupsDoFileRequest(connection.get(), request.release(), "/admin/",
                                                ppdPath.constData()));
    const ipp_status_t status = cupsLastError();
    if (response.get() && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    return connection.failure(status);
}

// Spooler backend for one CUPS server: the server is resolved once at construction, and m_link,
// m_events and the state entries all refer to it.
class CupsSpooler final : public Spooler
{
public:
    // State file path, first one set wins: options.stateFile, then VN_SPOOLER_CUPS_STATE, then
    // spooler-cups.json in the spooler data directory.
    explicit CupsSpooler(const CupsSpoolerOptions &options)
        : m_server(resolveServer(options.server))
        , m_state(!options.stateFile.isEmpty()
                      ? options.stateFile
                      : (!qEnvironmentVariable("VN_SPOOLER_CUPS_STATE").isEmpty()
                             ? qEnvironmentVariable("VN_SPOOLER_CUPS_STATE")
                             : spoolerDataDirectory() + QStringLiteral("/spooler-cups.json")))
    {}

    // Cancels the subscription under the lock, so the server drops it now rather than at the end
    // of its lease.
    ~CupsSpooler() override
    {
        std::lock_guard lock(m_linkMutex);
        cancelSubscription();
    }

    QString backendName() const override { return QStringLiteral("cups"); }
    QString location() const override { return m_server.display(); }
    Milliseconds changePollInterval() const override { return 1000ms; }

    // Changes come from a CUPS subscription on every queue (pull method ippget). CUPS answers
    // Get-Notifications at once and asks for a minute between them, which would leave a paused
    // queue unseen that long: callers look at their own pace instead, each look one request on
    // the kept connection, and looks closer together than kNotificationLookGap share one. Without
    // a subscription (refused, expired, the server restarted) the token is empty and callers read
    // the queues themselves, as a polling spooler.
    QByteArray changeToken() override
    {
        std::lock_guard lock(m_linkMutex);
        const auto now = std::chrono::steady_clock::now();
        // No subscription: wait out retryAt, then try to subscribe; a refusal pushes the next try
        // kSubscriptionRetry later.
        if (m_events.id == 0) {
            if (now < m_events.retryAt)
                return {};
            if (!subscribe(now)) {
                m_events.retryAt = now + kSubscriptionRetry;
                return {};
            }
        } else if (now >= m_events.renewAt && !renewSubscription(now)) {
            return {};
        }
        // Example: looks at 0 ms and 300 ms share one Get-Notifications; a look at 600 ms sends
        // another.
        if (m_events.looked && now - m_events.lastLook < kNotificationLookGap)
            return m_events.token();
        if (!fetchNotifications(now))
            return {};
        // The token changes when a new event arrives (lastSequence grows) or a new subscription is
        // made (generation grows), and stays the same otherwise.
        return m_events.token();
    }

    // Reads the printers and the state file before building any result, so either failing leaves
    // queues empty. Classes are skipped, and each queue gets its stored bits added.
    SpoolerStatus enumQueues(QList<PrinterQueueInfo> &queues) override
    {
        queues.clear();
        QList<IppGroup> groups;
        if (SpoolerStatus status = getPrinters(groups); !status)
            return status;
        QJsonObject ours;
        if (SpoolerStatus status = ownAttributes(ours); !status)
            return status;
        for (const IppGroup &group : groups) {
            PrinterQueueInfo queue = queueFromGroup(group);
            if (queue.printerName.isEmpty())
                continue;
            queue.attributes |= ownBits(ours, queue.printerName);
            queues.append(queue);
        }
        return {};
    }

    // Ports come from the device URIs: queues without one are skipped, and queues with the same
    // port name yield one entry, in first-seen order.
    SpoolerStatus enumPorts(QList<PortInfo> &ports) override
    {
        ports.clear();
        QList<IppGroup> groups;
        if (SpoolerStatus status = getPrinters(groups); !status)
            return status;
        for (const IppGroup &group : groups) {
            const QString uri = firstText(group, "device-uri");
            if (uri.isEmpty())
                continue;
            const PortInfo port = cupsPortForDeviceUri(uri);
            if (std::none_of(ports.begin(), ports.end(), [&](const PortInfo &known) {
                    return known.portName == port.portName;
                }))
                ports.append(port);
        }
        return {};
    }

    // Class queues and nameless entries give NotFound; info is already assigned before that check.
    SpoolerStatus queueInfo(const QString &printerName, PrinterQueueInfo &info) override
    {
        IppGroup group;
        if (SpoolerStatus status = getPrinter(printerName, group); !status)
            return status;
        QJsonObject ours;
        if (SpoolerStatus status = ownAttributes(ours); !status)
            return status;
        info = queueFromGroup(group);
        if (info.printerName.isEmpty())
            return noQueue(printerName);
        info.attributes |= ownBits(ours, info.printerName);
        return {};
    }

    // Acts only on the bits that differ: changed is the XOR of current and wanted. Example:
    // current Local|Shared, wanted Local gives changed Shared and one request with
    // printer-is-shared false. Local and Network cannot be changed here and are dropped. CUPS is
    // changed first, so if a later step fails, the earlier CUPS changes stay.
    SpoolerStatus setQueueAttributes(const QString &printerName, std::uint32_t attributes) override
    {
        PrinterQueueInfo current;
        if (SpoolerStatus status = queueInfo(printerName, current); !status)
            return status;
        // current.printerName is the server's spelling of the name, used both for the URI and for
        // the state entry.
        const QByteArray uri = printerUri(m_server, current.printerName);
        const std::uint32_t changed = current.attributes ^ attributes;

        if (changed & PrinterAttribute::Shared) {
            IppMessage request(ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER));
            addOperationAttributes(request, uri);
            ippAddBoolean(request.get(), IPP_TAG_PRINTER, "printer-is-shared",
                          (attributes & PrinterAttribute::Shared) ? 1 : 0);
            IppMessage response;
            if (SpoolerStatus status = exchange(std::move(request), "/admin/", response); !status)
                return status;
        }
        // WorkOffline maps to Pause-Printer when set and to Resume-Printer when cleared.
        if (changed & PrinterAttribute::WorkOffline) {
            IppMessage request(ippNewRequest((attributes & PrinterAttribute::WorkOffline)
                                                 ? IPP_OP_PAUSE_PRINTER
                                                 : IPP_OP_RESUME_PRINTER));
            addOperationAttributes(request, uri);
            IppMessage response;
            if (SpoolerStatus status = exchange(std::move(request), "/admin/", response); !status)
                return status;
        }

        // Only bits CUPS does not keep go to the state file; with none left, the queue's entry is
        // removed.
        const std::uint32_t ownBitsWanted = attributes & ~kCupsOwnedAttributes;
        const QString key = stateKey(current.printerName);
        // State layout: a version, then servers keyed by display(), each holding queues keyed by
        // lowercased name with the real name and the bits. The bits are stored as a double because
        // JSON numbers are doubles; ownBits reads them back.
        return m_state.update([&](QJsonObject &root) -> SpoolerStatus {
            QJsonObject servers = root.value(QLatin1StringView("servers")).toObject();
            QJsonObject queues = servers.value(m_server.display()).toObject();
            if (ownBitsWanted == 0)
                queues.remove(key);
            else
                queues.insert(key,
                              QJsonObject{{QStringLiteral("name"), current.printerName},
                                          {QStringLiteral("attributes"), double(ownBitsWanted)}});
            servers.insert(m_server.display(), queues);
            root.insert(QStringLiteral("version"), 1);
            root.insert(QStringLiteral("servers"), servers);
            return {};
        });
    }

    // checkSocketQueue runs first, then an existing name is refused, since Add-Modify would change
    // that queue instead of failing. Any lookup error other than NotFound is returned as is. The
    // queue is added on a connection of its own, not on m_link.
    SpoolerStatus addSocketQueue(const QString &name, const QString &host, int port,
                                 const QString &driverName, const QString &ppdFile) override
    {
        if (SpoolerStatus status = checkSocketQueue(name, host, port, driverName); !status)
            return status;
        // Add-Modify would change a queue that exists: refuse it.
        IppGroup existing;
        if (SpoolerStatus status = getPrinter(name, existing); status)
            return SpoolerStatus::failure(
                SpoolerError::AlreadyExists,
                QStringLiteral("Printer \"%1\" exists already.").arg(name));
        else if (status.error != SpoolerError::NotFound)
            return status;
        CupsConnection connection;
        if (SpoolerStatus status = connection.open(m_server); !status)
            return status;
        return addCupsSocketQueue(connection, name, socketDeviceUri(host, port), ppdFile);
    }

    // The queue is looked up first, so an unknown name fails as NotFound and the URI uses the
    // server's spelling. Jobs without a positive id are skipped, and the result is sorted by id.
    SpoolerStatus enumJobs(const QString &printerName, QList<JobInfo> &jobs) override
    {
        jobs.clear();
        IppGroup printer;
        if (SpoolerStatus status = getPrinter(printerName, printer); !status)
            return status;
        const QString name = firstText(printer, "printer-name");
        IppMessage request(ippNewRequest(IPP_OP_GET_JOBS));
        addOperationAttributes(request, printerUri(m_server, name));
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     "not-completed");
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(kJobAttributes)), nullptr, kJobAttributes);
        IppMessage response;
        if (SpoolerStatus status = exchange(std::move(request), "/", response); !status)
            return status;
        for (const IppGroup &group : groupsOf(response.get(), IPP_TAG_JOB)) {
            JobInfo job;
            job.id = firstInteger(group, "job-id");
            if (job.id <= 0)
                continue;
            job.printerName = name;
            // Another user's private values are withheld; CUPS's own tools show "unknown".
            const QStringList owner = group.value(QByteArrayLiteral("job-originating-user-name"));
            job.ownerHidden = owner.isEmpty() || owner.first() == u"unknown";
            job.owner = owner.isEmpty() ? QStringLiteral("unknown") : owner.first();
            job.documentName = firstText(group, "job-name");
            job.state = jobStateFromIpp(firstInteger(group, "job-state", IPP_JSTATE_PENDING));
            // job-k-octets counts units of 1024 bytes: 12 gives 12288; a missing value gives 0.
            job.sizeBytes = qint64(firstInteger(group, "job-k-octets")) * 1024;
            // time-at-creation is in seconds since the epoch; a missing or zero value leaves
            // submitted unset.
            const int created = firstInteger(group, "time-at-creation");
            if (created > 0)
                job.submitted = QDateTime::fromSecsSinceEpoch(created, Qt::UTC);
            jobs.append(job);
        }
        std::sort(jobs.begin(), jobs.end(),
                  [](const JobInfo &a, const JobInfo &b) { return a.id < b.id; });
        return {};
    }

    // Accepts only raw data; an empty dataType means raw too, and "raw" matches in any case.
    SpoolerStatus startDocument(const QString &printerName, const QString &documentName,
                                const QString &dataType,
                                std::unique_ptr<SpoolerDocument> &document) override
    {
        if (!dataType.isEmpty() && dataType.compare(u"RAW", Qt::CaseInsensitive) != 0)
            return SpoolerStatus::failure(
                SpoolerError::NotSupported,
                QStringLiteral("Only raw documents are printed, not \"%1\".").arg(dataType));
        IppGroup printer;
        if (SpoolerStatus status = getPrinter(printerName, printer); !status)
            return status;
        const QByteArray name = firstText(printer, "printer-name").toUtf8();
        const QByteArray title = documentName.toUtf8();

        // The job is an IPP request of our own, addressed to the queue: libcups's cupsCreateJob
        // may address the queue's device instead.
        auto connection = std::make_unique<CupsConnection>();
        // The document keeps this connection, so its writes never hold m_link or its mutex.
        if (SpoolerStatus status = connection->open(m_server); !status)
            return status;
        const QByteArray uri = printerUri(m_server, QString::fromUtf8(name));
        IppMessage create(ippNewRequest(IPP_OP_CREATE_JOB));
        addOperationAttributes(create, uri);
        ippAddString(create.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                     title.constData());
        IppMessage created;
        if (SpoolerStatus status = connection->send(std::move(create), "/", created); !status)
            return status;
        // A response without a positive job-id counts as a failure; the connection then closes on
        // return and no document is made.
        ipp_attribute_t *idAttribute = ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER);
        const int jobId = idAttribute ? ippGetInteger(idAttribute, 0) : 0;
        if (jobId <= 0)
            return SpoolerStatus::failure(
                SpoolerError::Io, QStringLiteral("CUPS (%1) created no job for printer \"%2\".")
                                      .arg(m_server.display(), QString::fromUtf8(name)));

        document = std::make_unique<CupsDocument>(m_server, QString::fromUtf8(name), jobId, title,
                                                  std::move(connection));
        return {};
    }

private:
    // What the subscription has told so far.
    struct Events
    {
        int id = 0;           // 0: none
        int generation = 0;   // counts the subscriptions made, so tokens never repeat
        int lastSequence = 0; // of the last event received
        // Whether a Get-Notifications has succeeded since the subscription was made; only then
        // does lastLook count.
        bool looked = false;
        // When the last Get-Notifications answered, used to share looks within
        // kNotificationLookGap.
        std::chrono::steady_clock::time_point lastLook;
        // Half a lease after the last subscribe or renewal.
        std::chrono::steady_clock::time_point renewAt;
        // Earliest time to try subscribing again after a refusal.
        std::chrono::steady_clock::time_point retryAt;

        // Example: generation 2, subscription 17 and last event 43 give "cups-events:2:17:43".
        QByteArray token() const
        {
            return QByteArray("cups-events:") + QByteArray::number(generation) + ':' +
                   QByteArray::number(id) + ':' + QByteArray::number(lastSequence);
        }
    };

    // Sends a request over the kept connection, opening it when needed; when the server had
    // closed it (no answer at all), once more on a new one.
    SpoolerStatus exchange(IppMessage request, const char *resource, IppMessage &response)
    {
        // Takes m_linkMutex; code that already holds it, such as the subscription methods under
        // changeToken, calls exchangeLocked directly, since std::mutex is not recursive.
        std::lock_guard lock(m_linkMutex);
        return exchangeLocked(std::move(request), resource, response);
    }

    // Requires m_linkMutex to be held. The copy is made before the first send because send hands
    // the request to libcups, which frees it.
    SpoolerStatus exchangeLocked(IppMessage request, const char *resource, IppMessage &response)
    {
        IppMessage spare = copyOfRequest(request.get());
        for (int attempt = 0;; ++attempt) {
            if (!m_link.get()) {
                if (SpoolerStatus status = m_link.open(m_server); !status)
                    return status;
            }
            SpoolerStatus status = m_link.send(std::move(request), resource, response);
            // Returns on success, on any IPP answer even an error one, or after the second try;
            // only a send that got no response at all is retried. Example: the server closed the
            // kept connection while it was idle, the first send gets nothing, the link is closed
            // and the copy goes out on a newly opened one.
            if (status || response.get() || attempt > 0)
                return status;
            qCDebug(lcSpooler).noquote()
                << "CUPS connection lost, once more on a new one:" << status.message;
            m_link.close();
            request = std::move(spare);
        }
    }

    // Create-Printer-Subscriptions on the server root with the ippget pull method, so events are
    // fetched with Get-Notifications instead of being pushed. A success without a positive
    // notify-subscription-id is treated as a refusal.
    bool subscribe(std::chrono::steady_clock::time_point now)
    {
        IppMessage request(ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS));
        addOperationAttributes(request, serverRootUri(m_server));
        ippAddString(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method",
                     nullptr, "ippget");
        ippAddStrings(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                      int(std::size(kSubscribedEvents)), nullptr, kSubscribedEvents);
        ippAddInteger(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                      kSubscriptionLeaseSeconds);
        IppMessage response;
        const SpoolerStatus status = exchangeLocked(std::move(request), "/", response);
        ipp_attribute_t *id =
            status ? ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER)
                   : nullptr;
        if (!id || ippGetInteger(id, 0) <= 0) {
            qCInfo(lcSpooler).noquote()
                << "CUPS" << m_server.display() << "gave no subscription; its queues are polled:"
                << (status ? QStringLiteral("no subscription id") : status.message);
            return false;
        }
        m_events.id = ippGetInteger(id, 0);
        // A new generation makes the token differ from every earlier one, even if CUPS hands out
        // the same id again; lastSequence starts over and the next look is not shared.
        ++m_events.generation;
        m_events.lastSequence = 0;
        m_events.looked = false;
        // Renewal at half the lease: with a 900 s lease, after 450 s.
        m_events.renewAt = now + std::chrono::seconds(kSubscriptionLeaseSeconds / 2);
        qCDebug(lcSpooler) << "CUPS subscription" << m_events.id << "on" << m_server.display();
        return true;
    }

    // On failure the subscription is dropped and retryAt is left as it was, so the next
    // changeToken may subscribe again at once.
    bool renewSubscription(std::chrono::steady_clock::time_point now)
    {
        IppMessage request(ippNewRequest(IPP_OP_RENEW_SUBSCRIPTION));
        addOperationAttributes(request, serverRootUri(m_server));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                      m_events.id);
        ippAddInteger(request.get(), IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                      kSubscriptionLeaseSeconds);
        IppMessage response;
        if (const SpoolerStatus status = exchangeLocked(std::move(request), "/", response);
            !status) {
            qCInfo(lcSpooler).noquote()
                << "CUPS subscription" << m_events.id << "could not be renewed:" << status.message;
            m_events.id = 0;
            return false;
        }
        m_events.renewAt = now + std::chrono::seconds(kSubscriptionLeaseSeconds / 2);
        return true;
    }

    // Takes the events since the last one seen. False when the subscription is gone.
    bool fetchNotifications(std::chrono::steady_clock::time_point now)
    {
        IppMessage request(ippNewRequest(IPP_OP_GET_NOTIFICATIONS));
        addOperationAttributes(request, serverRootUri(m_server));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                      m_events.id);
        // Asks for the events after the last one seen: with last sequence 41, from 42 on.
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers",
                      m_events.lastSequence + 1);
        IppMessage response;
        if (const SpoolerStatus status = exchangeLocked(std::move(request), "/", response);
            !status) {
            // Expired or lost with a restart of the server: a new one at the next look.
            qCInfo(lcSpooler).noquote()
                << "CUPS subscription" << m_events.id << "answers no more:" << status.message;
            m_events.id = 0;
            m_events.retryAt = now;
            return false;
        }
        // Only the highest notify-sequence-number is kept; the events themselves are not read.
        // With events 42 and 43, lastSequence becomes 43 and the token changes.
        for (ipp_attribute_t *attribute = ippFirstAttribute(response.get()); attribute;
             attribute = ippNextAttribute(response.get())) {
            const char *name = ippGetName(attribute);
            if (ippGetGroupTag(attribute) == IPP_TAG_EVENT_NOTIFICATION && name &&
                std::strcmp(name, "notify-sequence-number") == 0)
                m_events.lastSequence =
                    std::max(m_events.lastSequence, ippGetInteger(attribute, 0));
        }
        m_events.looked = true;
        m_events.lastLook = now;
        return true;
    }

    // Skipped when there is no subscription or no open link, so shutdown never opens a connection
    // just for this; the answer is ignored, and the lease ends the subscription anyway.
    void cancelSubscription()
    {
        if (m_events.id == 0 || !m_link.get())
            return;
        IppMessage request(ippNewRequest(IPP_OP_CANCEL_SUBSCRIPTION));
        addOperationAttributes(request, serverRootUri(m_server));
        ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                      m_events.id);
        IppMessage response;
        (void)exchangeLocked(std::move(request), "/", response);
        m_events.id = 0;
    }

    static SpoolerStatus noQueue(const QString &name)
    {
        return SpoolerStatus::failure(SpoolerError::NotFound,
                                      QStringLiteral("There is no printer \"%1\".").arg(name));
    }

    // Queue names are matched without case in the state file: "Office" and "office" share one
    // entry.
    static QString stateKey(const QString &printerName) { return printerName.toLower(); }

    // Reads the stored bits for this server and queue. Missing entries, non-numbers and values
    // outside 1 to 4294967295 give 0, and CUPS-owned bits are masked out even when stored.
    std::uint32_t ownBits(const QJsonObject &root, const QString &printerName) const
    {
        const QJsonObject queue = root.value(QLatin1StringView("servers"))
                                      .toObject()
                                      .value(m_server.display())
                                      .toObject()
                                      .value(stateKey(printerName))
                                      .toObject();
        const double bits = queue.value(QLatin1StringView("attributes")).toDouble();
        return bits > 0 && bits <= 4294967295.0
                   ? static_cast<std::uint32_t>(bits) & ~kCupsOwnedAttributes
                   : 0;
    }

    SpoolerStatus ownAttributes(QJsonObject &root) { return m_state.read(root); }

    // CUPS-Get-Printers lists every queue of the server, so the request carries no printer-uri,
    // only the user name.
    SpoolerStatus getPrinters(QList<IppGroup> &groups)
    {
        IppMessage request(ippNewRequest(IPP_OP_CUPS_GET_PRINTERS));
        ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                     nullptr, cupsUser());
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(kPrinterAttributes)), nullptr, kPrinterAttributes);
        IppMessage response;
        SpoolerStatus status = exchange(std::move(request), "/", response);
        // A server without printers answers "not found".
        if (status.error == SpoolerError::NotFound) {
            groups.clear();
            return {};
        }
        if (!status)
            return status;
        groups = groupsOf(response.get(), IPP_TAG_PRINTER);
        return {};
    }

    // Empty names and names containing '/' are answered as no printer without asking the server.
    // Only the first printer group of the answer is used, and it must carry a name.
    SpoolerStatus getPrinter(const QString &printerName, IppGroup &group)
    {
        if (printerName.isEmpty() || printerName.contains(QLatin1Char('/')))
            return noQueue(printerName);
        IppMessage request(ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES));
        addOperationAttributes(request, printerUri(m_server, printerName));
        ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(kPrinterAttributes)), nullptr, kPrinterAttributes);
        IppMessage response;
        SpoolerStatus status = exchange(std::move(request), "/", response);
        if (status.error == SpoolerError::NotFound)
            return noQueue(printerName);
        if (!status)
            return status;
        const QList<IppGroup> groups = groupsOf(response.get(), IPP_TAG_PRINTER);
        if (groups.isEmpty() || firstText(groups.first(), "printer-name").isEmpty())
            return noQueue(printerName);
        group = groups.first();
        return {};
    }

    // Resolved once; every URI and every state key is built from it.
    ServerAddress m_server;
    // JSON state holding the queue bits CUPS does not keep, with entries of each server under its
    // display() key.
    SpoolerStore m_state;
    // One connection for every request but a document's, used by one thread at a time (libcups
    // keeps its error state per thread: a request and the reading of its status stay together).
    std::mutex m_linkMutex;
    // Opened on demand by exchangeLocked and closed there when the server has dropped it.
    CupsConnection m_link;
    // Guarded by m_linkMutex, like m_link.
    Events m_events;
};

// Keeps a device URI's password out of PortInfo; an invalid URI, or one without a password, is
// returned unchanged.
QString withoutPassword(const QString &uri)
{
    const QUrl url(uri);
    if (!url.isValid() || url.password().isEmpty())
        return uri;
    return url.toString(QUrl::RemovePassword);
}

} // namespace

// Constructing sends no request; the first call that needs the server does.
std::unique_ptr<Spooler> createCupsSpooler(const CupsSpoolerOptions &options)
{
    return std::make_unique<CupsSpooler>(options);
}

// Reports whether the server gives any IPP answer within timeout, clamped to 1 ms..60 s and used
// for both connect and I/O: 2500 ms gives a 2.5 s I/O timeout. CUPS-Get-Default serves as the
// probe; an error status still counts as an answer, and only no response fails. why, when given,
// receives the reason.
bool cupsServerAnswers(const QString &server, Milliseconds timeout, QString *why)
{
    const ServerAddress address = resolveServer(server);
    CupsConnection connection;
    const int milliseconds = int(std::clamp<long long>(timeout.count(), 1, 60'000));
    if (SpoolerStatus status = connection.open(address, milliseconds, milliseconds / 1000.0);
        !status) {
        if (why)
            *why = status.message;
        return false;
    }
    IppMessage request(ippNewRequest(IPP_OP_CUPS_GET_DEFAULT));
    IppMessage response(cupsDoRequest(connection.get(), request.release(), "/"));
    if (!response.get()) {
        if (why)
            *why = QStringLiteral("%1 gave no IPP answer: %2")
                       .arg(address.display(), QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    return true;
}

PortInfo cupsPortForDeviceUri(const QString &deviceUri)
{
    PortInfo port;
    // The kept URI loses any password; the parsing below uses the original text.
    port.deviceUri = withoutPassword(deviceUri);
    const QUrl url(deviceUri);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"socket" && !url.host().isEmpty()) {
        const int portNumber = url.port(9100);
        port.portName = QStringLiteral("IP_%1").arg(url.host());
        if (portNumber != 9100)
            port.portName += QStringLiteral("_%1").arg(portNumber);
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.description = QStringLiteral("Standard TCP/IP Port");
        port.address = url.host();
        return port;
    }
    if (scheme == u"usb") {
        const int start = deviceUri.indexOf(QLatin1Char(':')) + 1;
        QString rest = deviceUri.mid(start);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        port.portName = QStringLiteral("USB:") + rest;
        port.monitorName = QStringLiteral("USBMON.DLL");
        port.description = QStringLiteral("USB printer port");
        return port;
    }
    // Other schemes are named by the URI without password, or "(no device)" when it is empty; the
    // scheme is the monitor name and may be empty.
    port.portName = port.deviceUri.isEmpty() ? QStringLiteral("(no device)") : port.deviceUri;
    port.monitorName = scheme;
    port.description = scheme.isEmpty() ? QStringLiteral("CUPS device")
                                        : QStringLiteral("CUPS %1 device").arg(scheme);
    return port;
}

// A queue without a make-and-model, or with CUPS's "Local Raw Printer", is raw; case and
// surrounding spaces are ignored.
bool cupsQueueIsRaw(const QString &makeAndModel)
{
    const QString trimmed = makeAndModel.trimmed();
    return trimmed.isEmpty() || trimmed.compare(u"Local Raw Printer", Qt::CaseInsensitive) == 0;
}

// A queue with a model keeps the model as its driver name. A raw queue on a socket device reports
// its registered driver if one is given; otherwise the trimmed make-and-model is returned, which
// may be empty or "Local Raw Printer".
QString cupsDriverName(const QString &makeAndModel, const QString &deviceUri,
                       const QString &registeredDriver)
{
    if (!cupsQueueIsRaw(makeAndModel))
        return makeAndModel.trimmed();
    const bool socketDevice = QUrl(deviceUri).scheme().compare(u"socket", Qt::CaseInsensitive) == 0;
    if (socketDevice && !registeredDriver.trimmed().isEmpty())
        return registeredDriver.trimmed();
    return makeAndModel.trimmed();
}

// Builds PrinterStatus bits from printer-state and printer-state-reasons. Each reason loses at
// most one "-error", "-warning" or "-report" suffix and is then looked up; several keywords map to
// the same bit. Unknown reasons set Error only when they carried "-error". Examples:
// "media-jam-error" gives PaperJam, "toner-low-warning" gives TonerLow, an unlisted "-error"
// reason gives Error, and "none" or "paused" give nothing.
std::uint32_t cupsPrinterStatus(int printerState, const QStringList &stateReasons)
{
    struct ReasonBit
    {
        QLatin1StringView keyword;
        std::uint32_t status;
    };
    static const ReasonBit kReasons[] = {
        {QLatin1StringView("offline"), PrinterStatus::Offline},
        {QLatin1StringView("media-empty"), PrinterStatus::PaperOut},
        {QLatin1StringView("media-needed"), PrinterStatus::PaperOut},
        {QLatin1StringView("media-jam"), PrinterStatus::PaperJam},
        {QLatin1StringView("toner-low"), PrinterStatus::TonerLow},
        {QLatin1StringView("marker-supply-low"), PrinterStatus::TonerLow},
        {QLatin1StringView("toner-empty"), PrinterStatus::NoToner},
        {QLatin1StringView("marker-supply-empty"), PrinterStatus::NoToner},
        {QLatin1StringView("door-open"), PrinterStatus::DoorOpen},
        {QLatin1StringView("cover-open"), PrinterStatus::DoorOpen},
        {QLatin1StringView("interlock-open"), PrinterStatus::DoorOpen},
        {QLatin1StringView("output-area-full"), PrinterStatus::OutputBinFull},
        {QLatin1StringView("spool-area-full"), PrinterStatus::OutOfMemory},
    };
    std::uint32_t status = 0;
    // Processing sets Printing and stopped sets Paused; idle adds nothing.
    if (printerState == IPP_PSTATE_PROCESSING)
        status |= PrinterStatus::Printing;
    else if (printerState == IPP_PSTATE_STOPPED)
        status |= PrinterStatus::Paused;
    for (const QString &reason : stateReasons) {
        QString keyword = reason;
        bool isError = false;
        for (QLatin1StringView suffix : {QLatin1StringView("-error"), QLatin1StringView("-warning"),
                                         QLatin1StringView("-report")}) {
            if (keyword.endsWith(suffix)) {
                isError = suffix == QLatin1StringView("-error");
                keyword.chop(suffix.size());
                break;
            }
        }
        bool known = false;
        for (const ReasonBit &entry : kReasons) {
            if (keyword == entry.keyword) {
                status |= entry.status;
                known = true;
            }
        }
        if (!known && isError)
            status |= PrinterStatus::Error;
    }
    return status;
}

} // namespace vn
