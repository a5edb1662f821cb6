/*
 * Checks how a command line is read: the kind of run and the printer, model, tab and function a
 * whole line yields, the decimal reading of values, the joining of arguments, and the tab and
 * function a running instance takes from a second one's line. Table-driven cases go through
 * CommandLine::parse and parseInstanceRequest; the remaining tests call the helpers directly.
 */
#include "toolbox/app/CommandLine.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

// One row: the line, the kind it must give and the fields expected; -1 for an absent tab or
// function, empty text for an absent name.
struct CommandLineCase
{
    const char *text;
    CommandLine::Kind kind;
    const char *printer; // "/P:"
    const char *model;   // "/G:"
    int tab;
    int function;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase>
{};

TEST_P(CommandLineTable, ReadsTheSwitches)
{
    const CommandLineCase &c = GetParam();
    const CommandLine parsed = CommandLine::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.printerName, QString::fromUtf8(c.printer));
    EXPECT_EQ(parsed.model, QString::fromUtf8(c.model));
    EXPECT_EQ(parsed.firstTab, c.tab);
    EXPECT_EQ(parsed.firstFunction, c.function);
    // parse must also keep the whole line text unchanged.
    EXPECT_EQ(parsed.text, QString::fromUtf8(c.text));
}

using K = CommandLine::Kind;

// Traced example: "/G:C210 /T:x /D:12abc" yields tab 0, as "x" has no digits, and function 12, as
// reading stops at 'a'; "/T:1 /D:130" without "/G:" gives None and leaves both at -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        // "/P:" takes the rest of the line, spaces and other switches included.
        CommandLineCase{"/P:My Printer /T:1", K::Printer, "My Printer /T:1", "", -1, -1},
        CommandLineCase{"/p:office", K::Printer, "office", "", -1, -1},
        CommandLineCase{"/P:", K::Printer, "", "", -1, -1},
        // Anywhere but at the start it still takes what follows the first three characters.
        CommandLineCase{"/G:C210 /P:Office", K::Printer, "C210 /P:Office", "", -1, -1},
        CommandLineCase{"xx/P:abc", K::Printer, "P:abc", "", -1, -1},
        // "/G:" in any case, values up to the next " /", blanks trimmed, numbers decimal.
        CommandLineCase{"/G:C210", K::SelectModel, "", "C210", -1, -1},
        CommandLineCase{"/g:c210 /t:2 /d:130", K::SelectModel, "", "c210", 2, 130},
        CommandLineCase{"/G:  C210 Color  /D: 116 ", K::SelectModel, "", "C210 Color", -1, 116},
        CommandLineCase{"/T:1 /G:C210", K::SelectModel, "", "C210", 1, -1},
        CommandLineCase{"/G:C210/T:1", K::SelectModel, "", "C210/T:1", 1, -1},
        CommandLineCase{"/G:C210 /T:x /D:12abc", K::SelectModel, "", "C210", 0, 12},
        CommandLineCase{"/G:", K::SelectModel, "", "", -1, -1},
        // Anything else: nothing to do.
        CommandLineCase{"", K::None, "", "", -1, -1},
        CommandLineCase{"Office", K::None, "", "", -1, -1},
        CommandLineCase{"/T:1 /D:130", K::None, "", "", -1, -1},
        CommandLineCase{"-P:Office", K::None, "", "", -1, -1},
        CommandLineCase{"/P Office", K::None, "", "", -1, -1}));

// 259 characters pass and 260 are too long, so the limit is 259.
TEST(CommandLineTest, APrinterNameFitsTwoHundredFiftyNineCharacters)
{
    const QString fits(259, u'x');
    EXPECT_FALSE(CommandLine::parse(QStringLiteral("/P:") + fits).printerNameTooLong());
    EXPECT_TRUE(CommandLine::parse(QStringLiteral("/P:") + fits + u'x').printerNameTooLong());
}

// Read as atoi reads: leading blanks and a sign are taken, reading stops at the first non-digit,
// no digits give 0, and a value beyond the int range gives 2147483647.
TEST(CommandLineTest, DecimalValuesReadAsTheCLibraryDoes)
{
    EXPECT_EQ(decimalValue(QStringLiteral("130")), 130);
    EXPECT_EQ(decimalValue(QStringLiteral("  -7")), -7);
    EXPECT_EQ(decimalValue(QStringLiteral("+5x")), 5);
    EXPECT_EQ(decimalValue(QStringLiteral("x5")), 0);
    EXPECT_EQ(decimalValue(QString()), 0);
    EXPECT_EQ(decimalValue(QStringLiteral("99999999999")), 2147483647);
}

// Arguments are joined with one blank, so a name the shell split becomes one again; a single
// argument passes unchanged.
TEST(CommandLineTest, JoinsArgumentsWithBlanks)
{
    EXPECT_EQ(commandLineText({QStringLiteral("/P:My"), QStringLiteral("Printer")}),
              QStringLiteral("/P:My Printer"));
    EXPECT_EQ(commandLineText({QStringLiteral("/P:My Printer")}), QStringLiteral("/P:My Printer"));
}

// One row: the second instance's line, whether the running one acts on it, and the tab and
// function it must read.
struct InstanceCase
{
    const char *text;
    bool acts;
    int tab;
    int function;
};

class InstanceRequestTable : public ::testing::TestWithParam<InstanceCase>
{};

TEST_P(InstanceRequestTable, ReadsTabAndFunction)
{
    const InstanceCase &c = GetParam();
    const auto request = parseInstanceRequest(QString::fromUtf8(c.text));
    ASSERT_EQ(request.has_value(), c.acts);
    if (request) {
        EXPECT_EQ(request->tab, c.tab);
        EXPECT_EQ(request->function, c.function);
    }
}

// Only a line with a "/T:" value acts; without "/T:" or with an empty one nothing is requested, an
// absent "/D:" reads as 0, and a page id such as 999 is taken as given.
INSTANTIATE_TEST_SUITE_P(Cases, InstanceRequestTable,
                         ::testing::Values(InstanceCase{"/G:C210 /T:2 /D:130", true, 2, 130},
                                           InstanceCase{"/g:c210 /t:1", true, 1, 0},
                                           InstanceCase{"/G:C210 /T:0 /D:999", true, 0, 999},
                                           InstanceCase{"/G:C210", false, 0, 0},
                                           InstanceCase{"/G:C210 /T: /D:130", false, 0, 0},
                                           InstanceCase{"", false, 0, 0}));

// With "/G:" and " /T:2" a 240-character model makes 248 characters, within 256, while 260 make
// 268, so the "/T:" falls past the cut and no request results.
TEST(CommandLineTest, TheRunningInstanceReadsOnlyTheFirst256Characters)
{
    const QString model(240, u'M');
    EXPECT_TRUE(parseInstanceRequest(QStringLiteral("/G:") + model + QStringLiteral(" /T:2")));
    const QString longer(260, u'M');
    EXPECT_FALSE(parseInstanceRequest(QStringLiteral("/G:") + longer + QStringLiteral(" /T:2")));
}

} // namespace
} // namespace vn
