/*
 * Tests the PJL wire helpers on plain strings, with no sockets or clock. An exchange is sent
 * wrapped in exit sequences and two echo lines. The reply buffer is cut into blocks that end in a
 * form feed, and an incomplete tail is kept for later. EchoFramedAnswer keeps only the blocks that
 * lie between its own two echoes. The parsers read status codes, configuration and ID text, and
 * the mapping turns a standard code plus the online flag into status words, a firmware status and
 * supply levels.
 */
#include "monitor/vnstatmon/PjlWire.h"

#include "printerwire/StatusModel.h"

#include <gtest/gtest.h>

namespace vn::monitor {
namespace {

namespace s1 = status::status1;
namespace s2 = status::status2;

TEST(PjlWireTest, ExchangeIsWrappedInExitSequencesAndEchoes)
{
    const std::string text = wrapExchange("@PJL INFO STATUS\r\n", "T1", "T2");
    EXPECT_EQ(text, std::string("\x1b%-12345X@PJL ECHO T1\r\n@PJL INFO STATUS\r\n@PJL ECHO T2\r\n"
                                "\x1b%-12345X"));
    // Each call must give a new token, so echoes from an earlier exchange cannot be taken for the
    // current one.
    EXPECT_NE(makeEchoToken(), makeEchoToken());
}

TEST(PjlWireTest, BlocksSplitOnFormFeedAndTheTailWaits)
{
    // Two complete blocks and an unfinished "@PJL INF"; only the complete blocks are taken out,
    // and the tail stays in the buffer.
    std::string buffer = "@PJL ECHO A\r\n\r\n\f@PJL INFO ID\r\n\"X\"\r\n\f@PJL INF";
    const auto blocks = takeBlocks(buffer);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blockEcho(blocks[1]), "@PJL INFO ID");
    EXPECT_EQ(blockBody(blocks[1]), "\"X\"");
    EXPECT_EQ(buffer, "@PJL INF");
}

TEST(PjlWireTest, StaleRepliesAndEchoesAreDropped)
{
    // T1 opens and T2 closes the answer; blocks before T1, including another client's echo, are
    // dropped.
    EchoFramedAnswer answer("T1", "T2");
    // What an earlier client left behind, then our answer with an unsolicited report in it.
    for (const char *block :
         {"@PJL INFO STATUS\r\nCODE=40021\r\n\f", "@PJL ECHO OTHER\r\n\r\n\f",
          "\x1b%-12345X@PJL ECHO T1\r\n\r\n\f", "@PJL USTATUS DEVICE\r\nCODE=10001\r\n\f",
          "@PJL INFO STATUS\r\nCODE=10001\r\nONLINE=TRUE\r\n\f"}) {
        answer.add(block);
        EXPECT_FALSE(answer.done());
    }
    answer.add("@PJL ECHO T2\r\n\r\n\f");
    ASSERT_TRUE(answer.done());
    // Only the two blocks between T1 and T2 count; the echo blocks themselves do not.
    EXPECT_EQ(answer.blocks().size(), 2u);
    EXPECT_EQ(answer.bodyOf("@PJL INFO STATUS"), std::string("CODE=10001\r\nONLINE=TRUE"));
    answer.add("@PJL INFO STATUS\r\nCODE=40022\r\n\f");
    EXPECT_EQ(answer.blocks().size(), 2u) << "nothing after the closing echo counts";
}

TEST(PjlWireTest, StatusCodeIsRead)
{
    // CODE is found at the start of any line, even after leading spaces. Inside a quoted DISPLAY
    // it is ignored, and an empty or eight-digit value gives no code.
    EXPECT_EQ(parseStatusCode("CODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE"), 10001);
    EXPECT_EQ(parseStatusCode("DISPLAY=\"x\"\r\n  CODE=40021"), 40021);
    EXPECT_FALSE(parseStatusCode("DISPLAY=\"CODE=1\""));
    EXPECT_FALSE(parseStatusCode("CODE="));
    EXPECT_FALSE(parseStatusCode("CODE=12345678"));
}

TEST(PjlWireTest, StandardCodesMapOntoTheRangesBits)
{
    struct Case
    {
        int code;
        bool online;
        int word;
        std::uint32_t bit;
        std::uint32_t fw;
    };
    // Each case gives a code, the online flag, the word that must carry `bit`, and the firmware
    // status expected.
    const Case cases[] = {
        {10001, true, 2, s2::kReady, status::fw::kReady},
        {10003, true, 2, s2::kWarmingUp, status::fw::kWarmingUp},
        {10006, true, 2, s2::kTonerLow, status::fw::kReadyWarning},
        {10023, true, 2, s2::kPrinting, status::fw::kPrinting},
        {35078, true, 2, s2::kPowerSave, status::fw::kPowerSave1},
        {40021, true, 2, s2::kCoverOpen, status::fw::kErrorCoverOpen},
        {40022, true, 2, s2::kPaperJam, status::fw::kErrorPaperJam},
        {42103, true, 2, s2::kPaperJam, status::fw::kErrorPaperJam},
        {44001, true, 2, s2::kPaperJam, status::fw::kErrorPaperJam},
        {40038, true, 2, s2::kTonerEmpty, status::fw::kErrorConsumable},
        {40079, true, 2, s2::kOffline, status::fw::kOffline},
        {41201, true, 2, s2::kNoPaper, status::fw::kErrorPaper},
        {50017, true, 0, status::status0::kEngineFailure, status::fw::kErrorPrinter},
        {10001, false, 2, s2::kOffline, status::fw::kOffline},
        {99999, true, 1, s1::kNoInformation, status::fw::kUnknown},
    };
    for (const auto &c : cases) {
        const StandardStatus st = mapStandardStatus(c.code, c.online);
        EXPECT_NE(st.words[std::size_t(c.word)] & c.bit, 0u) << c.code;
        EXPECT_EQ(st.fwStatus, c.fw) << c.code;
        // Never the monitor's own "not answering" bits: the printer did answer.
        EXPECT_EQ(st.words[1] & (s1::kNotAnswering | s1::kStatusUnavailable), 0u) << c.code;
    }
    // Toner low needs a supply code the readers accept as "low".
    EXPECT_EQ(mapStandardStatus(10006, true).supplies[3], status::supply::kLow);
    // Offline clears ready even for code 10001.
    EXPECT_EQ(mapStandardStatus(10001, false).words[2] & s2::kReady, 0u);
}

TEST(PjlWireTest, ConfigAnswersOfOtherMakersAreRead)
{
    struct Case
    {
        const char *what;
        const char *body;
        std::vector<int> trays;
        bool duplex;
        std::uint64_t memory;
    };
    // The third case uses bare LF line ends, and its INTRAY7 sits under LANGUAGES, so it is not a
    // tray.
    const Case cases[] = {
        {"listed trays, duplex, memory",
         "IN TRAYS [3 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n\tINTRAY3 LC\r\n"
         "OUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\nDUPLEX\r\nMEMORY=8388608",
         {1, 2, 3},
         true,
         8388608},
        {"trays only counted", "IN TRAYS [2 ENUMERATED]\r\nMEMORY=1048576", {1, 2}, false, 1048576},
        {"indented lines of another list are no trays",
         "LANGUAGES [2 ENUMERATED]\n\tINTRAY7\n\tPCL\nIN TRAYS [1 ENUMERATED]\n\tINTRAY1\n",
         {1},
         false,
         0},
        {"memory not a number", "MEMORY=lots", {}, false, 0},
        {"nothing", "?", {}, false, 0},
    };
    for (const Case &c : cases) {
        const StandardConfig config = parseStandardConfig(c.body);
        EXPECT_EQ(config.trays, c.trays) << c.what;
        EXPECT_EQ(config.duplex, c.duplex) << c.what;
        EXPECT_EQ(config.memoryBytes, c.memory) << c.what;
    }
    // Only the outer quotes and the line end are removed; inner quotes stay.
    EXPECT_EQ(parseIdText("\"Acme 9 \"Pro\"\"\r\n"), "Acme 9 \"Pro\"");
    EXPECT_EQ(parseIdText("Bare Name"), "Bare Name");
}

TEST(PjlWireTest, TheLatestStatusReportWinsAndOtherBlocksAreSkipped)
{
    // The INFO STATUS block is the latest device or status report. The INFO ID block, whose body
    // only looks like a code, and the USTATUS JOB block are skipped.
    const std::vector<std::string> blocks = {
        "@PJL USTATUS DEVICE\r\nCODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE\r\n\f",
        "@PJL INFO ID\r\n\"CODE=99999\"\r\n\f",
        "@PJL INFO STATUS\r\nCODE=40021\r\nDISPLAY=\"Close Cover\"\r\nONLINE=FALSE\r\n\f",
        "@PJL USTATUS JOB\r\nCODE=10023\r\n\f",
    };
    const auto report = latestStandardReport(blocks);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->code, 40021);
    EXPECT_FALSE(report->online);
    EXPECT_EQ(report->display, "Close Cover");
    EXPECT_TRUE(isDeviceReport(blocks[0]));
    EXPECT_FALSE(isDeviceReport(blocks[2]));
    // With neither a device report nor a status answer there is no report at all.
    EXPECT_FALSE(latestStandardReport({blocks[1], blocks[3]}));
}

} // namespace
} // namespace vn::monitor
