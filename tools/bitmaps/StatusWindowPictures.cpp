/*
 * Draws the status window's pictures: a logo strip, toner gauges for four colours at eleven levels
 * plus an unknown one, the status picture's background, the printer body, a second tray module,
 * the overlays placed over them, and a handful of icons. statusWindowBitmaps and statusWindowIcons
 * list every id with its role and size, and drawStatusWindowBitmap and drawStatusWindowIcon draw
 * by id. Each drawing starts on a transparent canvas. Bitmaps lying on the dialog are flattened
 * onto the dialog colour, while the body, tray and overlays are flattened onto the status
 * picture's backdrop; icons keep their alpha.
 */
#include "tools/bitmaps/StatusWindowPictures.h"

#include "tools/bitmaps/Artwork.h"
#include "tools/bitmaps/Palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vn::bitmaps {

namespace {

// Ids of the single bitmaps. drawStatusWindowBitmap tests them before the overlay table and the
// gauge ranges.
constexpr int kLogoStrip = 10011;
constexpr int kGaugeUnknown = 10191;
constexpr int kPictureBackground = 10200;
constexpr int kPrinterBody = 10001;
constexpr int kTrayModule = 10002;
// First gauge id of each colour (full), in the order Black, Cyan, Magenta, Yellow; ten more
// steps follow down to empty.
constexpr int kGaugeFirst[] = {10111, 10131, 10151, 10171};
// Steps 0 to 10 per colour, so the id is the first id plus the step. Cyan step 4 is 10135. Each
// colour's range ends ten ids after it starts, well before the next colour's range, and 10191 lies
// after yellow's range.
constexpr int kGaugeSteps = 11;
// Used both for drawing every gauge and for its catalogue entry, so the two always agree.
constexpr QSize kGaugeSize(32, 58);

// Colour index 0 to 3, in the same order as kGaugeFirst and the names in statusWindowBitmaps.
const QColor &tonerColour(int colour)
{
    static const QColor *colours[] = {&palette::kBlack, &palette::kCyan, &palette::kMagenta,
                                      &palette::kYellow};
    return *colours[colour];
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A toner cartridge standing upright, filled to `level` (0 to 1; negative: unknown).
QImage drawGauge(const QColor &colour, qreal level)
{
    // The half-pixel coordinates put 1-pixel outlines on pixel centres, so the antialiased strokes
    // stay sharp.
    QImage image = canvas(kGaugeSize);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(5.5, 6.5, 21, 48);
    // Cap and body outline.
    p.setPen(QPen(QColor(90, 96, 104), 1));
    p.setBrush(QColor(214, 218, 224));
    p.drawRoundedRect(QRectF(10.5, 1.5, 11, 6), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, 3, 3);
    // The inside spans x 8 to 24 and y 9 to 52, 43 pixels tall.
    const QRectF inside = body.adjusted(2.5, 2.5, -2.5, -2.5);
    // The colour argument is not used in the unknown case, which is why drawStatusWindowBitmap
    // passes black for it.
    if (level < 0) {
        // Unknown: a grey body with a question mark.
        p.fillRect(inside, QColor(206, 210, 216));
        QFont font;
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(96, 102, 110));
        p.drawText(inside, Qt::AlignCenter, QStringLiteral("?"));
    } else if (level > 0) {
        // The toner rises from the bottom. Step 3 (level 0.7) fills 0.7 × 43 = 30.1 pixels.
        const qreal height = inside.height() * level;
        const QRectF toner(inside.left(), inside.bottom() - height, inside.width(), height);
        // A horizontal gradient from lighter to darker shades the toner like a cylinder.
        QLinearGradient shade(toner.topLeft(), toner.topRight());
        shade.setColorAt(0, colour.lighter(125));
        shade.setColorAt(0.5, colour);
        shade.setColorAt(1, colour.darker(125));
        p.fillRect(toner, shade);
    }
    // Tick marks every quarter.
    p.setPen(QPen(QColor(150, 156, 164), 1));
    for (int quarter = 1; quarter < 4; ++quarter) {
        const qreal y = inside.bottom() - inside.height() * quarter / 4.0;
        p.drawLine(QPointF(inside.right() - 4, y), QPointF(inside.right(), y));
    }
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawLogoStrip()
{
    QImage image = canvas(QSize(80, 24));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawPrinterFront(p, QRectF(2, 1, 22, 22));
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(palette::kNavy);
    // The text uses the default font family at 13 pixels bold, so its glyphs depend on the fonts
    // available where this runs.
    p.drawText(QRectF(26, 0, 54, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Varnel"));
    // The rule sits under the text, taking the toner colours from drawTonerRule.
    drawTonerRule(p, QRectF(27, 19, 50, 2));
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawPictureBackground()
{
    QImage image = canvas(QSize(170, 124));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient floor(0, 0, 0, 124);
    floor.setColorAt(0, QColor(250, 251, 253));
    floor.setColorAt(1, QColor(226, 232, 240));
    p.setPen(QPen(palette::kStripRule, 1));
    p.setBrush(floor);
    // The outline covers the whole 170 × 124 canvas. The pixels outside its rounded corners stay
    // transparent and become the key colour.
    p.drawRoundedRect(QRectF(0.5, 0.5, 169, 123), 6, 6);
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

// The colour the status picture's parts are smoothed onto: the middle of its background.
const QColor kPictureBackdrop(240, 243, 247);
// Red shared by every warning mark: markers, arrows, jammed sheets, open covers and consumable
// frames.
const QColor kAlertRed(214, 38, 38);
const QColor kOutline(104, 118, 134);
const QColor kInterior(72, 82, 96);

// Flattens a part of the status picture onto kPictureBackdrop instead of the dialog colour, so its
// smoothed edges blend with the picture background it lies on.
QImage flattened(QImage &image)
{
    return flattenOnKey(image, kPictureBackdrop);
}

// The gradient runs in painter coordinates, so callers pass the real top and bottom of the face
// they fill.
QLinearGradient casing(qreal top, qreal bottom)
{
    QLinearGradient fill(0, top, 0, bottom);
    fill.setColorAt(0, QColor(248, 249, 251));
    fill.setColorAt(1, QColor(208, 216, 226));
    return fill;
}

// A drawer front with its handle.
void drawDrawer(QPainter &p, const QRectF &front)
{
    // Outline, then a 14 × 3 handle centred on the front.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(226, 231, 237));
    p.drawRoundedRect(front, 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 170, 182));
    p.drawRoundedRect(QRectF(front.center().x() - 7, front.center().y() - 1.5, 14, 3), 1.5, 1.5);
}

// Both the body and the tray module are 70 pixels wide and use the same two foot positions, so
// their feet line up.
void drawFeet(QPainter &p, qreal y)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 78, 90));
    p.drawRect(QRectF(10, y, 6, 3));
    p.drawRect(QRectF(52, y, 6, 3));
}

// The printer from the front: output slot on top, the front cover with the toner marks and the
// panel, tray 1 below it.
QImage drawPrinterBody()
{
    // Painted back to front: the shadow first, then the top and right faces, then the front, so
    // each later part covers the earlier ones.
    QImage image = canvas(QSize(70, 77));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 60, 60));
    p.drawEllipse(QRectF(6, 70, 58, 6));
    // Top and right side.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(246, 248, 251));
    p.drawPolygon(QPolygonF(
        {QPointF(6.5, 14.5), QPointF(62.5, 14.5), QPointF(66.5, 7.5), QPointF(11.5, 7.5)}));
    p.setBrush(QColor(190, 200, 212));
    p.drawPolygon(QPolygonF(
        {QPointF(62.5, 14.5), QPointF(66.5, 7.5), QPointF(66.5, 63.5), QPointF(62.5, 70.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(96, 106, 118));
    p.drawPolygon(
        QPolygonF({QPointF(19, 12.5), QPointF(49, 12.5), QPointF(51.5, 9.5), QPointF(22, 9.5)}));
    // Front.
    p.setPen(QPen(kOutline, 1));
    p.setBrush(casing(14, 70));
    // The front spans x 6.5 to 62.5 and y 14.5 to 70.5. The feet at y 71 hang just below it.
    p.drawRect(QRectF(6.5, 14.5, 56, 56));
    p.setPen(QPen(QColor(160, 170, 182), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(9.5, 17.5, 50, 25), 2, 2);
    const QColor marks[] = {palette::kYellow, palette::kMagenta, palette::kCyan, palette::kBlack};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(marks[i]);
        // Four toner marks, 6 pixels apart, in the order yellow, magenta, cyan, black.
        p.drawRect(QRectF(13 + i * 6, 37, 4.5, 2.5));
    }
    p.setBrush(palette::kNavy);
    p.drawRoundedRect(QRectF(45, 21, 11, 6), 1, 1);
    p.setBrush(QColor(60, 200, 110));
    p.drawEllipse(QPointF(53.5, 32), 1.5, 1.5);
    // Tray 1 as a drawer, with the base line below it at y 60.5.
    drawDrawer(p, QRectF(9.5, 45.5, 50, 10));
    p.setPen(QPen(QColor(170, 180, 192), 1));
    p.drawLine(QPointF(7, 60.5), QPointF(62, 60.5));
    drawFeet(p, 71);
    p.end();
    return flattened(image);
}

// Tray 2 under the printer: its top hides the printer's base.
QImage drawTrayModule()
{
    // The right face starts at y 0 with no top face, so when the module is placed under the body,
    // the body's base appears to rest on it.
    QImage image = canvas(QSize(70, 32));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 40, 60, 60));
    p.drawEllipse(QRectF(6, 26, 58, 6));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(190, 200, 212));
    p.drawPolygon(
        QPolygonF({QPointF(62.5, 0), QPointF(66.5, 0), QPointF(66.5, 19.5), QPointF(62.5, 26.5)}));
    p.setBrush(casing(0, 26));
    p.drawRect(QRectF(6.5, 0, 56, 26.5));
    p.setPen(QPen(QColor(150, 160, 172), 1));
    p.drawLine(QPointF(7, 3.5), QPointF(62, 3.5));
    drawDrawer(p, QRectF(9.5, 7.5, 50, 13));
    drawFeet(p, 27);
    p.end();
    return flattened(image);
}

