// vnspool: looks after the local spooler's database (ports, queues, jobs), and the queues of a
// CUPS server as far as CUPS leaves them to us.

#include "platform/SpoolerCups.h"
#include "platform/SpoolerLocal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <functional>

namespace {

using vn::LocalSpooler;
using vn::SpoolerStatus;

// Runs one vnspool command against either the local spooler database or, with --cups, a CUPS
// server, and turns the outcome into one of the exit codes below. main strips the global options
// that come before the command, picks the backend and dispatches on the command word. Each handler
// builds its own QCommandLineParser over an argument list that starts with the command, checks the
// count of positional words through parseCommand, and then calls the spooler. Spooler failures go
// through failed (exit 1) and wrong input through usageError (exit 2).
enum ExitCode
{
    Success = 0,
    Failed = 1,
    Usage = 2
};

// Built on first use and shared by every handler; QTextStream buffers, and its buffer is written
// out when the static is destroyed at exit.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

const char *const kUsage = R"(Usage: vnspool [--db FILE | --cups[=SERVER]] COMMAND [ARGUMENTS]

Looks after the local spooler database: VN_SPOOLER_DB, else spooler.json in VN_REGISTRY_DIR,
else ~/.local/share/varnel/spooler.json. With --cups, the queues of the CUPS server (SERVER as
host:port or a socket path, else CUPS_SERVER, else the configured one): set-attributes, list,
jobs and print work there; the bidirectional bit, which CUPS has no place for, is kept in
VN_SPOOLER_CUPS_STATE, else spooler-cups.json in the folder of the default local database.
CUPS queues are added and removed with lpadmin.

Commands:
  add-port NAME [--monitor MONITOR] [--address HOST] [--uri URI] [--description TEXT]
      A port. "--monitor TCPMON.DLL" makes a standard TCP/IP port; it needs --address and
      prints to socket://HOST:9100 unless --uri says otherwise (socket://host:port, file:/path).
  add-queue NAME --driver DRIVER --port PORT [--bidi] [--offline] [--comment TEXT]
      A printer queue on an existing port.
  remove-queue NAME            Removes a queue and its jobs.
  remove-port NAME             Removes a port no queue uses.
  set-attributes NAME [--bidi on|off] [--offline on|off] [--value BITS]
      Changes a queue's attributes (bidirectional 0x800, work offline 0x400; --value sets the
      whole word, decimal or 0x hexadecimal).
  list                         Lists the ports and queues.
  jobs [NAME]                  Lists the jobs of one queue or of all queues, with their owners.
  print NAME FILE [--document TEXT]
      Prints a file as one raw document.

Exit codes: 0 done, 1 the operation failed, 2 wrong usage.
)";

// Prints the message with a pointer to the help text and returns Usage, so callers can write
// return usageError(...) directly.
int usageError(const QString &message)
{
    err() << "vnspool: " << message << "\n"
          << "Try \"vnspool --help\".\n";
    return Usage;
}

int failed(const SpoolerStatus &status)
{
    err() << "vnspool: " << status.message << "\n";
    return Failed;
}

// Accepts on/yes/1/true and off/no/0/false in any letter case, so "ON" sets value to true; for
// anything else it returns false and leaves value as it was.
bool parseOnOff(const QString &text, bool &value)
{
    const QString lower = text.toLower();
    if (lower == u"on" || lower == u"yes" || lower == u"1" || lower == u"true")
        value = true;
    else if (lower == u"off" || lower == u"no" || lower == u"0" || lower == u"false")
        value = false;
    else
        return false;
    return true;
}

// The number is printed as eight lower-case hex digits, zero-padded (42 gives 0x0000002a),
// followed by the names of the known bits that are set, in brackets; other bits show only in the
// digits.
QString attributeText(std::uint32_t attributes)
{
    QStringList names;
    if (attributes & vn::PrinterAttribute::EnableBidi)
        names << QStringLiteral("bidi");
    if (attributes & vn::PrinterAttribute::WorkOffline)
        names << QStringLiteral("offline");
    if (attributes & vn::PrinterAttribute::Shared)
        names << QStringLiteral("shared");
    return QStringLiteral("0x%1%2")
        .arg(attributes, 8, 16, QLatin1Char('0'))
        .arg(names.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(names.join(u", ")));
}

