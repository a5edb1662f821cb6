/*
 * Saves a widget's rendering as a PNG file. Each failure reports a readable reason through the
 * optional out-parameter.
 */
#include "toolbox/widgets/WidgetCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// Writes the reason only when the caller asked for one, and always returns false so callers can
// return its result directly.
bool fail(QString *errorText, const QString &reason)
{
    if (errorText)
        *errorText = reason;
    return false;
}

} // namespace

bool grabWidgetToPng(QWidget *widget, const QString &path, QString *errorText)
{
    if (!widget)
        return fail(errorText, u"There is no window to capture."_s);
    if (path.isEmpty())
        return fail(errorText, u"No file name was given for the picture."_s);
    // A window never shown has not laid out its children yet.
    widget->ensurePolished();
    // Activating the layout gives the children their geometry before grab renders them.
    if (QLayout *layout = widget->layout())
        layout->activate();
    const QPixmap pixmap = widget->grab();
    // The message names the window by its objectName, or by its title when the object has no name.
    if (pixmap.isNull() || pixmap.size().isEmpty())
        return fail(errorText, u"The window \"%1\" has no area to capture."_s.arg(
                                   widget->objectName().isEmpty() ? widget->windowTitle()
                                                                  : widget->objectName()));
    const QFileInfo file(path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(file.absolutePath()))
        return fail(errorText, u"Cannot create the folder %1."_s.arg(file.absolutePath()));
    // The format is fixed to PNG whatever suffix the path has.
    QImageWriter writer(path, "png");
    if (!writer.write(pixmap.toImage()))
        return fail(errorText, u"Cannot write %1: %2"_s.arg(path, writer.errorString()));
    return true;
}

} // namespace vn
