/*
 * Draws the composed status picture and presents the picture widget to assistive technology as a
 * graphic. The widget keeps a facts callback and, at every paint or render, composes the bitmap
 * list afresh from it, then draws each bitmap in list order through the shared palette. An
 * accessibility factory is installed the first time a view is constructed. It recognises these
 * widgets by a dynamic property that the constructor sets.
 */
#include "statwin/StatusPictureView.h"

#include "statwin/BitmapPalette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace vn::statwin {

namespace {

const char *const kPictureProperty = "vnStatusPicture";

// Only widgets carrying the picture property get the graphic interface. Returning nullptr for
// everything else leaves those objects to the other factories and the default interfaces.
QAccessibleInterface *pictureFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(kPictureProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    return nullptr;
}

void installPictureAccessibility()
{
    // The static initialiser runs the lambda on the first call only, so the factory is installed
    // once however many views are constructed.
    static const bool installed = [] {
        QAccessible::installFactory(&pictureFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void drawStatusPicture(QPainter &painter, const std::vector<PlacedBitmap> &bitmaps,
                       BitmapPalette &palette, int colours)
{
    for (const PlacedBitmap &placed : bitmaps)
        painter.drawImage(placed.at, palette.bitmap(placed.id, colours));
}

StatusPictureView::StatusPictureView(QWidget *parent, BitmapPalette &palette, FactsSource facts)
    : QWidget(parent)
    , m_palette(palette)
    , m_facts(std::move(facts))
{
    installPictureAccessibility();
    setProperty(kPictureProperty, true);
    setFixedSize(kPictureSize.x(), kPictureSize.y());
}

void StatusPictureView::describe(const QString &printerName, const QString &statusText)
{
    setAccessibleName(printerName);
    // The message may run over lines; read as one sentence after another.
    setAccessibleDescription(QString(statusText).replace(u'\n', u' '));
}

QImage StatusPictureView::render(int colours)
{
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // The image is filled with the widget's window colour, so places no bitmap covers look as they
    // do on screen.
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    drawStatusPicture(painter, composeStatusPicture(m_facts()), m_palette, colours);
    return image;
}

void StatusPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawStatusPicture(painter, composeStatusPicture(m_facts()), m_palette,
                      BitmapPalette::displayColours(this));
}

} // namespace vn::statwin