// Parses the options of one command; positional arguments go to `positional`.
bool parseCommand(QCommandLineParser &parser, const QStringList &arguments, int positionalCount,
                  QStringList &positional, QString &error, int optionalPositional = 0)
{
    // arguments.value(0) is the command word, which the parser treats as the program name;
    // handlers that add no options make parse fail on any dashed word, with Qt's unknown-option
    // text.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    positional = parser.positionalArguments();
    // The allowed count runs from positionalCount to positionalCount + optionalPositional; for
    // jobs (0 and 1), "jobs a b" gives: "jobs" takes 0 argument(s), not 2.
    if (positional.size() < positionalCount ||
        positional.size() > positionalCount + optionalPositional) {
        error = QStringLiteral("\"%1\" takes %2 argument(s), not %3.")
                    .arg(arguments.value(0))
                    .arg(positionalCount)
                    .arg(positional.size());
        return false;
    }
    return true;
}

// Options made here take a value and carry no description, as the handlers never print help;
// valueOption("port", "PORT") accepts both --port X and --port=X.
QCommandLineOption valueOption(const char *name, const char *valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), QString(), QString::fromLatin1(valueName));
}

// Options that are not given stay empty in PortInfo. The rules the usage text gives for --monitor
// TCPMON.DLL are not checked here but left to LocalSpooler::addPort. An InvalidArgument status
// from it counts as wrong usage (exit 2); any other failure gives exit 1.
int addPort(LocalSpooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    const auto monitor = valueOption("monitor", "MONITOR");
    const auto address = valueOption("address", "HOST");
    const auto uri = valueOption("uri", "URI");
    const auto description = valueOption("description", "TEXT");
    parser.addOptions({monitor, address, uri, description});
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 1, positional, error))
        return usageError(error);
    vn::PortInfo port;
    port.portName = positional.at(0);
    port.monitorName = parser.value(monitor);
    port.address = parser.value(address);
    port.deviceUri = parser.value(uri);
    port.description = parser.value(description);
    if (SpoolerStatus status = spooler.addPort(port); !status)
        return status.error == vn::SpoolerError::InvalidArgument ? usageError(status.message)
                                                                 : failed(status);
    return Success;
}

// Only the presence of --driver and --port is checked here; whether the port exists is left to
// LocalSpooler::addQueue. The attribute word always starts with the Local bit, and --bidi and
// --offline each OR in their own bit.
int addQueue(LocalSpooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    const auto driver = valueOption("driver", "DRIVER");
    const auto port = valueOption("port", "PORT");
    const auto comment = valueOption("comment", "TEXT");
    const QCommandLineOption bidi(QStringLiteral("bidi"));
    const QCommandLineOption offline(QStringLiteral("offline"));
    parser.addOptions({driver, port, comment, bidi, offline});
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 1, positional, error))
        return usageError(error);
    if (!parser.isSet(driver) || !parser.isSet(port))
        return usageError(QStringLiteral("add-queue needs --driver and --port."));
    vn::PrinterQueueInfo queue;
    queue.printerName = positional.at(0);
    queue.driverName = parser.value(driver);
    queue.portName = parser.value(port);
    queue.comment = parser.value(comment);
    queue.attributes = vn::PrinterAttribute::Local;
    if (parser.isSet(bidi))
        queue.attributes |= vn::PrinterAttribute::EnableBidi;
    if (parser.isSet(offline))
        queue.attributes |= vn::PrinterAttribute::WorkOffline;
    if (SpoolerStatus status = spooler.addQueue(queue); !status)
        return status.error == vn::SpoolerError::InvalidArgument ? usageError(status.message)
                                                                 : failed(status);
    return Success;
}

// Shared by remove-queue and remove-port: it checks for exactly one NAME and hands it to the
// callback that main binds to the matching LocalSpooler method. Unlike adding, every failure here
// yields exit 1.
int removeNamed(const QStringList &arguments,
                const std::function<SpoolerStatus(const QString &)> &remove)
{
    QCommandLineParser parser;
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 1, positional, error))
        return usageError(error);
    if (SpoolerStatus status = remove(positional.at(0)); !status)
        return failed(status);
    return Success;
}

