#pragma once

#include "platform/Spooler.h"

#include <memory>

namespace vn {

class SpoolerStore;

// The local spooler: queues, ports and jobs in one database file that every process of the user
// shares (SpoolerStore: atomic rewrites under a file lock). A raw document is collected while it
// is written and delivered to its port's device when it ends: socket://host[:port] (default port
// 9100: connect, send, close) or file:/path (appended). Its job is listed from the start of the
// document until the device took it; a job whose process died is dropped.
//
// Database file: VN_SPOOLER_DB when set, else spooler.json in the spooler's data folder
// (VN_REGISTRY_DIR, else $XDG_DATA_HOME/varnel). The format:
//   { "version": 1, "nextJobId": 3,
//     "ports":  [ { "name", "monitor", "description", "address", "uri" } ],
//     "queues": [ { "name", "driver", "port", "attributes", "status", "comment", "location" } ],
//     "jobs":   [ { "id", "queue", "owner", "document", "state", "size", "submitted",
//                   "pid", "host" } ] }
class LocalSpooler final : public Spooler
{
public:
    explicit LocalSpooler(QString databasePath);
    ~LocalSpooler() override;

    static QString defaultDatabasePath();
    QString databasePath() const;

    // Administration (vnspool, tests, the demo). Names of ports and queues are unique regardless
    // of letter case; a standard TCP/IP port needs an address and gets socket://address:9100
    // when no device URI is given.
    [[nodiscard]] SpoolerStatus addPort(const PortInfo &port);
    // InUse while a queue prints to it.
    [[nodiscard]] SpoolerStatus removePort(const QString &portName);
    // The port must exist. The queue's status and job count start at 0.
    [[nodiscard]] SpoolerStatus addQueue(const PrinterQueueInfo &queue);
    // Removes the queue with its jobs.
    [[nodiscard]] SpoolerStatus removeQueue(const QString &printerName);
    // A standard TCP/IP port "IP_<host>[_<port>]" (made unless it exists with the same device)
    // and a bidirectional queue on it.
    [[nodiscard]] SpoolerStatus addSocketQueue(const QString &name, const QString &host, int port,
                                               const QString &driverName,
                                               const QString &ppdFile = {}) override;

    QString backendName() const override;
    QString location() const override;
    [[nodiscard]] SpoolerStatus enumQueues(QList<PrinterQueueInfo> &queues) override;
    [[nodiscard]] SpoolerStatus enumPorts(QList<PortInfo> &ports) override;
    [[nodiscard]] SpoolerStatus queueInfo(const QString &printerName,
                                          PrinterQueueInfo &info) override;
    [[nodiscard]] SpoolerStatus setQueueAttributes(const QString &printerName,
                                                   std::uint32_t attributes) override;
    [[nodiscard]] SpoolerStatus enumJobs(const QString &printerName, QList<JobInfo> &jobs) override;
    [[nodiscard]] SpoolerStatus startDocument(const QString &printerName,
                                              const QString &documentName, const QString &dataType,
                                              std::unique_ptr<SpoolerDocument> &document) override;
    QByteArray changeToken() override;

private:
    friend class LocalSpoolerDocument;

    std::unique_ptr<SpoolerStore> m_store;
};

} // namespace vn
