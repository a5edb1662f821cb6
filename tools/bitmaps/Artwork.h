#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace vn::bitmaps {

// The printer-care palette: the four toner colours and the house colours around them. The
// magenta toner is a printing magenta, far from the key colour (255, 0, 255).
namespace palette {
inline const QColor kCyan{0, 160, 224};
inline const QColor kMagenta{214, 0, 118};
inline const QColor kYellow{255, 204, 0};
inline const QColor kBlack{38, 38, 42};
inline const QColor kNavy{22, 50, 79};
inline const QColor kBlue{31, 111, 178};
inline const QColor kSky{90, 179, 232};
inline const QColor kDialog{240, 240, 240};    // the window background the bitmaps sit on
inline const QColor kStripFill{234, 241, 248}; // the picture strip between its two bitmaps
inline const QColor kStripRule{188, 204, 221}; // the strip's bottom rule
} // namespace palette

// A colour laser printer in three-quarter view, filling `box` (about 1.3 : 1).
void drawPrinter(QPainter &painter, const QRectF &box);
// The printer seen from the front, for icons of 24 pixels and up (square `box`).
void drawPrinterFront(QPainter &painter, const QRectF &box);
// The printer at 16 x 16, pixel by pixel, at `origin`.
void drawPrinterSmall(QPainter &painter, QPoint origin);
// A round blue badge with a white wrench, inside `box`.
void drawWrenchBadge(QPainter &painter, const QRectF &box);
// "TOOL BOX" in strokes, `height` tall, from `topLeft`; returns the width drawn.
qreal drawWordmark(QPainter &painter, QPointF topLeft, qreal height);
// Four segments in the toner colours across `box`.
void drawTonerRule(QPainter &painter, const QRectF &box);
// The picture strip's band: fill, highlight and bottom rule, with rounded outer corners on the
// sides named.
void drawStripBand(QPainter &painter, const QRectF &box, bool roundLeft, bool roundRight);
// Four toner gauges (C, M, Y, K) side by side in `box`, filled to the levels given.
void drawTonerGauges(QPainter &painter, const QRectF &box, const qreal levels[4]);
// Four toner ribbons flowing from `from` to `to`, fading out towards the end.
void drawTonerRibbons(QPainter &painter, QPointF from, QPointF to, qreal spacing);
// A loose sheet of paper, `size` large, centred on `centre` and turned by `degrees`.
void drawSheet(QPainter &painter, QPointF centre, QSizeF size, qreal degrees);

} // namespace vn::bitmaps
