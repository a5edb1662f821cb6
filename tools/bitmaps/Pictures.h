#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <vector>

namespace vn::bitmaps {

// A bitmap of the main window: opaque RGB with the key colour where it is transparent.
struct BitmapPicture
{
    int id;
    QString role;
    QSize size;
};

// An icon: drawn with an alpha channel at each of its sizes.
struct IconPicture
{
    int id;
    QString role;
    QList<int> sizes;
};

const std::vector<BitmapPicture> &bitmapPictures();
const std::vector<IconPicture> &iconPictures();

// Draws bitmap `id` at its size (key colour kept); null for an unknown id.
QImage drawBitmap(int id);
// Draws icon `id` at `size` x `size`; null for an unknown id.
QImage drawIcon(int id, int size);
// One column of the picture strip between bitmaps 154 and 155, as tall as they are.
QImage drawStripFiller();

} // namespace vn::bitmaps
