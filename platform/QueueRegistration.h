#pragma once

#include "platform/Spooler.h"

#include <QString>
#include <QStringList>

namespace vn {

// Which printer queues belong to the status monitor's range, as the registry records them:
//   HKLM "SOFTWARE\Varnel\Status Monitor\Printers\<driver>"  one key per driver of the range
//                                                          (PrinterModel, LangID, paths);
//   HKLM "SOFTWARE\Varnel\Status Monitor\Queues\<queue>"    value Driver: the driver of a queue
//                                                          our software created or identified.
// A CUPS raw queue ("Local Raw Printer") tells no driver of its own; its Queues entry does.

inline constexpr QStringView kStatusMonitorPrintersKey =
    u"SOFTWARE\\Varnel\\Status Monitor\\Printers";
inline constexpr QStringView kStatusMonitorQueuesKey = u"SOFTWARE\\Varnel\\Status Monitor\\Queues";

// The drivers with a key under Printers, case-folded.
QStringList registeredDrivers();

// The Driver value of the queue's Queues entry; empty when there is none.
QString registeredQueueDriver(const QString &queueName);

// Every Queues entry as "queue=driver", sorted: tells when an entry was added or changed.
QStringList registeredQueueEntries();

// Writes the queue's Queues entry. False, with the reason in `why`, when the registry refuses.
bool registerQueueDriver(const QString &queueName, const QString &driverName,
                         QString *why = nullptr);

// The model a driver name of the range names: "Varnel C210 Color Laser PCL6" gives "C210".
// Empty when the name is not one of the range's ("Varnel", a model, then the kind of printer).
QString rangeModelOfDriver(const QString &driverName);

// Why the printer of a queue on `port` cannot be monitored: its device is reached through another
// protocol than a raw socket (ipp://, ipps://, http(s)://, lpd://, dnssd://, smb://), which
// carries no PJL status inquiry. Empty when it can be.
QString unmonitoredDeviceReason(const QString &portName, const QList<PortInfo> &ports);

} // namespace vn