// A red badge with a white exclamation mark, filling `box`.
void drawMarker(QPainter &p, const QRectF &box)
{
    // One pixel smaller than the box so the white 1.2-pixel outline stays inside the canvas. In 19
    // × 18, d = 17, the bar is about 2.4 wide, runs from 3.4 to 10.2 below the circle's top, and
    // the dot is centred 12.9 below it.
    const qreal d = std::min(box.width(), box.height()) - 1;
    const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(kAlertRed);
    p.drawEllipse(circle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal w = d / 7;
    p.drawRoundedRect(QRectF(circle.center().x() - w / 2, circle.top() + d * 0.2, w, d * 0.4),
                      w / 2, w / 2);
    p.drawEllipse(QPointF(circle.center().x(), circle.top() + d * 0.76), w * 0.65, w * 0.65);
}

// A red arrow from `from` to `to`.
void drawArrow(QPainter &p, QPointF from, QPointF to, qreal width)
{
    // `base` is the point one head length back from the tip along the arrow. `side` is a vector
    // perpendicular to the arrow, 0.6 head lengths long, giving the head's half-width. For width 3
    // the head is 6.6 long and about 4 wide on each side.
    const qreal head = width * 2.2;
    QLineF back(to, from);
    back.setLength(head);
    const QPointF base = back.p2();
    QLineF normal = back.normalVector();
    normal.setLength(head * 0.6);
    const QPointF side = normal.p2() - normal.p1();
    // The shaft is drawn twice, first as a wider white halo and then in red, so it stands out on
    // dark and light parts. The head drawn afterwards covers the round cap at the base.
    p.setPen(QPen(Qt::white, width + 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, base);
    p.setPen(QPen(kAlertRed, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, base);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(kAlertRed);
    p.drawPolygon(QPolygonF({to, base + side, base - side}));
}

// A sheet of paper: crumpled (a jam) or dashed (paper that should be there).
void drawSheetShape(QPainter &p, const QPolygonF &shape, bool dashed)
{
    p.setPen(
        QPen(kAlertRed, 1.3, dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Alpha 200 is at least 128, so flattening keeps the dashed sheet's pixels and blends them
    // toward the backdrop; they do not become key.
    p.setBrush(dashed ? QColor(255, 255, 255, 200) : QColor(255, 255, 255));
    p.drawPolygon(shape);
}

// Nine points given as fractions of the box, mapped into it. The same jagged outline therefore
// fits any box size.
QPolygonF crumpled(const QRectF &box)
{
    const auto at = [&box](qreal u, qreal v) {
        return QPointF(box.left() + box.width() * u, box.top() + box.height() * v);
    };
    return QPolygonF({at(0, 0.55), at(0.25, 0.15), at(0.42, 0.45), at(0.62, 0), at(1, 0.3),
                      at(0.9, 0.8), at(0.62, 0.65), at(0.4, 1), at(0.1, 0.85)});
}

// The open front cover: the inside of the printer and the door swung out to the right.
void drawOpenFrontCover(QPainter &p, qreal top, bool belt)
{
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kInterior);
    // The printer's interior, 46 × 26, below the given top.
    p.drawRect(QRectF(0.5, top + 0.5, 46, 26));
    if (belt) {
        p.setPen(QPen(QColor(30, 34, 40), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, top + 15, 37, 7), 3.5, 3.5);
    }
    const QColor bars[] = {palette::kYellow, palette::kMagenta, palette::kCyan, palette::kBlack};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(bars[i]);
        // With the belt, the bars are shortened from 18 to 10 so they end at top+14, above the
        // belt loop starting at top+15.
        p.drawRoundedRect(QRectF(6 + i * 10, top + 4, 6, belt ? 10 : 18), 1.5, 1.5);
    }
    p.setPen(QPen(kAlertRed, 1.5));
    p.setBrush(QColor(236, 240, 245));
    // The door swings out from x 47.5 to 78.5. This is why the open-cover overlays are about 85
    // wide.
    p.drawPolygon(QPolygonF({QPointF(47.5, top + 0.5), QPointF(78.5, top + 8.5),
                             QPointF(78.5, top + 40.5), QPointF(47.5, top + 26.5)}));
    p.setPen(QPen(QColor(160, 170, 182), 1));
    p.drawLine(QPointF(52, top + 15), QPointF(74, top + 21));
}

// A drawer pulled out of the printer: its bed and its front.
void drawPulledDrawer(QPainter &p, const QRectF &box)
{
    // The upper 40% of the box is the drawer's bed, seen from above, and the rest is its front,
    // shifted 10 pixels right. For tray 1 (55 × 29) the bed is 11.6 deep and the front is 44 ×
    // 16.4 at (10, 11.6).
    const qreal depth = box.height() * 0.4;
    const QRectF front(box.left() + 10, box.top() + depth, box.width() - 11,
                       box.height() - depth - 1);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(200, 208, 218));
    p.drawPolygon(QPolygonF({QPointF(box.left() + 0.5, box.top() + 0.5),
                             QPointF(box.right() - 10, box.top() + 0.5),
                             QPointF(front.right(), front.top()), front.topLeft()}));
    p.setBrush(QColor(150, 160, 172));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF(
        {QPointF(box.left() + 5, box.top() + 2.5), QPointF(box.right() - 16, box.top() + 2.5),
         QPointF(front.right() - 7, front.top() - 2), QPointF(front.left() + 4, front.top() - 2)}));
    // The front is drawn last so that it covers the lower edge of the bed.
    drawDrawer(p, front);
}

void drawToner(QPainter &p, const QRectF &box)
{
    // Four bars 5.5 apart in the order yellow, magenta, cyan, black. In a 28-pixel box they start
    // at x 3.5, 9, 14.5 and 20, the last ending at 24.5.
    const QColor bars[] = {palette::kYellow, palette::kMagenta, palette::kCyan, palette::kBlack};
    p.setPen(QPen(kOutline, 1));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(bars[i]);
        p.drawRoundedRect(
            QRectF(box.left() + 3.5 + i * 5.5, box.top() + 4.5, 4.5, box.height() - 9), 2, 2);
    }
}

