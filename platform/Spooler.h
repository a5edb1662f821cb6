#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vn {

// The print spooler: printer queues, the ports they print to, the jobs waiting in them, raw
// documents and change notifications. One interface with two backends, chosen once per process
// by Spooler::system():
//   local  a spooler database file shared by the processes of the user (SpoolerLocal.h);
//   cups   the CUPS server the system is configured for (SpoolerCups.h).
// Names of queues compare without regard to case. Every failure is a SpoolerStatus with a code and
// a message for logs and message boxes.

// Queue attribute bits (the level-2 "Attributes" word).
namespace PrinterAttribute {
inline constexpr std::uint32_t Shared = 0x8;
inline constexpr std::uint32_t Network = 0x10;
inline constexpr std::uint32_t Local = 0x40;
inline constexpr std::uint32_t WorkOffline = 0x400;
inline constexpr std::uint32_t EnableBidi = 0x800;
} // namespace PrinterAttribute

// Queue status bits (the level-2 "Status" word).
namespace PrinterStatus {
inline constexpr std::uint32_t Paused = 0x1;
inline constexpr std::uint32_t Error = 0x2;
inline constexpr std::uint32_t PendingDeletion = 0x4;
inline constexpr std::uint32_t PaperJam = 0x8;
inline constexpr std::uint32_t PaperOut = 0x10;
inline constexpr std::uint32_t ManualFeed = 0x20;
inline constexpr std::uint32_t PaperProblem = 0x40;
inline constexpr std::uint32_t Offline = 0x80;
inline constexpr std::uint32_t IoActive = 0x100;
inline constexpr std::uint32_t Busy = 0x200;
inline constexpr std::uint32_t Printing = 0x400;
inline constexpr std::uint32_t OutputBinFull = 0x800;
inline constexpr std::uint32_t NotAvailable = 0x1000;
inline constexpr std::uint32_t Waiting = 0x2000;
inline constexpr std::uint32_t Processing = 0x4000;
inline constexpr std::uint32_t Initializing = 0x8000;
inline constexpr std::uint32_t WarmingUp = 0x10000;
inline constexpr std::uint32_t TonerLow = 0x20000;
inline constexpr std::uint32_t NoToner = 0x40000;
inline constexpr std::uint32_t PagePunt = 0x80000;
inline constexpr std::uint32_t UserIntervention = 0x100000;
inline constexpr std::uint32_t OutOfMemory = 0x200000;
inline constexpr std::uint32_t DoorOpen = 0x400000;
inline constexpr std::uint32_t ServerUnknown = 0x800000;
inline constexpr std::uint32_t PowerSave = 0x1000000;
} // namespace PrinterStatus

// Kinds of change a PrinterChangeNotification reports.
namespace PrinterChange {
inline constexpr std::uint32_t SetPrinter = 0x2;    // the queue's level-2 data changed
inline constexpr std::uint32_t DeletePrinter = 0x4; // the queue is gone
inline constexpr std::uint32_t AddJob = 0x100;
inline constexpr std::uint32_t SetJob = 0x200;
inline constexpr std::uint32_t DeleteJob = 0x400;
inline constexpr std::uint32_t Job = 0xFF00;
} // namespace PrinterChange

// The monitor name of the standard TCP/IP port monitor.
inline constexpr QStringView kStandardTcpIpMonitor = u"TCPMON.DLL";

enum class SpoolerError
{
    None,
    NotFound,        // no such queue, port or job
    AlreadyExists,   // a queue or port of that name exists
    InUse,           // a port still used by a queue
    InvalidArgument, // an empty or malformed name, address or URI
    AccessDenied,    // the handle was not opened for administration, or the store is read-only
    NotSupported,    // a data type, device or setting the backend does not offer
    Unavailable,     // the spooler (the CUPS server) cannot be reached
    Damaged,         // the spooler database cannot be parsed; it is left as it is
    Io,              // the spooler database or a lock could not be read or written
    DeviceFailed,    // a document could not be delivered to the port's device
};

struct SpoolerStatus
{
    SpoolerError error = SpoolerError::None;
    QString message; // for logs and messages; empty on success

    bool ok() const { return error == SpoolerError::None; }
    explicit operator bool() const { return ok(); }

    static SpoolerStatus success() { return {}; }
    static SpoolerStatus failure(SpoolerError error, QString message)
    {
        return {error, std::move(message)};
    }
};

