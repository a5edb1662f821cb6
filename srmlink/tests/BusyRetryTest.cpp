/*
 * Checks callWithBusyRetry against a table of scripted cases. Each case lists the codes that
 * successive tries return and the check count at which cancelling begins. The test compares the
 * outcome, the virtual-clock time of every try and the pauses taken. The try lambda records the
 * clock time and answers from the script, and the cancel lambda counts its own calls. Two plain
 * tests set out which codes count as busy and show that a missing cancel check never stops the
 * tries.
 */
#include "srmlink/BusyRetry.h"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace vn {
namespace {

using ::testing::ElementsAreArray;

struct RetryCase
{
    // Also serves as the gtest name of the instance and as what PrintTo shows.
    const char *name;
    std::vector<int> answers; // what the tries answer, in order
    int cancelBeforeTry;      // the cancel check says yes before this try (-1: never)
    RetryEnd end;
    int lastCode;
    int tries;
};

// Failure messages show only the case name instead of a byte dump of the struct.
void PrintTo(const RetryCase &c, std::ostream *out)
{
    *out << c.name;
}

class BusyRetry : public ::testing::TestWithParam<RetryCase>
{};

TEST_P(BusyRetry, TriesPausesAndEnd)
{
    const RetryCase &c = GetParam();
    VirtualClock clock;
    std::vector<std::int64_t> callTimes;
    std::size_t next = 0;
    int checks = 0;
    const RetryOutcome outcome = callWithBusyRetry(
        [&] {
            callTimes.push_back(clock.now().count());
            // Once the script runs out, each try answers VNSRM_FAILURE, so a case never runs short
            // of answers.
            return next < c.answers.size() ? c.answers[next++] : VNSRM_FAILURE;
        },
        [&] { return checks++ == c.cancelBeforeTry; }, clock);

    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.lastCode, c.lastCode);
    EXPECT_EQ(outcome.tries, c.tries);
    EXPECT_EQ(outcome.succeeded(), c.end == RetryEnd::Succeeded);
    EXPECT_EQ(outcome.endedBusy(), c.end == RetryEnd::Busy);
    // One try a second, from the start.
    std::vector<std::int64_t> expectedTimes;
    for (int i = 0; i < c.tries; ++i)
        expectedTimes.push_back(1000 * i);
    EXPECT_THAT(callTimes, ElementsAreArray(expectedTimes));
    // A pause follows every failed try but the seventh; none follows a success or a lost link.
    const bool endsAtOnce =
        c.end == RetryEnd::Succeeded || (c.tries > 0 && c.lastCode == VNSRM_LINK_LOST);
    const int failedTries = endsAtOnce ? c.tries - 1 : c.tries;
    const int pauses = failedTries == kStatusCallTries ? failedTries - 1 : failedTries;
    EXPECT_THAT(clock.sleeps(), ElementsAreArray(std::vector<Milliseconds>(std::size_t(pauses),
                                                                           Milliseconds(1000))));
}

const std::vector<int> kSevenBusy(7, VNSRM_BUSY);

// Each case's name becomes its test name through the generator below. The cases show that the end
// follows the last code only: an answer of 1 is neither success nor busy, and nine scripted
// answers still give seven tries.
INSTANTIATE_TEST_SUITE_P(
    Rule, BusyRetry,
    ::testing::Values(
        RetryCase{"DoneAtOnce", {0}, -1, RetryEnd::Succeeded, 0, 1},
        RetryCase{"BusyTwiceThenDone", {-38, -19, 0}, -1, RetryEnd::Succeeded, 0, 3},
        RetryCase{"DoneOnTheLastTry", {-1, -1, -1, -1, -1, -38, 0}, -1, RetryEnd::Succeeded, 0, 7},
        RetryCase{"BusyToTheEnd", kSevenBusy, -1, RetryEnd::Busy, -38, 7},
        RetryCase{"PrintingToTheEnd", std::vector<int>(7, -19), -1, RetryEnd::Busy, -19, 7},
        RetryCase{
            "FailuresThenBusyLast", {-1, -1, -1, -1, -1, -1, -19}, -1, RetryEnd::Busy, -19, 7},
        RetryCase{"BusyThenOtherFailureLast",
                  {-38, -38, -38, -38, -38, -38, -1},
                  -1,
                  RetryEnd::Failed,
                  -1,
                  7},
        RetryCase{"NoAnswerIsAFailure", std::vector<int>(7, 1), -1, RetryEnd::Failed, 1, 7},
        RetryCase{"NeverMoreThanSevenTries", std::vector<int>(9, -38), -1, RetryEnd::Busy, -38, 7},
        RetryCase{"CancelledBeforeTheFirstTry", kSevenBusy, 0, RetryEnd::Cancelled, VNSRM_FAILURE,
                  0},
        RetryCase{"CancelledAfterTwoTries", kSevenBusy, 2, RetryEnd::Cancelled, -38, 2},
        // A monitor killed mid-exchange: its replacement answers busy, but the session is gone.
        RetryCase{"LostLinkFailsAtOnce",
                  {VNSRM_LINK_LOST, -38, -38, -38, -38, -38, -38},
                  -1,
                  RetryEnd::Failed,
                  VNSRM_LINK_LOST,
                  1},
        RetryCase{"LostLinkAfterBusyFails",
                  {-38, -38, VNSRM_LINK_LOST, -38, -38, -38, -38},
                  -1,
                  RetryEnd::Failed,
                  VNSRM_LINK_LOST,
                  3}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(BusyRetryCodes, OnlyTheTwoBusyAnswersAreBusy)
{
    EXPECT_TRUE(isBusyCode(VNSRM_BUSY));
    EXPECT_TRUE(isBusyCode(VNSRM_BUSY_PRINTING));
    for (const int code :
         {VNSRM_OK, VNSRM_NO_ANSWER, VNSRM_FAILURE, VNSRM_LINK_LOST, VNSRM_BUFFER_TOO_SMALL})
        EXPECT_FALSE(isBusyCode(code)) << code;
}

// An empty cancel callable stands for no check at all, so all 7 busy tries are made.
TEST(BusyRetryCodes, NoCancelCheckMeansEveryTryIsMade)
{
    VirtualClock clock;
    int calls = 0;
    const RetryOutcome outcome = callWithBusyRetry([&] { return ++calls, VNSRM_BUSY; }, {}, clock);
    EXPECT_EQ(calls, 7);
    EXPECT_TRUE(outcome.endedBusy());
}

} // namespace
} // namespace vn
