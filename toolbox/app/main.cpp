// vntoolbox: the Tool Box for one printer queue.
//   vntoolbox /P:<queue>                 serve that queue
//   vntoolbox /G:<model> [/T:n] [/D:n]   choose among the queues of a model
//   vntoolbox --tour DIR ...             also run a scripted tour of the main window (DIR)
//   vntoolbox --status, --get, --set, --report, --help ...   the command line for scripts
//                                        (toolbox/cli): no window, no display needed

#include "platform/gui/WindowForeground.h"
#include "toolbox/app/ToolBoxApp.h"
#include "toolbox/cli/CliOptions.h"
#include "toolbox/cli/CliRunner.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/resources/pictures/ToolBoxPictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// The command line for scripts runs without a GUI platform, so that it works where there is no
// display (a terminal, cron).
int runForScripts(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vntoolbox"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    return vn::cli::runCommandLine(QCoreApplication::arguments().mid(1), out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        if (vn::cli::isCommandLineRun(arguments))
            return runForScripts(argc, argv);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vntoolbox"));
    // The program's icon, for the printer selection and every other window.
    QApplication::setWindowIcon(vn::toolBoxIcon(vn::picture::kBigIcon));

    QStringList arguments = QApplication::arguments().mid(1);
    QString tourDirectory;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--tour"));
        at >= 0 && at + 1 < arguments.size()) {
        tourDirectory = arguments.at(at + 1);
        arguments.remove(at, 2);
    }

    vn::gui::installForegroundHandler();
    vn::registerToolPages();

    vn::ToolBoxApp app(vn::commandLineText(arguments));
    app.setTourDirectory(tourDirectory);
    return app.run();
}
