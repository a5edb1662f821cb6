// vntoolbox: the Tool Box for one printer queue.
//   vntoolbox /P:<queue>                 serve that queue
//   vntoolbox /G:<model> [/T:n] [/D:n]   choose among the queues of a model
//   vntoolbox --tour DIR ...             also run a scripted tour of the main window (DIR)

#include "platform/gui/WindowForeground.h"
#include "toolbox/app/ToolBoxApp.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/resources/pictures/ToolBoxPictures.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char *argv[])
{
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
