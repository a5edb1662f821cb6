#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace vn::printersim {

// Timed work of the simulated printer (answer delays, restarts, engine-check pacing, print
// time). Delays are in the system's own time; the real scheduler turns them into real time
// through the process's Clock, so VN_TIME_SCALE speeds a whole run up.
class Scheduler
{
public:
    using TaskId = std::uint64_t;
    virtual ~Scheduler() = default;
    // Runs `task` once, `delay` from now. The id stays valid until the task ran or was
    // cancelled; cancelling an unknown id does nothing.
    virtual TaskId after(Milliseconds delay, std::function<void()> task) = 0;
    virtual void cancel(TaskId id) = 0;
};

// Runs tasks from the Qt event loop of the calling thread.
class QtScheduler final : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;
    TaskId after(Milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

    // The real time a delay of the system clock takes (the delay itself unless the clock is a
    // real clock with a time scale; 0 for other clocks, whose waits never block).
    static Milliseconds realDelay(Milliseconds delay);

private:
    std::unique_ptr<QObject> m_context; // owns the pending timers
    std::unordered_map<TaskId, QObject *> m_timers;
    TaskId m_next = 1;
};

// Runs nothing by itself: the owner advances its time. For tests, the fuzzer and benchmarks.
class ManualScheduler final : public Scheduler
{
public:
    TaskId after(Milliseconds delay, std::function<void()> task) override;
    void cancel(TaskId id) override;

    Milliseconds now() const { return m_now; }
    // Advances time by `duration`, running every task that falls due, in time order (tasks
    // scheduled by tasks run too when they fall due within the span).
    void advance(Milliseconds duration);
    // Advances to the next pending task and runs it; false when nothing is pending.
    [[nodiscard]] bool runNext();
    // Runs every task, however far in the future, up to `limit` tasks.
    int runAll(int limit = 100000);
    std::size_t pending() const { return m_tasks.size(); }

private:
    struct Key
    {
        Milliseconds due;
        TaskId id;
        bool operator<(const Key &other) const
        {
            return due < other.due || (due == other.due && id < other.id);
        }
    };
    std::map<Key, std::function<void()>> m_tasks;
    std::unordered_map<TaskId, Milliseconds> m_dueById;
    Milliseconds m_now{0};
    TaskId m_next = 1;
};

} // namespace vn::printersim
