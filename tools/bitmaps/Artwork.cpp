/*
 * Paints printer illustrations, a wrench badge, a lettered wordmark, and decorative bands, gauges,
 * ribbons and sheets with QPainter. Every drawing function wraps its work in save and restore, so
 * transforms, pens, clips and render hints set inside never reach the caller. Most of them lay
 * their shapes out on a fixed grid (130 by 100, 32 by 32, 20 by 20) scaled to the box they are
 * given, so coordinates are in grid units. Cyan, magenta, yellow and black come from one shared
 * array in that order, so every toner strip, gauge and ribbon lists them alike.
 */
#include "tools/bitmaps/Artwork.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>

namespace vn::bitmaps {

namespace {

using namespace palette;

// Built once on first call and shared by every drawing; index 0 to 3 is cyan, magenta, yellow,
// black.
const std::array<QColor, 4> &tonerColours()
{
    static const std::array<QColor, 4> colours{kCyan, kMagenta, kYellow, kBlack};
    return colours;
}

// Corners are taken in the order given, so callers pass them around the edge.
QPolygonF quad(QPointF a, QPointF b, QPointF c, QPointF d)
{
    return QPolygonF({a, b, c, d});
}

// A point on the printer's top face: u across the front edge, v towards the back.
struct TopFace
{
    // Left end of the front edge of the top face.
    QPointF frontLeft;
    // Right end of that edge; u runs from frontLeft (0) to here (1).
    QPointF frontRight;
    // Offset from the front edge to the back edge; v scales it from 0 to 1.
    QPointF depth;

    // With drawPrinter's front edge from (8, 42) to (94, 42) and depth (30, -20), at(0.5, 1) gives
    // 8 + 43 + 30 = 81 and 42 - 20 = 22, the middle of the back edge.
    QPointF at(qreal u, qreal v) const
    {
        return frontLeft + (frontRight - frontLeft) * u + depth * v;
    }
    // Patch of the top face between two u and two v values, corners front-left, front-right,
    // back-right, back-left.
    QPolygonF area(qreal u0, qreal u1, qreal v0, qreal v1) const
    {
        return quad(at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1));
    }
};

} // namespace

