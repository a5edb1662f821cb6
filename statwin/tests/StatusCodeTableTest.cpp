/*
 * Checks the status code table and the functions built on it. It covers the shape of each row and
 * its detail list, which ends at a zero entry, and which codes are printer-wide. It also covers
 * how status words choose a code, how a code and its error facts become message and recovery text,
 * and how paper ids become names. Every text is looked up through english(), which reads the
 * English string resources, so these tests also show that the table's message ids resolve to real
 * text.
 */
#include "statwin/StatusCodeTable.h"

#include "resources/LanguageResources.h"
#include "statwin/resources/StatusWindowResources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

// Text lookup handed to the composing functions. The resources are built once, on the first call,
// and every later lookup in the process shares them.
QString english(unsigned id)
{
    static const LanguageResources resources(statusWindowResources(), kEnglishLanguage);
    return resources.Text(id);
}

std::uint32_t errorCode(std::uint32_t high, std::uint32_t low)
{
    // Packs a two-part error code, with high in the upper 16 bits. low must stay below 65536 or it
    // spills into high. For example, errorCode(77, 104) appears in messages as 077-104.
    return (high << 16) | low;
}

TEST(StatusCodeTableTest, RowsAreInCodeOrderWithWellFormedDetailLists)
{
    const auto &table = statusCodeTable();
    // The table is indexed by status code, so its size fixes which codes the other tests can use.
    ASSERT_EQ(table.size(), 38u);
    // A detail code is three digits, a dash and three digits.
    const QRegularExpression codeForm(QStringLiteral("^\\d{3}-\\d{3}$"));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const VnswStatusCodeEntry &row = table[i];
        // Row i must hold code i, so a row can be found by indexing with its code.
        EXPECT_EQ(row.code, i);
        EXPECT_EQ(row.reserved0, 0);
        EXPECT_EQ(row.reserved4, 0u);
        EXPECT_EQ(row.hasDetails != 0, row.details != nullptr) << "row " << i;
        // A row has details exactly when its message id is 0. Row 0 is the exception: it never has
        // details, whatever its message id.
        EXPECT_EQ(row.hasDetails != 0, row.messageId == 0 && i != 0) << "row " << i;
        if (!row.details)
            continue;
        int entries = 0;
        const VnswErrorDetail *detail = row.details;
        // The list ends at the first entry whose code begins with 0. The loop leaves detail
        // pointing at that terminator.
        for (; detail->code[0] != 0; ++detail, ++entries) {
            EXPECT_TRUE(codeForm.match(QString::fromUtf16(detail->code)).hasMatch()) << "row " << i;
            EXPECT_FALSE(english(detail->messageId).isEmpty()) << detail->messageId;
            if (detail->recoveryId != kNoRecovery) {
                EXPECT_FALSE(english(detail->recoveryId).isEmpty()) << detail->recoveryId;
            }
        }
        EXPECT_GT(entries, 0) << "row " << i;
        // The terminator is not a listed code, but it still carries a message id that must resolve
        // to non-empty text.
        EXPECT_FALSE(english(detail->messageId).isEmpty()) << "end row of " << i;
    }
}

TEST(StatusCodeTableTest, PrinterWideFlagIsClearOnlyForTheJobCodes)
{
    // Every code is printer-wide except 0, 26, 29 and 30.
    for (int code = 0; code < kStatusCodeCount; ++code)
        EXPECT_EQ(isPrinterWide(code), code != 0 && code != 26 && code != 29 && code != 30) << code;
}

struct ChoiceCase
{
    const char *name;
    std::array<std::uint32_t, 6> words;
    bool ownJobs;
    int code;
};

TEST(StatusCodeTableTest, ChoosesTheFirstMatchingRow)
{
    // All-zero words fall to 37. When several rows match, the lowest code wins (1 over 8). The
    // job-deletion bit picks 4 only when the jobs are the user's own; otherwise it falls to 37.
    const ChoiceCase cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0}, false, 37},
        {"ready", {0, 0, 0x1, 0, 0, 0}, false, 35},
        {"cover open", {0, 0, 0x8000, 0, 0, 0}, false, 8},
        {"first row wins", {0, 0x1000, 0x8000, 0, 0, 0}, false, 1},
        {"power off", {0, 0x100, 0, 0, 0, 0}, false, 5},
        {"deleting jobs, not the user's", {0, 0, 0, 0, 0, 0x4}, false, 37},
        {"deleting the user's jobs", {0, 0, 0, 0, 0, 0x4}, true, 4},
        {"paused queue", {0, 0, 0, 0x1, 0, 0}, false, 29},
        {"jam before ready", {0, 0, 0x10001, 0, 0, 0}, false, 14},
        {"offline", {0, 0, 0x1000, 0, 0, 0}, false, 25},
    };
    for (const ChoiceCase &c : cases)
        EXPECT_EQ(chooseStatusCode(c.words, c.ownJobs), c.code) << c.name;
}