// A queue's level-2 data.
struct PrinterQueueInfo
{
    QString printerName;
    QString shareName;
    QString portName;
    QString driverName;
    QString comment;
    QString location;
    QString dataType = QStringLiteral("RAW"); // the default data type of documents
    std::uint32_t attributes = PrinterAttribute::Local;
    std::uint32_t status = 0; // PrinterStatus bits
    int jobCount = 0;

    bool hasAttribute(std::uint32_t bit) const { return (attributes & bit) != 0; }
    friend bool operator==(const PrinterQueueInfo &, const PrinterQueueInfo &) = default;
};

// A port's level-2 data and its configuration.
struct PortInfo
{
    QString portName;
    QString monitorName; // kStandardTcpIpMonitor for a standard TCP/IP port
    QString description;
    QString address;   // the configured printer address of a standard TCP/IP port
    QString deviceUri; // where documents go: socket://host:port, file:/path, usb://...

    bool isStandardTcpIp() const { return monitorName == kStandardTcpIpMonitor; }
    friend bool operator==(const PortInfo &, const PortInfo &) = default;
};

enum class JobState
{
    Queued,
    Held,
    Spooling,
    Printing,
    Stopped
};

struct JobInfo
{
    int id = 0;
    QString printerName;
    QString owner;            // the user who submitted the job
    bool ownerHidden = false; // the spooler does not show this requester the owner ("unknown")
    QString documentName;
    JobState state = JobState::Queued;
    qint64 sizeBytes = 0;
    QDateTime submitted;

    friend bool operator==(const JobInfo &, const JobInfo &) = default;
};

QString jobStateName(JobState state);

// A document being written to a queue; made by a backend, owned by a PrinterHandle. Destroying
// an unfinished document abandons it: nothing is printed and its job disappears.
class SpoolerDocument
{
public:
    virtual ~SpoolerDocument() = default;
    virtual int jobId() const = 0;
    [[nodiscard]] virtual SpoolerStatus write(const char *data, std::size_t length) = 0;
    // Hands the document over for printing; what the backend does not take is reported here.
    [[nodiscard]] virtual SpoolerStatus end() = 0;
};

class Spooler
{
public:
    virtual ~Spooler() = default;

    // The process's spooler. VN_SPOOLER picks the backend ("local" or "cups"); unset, an explicit
    // VN_SPOOLER_DB means local, else cups when a CUPS server answers, else local. An unknown
    // VN_SPOOLER value gives a spooler whose every operation fails saying so.
    static Spooler &system();
    // Installs `spooler` as the process's spooler (nullptr restores the chosen one). For tests.
    static void setSystem(Spooler *spooler);
    // The backend the environment asks for, as system() chooses it; `choice` tells why.
    static std::unique_ptr<Spooler> createFromEnvironment(QString *choice = nullptr);

    virtual QString backendName() const = 0;
    // Where the backend keeps its data (a database path, a server), for messages.
    virtual QString location() const = 0;

    [[nodiscard]] virtual SpoolerStatus enumQueues(QList<PrinterQueueInfo> &queues) = 0;
    [[nodiscard]] virtual SpoolerStatus enumPorts(QList<PortInfo> &ports) = 0;
    // One queue by name, letter case ignored.
    [[nodiscard]] virtual SpoolerStatus queueInfo(const QString &printerName,
                                                  PrinterQueueInfo &info) = 0;
    [[nodiscard]] virtual SpoolerStatus setQueueAttributes(const QString &printerName,
                                                           std::uint32_t attributes) = 0;
    // The queue's unfinished jobs, oldest first.
    [[nodiscard]] virtual SpoolerStatus enumJobs(const QString &printerName,
                                                 QList<JobInfo> &jobs) = 0;
    // Starts a document; an empty data type or "RAW" means the bytes go to the device as they are.
    [[nodiscard]] virtual SpoolerStatus
    startDocument(const QString &printerName, const QString &documentName, const QString &dataType,
                  std::unique_ptr<SpoolerDocument> &document) = 0;

    // The configuration channel of a standard TCP/IP port: "IPAddress" (the configured printer
    // address), "HostAddress" (the host documents are sent to) and "PortNumber". NotFound for an
    // unknown port, NotSupported for a port of another monitor or an unknown key.
    [[nodiscard]] SpoolerStatus portConfiguration(const QString &portName, const QString &key,
                                                  QString &value);

    // Creates the queue `name` printing raw to socket://host:port, its driver `driverName`, ready
    // and accepting jobs. `ppdFile` (CUPS only) is the driver's PPD; empty makes a raw queue.
    // The name and host must pass isValidQueueName and isValidPrinterHost (InvalidArgument);
    // an existing queue of that name is AlreadyExists and left as it is; a spooler that lets
    // this user add no queue answers AccessDenied. The base answers NotSupported.
    [[nodiscard]] virtual SpoolerStatus addSocketQueue(const QString &name, const QString &host,
                                                       int port, const QString &driverName,
                                                       const QString &ppdFile = {});