// Three-quarter view of a colour printer on a 130 by 100 grid. Parts are painted back to front
// (shadow, right side, top, front, panel) because each covers parts of the ones before it.
void drawPrinter(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 130 x 100 grid.
    painter.translate(box.topLeft());
    // Scaling is not uniform when the box is not 130:100, so shapes stretch with it.
    painter.scale(box.width() / 130.0, box.height() / 100.0);
    // One pixel in grid units, used for pen widths: a box 260 wide gives 0.5.
    const qreal hair = 130.0 / box.width(); // one device pixel

    // Soft shadow on the desk.
    QRadialGradient shadow(QPointF(62, 92), 60);
    shadow.setColorAt(0, QColor(20, 40, 60, 90));
    shadow.setColorAt(1, QColor(20, 40, 60, 0));
    // The inner save limits the squash to the shadow: scaling y by 0.13 about (62, 92) flattens
    // the 60-unit circle into an ellipse about 15.6 units tall on the desk.
    painter.save();
    painter.translate(62, 92);
    painter.scale(1.0, 0.13);
    painter.translate(-62, -92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(QPointF(62, 92), 60, 60);
    painter.restore();

    // The back edge sits 30 units right of and 20 units above the front.
    const QPointF depth(30, -20);
    // Front face from x 8 to 94 and y 42 to 90.
    const QRectF front(8, 42, 86, 48);
    const TopFace top{front.topLeft(), front.topRight(), depth};
    const QColor outline(104, 118, 134);

    // Right side.
    const QPolygonF side = quad(front.topRight(), front.topRight() + depth,
                                front.bottomRight() + depth + QPointF(0, -2), front.bottomRight());
    // The side is a parallelogram from the front's right edge back along depth, its far bottom
    // corner 2 units higher; the fill darkens towards the back.
    QLinearGradient sideFill(front.topRight(), front.topRight() + depth);
    sideFill.setColorAt(0, QColor(196, 205, 216));
    sideFill.setColorAt(1, QColor(165, 177, 191));
    painter.setPen(QPen(outline, hair));
    painter.setBrush(sideFill);
    painter.drawPolygon(side);
    // Vent slots on the side.
    painter.setPen(QPen(QColor(132, 145, 160), 1.6 * hair, Qt::SolidLine, Qt::RoundCap));
    // Four slots 5 units apart; the first starts at (106.5, 57) after 15% of depth and runs 55% of
    // depth towards the back.
    for (int i = 0; i < 4; ++i) {
        const QPointF start = front.topRight() + QPointF(8, 18 + i * 5) + depth * 0.15;
        painter.drawLine(start, start + depth * 0.55);
    }

    // Top.
    QLinearGradient topFill(top.at(0, 1), top.at(0, 0));
    // The gradient runs from the back edge to the front edge, so the front of the top is lightest.
    topFill.setColorAt(0, QColor(236, 240, 245));
    topFill.setColorAt(1, QColor(252, 253, 254));
    painter.setPen(QPen(outline, hair));
    painter.setBrush(topFill);
    painter.drawPolygon(top.area(0, 1, 0, 1));
    // Output tray recess with a printed sheet in it.
    QLinearGradient recessFill(top.at(0, 0.85), top.at(0, 0.2));
    recessFill.setColorAt(0, QColor(92, 104, 118));
    recessFill.setColorAt(1, QColor(150, 162, 176));
    painter.setPen(Qt::NoPen);
    painter.setBrush(recessFill);
    // Dark recess covering u 0.1 to 0.78 and v 0.2 to 0.88.
    painter.drawPolygon(top.area(0.1, 0.78, 0.2, 0.88));
    // The sheet is lifted 1.5 units to stand on the recess floor.
    const QPolygonF sheet = top.area(0.2, 0.68, 0.08, 0.74).translated(0, -1.5);
    painter.setBrush(QColor(30, 40, 55, 60));
    // A translucent copy offset by 1.2 units is painted first as its shadow.
    painter.drawPolygon(sheet.translated(1.2, 1.2));
    painter.setPen(QPen(QColor(190, 198, 208), 0.8 * hair));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPolygon(sheet);
    // The page's print: a colour band and a few lines of text.
    painter.setPen(Qt::NoPen);
    // Four patches at u 0.26, 0.36, 0.46 and 0.56, each 0.08 wide, lifted like the sheet.
    for (int i = 0; i < 4; ++i) {
        const qreal u0 = 0.26 + i * 0.1;
        painter.setBrush(tonerColours()[static_cast<std::size_t>(i)]);
        painter.drawPolygon(top.area(u0, u0 + 0.08, 0.5, 0.64).translated(0, -1.5));
    }
    painter.setPen(QPen(QColor(150, 160, 172), 1.1 * hair));
    // Text lines at v 0.22, 0.31 and 0.40; the third stops at u 0.46, shorter than the others.
    for (int i = 0; i < 3; ++i) {
        const qreal v = 0.22 + i * 0.09;
        painter.drawLine(top.at(0.26, v) + QPointF(0, -1.5),
                         top.at(i == 2 ? 0.46 : 0.62, v) + QPointF(0, -1.5));
    }

    // Front.
    QPainterPath body;
    // Outline of the front: square corners except the bottom-left one.
    body.moveTo(front.topLeft());
    body.lineTo(front.topRight());
    body.lineTo(front.bottomRight());
    body.lineTo(front.left() + 3, front.bottom());
    // A quadratic curve through the corner rounds it over 3 units.
    body.quadTo(front.bottomLeft(), front.bottomLeft() + QPointF(0, -3));
    body.closeSubpath();
    QLinearGradient frontFill(front.topLeft(), front.bottomLeft());
    frontFill.setColorAt(0, QColor(250, 251, 253));
    frontFill.setColorAt(0.55, QColor(232, 237, 242));
    frontFill.setColorAt(1, QColor(214, 221, 229));
    painter.setPen(QPen(outline, hair));
    painter.setBrush(frontFill);
    painter.drawPath(body);
    // Bright edge where front and top meet.
    painter.setPen(QPen(QColor(255, 255, 255), 1.2 * hair));
    // Inset one unit so the highlight stays inside the outline.
    painter.drawLine(front.topLeft() + QPointF(1, 1), front.topRight() + QPointF(-1, 1));

    // Front cover seam and the paper cassette.
    painter.setPen(QPen(QColor(170, 181, 194), hair));
    // Seam at y 66, two units in from each side.
    painter.drawLine(QPointF(front.left() + 2, 66), QPointF(front.right() - 2, 66));
    // Cassette from x 13 to 89 and y 71 to 86.
    const QRectF cassette(front.left() + 5, 71, front.width() - 10, 15);
    QLinearGradient cassetteFill(cassette.topLeft(), cassette.bottomLeft());
    cassetteFill.setColorAt(0, QColor(208, 216, 225));
    cassetteFill.setColorAt(1, QColor(226, 232, 238));
    painter.setPen(QPen(QColor(160, 172, 186), hair));
    painter.setBrush(cassetteFill);
    painter.drawRoundedRect(cassette, 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(88, 100, 115));
    // Handle 20 wide, centred on the cassette, 5 units below its top.
    painter.drawRoundedRect(QRectF(cassette.center().x() - 10, cassette.top() + 5, 20, 3.6), 1.8,
                            1.8);

    // Toner windows: the four colours behind the front cover.
    for (int i = 0; i < 4; ++i) {
        // Windows at x 15, 23.5, 32 and 40.5, each 6.5 wide, from y 48 to 59.
        const QRectF window(front.left() + 7 + i * 8.5, 48, 6.5, 11);
        QLinearGradient glass(window.topLeft(), window.bottomLeft());
        const QColor colour = tonerColours()[static_cast<std::size_t>(i)];
        // Lighter at the top, full colour at the bottom, with a darker rim.
        glass.setColorAt(0, colour.lighter(135));
        glass.setColorAt(1, colour);
        painter.setPen(QPen(colour.darker(140), 0.8 * hair));
        painter.setBrush(glass);
        painter.drawRoundedRect(window, 1.6, 1.6);
        painter.setPen(QPen(QColor(255, 255, 255, 150), 0.9 * hair));
        painter.drawLine(window.topLeft() + QPointF(1.6, 1.8),
                         window.bottomLeft() + QPointF(1.6, -2));
    }

    // Control panel: display, status light, keys.
    const QRectF panel(front.right() - 32, 46, 27, 15);
    // Panel from x 62 to 89 and y 46 to 61.
    QLinearGradient panelFill(panel.topLeft(), panel.bottomLeft());
    panelFill.setColorAt(0, QColor(62, 72, 86));
    panelFill.setColorAt(1, QColor(36, 43, 53));
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelFill);
    painter.drawRoundedRect(panel, 2.5, 2.5);
    // Display inset 3 units, with two dark lines as its text.
    const QRectF display(panel.left() + 3, panel.top() + 3, 14, 7);
    QLinearGradient glow(display.topLeft(), display.bottomRight());
    glow.setColorAt(0, QColor(150, 225, 255));
    glow.setColorAt(1, QColor(60, 170, 230));
    painter.setBrush(glow);
    painter.drawRoundedRect(display, 1, 1);
    painter.setPen(QPen(QColor(20, 80, 120), 0.9 * hair));
    painter.drawLine(display.topLeft() + QPointF(2, 2.5), display.topLeft() + QPointF(10, 2.5));
    painter.drawLine(display.topLeft() + QPointF(2, 4.8), display.topLeft() + QPointF(7, 4.8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 220, 120));
    // Green status light at top right, then one grey key below it and two along the bottom.
    painter.drawEllipse(QPointF(panel.right() - 5, panel.top() + 4.5), 1.8, 1.8);
    painter.setBrush(QColor(150, 160, 172));
    painter.drawEllipse(QPointF(panel.right() - 5, panel.bottom() - 4), 1.6, 1.6);
    painter.drawEllipse(QPointF(panel.left() + 6, panel.bottom() - 2.5), 1.3, 1.3);
    painter.drawEllipse(QPointF(panel.left() + 11, panel.bottom() - 2.5), 1.3, 1.3);

    painter.restore();
}

