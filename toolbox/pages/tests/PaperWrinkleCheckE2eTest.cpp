// Paper Wrinkle Check Mode against the simulated printer: the job arrives as the page built it.

#include "toolbox/pages/diag/PaperWrinkleCheckPage.h"
#include "toolbox/pages/tests/DiagnosisE2eFixture.h"

#include <QAbstractButton>
#include <QComboBox>

namespace vn::diagtest {
namespace {

// Adds nothing to DiagnosisE2eTest, so each test here starts from that fixture's set-up.
class PaperWrinkleCheckE2eTest : public DiagnosisE2eTest
{};

TEST_F(PaperWrinkleCheckE2eTest, TheWrinkleCheckJobReachesThePrinterUnchanged)
{
    auto *page = open<PaperWrinkleCheckPage>(PaperWrinkleCheckPage::kPageId);
    ASSERT_NE(page, nullptr);
    auto choose = [&](int box, unsigned labelId) {
        auto *combo = page->control<QComboBox>(box);
        combo->setCurrentIndex(combo->findText(text(labelId)));
    };
    struct Case
    {
        const char *name;
        unsigned size, type;
        bool rear;
        unsigned mode;
        char sizeByte, directionByte;
    };
    const Case cases[] = {
        {"letterPlainColorFront", 5461, 5436, false, 5596, 0x00, 0x00},
        {"dlLefRecycledRearBlack", 5604, 5444, true, 5597, 0x09, 0x01},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        choose(PaperWrinkleCheckPage::kPaperSize, c.size);
        choose(PaperWrinkleCheckPage::kPaperType, c.type);
        page->control<QAbstractButton>(PaperWrinkleCheckPage::kRearSide)->setChecked(c.rear);
        choose(PaperWrinkleCheckPage::kColorMode, c.mode);
        // The expected bytes are built from the page's own selection before the click, so the
        // search below demands a byte-for-byte match with what the page builds.
        const QByteArray expected = BuildWrinkleCheckJob(page->selectedJob());
        page->control<QAbstractButton>(PaperWrinkleCheckPage::kStart)->click();
        // Starting the check must not raise any message box.
        EXPECT_TRUE(boxes().empty());
        // Polls the printer's received jobs for up to 20000 ms; a job that differs in a single
        // byte never matches and the wait times out.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<QByteArray> all = jobs();
                return std::find(all.begin(), all.end(), expected) != all.end();
            },
            20000))
            << "the printer never received the page's job as built";
        // The marker line is 26 bytes ("@PJL ENTER LANGUAGE=HBPL" is 24, plus CR LF), so block is
        // the first byte after it, where the 92-byte block starts; offsets 24 and 15 are the same
        // ones the unit test checks.
        const qsizetype block = expected.indexOf("@PJL ENTER LANGUAGE=HBPL\r\n") + 26;
        EXPECT_EQ(expected[block + 24], c.sizeByte);
        EXPECT_EQ(expected[block + 15], c.directionByte);
    }
}

} // namespace
} // namespace vn::diagtest
