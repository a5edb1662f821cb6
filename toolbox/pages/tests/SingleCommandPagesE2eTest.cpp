// The single-command pages of the Diagnosis tab against the simulated printer.

#include "toolbox/pages/diag/SingleCommandPages.h"
#include "toolbox/pages/tests/DiagnosisE2eFixture.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

namespace vn::diagtest {
namespace {

class SingleCommandPagesE2eTest : public DiagnosisE2eTest
{};

TEST_F(SingleCommandPagesE2eTest, DeveloperStirIsRefusedWhilePaperIsInTheSingleSheetFeeder)
{
    // open builds the page in the Diagnosis tab; control 4401 is the button pressed below.
    auto *page = open<DeveloperStirPage>(DeveloperStirPage::kPageId);
    ASSERT_NE(page, nullptr);
    // With paper loaded in the single-sheet feeder, the page must refuse the stir: one message box
    // with text 5647 appears, and no IWACLEANDEVELOPER reaches the printer.
    ASSERT_TRUE(world.printer().control(u"ssf load A4"_s));
    settle();
    page->control<QAbstractButton>(4401)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }, kWaitMs));
    EXPECT_EQ(boxes().front(), text(5647));
    EXPECT_FALSE(printerReceived("IWACLEANDEVELOPER"));

    // After the feeder is emptied and the old boxes are cleared, the same press sends the command
    // and raises no box.
    ASSERT_TRUE(world.printer().control(u"ssf empty"_s));
    settle();
    clearBoxes();
    page->control<QAbstractButton>(4401)->click();
    EXPECT_TRUE(printerReceived("@PJL IWACLEANDEVELOPER"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SingleCommandPagesE2eTest, TheSensorShowsThePrintersTemperatureAndHumidity)
{
    auto *page = open<EnvironmentSensorPage>(EnvironmentSensorPage::kPageId);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.printer().control(u"env 25.7 40"_s));
    page->control<QAbstractButton>(4100)->click();
    const auto *box = page->control<QPlainTextEdit>(EnvironmentSensorPage::kResultBox);
    // 25.7 °C is shown as given, and its integer part, 25, converts to 77 °F; here the two lines
    // are separated by "\n".
    const QString degree(QChar(0x00B0));
    EXPECT_EQ(box->toPlainText(), text(5204) + u" 25.7 "_s + degree + u"C/  77 "_s + degree +
                                      u"F\n"_s + text(5205) + u" 40 %"_s);
    EXPECT_TRUE(boxes().empty());
}

} // namespace
} // namespace vn::diagtest