// Head-on view of the printer on a 32 by 32 grid. The sheet is painted first so the body, starting
// at y 9.5, hides its lower part.
void drawPrinterFront(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Same scale rules as drawPrinter; hair is one pixel in grid units.
    painter.scale(box.width() / 32.0, box.height() / 32.0);
    const qreal hair = 32.0 / box.width();
    const QColor outline(80, 94, 110);

    // The printed sheet in the output tray.
    painter.setPen(QPen(QColor(150, 160, 172), hair));
    painter.setBrush(QColor(255, 255, 255));
    // Sheet from y 2.5 to 12.5, holding four colour patches at x 10.5, 13.5, 16.5 and 19.5.
    painter.drawRect(QRectF(8.5, 2.5, 15, 10));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(tonerColours()[static_cast<std::size_t>(i)]);
        painter.drawRect(QRectF(10.5 + i * 3, 5, 2.4, 2));
    }

    // Body.
    QLinearGradient fill(QPointF(0, 9), QPointF(0, 28));
    fill.setColorAt(0, QColor(250, 251, 253));
    fill.setColorAt(1, QColor(200, 209, 219));
    painter.setPen(QPen(outline, hair));
    painter.setBrush(fill);
    // Body from (2.5, 9.5) to (29.5, 27.5).
    painter.drawRoundedRect(QRectF(2.5, 9.5, 27, 18), 2.5, 2.5);
    // The top's output slot.
    painter.setPen(QPen(QColor(70, 82, 96), 1.4 * hair));
    painter.drawLine(QPointF(6.5, 11.8), QPointF(25.5, 11.8));
    // Toner stripe and panel.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(tonerColours()[static_cast<std::size_t>(i)]);
        painter.drawRoundedRect(QRectF(5.5 + i * 3.2, 15, 2.6, 4), 0.6, 0.6);
    }
    painter.setBrush(QColor(45, 54, 66));
    painter.drawRoundedRect(QRectF(19, 14.5, 8, 5), 1, 1);
    painter.setBrush(QColor(110, 205, 250));
    painter.drawRect(QRectF(20, 15.5, 4, 3));
    painter.setBrush(QColor(70, 220, 120));
    painter.drawEllipse(QPointF(25.6, 17), 0.8, 0.8);
    // Cassette.
    painter.setPen(QPen(QColor(150, 162, 176), hair));
    painter.setBrush(QColor(218, 225, 233));
    painter.drawRoundedRect(QRectF(5, 21, 22, 5), 1, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(88, 100, 115));
    painter.drawRoundedRect(QRectF(12.5, 22.8, 7, 1.6), 0.8, 0.8);
    // Feet.
    painter.setBrush(QColor(70, 80, 92));
    painter.drawRect(QRectF(5, 27.5, 4, 1.5));
    painter.drawRect(QRectF(23, 27.5, 4, 1.5));
    painter.restore();
}

