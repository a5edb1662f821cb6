// The compiled-in pictures: every bitmap and icon at its size, the magenta key where the
// bitmaps are transparent, and 256-colour twins that keep exactly that transparency.

#include "toolbox/resources/pictures/ToolBoxPictures.h"

#include <QGuiApplication>
#include <QPainter>

#include <gtest/gtest.h>

namespace vn {
namespace {

// Created on the first call and kept for the whole test run. Tests call it before making a QPixmap
// or QIcon; the QImage-only tests run without it.
QGuiApplication &application()
{
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "vntbpictures_tests";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

struct BitmapCase
{
    int id;
    QSize size;
    QPoint corner; // a corner outside the drawing
};

// The strip's bitmaps are rounded on their outer sides only.
const BitmapCase kBitmaps[] = {
    {picture::kLogo, {232, 44}, {0, 0}},
    {picture::kStripLeft, {400, 52}, {0, 0}},
    {picture::kStripRight, {220, 52}, {219, 0}},
    {picture::kPrinterButton, {120, 104}, {0, 0}},
};

// How many pixels of each kind a bitmap has.
struct Census
{
    // Counts pixels whose colour equals the key once alpha is forced to 255.
    int key = 0;
    int drawn = 0;
    QSet<QRgb> colours;
};

Census census(const QImage &image)
{
    Census c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is forced to opaque so that the key matches on RGB alone and each RGB colour
            // lands in the set only once.
            const QRgb p = image.pixel(x, y) | 0xFF000000u;
            if (p == kTransparentKey)
                ++c.key;
            else
                ++c.drawn;
            // The key colour goes into the set as well, so it counts as one of the colours.
            c.colours.insert(p);
        }
    }
    return c;
}

TEST(ToolBoxPicturesTest, EveryBitmapLoadsAtItsSizeWithMagentaCorners)
{
    for (const BitmapCase &b : kBitmaps) {
        SCOPED_TRACE(b.id);
        const QImage bitmap = toolBoxBitmap(b.id);
        ASSERT_FALSE(bitmap.isNull());
        EXPECT_EQ(bitmap.size(), b.size);
        EXPECT_EQ(toolBoxBitmapSize(b.id), b.size);
        EXPECT_FALSE(bitmap.hasAlphaChannel()) << "transparency is the key colour's job";
        EXPECT_EQ(bitmap.pixel(b.corner) | 0xFF000000u, kTransparentKey);
        const Census c = census(bitmap);
        // More than a quarter of the pixels must be drawn. For the 232 x 44 logo that means more
        // than 2552 of its 10208 pixels.
        EXPECT_GT(c.drawn, bitmap.width() * bitmap.height() / 4) << "a real picture, not a blank";
        EXPECT_GT(c.colours.size(), 60) << "shaded, not flat";
    }
    // Icon ids have no entry of a bitmap kind, so the lookup finds nothing.
    EXPECT_TRUE(toolBoxBitmap(151).isNull()) << "151 is an icon";
    // 157 has no entry of any kind. Its size is the empty size of a null image.
    EXPECT_TRUE(toolBoxBitmap(157).isNull());
    EXPECT_TRUE(toolBoxBitmapSize(157).isEmpty());
}

TEST(ToolBoxPicturesTest, MagentaBecomesTransparentAndNothingElseDoes)
{
    for (const BitmapCase &b : kBitmaps) {
        SCOPED_TRACE(b.id);
        const QImage raw = toolBoxBitmap(b.id);
        const QImage clear = transparentBitmapImage(b.id);
        ASSERT_EQ(clear.size(), raw.size());
        EXPECT_EQ(qAlpha(clear.pixel(b.corner)), 0);
        for (int y = 0; y < raw.height(); ++y) {
            for (int x = 0; x < raw.width(); ++x) {
                const bool key = (raw.pixel(x, y) | 0xFF000000u) == kTransparentKey;
                const QRgb p = clear.pixel(x, y);
                // A pixel is fully transparent exactly where the raw bitmap has the key colour,
                // and fully opaque everywhere else.
                ASSERT_EQ(qAlpha(p), key ? 0 : 255) << x << "," << y;
                if (!key) {
                    // A kept pixel equals the raw colour with alpha 255, so the conversion changes
                    // nothing but alpha.
                    ASSERT_EQ(p, raw.pixel(x, y) | 0xFF000000u);
                }
            }
        }
    }
    // Must come first, because transparentBitmap makes a QPixmap.
    application();
    const QPixmap pixmap = transparentBitmap(picture::kPrinterButton);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_TRUE(pixmap.hasAlphaChannel());
    EXPECT_EQ(pixmap.size(), QSize(120, 104));
}

TEST(ToolBoxPicturesTest, PaletteTwinsKeepTheKeyExactly)
{
    for (const BitmapCase &b : kBitmaps) {
        SCOPED_TRACE(b.id);
        const QImage raw = toolBoxBitmap(b.id);
        const QImage twin = toolBoxBitmap(b.id, BitmapColors::Palette256);
        ASSERT_EQ(twin.size(), raw.size());
        // toolBoxBitmap returns palette twins as loaded, without conversion, so the PNG itself
        // must decode as indexed.
        EXPECT_EQ(twin.format(), QImage::Format_Indexed8);
        ASSERT_LE(twin.colorCount(), 256);
        EXPECT_EQ(twin.color(0) | 0xFF000000u, kTransparentKey);
        long error = 0;
        for (int y = 0; y < raw.height(); ++y) {
            for (int x = 0; x < raw.width(); ++x) {
                const bool key = (raw.pixel(x, y) | 0xFF000000u) == kTransparentKey;
                // Index 0 is used exactly where the true-colour bitmap has the key, and nowhere
                // else. This makes palette and true-colour transparency agree pixel for pixel.
                ASSERT_EQ(twin.pixelIndex(x, y) == 0, key) << x << "," << y;
                const QRgb a = raw.pixel(x, y);
                const QRgb t = twin.pixel(x, y);
                // Sums the absolute per-channel differences. Dividing by the pixel count times 3
                // gives the mean error per channel, which must stay below 6 on the 0 to 255 scale.
                error += std::abs(qRed(a) - qRed(t)) + std::abs(qGreen(a) - qGreen(t)) +
                         std::abs(qBlue(a) - qBlue(t));
            }
        }
        // Dithered, but close to the original on average.
        EXPECT_LT(static_cast<double>(error) / (raw.width() * raw.height() * 3), 6.0);
        // The palette twin goes through the same conversion from key colour to alpha.
        const QImage clear = transparentBitmapImage(b.id, BitmapColors::Palette256);
        EXPECT_EQ(qAlpha(clear.pixel(b.corner)), 0);
    }
}

TEST(ToolBoxPicturesTest, IconsComeAtTheirSizes)
{
    const struct
    {
        int id;
        QList<int> sizes;
    } icons[] = {
        {picture::kTitleIcon, {16, 32}},
        {picture::kSmallIcon, {16}},
        {picture::kBigIcon, {32, 48, 64, 128}},
    };
    // toolBoxIcon builds QPixmaps, so the application has to exist first.
    application();
    for (const auto &icon : icons) {
        SCOPED_TRACE(icon.id);
        // toolBoxIconSizes sorts its result, so these ascending lists must match it exactly.
        EXPECT_EQ(toolBoxIconSizes(icon.id), icon.sizes);
        for (int size : icon.sizes) {
            const QImage image = toolBoxIconImage(icon.id, size);
            ASSERT_EQ(image.size(), QSize(size, size));
            EXPECT_TRUE(image.hasAlphaChannel());
            // Icons carry alpha in their PNGs rather than a key colour.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corners are see-through";
            EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << "the printer is opaque";
        }
        const QIcon qicon = toolBoxIcon(icon.id);
        EXPECT_FALSE(qicon.isNull());
        // One pixmap is added per stored size, so the icon reports exactly as many sizes as the
        // table holds.
        EXPECT_EQ(qicon.availableSizes().size(), icon.sizes.size());
    }
    // 152 is stored only at 16, so an exact lookup at 32 finds nothing. 150 is a bitmap and has no
    // icon entries.
    EXPECT_TRUE(toolBoxIconImage(152, 32).isNull());
    EXPECT_TRUE(toolBoxIconSizes(150).isEmpty());
    // The title icon differs from the window icon: it carries the service badge.
    EXPECT_NE(toolBoxIconImage(151, 16), toolBoxIconImage(152, 16));
}

TEST(ToolBoxPicturesTest, StripMiddleContinuesTheStripsEdges)
{
    const QImage left = toolBoxBitmap(picture::kStripLeft);
    const QImage right = toolBoxBitmap(picture::kStripRight);
    // A canvas 40 pixels wide and as tall as the strip, filled black so that any row the filler
    // missed would show.
    QImage middle(40, left.height(), QImage::Format_RGB32);
    middle.fill(Qt::black);
    QPainter painter(&middle);
    paintPictureStripMiddle(painter, middle.rect());
    painter.end();
    for (int y = 0; y < left.height(); ++y) {
        SCOPED_TRACE(y);
        // Row by row, column 20 of the middle must equal both the last column of the left bitmap
        // and the first column of the right bitmap, so neither seam shows.
        EXPECT_EQ(middle.pixel(20, y), left.pixel(left.width() - 1, y));
        EXPECT_EQ(middle.pixel(20, y), right.pixel(0, y));
    }
}

} // namespace
} // namespace vn
