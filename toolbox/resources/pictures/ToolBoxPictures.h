#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>

class QPainter;
class QRect;

namespace vn {

// The main window's bitmaps and icons, drawn at build time (tools/bitmaps) and compiled in.
//
//   id   what                                            size
//   150  logo, top left of the main window               232 x 44
//   154  picture strip, left part                        400 x 52
//   155  picture strip, right part                       220 x 52
//   156  printer picture button below the function list  120 x 104
//   151  icon beside the function's title                16, 32
//   152  small window icon (also drawn in the strip)     16
//   153  big window icon                                 32, 48, 64, 128
//
// The bitmaps are opaque with magenta (255, 0, 255) where they are transparent; each has a
// 256-colour twin (index 0 is the magenta) for palette displays. The strip's two bitmaps leave
// a gap on a wider window: fill it with paintPictureStripMiddle().
namespace picture {
inline constexpr int kLogo = 150;
inline constexpr int kTitleIcon = 151;
inline constexpr int kSmallIcon = 152;
inline constexpr int kBigIcon = 153;
inline constexpr int kStripLeft = 154;
inline constexpr int kStripRight = 155;
inline constexpr int kPrinterButton = 156;
} // namespace picture

inline constexpr QRgb kTransparentKey = 0xFFFF00FF; // magenta

enum class BitmapColors
{
    TrueColor, // 32-bit RGB
    Palette256 // 8-bit indexed, index 0 the key colour
};

// Bitmap `id` as drawn, the magenta key kept; a null image for an id that is no bitmap.
QImage toolBoxBitmap(int id, BitmapColors colors = BitmapColors::TrueColor);
// The bitmap's size; empty for an id that is no bitmap.
QSize toolBoxBitmapSize(int id);
// The bitmap with its magenta pixels made transparent (ARGB).
QImage transparentBitmapImage(int id, BitmapColors colors = BitmapColors::TrueColor);
// As transparentBitmapImage, as a pixmap (needs a QGuiApplication).
QPixmap transparentBitmap(int id, BitmapColors colors = BitmapColors::TrueColor);
// Any image with pixels of `key` made transparent.
QImage withKeyTransparent(const QImage &image, QRgb key = kTransparentKey);

// Icon `id` with every size it was drawn at (needs a QGuiApplication); null for an unknown id.
QIcon toolBoxIcon(int id);
// Icon `id` at exactly `size` x `size`; a null image when it was not drawn at that size.
QImage toolBoxIconImage(int id, int size);
QList<int> toolBoxIconSizes(int id);

// Fills `area` of the picture strip between bitmaps 154 and 155 (its band: fill, highlight and
// bottom rule), stretched from one column as tall as the bitmaps.
void paintPictureStripMiddle(QPainter &painter, const QRect &area);

} // namespace vn
