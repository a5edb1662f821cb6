#pragma once

#include <cstddef>

namespace vn::statwin::pictures {

// What vnbitmaps embeds: one PNG per bitmap, its 256-colour twin, and one per icon size.
enum class BlobKind
{
    Bitmap,
    Bitmap256,
    StripFiller, // not used by the status window
    Icon,
};

struct PictureBlob
{
    int id;
    BlobKind kind;
    int size; // icons: the edge length in pixels; 0 otherwise
    const unsigned char *data;
    std::size_t length;
};

extern const PictureBlob kPictureBlobs[];
extern const std::size_t kPictureBlobCount;

} // namespace vn::statwin::pictures
