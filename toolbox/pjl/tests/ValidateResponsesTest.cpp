/*
 * Tests how parsed answers are checked against query tables, then pin down the program's own page
 * tables. A query table is a list of rows ending at the first row with an empty command. Each row
 * names a command and, optionally, keys that must appear in its answer. ValidateResponses accepts
 * a response list when every row's command was answered and its keys were found. The second half
 * walks PageQueryTables::all(), checking command form, repeats, the service tag and that a fully
 * answered table validates.
 */
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"
#include "toolbox/pjl/tests/PjlAnswerText.h"
#include "toolbox/pjl/tests/QStringPrinting.h"

#include <gtest/gtest.h>
#include <set>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

using testing_pjl::answerBlock;
using testing_pjl::answerFor;

// The first row wants both keys in the IWADEVICE answer, the second only needs IWAOPTIONS
// answered, and the empty row ends the table.
constexpr PjlQueryEntry kIdentityRows[] = {
    {u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG=", u"SERIALNUM="}},
    answerOnly(u"@PJL INFO IWAOPTIONS\r\n"),
    {},
};
// The table is made from the array and taken up to its terminating empty row.
const PjlQueryTable kIdentity = kIdentityRows;

struct ValidationCase
{
    const char *name;
    QString answer;
    bool valid;
};

void PrintTo(const ValidationCase &c, std::ostream *out)
{
    *out << c.name;
}

class ValidateIdentityTest : public testing::TestWithParam<ValidationCase>
{};

TEST_P(ValidateIdentityTest, ChecksCommandsAndKeys)
{
    PjlJob job;
    // SetResponse's result is ignored so that even an answer the parser finds incomplete still
    // goes to validation.
    job.SetResponse(GetParam().answer, true);
    EXPECT_EQ(ValidateResponses(job.Responses(), kIdentity), GetParam().valid);
}

// IWAOPTIONS has no keys to check, so any body will do.
const QString kOptions = answerBlock(u"@PJL INFO IWAOPTIONS\r\n", u"TRAY2");

// Command echoes are compared ignoring case and keys case-sensitively, and blocks may come in any
// order. When a command is echoed twice, only its first pair is checked.
INSTANTIATE_TEST_SUITE_P(
    Answers, ValidateIdentityTest,
    testing::Values(
        ValidationCase{"Complete",
                       answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERVICETAG=A1\r\nSERIALNUM=9") +
                           kOptions,
                       true},
        ValidationCase{"OrderOfBlocksDoesNotMatter",
                       kOptions +
                           answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERIALNUM=9\r\nSERVICETAG=A1"),
                       true},
        ValidationCase{"AnsweredButAKeyMissing",
                       answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERIALNUM=9") + kOptions, false},
        ValidationCase{"CommandComparisonIgnoresCase",
                       answerBlock(u"@pjl info iwadevice\r\n", u"SERVICETAG=A1\r\nSERIALNUM=9") +
                           answerBlock(u"@PJL Info IwaOptions\r\n", u""),
                       true},
        ValidationCase{"KeySearchIsCaseSensitive",
                       answerBlock(u"@PJL INFO IWADEVICE\r\n", u"servicetag=A1\r\nSERIALNUM=9") +
                           kOptions,
                       false},
        ValidationCase{"RowWithoutKeysStillNeedsItsAnswer",
                       answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERVICETAG=A1\r\nSERIALNUM=9"),
                       false},
        // The first pair of a command decides, even when a later one has the keys.
        ValidationCase{"FirstPairOfACommandDecides",
                       answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERIALNUM=9") + kOptions +
                           answerBlock(u"@PJL INFO IWADEVICE\r\n", u"SERVICETAG=A1\r\nSERIALNUM=9"),
                       false},
        ValidationCase{"AnswerWithoutLinesHasNoPairs", u"garbage without line ends"_s, false}),
    [](const testing::TestParamInfo<ValidationCase> &param) {
        return std::string(param.param.name);
    });

TEST(PjlResponseList, FindComparesLikeQString)
{
    // Pairs differing only in case must match, pairs differing in letters must not. The long s and
    // É/é check that folding follows QString rather than ASCII.
    const QString commands[] = {
        u"@PJL DINQUIRE IWASPSE\r\n"_s,       u"@pjl dinquire iwaspse\r\n"_s,
        u"@PJL DINQUIRE IWASPSF\r\n"_s,       u"@PJL DINQUIRE IWASPS\r\n"_s,
        u"@PJL DINQUIRE IWA\u017fPSE\r\n"_s, // long s folds to s
        u"@PJL DINQUIRE \u00c9T\u00c9\r\n"_s, u"@PJL DINQUIRE \u00e9t\u00e9\r\n"_s,
        u"@PJL DINQUIRE \u00e9t\u00e8\r\n"_s,
    };
    for (const QString &echo : commands) {
        PjlResponseList list;
        list.append(PjlResponse{echo, QString()});
        for (const QString &command : commands) {
            // The expected result comes from QString itself for every pair, so find must agree
            // with it both ways.
            const bool equal = echo.compare(command, Qt::CaseInsensitive) == 0;
            EXPECT_EQ(list.find(command) != nullptr, equal)
                << echo.toStdString() << " / " << command.toStdString();
        }
    }
}

TEST(ValidateResponses, TableWithoutRowsAcceptsAnyList)
{
    // A default table and one holding only the terminator both have no rows, so even an empty list
    // passes.
    EXPECT_TRUE(ValidateResponses(PjlResponseList(), PjlQueryTable()));
    constexpr PjlQueryEntry onlyTerminator[] = {{}};
    EXPECT_TRUE(ValidateResponses(PjlResponseList(), PjlQueryTable(onlyTerminator)));
}

TEST(ValidateResponses, SelfKeyedRowNeedsOnlyTheAnswer)
{
    constexpr PjlQueryEntry rows[] = {selfKeyed(u"@PJL DINQUIRE LANG\r\n"), {}};
    PjlJob job;
    job.SetResponse(answerBlock(u"@PJL DINQUIRE LANG\r\n", u"ENGLISH"), true);
    EXPECT_TRUE(ValidateResponses(job.Responses(), rows));
    // The second SetResponse replaces the first list, so LANG is no longer answered and the row
    // fails.
    job.SetResponse(answerBlock(u"@PJL DINQUIRE TIMEOUT\r\n", u"30"), true);
    EXPECT_FALSE(ValidateResponses(job.Responses(), rows));
}

TEST(PjlQueryTable, EndsAtTheFirstEmptyCommand)
{
    constexpr PjlQueryEntry rows[] = {
        selfKeyed(u"@PJL DINQUIRE LANG\r\n"),
        {},
        selfKeyed(u"@PJL DINQUIRE TIMEOUT\r\n"),
    };
    // Rows after the first empty command are ignored: the table has one row, joinedCommands holds
    // only LANG, and that answer alone satisfies it.
    const PjlQueryTable table = rows;
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table.joinedCommands(), u"@PJL DINQUIRE LANG\r\n"_s);
    PjlJob job;
    job.SetResponse(answerBlock(u"@PJL DINQUIRE LANG\r\n", u"ENGLISH"), true);
    EXPECT_TRUE(ValidateResponses(job.Responses(), table));
}

TEST(PjlQueryTable, KeyListEndsAtTheFirstEmptyKey)
{
    // Keys also stop at the first empty one, so IPADDRESS= is never checked.
    constexpr PjlQueryEntry row{u"@PJL INFO IWATCPIP\r\n", {u"IPMODE=", u"", u"IPADDRESS="}};
    ASSERT_EQ(row.keyList().size(), 1u);
    EXPECT_TRUE(row.checksKeys());
    EXPECT_FALSE(selfKeyed(u"@PJL INFO IWAOPTIONS\r\n").checksKeys());
    EXPECT_FALSE(answerOnly(u"@PJL INFO IWAOPTIONS\r\n").checksKeys());
    // A row whose only key is its own command, even in another case, counts as checking no keys.
    constexpr PjlQueryEntry otherCase{u"@PJL INFO IWAOPTIONS\r\n", {u"@pjl info iwaoptions\r\n"}};
    EXPECT_FALSE(otherCase.checksKeys());
}

// --- The page tables --------------------------------------------------------------------

TEST(PageQueryTables, EveryCommandIsOneLine)
{
    // Each command must be a single line: it starts with "@PJL " and holds exactly one CR and one
    // LF, at the end.
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all()) {
        const PjlQueryTable table = named.table();
        ASSERT_FALSE(table.isEmpty()) << narrow(named.name);
        for (const PjlQueryEntry &row : table) {
            const QStringView command(row.command);
            EXPECT_TRUE(command.startsWith(u"@PJL ")) << narrow(row.command);
            EXPECT_TRUE(command.endsWith(u"\r\n"));
            EXPECT_EQ(command.count(u'\n'), 1);
            EXPECT_EQ(command.count(u'\r'), 1);
        }
    }
}