// Works with either backend through a PrinterHandle opened with Administer access. It reads the
// queue's current attribute word and writes back a changed copy, so bits that no option touches
// keep their value.
int setAttributes(vn::Spooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    const auto bidi = valueOption("bidi", "on|off");
    const auto offline = valueOption("offline", "on|off");
    const auto value = valueOption("value", "BITS");
    parser.addOptions({bidi, offline, value});
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 1, positional, error))
        return usageError(error);
    if (!parser.isSet(bidi) && !parser.isSet(offline) && !parser.isSet(value))
        return usageError(QStringLiteral("set-attributes needs --bidi, --offline or --value."));

    vn::PrinterHandle printer;
    if (SpoolerStatus status =
            printer.open(positional.at(0), vn::PrinterHandle::Access::Administer, spooler);
        !status)
        return failed(status);
    vn::PrinterQueueInfo info;
    if (SpoolerStatus status = printer.info(info); !status)
        return failed(status);
    // Order matters: --value replaces the whole word first, and --bidi/--offline then change
    // single bits on top of it, so "--value 0 --bidi on" writes EnableBidi alone.
    std::uint32_t attributes = info.attributes;
    if (parser.isSet(value)) {
        bool ok = false;
        // Base 0 lets toULongLong read both decimal and 0x hex. Anything wider than 32 bits, such
        // as 0x100000000, is refused rather than cut short by the cast below.
        const qulonglong bits = parser.value(value).toULongLong(&ok, 0);
        if (!ok || bits > 0xFFFFFFFFull)
            return usageError(QStringLiteral("--value needs a 32-bit number, not \"%1\".")
                                  .arg(parser.value(value)));
        attributes = static_cast<std::uint32_t>(bits);
    }
    const std::pair<const QCommandLineOption *, std::uint32_t> switches[] = {
        {&bidi, vn::PrinterAttribute::EnableBidi},
        {&offline, vn::PrinterAttribute::WorkOffline},
    };
    // A bad on/off word returns exit 2 before setAttributes, so nothing is written unless every
    // option parses. option->names().first() is the bare name, giving --bidi takes on or off, not
    // "maybe".
    for (const auto &[option, bit] : switches) {
        if (!parser.isSet(*option))
            continue;
        bool on = false;
        if (!parseOnOff(parser.value(*option), on))
            return usageError(QStringLiteral("--%1 takes on or off, not \"%2\".")
                                  .arg(option->names().first(), parser.value(*option)));
        attributes = on ? (attributes | bit) : (attributes & ~bit);
    }
    if (SpoolerStatus status = printer.setAttributes(attributes); !status)
        return failed(status);
    return Success;
}

// Both enumerations run before anything is printed, so a failure in either leaves standard output
// empty. The header says Server for the cups backend and Database otherwise.
int list(vn::Spooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 0, positional, error))
        return usageError(error);
    QList<vn::PortInfo> ports;
    if (SpoolerStatus status = spooler.enumPorts(ports); !status)
        return failed(status);
    QList<vn::PrinterQueueInfo> queues;
    if (SpoolerStatus status = spooler.enumQueues(queues); !status)
        return failed(status);
    out() << (spooler.backendName() == u"cups" ? "Server: " : "Database: ") << spooler.location()
          << "\n";
    out() << "Ports:\n";
    for (const vn::PortInfo &port : ports) {
        out() << "  " << port.portName << "\tmonitor=" << port.monitorName;
        if (!port.address.isEmpty())
            out() << "\taddress=" << port.address;
        out() << "\turi=" << (port.deviceUri.isEmpty() ? QStringLiteral("-") : port.deviceUri)
              << "\n";
    }
    out() << "Queues:\n";
    for (const vn::PrinterQueueInfo &queue : queues) {
        // The status word is printed as bare hex without padding, unlike attributes, so a status
        // of zero shows as 0x0.
        out() << "  " << queue.printerName << "\tdriver=" << queue.driverName
              << "\tport=" << queue.portName << "\tattributes=" << attributeText(queue.attributes)
              << "\tstatus=0x" << QString::number(queue.status, 16) << "\tjobs=" << queue.jobCount
              << "\n";
    }
    return Success;
}

// Takes zero or one queue name. Without one, it first enumerates the queues and lists their jobs
// in the order the spooler returns them.
int jobs(vn::Spooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 0, positional, error, 1))
        return usageError(error);
    QStringList names;
    if (!positional.isEmpty()) {
        names << positional.first();
    } else {
        QList<vn::PrinterQueueInfo> queues;
        if (SpoolerStatus status = spooler.enumQueues(queues); !status)
            return failed(status);
        for (const vn::PrinterQueueInfo &queue : queues)
            names << queue.printerName;
    }
    // Each queue's jobs are printed as soon as they are fetched, so a failure on a later queue
    // exits 1 after the earlier queues' lines are already out. A job shows as NAME-ID, for example
    // office-7.
    for (const QString &name : names) {
        QList<vn::JobInfo> list;
        if (SpoolerStatus status = spooler.enumJobs(name, list); !status)
            return failed(status);
        for (const vn::JobInfo &job : list) {
            out() << job.printerName << "-" << job.id << "\towner=" << job.owner
                  << "\tstate=" << vn::jobStateName(job.state) << "\tsize=" << job.sizeBytes
                  << "\tdocument=" << job.documentName << "\n";
        }
    }
    return Success;
}