// Pixel-exact printer drawn with integer fills at its origin without scaling or antialiasing,
// covering x 1 to 14 and y 1 to 14 from there. Later fills paint over earlier ones, so the order
// shapes the picture.
void drawPrinterSmall(QPainter &painter, QPoint origin)
{
    painter.save();
    // Antialiasing is off so every fill lands on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(origin);
    const auto rect = [&painter](int x, int y, int w, int h, QColor colour) {
        painter.fillRect(QRect(x, y, w, h), colour);
    };
    const QColor outline(80, 94, 110);
    // Sheet.
    rect(4, 1, 8, 5, QColor(150, 160, 172));
    rect(5, 2, 6, 4, QColor(255, 255, 255));
    rect(5, 3, 2, 1, kCyan);
    rect(7, 3, 2, 1, kMagenta);
    rect(9, 3, 2, 1, kYellow);
    // Body with its outline and rounded corners.
    rect(2, 5, 12, 1, outline);
    rect(1, 6, 1, 7, outline);
    rect(14, 6, 1, 7, outline);
    rect(2, 13, 12, 1, outline);
    rect(2, 6, 12, 2, QColor(246, 248, 251));
    rect(2, 8, 12, 3, QColor(228, 233, 239));
    rect(2, 11, 12, 2, QColor(208, 216, 225));
    // Output slot, one dark row across the top band.
    rect(4, 6, 8, 1, QColor(70, 82, 96));
    // Toner stripe, panel light, cassette handle.
    rect(3, 8, 1, 2, kCyan);
    rect(4, 8, 1, 2, kMagenta);
    rect(5, 8, 1, 2, kYellow);
    rect(6, 8, 1, 2, kBlack);
    rect(10, 8, 3, 2, QColor(45, 54, 66));
    // Light display over the left part of the dark panel.
    rect(10, 8, 2, 1, QColor(110, 205, 250));
    rect(6, 11, 4, 1, QColor(88, 100, 115));
    // Feet.
    rect(3, 14, 2, 1, QColor(70, 80, 92));
    rect(11, 14, 2, 1, QColor(70, 80, 92));
    painter.restore();
}

