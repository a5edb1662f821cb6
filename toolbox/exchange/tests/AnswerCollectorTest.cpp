// Gathering a job's answer in small steps: when it counts as complete, and that what the
// exchange finally takes is what one ask at that moment would have given.

#include "toolbox/exchange/AnswerCollector.h"

#include "monitor/libvnsrm/vnsrm.h"
#include "toolbox/pjl/tests/QStringPrinting.h"

#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace vn {
namespace {

// The monitor's side: each ask hands over the next piece (or nothing yet) into "TBValue".
struct FakeMonitor
{
    // Each ask pops one piece; an empty QString piece is an ask that brings nothing yet and still
    // leaves "TBValue" cleared.
    std::deque<QString> pieces;
    // Stands for the monitor's "TBValue". Every ask overwrites it, so it only ever holds the
    // latest piece, never the pieces gathered so far.
    QString tbValue;
    // The counters let the tests prove two things: no read follows an empty ask, and a second take
    // never goes back to the monitor.
    int asks = 0;
    int reads = 0;

    // The third member of the Link is left empty, which is why canWait() is false for a link built
    // here; the waiting test fills it in itself.
    AnswerCollector::Link link()
    {
        // Clears "TBValue" before anything else, so an ask with no piece left, or with an empty
        // piece, leaves nothing for a later read. An empty piece is consumed even though the ask
        // reports no answer.
        return {[this] {
                    ++asks;
                    tbValue.clear();
                    if (pieces.empty())
                        return VNSRM_NO_ANSWER;
                    tbValue = pieces.front();
                    pieces.pop_front();
                    return tbValue.isEmpty() ? VNSRM_NO_ANSWER : VNSRM_OK;
                },
                [this](QString &answer) {
                    ++reads;
                    if (tbValue.isEmpty())
                        return VNSRM_NO_ANSWER;
                    answer = tbValue;
                    return VNSRM_OK;
                },
                {}};
    }
};

// Builds one answer block as the printer sends it: the echoed command, CRLF, the body, CRLF and a
// form feed that ends the block. For example, block("@PJL INFO IWADEVICE", "A=1") gives "@PJL INFO
// IWADEVICE\r\nA=1\r\n\f".
QString block(const QString &echo, const QString &body)
{
    return echo + QStringLiteral("\r\n") + body + QStringLiteral("\r\n\f");
}

// Two commands, so an answer is complete only once it holds a block echoing the first and, after
// it, a block echoing the second.
const QString kTwoQueries = QStringLiteral("@PJL INFO IWADEVICE\r\n@PJL DINQUIRE IWAPANELLOCK\r\n");

struct CompletenessCase
{
    const char *name;
    QString commands;
    std::vector<QString> pieces;
    bool complete;
};

class AnswerCompletenessTest : public ::testing::TestWithParam<CompletenessCase>
{};

// There is one collect per scripted piece, so every piece is consumed before completeness is
// judged. Nothing is taken here, so mayEndEarly depends only on whether the commands are blank,
// whether or not the answer is complete.
TEST_P(AnswerCompletenessTest, CompleteOnlyWithABlockForEveryCommandInOrder)
{
    const CompletenessCase &c = GetParam();
    FakeMonitor monitor;
    monitor.pieces.assign(c.pieces.begin(), c.pieces.end());
    AnswerCollector answers(monitor.link());
    answers.begin(c.commands);
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
        (void)answers.collect();
    EXPECT_EQ(answers.complete(), c.complete);
    EXPECT_EQ(answers.mayEndEarly(), !c.commands.trimmed().isEmpty());
}

// Together the cases show the matching rules. Echoes must come in command order. A block echoing
// no sent command (the USTATUS report) is skipped. A "?" body still answers its command. Echoes
// match regardless of case, extra spaces or a trailing "=value". A block lacking its form feed
// does not count until a later ask brings the rest. A command that never gets a block of its own
// (the DEFAULT line) keeps the answer incomplete.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerCompletenessTest,
    ::testing::Values(
        CompletenessCase{
            "BothAnswered",
            kTwoQueries,
            {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1")) +
             block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("OFF"))},
            true},
        CompletenessCase{"SecondStillMissing",
                         kTwoQueries,
                         {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"))},
                         false},
        CompletenessCase{"SecondBlockWithoutItsFormFeed",
                         kTwoQueries,
                         {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1")) +
                          QStringLiteral("@PJL DINQUIRE IWAPANELLOCK\r\nOF")},
                         false},
        CompletenessCase{"BlockSplitOverTwoAsks",
                         kTwoQueries,
                         {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1")) +
                              QStringLiteral("@PJL DINQUIRE IWAPANELLOCK\r\nOF"),
                          QStringLiteral("F\r\n\f")},
                         true},
        CompletenessCase{"RefusedCommandCountsAsAnswered",
                         QStringLiteral("@PJL DINQUIRE IWAPANELLOCK\r\n"),
                         {block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("?"))},
                         true},
        CompletenessCase{"EchoWithValueAndOtherSpacingAndCase",
                         QStringLiteral("@PJL  DINQUIRE IWAPANELLOCK\r\n"),
                         {block(QStringLiteral("@pjl dinquire iwapanellock=OFF"), QString())},
                         true},
        CompletenessCase{
            "OwnReportInBetweenIsPassedOver",
            kTwoQueries,
            {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1")) +
             block(QStringLiteral("@PJL USTATUS DEVICE"), QStringLiteral("CODE=10001")) +
             block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("OFF"))},
            true},
        CompletenessCase{
            "AnswersOutOfOrderDoNotCount",
            kTwoQueries,
            {block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("OFF")) +
             block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"))},
            false},
        CompletenessCase{"CommandWithoutAnAnswerNeverCompletes",
                         QStringLiteral("@PJL DEFAULT POWERSAVE=ON\r\n@PJL INFO IWADEVICE\r\n"),
                         {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"))},
                         false},
        CompletenessCase{"NoCommandsNeverEndsAWaitEarly", QString(), {}, false}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(AnswerCollectorTest, TakeGivesEverythingGatheredSinceTheLastTakeOnce)
{
    FakeMonitor monitor;
    const QString first = block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"));
    const QString second =
        block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("ON"));
    // The empty middle piece clears "TBValue" at the monitor. If take only read the monitor, it
    // would therefore lose the first block; instead it must give both.
    monitor.pieces = {first, QString(), second};
    AnswerCollector answers(monitor.link());
    answers.begin(kTwoQueries);
    EXPECT_EQ(answers.collect(), VNSRM_OK);
    EXPECT_EQ(answers.collect(), VNSRM_NO_ANSWER); // clears "TBValue" at the monitor
    EXPECT_EQ(answers.collect(), VNSRM_OK);
    EXPECT_TRUE(answers.complete());
    EXPECT_TRUE(answers.mayEndEarly()); // gathered, not taken yet

    // Take returns everything gathered, joined in arrival order. Afterwards mayEndEarly turns
    // false, because nothing is left untaken.
    QString answer;
    EXPECT_EQ(answers.take(answer), VNSRM_OK);
    EXPECT_EQ(answer, first + second);
    EXPECT_FALSE(answers.mayEndEarly());
    // "TBValue" still holds the second block, taken already: nothing new.
    const int readsBefore = monitor.reads;
    QString again;
    EXPECT_EQ(answers.take(again), VNSRM_NO_ANSWER);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(monitor.reads, readsBefore);
}

