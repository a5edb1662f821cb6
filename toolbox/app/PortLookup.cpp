/*
 * Works out what the Tool Box shows for a queue's port. It asks the platform address lookup for
 * the port's family and address text, and replaces a host name with its numeric address. It then
 * lists the spooler's ports to sort the port into a kind. The one-argument overload does the same
 * on the system spooler.
 */
#include "toolbox/app/PortLookup.h"

#include "platform/AddressLookup.h"
#include "platform/PrinterPort.h"
#include "platform/Spooler.h"

#include <QLoggingCategory>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcPortLookup, "vn.toolbox.port", QtWarningMsg)

} // namespace

PortKind portKindOf(const QString &portName, const QList<PortInfo> &ports)
{
    for (const PortInfo &port : ports) {
        // Names match with case ignored, and the first listed match decides; a name missing from
        // the list drops through to Other.
        if (port.portName.compare(portName, Qt::CaseInsensitive) != 0)
            continue;
        if (port.isStandardTcpIp())
            return PortKind::TcpIp;
        // The prefix test is case-sensitive, so "usb001" counts as Other.
        if (port.portName.startsWith(QLatin1String("USB"), Qt::CaseSensitive))
            return PortKind::Usb;
        return PortKind::Other;
    }
    return PortKind::Other;
}

QueuePort lookUpQueuePort(const QString &portName, Spooler &spooler)
{
    QueuePort result;
    result.portName = portName;
    // The lambda holds the spooler by reference and is only used during this call.
    const PortAddressLookup lookup = [&spooler](const QString &name, QString &address) {
        return LookupPortAddress(name, address, spooler);
    };
    result.family = portAddressFamily(portName, lookup, &result.addressText);
    if (result.family == -1) {
        // A host name: the title shows the printer's numeric address instead.
        QString numeric;
        // A result other than 1 leaves the port marked unresolved, with empty address text, so the
        // selection dialog treats it as unusable.
        if (numericAddress(portName, numeric, lookup) == 1) {
            result.addressText = numeric;
        } else {
            result.addressText.clear();
            result.unresolved = true;
            qCInfo(lcPortLookup) << "the address of port" << portName << "does not resolve";
        }
    }
    QList<PortInfo> ports;
    // A listing failure is logged, not returned: the result still carries the address, and its
    // kind comes from whatever ports were listed.
    if (const SpoolerStatus status = spooler.enumPorts(ports); !status)
        qCWarning(lcPortLookup) << "cannot list the ports:" << status.message;
    result.kind = portKindOf(portName, ports);
    return result;
}

QueuePort lookUpQueuePort(const QString &portName)
{
    return lookUpQueuePort(portName, Spooler::system());
}

} // namespace vn
