#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace vn {

using Milliseconds = std::chrono::milliseconds;

// Every wait of the system goes through a Clock, so that tests can run timing rules ("seven tries,
// 1,000 ms apart") on a virtual clock without sleeping.
class Clock
{
public:
    virtual ~Clock() = default;

    // Time since an arbitrary fixed origin; only differences mean something.
    virtual Milliseconds now() const = 0;
    // Waits for the whole duration.
    virtual void sleep(Milliseconds duration) = 0;
    // Waits for a condition for at most `timeout`. `blockingWait` does the real waiting: it gets
    // the real time it may block and returns true when the condition came true. Returns what it
    // returned.
    virtual bool waitFor(Milliseconds timeout,
                         const std::function<bool(Milliseconds realBudget)> &blockingWait) = 0;
    // Waits until `ready` returns true, for at most `limit`: checks it at once, then every
    // `grain`, the last time when the limit is reached. For conditions that are cheap to check
    // but cannot be waited on. Returns what the last check returned.
    virtual bool pollUntil(Milliseconds limit, Milliseconds grain,
                           const std::function<bool()> &ready);
    // Waits take real time, so a wait may block in another party (a peer that answers when
    // ready) for the time left. False for virtual time, where such a wait would not move the
    // clock.
    virtual bool blocksForReal() const { return true; }

    // The process's clock: a real clock with the time scale of VN_TIME_SCALE, unless a test
    // installed another one.
    static Clock &system();
    // Installs `clock` as the process's clock (nullptr restores the real one). For tests.
    static void setSystem(Clock *clock);
};

// Waits for real. A time scale below 1 shortens every wait (0.1: a 1,000 ms wait takes 100 ms)
// and makes now() run faster by the same factor, so that time-outs keep their meaning.
class RealClock final : public Clock
{
public:
    explicit RealClock(double timeScale = 1.0);

    // VN_TIME_SCALE as a number in (0, 1000]; 1 when unset or unusable.
    static double timeScaleFromEnvironment();

    double timeScale() const { return m_timeScale; }
    Milliseconds now() const override;
    void sleep(Milliseconds duration) override;
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds realBudget)> &blockingWait) override;

private:
    Milliseconds toReal(Milliseconds duration) const;

    double m_timeScale;
    std::chrono::steady_clock::time_point m_origin;
};

// Waits return at once, advance virtual time and are recorded in order.
class VirtualClock final : public Clock
{
public:
    enum class WaitKind
    {
        Sleep,
        WaitFor,
        Poll
    };
    struct Wait
    {
        WaitKind kind;
        Milliseconds startedAt;
        Milliseconds duration; // the time asked for (Poll: the limit)
        bool conditionMet;     // WaitFor, Poll: the condition came true
        Milliseconds waited{}; // the time that passed
    };

    Milliseconds now() const override;
    void sleep(Milliseconds duration) override;
    // The condition is checked once without blocking; when it is false, virtual time advances by
    // the whole time-out.
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds realBudget)> &blockingWait) override;
    // Virtual time advances one grain between checks; the whole poll is one recorded wait.
    bool pollUntil(Milliseconds limit, Milliseconds grain,
                   const std::function<bool()> &ready) override;
    bool blocksForReal() const override { return false; }

    void advance(Milliseconds duration);
    std::vector<Wait> waits() const;
    // Durations of the recorded sleeps, in order.
    std::vector<Milliseconds> sleeps() const;
    // The recorded polls, in order.
    std::vector<Wait> polls() const;
    void clearRecord();

private:
    mutable std::mutex m_mutex;
    Milliseconds m_now{0};
    std::vector<Wait> m_waits;
};

// Installs a clock as the process's clock for the lifetime of this object.
class ScopedSystemClock
{
public:
    explicit ScopedSystemClock(Clock &clock) { Clock::setSystem(&clock); }
    ~ScopedSystemClock() { Clock::setSystem(nullptr); }
    ScopedSystemClock(const ScopedSystemClock &) = delete;
    ScopedSystemClock &operator=(const ScopedSystemClock &) = delete;
};

} // namespace vn
