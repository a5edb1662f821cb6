// The System Settings page against a simulated printer behind the real status monitor, in the
// main window as start-up builds it: what the page shows for the printer's answers, and the
// commands the printer receives and stores when the user applies.

#include "resources/LanguageResources.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pages/settings/SystemSettingsPage.h"
#include "toolbox/testsupport/PageE2e.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;

// The printer starts with RAM disk kind 300, two languages, the RAM disk on at 100 and RUSSIAN
// set; the timing entries set the simulated restart and warm-up times.
const QByteArray kScenario = R"({
  "device": {"serviceTag": "7XK2Q4J", "ramDiskKind": "300", "langList": "ENGLISH,RUSSIAN"},
  "options": ["TRAY2", "DUPLEX"],
  "settings": {"IWAMEMFSSW": "ON", "IWAMEMFS_SIZE": "100", "LANG": "RUSSIAN"},
  "timing": {"rebootMs": 1000, "warmupMs": 0}
})";

// Resource text by id, used to compare against what the page shows.
QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

class SystemSettingsE2eTest : public test::SettingsPageE2e
{
protected:
    // Each test opens the page on kScenario, so it starts from the values above.
    void SetUp() override { openPage(kScenario, SystemSettingsPage::kPageId); }

    QComboBox *box(int id) const { return page()->control<QComboBox>(id); }
    QStringList items(int id) const
    {
        QStringList texts;
        for (int i = 0; i < box(id)->count(); ++i)
            texts.append(box(id)->itemText(i));
        return texts;
    }
    // A choice the user makes: by the item's PJL value, or by its text for number lists.
    void choose(int id, const QString &value)
    {
        // An item without that value in kValueListRole is looked up by its text instead.
        int index = box(id)->findData(value, kValueListRole);
        if (index < 0)
            index = box(id)->findText(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box(id)->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so it is
        // emitted by hand to make the page see a user change.
        Q_EMIT box(id)->activated(index);
    }
    // True when any message box shown has text 5646, the restart prompt these tests look for.
    bool restartAsked() const
    {
        for (const QString &box : boxes()) {
            if (box == text(5646))
                return true;
        }
        return false;
    }
};

TEST_F(SystemSettingsE2eTest, TheListsFollowThePrintersRamDiskKindAndLanguages)
{
    // The language list is the printer's own, with the scenario's RUSSIAN setting selected.
    EXPECT_EQ(items(SystemSettingsPage::kLanguage), (QStringList{text(5408), text(5656)}));
    EXPECT_EQ(box(SystemSettingsPage::kLanguage)->currentText(), text(5656));

    struct Case
    {
        const char *kind;
        int items;
        bool enabled;
        QString shown;
    };
    const Case cases[] = {
        {"300", 11, true, text(5420)}, // up to 500 MB, "100MBytes" on
        {"500", 21, true, text(5420)}, // up to 1000 MB
        {"0", 6, false, text(5418)},   // none: "Disable", the list off
        {"250", 6, true, text(5420)},  // any other kind: up to 250 MB
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(world.printer().control(u"device ramDiskKind "_s + QLatin1String(c.kind)));
        // Each kind is checked only once a fresh query has brought the list to the case's size.
        ASSERT_TRUE(requery([&] { return box(SystemSettingsPage::kRamDisk)->count() == c.items; }));
        EXPECT_EQ(page()->control(SystemSettingsPage::kRamDisk)->isEnabled(), c.enabled);
        EXPECT_EQ(box(SystemSettingsPage::kRamDisk)->currentText(), c.shown);
        // The last item is 50 MB times the number of sizes: 11 items end at 500MBytes.
        EXPECT_EQ(items(SystemSettingsPage::kRamDisk).back(),
                  QString::number(50 * (c.items - 1)) + u"MBytes"_s);
    }

    ASSERT_TRUE(world.printer().control(u"device langList GERMAN,FRENCH,KLINGON"_s));
    // Three names give two items, so one of them has no entry and is left out.
    ASSERT_TRUE(requery([&] { return box(SystemSettingsPage::kLanguage)->count() == 2; }));
    EXPECT_EQ(items(SystemSettingsPage::kLanguage), (QStringList{text(5410), text(5409)}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SystemSettingsE2eTest, RamDiskChoicesSendTheirCommandsAndAskForARestart)
{
    struct Case
    {
        const char *choice;
        QByteArray sent;
        QByteArray notSent;
        const char *switchAfter;
        const char *sizeAfter;
    };
    // Switching off sends only IWAMEMFSSW and leaves the stored size at 100; choosing 300 sends
    // both the switch and the size, and the printer stores both.
    const Case cases[] = {
        {"OFF", "@PJL DEFAULT IWAMEMFSSW=OFF\r\n", "@PJL DEFAULT IWAMEMFS_SIZE", "OFF", "100"},
        {"300",
         "@PJL DEFAULT IWAMEMFSSW=ON\r\n@PJL DEFAULT IWAMEMFS_SIZE=300\r\n",
         {},
         "ON",
         "300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        clearBoxes();
        choose(SystemSettingsPage::kRamDisk, QLatin1String(c.choice));
        press(kApplyButton);
        EXPECT_TRUE(printerReceived(c.sent));
        if (!c.notSent.isEmpty()) {
            EXPECT_FALSE(printerReceived(c.notSent));
        }
        EXPECT_TRUE(restartAsked()) << "the RAM disk works only after a restart";
        EXPECT_EQ(printerSetting(u"IWAMEMFSSW"_s), QLatin1String(c.switchAfter));
        EXPECT_EQ(printerSetting(u"IWAMEMFS_SIZE"_s), QLatin1String(c.sizeAfter));
        // A flag of 0 shows the page was refilled from the read-back.
        EXPECT_EQ(page()->changedFlag(u"IWAMEMFSSW"), 0) << "read back as sent: page refilled";
    }
}

TEST_F(SystemSettingsE2eTest, AReadBackThatDiffersFailsAndTheNextApplySendsAgain)
{
    // The printer now ignores DEFAULT IWAIDPRINT, so the read-back keeps IDPRNOFF, the apply is
    // reported as failed, and the change stays flagged.
    ASSERT_TRUE(world.printer().control(u"refuse DEFAULT IWAIDPRINT"_s));
    choose(1733, u"IDPRNUL"_s); // "Top Left"
    press(kApplyButton);
    EXPECT_TRUE(printerReceived("@PJL DEFAULT IWAIDPRINT=IDPRNUL\r\n"));
    EXPECT_EQ(printerSetting(u"IWAIDPRINT"_s), u"IDPRNOFF"_s);
    EXPECT_FALSE(boxes().empty()) << "the failed apply is reported";
    EXPECT_EQ(page()->changedFlag(u"IWAIDPRINT"), 1);

    ASSERT_TRUE(world.printer().control(u"refuse clear"_s));
    // The next apply sends the new POWERSAVETIME and resends the still-flagged IWAIDPRINT, in that
    // order, and both are stored this time.
    choose(1729, u"12"_s);
    press(kApplyButton);
    EXPECT_TRUE(printerReceived("@PJL DEFAULT POWERSAVETIME=12\r\n"
                                "@PJL DEFAULT IWAIDPRINT=IDPRNUL\r\n"));
    EXPECT_EQ(printerSetting(u"IWAIDPRINT"_s), u"IDPRNUL"_s);
    EXPECT_EQ(printerSetting(u"POWERSAVETIME"_s), u"12"_s);
    EXPECT_EQ(page()->changedFlag(u"IWAIDPRINT"), 0);
}

TEST_F(SystemSettingsE2eTest, TheRestartButtonRestartsThePrinterWithNothingChanged)
{
    // A change taken back: the buttons are on, nothing differs from the printer.
    choose(1729, u"12"_s);
    choose(1729, u"5"_s);
    // The restart button sends REBOOT even with nothing changed, and no DEFAULT line goes with it.
    press(kRestartApplyButton);
    EXPECT_TRUE(printerReceived("@PJL REBOOT\r\n"));
    EXPECT_FALSE(printerReceived("@PJL DEFAULT POWERSAVETIME"));
    const QStringList events = world.printer().control(u"events"_s).value_or(QStringList());
    EXPECT_TRUE(events.filter(u"restart (REBOOT)"_s).size() == 1)
        << events.join(u'\n').toStdString();
    // No restart prompt is shown after a restart the user asked for.
    EXPECT_FALSE(restartAsked()) << "the restart was asked for already";
}

} // namespace
} // namespace vn
