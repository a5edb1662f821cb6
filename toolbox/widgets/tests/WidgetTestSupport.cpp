#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include "resources/DialogScript.h"

#include <QApplication>

#include <gtest/gtest.h>

// Fontconfig keeps caches for the life of the process, which the leak checker would report.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace vn::test {

QApplication &widgetApplication()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "vntbwidgets_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing a QApplication down among the static objects at exit crashes
        // in Qt's own input devices.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

DialogTemplate parseTemplate(const QString &source)
{
    DialogTemplate dialog;
    ScriptError error;
    EXPECT_TRUE(DialogScript::parse(source, dialog, error))
        << "line " << error.line << ": " << error.message.toStdString();
    return dialog;
}

} // namespace vn::test
