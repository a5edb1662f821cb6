#include "tools/bitmaps/StatusWindowPictures.h"

#include "tools/bitmaps/Artwork.h"
#include "tools/bitmaps/Palette.h"

#include <QPainterPath>

namespace vn::bitmaps {

namespace {

constexpr int kLogoStrip = 10011;
constexpr int kGaugeUnknown = 10191;
constexpr int kPictureBackground = 10200;
constexpr int kPrinterBody = 10001;
constexpr int kTrayModule = 10002;
// First gauge id of each colour (full), in the order Black, Cyan, Magenta, Yellow; ten more
// steps follow down to empty.
constexpr int kGaugeFirst[] = {10111, 10131, 10151, 10171};
constexpr int kGaugeSteps = 11;
constexpr QSize kGaugeSize(32, 58);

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
    const QRectF inside = body.adjusted(2.5, 2.5, -2.5, -2.5);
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
        const qreal height = inside.height() * level;
        const QRectF toner(inside.left(), inside.bottom() - height, inside.width(), height);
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
    p.drawText(QRectF(26, 0, 54, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Varnel"));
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
    p.drawRoundedRect(QRectF(0.5, 0.5, 169, 123), 6, 6);
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

QImage drawPrinterPart(QSize size, bool body)
{
    QImage image = canvas(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (body) {
        drawPrinter(p, QRectF(QPointF(0, 0), QSizeF(size)));
    } else {
        // The second tray: a drawer under the printer.
        const QRectF drawer(1.5, 1.5, size.width() - 3, size.height() - 3);
        p.setPen(QPen(QColor(110, 118, 128), 1));
        p.setBrush(QColor(228, 231, 236));
        p.drawRoundedRect(drawer, 3, 3);
        p.setBrush(QColor(180, 186, 194));
        p.drawRoundedRect(QRectF(size.width() / 2.0 - 10, size.height() / 2.0 - 2, 20, 4), 2, 2);
    }
    p.end();
    return flattenOnKey(image, palette::kDialog);
}

// A triangle with an exclamation mark; `colour` marks the alert about colour toner.
QImage drawAlertIcon(int size, bool colour)
{
    QImage image = canvas(QSize(size, size));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30, 28);
    triangle.lineTo(2, 28);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(120, 80, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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
        return drawPrinterPart({70, 77}, true);
    if (id == kTrayModule)
        return drawPrinterPart({70, 32}, false);
    for (int colour = 0; colour < 4; ++colour) {
        const int step = id - kGaugeFirst[colour];
        if (step >= 0 && step < kGaugeSteps)
            return drawGauge(tonerColour(colour), 1.0 - step / qreal(kGaugeSteps - 1));
    }
    return {};
}

QImage drawStatusWindowIcon(int id, int size)
{
    for (const IconPicture &icon : statusWindowIcons()) {
        if (icon.id != id || !icon.sizes.contains(size))
            continue;
        switch (id) {
        case 20001:
            return drawWindowIcon(size);
        case 20002:
        case 20004:
            return drawAlertIcon(size, id == 20004);
        default:
            return drawOrderIcon(size, id == 20005);
        }
    }
    return {};
}

} // namespace vn::bitmaps
