// vnprintersim: a simulated printer of the range, speaking PJL on a TCP port.

#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/PanelPassword.h"
#include "printersim/core/Printer.h"
#include "printersim/core/PrinterServer.h"
#include "printersim/core/Scenario.h"
#include "printersim/core/Scheduler.h"
#include "printersim/core/StateFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Starts a simulated printer. It builds the PrinterModel from an optional scenario, the --generic
// switch and an optional state file, in that order, and wraps it in a Printer and a PrinterServer
// that share one QtScheduler. It then runs the scenario's control commands, opens the print
// channel and, if asked, the control socket, prints the listening lines and runs the event loop
// until a signal or onShutdown quits it. Any setup error goes through fail with exit 2.
// g_signalPipe holds the two ends of the socket pair that carries signals into the event loop.
int g_signalPipe[2] = {-1, -1};

// Runs as a signal handler, so it does nothing but write(), which is allowed there; the byte wakes
// the QSocketNotifier on the other end, which quits from inside the event loop. The result is
// ignored because nothing else could be done here.
void onSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
};

// "HOST:PORT", "[IPV6]:PORT"; HOST is a numeric address, "localhost" or "any".
std::optional<Endpoint> parseEndpoint(const QString &text)
{
    QString host;
    QString port;
    // Bracketed form: "[::1]:9100" gives host "::1" and port "9100"; without "]:" the text is
    // rejected.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1String("]:"));
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        port = text.mid(close + 2);
    } else {
        // Otherwise the last colon splits the text, and colon <= 0 rejects both "9100" and
        // ":9100".
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0)
            return std::nullopt;
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    bool ok = false;
    // toUInt fails on an empty or non-numeric port, and anything above 65535 is refused before the
    // narrowing cast.
    const uint number = port.toUInt(&ok);
    if (!ok || number > 65535)
        return std::nullopt;
    Endpoint endpoint;
    endpoint.port = static_cast<quint16>(number);
    // "any" and "*" bind to every IPv4 interface only; any other host must be a numeric address.
    if (host == u"localhost")
        endpoint.address = QHostAddress(QHostAddress::LocalHost);
    else if (host == u"any" || host == u"*")
        endpoint.address = QHostAddress(QHostAddress::AnyIPv4);
    else if (!endpoint.address.setAddress(host))
        return std::nullopt;
    return endpoint;
}