int print(vn::Spooler &spooler, const QStringList &arguments)
{
    QCommandLineParser parser;
    const auto document = valueOption("document", "TEXT");
    parser.addOption(document);
    QStringList positional;
    QString error;
    if (!parseCommand(parser, arguments, 2, positional, error))
        return usageError(error);
    // The whole file is read into memory before the printer is opened, so an unreadable file fails
    // without touching the spooler; an empty file still goes out as a 0-byte document.
    QFile file(positional.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "vnspool: cannot read " << positional.at(1) << ": " << file.errorString() << "\n";
        return Failed;
    }
    const QByteArray data = file.readAll();
    vn::PrinterHandle printer;
    if (SpoolerStatus status =
            printer.open(positional.at(0), vn::PrinterHandle::Access::Use, spooler);
        !status)
        return failed(status);
    // Without --document, the job is named after FILE exactly as it was typed, relative path
    // included.
    const QString name = parser.isSet(document) ? parser.value(document) : positional.at(1);
    int jobId = 0;
    // startDocument fills jobId for the closing message. The three steps stop at the first one
    // that fails, which is reported with exit 1.
    if (SpoolerStatus status = printer.startDocument(name, {}, &jobId); !status)
        return failed(status);
    if (SpoolerStatus status = printer.writeDocument(data.constData(), std::size_t(data.size()));
        !status)
        return failed(status);
    if (SpoolerStatus status = printer.endDocument(); !status)
        return failed(status);
    out() << "job " << jobId << " printed (" << data.size() << " bytes)\n";
    return Success;
}

} // namespace

// Global options are read only while the next word starts with a dash. The first other word is
// therefore the command, and any later dashed word goes to that command's own parser.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    QString database = LocalSpooler::defaultDatabasePath();
    bool cups = false;
    QString cupsServer;
    while (!arguments.isEmpty() && arguments.first().startsWith(u"-")) {
        const QString option = arguments.takeFirst();
        // --help returns at once, even after other global options and before any command is
        // checked.
        if (option == u"-h" || option == u"--help") {
            out() << kUsage;
            return Success;
        }
        // A later --db replaces an earlier one. "--db=" leaves the path empty, which the check
        // below turns into a usage error even when --cups is given.
        if (option == u"--db") {
            if (arguments.isEmpty())
                return usageError(QStringLiteral("--db needs a file name."));
            database = arguments.takeFirst();
        } else if (option.startsWith(u"--db=")) {
            database = option.mid(5);
        } else if (option == u"--cups") {
            cups = true;
        } else if (option.startsWith(u"--cups=")) {
            cups = true;
            cupsServer = option.mid(7);
        } else {
            return usageError(QStringLiteral("unknown option \"%1\".").arg(option));
        }
    }
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given."));
    if (database.isEmpty())
        return usageError(QStringLiteral("--db needs a file name."));

    const QString command = arguments.first();
    // In CUPS mode only the four commands that work on existing queues are dispatched, and no
    // LocalSpooler is built.
    if (cups) {
        const std::unique_ptr<vn::Spooler> server = vn::createCupsSpooler({cupsServer, QString()});
        if (command == u"set-attributes")
            return setAttributes(*server, arguments);
        if (command == u"list")
            return list(*server, arguments);
        if (command == u"jobs")
            return jobs(*server, arguments);
        if (command == u"print")
            return print(*server, arguments);
        // Commands that add or remove ports and queues are recognised but refused, so they get the
        // lpadmin hint and exit 2 instead of the unknown-command message.
        if (command == u"add-port" || command == u"add-queue" || command == u"remove-queue" ||
            command == u"remove-port")
            return usageError(
                QStringLiteral("CUPS queues are made and removed with lpadmin, e.g. \"lpadmin -p "
                               "NAME -E -v socket://HOST:9100 -P varnel-c210.ppd\"."));
        return usageError(QStringLiteral("unknown command \"%1\".").arg(command));
    }
    LocalSpooler spooler(database);
    // QCommandLineParser expects the program name first; the command stands in for it.
    if (command == u"add-port")
        return addPort(spooler, arguments);
    if (command == u"add-queue")
        return addQueue(spooler, arguments);
    if (command == u"remove-queue")
        return removeNamed(arguments,
                           [&](const QString &name) { return spooler.removeQueue(name); });
    if (command == u"remove-port")
        return removeNamed(arguments,
                           [&](const QString &name) { return spooler.removePort(name); });
    if (command == u"set-attributes")
        return setAttributes(spooler, arguments);
    if (command == u"list")
        return list(spooler, arguments);
    if (command == u"jobs")
        return jobs(spooler, arguments);
    if (command == u"print")
        return print(spooler, arguments);
    return usageError(QStringLiteral("unknown command \"%1\".").arg(command));
}