TEST(AnswerCollectorTest, AFailedAskNeverHandsOnTheSameTextTwice)
{
    FakeMonitor monitor;
    const QString report = block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"));
    monitor.pieces = {report};
    AnswerCollector answers(monitor.link());
    answers.begin(QStringLiteral("@PJL INFO IWADEVICE\r\n"));
    ASSERT_EQ(answers.collect(), VNSRM_OK);
    QString answer;
    ASSERT_EQ(answers.take(answer), VNSRM_OK);
    EXPECT_EQ(answer, report);
    // The printer went away: asks fail and the monitor keeps "TBValue" as it was.
    AnswerCollector::Link failing = monitor.link();
    failing.getResponse = [] { return VNSRM_FAILURE; };
    AnswerCollector after(failing);
    after.begin(QStringLiteral("@PJL INFO IWADEVICE\r\n"));
    ASSERT_EQ(after.collect(), VNSRM_FAILURE);
    QString stale;
    // A collector that gathered nothing reads "TBValue" as the exchange always did ...
    EXPECT_EQ(after.take(stale), VNSRM_OK);
    // ... but one that gathered it already does not give it again.
    monitor.tbValue = report;
    EXPECT_EQ(answers.take(answer), VNSRM_NO_ANSWER);
}

TEST(AnswerCollectorTest, NothingGatheredLeavesTheReadToTheMonitor)
{
    FakeMonitor monitor;
    AnswerCollector answers(monitor.link());
    answers.begin(kTwoQueries);
    // The deque is empty, so the ask reports no answer and the collector does not follow it with a
    // read.
    EXPECT_EQ(answers.collect(), VNSRM_NO_ANSWER);
    EXPECT_EQ(monitor.reads, 0); // no read after an ask that brought nothing
    QString answer;
    EXPECT_EQ(answers.take(answer), VNSRM_NO_ANSWER);
    EXPECT_TRUE(answer.isEmpty());
}