TEST(PageQueryTables, NoTableAsksTwice)
{
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all()) {
        // Commands are upper-cased before insertion, so two rows differing only in case count as a
        // repeat; insert's second is false for a repeat.
        std::set<QString> commands;
        for (const PjlQueryEntry &row : named.table())
            EXPECT_TRUE(
                commands
                    .insert(QString::fromUtf16(row.command.data(), qsizetype(row.command.size()))
                                .toUpper())
                    .second)
                << narrow(row.command);
    }
}

TEST(PageQueryTables, EveryPageLearnsTheServiceTag)
{
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all()) {
        // Every page must ask IWADEVICE and list SERVICETAG= as its first key.
        const PjlQueryEntry *device = named.table().find(u"@PJL INFO IWADEVICE\r\n");
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->checksKeys());
        EXPECT_EQ(device->keyList()[0], u"SERVICETAG=");
    }
}

TEST(PageQueryTables, DinquireRowsOnlyNeedAnAnswer)
{
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all()) {
        for (const PjlQueryEntry &row : named.table()) {
            // DINQUIRE rows are judged by their answer alone, never by keys.
            if (QStringView(row.command).startsWith(u"@PJL DINQUIRE ")) {
                EXPECT_FALSE(row.checksKeys()) << narrow(row.command);
            }
        }
    }
}

