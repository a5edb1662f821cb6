#include "platform/QueueRegistration.h"

#include "platform/Registry.h"

#include <QRegularExpression>

namespace vn {

namespace {

QString queueKeyPath(const QString &queueName)
{
    return kStatusMonitorQueuesKey.toString() + u'\\' + queueName;
}

} // namespace

QStringList registeredDrivers()
{
    RegistryKey printers;
    if (!RegistryKey::open(RegistryHive::LocalMachine, kStatusMonitorPrintersKey.toString(),
                           RegistryKey::Access::Read, printers))
        return {};
    QStringList names;
    printers.subkeys(names);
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
    if (status)
        status = key.writeString(QStringLiteral("Driver"), driverName.trimmed());
    if (!status && why)
        *why = status.message;
    return status.ok();
}

QString rangeModelOfDriver(const QString &driverName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Varnel ([A-Za-z]+[0-9]+[A-Za-z]*) (Color|Mono|Monochrome) Laser\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(driverName.trimmed());
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

} // namespace vn
