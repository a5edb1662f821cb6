// The Registration Adjustment page against a scripted printer.

#include "toolbox/pages/settings/RegistrationAdjustmentPage.h"

#include "toolbox/pages/tests/PageUnitFixture.h"

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using Page = RegistrationAdjustmentPage;

// One step string and the text CorrectionPart must produce for it.
struct PartCase
{
    const char16_t *steps;
    const char16_t *part;
};

class CorrectionPartTest : public ::testing::TestWithParam<PartCase>
{};

// Zero yields an empty part, so that field is left out. Other steps become one byte: a positive
// step as it is, a negative one as 256 plus the step, so -1 gives 0xff, -3 gives 0xfd (253) and -9
// gives 0xf7 (247). A leading "+" is optional.
TEST_P(CorrectionPartTest, IsOneTwosComplementByte)
{
    EXPECT_EQ(Page::CorrectionPart(QString::fromUtf16(GetParam().steps), u" ADJY=0x%02s"),
              QString::fromUtf16(GetParam().part));
}

INSTANTIATE_TEST_SUITE_P(Steps, CorrectionPartTest,
                         ::testing::Values(PartCase{u"0", u""}, PartCase{u"+3", u" ADJY=0x03"},
                                           PartCase{u"3", u" ADJY=0x03"},
                                           PartCase{u"+9", u" ADJY=0x09"},
                                           PartCase{u"-1", u" ADJY=0xff"},
                                           PartCase{u"-3", u" ADJY=0xfd"},
                                           PartCase{u"-9", u" ADJY=0xf7"}));

class RegistrationAdjustmentPageTest : public pagetest::PageUnitFixture<Page>
{
protected:
    // Sets the scripted printer's IWAAUTOREG value before the query reads it.
    void queryWithAutoRegistration(const QString &state)
    {
        exchange->printer.values[u"IWAAUTOREG"_s] = state;
        query();
    }
    bool autoRegistrationChecked() const
    {
        return page->control<QAbstractButton>(Page::kAutoRegistration)->isChecked();
    }
    // Reads ids kLateralYellow through kProcessCyan in turn, which assumes the six correction ids
    // are consecutive; kAllZero has one entry for each of them.
    QStringList corrections() const
    {
        QStringList shown;
        for (int id = Page::kLateralYellow; id <= Page::kProcessCyan; ++id)
            shown.append(comboText(id));
        return shown;
    }
    const QStringList kAllZero = QStringList(6, u"0"_s);
};

TEST_F(RegistrationAdjustmentPageTest, OnlyTheChosenLateralCorrectionsAreSent)
{
    queryWithAutoRegistration(u"OFF"_s);
    ASSERT_FALSE(autoRegistrationChecked());
    choose(Page::kLateralYellow, u"+2"_s);
    choose(Page::kLateralCyan, u"-3"_s);
    EXPECT_TRUE(applyEnabled());
    press(kApplyButton);

    // One request comes from the query and one from Apply.
    ASSERT_EQ(exchange->requests.size(), 2u);
    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    // Only non-zero corrections appear: yellow +2 gives ADJY=0x02, cyan -3 gives ADJC=0xfd, and
    // the untouched magenta is left out.
    EXPECT_EQ(set.commands, u"@PJL REGIADJUSTMENT DIRECTION=LATERAL ADJY=0x02 ADJC=0xfd\r\n"_s);
    EXPECT_EQ(set.statusGroup, 2);
    EXPECT_FALSE(set.restartAfter);
    EXPECT_TRUE(set.extra.isEmpty()); // corrections are never read back
    // After a successful send every correction returns to 0 and Apply is disabled.
    EXPECT_EQ(corrections(), kAllZero);
    EXPECT_FALSE(applyEnabled());
}

TEST_F(RegistrationAdjustmentPageTest, ProcessCorrectionsGoInTheirOwnCommand)
{
    queryWithAutoRegistration(u"OFF"_s);
    choose(Page::kLateralMagenta, u"+9"_s);
    choose(Page::kProcessYellow, u"-9"_s);
    choose(Page::kProcessMagenta, u"+1"_s);
    press(kRestartApplyButton);
    const PjlRequest &set = exchange->requests.back();
    // Lateral and process corrections each get their own line, with lateral first.
    EXPECT_EQ(set.commands, u"@PJL REGIADJUSTMENT DIRECTION=LATERAL ADJM=0x09\r\n"
                            u"@PJL REGIADJUSTMENT DIRECTION=PROCESS ADJY=0xf7 ADJM=0x01\r\n"_s);
    // The restart-and-apply button sets restartAfter.
    EXPECT_TRUE(set.restartAfter);
}

