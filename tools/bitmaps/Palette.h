#pragma once

#include <QColor>
#include <QImage>

#include <vector>

namespace vn::bitmaps {

// The colour that stands for "transparent" in the bitmaps.
inline constexpr QRgb kKeyColor = qRgb(255, 0, 255);

// Turns a drawing with an alpha channel into an opaque RGB bitmap: pixels at least half covered
// are blended over `backdrop` (the colour the bitmap is usually shown on, so that smoothed edges
// stay smooth), the rest become the key colour. No drawn pixel is left on the key colour itself.
QImage flattenOnKey(const QImage &drawing, QColor backdrop);

// The 256-colour twin of an RGB bitmap: index 0 is the key colour and holds exactly the key
// pixels; the other 255 colours are chosen by median cut over the drawn pixels, which are
// error-diffused onto them.
QImage toPalette256(const QImage &bitmap);

// One palette for several bitmaps (index 0 the key colour, then up to 255 colours by median cut
// over all their drawn pixels), so that pictures shown together on a palette display agree.
std::vector<QRgb> sharedPalette256(const std::vector<QImage> &bitmaps);
// The 256-colour twin of `bitmap` on a given palette of that kind.
QImage toPalette256(const QImage &bitmap, const std::vector<QRgb> &palette);

} // namespace vn::bitmaps
