// vnprinterctl: changes a running vnprintersim through its control socket.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// Sends control commands to a running simulator over a local socket, one line each, and relays the
// replies: either a single "error: ..." line, or "ok N" followed by N lines. main finds the socket
// path, connects once through connectProblem, then runs either the command from the command line
// or one command per non-blank line of standard input, all over the same connection. Exit codes
// are 0 for accepted, 1 for refused and 2 for connection or reply trouble; kTimeoutMs bounds each
// single wait on the socket.
constexpr int kTimeoutMs = 10000;

int fail(const QString &message)
{
    std::fprintf(stderr, "vnprinterctl: %s\n", qPrintable(message));
    return 2;
}

// Loops until a whole line is buffered. Each wait may take up to kTimeoutMs, so a reply that
// arrives in pieces can take longer in total. Returns nullopt on a timeout or a closed connection,
// and strips only the trailing \n.
std::optional<QByteArray> readLine(QLocalSocket &socket)
{
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMs))
            return std::nullopt;
    }
    QByteArray line = socket.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    return line;
}

// Sends one command and prints its reply. 0 when the simulator accepted it, 1 when it refused,
// 2 when the connection failed.
int run(QLocalSocket &socket, const QString &command)
{
    socket.write(command.toUtf8() + '\n');
    // A false result from waitForBytesWritten only counts as a failure while bytes are still
    // pending; if everything was already sent, the command went out.
    if (!socket.waitForBytesWritten(kTimeoutMs) && socket.bytesToWrite() > 0)
        return fail(QStringLiteral("cannot send: %1").arg(socket.errorString()));
    const auto head = readLine(socket);
    if (!head)
        return fail(QStringLiteral("no reply: %1").arg(socket.errorString()));
    if (head->startsWith("error: ")) {
        std::fprintf(stderr, "%s\n", head->constData());
        return 1;
    }
    bool ok = false;
    // "ok 3" makes the loop read three more lines; "ok", "ok x", "ok -1" or any other first line
    // is an unexpected reply with exit 2.
    const int count = head->startsWith("ok ") ? head->mid(3).toInt(&ok) : 0;
    if (!ok || count < 0)
        return fail(QStringLiteral("unexpected reply: %1").arg(QString::fromUtf8(*head)));
    for (int i = 0; i < count; ++i) {
        const auto line = readLine(socket);
        if (!line)
            return fail(QStringLiteral("reply cut short"));
        std::printf("%s\n", line->constData());
    }
    std::fflush(stdout);
    return 0;
}

// Connects to the control socket; empty, or what stands in the way in words a user can act on.
QString connectProblem(QLocalSocket &socket, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no control socket at %1: is vnprintersim running with --control %1?")
            .arg(path);
    struct stat status
    {};
    // When stat itself fails, this check is passed over and connectToServer reports the reason
    // instead.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISSOCK(status.st_mode))
        return QStringLiteral("%1 is not a control socket").arg(path);
    socket.connectToServer(path);
    if (socket.waitForConnected(kTimeoutMs))
        return {};
    // Turns the Qt error into advice; refused and not-found are both reported as the simulator
    // having ended.
    switch (socket.error()) {
    case QLocalSocket::ConnectionRefusedError:
    case QLocalSocket::ServerNotFoundError:
        return QStringLiteral("nothing listens on %1: the simulator has ended").arg(path);
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("no access to %1").arg(path);
    case QLocalSocket::SocketTimeoutError:
        return QStringLiteral("%1 does not answer").arg(path);
    default:
        return QStringLiteral("cannot connect to %1: %2").arg(path, socket.errorString());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vnprinterctl"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Changes a running vnprintersim: raise and clear conditions (cover, jam, paper, toner),\n"
        "set faults (answer delays, refusals, dropped connections, garbage), read what it\n"
        "recorded. With a command on the command line it runs that one; without, it runs one\n"
        "command per line of standard input. \"help\" lists the commands; "
        "docs/printer-protocol.md\n"
        "describes them.\n"
        "Examples: vnprinterctl --socket /tmp/sim.ctl cover open front\n"
        "          vnprinterctl --socket /tmp/sim.ctl toner black 4"));
    parser.addHelpOption();
    const QCommandLineOption socketOption(
        QStringLiteral("socket"),
        QStringLiteral(
            "The simulator's control socket (its --control); default $VN_PRINTERSIM_CONTROL."),
        QStringLiteral("PATH"));
    parser.addOption(socketOption);
    // Everything from the command on is the command's, "-5" included.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("A control command and its arguments."),
                                 QStringLiteral("[COMMAND [ARGUMENT...]]"));
    parser.process(app);

    QString path = parser.value(socketOption);
    if (path.isEmpty())
        path = qEnvironmentVariable("VN_PRINTERSIM_CONTROL");
    if (path.isEmpty())
        return fail(QStringLiteral("no control socket: use --socket PATH (see --help)"));

    QLocalSocket socket;
    if (const QString problem = connectProblem(socket, path); !problem.isEmpty())
        return fail(problem);

    const QStringList words = parser.positionalArguments();
    if (!words.isEmpty()) {
        // The words are joined again with spaces, and an empty word or one holding a space is
        // wrapped in double quotes, so cover open "front door" stays three words. That is why
        // quotes and line breaks inside a word are refused.
        QStringList quoted;
        for (const QString &word : words) {
            if (word.contains(QLatin1Char('"')) || word.contains(QLatin1Char('\n')))
                return fail(QStringLiteral("arguments cannot hold double quotes or line breaks"));
            quoted.append(word.isEmpty() || word.contains(QLatin1Char(' '))
                              ? QLatin1Char('"') + word + QLatin1Char('"')
                              : word);
        }
        return run(socket, quoted.join(QLatin1Char(' ')));
    }
    QTextStream input(stdin);
    int result = 0;
    QString line;
    // A code of 2 ends the loop at once; otherwise the highest code seen is returned, so one
    // refused line among accepted ones yields 1.
    while (input.readLineInto(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        const int code = run(socket, line);
        if (code == 2)
            return code;
        result = std::max(result, code);
    }
    return result;
}
