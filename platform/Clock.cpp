/*
 * Implements the process-wide clock and its two kinds: a real steady clock whose waits and
 * readings are scaled by one factor, and a virtual clock whose waits return at once, move its time
 * forward and are recorded for tests to inspect. system() hands out a test's installed clock when
 * there is one, else a real clock built on first use from VN_TIME_SCALE. pollUntil is shared by
 * both kinds through Clock, except that VirtualClock replaces it so a whole poll is one recorded
 * wait.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <thread>

namespace vn {
namespace {

std::atomic<Clock *> g_installedClock{nullptr};

} // namespace

Clock &Clock::system()
{
    // Built once on first call, so VN_TIME_SCALE is read only once per process; the acquire load
    // pairs with setSystem's release store.
    static RealClock realClock(RealClock::timeScaleFromEnvironment());
    Clock *installed = g_installedClock.load(std::memory_order_acquire);
    return installed ? *installed : realClock;
}

void Clock::setSystem(Clock *clock)
{
    g_installedClock.store(clock, std::memory_order_release);
}

bool Clock::pollUntil(Milliseconds limit, Milliseconds grain, const std::function<bool()> &ready)
{
    const Milliseconds start = now();
    // A grain of 0 or less is raised to 1 ms so the loop never spins; the last sleep is cut to the
    // time left. With limit 250 and grain 100, checks run at about 0, 100, 200 and 250.
    const Milliseconds step = std::max(grain, Milliseconds(1));
    for (;;) {
        if (ready())
            return true;
        const Milliseconds spent = now() - start;
        if (spent >= limit)
            return false;
        sleep(std::min(step, limit - spent));
    }
}

// A scale that is zero, negative, NaN or infinite falls back to 1.
RealClock::RealClock(double timeScale)
    : m_timeScale(timeScale > 0.0 && std::isfinite(timeScale) ? timeScale : 1.0)
    , m_origin(std::chrono::steady_clock::now())
{}

double RealClock::timeScaleFromEnvironment()
{
    const char *text = std::getenv("VN_TIME_SCALE");
    if (!text || !*text)
        return 1.0;
    char *end = nullptr;
    const double scale = std::strtod(text, &end);
    // Trailing text ("0.5x"), a non-number (strtod leaves end at the start), zero, a negative
    // value or more than 1000 all fall back to 1.
    if (*end != '\0' || !(scale > 0.0) || scale > 1000.0)
        return 1.0;
    return scale;
}

Milliseconds RealClock::toReal(Milliseconds duration) const
{
    if (duration <= Milliseconds::zero())
        return Milliseconds::zero();
    // "Wait forever" stays far beyond any real wait instead of overflowing.
    constexpr double kLongest = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    // At scale 0.1, a 1,000 ms wait becomes 100 real ms; negative durations were already cut to
    // zero above.
    const double real = static_cast<double>(duration.count()) * m_timeScale;
    return Milliseconds(real >= kLongest ? static_cast<std::int64_t>(kLongest)
                                         : std::llround(real));
}

Milliseconds RealClock::now() const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(
        std::chrono::steady_clock::now() - m_origin);
    // Divides real elapsed time by the scale: at 0.1, 100 real ms read as 1,000 ms, matching
    // toReal.
    return Milliseconds(std::llround(elapsed.count() / m_timeScale));
}

void RealClock::sleep(Milliseconds duration)
{
    std::this_thread::sleep_for(toReal(duration));
}

bool RealClock::waitFor(Milliseconds timeout,
                        const std::function<bool(Milliseconds realBudget)> &blockingWait)
{
    return blockingWait(toReal(timeout));
}

Milliseconds VirtualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::sleep(Milliseconds duration)
{
    {
        std::lock_guard lock(m_mutex);
        // Even zero or negative sleeps are recorded, but only positive ones move the virtual time.
        m_waits.push_back({WaitKind::Sleep, m_now, duration, false});
        if (duration > Milliseconds::zero())
            m_now += duration;
    }
    // Other threads get their turn, as they would during a real wait.
    std::this_thread::yield();
}

bool VirtualClock::waitFor(Milliseconds timeout,
                           const std::function<bool(Milliseconds realBudget)> &blockingWait)
{
    // A zero real budget makes blockingWait check its condition once without blocking; a failed
    // check then costs the whole time-out.
    const bool met = blockingWait(Milliseconds::zero());
    std::lock_guard lock(m_mutex);
    m_waits.push_back({WaitKind::WaitFor, m_now, timeout, met});
    if (!met && timeout > Milliseconds::zero())
        m_now += timeout;
    return met;
}

bool VirtualClock::pollUntil(Milliseconds limit, Milliseconds grain,
                             const std::function<bool()> &ready)
{
    const Milliseconds step = std::max(grain, Milliseconds(1));
    const Milliseconds start = now();
    Milliseconds spent{0};
    bool met = false;
    for (;;) {
        met = ready();
        // The limit ends the loop only after a check, so the last check sees virtual time at the
        // limit. With limit 250 and grain 100, time advances by 100, 100 and 50, giving four
        // checks and waited 250.
        if (met || spent >= limit)
            break;
        const Milliseconds next = std::min(step, limit - spent);
        spent += next;
        advance(next);
        // Other threads get their turn, as they would during a real wait.
        std::this_thread::yield();
    }
    std::lock_guard lock(m_mutex);
    // Recorded once, after the loop, with the starting time and the virtual time actually spent.
    m_waits.push_back({WaitKind::Poll, start, limit, met, spent});
    return met;
}

void VirtualClock::advance(Milliseconds duration)
{
    // Moves time without recording a wait, so tests can let time pass outside any wait.
    std::lock_guard lock(m_mutex);
    m_now += duration;
}

std::vector<VirtualClock::Wait> VirtualClock::waits() const
{
    std::lock_guard lock(m_mutex);
    return m_waits;
}

std::vector<Milliseconds> VirtualClock::sleeps() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Milliseconds> durations;
    for (const Wait &wait : m_waits) {
        if (wait.kind == WaitKind::Sleep)
            durations.push_back(wait.duration);
    }
    return durations;
}

std::vector<VirtualClock::Wait> VirtualClock::polls() const
{
    std::lock_guard lock(m_mutex);
    std::vector<Wait> found;
    for (const Wait &wait : m_waits) {
        if (wait.kind == WaitKind::Poll)
            found.push_back(wait);
    }
    return found;
}

void VirtualClock::clearRecord()
{
    std::lock_guard lock(m_mutex);
    m_waits.clear();
}

} // namespace vn