TEST(AnswerCollectorTest, ANewJobDropsWhatCameForTheOneBefore)
{
    FakeMonitor monitor;
    monitor.pieces = {block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"))};
    AnswerCollector answers(monitor.link());
    answers.begin(QStringLiteral("@PJL INFO IWADEVICE\r\n"));
    (void)answers.collect();
    ASSERT_TRUE(answers.complete());
    // Beginning a new job drops the complete state and the gathered text. mayEndEarly is true
    // again because the new job has commands and nothing taken.
    answers.begin(QStringLiteral("@PJL INFO IWADEVICE\r\n"));
    EXPECT_FALSE(answers.complete());
    EXPECT_TRUE(answers.mayEndEarly());
    // Cleared, so a take that returns no answer proves the old block was dropped rather than read
    // back from the monitor.
    monitor.tbValue.clear();
    QString answer;
    EXPECT_EQ(answers.take(answer), VNSRM_NO_ANSWER);
}

TEST(AnswerCollectorTest, AWaitingAskGathersAsAnAskDoesWithTheTimeGiven)
{
    FakeMonitor monitor;
    // A link from FakeMonitor has no wait, so the collector reports it cannot wait.
    EXPECT_FALSE(AnswerCollector(monitor.link()).canWait()) << "a status manager without the wait";

    const QString first = block(QStringLiteral("@PJL INFO IWADEVICE"), QStringLiteral("A=1"));
    const QString second =
        block(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"), QStringLiteral("ON"));
    monitor.pieces = {first, QString(), second};
    AnswerCollector::Link link = monitor.link();
    std::vector<Milliseconds> given;
    // The waiting ask records the time it was given and then does exactly what a plain ask does,
    // so collectWaiting gathers just as collect would.
    link.awaitResponse = [&given, ask = link.getResponse](Milliseconds timeout) {
        given.push_back(timeout);
        return ask();
    };
    AnswerCollector answers(link);
    ASSERT_TRUE(answers.canWait());
    answers.begin(kTwoQueries);
    // Trace: with 1500 ms the first block arrives (not complete yet), with 700 ms the empty piece
    // arrives (no answer), and with 0 ms the second block arrives, which completes the answer.
    EXPECT_EQ(answers.collectWaiting(Milliseconds(1500)), VNSRM_OK);
    EXPECT_FALSE(answers.complete());
    EXPECT_EQ(answers.collectWaiting(Milliseconds(700)), VNSRM_NO_ANSWER);
    EXPECT_EQ(answers.collectWaiting(Milliseconds(0)), VNSRM_OK);
    EXPECT_TRUE(answers.complete());
    // Each timeout reaches the wait unchanged, zero included.
    EXPECT_EQ(given,
              (std::vector<Milliseconds>{Milliseconds(1500), Milliseconds(700), Milliseconds(0)}));
    QString answer;
    EXPECT_EQ(answers.take(answer), VNSRM_OK);
    EXPECT_EQ(answer, first + second);
    EXPECT_EQ(answers.take(answer), VNSRM_NO_ANSWER) << "taken once";
}

} // namespace
} // namespace vn
