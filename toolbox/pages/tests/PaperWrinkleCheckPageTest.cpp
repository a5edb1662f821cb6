/*
 * Tests the Paper Wrinkle Check page on its own, with no printer: the fixture creates the page and
 * picks up its three combo boxes and its rear-side button, and each test sets them and reads the
 * result back. Jobs come from BuildWrinkleCheckJob applied to the page's selectedJob(). split()
 * cuts a job into three parts so each check can aim at one of them: the header after the 9-byte
 * exit sequence, the 92-byte block after the HBPL line, and the tail. The tests cover the initial
 * choices and list sizes, the values each choice puts into header and block, and how paper types
 * without a rear side disable that button.
 */
#include "toolbox/pages/diag/PaperWrinkleCheckPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/testsupport/PageTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

// ESC followed by the eight characters "%-12345X" gives 9 bytes.
constexpr qsizetype kUniversalExitLength = 9;
constexpr qsizetype kBlockLength = 92;
const QByteArray kUniversalExit("\033%-12345X");

// The parts of a job as the printer receives it.
struct JobParts
{
    QByteArray header;
    QByteArray block;
    QByteArray tail;
};

// Returns all-empty parts when the job does not open with the exit sequence or lacks the HBPL
// line, so the block size assertion then fails. The header keeps the HBPL line itself. For
// example, a marker at offset 40 gives blockStart 66, a header of job[9..66), a block of
// job[66..158) and a tail from 158.
JobParts split(const QByteArray &job)
{
    JobParts parts;
    const qsizetype headerEnd = job.indexOf("@PJL ENTER LANGUAGE=HBPL\r\n");
    if (!job.startsWith(kUniversalExit) || headerEnd < 0)
        return parts;
    // sizeof counts the terminating null, hence the -1: 27 - 1 = 26.
    const qsizetype blockStart = headerEnd + qsizetype(sizeof("@PJL ENTER LANGUAGE=HBPL\r\n") - 1);
    parts.header = job.mid(kUniversalExitLength, blockStart - kUniversalExitLength);
    parts.block = job.mid(blockStart, kBlockLength);
    // mid() past the end yields an empty array, so a short job shows up as a wrong tail rather
    // than a crash.
    parts.tail = job.mid(blockStart + kBlockLength);
    return parts;
}

class PaperWrinkleCheckPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pagetest::application();
        ASSERT_TRUE(page.CreatePage());
        size = page.control<QComboBox>(PaperWrinkleCheckPage::kPaperSize);
        type = page.control<QComboBox>(PaperWrinkleCheckPage::kPaperType);
        mode = page.control<QComboBox>(PaperWrinkleCheckPage::kColorMode);
        rear = page.control<QAbstractButton>(PaperWrinkleCheckPage::kRearSide);
        ASSERT_TRUE(size && type && mode && rear);
    }

    void choose(QComboBox *box, unsigned labelId)
    {
        const int index = box->findText(text(labelId));
        ASSERT_GE(index, 0) << labelId;
        box->setCurrentIndex(index);
    }

    // Members are initialized in declaration order, so the application exists before page,
    // declared below it, is constructed.
    QApplication &app = pagetest::application();
    PrinterContext context;
    PaperWrinkleCheckPage page{context};
    QComboBox *size = nullptr;
    QComboBox *type = nullptr;
    QComboBox *mode = nullptr;
    QAbstractButton *rear = nullptr;
};

TEST_F(PaperWrinkleCheckPageTest, OpensWithLetterPlainAndColorAndTheListsInTableOrder)
{
    EXPECT_EQ(size->currentText(), text(5461));
    EXPECT_EQ(type->currentText(), text(5436));
    EXPECT_EQ(mode->currentText(), text(5596));
    EXPECT_TRUE(rear->isEnabled());
    EXPECT_FALSE(rear->isChecked());
    EXPECT_EQ(size->count(), 13);
    EXPECT_EQ(size->itemText(8), text(5603));
    EXPECT_EQ(type->count(), 7);
    EXPECT_EQ(mode->count(), 2);
    // A control fetched only by its id and read through its generic "text" property.
    EXPECT_EQ(page.control(4308)->property("text").toString(), text(5607));
}

