#pragma once

#include "platform/Clock.h"
#include "platform/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace vn::monitor {

// The monitor's single thread: file descriptors watched with epoll and timers on a Clock, so
// that VN_TIME_SCALE shortens every interval and time-out alike.
class EventLoop
{
public:
    using FdCallback = std::function<void(std::uint32_t events)>;
    using TimerId = std::uint64_t;

    explicit EventLoop(Clock &clock = Clock::system());
    ~EventLoop();
    EventLoop(const EventLoop &) = delete;
    EventLoop &operator=(const EventLoop &) = delete;

    [[nodiscard]] bool isValid() const { return m_epoll.valid(); }
    Clock &clock() { return m_clock; }
    Milliseconds now() const { return m_clock.now(); }

    // Watches `fd` for EPOLLIN/EPOLLOUT/...; the callback may unwatch or close any descriptor.
    [[nodiscard]] bool watch(int fd, std::uint32_t events, FdCallback callback);
    [[nodiscard]] bool modify(int fd, std::uint32_t events);
    void unwatch(int fd);

    // Runs `callback` once after `delay` (clock time).
    TimerId addTimer(Milliseconds delay, std::function<void()> callback);
    void cancelTimer(TimerId id);

    // Runs until quit(); processOnce() waits at most `maxWait` and handles what is due.
    void run();
    void processOnce(Milliseconds maxWait);
    void quit() { m_quit = true; }
    // Wakes a wait in progress from another thread (or a signal handler: write to wakeFd()).
    void wakeUp();
    int wakeFd() const { return m_wakeWrite.get(); }

private:
    struct Watch
    {
        FdCallback callback;
        bool alive = true;
    };
    struct Timer
    {
        TimerId id;
        std::function<void()> callback;
    };

    void runDueTimers();

    Clock &m_clock;
    FileDescriptor m_epoll;
    FileDescriptor m_wakeRead;
    FileDescriptor m_wakeWrite;
    bool m_quit = false;
    std::unordered_map<int, std::shared_ptr<Watch>> m_watches;
    std::multimap<Milliseconds, Timer> m_timers;
    std::unordered_map<TimerId, Milliseconds> m_timerDue;
    TimerId m_nextTimer = 1;
};

} // namespace vn::monitor