void drawDrum(QPainter &p, const QRectF &box)
{
    const QRectF body = box.adjusted(3.5, 8.5, -3.5, -8.5);
    p.setPen(QPen(kOutline, 1));
    QLinearGradient green(0, body.top(), 0, body.bottom());
    green.setColorAt(0, QColor(120, 200, 120));
    green.setColorAt(1, QColor(30, 110, 50));
    p.setBrush(green);
    // A corner radius of half the height rounds the ends completely. In a 28-pixel box the body is
    // 21 × 11.
    p.drawRoundedRect(body, body.height() / 2, body.height() / 2);
    p.setBrush(QColor(200, 206, 214));
    p.drawEllipse(QRectF(body.left(), body.top(), body.height() * 0.6, body.height()));
}

void drawBelt(QPainter &p, const QRectF &box)
{
    const QRectF loop = box.adjusted(3, 9, -3, -9);
    p.setPen(QPen(QColor(40, 44, 52), 3));
    p.setBrush(QColor(200, 206, 214));
    p.drawRoundedRect(loop, loop.height() / 2, loop.height() / 2);
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(150, 160, 172));
    // A roller at each end of the loop, 2 pixels smaller than the loop's half-height. In a
    // 28-pixel box the loop is 10 tall, so each roller has radius 3.
    const qreal r = loop.height() / 2 - 2;
    p.drawEllipse(QPointF(loop.left() + loop.height() / 2, loop.center().y()), r, r);
    p.drawEllipse(QPointF(loop.right() - loop.height() / 2, loop.center().y()), r, r);
}

