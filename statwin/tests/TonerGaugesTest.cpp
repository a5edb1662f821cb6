/*
 * Tests the toner gauge helpers and the gauge panel. The free functions are checked on their own:
 * which bitmap a colour and level select, how one packed 32-bit remain value splits into four
 * levels, and how a level becomes text for a language id. The fixture builds dialog 153 with
 * language 1036 and puts a TonerGauges over it. Each panel test then feeds remain values through
 * setTonerRemain and reads back what screen readers and the drawn buttons show.
 */
#include "statwin/TonerGauges.h"

#include "resources/LanguageResources.h"
#include "statwin/BitmapPalette.h"
#include "statwin/pictures/StatusWindowPictures.h"
#include "statwin/resources/StatusWindowResources.h"
#include "statwin/tests/StatusWindowHost.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

using C = GaugeColour;

TEST(TonerGaugesTest, BitmapByLevel)
{
    struct Case
    {
        GaugeColour colour;
        int level;
        int bitmap;
    };
    // The expected ids form one band of 11 bitmaps for each colour, 20 ids apart. Within a band,
    // levels 91 to 100 give the first bitmap, each lower ten gives the next one, 1 to 10 give the
    // tenth, and 0 gives the eleventh. For example, Yellow 21 is 10171 + 7. Any level below 0 or
    // above 100 gives 10191, whatever the colour.
    const Case cases[] = {
        {C::Black, 100, 10111},   {C::Black, 95, 10111},   {C::Black, 91, 10111},
        {C::Black, 90, 10112},    {C::Black, 11, 10119},   {C::Black, 10, 10120},
        {C::Black, 1, 10120},     {C::Black, 0, 10121},    {C::Cyan, 95, 10131},
        {C::Cyan, 0, 10141},      {C::Magenta, 50, 10156}, {C::Magenta, 0, 10161},
        {C::Yellow, 95, 10171},   {C::Yellow, 21, 10178},  {C::Yellow, 0, 10181},
        {C::Black, 101, 10191},   {C::Cyan, 127, 10191},   {C::Magenta, -1, 10191},
        {C::Yellow, -128, 10191},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tonerGaugeBitmap(c.colour, c.level), c.bitmap)
            << static_cast<int>(c.colour) << " at " << c.level;
}

TEST(TonerGaugesTest, LevelBytesOfTonerRemain)
{
    // Black is the most significant byte, Yellow the least; 0xFF reads as a negative level.
    const std::uint32_t remain = 0x5F0A32FF;
    EXPECT_EQ(tonerLevel(remain, C::Black), 95);
    EXPECT_EQ(tonerLevel(remain, C::Cyan), 10);
    EXPECT_EQ(tonerLevel(remain, C::Magenta), 50);
    EXPECT_EQ(tonerLevel(remain, C::Yellow), -1);
    EXPECT_EQ(tonerGaugeBitmap(C::Yellow, tonerLevel(remain, C::Yellow)), kUnknownLevelBitmap);
}

TEST(TonerGaugesTest, LevelTextInTheWindowsLanguage)
{
    const QString unknown = QStringLiteral("Unknown");
    // Ids 1033 and 1040 expect no space before the sign; 1036 and 1049 expect a no-break space.
    EXPECT_EQ(tonerLevelText(95, 1033, unknown), QStringLiteral("95%"));
    EXPECT_EQ(tonerLevelText(0, 1040, unknown), QStringLiteral("0%"));
    EXPECT_EQ(tonerLevelText(95, 1036, unknown), QStringLiteral("95\u00A0%"));
    EXPECT_EQ(tonerLevelText(4, 1049, unknown), QStringLiteral("4\u00A0%"));
    // Levels outside 0 to 100 give the caller's unknown text, not a percentage.
    EXPECT_EQ(tonerLevelText(-1, 1031, unknown), unknown);
    EXPECT_EQ(tonerLevelText(101, 1033, unknown), unknown);
}

