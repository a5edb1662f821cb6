/*
 * Runs one thread's event loop over file descriptors watched with epoll and one-shot timers read
 * from a Clock. Each processOnce bounds its wait by the earliest timer, has the Clock perform the
 * wait around epoll_wait, runs the callbacks of ready descriptors, then runs the timers that are
 * due. A non-blocking pipe in the same epoll set lets wakeUp, or a signal handler writing to
 * wakeFd(), cut a wait short. Timers sit in a multimap ordered by due time, and a second map from
 * id to due time lets cancelTimer search only the entries with that due time.
 */
#include "monitor/vnstatmon/EventLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>
#include <vector>

namespace vn::monitor {

EventLoop::EventLoop(Clock &clock)
    : m_clock(clock)
{
    // A loop that cannot be woken is no loop: isValid() is false unless all of this worked.
    FileDescriptor epoll(::epoll_create1(EPOLL_CLOEXEC));
    // The pipe is non-blocking so that a write from wakeUp never blocks on a full pipe, and the
    // drain loop in processOnce stops at an empty pipe instead of waiting.
    int wake[2] = {-1, -1};
    if (!epoll.valid() || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    FileDescriptor wakeRead(wake[0]);
    FileDescriptor wakeWrite(wake[1]);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeRead.get();
    if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wakeRead.get(), &event) != 0)
        return;
    // Members are set only after every step has succeeded, so any failure above leaves m_epoll
    // invalid and isValid() false.
    m_epoll = std::move(epoll);
    m_wakeRead = std::move(wakeRead);
    m_wakeWrite = std::move(wakeWrite);
}

EventLoop::~EventLoop() = default;

bool EventLoop::watch(int fd, std::uint32_t events, FdCallback callback)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    auto entry = std::make_shared<Watch>();
    entry->callback = std::move(callback);
    m_watches[fd] = std::move(entry);
    return true;
}

bool EventLoop::modify(int fd, std::uint32_t events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    return ::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, fd, &event) == 0;
}

void EventLoop::unwatch(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    // Marks the entry dead for anyone still holding its shared_ptr, such as processOnce while this
    // descriptor's callback is running.
    it->second->alive = false;
    m_watches.erase(it);
    // `fd` may be closed already, which took it out of the set: nothing is left to undo then.
    [[maybe_unused]] const int removed = ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
}

EventLoop::TimerId EventLoop::addTimer(Milliseconds delay, std::function<void()> callback)
{
    const TimerId id = m_nextTimer++;
    // Negative delays are clamped so the timer is due at once: delay -5 at now 1000 gives due
    // 1000. Timers with equal due times share a key and run in the order they were added.
    const Milliseconds due = now() + std::max(delay, Milliseconds(0));
    m_timers.emplace(due, Timer{id, std::move(callback)});
    m_timerDue[id] = due;
    return id;
}

void EventLoop::cancelTimer(TimerId id)
{
    const auto found = m_timerDue.find(id);
    if (found == m_timerDue.end())
        return;
    auto range = m_timers.equal_range(found->second);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.id == id) {
            m_timers.erase(it);
            break;
        }
    }
    m_timerDue.erase(found);
}

void EventLoop::wakeUp()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite.get(), &byte, 1);
}

void EventLoop::runDueTimers()
{
    // Only the timers due now; those a callback adds wait for the next pass.
    const Milliseconds current = now();
    std::vector<Timer> due;
    // Each due timer leaves both maps before any callback runs, so cancelTimer on an id collected
    // in this pass finds nothing to remove.
    while (!m_timers.empty() && m_timers.begin()->first <= current) {
        due.push_back(std::move(m_timers.begin()->second));
        m_timerDue.erase(due.back().id);
        m_timers.erase(m_timers.begin());
    }
    for (auto &timer : due)
        timer.callback();
}

void EventLoop::processOnce(Milliseconds maxWait)
{
    Milliseconds wait = maxWait;
    // Example: maxWait 60000 with the earliest timer due at 1200 and now 1000 gives a wait of 200;
    // an overdue timer gives 0.
    if (!m_timers.empty())
        wait = std::min(wait, std::max(Milliseconds(0), m_timers.begin()->first - now()));

    epoll_event events[64];
    int count = 0;
    // Stores its result in the outer count so the dispatch below sees the last poll, and returns
    // whether any event arrived.
    const auto poll = [&](Milliseconds realBudget) {
        // Capped at 60000 ms so the value fits the int timeout of epoll_wait; a negative budget
        // becomes 0, which does not block.
        const auto budget = static_cast<int>(std::min<long long>(realBudget.count(), 60000));
        do {
            count = ::epoll_wait(m_epoll.get(), events, 64, std::max(budget, 0));
        } while (count < 0 && errno == EINTR);
        return count > 0;
    };
    if (wait.count() <= 0)
        poll(Milliseconds(0));
    else
        m_clock.waitFor(wait, poll);

    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        // Reads until the empty non-blocking pipe fails, so any number of pending wake bytes count
        // as a single wake.
        if (fd == m_wakeRead.get()) {
            char buffer[64];
            while (::read(m_wakeRead.get(), buffer, sizeof buffer) > 0) {
            }
            continue;
        }
        const auto it = m_watches.find(fd);
        if (it == m_watches.end())
            continue;
        // The copy keeps the Watch alive while its callback runs, even if the callback unwatches
        // its own descriptor and erases the map entry.
        const std::shared_ptr<Watch> entry = it->second;
        if (entry->alive)
            entry->callback(events[i].events);
    }
    runDueTimers();
}

void EventLoop::run()
{
    // Reset so run() can start again after an earlier quit(); a quit() from a callback ends the
    // loop once the current processOnce returns.
    m_quit = false;
    while (!m_quit)
        processOnce(Milliseconds(60000));
}

} // namespace vn::monitor
