/*
 * Reads and writes the status monitor's registry entries in the local machine hive, which map
 * queue names to driver names, and explains which queues the monitor cannot query. Each queue is a
 * subkey of kStatusMonitorQueuesKey that holds a "Driver" string. The known drivers are the
 * subkeys of kStatusMonitorPrintersKey. The reading functions return empty results on any failure
 * instead of an error.
 */
#include "platform/QueueRegistration.h"

#include "platform/Registry.h"

#include <QRegularExpression>
#include <QUrl>

namespace vn {

namespace {

QString queueKeyPath(const QString &queueName)
{
    return kStatusMonitorQueuesKey.toString() + u'\\' + queueName;
}

const char *const kNonRawNetworkSchemes[] = {"ipp", "ipps", "http", "https", "lpd", "dnssd", "smb"};

} // namespace

QString unmonitoredDeviceReason(const QString &portName, const QList<PortInfo> &ports)
{
    for (const PortInfo &port : ports) {
        // Port names compare without regard to case here. Every port that matches is checked, and
        // one whose scheme is not listed, such as socket, gives no reason.
        if (port.portName.compare(portName, Qt::CaseInsensitive) != 0)
            continue;
        const QString scheme = QUrl(port.deviceUri).scheme().toLower();
        for (const char *other : kNonRawNetworkSchemes) {
            if (scheme == QLatin1String(other))
                return QStringLiteral("it prints through %1 (%2), which carries no status "
                                      "inquiry; a queue with a socket://HOST:9100 device to the "
                                      "same printer is monitored")
                    .arg(scheme.toUpper(), port.deviceUri);
        }
    }
    return {};
}

QStringList registeredDrivers()
{
    RegistryKey printers;
    if (!RegistryKey::open(RegistryHive::LocalMachine, kStatusMonitorPrintersKey.toString(),
                           RegistryKey::Access::Read, printers))
        return {};
    QStringList names;
    printers.subkeys(names);
    // Folded so that callers can compare driver names without regard to case.
    for (QString &name : names)
        name = name.toCaseFolded();
    return names;
}

QString registeredQueueDriver(const QString &queueName)
{
    // A backslash would reach another key than the queue's.
    if (queueName.isEmpty() || queueName.contains(u'\\'))
        return {};
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::LocalMachine, queueKeyPath(queueName),
                           RegistryKey::Access::Read, key))
        return {};
    QString driver;
    if (!key.readString(QStringLiteral("Driver"), driver))
        return {};
    return driver.trimmed();
}

QStringList registeredQueueEntries()
{
    RegistryKey queues;
    if (!RegistryKey::open(RegistryHive::LocalMachine, kStatusMonitorQueuesKey.toString(),
                           RegistryKey::Access::Read, queues))
        return {};
    QStringList names;
    queues.subkeys(names);
    QStringList entries;
    for (const QString &name : names)
        entries << name + u'=' + registeredQueueDriver(name);
    return entries;
}

bool registerQueueDriver(const QString &queueName, const QString &driverName, QString *why)
{
    if (queueName.isEmpty() || queueName.contains(u'\\') || driverName.trimmed().isEmpty()) {
        if (why)
            *why = QStringLiteral("a queue entry needs a queue name without backslashes and a "
                                  "driver name");
        return false;
    }
    RegistryKey key;
    RegistryStatus status =
        RegistryKey::create(RegistryHive::LocalMachine, queueKeyPath(queueName), QString(), key);
    // The write runs only when the create step succeeded, so status holds the first failure, and
    // that message goes to why.
    if (status)
        status = key.writeString(QStringLiteral("Driver"), driverName.trimmed());
    if (!status && why)
        *why = status.message;
    return status.ok();
}

QString rangeModelOfDriver(const QString &driverName)
{
    // Static, so the pattern is compiled once. Example: "Varnel ab12c Mono Laser Pro" yields
    // "AB12C". The \b rejects a driver name like "... Mono Lasers".
    static const QRegularExpression pattern(
        QStringLiteral("^Varnel ([A-Za-z]+[0-9]+[A-Za-z]*) (Color|Mono|Monochrome) Laser\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(driverName.trimmed());
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

} // namespace vn