    // How often a change notification looks at the queue again.
    virtual Milliseconds changePollInterval() const;
    // A cheap token that differs whenever anything may have changed; empty when the backend has
    // none, and then every look compares the queue itself.
    virtual QByteArray changeToken();
};

// An open printer queue. Closing (or destroying) it abandons an unfinished document.
class PrinterHandle
{
public:
    enum class Access
    {
        Use,       // read, print
        Administer // also change attributes
    };

    PrinterHandle() = default;
    ~PrinterHandle();
    PrinterHandle(PrinterHandle &&other) noexcept;
    PrinterHandle &operator=(PrinterHandle &&other) noexcept;
    PrinterHandle(const PrinterHandle &) = delete;
    PrinterHandle &operator=(const PrinterHandle &) = delete;

    // Opens the queue `printerName` (letter case ignored) of `spooler`, which must outlive the
    // handle. NotFound when there is no such queue.
    [[nodiscard]] SpoolerStatus open(const QString &printerName, Access access = Access::Use,
                                     Spooler &spooler = Spooler::system());
    bool isOpen() const { return m_spooler != nullptr; }
    void close();
    // The queue's name as the spooler spells it.
    QString printerName() const { return m_name; }
    Spooler *spooler() const { return m_spooler; }
    Access access() const { return m_access; }

    [[nodiscard]] SpoolerStatus info(PrinterQueueInfo &info) const;
    // Needs Access::Administer.
    SpoolerStatus setAttributes(std::uint32_t attributes);
    [[nodiscard]] SpoolerStatus jobs(QList<JobInfo> &jobs) const;

    // One document at a time: start, write any number of times, end.
    [[nodiscard]] SpoolerStatus startDocument(const QString &documentName,
                                              const QString &dataType = {}, int *jobId = nullptr);
    [[nodiscard]] SpoolerStatus writeDocument(const char *data, std::size_t length);
    [[nodiscard]] SpoolerStatus endDocument();
    void abortDocument();
    bool hasOpenDocument() const { return m_document != nullptr; }

private:
    Spooler *m_spooler = nullptr;
    QString m_name;
    Access m_access = Access::Use;
    std::unique_ptr<SpoolerDocument> m_document;
};

// A queue name every backend takes and every program may pass on: 1 to 127 ASCII letters,
// digits, '_', '-' and '.', beginning with a letter or digit (no spaces: CUPS refuses them).
[[nodiscard]] bool isValidQueueName(const QString &name, QString *why = nullptr);
// A printer address that can only name a host: an IPv4 or IPv6 address, or a host name of
// letters, digits, '-' and '.' (at most 253 characters, labels of 1 to 63 not beginning or
// ending with '-').
[[nodiscard]] bool isValidPrinterHost(const QString &host, QString *why = nullptr);
// socket://host:port, an IPv6 address in brackets.
QString socketDeviceUri(const QString &host, int port);

// Waits for changes of one queue; usable from a watcher thread and cancellable from any other.
class PrinterChangeNotification
{
public:
    enum class WaitResult
    {
        Changed,
        TimedOut,
        Cancelled,
        Failed
    };

    PrinterChangeNotification();
    ~PrinterChangeNotification();
    PrinterChangeNotification(const PrinterChangeNotification &) = delete;
    PrinterChangeNotification &operator=(const PrinterChangeNotification &) = delete;

    // Starts watching the queue of `printer` for the PrinterChange kinds in `filter`; changes
    // are counted from now. The handle may be closed afterwards; its spooler must live on.
    [[nodiscard]] SpoolerStatus create(const PrinterHandle &printer, std::uint32_t filter);
    [[nodiscard]] bool isOpen() const;
    void close();

    // Waits at most `timeout` on `clock` for a change of a kind in the filter. On Changed,
    // `changes` holds every kind seen since the last Changed (a deleted queue: DeletePrinter).
    // Failed when the queue cannot be read (the message in `error`); Cancelled once cancel() was
    // called, at once and for every later wait. A virtual clock looks once and does not block.
    [[nodiscard]] WaitResult wait(Milliseconds timeout, std::uint32_t *changes = nullptr,
                                  Clock &clock = Clock::system(), SpoolerStatus *error = nullptr);
    // Thread-safe; wakes a wait in progress.
    void cancel();
    [[nodiscard]] bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace vn