TEST_F(PaperWrinkleCheckPageTest, TheJobCarriesTheChoicesInItsHeaderAndBlock)
{
    struct Case
    {
        const char *name;
        unsigned size, type;
        bool rearSide;
        unsigned mode;
        QByteArray render, direction, paperType;
        char sizeByte, directionByte;
    };
    const Case cases[] = {
        {"letterPlainColorFront", 5461, 5436, false, 5596, "COLOR", "SEF", "NORMAL", 0x00, 0x00},
        {"dlLefRecycledRearBlack", 5604, 5444, true, 5597, "GRAYSCALE", "LEF", "RECYCLEREV", 0x09,
         0x01},
        {"folio", 5462, 5437, true, 5596, "COLOR", "SEF", "HIGHQUALITYREV", char(0xCD), 0x00},
        {"monarchLef", 5603, 5443, false, 5596, "COLOR", "LEF", "ENVELOPE", 0x07, 0x01},
        {"monarchSef", 5465, 5439, false, 5597, "GRAYSCALE", "SEF", "THICK", 0x07, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        choose(size, c.size);
        choose(type, c.type);
        rear->setChecked(c.rearSide);
        choose(mode, c.mode);
        const QByteArray job = BuildWrinkleCheckJob(page.selectedJob());
        const JobParts parts = split(job);

        EXPECT_TRUE(parts.header.startsWith("@PJL JOB MODE=PRINTER\r\n"));
        // The CR LF on both sides makes the value match a whole line, so a longer value that only
        // begins with the expected one would fail.
        EXPECT_TRUE(parts.header.contains("\r\n@PJL SET RENDERMODE=" + c.render + "\r\n"));
        EXPECT_TRUE(parts.header.contains("\r\n@PJL SET PAPERDIRECTION=" + c.direction + "\r\n"));
        EXPECT_TRUE(
            parts.header.contains("\r\n@PJL SET JOBATTR=\"@APSP=" + c.paperType + "\"\r\n"));
        // No template placeholder may be left unfilled.
        EXPECT_FALSE(parts.header.contains("%s"));
        // The values come in the template's order.
        EXPECT_LT(parts.header.indexOf("RENDERMODE="), parts.header.indexOf("PAPERDIRECTION="));
        EXPECT_LT(parts.header.indexOf("PAPERDIRECTION="), parts.header.indexOf("@APSP="));

        ASSERT_EQ(parts.block.size(), kBlockLength);
        EXPECT_EQ(parts.block[24], c.sizeByte);
        EXPECT_EQ(parts.block[15], c.directionByte);
        // The block opens with 0x41 and closes with 0x42 in every case.
        EXPECT_EQ(parts.block.front(), char(0x41));
        EXPECT_EQ(parts.block.back(), char(0x42));
        EXPECT_EQ(parts.tail, kUniversalExit + "@PJL EOJ\r\n");
        // The length: the exit sequence and header, then 92 + 9 + 10.
        EXPECT_EQ(job.size(), kUniversalExitLength + parts.header.size() + 111);
    }
}

TEST_F(PaperWrinkleCheckPageTest, TypesWithoutARearSideUncheckAndDisableIt)
{
    struct Step
    {
        unsigned type;
        bool enabled;
    };
    // Checked first, so the steps show that a type without a rear side clears the check and that
    // enabling it again does not restore the check.
    rear->setChecked(true);
    const Step steps[] = {
        {5439, false}, // "Covers"
        {5436, true},  // "Plain": enabled again, still unchecked
        {5440, false}, {5437, true}, {5456, false}, {5444, true}, {5443, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.type);
        choose(type, s.type);
        EXPECT_EQ(rear->isEnabled(), s.enabled);
        EXPECT_FALSE(rear->isChecked());
    }
    // A disabled rear side never reaches the job.
    choose(type, 5439);
    // With the rear side checked, the previous test shows types gaining "REV" (5437 gives
    // HIGHQUALITYREV, 5444 gives RECYCLEREV); here the value stays THICK because the check was
    // cleared.
    EXPECT_EQ(page.selectedJob().paperType, u"THICK"_s);
}

} // namespace
} // namespace vn
