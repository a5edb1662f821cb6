// Queues on a printer's raw TCP port: the checks every backend applies before a name or an
// address goes into a spooler request, a device URI or a command line.

#include "platform/Spooler.h"
#include "platform/SpoolerCups.h"
#include "platform/Spooler_p.h"

#include <QHostAddress>

#include <algorithm>

namespace vn {

namespace {

// Longest queue name isValidQueueName accepts.
constexpr int kMaxQueueName = 127;
// DNS limits for a whole host name and for one label.
constexpr int kMaxHostName = 253;
constexpr int kMaxHostLabel = 63;

// ASCII only, so letters such as "é" are refused even where QChar would call them letters.
bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A word a POSIX shell reads as it is, else the word in single quotes.
QString shellWord(const QString &word)
{
    // An empty word is not plain and becomes ''. Example: it's becomes 'it'\''s'.
    const bool plain = !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return isAsciiAlphanumeric(c) || QStringView(u"_-./:=@%+,").contains(c);
    });
    if (plain)
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Writes the reason only when why is non-null, and always returns false so callers can return its
// result directly.
bool refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// 1 to 63 characters of ASCII letters, digits and hyphens, with no hyphen at either end;
// underscores are refused.
bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > kMaxHostLabel || label.front() == u'-' ||
        label.back() == u'-')
        return false;
    return std::all_of(label.begin(), label.end(),
                       [](QChar c) { return isAsciiAlphanumeric(c) || c == u'-'; });
}

} // namespace

// Checks length, then the first character, then every character, and reports the first offender,
// e.g. "Office 2" is refused naming "space".
bool isValidQueueName(const QString &name, QString *why)
{
    if (name.isEmpty())
        return refuse(why, QStringLiteral("The queue needs a name."));
    if (name.size() > kMaxQueueName)
        return refuse(why,
                      QStringLiteral("A queue name has at most %1 characters.").arg(kMaxQueueName));
    if (!isAsciiAlphanumeric(name.front()))
        return refuse(why, QStringLiteral("A queue name begins with a letter or a digit."));
    for (QChar c : name) {
        if (!isAsciiAlphanumeric(c) && c != u'_' && c != u'-' && c != u'.')
            return refuse(why, QStringLiteral("A queue name may hold letters, digits, '_', '-' "
                                              "and '.' only, not \"%1\".")
                                   .arg(c == u' ' ? QStringLiteral("space") : QString(c)));
    }
    return true;
}

bool isValidPrinterHost(const QString &host, QString *why)
{
    const QString notAHost =
        QStringLiteral("\"%1\" is not a printer address: give an IPv4 or IPv6 address or a "
                       "host name.")
            .arg(host);
    if (host.isEmpty())
        return refuse(why, QStringLiteral("Give the printer's address."));
    QHostAddress address;
    // Brackets and zone ids ("%eth0") are refused before parsing; a colon then means the host must
    // parse as IPv6 with no scope id.
    if (host.contains(u'[') || host.contains(u']') || host.contains(u'%'))
        return refuse(why, notAHost);
    if (host.contains(u':'))
        return address.setAddress(host) && address.protocol() == QAbstractSocket::IPv6Protocol &&
                       address.scopeId().isEmpty()
                   ? true
                   : refuse(why, notAHost);
    if (host.size() > kMaxHostName)
        return refuse(why, notAHost);
    QStringView rest(host);
    // One trailing dot is allowed, as in a fully qualified name.
    if (rest.endsWith(u'.'))
        rest.chop(1);
    const auto labels = rest.split(u'.');
    if (!std::all_of(labels.begin(), labels.end(), isHostLabel))
        return refuse(why, notAHost);
    // Digits and dots only: it must be a whole IPv4 address ("10.1" is not one).
    const bool numeric = std::all_of(rest.begin(), rest.end(),
                                     [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
    if (numeric && (labels.size() != 4 || !address.setAddress(rest.toString()) ||
                    address.protocol() != QAbstractSocket::IPv4Protocol))
        return refuse(why, notAHost);
    return true;
}

QString socketDeviceUri(const QString &host, int port)
{
    const QString authority = host.contains(u':') ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("socket://%1:%2").arg(authority).arg(port);
}

// Checks name, host, port and driver in that order and returns the first failure with its message.
SpoolerStatus checkSocketQueue(const QString &name, const QString &host, int port,
                               const QString &driverName)
{
    QString why;
    if (!isValidQueueName(name, &why) || !isValidPrinterHost(host, &why))
        return SpoolerStatus::failure(SpoolerError::InvalidArgument, why);
    if (port < 1 || port > 65535)
        return SpoolerStatus::failure(
            SpoolerError::InvalidArgument,
            QStringLiteral("The printer's port is a number from 1 to 65535, not %1.").arg(port));
    // A driver name made of blanks or holding control characters is refused.
    const bool controls = std::any_of(driverName.begin(), driverName.end(),
                                      [](QChar c) { return c.category() == QChar::Other_Control; });
    if (driverName.trimmed().isEmpty() || controls)
        return SpoolerStatus::failure(SpoolerError::InvalidArgument,
                                      QStringLiteral("The queue needs a driver name."));
    return {};
}

// Default for backends that cannot add socket queues: always NotSupported.
SpoolerStatus Spooler::addSocketQueue(const QString &name, const QString &, int, const QString &,
                                      const QString &)
{
    return SpoolerStatus::failure(
        SpoolerError::NotSupported,
        QStringLiteral("The %1 spooler cannot add the printer \"%2\".").arg(backendName(), name));
}

// The device URI is built by socketDeviceUri; -P and the file are added only when a PPD file is
// given.
QStringList cupsAddQueueArguments(const QString &name, const QString &host, int port,
                                  const QString &ppdFile)
{
    QStringList arguments{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                          socketDeviceUri(host, port)};
    if (!ppdFile.isEmpty())
        arguments << QStringLiteral("-P") << ppdFile;
    return arguments;
}

// Each argument is quoted by shellWord and the words are joined with single spaces, giving one
// line a POSIX shell splits back into the same arguments.
QString cupsAddQueueCommand(const QString &name, const QString &host, int port,
                            const QString &ppdFile)
{
    QStringList words{QStringLiteral("lpadmin")};
    for (const QString &argument : cupsAddQueueArguments(name, host, port, ppdFile))
        words << shellWord(argument);
    return words.join(u' ');
}

} // namespace vn
