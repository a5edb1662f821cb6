#pragma once

#include <cstddef>

namespace vn::pictures {

// What vnbitmaps embeds: one PNG per bitmap, 256-colour twin, strip filler and icon size.
enum class BlobKind
{
    Bitmap,
    Bitmap256,
    StripFiller,
    Icon,
};

struct PictureBlob
{
    int id; // resource id; 0 for the strip filler
    BlobKind kind;
    int size; // icons: the edge length in pixels; 0 otherwise
    const unsigned char *data;
    std::size_t length;
};

extern const PictureBlob kPictureBlobs[];
extern const std::size_t kPictureBlobCount;

} // namespace vn::pictures
