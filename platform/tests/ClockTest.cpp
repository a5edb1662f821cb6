/*
 * Checks the two clocks. VirtualClock's sleeps, waits and polls return at once, advance its own
 * time and are recorded for inspection through sleeps(), waits() and polls(). RealClock's waits
 * take real time, scaled by a time factor. The tests also check that ScopedSystemClock swaps the
 * clock that Clock::system returns for one scope.
 */
#include "platform/Clock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vn {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClockTest, SleepsReturnAtOnceAdvanceAndAreRecorded)
{
    VirtualClock clock;
    const auto started = std::chrono::steady_clock::now();
    // Seven 1000 ms sleeps must finish in well under 500 ms of real time, leaving the clock at
    // 7000 ms with the last sleep starting at 6000 ms.
    for (int attempt = 0; attempt < 7; ++attempt)
        clock.sleep(1000ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_EQ(clock.now(), 7000ms);
    EXPECT_EQ(clock.sleeps(), std::vector<Milliseconds>(7, 1000ms));
    const auto waits = clock.waits();
    ASSERT_EQ(waits.size(), 7u);
    EXPECT_EQ(waits[6].startedAt, 6000ms);
}

TEST(VirtualClockTest, WaitForChecksOnceAndAdvancesOnlyWhenUnmet)
{
    VirtualClock clock;
    Milliseconds budgetSeen{-1};
    // The condition is checked once, with a budget of 0 ms. When it holds, the clock does not
    // move; when it fails, the clock jumps the full 5000 ms.
    EXPECT_TRUE(clock.waitFor(5000ms, [&](Milliseconds budget) {
        budgetSeen = budget;
        return true;
    }));
    EXPECT_EQ(budgetSeen, 0ms);
    EXPECT_EQ(clock.now(), 0ms);
    EXPECT_FALSE(clock.waitFor(5000ms, [](Milliseconds) { return false; }));
    EXPECT_EQ(clock.now(), 5000ms);
    const auto waits = clock.waits();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].kind, VirtualClock::WaitKind::WaitFor);
    EXPECT_TRUE(waits[0].conditionMet);
    EXPECT_FALSE(waits[1].conditionMet);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(VirtualClockTest, RecordsSleepsFromSeveralThreads)
{
    VirtualClock clock;
    // Sleeps from two threads add up: 200 sleeps of 10 ms give 2000 ms, and none are lost from the
    // record.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            clock.sleep(10ms);
    });
    for (int i = 0; i < 100; ++i)
        clock.sleep(10ms);
    worker.join();
    EXPECT_EQ(clock.sleeps().size(), 200u);
    EXPECT_EQ(clock.now(), 2000ms);
}

TEST(VirtualClockTest, PollEndsAtTheFirstGrainThatFindsTheConditionTrue)
{
    VirtualClock clock;
    int checks = 0;
    // True from 130 ms on: found at the check at 140 ms (grains of 20 from 0).
    EXPECT_TRUE(clock.pollUntil(1500ms, 20ms, [&] {
        ++checks;
        return clock.now() >= 130ms;
    }));
    EXPECT_EQ(clock.now(), 140ms);
    EXPECT_EQ(checks, 8);
    const auto polls = clock.polls();
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].duration, 1500ms);
    EXPECT_EQ(polls[0].waited, 140ms);
    EXPECT_TRUE(polls[0].conditionMet);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST(VirtualClockTest, PollNeverTrueWaitsTheWholeLimitAndChecksAtItsEnd)
{
    VirtualClock clock;
    Milliseconds lastCheck{-1};
    // A limit that is no multiple of the grain: the last step is shorter.
    EXPECT_FALSE(clock.pollUntil(1010ms, 20ms, [&] {
        lastCheck = clock.now();
        return false;
    }));
    EXPECT_EQ(clock.now(), 1010ms);
    EXPECT_EQ(lastCheck, 1010ms);
    ASSERT_EQ(clock.polls().size(), 1u);
    EXPECT_FALSE(clock.polls()[0].conditionMet);
    EXPECT_EQ(clock.polls()[0].waited, 1010ms);
}

TEST(RealClockTest, PollEndsEarlyAndKeepsItsLimit)
{
    RealClock clock(1.0);
    const auto started = std::chrono::steady_clock::now();
    // Ends after about 30 ms instead of the 5000 ms limit; after that, an unmet condition must
    // hold the clock for at least 55 of its 60 ms.
    EXPECT_TRUE(clock.pollUntil(
        5000ms, 10ms, [&] { return std::chrono::steady_clock::now() - started >= 30ms; }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(clock.pollUntil(60ms, 10ms, [] { return false; }));
    EXPECT_GE(std::chrono::steady_clock::now() - again, 55ms);
}

TEST(RealClockTest, TimeScaleShortensWaitsAndSpeedsTime)
{
    // At scale 0.01, a 5000 ms sleep lasts about 50 ms of real time while now() advances by about
    // 5000 ms, and a 3000 ms waitFor hands the condition a real budget of 30 ms.
    RealClock clock(0.01);
    const Milliseconds before = clock.now();
    const auto started = std::chrono::steady_clock::now();
    clock.sleep(5000ms); // 50 ms of real time
    const auto real = std::chrono::steady_clock::now() - started;
    EXPECT_GE(real, 45ms);
    EXPECT_LT(real, 2000ms);
    EXPECT_GE(clock.now() - before, 4500ms);
    Milliseconds budget{};
    clock.waitFor(3000ms, [&](Milliseconds realBudget) {
        budget = realBudget;
        return false;
    });
    EXPECT_EQ(budget, 30ms);
}

TEST(RealClockTest, EndlessTimeOutDoesNotOverflow)
{
    // At scale 2.0, the endless limit must still yield a huge positive real budget, above 2^50 ms,
    // instead of overflowing.
    RealClock clock(2.0);
    Milliseconds budget{};
    clock.waitFor(Milliseconds::max(), [&](Milliseconds realBudget) {
        budget = realBudget;
        return true;
    });
    EXPECT_GT(budget, Milliseconds(std::int64_t(1) << 50));
}

TEST(RealClockTest, UnusableScalesFallBackToOne)
{
    // Zero and negative scales fall back to 1.0, while a positive scale is kept.
    EXPECT_EQ(RealClock(0.0).timeScale(), 1.0);
    EXPECT_EQ(RealClock(-2.0).timeScale(), 1.0);
    EXPECT_EQ(RealClock(0.5).timeScale(), 0.5);
}

TEST(ClockTest, SystemClockCanBeReplacedForAScope)
{
    VirtualClock virtualClock;
    {
        // Inside this scope Clock::system is the virtual clock, so the 1500 ms sleep is recorded
        // there; afterwards the previous clock returns.
        ScopedSystemClock scoped(virtualClock);
        Clock::system().sleep(1500ms);
        EXPECT_EQ(&Clock::system(), &virtualClock);
    }
    EXPECT_NE(&Clock::system(), &virtualClock);
    EXPECT_EQ(virtualClock.sleeps(), std::vector<Milliseconds>{1500ms});
}

} // namespace
} // namespace vn
