#pragma once

#include "toolbox/exchange/PrinterContext.h"

#include <QList>
#include <QString>

namespace vn {

class Spooler;
struct PortInfo;

// What the Tool Box shows and keeps of the port a printer queue prints to.
struct QueuePort
{
    QString portName;
    // The printer's address for a standard TCP/IP port (its numeric address when the port is
    // configured with a host name; empty when that does not resolve), the port name for a port
    // of any other kind.
    QString addressText;
    PortKind kind = PortKind::Other;
    // 4 or 6 for a numeric address, 0 for a port that is not a standard TCP/IP port, -1 for a
    // host name (or no address at all).
    int family = 0;
    // A standard TCP/IP port whose host name has no numeric address: the printer cannot be
    // reached through it.
    bool unresolved = false;
};

// The kind of `portName` among `ports`: TCP/IP for the standard TCP/IP port monitor, USB for a
// name beginning with "USB" (in capitals), other for anything else and for a port not listed.
PortKind portKindOf(const QString &portName, const QList<PortInfo> &ports);

// Looks up the address text and kind of `portName` on `spooler`, as start-up, the printer
// selection and the main window's port check do. May ask the name service.
QueuePort lookUpQueuePort(const QString &portName, Spooler &spooler);
QueuePort lookUpQueuePort(const QString &portName);

} // namespace vn
