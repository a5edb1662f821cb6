/*
 * Checks how a PrinterStatusReport decides whether the printer needs attention and how it is
 * written out as text and as JSON. readReport builds a report that was read, with fixed toner
 * levels, and the table test varies only the status text and the black supply state. The other
 * tests cover a report that could not be read, an unknown toner level and the names given to
 * supply states.
 */
#include "toolbox/cli/PrinterStatusReport.h"

#include "toolbox/app/StatusReader.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace vn::cli {
namespace {

// Toner entries are yellow, magenta, cyan and black, in that order, as the formatted line in the
// last test shows. Cyan has no level and black is at 5%. Only black gets a nonzero supply state,
// the one given.
PrinterStatusReport readReport(int textId, int blackSupply = 0)
{
    PrinterStatusReport report;
    report.printerName = QStringLiteral("Office");
    report.read = true;
    report.statusTextId = textId;
    report.toner = {TonerState{80, 0}, TonerState{70, 0}, TonerState{std::nullopt, 0},
                    TonerState{5, blackSupply}};
    return report;
}

// One row of the table: with a black supply state of 0, the status text alone decides `attention`.
struct AttentionCase
{
    int textId;
    int blackSupply;
    bool attention;
};

class AttentionTable : public ::testing::TestWithParam<AttentionCase>
{};

TEST_P(AttentionTable, SaysWhenThePrinterNeedsSomeone)
{
    const AttentionCase &c = GetParam();
    EXPECT_EQ(readReport(c.textId, c.blackSupply).needsAttention(), c.attention);
}

// The plain states Ready, PowerSave and Printing need no one. A nonzero black supply state (3
// labelled toner low, 1 cartridge missing) turns even kReady into attention, as do cover open,
// paper jam and power off.
INSTANTIATE_TEST_SUITE_P(Cases, AttentionTable,
                         ::testing::Values(AttentionCase{statustext::kReady, 0, false},
                                           AttentionCase{statustext::kPowerSave, 0, false},
                                           AttentionCase{statustext::kPrinting, 0, false},
                                           AttentionCase{statustext::kReady, 3, true}, // toner low
                                           AttentionCase{statustext::kReady, 1,
                                                         true}, // cartridge missing
                                           AttentionCase{statustext::kCoverOpen, 0, true},
                                           AttentionCase{statustext::kPaperJam, 0, true},
                                           AttentionCase{statustext::kPowerOff, 0, true}));

// The report is left unread, so `read` keeps its default. Only the problem is set.
TEST(PrinterStatusReport, AStatusThatCouldNotBeReadNeedsAttention)
{
    PrinterStatusReport report;
    report.printerName = QStringLiteral("Office");
    report.problem = QStringLiteral("the status monitor cannot be reached");
    EXPECT_TRUE(report.needsAttention());
    EXPECT_EQ(formatStatusText(report),
              u"Office: status not available (the status monitor cannot be reached)\n");
    const QJsonObject json = statusJson(report);
    // The default of true makes this fail if "read" is absent, so the key must be present and
    // false.
    EXPECT_FALSE(json.value(QStringLiteral("read")).toBool(true));
    EXPECT_FALSE(json.contains(QStringLiteral("toner")));
}

// A level of nullopt prints as "unknown" and becomes JSON null. Supply state 3 is named "low", 10
// is "color-empty", and a code with no name falls back to "code-" followed by its number.
TEST(PrinterStatusReport, AnUnknownLevelIsNullAndTheSupplyStateIsNamed)
{
    PrinterStatusReport report = readReport(statustext::kTonerLow, 3);
    report.status = QStringLiteral("Toner Low");
    EXPECT_TRUE(formatStatusText(report).contains(
        u"toner: yellow 80%, magenta 70%, cyan unknown, black 5% (low)"));
    const QJsonObject toner = statusJson(report).value(QStringLiteral("toner")).toObject();
    EXPECT_TRUE(
        toner.value(QStringLiteral("cyan")).toObject().value(QStringLiteral("level")).isNull());
    EXPECT_EQ(
        toner.value(QStringLiteral("black")).toObject().value(QStringLiteral("state")).toString(),
        u"low");
    EXPECT_EQ(supplyStateName(10), u"color-empty");
    EXPECT_EQ(supplyStateName(42), u"code-42");
}

} // namespace
} // namespace vn::cli