// What a consumable picture looks like: a framed part, kind 0 toner, 1 belt, 2 drum.
void drawConsumableFrame(QPainter &p, const QRectF &box, int kind)
{
    p.setPen(QPen(kAlertRed, 1.4));
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(box.adjusted(0.7, 0.7, -0.7, -0.7), 4, 4);
    // Any kind other than 0 or 1 draws the drum.
    if (kind == 0)
        drawToner(p, box);
    else if (kind == 1)
        drawBelt(p, box);
    else
        drawDrum(p, box);
}

// The status picture's overlays, with what each shows.
struct Overlay
{
    // Bitmap id. drawOverlay switches on it to choose the drawing.
    int id;
    // Latin-1 text, converted to a QString for the catalogue.
    const char *role;
    // Canvas size. The coordinates in drawOverlay's case for this id are fixed to fit it.
    QSize size;
};

const std::vector<Overlay> &overlays()
{
    // Built once. Every id in this table has a case in drawOverlay.
    static const std::vector<Overlay> list = {
        {10201, "pointer at a missing part", {19, 18}},
        {10202, "arrow at an empty source", {16, 20}},
        {10203, "pointer at a part", {23, 22}},
        {10204, "pointer at the front cover", {19, 19}},
        {10205, "pointer at the side cover", {17, 16}},
        {10221, "front cover open", {85, 78}},
        {10222, "side cover open", {9, 29}},
        {10223, "a cover open", {15, 30}},
        {10224, "tray 1 pulled out", {55, 29}},
        {10225, "tray 2 pulled out", {66, 33}},
        {10226, "front cover open, sheet jammed in the fuser", {86, 79}},
        {10227, "front cover open, sheet jammed at the belt", {85, 79}},
        {10231, "toner cartridges", {28, 28}},
        {10232, "transfer belt", {28, 28}},
        {10233, "PHD unit", {28, 28}},
        {10234, "toner, PHD unit and belt", {28, 86}},
        {10251, "sheet in the single-sheet feeder", {40, 16}},
        {10252, "paper asked for", {40, 20}},
        {10253, "single-sheet feeder empty", {43, 23}},
        {10254, "sheet jammed in the single-sheet feeder", {39, 21}},
        {10255, "arrow down at a jam", {25, 41}},
        {10256, "arrow at a jam", {37, 39}},
        {10301, "printer error", {24, 23}},
        {10302, "attention", {24, 22}},
    };
    return list;
}