TEST(PageQueryTables, MenuSettingsIsTheLargestAndReadsEveryMaintenanceSetting)
{
    const PjlQueryTable menu = PageQueryTables::menuSettings();
    // 39 rows; no other table may be longer.
    EXPECT_EQ(menu.size(), 39u);
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all())
        EXPECT_LE(named.table().size(), menu.size());

    // The summary page shows what the maintenance pages change; it must read all of it.
    for (auto page : {PageQueryTables::systemSettings, PageQueryTables::traySettings,
                      PageQueryTables::registrationAdjustment, PageQueryTables::paperDensity,
                      PageQueryTables::adjustAltitude, PageQueryTables::nonVarnelToner}) {
        for (const PjlQueryEntry &row : page())
            EXPECT_NE(menu.find(QStringView(row.command)), nullptr) << narrow(row.command);
    }
}

TEST(PageQueryTables, AWellBehavedPrinterSatisfiesEveryTable)
{
    for (const PageQueryTables::NamedTable &named : PageQueryTables::all()) {
        PjlJob job;
        // answerFor builds a full answer for the table's rows, which must parse as complete and
        // pass the table's own check.
        ASSERT_TRUE(job.SetResponse(answerFor(named.table()), true));
        EXPECT_TRUE(ValidateResponses(job.Responses(), named.table())) << narrow(named.name);
    }
}

TEST(PageQueryTables, NetworkPageAcceptsEitherWebServerAnswer)
{
    const PjlQueryTable wired = PageQueryTables::networkSettingsWiredCheck();
    const PjlQueryTable wireless = PageQueryTables::networkSettingsWirelessCheck();
    PjlJob job;
    ASSERT_TRUE(job.SetResponse(answerFor(wired), true));
    EXPECT_TRUE(ValidateResponses(job.Responses(), wired));
    EXPECT_FALSE(ValidateResponses(job.Responses(), wireless));
    // The full network table asks both web server variables, so a wired-only answer fails it.
    EXPECT_FALSE(ValidateResponses(job.Responses(), PageQueryTables::networkSettings()));

    // This SetResponse replaces the wired answer with the wireless one.
    ASSERT_TRUE(job.SetResponse(answerFor(wireless), true));
    EXPECT_FALSE(ValidateResponses(job.Responses(), wired));
    EXPECT_TRUE(ValidateResponses(job.Responses(), wireless));
}

TEST(PageQueryTables, PrinterWithoutAssetNumberFailsThePrinterInformationCheck)
{
    QString answer = answerFor(PageQueryTables::printerInformation());
    // Removing the ASSETNUM= line takes away a key the printer information table checks, so the
    // otherwise complete answer must fail.
    answer.replace(u"ASSETNUM=\r\n"_s, QString());
    PjlJob job;
    ASSERT_TRUE(job.SetResponse(answer, true));
    EXPECT_FALSE(ValidateResponses(job.Responses(), PageQueryTables::printerInformation()));
}

} // namespace
} // namespace vn