struct MessageCase
{
    const char *name;
    int code;
    StatusFacts facts;
    const char *message;
    const char *recovery;
};

TEST(StatusCodeTableTest, MessageAndRecoveryTexts)
{
    // A listed detail code adds its code line and recovery text, while an unlisted one leaves the
    // bare message with no recovery. For printer errors (7), the extra detail word follows the
    // code. It is decimal when the code is listed (016-316-5), eight hex digits when it is not
    // (042-001-0x00000005), and absent when it is 0xFFFFFFFF. Code 8 prints it in lower-case hex
    // (077-300-2b).
    const MessageCase cases[] = {
        {"no status", 37, {}, "Cannot get printer status.", ""},
        {"listed jam",
         14,
         {errorCode(77, 104), 0, 0, 0, false},
         "Paper Jam has occurred at the Output Tray.\n077-104",
         "CAUTION: The Fuser is hot.\\rPush the Side Button to open the Front Cover and remove the "
         "jammed paper. If the jammed paper is in the Fuser, lift the levers at both ends of the "
         "Fuser and remove the jammed paper.\\rPlease click the Show Me How Button for details."},
        {"jam not listed", 14, {errorCode(77, 999), 7, 0, 0, false}, "Paper Jam has occurred.", ""},
        {"paper A4 plain",
         17,
         {errorCode(24, 965), 0, 9, 0, false},
         "Specified paper is not in Tray 1.\n024-965",
         "Load the specified paper in Tray 1.\\rPaper Size: A4\\rPaper Type: Plain"},
        {"paper size unknown",
         17,
         {errorCode(24, 965), 0, 2, 0, false},
         "Specified paper is not in Tray 1.\n024-965",
         "Load the specified paper in Tray 1.\\rPaper Size: Unknown\\rPaper Type: Plain"},
        {"listed printer error with detail",
         7,
         {errorCode(16, 316), 5, 0, 0, false},
         "Printer error.\n016-316-5",
         "Turn off the printer. \\rRemove the additional memory module from the slot, and then "
         "reattach it firmly. Turn on the printer. \\rContact customer support if this failure is "
         "repeated."},
        {"unlisted printer error with detail",
         7,
         {errorCode(42, 1), 5, 0, 0, false},
         "Printer error.\n042-001-0x00000005",
         "Turn off the printer, and turn it on again.\\rContact customer support if this failure "
         "is repeated."},
        {"unlisted printer error, detail -1",
         7,
         {errorCode(42, 1), 0xFFFFFFFFu, 0, 0, false},
         "Printer error.\n042-001",
         "Turn off the printer, and turn it on again.\\rContact customer support if this failure "
         "is repeated."},
        {"printer error without a code", 7, {0, 5, 0, 0, false}, "Printer error.", ""},
        {"hex detail in lower case",
         8,
         {errorCode(77, 300), 0x2B, 0, 0, false},
         "The Front Cover is open.\n077-300-2b",
         "Close the Front Cover."},
        {"cover open, code unknown",
         8,
         {errorCode(77, 5), 0, 0, 0, false},
         "The cover is open.",
         ""},
        {"plain message", 35, {}, "Ready to print.", ""},
    };
    for (const MessageCase &c : cases) {
        // english is passed as the lookup, so every expected string is the English resource text.
        const StatusMessage shown = composeStatusMessage(c.code, c.facts, english);
        // The texts keep the string table's "\r" breaks; compare them written out.
        QString recovery = shown.recovery;
        recovery.replace(u'\r', QStringLiteral("\\r"));
        EXPECT_EQ(shown.message.toStdString(), c.message) << c.name;
        EXPECT_EQ(recovery.toStdString(), c.recovery) << c.name;
    }
}

TEST(StatusCodeTableTest, PaperNamesFromTheirTables)
{
    // Both the size table and the type table map id 2 to Unknown.
    EXPECT_EQ(paperSizeName(9, english), QStringLiteral("A4"));
    EXPECT_EQ(paperSizeName(1238, english), QStringLiteral("Driver Size"));
    EXPECT_EQ(paperSizeName(2, english), QStringLiteral("Unknown"));
    EXPECT_EQ(paperTypeName(31, english), QStringLiteral("Recycled - Side 2"));
    EXPECT_EQ(paperTypeName(2, english), QStringLiteral("Unknown"));
}

} // namespace
} // namespace vn::statwin