QImage drawOverlay(const Overlay &overlay)
{
    QImage image = canvas(overlay.size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole canvas as a rectangle, for the overlays that fill it.
    const QRectF all(QPointF(0, 0), QSizeF(overlay.size));
    // An id without a case leaves the canvas transparent, which flattens entirely to the key
    // colour.
    switch (overlay.id) {
    case 10201:
    case 10203:
    case 10204:
    case 10205:
        drawMarker(p, all);
        break;
    case 10202:
        drawArrow(p, QPointF(8, 1.5), QPointF(8, 19), 3);
        break;
    case 10221:
        drawOpenFrontCover(p, 9, false);
        break;
    case 10222:
    case 10223: {
        // A skewed panel filling the canvas, slanting 3 pixels at each end.
        const qreal w = all.width() - 1;
        const qreal h = all.height() - 1;
        p.setPen(QPen(kAlertRed, 1.4));
        p.setBrush(QColor(236, 240, 245));
        p.drawPolygon(
            QPolygonF({QPointF(0.8, 3), QPointF(w, 0.8), QPointF(w, h - 3), QPointF(0.8, h)}));
        break;
    }
    case 10224:
    case 10225:
        drawPulledDrawer(p, all);
        break;
    case 10226:
        // The interior sits one row lower than for 10221 because this canvas is one pixel taller.
        // The crumpled sheet lies across the top of the interior.
        drawOpenFrontCover(p, 10, false);
        drawSheetShape(p, crumpled(QRectF(4, 1, 40, 14)), false);
        break;
    case 10227:
        drawOpenFrontCover(p, 10, true);
        // The sheet lies over the belt loop, which is drawn from top+15 (y 25 to 32).
        drawSheetShape(p, crumpled(QRectF(6, 22, 36, 14)), false);
        break;
    case 10231:
        drawConsumableFrame(p, all, 0);
        break;
    case 10232:
        drawConsumableFrame(p, all, 1);
        break;
    case 10233:
        drawConsumableFrame(p, all, 2);
        break;
    case 10234:
        // Three 28-pixel frames stacked with a 1-pixel gap, in the order toner, drum, belt. The
        // last ends at y 86, the overlay's height.
        drawConsumableFrame(p, QRectF(0, 0, 28, 28), 0);
        drawConsumableFrame(p, QRectF(0, 29, 28, 28), 2);
        drawConsumableFrame(p, QRectF(0, 58, 28, 28), 1);
        break;
    case 10251:
        drawSheetShape(
            p, QPolygonF({QPointF(1.5, 9), QPointF(27, 1.5), QPointF(38.5, 6), QPointF(12, 14.5)}),
            false);
        break;
    case 10252:
        drawSheetShape(
            p, QPolygonF({QPointF(1.5, 11), QPointF(25, 1.5), QPointF(38.5, 8), QPointF(15, 18.5)}),
            true);
        break;
    case 10253:
        // A dark tray outlined in dashed red: the feeder with no sheet in it.
        p.setPen(QPen(kAlertRed, 1.4, Qt::DashLine));
        p.setBrush(QColor(60, 68, 80));
        p.drawPolygon(
            QPolygonF({QPointF(1.5, 12), QPointF(30, 2), QPointF(41.5, 8), QPointF(13, 21.5)}));
        break;
    case 10254:
        drawSheetShape(p, crumpled(all.adjusted(1, 1, -1, -1)), false);
        break;
    case 10255:
        drawArrow(p, QPointF(12.5, 1.5), QPointF(12.5, 39.5), 4);
        break;
    case 10256:
        // A diagonal arrow running from the upper right to the lower left.
        drawArrow(p, QPointF(35, 2), QPointF(4, 36), 4);
        break;
    case 10301:
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(kAlertRed);
        p.drawEllipse(QRectF(1, 0.5, 22, 22));
        p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7.5, 6), QPointF(16.5, 17));
        p.drawLine(QPointF(16.5, 6), QPointF(7.5, 17));
        break;
    case 10302: {
        QPainterPath triangle;
        triangle.moveTo(12, 1);
        triangle.lineTo(23, 21);
        triangle.lineTo(1, 21);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(120, 80, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(palette::kYellow);
        p.drawPath(triangle);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kBlack);
        p.drawRoundedRect(QRectF(10.8, 7, 2.4, 8), 1.2, 1.2);
        p.drawEllipse(QPointF(12, 18), 1.4, 1.4);
        break;
    }
    default:
        break;
    }
    p.end();
    // Flattened onto the picture backdrop like the body and the tray module.
    return flattened(image);
}