// Round blue badge with a white wrench, on a 20 by 20 grid.
void drawWrenchBadge(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // The white ring pen is in grid units, so it scales with the box.
    painter.scale(box.width() / 20.0, box.height() / 20.0);
    QLinearGradient fill(QPointF(0, 0), QPointF(20, 20));
    fill.setColorAt(0, kSky);
    fill.setColorAt(1, kBlue.darker(115));
    painter.setPen(QPen(QColor(255, 255, 255), 1.4));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1, 1, 18, 18));
    // The wrench: a handle and an open jaw, turned 45 degrees.
    painter.translate(10, 10);
    painter.rotate(-45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    // Handle from y -1.5 to 7, with fully rounded ends.
    painter.drawRoundedRect(QRectF(-1.3, -1.5, 2.6, 8.5), 1.3, 1.3);
    QPainterPath head;
    // Head circle of radius 3.4 centred 3.6 units above the origin, its top edge at y -7.
    head.addEllipse(QPointF(0, -3.6), 3.4, 3.4);
    QPainterPath jaw;
    // The slot reaches y -7.4, past the top of the circle, so subtracting it opens the jaw.
    jaw.addRect(QRectF(-1.2, -7.4, 2.4, 4.2));
    painter.drawPath(head.subtracted(jaw));
    painter.restore();
}

