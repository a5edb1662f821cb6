#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

class QWidget;

namespace vn::statwin {

// The bitmaps one status window draws. A display of more than 256 colours gets them in full
// colour. A palette display gets their 256-colour twins (id + 5000) through one palette for the
// whole window: the colour table of the first twin drawn, to which every later twin is matched,
// as a palette device shows them. The palette goes when the display changes and with the window.
class BitmapPalette
{
public:
    // The colour count of the display `widget` is on: -1 for more than 256 colours.
    static int displayColours(const QWidget *widget);

    // Bitmap `id` (below 15000) as it is drawn on a display of `colours` colours, magenta
    // transparent; null for an unknown id.
    QImage bitmap(int id, int colours);

    bool isRealized() const { return !m_colours.isEmpty(); }
    const QList<QRgb> &colours() const { return m_colours; }
    // Forgets the palette; the next twin drawn makes a new one.
    void drop() { m_colours.clear(); }

private:
    QImage matched(const QImage &twin) const;

    QList<QRgb> m_colours;
};

} // namespace vn::statwin
