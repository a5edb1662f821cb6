/*
 * Checks the picture lookups. Every bitmap ID in each inclusive range, and its twin kTwinOffset
 * above it, must come back at the listed size. Where nothing is drawn the key colour must read as
 * transparent. An ID with no bitmap must give a null image. Each icon must carry exactly the
 * listed square sizes.
 */
#include "statwin/pictures/StatusWindowPictures.h"

#include "statwin/tests/StatusWindowHost.h"

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

// An inclusive range of bitmap IDs that all share one size.
struct BitmapCase
{
    int first;
    int last;
    QSize size;
};

TEST(StatusWindowPicturesTest, BitmapsAtTheirSizesWithTwinsAndMagentaTransparency)
{
    const BitmapCase cases[] = {
        {10011, 10011, {80, 24}},   {10111, 10121, {32, 58}}, {10131, 10141, {32, 58}},
        {10151, 10161, {32, 58}},   {10171, 10181, {32, 58}}, {10191, 10191, {32, 58}},
        {10200, 10200, {170, 124}}, {10001, 10001, {70, 77}}, {10002, 10002, {70, 32}},
    };
    for (const BitmapCase &c : cases) {
        for (int id = c.first; id <= c.last; ++id) {
            const QImage bitmap = statusWindowBitmap(id);
            // The twin is held to the same size, and each ID is streamed so a failure names it.
            const QImage twin = statusWindowBitmap(id + kTwinOffset);
            EXPECT_EQ(bitmap.size(), c.size) << id;
            EXPECT_EQ(twin.size(), c.size) << id + kTwinOffset;
        }
    }
    // Where nothing is drawn the key colour shows through.
    EXPECT_EQ(qAlpha(statusWindowBitmap(10111).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(statusWindowBitmap(15111).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(statusWindowBitmap(10111).pixel(16, 40)), 255);
    // A full gauge holds more toner colour than an empty one.
    EXPECT_NE(statusWindowBitmap(10131).pixel(16, 45), statusWindowBitmap(10141).pixel(16, 45));
    // An ID outside the table yields a null QImage rather than an error.
    EXPECT_TRUE(statusWindowBitmap(10500).isNull());
}

TEST(StatusWindowPicturesTest, IconsAtTheirSizes)
{
    // Icons are QIcons, so an application object is made before any is built.
    test::ensureApplication();
    const struct
    {
        int id;
        QList<int> sizes;
    } cases[] = {{20001, {16, 32, 48}}, {20002, {32}}, {20004, {32}}, {20005, {48}}, {20006, {48}}};
    for (const auto &c : cases) {
        const QIcon icon = statusWindowIcon(c.id);
        QList<int> sizes;
        for (const QSize &size : icon.availableSizes())
            sizes << size.width();
        // availableSizes() gives no promised order, so the widths are sorted before being
        // compared.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.sizes) << c.id;
    }
}

} // namespace
} // namespace vn::statwin