// A triangle with an exclamation mark; `colour` marks the alert about colour toner.
QImage drawAlertIcon(int size, bool colour)
{
    QImage image = canvas(QSize(size, size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 32-unit grid and scaled to `size`. At the only listed size, 32,
    // the scale is 1.
    p.scale(size / 32.0, size / 32.0);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30, 28);
    triangle.lineTo(2, 28);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(120, 80, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The colour-toner alert uses a magenta triangle with a white mark; the other alert uses
    // yellow with a black mark.
    p.setBrush(colour ? palette::kMagenta : palette::kYellow);
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour ? Qt::white : palette::kBlack);
    p.drawRoundedRect(QRectF(14.5, 10, 3, 10), 1.5, 1.5);
    p.drawEllipse(QPointF(16, 23.5), 1.8, 1.8);
    return image;
}

// A globe for ordering online, a telephone for ordering by phone.
QImage drawOrderIcon(int size, bool online)
{
    QImage image = canvas(QSize(size, size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Laid out on a 48-unit grid, the only size listed for the order icons.
    p.scale(size / 48.0, size / 48.0);
    if (online) {
        QRadialGradient sea(QPointF(18, 16), 26);
        sea.setColorAt(0, palette::kSky);
        sea.setColorAt(1, palette::kBlue);
        p.setPen(QPen(palette::kNavy, 1.5));
        p.setBrush(sea);
        p.drawEllipse(QPointF(24, 24), 20, 20);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 170), 1.4));
        p.drawEllipse(QPointF(24, 24), 9, 20);
        // The ellipse and three lines draw meridian and parallels in translucent white over the
        // sea gradient.
        p.drawLine(QPointF(4, 24), QPointF(44, 24));
        p.drawLine(QPointF(7, 14), QPointF(41, 14));
        p.drawLine(QPointF(7, 34), QPointF(41, 34));
    } else {
        p.setPen(QPen(palette::kNavy, 1.5));
        p.setBrush(QColor(52, 58, 66));
        p.drawRoundedRect(QRectF(8, 18, 32, 22), 5, 5);
        p.setBrush(palette::kBlue);
        p.drawRoundedRect(QRectF(4, 8, 40, 10), 5, 5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 234, 240));
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                p.drawRoundedRect(QRectF(15 + column * 7, 22 + row * 5.5, 4.5, 3.5), 1, 1);
    }
    return image;
}

