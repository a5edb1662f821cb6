// The small maintenance pages and Registration Adjustment against a simulated printer, a real
// status monitor and the main window as start-up builds it.

#include "toolbox/pages/settings/MaintenanceSettingPages.h"
#include "toolbox/pages/settings/RegistrationAdjustmentPage.h"
#include "toolbox/testsupport/PageE2e.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <QAbstractButton>
#include <QComboBox>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;
using test::kMaintenanceTab;

// Helpers that act on whichever page the main window shows: pick a combo entry by its text, read a
// combo, and press a button and wait for its exchange.
class MaintenancePagesE2eTest : public test::PageE2e
{
protected:
    void choose(int control, const QString &shown)
    {
        auto *box = currentPage()->control<QComboBox>(control);
        ASSERT_NE(box, nullptr) << control;
        const int index = box->findText(shown);
        ASSERT_GE(index, 0) << shown.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only on user choice, so the
        // signal is raised by hand as a click would.
        Q_EMIT box->activated(index);
    }
    QString comboText(int control) const
    {
        return currentPage()->control<QComboBox>(control)->currentText();
    }
    void press(int button)
    {
        auto *widget = currentPage()->control<QAbstractButton>(button);
        ASSERT_NE(widget, nullptr) << button;
        ASSERT_TRUE(widget->isEnabled()) << button;
        // Marked before the click so that the lines read afterwards come from this press alone;
        // the loop in the print meter test relies on this.
        markJournal();
        widget->click();
        ASSERT_TRUE(waitForExchangeEnd());
    }
};

TEST_F(MaintenancePagesE2eTest, LightForLabelsSendsOnlyThatDensityAndReadsBothBack)
{
    // Both densities start HEAVY, so changing only the label density must send that one DEFAULT
    // while the read-back queries both.
    startWorld(R"({"settings": {"IWANMPAPER_DSTY": "HEAVY", "IWALBPAPER_DSTY": "HEAVY"}})");
    openPage(kMaintenanceTab, PaperDensityPage::kPageId);
    EXPECT_EQ(comboText(PaperDensityPage::kLabel), text(5430));
    choose(PaperDensityPage::kLabel, text(5431)); // "Light"
    press(kApplyButton);

    EXPECT_EQ(receivedLines(u"@PJL DEFAULT"_s),
              QStringList{u"@PJL DEFAULT IWALBPAPER_DSTY=LIGHT"_s});
    EXPECT_EQ(receivedLines(u"@PJL DINQUIRE"_s), (QStringList{u"@PJL DINQUIRE IWANMPAPER_DSTY"_s,
                                                              u"@PJL DINQUIRE IWALBPAPER_DSTY"_s}));
    EXPECT_EQ(printerSetting(u"IWALBPAPER_DSTY"_s), u"LIGHT"_s);
    EXPECT_EQ(printerSetting(u"IWANMPAPER_DSTY"_s), u"HEAVY"_s);
    EXPECT_EQ(comboText(PaperDensityPage::kLabel), text(5431));
    // Apply is disabled again once the read-back matches what was chosen.
    EXPECT_FALSE(currentPage()->control(kApplyButton)->isEnabled());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaintenancePagesE2eTest, AReportedAltitudeOfTwoShowsTwoThousandMeters)
{
    startWorld(R"({"settings": {"IWAALTITUDE": "2"}})");
    openPage(kMaintenanceTab, AdjustAltitudePage::kPageId);
    EXPECT_EQ(comboText(AdjustAltitudePage::kAltitude), text(5434)); // "2000 meters"
}

TEST_F(MaintenancePagesE2eTest, TurningTheTonerModeOnAsksToRestartThePrinter)
{
    startWorld(R"({"settings": {"IWACUSTOMTONER": "OFF"}})");
    openPage(kMaintenanceTab, NonVarnelTonerPage::kPageId);
    auto *on = currentPage()->control<QAbstractButton>(NonVarnelTonerPage::kOn);
    ASSERT_FALSE(on->isChecked());
    on->click();
    // The restart question is answered No before Apply, so the setting is written but no REBOOT is
    // sent.
    answerYesNo(MessageAnswer::No); // keep the printer running
    press(kApplyButton);

    EXPECT_EQ(receivedLines(u"@PJL DEFAULT"_s), QStringList{u"@PJL DEFAULT IWACUSTOMTONER=ON"_s});
    EXPECT_TRUE(receivedLines(u"@PJL REBOOT"_s).isEmpty());
    EXPECT_EQ(printerSetting(u"IWACUSTOMTONER"_s), u"ON"_s);
    EXPECT_EQ(boxes(), std::vector<QString>{text(5646)}); // the restart question, once
}

