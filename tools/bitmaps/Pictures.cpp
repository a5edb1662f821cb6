/*
 * Draws the main window's pictures and icons with the shared artwork routines on transparent ARGB
 * canvases. Bitmaps are flattened with flattenOnKey over the dialog colour, so their transparent
 * parts become the key colour; icons are returned with their alpha channel. bitmapPictures and
 * iconPictures list the ids with their roles and sizes, and drawBitmap and drawIcon draw by those
 * ids. drawStripFiller supplies the one-pixel column that fills the strip between its two bitmaps.
 */
#include "tools/bitmaps/Pictures.h"

#include "tools/bitmaps/Artwork.h"
#include "tools/bitmaps/Palette.h"

#include <QPainter>
#include <QRadialGradient>

namespace vn::bitmaps {

namespace {

// Sizes of the main window's pictures. The window is at least 700 pixels wide: the strip's two
// bitmaps (400 + 220) leave room between them at every width.
constexpr QSize kLogoSize(232, 44);
// The strip parts share a height of 52, which drawStripFiller also uses for its column.
constexpr QSize kStripLeftSize(400, 52);
constexpr QSize kStripRightSize(220, 52);
constexpr QSize kPictureButtonSize(120, 104);

// A fully transparent premultiplied canvas. flattenOnKey later turns every pixel below half
// coverage into the key colour.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage drawLogo()
{
    QImage image = canvas(kLogoSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The emblem: a printer on a blue tile.
    const QRectF tile(4, 4, 36, 36);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, palette::kSky);
    fill.setColorAt(0.55, palette::kBlue);
    fill.setColorAt(1, palette::kNavy);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, 8, 8);
    QLinearGradient shine(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
    shine.setColorAt(0, QColor(255, 255, 255, 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    // The shine covers the tile's upper half, inset by a pixel with a smaller corner radius, so it
    // stays inside the tile's rounded outline.
    p.drawRoundedRect(tile.adjusted(1, 1, -1, -tile.height() / 2), 7, 7);
    drawPrinterFront(p, QRectF(9, 8, 26, 26));

    // The wordmark and its toner rule.
    const qreal width = drawWordmark(p, QPointF(52, 8), 19);
    // The rule takes the width returned by drawWordmark, so it always spans exactly the drawn
    // wordmark.
    drawTonerRule(p, QRectF(52, 33, width, 3));
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawStripLeft()
{
    QImage image = canvas(kStripLeftSize);
    QPainter p(&image);
    const QRectF band(0, 0, kStripLeftSize.width(), kStripLeftSize.height());
    drawStripBand(p, band, true, false);
    // Everything drawn after this stays off the band's top row and bottom two rows.
    p.setClipRect(band.adjusted(0, 1, 0, -2));
    // A soft light behind the printer.
    QRadialGradient light(QPointF(46, 26), 60);
    light.setColorAt(0, QColor(255, 255, 255, 230));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(QPointF(46, 26), 60, 60);
    drawTonerRibbons(p, QPointF(64, 13), QPointF(396, 19), 3.2);
    drawSheet(p, QPointF(178, 23), QSizeF(11, 14), -14);
    drawSheet(p, QPointF(262, 30), QSizeF(10, 13), 9);
    drawSheet(p, QPointF(336, 20), QSizeF(9, 12), -6);
    // The printer is drawn last so that it lies over the start of the ribbons at x 64, which is
    // inside its box (x 10 to 74).
    drawPrinter(p, QRectF(10, 4, 64, 46));
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawStripRight()
{
    QImage image = canvas(kStripRightSize);
    QPainter p(&image);
    const QRectF band(0, 0, kStripRightSize.width(), kStripRightSize.height());
    // Only the right outer corners are rounded, mirroring the left part. Together the two parts
    // form one band with the filler between them.
    drawStripBand(p, band, false, true);
    // Toner gauges on the left; the right part stays calm for the help link and its icon.
    const qreal levels[4] = {0.82, 0.58, 0.9, 0.7};
    drawTonerGauges(p, QRectF(22, 10, 50, 32), levels);
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawPictureButton()
{
    QImage image = canvas(kPictureButtonSize);
    QPainter p(&image);
    drawPrinter(p, QRectF(2, 8, 116, 90));
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

// Chooses the artwork by size. Up to 16 uses the pixel-by-pixel printer, sizes below 48 use the
// front view and larger ones the three-quarter view. With `badge`, a wrench badge sits in the
// bottom-right corner. The image is not flattened, so icons keep their alpha.
QImage drawProgramIcon(int size, bool badge)
{
    QImage image = canvas(QSize(size, size));
    QPainter p(&image);
    if (size <= 16) {
        drawPrinterSmall(p, QPoint(0, 0));
        if (badge)
            drawWrenchBadge(p, QRectF(7, 7, 9, 9));
    } else if (size < 48) {
        drawPrinterFront(p, QRectF(0, 0, size, size));
        if (badge)
            drawWrenchBadge(p, QRectF(size * 0.5, size * 0.5, size * 0.5, size * 0.5));
    } else {
        // Large sizes show the printer in three-quarter view.
        drawPrinter(p, QRectF(0, size * 0.12, size, size * 0.8));
        if (badge)
            drawWrenchBadge(p, QRectF(size * 0.56, size * 0.56, size * 0.42, size * 0.42));
    }
    p.end();
    return image;
}

} // namespace

const std::vector<BitmapPicture> &bitmapPictures()
{
    // Built once on first call. Each id here has a case in drawBitmap.
    static const std::vector<BitmapPicture> pictures{
        {150, QStringLiteral("logo, top left of the main window"), kLogoSize},
        {154, QStringLiteral("picture strip, left part"), kStripLeftSize},
        {155, QStringLiteral("picture strip, right part"), kStripRightSize},
        {156, QStringLiteral("printer picture button below the function list"), kPictureButtonSize},
    };
    return pictures;
}

const std::vector<IconPicture> &iconPictures()
{
    static const std::vector<IconPicture> icons{
        {151, QStringLiteral("icon beside the function's title"), {16, 32}},
        {152, QStringLiteral("small window icon, also in the picture strip"), {16}},
        {153, QStringLiteral("big window icon"), {32, 48, 64, 128}},
    };
    return icons;
}

QImage drawBitmap(int id)
{
    switch (id) {
    case 150:
        return drawLogo();
    case 154:
        return drawStripLeft();
    case 155:
        return drawStripRight();
    case 156:
        return drawPictureButton();
    default:
        return {};
    }
}

QImage drawIcon(int id, int size)
{
    for (const IconPicture &icon : iconPictures()) {
        // Both the id and the size must be listed, so drawIcon(151, 48) gives a null image. Only
        // icon 151 gets the wrench badge.
        if (icon.id == id && icon.sizes.contains(size))
            return drawProgramIcon(size, id == 151);
    }
    return {};
}

QImage drawStripFiller()
{
    QImage image = canvas(QSize(1, kStripLeftSize.height()));
    QPainter p(&image);
    // Neither corner is rounded, so the column matches the band's plain middle and can be repeated
    // at any width.
    drawStripBand(p, QRectF(0, 0, 1, kStripLeftSize.height()), false, false);
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

} // namespace vn::bitmaps
