// The Tray Settings page against a simulated printer behind the real status monitor, in the main
// window as start-up builds it: long-edge sizes, the custom size in the printer's unit, and the
// commands the printer receives and stores.

#include "resources/LanguageResources.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pages/settings/TraySettingsPage.h"
#include "toolbox/testsupport/PageE2e.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

const QByteArray kScenario = R"({
  "device": {"serviceTag": "7XK2Q4J"},
  "options": ["TRAY2"],
  "settings": {"INTRAY1SIZE": "MONARCH", "IWAINTRAY1DIRECTION": "LEF", "IWALENGTHUNIT": "INCH",
               "IWAINTRAY1SIZE_HEIGHT": "6600", "IWAINTRAY1SIZE_WIDTH": "2480"}
})";

class TraySettingsE2eTest : public test::SettingsPageE2e
{
protected:
    void SetUp() override { openPage(kScenario, TraySettingsPage::kPageId); }

    QComboBox *box(int id) const { return page()->control<QComboBox>(id); }
    void choose(int id, const QString &value)
    {
        int index = box(id)->findData(value, kValueListRole);
        if (index < 0)
            index = box(id)->findText(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box(id)->setCurrentIndex(index);
        Q_EMIT box(id)->activated(index);
    }
    // Sets a printer setting and reads the page again until `shown` holds.
    bool printerSets(const QString &name, const QString &value, const std::function<bool()> &shown)
    {
        return world.printer().control(u"set "_s + name + u' ' + value) && requery(shown);
    }
};

TEST_F(TraySettingsE2eTest, LongEdgeSizesAreShownAndSentAsSizeAndDirection)
{
    EXPECT_EQ(box(TraySettingsPage::kTray1Size)->currentText(), text(5603)); // "Monarch LEF"
    EXPECT_FALSE(page()->control(TraySettingsPage::kHeight)->isEnabled());

    struct Case
    {
        QString choice;
        QByteArray sent;
        QString size, direction; // stored by the printer afterwards
    };
    const Case cases[] = {
        // Unchanged, a long-edge size goes again with every apply (the pop-up changed).
        {u"MONARCH_LEF"_s,
         "@PJL DEFAULT INTRAY1SIZE=MONARCH\r\n@PJL DEFAULT IWAINTRAY1DIRECTION=LEF\r\n",
         u"MONARCH"_s, u"LEF"_s},
        {u"DL_LEF"_s, "@PJL DEFAULT INTRAY1SIZE=DL\r\n@PJL DEFAULT IWAINTRAY1DIRECTION=LEF\r\n",
         u"DL"_s, u"LEF"_s},
        {u"DL"_s, "@PJL DEFAULT INTRAY1SIZE=DL\r\n@PJL DEFAULT IWAINTRAY1DIRECTION=SEF\r\n",
         u"DL"_s, u"SEF"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        choose(TraySettingsPage::kTray1Size, c.choice);
        page()->control<QAbstractButton>(2633)->click();
        press(kApplyButton);
        EXPECT_TRUE(printerReceived(c.sent));
        EXPECT_EQ(printerSetting(u"INTRAY1SIZE"_s), c.size);
        EXPECT_EQ(printerSetting(u"IWAINTRAY1DIRECTION"_s), c.direction);
        EXPECT_EQ(box(TraySettingsPage::kTray1Size)->currentData(kValueListRole).toString(),
                  c.choice);
        EXPECT_TRUE(boxes().empty());
    }
}

TEST_F(TraySettingsE2eTest, TheCustomSizeShowsInThePrintersUnitAndIsSentInItsUnits)
{
    struct Case
    {
        const char *unit;
        QString height, width; // 6600 and 2480 printer units as shown
        unsigned unitText;
    };
    const Case cases[] = {
        {"INCH", u"11.0"_s, u"4.1"_s, 5404},
        {"MILLIMETER", u"279"_s, u"105"_s, 5405},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_TRUE(printerSets(u"IWALENGTHUNIT"_s, QLatin1String(c.unit), [&] {
            return box(TraySettingsPage::kHeight)->currentText() == c.height;
        }));
        EXPECT_EQ(box(TraySettingsPage::kWidth)->currentText(), c.width);
        EXPECT_EQ(page()->control(2604)->property("text").toString(), text(c.unitText));
        EXPECT_EQ(page()->control(2606)->property("text").toString(), text(c.unitText));
    }

    // Custom Size in millimetres: the size, its direction and the changed height go; the width
    // read back as it was shown is not sent.
    choose(TraySettingsPage::kTray1Size, u"UNIVERSAL"_s);
    EXPECT_TRUE(page()->control(TraySettingsPage::kHeight)->isEnabled());
    choose(TraySettingsPage::kHeight, u"200"_s);
    press(kApplyButton);
    EXPECT_TRUE(printerReceived("@PJL DEFAULT INTRAY1SIZE=UNIVERSAL\r\n"
                                "@PJL DEFAULT IWAINTRAY1DIRECTION=SEF\r\n"
                                "@PJL DEFAULT IWAINTRAY1SIZE_HEIGHT=4724\r\n"));
    EXPECT_FALSE(printerReceived("@PJL DEFAULT IWAINTRAY1SIZE_WIDTH"));
    EXPECT_EQ(printerSetting(u"IWAINTRAY1SIZE_HEIGHT"_s), u"4724"_s);
    EXPECT_EQ(box(TraySettingsPage::kHeight)->currentText(), u"200"_s);
    EXPECT_TRUE(boxes().empty());

    // Another size: the custom lengths are not sent, whatever they show.
    choose(TraySettingsPage::kTray1Size, u"A5"_s);
    EXPECT_FALSE(page()->control(TraySettingsPage::kHeight)->isEnabled());
    choose(TraySettingsPage::kWidth, u"150"_s);
    press(kApplyButton);
    EXPECT_TRUE(printerReceived("@PJL DEFAULT INTRAY1SIZE=A5\r\n"
                                "@PJL DEFAULT IWAINTRAY1DIRECTION=SEF\r\n"));
    EXPECT_FALSE(printerReceived("@PJL DEFAULT IWAINTRAY1SIZE_WIDTH"));
}

} // namespace
} // namespace vn
