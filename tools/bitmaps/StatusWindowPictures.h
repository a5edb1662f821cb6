#pragma once

#include "tools/bitmaps/Pictures.h"

namespace vn::bitmaps {

// The status window's bitmaps and icons (ids and sizes of its resources): the logo strip, the
// toner gauges from full to empty for each colour and the gauge of unknown level, the parts of
// the status picture, and the window, alert and ordering icons.
const std::vector<BitmapPicture> &statusWindowBitmaps();
const std::vector<IconPicture> &statusWindowIcons();
QImage drawStatusWindowBitmap(int id);
QImage drawStatusWindowIcon(int id, int size);

} // namespace vn::bitmaps
