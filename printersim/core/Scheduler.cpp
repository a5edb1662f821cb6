/*
 * Implements the two schedulers. QtScheduler turns each task into a single-shot precise QTimer
 * owned by a private QObject and keeps it under its id, so cancel can delete it before it fires.
 * ManualScheduler keeps tasks in a map ordered by due time, then id, plus an id-to-due index that
 * lets cancel rebuild the key. Its time moves only through runNext, advance and runAll.
 */
#include "printersim/core/Scheduler.h"

#include <QTimer>

namespace vn::printersim {

QtScheduler::QtScheduler()
    : m_context(std::make_unique<QObject>())
{}

QtScheduler::~QtScheduler() = default;

Milliseconds QtScheduler::realDelay(Milliseconds delay)
{
    if (delay <= Milliseconds::zero())
        return Milliseconds::zero();
    Clock &clock = Clock::system();
    if (const auto *real = dynamic_cast<const RealClock *>(&clock)) {
        const double scaled = static_cast<double>(delay.count()) * real->timeScale();
        // Rounds to the nearest millisecond; for example, 1000 ms at scale 0.25 gives 250 ms.
        return Milliseconds(static_cast<long long>(scaled + 0.5));
    }
    return Milliseconds::zero();
}

Scheduler::TaskId QtScheduler::after(Milliseconds delay, std::function<void()> task)
{
    const TaskId id = m_next++;
    auto *timer = new QTimer(m_context.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    m_timers.emplace(id, timer);
    // The entry is erased before the task runs, so the task can schedule or cancel freely.
    // deleteLater is used because the timer is still emitting.
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)]() {
        m_timers.erase(id);
        timer->deleteLater();
        task();
    });
    const qint64 real = realDelay(delay).count();
    // The one-day cap keeps the value within QTimer's int milliseconds.
    timer->start(static_cast<int>(std::min<qint64>(real, 24LL * 3600 * 1000)));
    return id;
}

void QtScheduler::cancel(TaskId id)
{
    const auto found = m_timers.find(id);
    if (found == m_timers.end())
        return;
    QObject *timer = found->second;
    m_timers.erase(found);
    delete timer;
}

Scheduler::TaskId ManualScheduler::after(Milliseconds delay, std::function<void()> task)
{
    const TaskId id = m_next++;
    // A negative delay counts as zero, so no task is due before now.
    const Milliseconds due = m_now + std::max(delay, Milliseconds::zero());
    m_tasks.emplace(Key{due, id}, std::move(task));
    m_dueById.emplace(id, due);
    return id;
}

void ManualScheduler::cancel(TaskId id)
{
    const auto found = m_dueById.find(id);
    if (found == m_dueById.end())
        return;
    m_tasks.erase(Key{found->second, id});
    m_dueById.erase(found);
}

bool ManualScheduler::runNext()
{
    if (m_tasks.empty())
        return false;
    auto first = m_tasks.begin();
    const Key key = first->first;
    // The task is moved out and removed first, so it may schedule or cancel other tasks while it
    // runs.
    std::function<void()> task = std::move(first->second);
    m_tasks.erase(first);
    m_dueById.erase(key.id);
    if (key.due > m_now)
        m_now = key.due;
    task();
    return true;
}

void ManualScheduler::advance(Milliseconds duration)
{
    const Milliseconds end = m_now + std::max(duration, Milliseconds::zero());
    while (!m_tasks.empty() && m_tasks.begin()->first.due <= end) {
        // The condition says a task is due, so one runs.
        [[maybe_unused]] const bool ran = runNext();
    }
    // Time ends at `end` even when no task fell due.
    m_now = end;
}

int ManualScheduler::runAll(int limit)
{
    int ran = 0;
    while (ran < limit && runNext())
        ++ran;
    return ran;
}

} // namespace vn::printersim