class TonerGaugesPanelTest : public ::testing::Test
{
protected:
    // Widgets need an application object, so one is created once for the whole suite.
    static void SetUpTestSuite() { test::ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(DialogBuilder::build(&m_panel, m_resources, 153));
        m_gauges =
            std::make_unique<TonerGauges>(&m_panel, m_palette, m_resources.Language(),
                                          [this](unsigned id) { return m_resources.Text(id); });
    }

    // Members are destroyed in reverse order, so m_gauges goes before the panel and the resources
    // it was given.
    LanguageResources m_resources{statusWindowResources(), 1036};
    QWidget m_panel;
    BitmapPalette m_palette;
    std::unique_ptr<TonerGauges> m_gauges;
};

TEST_F(TonerGaugesPanelTest, EachGaugeIsNamedByItsTonerAndReadAsItsLevel)
{
    // This packs Black 95, Cyan 0, Magenta 10 and Yellow 0xFF (-1).
    m_gauges->setTonerRemain(0x5F000AFF);
    const struct
    {
        GaugeColour colour;
        int label;
        QVariant value;
        QString description;
    } cases[] = {
        {C::Black, 207, 95, QStringLiteral("95\u00A0%")},
        {C::Cyan, 208, 0, QStringLiteral("0\u00A0%")},
        {C::Magenta, 209, 10, QStringLiteral("10\u00A0%")},
        {C::Yellow, 210, -1, m_resources.Text(1201)},
    };
    for (const auto &c : cases) {
        QPushButton *gauge = m_gauges->gauge(c.colour);
        ASSERT_NE(gauge, nullptr);
        // The gauge control id is 203 plus the colour's enum value, so the gauges are the dialog's
        // own buttons.
        EXPECT_EQ(gauge, dialogItem<QPushButton>(&m_panel, 203 + static_cast<int>(c.colour)));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(gauge);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
        // Each gauge's accessible name is the text of its label in the dialog.
        EXPECT_EQ(accessible->text(QAccessible::Name),
                  dialogItem<QLabel>(&m_panel, c.label)->text());
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(accessible->text(QAccessible::Description), c.description);
        QAccessibleValueInterface *value = accessible->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue(), c.value);
        EXPECT_EQ(value->maximumValue(), 100);
    }
    // New levels rename the gauges.
    m_gauges->setTonerRemain(0x04000000);
    // 0x04000000 gives Black 4, and its description follows at once.
    EXPECT_EQ(m_gauges->gauge(C::Black)->accessibleDescription(), QStringLiteral("4\u00A0%"));
}

TEST_F(TonerGaugesPanelTest, GaugeDrawsItsBitmapBelowTheTopWithThePanelAroundIt)
{
    // The levels 95, 0 and -1 pick the first, the eleventh and the unknown bitmap.
    for (const auto &[remain, bitmap] :
         {std::pair{0x5F000000u, 10111}, std::pair{0x00000000u, 10121},
          std::pair{0xFF000000u, 10191}}) {
        m_gauges->setTonerRemain(remain);
        QPushButton *black = m_gauges->gauge(C::Black);
        // The bitmap is drawn 15 pixels below the top, so the button must be at least that plus 58
        // rows tall.
        ASSERT_GE(black->height(), 15 + 58);
        const QImage shown = black->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = statusWindowBitmap(bitmap).convertToFormat(QImage::Format_RGB32);
        // Each sample point is moved down 15 pixels in the grab to meet the same point in the
        // bitmap.
        for (const QPoint at : {QPoint(16, 40), QPoint(16, 10), QPoint(10, 50)})
            EXPECT_EQ(shown.pixel(at + QPoint(0, 15)), expected.pixel(at))
                << std::hex << remain << " at " << at.x() << "," << at.y();
        // Around the cartridge the panel shows, never the key colour.
        const QRgb corner = shown.pixel(1, 16);
        EXPECT_NE(corner & 0xFFFFFF, 0xFF00FFu);
        // A point below the cartridge and one above the bitmap must match the panel corner.
        EXPECT_EQ(shown.pixel(30, 15 + 55), corner);
        EXPECT_EQ(shown.pixel(1, 2), corner) << "above the gauge";
    }
}

} // namespace
} // namespace vn::statwin
