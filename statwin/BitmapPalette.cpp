/*
 * Picks and recolours the status-window bitmaps. A display deeper than 8 bits gets the full-colour
 * bitmap. A palette display gets the twin bitmap; the first twin drawn fixes the shared colour
 * table, and each later twin is mapped pixel by pixel onto that table.
 */
#include "statwin/BitmapPalette.h"

#include "statwin/pictures/StatusWindowPictures.h"

#include <QHash>
#include <QScreen>
#include <QWidget>

namespace vn::statwin {

namespace {

constexpr int kPaletteDepth = 8;
constexpr QRgb kKey = 0xFFFF00FF;

// Weighted squared RGB difference with green weighted most. For example, black against pure red
// gives 3*255*255 = 195075.
int distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

} // namespace

int BitmapPalette::displayColours(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    // An unknown screen or a depth outside 1..8 answers -1, the full-colour case. A depth of 8
    // gives 1 << 8 = 256.
    if (!screen || screen->depth() > kPaletteDepth || screen->depth() <= 0)
        return -1;
    return 1 << screen->depth();
}

QImage BitmapPalette::bitmap(int id, int colours)
{
    if (colours == -1)
        return statusWindowBitmap(id);
    const QImage twin = statusWindowBitmap(id + kTwinOffset);
    if (twin.isNull())
        return twin;
    // The first twin is returned as drawn, and its colour table becomes the palette for all later
    // twins.
    if (m_colours.isEmpty()) {
        m_colours = statusWindowTwinColours(id + kTwinOffset);
        return twin;
    }
    return matched(twin);
}

QImage BitmapPalette::matched(const QImage &twin) const
{
    QImage out = twin.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, QRgb> nearest;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            // Alpha is forced opaque, so both the cache key and the match ignore partial
            // transparency.
            const QRgb colour = line[x] | 0xFF000000u;
            auto found = nearest.constFind(colour);
            if (found == nearest.constEnd()) {
                QRgb best = colour;
                int bestDistance = -1;
                // The key colour stands for transparency: never a drawn pixel's match.
                for (const QRgb entry : m_colours) {
                    const QRgb opaque = entry | 0xFF000000u;
                    if (opaque == kKey)
                        continue;
                    const int d = distance(colour, opaque);
                    if (bestDistance < 0 || d < bestDistance) {
                        bestDistance = d;
                        best = opaque;
                    }
                }
                // Each distinct colour is matched once and cached for the rest of the image.
                found = nearest.insert(colour, best);
            }
            line[x] = *found;
        }
    }
    return out;
}

} // namespace vn::statwin
