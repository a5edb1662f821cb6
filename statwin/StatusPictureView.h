#pragma once

#include "statwin/StatusPicture.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace vn::statwin {

class BitmapPalette;

// Draws the composed bitmaps, each with magenta transparent, for a display of `colours` colours.
void drawStatusPicture(QPainter &painter, const std::vector<PlacedBitmap> &bitmaps,
                       BitmapPalette &palette, int colours);

// The 170 x 124 status picture: composed anew at every paint from the facts the window reads
// then. Assistive technology sees a graphic named after the printer and described by its status.
class StatusPictureView : public QWidget
{
public:
    using FactsSource = std::function<PictureFacts()>;

    StatusPictureView(QWidget *parent, BitmapPalette &palette, FactsSource facts);

    // The printer it shows and the status message it illustrates, for assistive technology.
    void describe(const QString &printerName, const QString &statusText);
    // The picture as it would be painted now, for a display of `colours` colours.
    QImage render(int colours);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BitmapPalette &m_palette;
    FactsSource m_facts;
};

} // namespace vn::statwin
