/*
 * Tests PjlJob. The parse cases feed one answer with clearing and compare the completion flag, the
 * command/response pairs and the kept text. The other tests cover Build's framing, appending
 * without clearing, and clearing with an empty answer.
 */
#include "toolbox/pjl/PjlJob.h"

#include "toolbox/pjl/tests/QStringPrinting.h"

#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

// Copies the pairs into plain values so EXPECT_EQ can compare and print whole lists.
Pairs pairsOf(const PjlResponseList &list)
{
    Pairs pairs;
    for (const PjlResponse &pair : list)
        pairs.emplace_back(pair.command, pair.response);
    return pairs;
}

struct ParseCase
{
    const char *name;
    QString text;
    bool complete;
    Pairs pairs;
};

// Makes gtest name a failing case by its label instead of dumping the struct.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << c.name;
}

class PjlParseTest : public testing::TestWithParam<ParseCase>
{};

TEST_P(PjlParseTest, ParsesBlocks)
{
    const ParseCase &c = GetParam();
    PjlJob job;
    EXPECT_EQ(job.SetResponse(c.text, true), c.complete);
    EXPECT_EQ(pairsOf(job.Responses()), c.pairs);
    // The raw text is kept unchanged, whatever was parsed from it.
    EXPECT_EQ(job.responseText(), c.text);
}

// Each block runs from an echo line to a form feed, and one final "\r\n" is cut from the body
// while inner line ends stay. An echo holding '=' is split there; when the body is empty, the rest
// of the echo becomes the response. A body of just "?" stops parsing and makes the answer
// incomplete. Text after the last form feed is dropped. With no form feed at all, the answer is
// incomplete unless it holds no "\r\n".
INSTANTIATE_TEST_SUITE_P(
    Answers, PjlParseTest,
    testing::Values(
        ParseCase{"EmptyTextIsIncomplete", QString(), false, {}},
        ParseCase{"NoLineEndIsCompleteWithoutPairs", u"@PJL INFO IWADEVICE"_s, true, {}},
        ParseCase{"FirstBlockWithoutFormFeedIsIncomplete",
                  u"@PJL INFO IWADEVICE\r\nSERVICETAG=AB12\r\n"_s,
                  false,
                  {}},
        ParseCase{"LaterBlockWithoutFormFeedIsIgnored",
                  u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f@PJL DINQUIRE TIMEOUT\r\n30\r\n"_s,
                  true,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"ENGLISH"_s}}},
        ParseCase{"TwoBlocksInOrder",
                  u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f@PJL DINQUIRE TIMEOUT\r\n30\r\n\f"_s,
                  true,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"ENGLISH"_s},
                   {u"@PJL DINQUIRE TIMEOUT\r\n"_s, u"30"_s}}},
        ParseCase{"MultiLineBodyLosesOnlyItsLastLineEnd",
                  u"@PJL INFO IWADEVICE\r\nSERVICETAG=AB12\r\nSERIALNUM=9\r\n\f"_s,
                  true,
                  {{u"@PJL INFO IWADEVICE\r\n"_s, u"SERVICETAG=AB12\r\nSERIALNUM=9"_s}}},
        ParseCase{"EchoWithEqualsAndEmptyBodyLine",
                  u"@PJL IWADIGITALINPUT FUNCTION=ENTRY TIMEOUT=0\r\n\r\n\f"_s,
                  true,
                  {{u"@PJL IWADIGITALINPUT FUNCTION"_s, u"ENTRY TIMEOUT=0\r\n"_s}}},
        ParseCase{"EchoWithEqualsAndNoBodyAtAll",
                  u"@PJL IWADIGITALINPUT FUNCTION=ENTRY TIMEOUT=0\r\n\f"_s,
                  true,
                  {{u"@PJL IWADIGITALINPUT FUNCTION"_s, u"ENTRY TIMEOUT=0\r\n"_s}}},
        ParseCase{"EchoWithEqualsAndBody",
                  u"@PJL IWAPWD PNLENCRYPTPWD=\"QUJDRA==\"\r\nRESULT=OK\r\n\f"_s,
                  true,
                  {{u"@PJL IWAPWD PNLENCRYPTPWD"_s, u"RESULT=OK"_s}}},
        ParseCase{"EmptyBodyWithoutEqualsGivesEmptyResponse",
                  u"@PJL INFO IWAOPTIONS\r\n\r\n\f"_s,
                  true,
                  {{u"@PJL INFO IWAOPTIONS\r\n"_s, QString()}}},
        // A body that does not end in "\r\n" keeps all of its characters; one shorter than a
        // line end must not read before its start.
        ParseCase{"BodyWithoutLineEndIsKeptWhole",
                  u"@PJL DINQUIRE LANG\r\nENGLISH\f"_s,
                  true,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"ENGLISH"_s}}},
        ParseCase{"OneCharacterBody",
                  u"@PJL DINQUIRE TIMEOUT\r\n5\f"_s,
                  true,
                  {{u"@PJL DINQUIRE TIMEOUT\r\n"_s, u"5"_s}}},
        ParseCase{"UnknownVariableMakesTheAnswerIncomplete",
                  u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f@PJL DINQUIRE IWAFOO\r\n?\r\n\f"
                  u"@PJL DINQUIRE TIMEOUT\r\n30\r\n\f"_s,
                  false,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"ENGLISH"_s}}},
        ParseCase{"QuestionMarkInsideABodyIsAValue",
                  u"@PJL DINQUIRE LANG\r\n??\r\n\f"_s,
                  true,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"??"_s}}},
        ParseCase{"TrailingTextAfterTheLastBlock",
                  u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f\r\n"_s,
                  true,
                  {{u"@PJL DINQUIRE LANG\r\n"_s, u"ENGLISH"_s}}}),
    [](const testing::TestParamInfo<ParseCase> &param) { return std::string(param.param.name); });

