/*
 * Table-driven tests of the command-line parser. Each case is one argument list written with "|"
 * between arguments, the parse result it should give (action and printer) or a fragment of its
 * error message. Further tests check that values keep their order, which command lines are left to
 * the window, and that the usage text names every option and exit status.
 */
#include "toolbox/cli/CliOptions.h"

#include <gtest/gtest.h>

namespace vn::cli {
namespace {

// Skipping empty parts means "/P:|--status" yields the two arguments "/P:" and "--status", and a
// doubled "|" never produces an empty argument.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u'|', Qt::SkipEmptyParts);
}

// Arguments are written joined by "|" so that a printer name may hold blanks.
struct ParseCase
{
    // The arguments joined by "|", so a blank inside a printer name stays within its own argument.
    const char *arguments;
    bool usable;
    // Only compared when `usable` is true.
    CliAction action;
    const char *printer;
    // Matched as a substring of the parser's message, so wording around it may change.
    const char *error; // a part of the message when unusable
};

class CliOptionsTable : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(CliOptionsTable, ReadsTheArguments)
{
    const ParseCase &c = GetParam();
    const CliParse parse = parseCliArguments(words(c.arguments));
    // The error text is streamed on failure, so an unexpected refusal shows why.
    ASSERT_EQ(parse.options.has_value(), c.usable) << parse.error.toStdString();
    if (c.usable) {
        EXPECT_EQ(parse.options->action, c.action);
        EXPECT_EQ(parse.options->printerName, QString::fromUtf8(c.printer));
    } else {
        EXPECT_TRUE(parse.error.contains(QString::fromUtf8(c.error))) << parse.error.toStdString();
    }
}

// Unusable cases check only the message fragment. The action and printer given for them are never
// compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliOptionsTable,
    ::testing::Values(
        // "/P:" takes the rest of its own argument, in any letter case.
        ParseCase{"/P:Varnel C210 Demo|--status", true, CliAction::Status, "Varnel C210 Demo", ""},
        ParseCase{"--status|/p:office", true, CliAction::Status, "office", ""},
        // --status alone: every printer of the range.
        ParseCase{"--status|--json", true, CliAction::Status, "", ""},
        ParseCase{"/P:x|--get|LANG|TIMEOUT", true, CliAction::Get, "x", ""},
        ParseCase{"/P:x|--set|TIMEOUT=30|--restart", true, CliAction::Set, "x", ""},
        ParseCase{"/P:x|--report|errlog", true, CliAction::Report, "x", ""},
        ParseCase{"--help", true, CliAction::Help, "", ""},
        ParseCase{"--variables", true, CliAction::Variables, "", ""},
        // Unusable: each says why.
        ParseCase{"--get|LANG", false, CliAction::Help, "", "/P:"},
        ParseCase{"/P:x|--get", false, CliAction::Help, "", "at least one variable"},
        ParseCase{"/P:x|--set|TIMEOUT", false, CliAction::Help, "", "VARIABLE=VALUE"},
        ParseCase{"/P:x|--set|=5", false, CliAction::Help, "", "VARIABLE=VALUE"},
        ParseCase{"/P:x|--status|--get|LANG", false, CliAction::Help, "", "Only one"},
        ParseCase{"/P:x|--report", false, CliAction::Help, "", "one report name"},
        ParseCase{"/P:x|--status|--restart", false, CliAction::Help, "", "--restart"},
        ParseCase{"/P:x|--statsu", false, CliAction::Help, "", "Unknown argument"},
        ParseCase{"/P:|--status", false, CliAction::Help, "", "queue name"},
        ParseCase{"/P:x|--json", false, CliAction::Help, "", "No action"},
        // The password never comes from the command line, where every user can read it.
        ParseCase{"/P:x|--set|TIMEOUT=30|--password|1234", false, CliAction::Help, "",
                  "not taken on the command line"},
        ParseCase{"/P:x|--set|TIMEOUT=30|--password=1234", false, CliAction::Help, "",
                  "not taken on the command line"}));

// Checks that two --set pairs keep the order given and split at "=" into name and value, and that
// --password-file and --json are read in the same run.
TEST(CliOptions, KeepsTheValuesAndVariablesInOrder)
{
    const CliParse parse = parseCliArguments(
        words("/P:x|--set|TIMEOUT=30|LANG=german|--password-file|/tmp/pw|--json"));
    ASSERT_TRUE(parse.options) << parse.error.toStdString();
    ASSERT_EQ(parse.options->values.size(), 2u);
    EXPECT_EQ(parse.options->values[0].first, u"TIMEOUT");
    EXPECT_EQ(parse.options->values[0].second, u"30");
    EXPECT_EQ(parse.options->values[1].first, u"LANG");
    EXPECT_EQ(parse.options->values[1].second, u"german");
    EXPECT_EQ(parse.options->passwordFile, u"/tmp/pw");
    EXPECT_TRUE(parse.options->json);
}

// /P: alone, the /G: /T: /D: switches and --tour open the window. --help, -h, an action, or an
// unknown dashed option run the command line instead.
TEST(CliOptions, TheWindowKeepsItsOwnCommandLines)
{
    EXPECT_FALSE(isCommandLineRun(words("/P:Varnel C210 Demo")));
    EXPECT_FALSE(isCommandLineRun(words("/G:C210|/T:2|/D:130")));
    EXPECT_FALSE(isCommandLineRun(words("/P:x|--tour|/tmp/tour")));
    EXPECT_TRUE(isCommandLineRun(words("--help")));
    EXPECT_TRUE(isCommandLineRun(words("-h")));
    EXPECT_TRUE(isCommandLineRun(words("/P:x|--status")));
    // A mistyped option gets a message, not a window.
    EXPECT_TRUE(isCommandLineRun(words("/P:x|--stauts")));
}

TEST(CliOptions, TheUsageNamesEveryActionAndExitStatus)
{
    const QString usage = usageText();
    // Each option and the password environment variable must appear somewhere in the usage text.
    for (const char *option : {"--status", "--get", "--set", "--report", "--json", "--restart",
                               "--password-file", "VNTOOLBOX_PANEL_PASSWORD", "--variables"})
        EXPECT_TRUE(usage.contains(QString::fromLatin1(option))) << option;
    // Each exit status from 0 to 6 must start a line indented by two blanks, as in "\n  3 ".
    for (int code = 0; code <= 6; ++code)
        EXPECT_TRUE(usage.contains(QStringLiteral("\n  %1 ").arg(code))) << code;
}

} // namespace
} // namespace vn::cli
