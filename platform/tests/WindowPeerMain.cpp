// A second process for the window tests. Modes:
//   --window CLASS PRINTER REPORT  registers a top-level window of class CLASS that answers
//       1525 with whether the message's text is PRINTER (ignoring case), records 1524 and
//       foreground requests in REPORT, and quits on WM_USER + 1. Prints "ready" when listed.
//   --dump-args FILE ARGS...       writes ARGS to FILE, each followed by a NUL byte, and ends.
//   --dump-args-and-wait FILE ARGS...  the same, then waits until it is killed.
// With VN_PEER_DUMP_ARGS set it writes all its arguments to that file instead, and waits until
// it is killed when VN_PEER_WAIT is set too: a stand-in for a configured viewer or player.

#include "platform/Window.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

void appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append)) {
        file.write(line.toUtf8());
        file.write("\n");
    }
}

bool dumpArguments(const QString &path, const QStringList &arguments)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &argument : arguments) {
        file.write(argument.toUtf8());
        file.write("", 1);
    }
    file.close();
    // Renamed into place so that a reader never sees half a list.
    return QFile::rename(path + QStringLiteral(".part"), path);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString dumpFile = qEnvironmentVariable("VN_PEER_DUMP_ARGS");
    if (!dumpFile.isEmpty()) {
        if (!dumpArguments(dumpFile, arguments.mid(1)))
            return 2;
        while (qEnvironmentVariableIsSet("VN_PEER_WAIT"))
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return 0;
    }
    if (arguments.size() >= 3 && arguments[1].startsWith(QStringLiteral("--dump-args"))) {
        if (!dumpArguments(arguments[2], arguments.mid(3)))
            return 2;
        if (arguments[1] == QStringLiteral("--dump-args-and-wait")) {
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return 0;
    }
    if (arguments.size() != 5 || arguments[1] != QStringLiteral("--window")) {
        std::fprintf(stderr, "usage: vnplatform_window_peer --window CLASS PRINTER REPORT\n");
        return 2;
    }
    const QString className = arguments[2];
    const QString printerName = arguments[3];
    const QString report = arguments[4];

    QObject window;
    vn::setForegroundHandler([report](QObject *) {
        appendLine(report, QStringLiteral("foreground"));
        return true;
    });
    vn::WindowRegistration registration = vn::registerWindow(
        &window,
        [&](const vn::WindowMessage &message) -> vn::LResult {
            switch (message.message) {
            case 1525:
                return message.text.compare(printerName, Qt::CaseInsensitive) == 0 ? 1 : 0;
            case 1524:
                appendLine(report, QStringLiteral("1524 ") + message.text);
                return 1;
            case vn::WM_USER + 1:
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
                return 7;
            default:
                return 0;
            }
        },
        className);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
