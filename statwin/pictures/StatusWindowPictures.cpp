/*
 * Decodes the status window's compiled-in PNG pictures, looked up by id and kind in kPictureBlobs.
 * A bitmap id of 15000 or above is a twin: it is searched as a Bitmap256 blob under the id minus
 * kTwinOffset. Bitmaps get their magenta pixels made transparent. An icon collects every blob
 * stored under its id, one per size.
 */
#include "statwin/pictures/StatusWindowPictures.h"

#include "statwin/pictures/StatusWindowPictures_p.h"

#include <QPixmap>

namespace vn::statwin {

namespace {

// Opaque magenta in ARGB form, the colour treated as transparent.
constexpr QRgb kKey = 0xFFFF00FF;

QImage decode(const pictures::PictureBlob &blob)
{
    QImage image;
    image.loadFromData(blob.data, static_cast<int>(blob.length), "PNG");
    return image;
}

QImage withKeyTransparent(const QImage &bitmap)
{
    // Converting to ARGB32 makes each scanline an array of QRgb with an alpha channel that can be
    // cleared.
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] | 0xFF000000u) == kKey)
                line[x] = 0;
    }
    return out;
}

// The stored picture of bitmap `id` (a twin id: the 256-colour one), as drawn by the tool.
QImage storedBitmap(int id)
{
    // Example: 15011 is a twin, searched as Bitmap256 under 10011; 10011 itself is searched as
    // Bitmap.
    const bool twin = id >= 15000;
    const int drawnId = twin ? id - kTwinOffset : id;
    const pictures::BlobKind kind =
        twin ? pictures::BlobKind::Bitmap256 : pictures::BlobKind::Bitmap;
    for (std::size_t i = 0; i < pictures::kPictureBlobCount; ++i) {
        const pictures::PictureBlob &blob = pictures::kPictureBlobs[i];
        if (blob.id == drawnId && blob.kind == kind)
            return decode(blob);
    }
    return {};
}

} // namespace

QImage statusWindowBitmap(int id)
{
    const QImage stored = storedBitmap(id);
    // A null image for an unknown id is returned as it is, without conversion.
    return stored.isNull() ? stored : withKeyTransparent(stored);
}

QList<QRgb> statusWindowTwinColours(int id)
{
    if (id < 15000)
        return {};
    // The colour table of the decoded image; Qt returns an empty table for images that are not
    // indexed.
    return storedBitmap(id).colorTable();
}

QIcon statusWindowIcon(int id)
{
    QIcon icon;
    for (std::size_t i = 0; i < pictures::kPictureBlobCount; ++i) {
        const pictures::PictureBlob &blob = pictures::kPictureBlobs[i];
        // Every matching blob adds one pixmap, so the icon carries each size that was stored.
        if (blob.id == id && blob.kind == pictures::BlobKind::Icon)
            icon.addPixmap(QPixmap::fromImage(decode(blob)));
    }
    return icon;
}

} // namespace vn::statwin