QString endpointText(const QHostAddress &address, quint16 port)
{
    // IPv6 addresses get brackets, the same form parseEndpoint reads.
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

int fail(const QString &message)
{
    std::fprintf(stderr, "vnprintersim: %s\n", qPrintable(message));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vnprintersim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated colour laser printer of the Varnel range. It speaks PJL on one TCP print\n"
        "channel like a raw 9100 port: jobs framed by the Universal Exit Language, answers as an\n"
        "echo line, body lines, CR LF and a form feed, \"?\" for what it does not know. It keeps\n"
        "its settings in the state file, restarts on @PJL REBOOT, runs engine checks with\n"
        "@PJL USTATUS IWADIAG reports, has a panel lock, and records every job it receives.\n"
        "\n"
        "The first line on standard output is \"listening on HOST:PORT\"; with --control the\n"
        "second is \"control on PATH\". Change the printer while it runs with vnprinterctl.\n"
        "VN_TIME_SCALE (for instance 0.1) shortens every delay of the printer.\n"
        "The protocol, the scenario format and the control commands: docs/printer-protocol.md;\n"
        "the status items: docs/status-items.md."));
    parser.addHelpOption();
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Print channel address; port 0 picks a free port."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption scenario(QStringLiteral("scenario"),
                                      QStringLiteral("JSON scenario the printer starts with."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption state(
        QStringLiteral("state"),
        QStringLiteral("State file: settings survive a restart of the process."),
        QStringLiteral("FILE"));
    const QCommandLineOption control(
        QStringLiteral("control"), QStringLiteral("Control socket for vnprinterctl (owner only)."),
        QStringLiteral("PATH"));
    const QCommandLineOption recordDir(
        QStringLiteral("record-dir"),
        QStringLiteral("Folder for the print jobs received (job-NNNN.prn)."),
        QStringLiteral("DIR"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Log what the printer does on standard error."));
    const QCommandLineOption generic(
        QStringLiteral("generic"),
        QStringLiteral("A PJL printer of another maker: standard PJL only (INFO ID, CONFIG, "
                       "STATUS, USTATUS DEVICE, ...), \"?\" for the vendor inquiries. The same as "
                       "the scenario key \"device\": {\"generic\": true}."));
    parser.addOptions({listen, scenario, state, control, recordDir, verbose, generic});
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1 (see --help)")
                        .arg(parser.positionalArguments().first()));
    if (!parser.isSet(listen))
        return fail(QStringLiteral("--listen HOST:PORT is required (see --help)"));
    const auto endpoint = parseEndpoint(parser.value(listen));
    if (!endpoint)
        return fail(QStringLiteral("--listen: not HOST:PORT: %1").arg(parser.value(listen)));
    if (parser.isSet(verbose))
        QLoggingCategory::setFilterRules(
            QStringLiteral("vn.printersim.info=true\nvn.printersim.debug=true"));

    vn::printersim::PrinterModel model;
    QStringList commands;
    QString error;
    if (parser.isSet(scenario) &&
        !vn::printersim::Scenario::load(parser.value(scenario), model, commands, &error))
        return fail(QStringLiteral("scenario %1").arg(error));
    // --generic changes only a model that the scenario has not already made generic.
    if (parser.isSet(generic) && !model.device.generic)
        model.device.becomeGeneric(false);
    std::optional<vn::printersim::StateFile> stateFile;
    bool stateLoaded = false;
    // The state file is loaded into the model after the scenario, so the values it holds are
    // written over the scenario's.
    if (parser.isSet(state)) {
        stateFile.emplace(parser.value(state));
        if (!stateFile->load(model, &error, &stateLoaded))
            return fail(QStringLiteral("state file %1").arg(error));
    }
    if (parser.isSet(recordDir) && !QDir().mkpath(parser.value(recordDir)))
        return fail(
            QStringLiteral("cannot create the record folder %1").arg(parser.value(recordDir)));

    vn::printersim::QtScheduler scheduler;
    vn::printersim::Printer printer(std::move(model), scheduler);
    printer.setPanelKey(vn::printersim::PanelPassword::keyInEffect());

    vn::printersim::PrinterServer server(printer, scheduler);
    // The scenario commands run before any listener is open; the first one that is refused stops
    // start-up, quoting its first reply line.
    for (const QString &command : commands) {
        const auto reply = server.control().execute(command);
        if (!reply.ok)
            return fail(
                QStringLiteral("scenario command \"%1\": %2").arg(command, reply.lines.value(0)));
    }
    // The state file is attached only after those commands have run. If load reported that nothing
    // was loaded, the model as it now stands is saved at once.
    if (stateFile) {
        server.setStateFile(&*stateFile);
        if (!stateLoaded && !stateFile->save(printer.model(), &error))
            return fail(QStringLiteral("state file %1").arg(error));
    }
    if (parser.isSet(recordDir))
        server.setRecordFolder(parser.value(recordDir));
    if (!server.listen(endpoint->address, endpoint->port, &error))
        return fail(QStringLiteral("cannot listen on %1: %2").arg(parser.value(listen), error));
    if (parser.isSet(control) && !server.listenControl(parser.value(control), &error))
        return fail(QStringLiteral("control socket %1").arg(error));

    // Stop cleanly on SIGINT and SIGTERM, so that the state is saved and the socket removed.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        // Data on the reading end triggers quit(). If socketpair fails, SIGINT and SIGTERM keep
        // their default action.
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    // With SIGPIPE ignored, writing to a client that has closed its connection returns an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    server.onShutdown = []() { QCoreApplication::quit(); };

    // The address is printed from what the server reports, not from the --listen text.
    std::printf("listening on %s\n", qPrintable(endpointText(server.address(), server.port())));
    if (!server.controlPath().isEmpty())
        std::printf("control on %s\n", qPrintable(server.controlPath()));
    // stdout is block-buffered when it is a pipe, so the flush lets a parent that is waiting for
    // these lines read them before the event loop starts.
    std::fflush(stdout);
    return app.exec();
}