TEST(PjlJob, BuildFramesTheCommandsWithUniversalExit)
{
    PjlJob job;
    const QString commands = u"@PJL INFO IWADEVICE\r\n@PJL INFO IWAOPTIONS\r\n"_s;
    const QString text = job.Build(commands);
    // Build only adds ESC "%-12345X" before and after the commands; commands() returns them
    // without that framing.
    EXPECT_EQ(text, u"\x1b%-12345X@PJL INFO IWADEVICE\r\n@PJL INFO IWAOPTIONS\r\n\x1b%-12345X"_s);
    EXPECT_EQ(job.jobText(), text);
    EXPECT_EQ(job.commands(), commands);
}

TEST(PjlJob, LaterAnswersAppendWhenNotClearing)
{
    PjlJob job;
    ASSERT_TRUE(job.SetResponse(u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f"_s, true));
    const PjlResponse *first = &job.Responses().at(0);

    // A reader may hold a pair while more answers come in.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(job.SetResponse(u"@PJL DINQUIRE TIMEOUT\r\n30\r\n\f"_s, false));
    ASSERT_EQ(job.Responses().size(), 201u);
    // Pairs never move as the list grows: the pointer taken before 200 appends still addresses the
    // first pair.
    EXPECT_EQ(first, &job.Responses().at(0));
    EXPECT_EQ(first->response, u"ENGLISH"_s);

    // Clearing drops all 201 pairs and keeps only the new one.
    EXPECT_TRUE(job.SetResponse(u"@PJL DINQUIRE LANG\r\nFRENCH\r\n\f"_s, true));
    EXPECT_EQ(pairsOf(job.Responses()), (Pairs{{u"@PJL DINQUIRE LANG\r\n"_s, u"FRENCH"_s}}));
}

TEST(PjlJob, BlockWithoutFormFeedCountsOnlyAfterABlockOfTheSameAnswer)
{
    PjlJob job;
    ASSERT_TRUE(job.SetResponse(u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f"_s, true));
    // Pairs kept from an earlier answer do not make a half-arrived answer complete.
    EXPECT_FALSE(job.SetResponse(u"@PJL DINQUIRE TIMEOUT\r\n30\r\n"_s, false));
    EXPECT_EQ(job.Responses().size(), 1u);
}

TEST(PjlJob, EmptyAnswerStillClears)
{
    PjlJob job;
    ASSERT_TRUE(job.SetResponse(u"@PJL DINQUIRE LANG\r\nENGLISH\r\n\f"_s, true));
    // An empty answer reports incomplete but still clears the pairs and the kept text.
    EXPECT_FALSE(job.SetResponse(QString(), true));
    EXPECT_TRUE(job.Responses().isEmpty());
    EXPECT_TRUE(job.responseText().isEmpty());
}

} // namespace
} // namespace vn
