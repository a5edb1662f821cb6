/*
 * Looks pictures up in a compiled-in table of PNG blobs keyed by id, kind and size, and decodes
 * them into Qt images. findBlob scans the table for an exact match, and decode turns that match,
 * or its absence, into a QImage that is null when nothing was found; every public function here
 * builds on these two. Bitmaps come in a true-colour kind and a 256-colour kind, and the
 * transparency helpers turn pixels of the key colour into alpha zero. Icons are gathered by
 * collecting every size stored under one id, and the strip filler is decoded once and then kept in
 * a function-local static.
 */
#include "toolbox/resources/pictures/ToolBoxPictures.h"

#include "toolbox/resources/pictures/ToolBoxPictures_p.h"

#include <QPainter>
#include <QRect>

#include <algorithm>

namespace vn {

namespace {

using pictures::BlobKind;
using pictures::PictureBlob;

// Returns the first entry whose id, kind and size all match exactly, or null. Size defaults to 0,
// which is what non-icon entries store, so bitmap lookups need not pass one.
const PictureBlob *findBlob(int id, BlobKind kind, int size = 0)
{
    for (std::size_t i = 0; i < pictures::kPictureBlobCount; ++i) {
        const PictureBlob &blob = pictures::kPictureBlobs[i];
        if (blob.id == id && blob.kind == kind && blob.size == size)
            return &blob;
    }
    return nullptr;
}

// Both a null blob and data that fails to load as PNG give a null QImage, which callers treat as
// "not found".
QImage decode(const PictureBlob *blob)
{
    if (!blob)
        return {};
    QImage image;
    image.loadFromData(blob->data, static_cast<int>(blob->length), "PNG");
    return image;
}

} // namespace

QImage toolBoxBitmap(int id, BitmapColors colors)
{
    // Palette256 selects the Bitmap256 twin, which is returned as decoded. The true-colour image
    // is converted to RGB32 instead, so it carries no alpha channel.
    const QImage image = decode(
        findBlob(id, colors == BitmapColors::Palette256 ? BlobKind::Bitmap256 : BlobKind::Bitmap));
    // A null image is returned as it is rather than converted.
    if (image.isNull() || colors == BitmapColors::Palette256)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QSize toolBoxBitmapSize(int id)
{
    // Decodes the whole true-colour bitmap just to read its size. A missing id gives a null image,
    // whose size is empty.
    return toolBoxBitmap(id).size();
}

QImage withKeyTransparent(const QImage &image, QRgb key)
{
    if (image.isNull())
        return {};
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced to opaque in both the key and each pixel before comparing, so the match is
    // on RGB alone. For example, key 0x00FF00FF and pixel 0xFFFF00FF both become 0xFFFF00FF.
    key |= 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // A matching pixel becomes 0, which is fully transparent black. Other pixels keep the
            // value the ARGB32 conversion gave them.
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
        }
    }
    return out;
}

QImage transparentBitmapImage(int id, BitmapColors colors)
{
    return withKeyTransparent(toolBoxBitmap(id, colors));
}

QPixmap transparentBitmap(int id, BitmapColors colors)
{
    const QImage image = transparentBitmapImage(id, colors);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon toolBoxIcon(int id)
{
    QIcon icon;
    // Adds one pixmap per stored size, in ascending order. An id with no icon entries leaves the
    // icon null.
    for (int size : toolBoxIconSizes(id))
        icon.addPixmap(QPixmap::fromImage(toolBoxIconImage(id, size)));
    return icon;
}

QImage toolBoxIconImage(int id, int size)
{
    return decode(findBlob(id, BlobKind::Icon, size));
}

QList<int> toolBoxIconSizes(int id)
{
    QList<int> sizes;
    // Sizes are collected in table order and then sorted, so the result does not depend on how the
    // table is laid out.
    for (std::size_t i = 0; i < pictures::kPictureBlobCount; ++i) {
        const PictureBlob &blob = pictures::kPictureBlobs[i];
        if (blob.id == id && blob.kind == BlobKind::Icon)
            sizes.append(blob.size);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

void paintPictureStripMiddle(QPainter &painter, const QRect &area)
{
    // Decoded on the first call and shared afterwards. The filler is stored under id 0.
    static const QImage filler = decode(findBlob(0, BlobKind::StripFiller));
    if (filler.isNull() || area.isEmpty())
        return;
    // Stretches the filler across the full width of the area, at the filler's own height, from the
    // area's top. Any part of a taller area below that is left unpainted.
    painter.drawImage(QRect(area.left(), area.top(), area.width(), filler.height()), filler);
}

} // namespace vn
