// Machine Check against the simulated printer: a whole check, its refusals and its end.

#include "toolbox/pages/diag/ChartPrintPage.h"
#include "toolbox/pages/diag/MachineCheckPage.h"
#include "toolbox/pages/tests/DiagnosisE2eFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

namespace vn::diagtest {
namespace {

// Opens the machine check page on the Diagnosis tab through the shared fixture and reads the
// page's result box and the dialog's running flag.
class MachineCheckE2eTest : public DiagnosisE2eTest
{
protected:
    MachineCheckPage *openPage() { return open<MachineCheckPage>(MachineCheckPage::kPageId); }
    QString result(MachineCheckPage *page) const
    {
        return page->control<QPlainTextEdit>(MachineCheckPage::kResultBox)->toPlainText();
    }
    // Nonzero testRunning in the dialog's context means a check holds the page.
    bool running() const { return dialog->context().testRunning != 0; }
};

TEST_F(MachineCheckE2eTest, ACheckRunsWithItsReportsAndEnds)
{
    auto *page = openPage();
    ASSERT_NE(page, nullptr);
    // The step count given to the simulated printer sets how long its check lasts; later tests use
    // 20 and 100 so that the check is still going while they act.
    ASSERT_TRUE(world.printer().control(u"diag steps 2"_s));
    page->control<QAbstractButton>(MachineCheckPage::kStart)->click();
    EXPECT_TRUE(running());
    // Waits up to 30 s for the first running report and prints the box's text if it never comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result(page).contains(u"DIAGSTATUS=6"_s); }, 30000))
        << result(page).toStdString();
    // A report does not end the session; only the final status does.
    EXPECT_TRUE(running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, 60000)) << "the check never ended";
    // The box holds one report per line: the first running status, a STATUS=OFF report somewhere,
    // and DIAGSTATUS=0 last.
    const QStringList lines = result(page).split(u'\n');
    EXPECT_EQ(lines.front(), u"DIAGSTATUS=6"_s);
    EXPECT_TRUE(lines.contains(u"STATUS=OFF"_s));
    EXPECT_EQ(lines.back(), u"DIAGSTATUS=0"_s);
    EXPECT_TRUE(page->control(MachineCheckPage::kStart)->isEnabled());
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MachineCheckE2eTest, ARefusedCheckShowsItsCode)
{
    auto *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.printer().control(u"diag refuse 3"_s));
    page->control<QAbstractButton>(MachineCheckPage::kStart)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, 60000));
    // A refusal leaves only NG(code) in the box and raises no box.
    EXPECT_EQ(result(page), u"NG(3)"_s);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MachineCheckE2eTest, WhileACheckRunsTheTabThePageAndTheWindowStay)
{
    auto *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.printer().control(u"diag steps 20"_s));
    page->control<QAbstractButton>(MachineCheckPage::kStart)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result(page).contains(u"DIAGSTATUS=6"_s); }, 30000));

    // Switching tab, choosing another page and closing the window are each refused while the check
    // runs, and each refusal raises its own box, in call order.
    EXPECT_FALSE(dialog->requestTab(0));
    EXPECT_FALSE(dialog->pageList()->selectFunction(ChartPrintPage::kPageId));
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    const std::vector<QString> refusals = boxes();
    ASSERT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0], text(5559));
    EXPECT_EQ(refusals[1], text(5559));
    EXPECT_EQ(refusals[2], text(5560));
    EXPECT_EQ(dialog->currentTab(), kDiagnosisTab);
    EXPECT_EQ(dialog->pageList()->currentPage(), page);
}

TEST_F(MachineCheckE2eTest, APrinterUnpluggedDuringACheckEndsItAndTheToolBoxGoesOn)
{
    auto *page = openPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(world.printer().control(u"diag steps 100"_s));
    page->control<QAbstractButton>(MachineCheckPage::kStart)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result(page).contains(u"DIAGSTATUS=6"_s); }, 30000));

    // With the printer gone the session must end by itself: one communication box, an emptied
    // result and a usable Start button.
    world.printer().stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !running(); }, 60000))
        << "the check did not end without its printer";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes().front(), text(5557)); // "Communication to printer failed."
    EXPECT_TRUE(result(page).isEmpty());
    EXPECT_TRUE(page->control(MachineCheckPage::kStart)->isEnabled());
    // The window is usable again: another page and another tab.
    EXPECT_TRUE(dialog->pageList()->selectFunction(ChartPrintPage::kPageId));
    // Tab 0 is accepted once no check runs.
    EXPECT_TRUE(dialog->requestTab(0));
}

TEST_F(MachineCheckE2eTest, PlayOfSoundStartsThePlayerWithTheChecksFile)
{
    // Two files begin with "RIFF" in a sounds folder, and the driver's WAVPATH names that folder
    // with a trailing '/'.
    const QString sounds = QDir(world.root()).filePath(u"sounds"_s);
    ASSERT_TRUE(QDir().mkpath(sounds));
    for (const char *name : {"MAIN.WAV", "MOTORT.WAV"}) {
        QFile file(QDir(sounds).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    ASSERT_TRUE(world.setDriverValue(world.setup().driverName, u"WAVPATH"_s, sounds + u'/'));
    // A player that notes what it was given.
    const QString played = QDir(world.root()).filePath(u"played.txt"_s);
    const QString player = QDir(world.root()).filePath(u"player.sh"_s);
    {
        QFile script(player);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script appends its first argument to played.txt beside it, so the test can see which
        // path the page handed to the player.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/played.txt\"\n");
    }
    // The owner execute bit is needed for the script to be launched.
    ASSERT_TRUE(
        QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // VN_SOUND_PLAYER names the program the page runs to play a sound.
    qputenv("VN_SOUND_PLAYER", QFile::encodeName(player));

    auto *page = openPage();
    ASSERT_NE(page, nullptr);
    auto *list = page->control<QComboBox>(MachineCheckPage::kTestList);
    list->setCurrentIndex(list->findText(text(5200))); // "Dispense Motor Check(Magenta)"
    page->control<QAbstractButton>(MachineCheckPage::kPlaySound)->click();
    // The player runs as its own process, so the file is polled for up to 10 s; it must hold the
    // full path of MOTORT.WAV.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(played);
            return file.open(QIODevice::ReadOnly) &&
                   file.readAll().trimmed() == QFile::encodeName(sounds + u"/MOTORT.WAV"_s);
        },
        10000));

    // No player at all (a desktop without sound): quiet.
    qputenv("VN_SOUND_PLAYER", "/nonexistent/player");
    // A player that cannot start raises no box and starts no check.
    page->control<QAbstractButton>(MachineCheckPage::kPlaySound)->click();
    // Unset at once so that later tests do not inherit the broken player.
    qunsetenv("VN_SOUND_PLAYER");
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(running());
}

} // namespace
} // namespace vn::diagtest