TEST_F(RegistrationAdjustmentPageTest, UncheckingOnSendsOnlyTheSettingAndReadsItBack)
{
    queryWithAutoRegistration(u"ON"_s);
    ASSERT_TRUE(autoRegistrationChecked());
    page->control<QAbstractButton>(Page::kAutoRegistration)->click();
    EXPECT_TRUE(page->control(Page::kLateralYellow)->isEnabled());
    // The scripted answer is changed to OFF so that the read-back after the set finds the value
    // just sent.
    exchange->printer.values[u"IWAAUTOREG"_s] = u"OFF"_s;
    press(kApplyButton);

    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWAAUTOREG=OFF\r\n"_s);
    // Unlike correction sends, this set is followed by reading the setting and the device info
    // back.
    EXPECT_EQ(set.extra, u"@PJL DINQUIRE IWAAUTOREG\r\n@PJL INFO IWADEVICE\r\n"_s);
    // This is status group 0, where correction sends use group 2.
    EXPECT_EQ(set.statusGroup, 0);
    EXPECT_EQ(exchange->lastAnswer, PageAnswer::Accepted);
    EXPECT_FALSE(applyEnabled());
}

TEST_F(RegistrationAdjustmentPageTest, WithOnCheckedTheCorrectionsAreDisabledAndNeverSent)
{
    queryWithAutoRegistration(u"OFF"_s);
    choose(Page::kLateralYellow, u"+4"_s);
    page->control<QAbstractButton>(Page::kAutoRegistration)->click(); // on again
    ASSERT_TRUE(autoRegistrationChecked());
    // With automatic registration on, all six corrections and both one-click buttons are disabled;
    // only the check box stays enabled.
    for (const int id :
         {Page::kLateralYellow, Page::kLateralMagenta, Page::kLateralCyan, Page::kProcessYellow,
          Page::kProcessMagenta, Page::kProcessCyan, Page::kAutoCorrect, Page::kChart})
        EXPECT_FALSE(page->control(id)->isEnabled()) << id;
    EXPECT_TRUE(page->control(Page::kAutoRegistration)->isEnabled());
    exchange->printer.values[u"IWAAUTOREG"_s] = u"ON"_s;
    press(kApplyButton);
    const PjlRequest &set = exchange->requests.back();
    EXPECT_EQ(set.commands, u"@PJL DEFAULT IWAAUTOREG=ON\r\n"_s);
    // The +4 chosen before turning it on is dropped.
    EXPECT_FALSE(set.commands.contains(u"REGIADJUSTMENT"_s));
}

TEST_F(RegistrationAdjustmentPageTest, NothingToSendSendsNothing)
{
    queryWithAutoRegistration(u"OFF"_s);
    choose(Page::kLateralYellow, u"+2"_s);
    choose(Page::kLateralYellow, u"0"_s); // changed the mind
    const std::size_t before = exchange->requests.size();
    press(kApplyButton);
    // A net change of zero creates no request.
    EXPECT_EQ(exchange->requests.size(), before);
    EXPECT_EQ(corrections(), kAllZero);
    EXPECT_FALSE(applyEnabled());
}

TEST_F(RegistrationAdjustmentPageTest, AFailedRequestKeepsTheCorrectionsToSendAgain)
{
    queryWithAutoRegistration(u"OFF"_s);
    choose(Page::kProcessCyan, u"-2"_s);
    std::vector<PjlRequest> refused;
    // The runner refuses every request and keeps a copy of whatever the page tries to send.
    page->setExchangeRunner([&](ToolPage &, const PjlRequest &request) {
        refused.push_back(request);
        return false;
    });
    press(kApplyButton);
    ASSERT_EQ(refused.size(), 1u);
    // The refused correction stays selected, ready to be sent again.
    EXPECT_EQ(comboText(Page::kProcessCyan), u"-2"_s);
    EXPECT_TRUE(applyEnabled());
}

struct ButtonCase
{
    int button;
    const char16_t *command;
    int statusGroup;
    ExchangeOption option;
};

class RegistrationButtonTest : public pagetest::PageUnitFixture<Page>,
                               public ::testing::WithParamInterface<ButtonCase>
{};

// Each button sends its own Send request right after the query, without going through Apply.
TEST_P(RegistrationButtonTest, StartsItsRequestAtOnce)
{
    exchange->printer.values[u"IWAAUTOREG"_s] = u"OFF"_s;
    query();
    press(GetParam().button);
    ASSERT_EQ(exchange->requests.size(), 2u);
    const PjlRequest &request = exchange->requests.back();
    EXPECT_EQ(request.mode, ExchangeMode::Send);
    EXPECT_EQ(request.commands, QString::fromUtf16(GetParam().command));
    EXPECT_EQ(request.statusGroup, GetParam().statusGroup);
    EXPECT_EQ(request.option, GetParam().option);
    EXPECT_TRUE(request.extra.isEmpty());
}

// Auto correct uses status group 1 with the CheckSsfRegistration option; the chart uses group 0
// and no option.
INSTANTIATE_TEST_SUITE_P(
    Buttons, RegistrationButtonTest,
    ::testing::Values(ButtonCase{Page::kAutoCorrect, u"@PJL REGIADJUSTMENT DIRECTION=LATERAL\r\n",
                                 1, ExchangeOption::CheckSsfRegistration},
                      ButtonCase{Page::kChart, u"@PJL REPORTPRINT COLORREGI\r\n", 0,
                                 ExchangeOption::None}));

} // namespace
} // namespace vn