TEST_F(MaintenancePagesE2eTest, InitializePrintMeterSendsItsCommandOnEveryPress)
{
    startWorld(QByteArray());
    openPage(kMaintenanceTab, InitializePrintMeterPage::kPageId);
    // Each press sends only NVMINIT AUDITRONPV with no read-back, and the printer logs one reset
    // per press, two in all.
    for (int press = 0; press < 2; ++press) {
        this->press(InitializePrintMeterPage::kStart);
        EXPECT_EQ(receivedLines(u"@PJL NVMINIT"_s), QStringList{u"@PJL NVMINIT AUDITRONPV"_s});
        EXPECT_TRUE(receivedLines(u"@PJL DINQUIRE"_s).isEmpty());
        EXPECT_TRUE(receivedLines(u"@PJL INFO IWADEVICE"_s).isEmpty());
    }
    const QStringList events = world.printer().control(u"events"_s).value_or(QStringList());
    EXPECT_EQ(events.filter(u"print meter reset"_s).size(), 2);
    EXPECT_TRUE(boxes().empty());
}

using Registration = RegistrationAdjustmentPage;

TEST_F(MaintenancePagesE2eTest, ChosenLateralCorrectionsGoOutInOneCommand)
{
    startWorld(R"({"settings": {"IWAAUTOREG": "OFF"}})");
    openPage(kMaintenanceTab, Registration::kPageId);
    ASSERT_FALSE(
        currentPage()->control<QAbstractButton>(Registration::kAutoRegistration)->isChecked());
    // A correction goes out as one byte in two's complement: +2 is 0x02 and -3 is 0xfd. Only the
    // changed colours appear in the command, and the combos return to 0 afterwards.
    choose(Registration::kLateralYellow, u"+2"_s);
    choose(Registration::kLateralCyan, u"-3"_s);
    press(kApplyButton);

    EXPECT_EQ(receivedLines(u"@PJL REGIADJUSTMENT"_s),
              QStringList{u"@PJL REGIADJUSTMENT DIRECTION=LATERAL ADJY=0x02 ADJC=0xfd"_s});
    EXPECT_TRUE(receivedLines(u"@PJL DEFAULT"_s).isEmpty());
    EXPECT_TRUE(receivedLines(u"@PJL DINQUIRE"_s).isEmpty()); // corrections are not read back
    const QStringList events = world.printer().control(u"events"_s).value_or(QStringList());
    EXPECT_EQ(events.filter(u"REGIADJUSTMENT LATERAL Y+2 C-3"_s).size(), 1)
        << events.join(u'\n').toStdString();
    EXPECT_EQ(comboText(Registration::kLateralYellow), u"0"_s);
    EXPECT_EQ(comboText(Registration::kLateralCyan), u"0"_s);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaintenancePagesE2eTest, UncheckingOnSendsOnlyTheSettingAndReadsItBack)
{
    // With auto registration on, the lateral combos are disabled; unchecking it enables them, and
    // Apply then sends only the DEFAULT and reads back that setting and the device.
    startWorld(R"({"settings": {"IWAAUTOREG": "ON"}})");
    openPage(kMaintenanceTab, Registration::kPageId);
    auto *on = currentPage()->control<QAbstractButton>(Registration::kAutoRegistration);
    ASSERT_TRUE(on->isChecked());
    EXPECT_FALSE(currentPage()->control(Registration::kLateralYellow)->isEnabled());
    on->click();
    EXPECT_TRUE(currentPage()->control(Registration::kLateralYellow)->isEnabled());
    press(kApplyButton);

    const QStringList sent = receivedLines();
    EXPECT_EQ(sent.filter(u"@PJL DEFAULT"_s), QStringList{u"@PJL DEFAULT IWAAUTOREG=OFF"_s});
    EXPECT_TRUE(sent.filter(u"REGIADJUSTMENT"_s).isEmpty());
    EXPECT_EQ(sent.filter(u"@PJL DINQUIRE"_s), QStringList{u"@PJL DINQUIRE IWAAUTOREG"_s});
    EXPECT_EQ(sent.filter(u"@PJL INFO IWADEVICE"_s).size(), 1);
    EXPECT_EQ(printerSetting(u"IWAAUTOREG"_s), u"OFF"_s);
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MaintenancePagesE2eTest, AutoCorrectIsRefusedWhilePaperIsInTheFeeder)
{
    startWorld(R"({"settings": {"IWAAUTOREG": "OFF"}})");
    // With paper loaded in the feeder, Auto Correct is refused with one box and no REGIADJUSTMENT
    // goes out.
    ASSERT_TRUE(world.printer().control(u"ssf load A4"_s));
    openPage(kMaintenanceTab, Registration::kPageId);
    press(Registration::kAutoCorrect);
    EXPECT_TRUE(receivedLines(u"@PJL REGIADJUSTMENT"_s).isEmpty());
    EXPECT_EQ(boxes(), std::vector<QString>{text(5598)});
}

} // namespace
} // namespace vn
