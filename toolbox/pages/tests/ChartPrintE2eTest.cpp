// Chart Print against the simulated printer: the files it needs and the paper that chooses one.

#include "toolbox/pages/diag/ChartPrintPage.h"
#include "toolbox/pages/tests/DiagnosisE2eFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>

namespace vn::diagtest {
namespace {

class ChartPrintE2eTest : public DiagnosisE2eTest
{
protected:
    void SetUp() override
    {
        DiagnosisE2eTest::SetUp();
        // The driver's CHARTPATH value is pointed at a fresh "charts" folder under the simulated
        // world's root, with a trailing separator, so each test decides which chart files exist.
        charts = QDir(world.root()).filePath(u"charts"_s);
        ASSERT_TRUE(QDir().mkpath(charts));
        ASSERT_TRUE(world.setDriverValue(world.setup().driverName, u"CHARTPATH"_s, charts + u'/'));
    }
    // A failed ASSERT here returns only from this helper, not from the calling test.
    void install(const QString &name, const QByteArray &content)
    {
        QFile file(QDir(charts).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString charts;
};

// Both charts are minimal PJL jobs that differ only in their job name, so printerReceived tells
// which file was sent.
const QByteArray kA4Chart = "\033%-12345X@PJL JOB NAME=\"pitch A4\"\r\n@PJL EOJ\r\n\033%-12345X";
const QByteArray kLetterChart =
    "\033%-12345X@PJL JOB NAME=\"pitch LT\"\r\n@PJL EOJ\r\n\033%-12345X";

TEST_F(ChartPrintE2eTest, OnlyTheA4FileInstalledShowsCannotFindFileAndSendsNothing)
{
    // Only the A4 file exists although A4 is loaded, yet the page refuses: it needs both files
    // present.
    install(u"CONF_A4.PRN"_s, kA4Chart);
    auto *page = open<ChartPrintPage>(ChartPrintPage::kPageId);
    ASSERT_NE(page, nullptr);
    page->control<QAbstractButton>(4000)->click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front(), text(5658)); // "Cannot find file."
    // Waits a fixed three seconds so that any job sent after the click would have reached the
    // printer before absence is checked.
    QTest::qWait(3000);
    EXPECT_FALSE(printerReceived(kA4Chart));
}

TEST_F(ChartPrintE2eTest, ThePaperInTheTraysChoosesTheFile)
{
    install(u"CONF_A4.PRN"_s, kA4Chart);
    install(u"CONF_LT.PRN"_s, kLetterChart);
    auto *page = open<ChartPrintPage>(ChartPrintPage::kPageId);
    ASSERT_NE(page, nullptr);

    // A4 in tray 1 (the printer's default).
    page->control<QAbstractButton>(4000)->click();
    // qWaitFor polls for up to 20 seconds until the job arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return printerReceived(kA4Chart); }, 20000));
    EXPECT_FALSE(printerReceived(kLetterChart));
    EXPECT_TRUE(boxes().empty());

    // Letter in tray 1.
    ASSERT_TRUE(world.printer().control(u"set INTRAY1SIZE LETTER"_s));
    settle();
    page->control<QAbstractButton>(4000)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return printerReceived(kLetterChart); }, 20000));
    EXPECT_TRUE(boxes().empty());

    // Neither anywhere: refused with its message, nothing printed.
    ASSERT_TRUE(world.printer().control(u"set INTRAY1SIZE LEGAL"_s));
    ASSERT_TRUE(world.printer().control(u"set INTRAY2SIZE LEGAL"_s));
    ASSERT_TRUE(world.printer().control(u"ssf load LEGAL"_s));
    ASSERT_TRUE(world.printer().control(u"ssf empty"_s));
    settle();
    // Both charts were already printed earlier in this test, so printerReceived would stay true;
    // jobs are counted before and after the click instead.
    const auto chartJobs = [&] {
        int count = 0;
        for (const QByteArray &job : jobs())
            count += job.contains(kA4Chart) || job.contains(kLetterChart) ? 1 : 0;
        return count;
    };
    const int before = chartJobs();
    page->control<QAbstractButton>(4000)->click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front(), text(5572));
    QTest::qWait(3000);
    EXPECT_EQ(chartJobs(), before);
}

} // namespace
} // namespace vn::diagtest
