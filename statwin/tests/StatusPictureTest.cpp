/*
 * Tests the status picture, from the configuration items up to the loaded window.
 * printerConfigurationOf reads the bin and option items into a tray, feeder and option
 * configuration, and drawnConfiguration maps that to one with a drawing. composeStatusPicture
 * turns PictureFacts into an ordered list of placed bitmaps: background, printer body, an optional
 * second tray, then overlays chosen by status code and error items. StatusPictureView renders that
 * list through a BitmapPalette, either in full colour or, on a palette display, through twin
 * bitmaps whose colours the palette takes from the first twin drawn. The last fixture loads the
 * window through StatusWindowHost and checks that the picture and the toner gauges redraw when
 * items change.
 */
#include "statwin/StatusPicture.h"

#include "statwin/BitmapPalette.h"
#include "statwin/StatusCodeTable.h"
#include "statwin/StatusPictureView.h"
#include "statwin/TonerGauges.h"
#include "statwin/pictures/StatusWindowPictures.h"
#include "statwin/tests/StatusWindowHost.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>

namespace vn::statwin {

// Lets gtest print a placed bitmap as id@(x,y) when a comparison of bitmap lists fails.
void PrintTo(const PlacedBitmap &placed, std::ostream *out)
{
    *out << placed.id << "@(" << placed.at.x() << "," << placed.at.y() << ")";
}

namespace {

// A counted item value: a 32-bit count, then the entries given as 16-bit pairs (source or id,
// state or value), padded to `entryBytes`.
std::vector<char>
countedValue(std::uint32_t count,
             std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> entries, int entryBytes)
{
    // Four bytes of count, then one fixed-size slot per entry, with the unused bytes of each slot
    // left zero. Two bin entries give 4 + 2 × 12 = 28 bytes. Values are copied in host byte order.
    std::vector<char> value(4 + entries.size() * static_cast<std::size_t>(entryBytes), 0);
    std::memcpy(value.data(), &count, 4);
    std::size_t at = 4;
    for (const auto &[first, second] : entries) {
        std::memcpy(value.data() + at, &first, 2);
        std::memcpy(value.data() + at + 2, &second, 2);
        at += static_cast<std::size_t>(entryBytes);
    }
    return value;
}

std::vector<char> bins(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> entries)
{
    // Bin entries take 12 bytes each and option entries 8. The count written is the number of
    // entries given.
    return countedValue(static_cast<std::uint32_t>(entries.size()), entries, 12);
}

std::vector<char> options(std::initializer_list<std::pair<std::uint16_t, std::uint16_t>> entries)
{
    return countedValue(static_cast<std::uint32_t>(entries.size()), entries, 8);
}

// The fields are tray, feeder and option, as the drawing test's failure output names them. The two
// constants are tray 1 with the feeder, and two trays with feeder and option.
const PrinterConfiguration kTrayOne{1, 1, 0};
const PrinterConfiguration kTwoTrays{2, 1, 1};

TEST(StatusPictureTest, ConfigurationFromTheTwoItems)
{
    const std::vector<char> trayOneAndSsf = bins({{1, 1}, {2001, 1}});
    const std::vector<char> twoTraysAndSsf = bins({{1, 1}, {2, 3}, {2001, 1}});
    const std::vector<char> largeTrayOne = bins({{1, 2}, {2001, 1}});
    const std::vector<char> manualFeeder = bins({{1, 1}, {1001, 1}});
    const std::vector<char> noOptions = options({});
    const std::vector<char> duplex = options({{1, 1}});
    const std::vector<char> smallCartridges = options({{8001, 1000}, {8004, 1000}});
    // A count far beyond what the value holds: only the entries present are read.
    std::vector<char> overstated = bins({{1, 1}, {2001, 1}});
    const std::uint32_t huge = 100000;
    std::memcpy(overstated.data(), &huge, 4);
    // Two bytes cannot even hold the count, so the configuration stays empty.
    const std::vector<char> tooShort(2, 0);

    struct Case
    {
        const char *what;
        const std::vector<char> *bin;
        const std::vector<char> *opt;
        PrinterConfiguration expected;
    };
    // A missing item of either kind gives the empty configuration. Only standard trays and the SSF
    // (2001) count: a large tray 1 still counts as tray 1, and a manual feeder (1001) does not set
    // the feeder.
    const Case cases[] = {
        {"no items", nullptr, nullptr, {0, 0, 0}},
        {"bins without options", &trayOneAndSsf, nullptr, {0, 0, 0}},
        {"values too short", &tooShort, &duplex, {0, 0, 0}},
        {"tray 1 and the SSF", &trayOneAndSsf, &noOptions, {1, 1, 0}},
        {"tray 2 and duplex", &twoTraysAndSsf, &duplex, {2, 1, 1}},
        {"a large tray counts as a standard one", &largeTrayOne, &noOptions, {1, 1, 0}},
        {"a manual feeder is not the SSF", &manualFeeder, &noOptions, {1, 0, 0}},
        {"overstated count", &overstated, &noOptions, {1, 1, 0}},
        {"standard-capacity black and yellow",
         &trayOneAndSsf,
         &smallCartridges,
         {1, 1, 0, 0x1000001}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(printerConfigurationOf(c.bin, c.opt), c.expected) << c.what;
}

TEST(StatusPictureTest, ConfigurationsWithoutADrawingAreDrawnAsTwoTraysFeederAndDuplex)
{
    struct Case
    {
        PrinterConfiguration read;
        PrinterConfiguration drawn;
    };
    // Only {1,1,0}, {1,1,1} and {2,1,0} are drawn as read here. The empty configuration, a missing
    // feeder and a third tray are all drawn as {2,1,1}.
    const Case cases[] = {
        {{0, 0, 0}, {2, 1, 1}}, {{1, 1, 0}, {1, 1, 0}}, {{1, 1, 1}, {1, 1, 1}},
        {{2, 1, 0}, {2, 1, 0}}, {{1, 0, 0}, {2, 1, 1}}, {{3, 1, 0}, {2, 1, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawnConfiguration(c.read), c.drawn)
            << int(c.read.tray) << int(c.read.feeder) << int(c.read.option);

    // A printer without configuration items: the body 25 from the top and the second tray.
    PictureFacts facts;
    facts.statusCode = 35;
    facts.configuration = printerConfigurationOf(nullptr, nullptr);
    // Background at the origin, body at (35, 25), and the second tray 55 pixels lower at (35, 80).
    const std::vector<PlacedBitmap> expected = {
        {10200, {0, 0}}, {10001, {35, 25}}, {10002, {35, 80}}};
    EXPECT_EQ(composeStatusPicture(facts), expected);
    // Tray 1 alone: 30 from the top, no second tray.
    facts.configuration = kTrayOne;
    EXPECT_EQ(composeStatusPicture(facts),
              (std::vector<PlacedBitmap>{{10200, {0, 0}}, {10001, {35, 30}}}));
}

// The overlays after the background and the printer's own bitmaps.
std::vector<PlacedBitmap> overlaysOf(const PictureFacts &facts)
{
    // Keeps only the overlays, still in the order composeStatusPicture placed them.
    std::vector<PlacedBitmap> placed = composeStatusPicture(facts);
    std::erase_if(placed, [](const PlacedBitmap &p) {
        return p.id == kPictureBackgroundBitmap || p.id == kPrinterBodyBitmap ||
               p.id == kSecondTrayBitmap;
    });
    return placed;
}

struct PictureCase
{
    const char *what;
    PictureFacts facts;
    std::vector<PlacedBitmap> overlays;
};

// Sets only the status code and the configuration. Every other field keeps its PictureFacts
// default.
PictureFacts factsFor(int code, PrinterConfiguration configuration)
{
    PictureFacts facts;
    facts.statusCode = code;
    facts.configuration = configuration;
    return facts;
}

// Status code 8 on two trays with the cover item set. The jam, consumables and paper helpers
// follow the same pattern for their own codes and items.
PictureFacts cover(std::optional<std::uint32_t> value)
{
    PictureFacts facts = factsFor(8, kTwoTrays);
    facts.coverOpen = value;
    return facts;
}

PictureFacts jam(std::optional<std::uint32_t> value, PrinterConfiguration configuration = kTwoTrays)
{
    PictureFacts facts = factsFor(14, configuration);
    facts.paperJam = value;
    return facts;
}

PictureFacts consumables(int code, std::uint32_t supplies, std::uint32_t periodic)
{
    PictureFacts facts = factsFor(code, kTwoTrays);
    facts.supplies = supplies;
    facts.periodicChange = periodic;
    return facts;
}

PictureFacts paper(int code, std::optional<std::uint16_t> source,
                   PrinterConfiguration configuration = kTwoTrays)
{
    PictureFacts facts = factsFor(code, configuration);
    facts.paperSource = source;
    return facts;
}

TEST(StatusPictureTest, OverlaysByStatusAndErrorItems)
{
    // With two trays G is 25: an overlay at (x, y) lands at (x + 35, y + 25).
    const std::vector<PlacedBitmap> genericCover = {
        {10221, {50, 33}}, {10223, {99, 44}}, {10204, {114, 62}}};
    const std::vector<PlacedBitmap> genericJam = {{10255, {102, 32}}};
    // Only a single known cover bit (0x1 front, 0x2 side) gets its own picture. No value, zero,
    // several bits or any unknown bit all fall to the generic cover, and jams work the same way. A
    // jam or an empty source in a tray the configuration lacks draws nothing. With tray 1 alone,
    // the tray 1 or 2 jam (0x8020) is drawn at tray 1.
    const PictureCase cases[] = {
        {"front cover", cover(0x1), {{10221, {50, 33}}, {10204, {103, 53}}}},
        {"side cover", cover(0x2), {{10222, {105, 45}}, {10205, {104, 75}}}},
        {"both covers: the generic one", cover(0x3), genericCover},
        {"cover unread", cover(std::nullopt), genericCover},
        {"cover 0", cover(0), genericCover},
        {"cover all bits", cover(0xFFFFFFFF), genericCover},
        {"cover unknown bit only", cover(0x80000000), genericCover},
        {"cover front and unknown", cover(0x80000001), genericCover},
        {"cover of no row", cover(0x100), genericCover},
        {"jam in the fuser", jam(0x8), {{10226, {49, 32}}, {10255, {87, 26}}}},
        {"jam in tray 2", jam(0x4), {{10225, {63, 85}}, {10256, {74, 61}}}},
        {"jam in tray 2 without tray 2", jam(0x4, kTrayOne), {}},
        {"jam in tray 1 or 2, tray 1 alone",
         jam(0x8020, kTrayOne),
         {{10224, {70, 82}}, {10256, {75, 56}}}},
        {"jam in the SSF", jam(0x40), {{10254, {78, 82}}}},
        {"jam in two places", jam(0x3), genericJam},
        {"jam unread", jam(std::nullopt), genericJam},
        {"toner missing", consumables(10, 0x01000000, 0), {{10231, {107, 66}}, {10201, {92, 53}}}},
        {"PHD unit missing", consumables(10, 0, 0x1), {{10233, {107, 66}}, {10201, {92, 53}}}},
        {"fuser missing", consumables(10, 0, 0x100), {{10301, {100, 53}}}},
        {"belt unsupported", consumables(11, 0, 0x070000), {{10232, {107, 66}}, {10203, {95, 43}}}},
        {"toner and drum replace now",
         consumables(15, 0x2, 0x2),
         {{10234, {107, 24}}, {10203, {87, 43}}}},
        {"toner at end of life",
         consumables(15, 0x08000000, 0),
         {{10231, {107, 66}}, {10203, {95, 43}}}},
        {"nothing matches", consumables(32, 0, 0), {{10234, {107, 24}}, {10203, {87, 43}}}},
        {"no paper in the SSF", paper(24, 2001), {{10253, {89, 84}}}},
        {"no paper in tray 1",
         paper(24, 1),
         {{10224, {70, 77}}, {10252, {93, 55}}, {10202, {85, 70}}}},
        {"no paper in tray 2 without tray 2", paper(24, 2, kTrayOne), {}},
        {"no paper, source unknown", paper(24, 0xFFFF), {{10251, {94, 50}}, {10202, {83, 60}}}},
        {"paper not in the SSF", paper(17, 2001), {{10251, {77, 82}}, {10203, {109, 65}}}},
        {"paper not in a source unread",
         paper(18, std::nullopt),
         {{10252, {95, 50}}, {10203, {92, 67}}}},
        {"printer error", factsFor(7, kTwoTrays), {{10301, {100, 53}}}},
        {"offline", factsFor(25, kTwoTrays), {{10302, {100, 53}}}},
        {"ribbons on the PHD unit",
         factsFor(12, kTwoTrays),
         {{10233, {107, 66}}, {10203, {95, 43}}}},
        {"ready", factsFor(35, kTwoTrays), {}},
        {"printing", factsFor(28, kTwoTrays), {}},
    };
    for (const PictureCase &c : cases)
        EXPECT_EQ(overlaysOf(c.facts), c.overlays) << c.what;
}

TEST(StatusPictureTest, ConsumablesKeys)
{
    struct Case
    {
        int code;
        std::uint32_t supplies;
        std::uint32_t periodic;
        int key;
    };
    // Flags for one kind of part give that part's key, from 1 to 4. Flags spanning kinds, as in
    // {10, 0x100, 0x100} or {10, 0, 0x010001}, give 5. No flags at all, as in {32, 0, 0}, also
    // give 5.
    const Case cases[] = {
        {10, 0x00000100, 0, 1},
        {10, 0x00000100, 0x000100, 5},
        {10, 0, 0x000001, 2},
        {10, 0, 0x010001, 5},
        {11, 0, 0x000700, 3},
        {11, 0, 0x070700, 5},
        {16, 0, 0x090000, 4},
        {15, 0x00080000, 0, 1},
        {15, 0x00000008, 0x000002, 5},
        {31, 0x03000000, 0, 1},
        {32, 0x0A, 0, 1},
        {32, 0, 0, 5},
        {31, 0, 0x0A0A0A, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(consumablesKey(c.code, c.supplies, c.periodic), c.key)
            << c.code << " " << std::hex << c.supplies << " " << c.periodic;
}

TEST(StatusPictureTest, TheStatusCodeTableCarriesTheCodesOwnOverlays)
{
    const auto &table = statusCodeTable();
    // Each of these codes carries exactly one overlay in its table row, always bitmap 10302 at
    // (65, 28).
    for (int code : {1, 2, 3, 5, 6, 9, 13, 19, 20, 21, 22, 23, 25, 26, 29, 33, 37}) {
        ASSERT_EQ(table[static_cast<std::size_t>(code)].overlayCount, 1) << code;
        const auto *overlay =
            static_cast<const VnswPictureOverlay *>(table[static_cast<std::size_t>(code)].overlays);
        EXPECT_EQ(overlay->bitmapId, 10302) << code;
        EXPECT_EQ(overlay->x, 65);
        EXPECT_EQ(overlay->y, 28);
    }
    // Code 7 carries 10301 instead, and code 12 carries two overlays.
    EXPECT_EQ(static_cast<const VnswPictureOverlay *>(table[7].overlays)->bitmapId, 10301);
    EXPECT_EQ(table[12].overlayCount, 2);
    // These rows carry no overlays. Where such codes get a picture at all, it comes from the
    // facts, as in the overlay cases above.
    for (int code : {0, 4, 8, 10, 14, 17, 24, 27, 28, 30, 34, 35, 36}) {
        EXPECT_EQ(table[static_cast<std::size_t>(code)].overlayCount, 0) << code;
        EXPECT_EQ(table[static_cast<std::size_t>(code)].overlays, nullptr) << code;
    }
}

// Every bitmap the picture can place exists at its size, with its twin.
TEST(StatusPictureTest, EveryOverlayBitmapIsDrawn)
{
    const struct
    {
        int id;
        QSize size;
    } bitmaps[] = {
        {10201, {19, 18}}, {10202, {16, 20}}, {10203, {23, 22}}, {10204, {19, 19}},
        {10205, {17, 16}}, {10221, {85, 78}}, {10222, {9, 29}},  {10223, {15, 30}},
        {10224, {55, 29}}, {10225, {66, 33}}, {10226, {86, 79}}, {10227, {85, 79}},
        {10231, {28, 28}}, {10232, {28, 28}}, {10233, {28, 28}}, {10234, {28, 86}},
        {10251, {40, 16}}, {10252, {40, 20}}, {10253, {43, 23}}, {10254, {39, 21}},
        {10255, {25, 41}}, {10256, {37, 39}}, {10301, {24, 23}}, {10302, {24, 22}},
    };
    for (const auto &b : bitmaps) {
        EXPECT_EQ(statusWindowBitmap(b.id).size(), b.size) << b.id;
        // An overlay's twin sits at id + kTwinOffset and must have the same size as the overlay.
        EXPECT_EQ(statusWindowBitmap(b.id + kTwinOffset).size(), b.size) << b.id;
    }
}

class StatusPictureViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::ensureApplication(); }

    // colours -1 renders in full colour, and a count such as 256 renders as on a palette display.
    // Converting to RGB32 makes every pixel opaque, so pixels compare directly.
    QImage render(const PictureFacts &facts, int colours = -1)
    {
        StatusPictureView view(nullptr, m_palette, [facts] { return facts; });
        return view.render(colours).convertToFormat(QImage::Format_RGB32);
    }

    // Every render within one test shares this palette. Each test gets a fresh fixture, so the
    // palette starts unrealized.
    BitmapPalette m_palette;
};

bool hasMagenta(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF)
                return true;
    return false;
}

TEST_F(StatusPictureViewTest, ComposedPictureByPixels)
{
    const QImage ready = render(factsFor(35, kTwoTrays));
    ASSERT_EQ(ready.size(), QSize(170, 124));
    // Transparency: the key colour never reaches the screen, and the background's corner shows.
    EXPECT_FALSE(hasMagenta(ready));
    const QImage background = statusWindowBitmap(kPictureBackgroundBitmap);
    // Both sides are forced opaque, because the background bitmap may carry alpha while the
    // rendered image does not.
    EXPECT_EQ(ready.pixel(5, 60) | 0xFF000000u, background.pixel(5, 60) | 0xFF000000u);

    // Both covers open: the generic picture, whose pointer stands right of the open door.
    const QImage covers = render(cover(0x3));
    EXPECT_FALSE(hasMagenta(covers));
    // The middle of the 19 × 19 pointer, which the generic cover picture places at (114, 62).
    const QPoint genericPointer(114 + 9, 62 + 9);
    EXPECT_NE(covers.pixel(genericPointer), ready.pixel(genericPointer));
    // Only the side cover: nothing at the generic picture's place, the side cover drawn.
    const QImage side = render(cover(0x2));
    EXPECT_EQ(side.pixel(genericPointer), ready.pixel(genericPointer));
    // A point inside the 9 × 29 side cover bitmap placed at (105, 45).
    const QPoint sideCover(105 + 4, 45 + 14);
    EXPECT_NE(side.pixel(sideCover), ready.pixel(sideCover));

    // Tray 1 alone leaves the second tray's place (here its foot) to the background.
    const QImage trayOne = render(factsFor(35, kTrayOne));
    // A point inside the second tray drawn at (35, 80).
    const QPoint secondTray(35 + 13, 80 + 28);
    EXPECT_NE(ready.pixel(secondTray), background.pixel(secondTray) | 0xFF000000u);
    EXPECT_EQ(trayOne.pixel(secondTray), background.pixel(secondTray) | 0xFF000000u);
}

TEST_F(StatusPictureViewTest, PaletteDisplayDrawsTwinsThroughOnePalette)
{
    // The first twin drawn is the background's: its colours become the window's palette.
    EXPECT_FALSE(m_palette.isRealized());
    const QImage picture = render(cover(0x3), 256);
    ASSERT_TRUE(m_palette.isRealized());
    // The background is drawn first, so the palette holds exactly its twin's colours.
    EXPECT_EQ(m_palette.colours(), statusWindowTwinColours(15200));
    EXPECT_FALSE(hasMagenta(picture));
    // Every colour drawn comes from that palette.
    QSet<QRgb> allowed;
    for (QRgb colour : m_palette.colours())
        allowed.insert(colour | 0xFF000000u);
    // (The background's rounded corners let the window show through.)
    for (int y = 4; y < picture.height() - 4; ++y)
        for (int x = 4; x < picture.width() - 4; ++x)
            ASSERT_TRUE(allowed.contains(picture.pixel(x, y))) << x << "," << y;
    // A later gauge is matched to it too; the background is twin 15200 itself. The twins share
    // one palette, so the gauge loses nothing: it is twin 15111 as drawn.
    const QImage gauge = m_palette.bitmap(10111, 256);
    // Once the palette is realized, bitmap() with a colour count returns the twin of the id asked
    // for. So 10200 gives 15200, and 10111 gives 15111.
    EXPECT_EQ(m_palette.bitmap(10200, 256), statusWindowBitmap(15200));
    EXPECT_EQ(gauge, statusWindowBitmap(15111));
    for (int y = 0; y < gauge.height(); ++y)
        for (int x = 0; x < gauge.width(); ++x)
            ASSERT_TRUE(qAlpha(gauge.pixel(x, y)) == 0 ||
                        allowed.contains(gauge.pixel(x, y) | 0xFF000000u))
                << x << "," << y;
    // A new display makes a new palette; a full-colour display draws the bitmaps themselves.
    m_palette.drop();
    EXPECT_FALSE(m_palette.isRealized());
    EXPECT_EQ(m_palette.bitmap(10111, -1), statusWindowBitmap(10111));
    EXPECT_FALSE(m_palette.isRealized());
    m_palette.bitmap(10131, 16);
    EXPECT_EQ(m_palette.colours(), statusWindowTwinColours(15131));
}

TEST_F(StatusPictureViewTest, NamedAfterThePrinterAndDescribedByItsStatus)
{
    PictureFacts facts = cover(0x1);
    StatusPictureView view(nullptr, m_palette, [facts] { return facts; });
    // The printer name becomes the accessible name. The status text becomes the description, with
    // its line break turned into a space.
    view.describe(QStringLiteral("Office C210"),
                  QStringLiteral("The Front Cover is open.\n077-300"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Office C210"));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("The Front Cover is open. 077-300"));
}

// With VN_STATWIN_TOUR_DIR set: sheets of the status picture in many states, in full colour
// and on a palette display, and of every gauge (statwin-pictures*.png, statwin-gauges.png).
TEST_F(StatusPictureViewTest, TourSheets)
{
    const QString folder = qEnvironmentVariable("VN_STATWIN_TOUR_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VN_STATWIN_TOUR_DIR not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::pair<const char *, PictureFacts> states[] = {
        {"ready, no configuration", factsFor(35, {})},
        {"ready, tray 1 alone", factsFor(35, kTrayOne)},
        {"front cover open", cover(0x1)},
        {"side cover open", cover(0x2)},
        {"both covers (generic)", cover(0x3)},
        {"jam: fuser", jam(0x8)},
        {"jam: belt", jam(0x1)},
        {"jam: tray 1", jam(0x2)},
        {"jam: tray 2", jam(0x4)},
        {"jam: tray 1 or 2", jam(0x8020)},
        {"jam: SSF", jam(0x10)},
        {"jam: unknown", jam(0x80000000)},
        {"toner missing", consumables(10, 0x01000000, 0)},
        {"PHD unit missing", consumables(10, 0, 0x1)},
        {"belt unsupported", consumables(11, 0, 0x070000)},
        {"toner empty", consumables(15, 0x02000000, 0)},
        {"several parts", consumables(15, 0x2, 0x2)},
        {"no paper: tray 1", paper(24, 1)},
        {"no paper: tray 2", paper(24, 2)},
        {"no paper: SSF", paper(24, 2001)},
        {"wrong paper: tray 1", paper(17, 1)},
        {"wrong paper: SSF", paper(17, 2001)},
        {"printer error", factsFor(7, kTwoTrays)},
        {"offline", factsFor(25, kTwoTrays)},
    };
    constexpr int kColumns = 4;
    constexpr int kCell = 190;
    constexpr int kCellHeight = 150;
    for (const int colours : {-1, 256}) {
        // 24 states in 4 columns make 6 rows of 190 × 150 cells, so the sheet is 760 × 900.
        const int rows = (static_cast<int>(std::size(states)) + kColumns - 1) / kColumns;
        QImage sheet(kColumns * kCell, rows * kCellHeight, QImage::Format_RGB32);
        sheet.fill(QColor(240, 240, 240));
        QPainter painter(&sheet);
        // A new palette for each pass, so each pass starts from an unrealized palette.
        BitmapPalette palette;
        int i = 0;
        for (const auto &[name, facts] : states) {
            // Each picture sits 10 pixels in and 4 down within its cell, and its name is drawn 126
            // pixels below that.
            const QPoint cell((i % kColumns) * kCell + 10, (i / kColumns) * kCellHeight + 4);
            const PictureFacts shown = facts;
            StatusPictureView view(nullptr, palette, [shown] { return shown; });
            painter.drawImage(cell, view.render(colours));
            painter.drawText(QRect(cell + QPoint(0, 126), QSize(kCell - 10, 18)), Qt::AlignLeft,
                             QString::fromLatin1(name));
            ++i;
        }
        painter.end();
        // Twice as large, pixel for pixel, for looking at.
        sheet = sheet.scaled(sheet.size() * 2);
        const QString path =
            QDir(folder).filePath(colours == -1 ? QStringLiteral("statwin-pictures.png")
                                                : QStringLiteral("statwin-pictures-256.png"));
        EXPECT_TRUE(sheet.save(path)) << path.toStdString();
    }
    // Gauges: each colour from full to empty, then unknown; the twins below.
    QImage gauges(12 * 40 + 10, 2 * 4 * 66 + 10, QImage::Format_RGB32);
    gauges.fill(QColor(240, 240, 240));
    QPainter painter(&gauges);
    BitmapPalette palette;
    // -1 asks for the unknown gauge.
    const int levels[] = {95, 85, 75, 65, 55, 45, 35, 25, 15, 5, 0, -1};
    for (int twin = 0; twin < 2; ++twin)
        for (int colour = 0; colour < 4; ++colour)
            for (int step = 0; step < 12; ++step)
                painter.drawImage(
                    QPoint(5 + step * 40, 5 + (twin * 4 + colour) * 66),
                    palette.bitmap(tonerGaugeBitmap(static_cast<GaugeColour>(colour), levels[step]),
                                   twin ? 256 : -1));
    painter.end();
    gauges = gauges.scaled(gauges.size() * 2);
    EXPECT_TRUE(gauges.save(QDir(folder).filePath(QStringLiteral("statwin-gauges.png"))));
}

// The window, loaded through its exports, draws the picture and the gauges from its items.
class StatusPictureWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        test::useTestSpooler();
        test::ensureApplication();
    }

    void SetUp() override
    {
        m_host = std::make_unique<test::StatusWindowHost>();
        ASSERT_TRUE(m_host->loaded());
        // Each test starts from a ready printer, then sets the items it needs before calling
        // start().
        m_host->setReadyPrinter();
    }

    void TearDown() override
    {
        // Only a window that start() created is destroyed, and destroy must report 0.
        if (m_pair.mainWindow) {
            EXPECT_EQ(m_host->destroy(m_pair.mainWindow), 0);
        }
        // Deferred deletes are flushed, so the window's widgets are gone before the host is
        // released.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    QWidget *start()
    {
        std::uint32_t error = 99;
        EXPECT_EQ(m_host->initialize("Office C210", &m_pair, nullptr, nullptr, &error), 0);
        EXPECT_EQ(m_host->display(m_pair.mainWindow, 1), 0);
        // The main window handle is used directly as a QWidget pointer.
        return reinterpret_cast<QWidget *>(m_pair.mainWindow);
    }

    static QWidget *picture(QWidget *window)
    {
        // The picture view is found by its vnStatusPicture property rather than by its type.
        for (QWidget *child : window->findChildren<QWidget *>())
            if (child->property("vnStatusPicture").toBool())
                return child;
        return nullptr;
    }

    static QImage shown(QWidget *widget)
    {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<test::StatusWindowHost> m_host;
    VnswWindowPair m_pair{};
};

TEST_F(StatusPictureWindowTest, CoverPictureFollowsTheCoverItemOnAPrinterWithoutConfiguration)
{
    // 0x8000 in the third status word picks code 8, the cover-open row, as in the choice cases.
    // The error item supplies 077-300, and cover value 3 gives the generic picture.
    m_host->setStatusWords(0, 0, 0x8000, 0);
    m_host->setWord("ErrHWError", (77u << 16) | 300u);
    m_host->setWord("ErrCoverOpen", 3);
    QWidget *window = start();
    ASSERT_TRUE(window->isVisible());
    QWidget *view = picture(window);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->size(), QSize(170, 124));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Office C210"));
    EXPECT_TRUE(
        view->accessibleDescription().startsWith(QStringLiteral("The Front Cover is open.")))
        << view->accessibleDescription().toStdString();

    // The scripted printer has no configuration items: drawn with tray 2.
    const QImage generic = shown(view);
    const QImage background = statusWindowBitmap(kPictureBackgroundBitmap);
    const QPoint secondTrayFoot(35 + 13, 80 + 28);
    EXPECT_NE(generic.pixel(secondTrayFoot), background.pixel(secondTrayFoot) | 0xFF000000u);
    const QPoint genericPointer(114 + 9, 62 + 9);
    EXPECT_NE(generic.pixel(genericPointer), background.pixel(genericPointer) | 0xFF000000u);

    // The side cover alone: redrawn when the item changes.
    m_host->setWord("ErrCoverOpen", 2);
    // The window redraws after notify. waitFor polls until the pointer's place shows the
    // background again.
    ASSERT_TRUE(m_host->notify("ErrCoverOpen"));
    EXPECT_TRUE(test::waitFor([&] {
        return shown(view).pixel(genericPointer) ==
               (background.pixel(genericPointer) | 0xFF000000u);
    }));

    // The printer reports tray 1 alone: redrawn without the second tray.
    const std::vector<char> trayOne = bins({{1, 1}, {2001, 1}});
    const std::vector<char> noOptions = options({});
    m_host->setItem("PrinterBinConfig", std::string(trayOne.begin(), trayOne.end()));
    m_host->setItem("PrinterOptConfig", std::string(noOptions.begin(), noOptions.end()));
    // Both items are set before either is notified, so the redraw sees the whole configuration.
    // Bins with tray 1 and the SSF plus empty options give {1,1,0}.
    ASSERT_TRUE(m_host->notify("PrinterOptConfig"));
    ASSERT_TRUE(m_host->notify("PrinterBinConfig"));
    EXPECT_TRUE(test::waitFor([&] {
        return shown(view).pixel(secondTrayFoot) ==
               (background.pixel(secondTrayFoot) | 0xFF000000u);
    }));
}

TEST_F(StatusPictureWindowTest, GaugesOnBothTabsFollowTonerRemain)
{
    m_host->setWord("TonerRemain", 0x5F0A3200);
    QWidget *window = start();
    std::vector<QPushButton *> blacks;
    for (QWidget *child : window->findChildren<QWidget *>())
        if (child->property("vnDialogId").toInt() == 153 ||
            child->property("vnDialogId").toInt() == 157)
            blacks.push_back(dialogItem<QPushButton>(child, 203));
    ASSERT_EQ(blacks.size(), 2u);
    for (QPushButton *black : blacks) {
        ASSERT_NE(black, nullptr);
        EXPECT_EQ(black->accessibleName(), QStringLiteral("Black"));
        EXPECT_EQ(black->accessibleDescription(), QStringLiteral("95%"));
    }
    // Only TonerRemain changes. After its notify, both buttons must read Unknown.
    m_host->setWord("TonerRemain", 0xFF0A3200);
    ASSERT_TRUE(m_host->notify("TonerRemain"));
    EXPECT_TRUE(test::waitFor([&] {
        return blacks[0]->accessibleDescription() == QStringLiteral("Unknown") &&
               blacks[1]->accessibleDescription() == QStringLiteral("Unknown");
    })) << blacks[0]->accessibleDescription().toStdString();
}

} // namespace
} // namespace vn::statwin