// Draws TOOL in navy and BOX in blue as stroked paths and returns the drawn width. Letter widths
// are fractions of the height h, each letter advances x by its width plus a 0.2 h gap, and the
// words are a further 0.3 h apart. For h = 20: TOOL takes 14.8 + 18 + 18 + 12 plus four gaps of 4,
// giving 78.8; the word gap adds 6; BOX takes 14 + 18 + 15.6 plus three gaps, giving 59.6. That
// totals 144.4, and the trailing gap is dropped to return 140.4.
qreal drawWordmark(QPainter &painter, QPointF topLeft, qreal height)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = height;
    const qreal s = 0.17 * h; // stroke
    // Strokes are centred on their paths, so paths set in by half a stroke keep every stroke
    // inside the h-high box.
    const qreal half = s / 2;
    const qreal gap = 0.2 * h;
    qreal x = topLeft.x();
    const qreal y = topLeft.y();

    // Square caps and mitred joins keep line ends and corners sharp.
    const auto pen = [s](const QColor &colour) {
        return QPen(colour, s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    };
    // Captures x by reference; each call draws at the current x and then advances it.
    const auto letter = [&](char c, const QColor &colour) {
        painter.setPen(pen(colour));
        painter.setBrush(Qt::NoBrush);
        qreal w = 0;
        QPainterPath path;
        switch (c) {
        case 'T':
            w = 0.74 * h;
            path.moveTo(x + half, y + half);
            path.lineTo(x + w - half, y + half);
            path.moveTo(x + w / 2, y + half);
            path.lineTo(x + w / 2, y + h - half);
            break;
        case 'O':
            w = 0.9 * h;
            path.addEllipse(QRectF(x + half, y + half, w - s, h - s));
            break;
        case 'L':
            w = 0.6 * h;
            path.moveTo(x + half, y + half);
            path.lineTo(x + half, y + h - half);
            path.lineTo(x + w - half, y + h - half);
            break;
        // Two bowls of unequal size: the upper one spans from the top to 0.47 h and the lower one
        // from there to the bottom. Each radius is half its bowl's height, and the upper bowl sits
        // a further 0.06 h in, so it is narrower.
        case 'B': {
            w = 0.7 * h;
            const qreal mid = y + 0.47 * h;
            const qreal r1 = (mid - (y + half)) / 2;
            const qreal r2 = ((y + h - half) - mid) / 2;
            const qreal x1 = x + w - half - r1 - 0.06 * h;
            const qreal x2 = x + w - half - r2;
            path.moveTo(x + half, y + half);
            path.lineTo(x + half, y + h - half);
            path.lineTo(x2, y + h - half);
            // Starts at the bottom of the circle, where the line just ended, and sweeps 180
            // degrees anticlockwise up to the middle bar.
            path.arcTo(QRectF(x2 - r2, mid, 2 * r2, 2 * r2), -90, 180);
            path.lineTo(x + half, mid);
            path.moveTo(x + half, y + half);
            path.lineTo(x1, y + half);
            // Starts at the top of the circle and sweeps 180 degrees clockwise down towards the
            // middle.
            path.arcTo(QRectF(x1 - r1, y + half, 2 * r1, 2 * r1), 90, -180);
            path.lineTo(x2, mid);
            break;
        }
        case 'X':
            w = 0.78 * h;
            path.moveTo(x + half, y + half);
            path.lineTo(x + w - half, y + h - half);
            path.moveTo(x + w - half, y + half);
            path.lineTo(x + half, y + h - half);
            break;
        // Any other character draws nothing and only advances 0.3 h.
        default:
            w = 0.3 * h;
            break;
        }
        painter.drawPath(path);
        x += w + gap;
    };
    for (char c : {'T', 'O', 'O', 'L'})
        letter(c, kNavy);
    // Space between the two words.
    x += 0.3 * h;
    for (char c : {'B', 'O', 'X'})
        letter(c, kBlue);
    painter.restore();
    // Measured from topLeft to the right edge of the last letter.
    return x - gap - topLeft.x();
}

// Four equal-width blocks across the box, cyan to black left to right; antialiasing is left as the
// caller set it.
void drawTonerRule(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const qreal w = box.width() / 4;
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(tonerColours()[static_cast<std::size_t>(i)]);
        painter.drawRect(QRectF(box.left() + i * w, box.top(), w, box.height()));
    }
    painter.restore();
}

// Band with rounded ends on either, both or neither side. An end that should be square is pushed
// 14 units (twice the radius) past the box, so the clip to the box cuts its rounded corners off.
void drawStripBand(QPainter &painter, const QRectF &box, bool roundLeft, bool roundRight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal r = 7;
    // Corners not rounded reach past the box and are cut off by it.
    const QRectF shape = box.adjusted(roundLeft ? 0 : -2 * r, 0, roundRight ? 0 : 2 * r, 0);
    painter.setClipRect(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kStripFill);
    painter.drawRoundedRect(shape, r, r);
    QPainterPath outline;
    outline.addRoundedRect(shape, r, r);
    // Intersected with the box clip, so the highlight and rule below follow the rounded corners
    // instead of spilling past them.
    painter.setClipPath(outline, Qt::IntersectClip);
    // One-pixel white highlight along the top, then a two-pixel rule above the bottom edge.
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1), QColor(255, 255, 255));
    painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), kStripRule);
    painter.restore();
}