QImage drawWindowIcon(int size)
{
    QImage image = canvas(QSize(size, size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Up to 16 pixels there is no room for the status light, so only the pixel-by-pixel printer is
    // drawn.
    if (size <= 16) {
        drawPrinterSmall(p, QPoint(0, 0));
    } else {
        drawPrinterFront(p, QRectF(0, 0, size, size));
        // A green status light: the window shows how the printer is.
        const qreal r = size / 7.0;
        p.setPen(QPen(Qt::white, size / 24.0));
        p.setBrush(QColor(46, 170, 80));
        p.drawEllipse(QPointF(size - r - 1, size - r - 1), r, r);
    }
    return image;
}

} // namespace

const std::vector<BitmapPicture> &statusWindowBitmaps()
{
    // Built once by the lambda, in this order: logo strip, 4 × 11 gauges, the unknown gauge,
    // background, body, tray, then the 24 overlays, 73 entries in all.
    static const std::vector<BitmapPicture> pictures = [] {
        std::vector<BitmapPicture> list{{kLogoStrip, QStringLiteral("logo strip"), {80, 24}}};
        const char *names[] = {"black", "cyan", "magenta", "yellow"};
        for (int colour = 0; colour < 4; ++colour)
            for (int step = 0; step < kGaugeSteps; ++step)
                list.push_back({kGaugeFirst[colour] + step,
                                QStringLiteral("%1 toner gauge, step %2")
                                    .arg(QLatin1String(names[colour]))
                                    .arg(step),
                                kGaugeSize});
        list.push_back({kGaugeUnknown, QStringLiteral("toner gauge, unknown level"), kGaugeSize});
        list.push_back(
            {kPictureBackground, QStringLiteral("status picture background"), {170, 124}});
        list.push_back({kPrinterBody, QStringLiteral("printer body"), {70, 77}});
        list.push_back({kTrayModule, QStringLiteral("second tray module"), {70, 32}});
        for (const Overlay &overlay : overlays())
            list.push_back({overlay.id, QString::fromLatin1(overlay.role), overlay.size});
        return list;
    }();
    return pictures;
}

const std::vector<IconPicture> &statusWindowIcons()
{
    static const std::vector<IconPicture> icons = {
        {20001, QStringLiteral("window"), {16, 32, 48}},
        {20002, QStringLiteral("toner alert"), {32}},
        {20004, QStringLiteral("colour toner alert"), {32}},
        {20005, QStringLiteral("order online"), {48}},
        {20006, QStringLiteral("order by phone"), {48}},
    };
    return icons;
}

QImage drawStatusWindowBitmap(int id)
{
    if (id == kLogoStrip)
        return drawLogoStrip();
    if (id == kGaugeUnknown)
        return drawGauge(palette::kBlack, -1);
    if (id == kPictureBackground)
        return drawPictureBackground();
    if (id == kPrinterBody)
        return drawPrinterBody();
    if (id == kTrayModule)
        return drawTrayModule();
    // The overlay table is searched before the gauge ranges.
    for (const Overlay &overlay : overlays())
        if (overlay.id == id)
            return drawOverlay(overlay);
    for (int colour = 0; colour < 4; ++colour) {
        // A step within 0 to 10 maps to level 1 − step/10. Magenta 10155 is step 4, level 0.6. Any
        // id matching nothing gives a null image.
        const int step = id - kGaugeFirst[colour];
        if (step >= 0 && step < kGaugeSteps)
            return drawGauge(tonerColour(colour), 1.0 - step / qreal(kGaugeSteps - 1));
    }
    return {};
}

QImage drawStatusWindowIcon(int id, int size)
{
    for (const IconPicture &icon : statusWindowIcons()) {
        // Both the id and the size must be listed, so a size not listed for an id gives a null
        // image.
        if (icon.id != id || !icon.sizes.contains(size))
            continue;
        switch (id) {
        case 20001:
            return drawWindowIcon(size);
        case 20002:
        case 20004:
            return drawAlertIcon(size, id == 20004);
        default:
            // Only ids 20005 and 20006 reach this point. 20005 draws the globe and 20006 the
            // telephone.
            return drawOrderIcon(size, id == 20005);
        }
    }
    return {};
}

} // namespace vn::bitmaps
