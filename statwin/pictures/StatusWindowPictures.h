#pragma once

#include <QIcon>
#include <QImage>

namespace vn::statwin {

// The status window's bitmaps and icons, drawn at build time (tools/bitmaps) and compiled in.
// Bitmaps are opaque with magenta where they are transparent; ids below 15000 have a twin at
// id + 5000 for displays of 256 colours or fewer.
inline constexpr int kLogoBitmap = 10011;
inline constexpr int kTwinOffset = 5000;
inline constexpr int kWindowIcon = 20001;
inline constexpr int kAlertIcon = 20002;
inline constexpr int kColourAlertIcon = 20004;
inline constexpr int kOrderOnlineIcon = 20005;
inline constexpr int kOrderByPhoneIcon = 20006;

// Bitmap `id` (a twin id gives the 256-colour picture) with its magenta made transparent; null
// for an unknown id.
QImage statusWindowBitmap(int id);
// The colour table of twin `id` (15000 and up): its used colours; empty for an unknown id.
QList<QRgb> statusWindowTwinColours(int id);
// Icon `id` with every size it was drawn at (needs a QGuiApplication).
QIcon statusWindowIcon(int id);

} // namespace vn::statwin