// Four rounded tubes filled from the bottom to each level; levels must point to at least four
// values.
void drawTonerGauges(QPainter &painter, const QRectF &box, const qreal levels[4])
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Three gaps of 12% of the width, with the rest split among the tubes: a box 100 wide gives
    // 16-unit tubes starting at 0, 28, 56 and 84.
    const qreal gap = box.width() * 0.12;
    const qreal w = (box.width() - 3 * gap) / 4;
    for (int i = 0; i < 4; ++i) {
        const QRectF tube(box.left() + i * (w + gap), box.top(), w, box.height());
        const QColor colour = tonerColours()[static_cast<std::size_t>(i)];
        painter.setPen(QPen(QColor(150, 166, 184), 1));
        painter.setBrush(QColor(255, 255, 255));
        painter.drawRoundedRect(tube, w / 2, w / 2);
        QPainterPath inside;
        inside.addRoundedRect(tube.adjusted(1.5, 1.5, -1.5, -1.5), w / 2 - 1.5, w / 2 - 1.5);
        // Levels outside 0 to 1 are clamped, so the fill never leaves the tube.
        const qreal level = std::clamp(levels[i], 0.0, 1.0);
        QRectF filled = tube.adjusted(1.5, 1.5, -1.5, -1.5);
        // The filled part keeps the inner bottom and reaches up level times the inner height;
        // level 0 leaves it empty.
        filled.setTop(filled.bottom() - filled.height() * level);
        QPainterPath fillPath;
        fillPath.addRect(filled);
        QLinearGradient toner(filled.topLeft(), filled.topRight());
        toner.setColorAt(0, colour.lighter(125));
        toner.setColorAt(0.45, colour);
        toner.setColorAt(1, colour.darker(125));
        painter.setPen(Qt::NoPen);
        painter.setBrush(toner);
        // Intersecting with the inner rounded shape gives the toner the tube's rounded ends.
        painter.drawPath(inside.intersected(fillPath));
        // Glass highlight.
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1.2, Qt::SolidLine, Qt::RoundCap));
        // Highlight at 30% of the tube width, stopping 0.6 tube widths from each end.
        painter.drawLine(QPointF(tube.left() + w * 0.3, tube.top() + w * 0.6),
                         QPointF(tube.left() + w * 0.3, tube.bottom() - w * 0.6));
    }
    painter.restore();
}

// Four S-shaped ribbons from one point to another, each shifted down by one more spacing. They
// fade out towards the end.
void drawTonerRibbons(QPainter &painter, QPointF from, QPointF to, qreal spacing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal dx = to.x() - from.x();
    for (int i = 0; i < 4; ++i) {
        const QPointF offset(0, i * spacing);
        QPainterPath path(from + offset);
        // Control points 30% and 55% of the way across, raised 5 and lowered 7 spacings; this
        // vertical swing depends only on spacing, not on the distance covered.
        path.cubicTo(from + offset + QPointF(dx * 0.3, -spacing * 5),
                     from + offset + QPointF(dx * 0.55, spacing * 7), to + offset);
        QColor colour = tonerColours()[static_cast<std::size_t>(i)];
        QLinearGradient fade(from, to);
        // colour is a copy, so changing its alpha leaves the shared array as it was; the ribbon
        // stays at alpha 235 up to 60% of the way, then fades to clear at the end.
        colour.setAlpha(235);
        fade.setColorAt(0, colour);
        fade.setColorAt(0.6, colour);
        colour.setAlpha(0);
        fade.setColorAt(1, colour);
        painter.setPen(QPen(QBrush(fade), spacing * 0.62, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

// Sheet of paper centred on a point and turned by the given degrees, clockwise on screen; the
// shadow is painted first, offset by (1, 1.5).
void drawSheet(QPainter &painter, QPointF centre, QSizeF size, qreal degrees)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.rotate(degrees);
    const QRectF page(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 60, 90, 45));
    painter.drawRect(page.translated(1, 1.5));
    painter.setPen(QPen(QColor(176, 190, 206), 0.8));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawRect(page);
    painter.setPen(QPen(QColor(170, 182, 196), 0.9));
    // Lines at 30%, 48% and 66% of the height, starting 20% in from the left; the last ends 45%
    // from the right, so it is shorter.
    for (int i = 0; i < 3; ++i) {
        const qreal y = page.top() + size.height() * (0.3 + i * 0.18);
        painter.drawLine(QPointF(page.left() + size.width() * 0.2, y),
                         QPointF(page.right() - size.width() * (i == 2 ? 0.45 : 0.2), y));
    }
    painter.restore();
}

} // namespace vn::bitmaps
