// The process-wide side of libvnsrm: the managers by handle, the I/O thread that reads every
// connection, the thread that rebuilds lost ones and the one that delivers notifications.

#include "monitor/common/LocalSocket.h"
#include "monitor/libvnsrm/SrmClient_p.h"
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <functional>
#include <sys/epoll.h>
#include <thread>

namespace vn::srm {

using namespace vn::monitor;

namespace {

// Each reconnect round waits this long first, and a round that leaves any manager disconnected
// sets reconnectPending again, so attempts repeat about every 500 ms while a connection stays
// lost.
constexpr Milliseconds kReconnectPause{500};

// Per thread, so a failure on one thread never overwrites the text another thread is about to read
// through lastError.
thread_local std::string t_lastError;

// Three locks guard separate parts: mutex guards managers, watched, nextId and failure; taskMutex
// guards the delivery queue; reconnectMutex guards the reconnect flag.
struct Hub
{
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Manager>> managers;
    // Keyed by socket fd and holding weak pointers, so the I/O thread never keeps a closed manager
    // alive; managers holds the owning references.
    std::map<int, std::weak_ptr<Manager>> watched;
    // Starts at 1, so no handle built from an id is a null pointer.
    std::uint64_t nextId = 1;
    FileDescriptor epoll;
    // Why the I/O thread cannot serve connections; empty while it can.
    std::string failure;

    std::mutex taskMutex;
    std::condition_variable taskReady;
    std::deque<std::function<void()>> tasks;

    std::mutex reconnectMutex;
    std::condition_variable reconnectWanted;
    bool reconnectPending = false;
};

void ioThread(Hub &hub);
void reconnectThread(Hub &hub);
void deliveryThread(Hub &hub);

// Created once, never destroyed: its threads outlive every caller. The library stays loaded for
// the same reason.
Hub &hub()
{
    // A function-local static is initialised once even when first calls race, so only one Hub and
    // one set of threads ever exist.
    static Hub *instance = [] {
        auto *created = new Hub;
        created->epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
        // No thread is started here; failure stays set, and watch hands it to every open.
        if (!created->epoll.valid()) {
            // Without it no connection can be watched: every open fails with this reason.
            created->failure = "cannot create the I/O thread's epoll set: " + errnoText(errno);
            return created;
        }
        // dladdr finds this library's file through one of its exports; dlopen with RTLD_NOLOAD
        // takes one more reference to the library already loaded, and RTLD_NODELETE keeps it
        // mapped after any dlclose, so the detached threads' code never disappears.
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void *>(&OpenManagerExW), &info) && info.dli_fname)
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
        std::thread(ioThread, std::ref(*created)).detach();
        std::thread(reconnectThread, std::ref(*created)).detach();
        std::thread(deliveryThread, std::ref(*created)).detach();
        return created;
    }();
    return *instance;
}

void ioThread(Hub &h)
{
    // At most 32 ready connections per wait; the rest come back in the next wait.
    epoll_event events[32];
    for (;;) {
        const int count = ::epoll_wait(h.epoll.get(), events, 32, -1);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Nothing is read any more: later opens fail with this reason, and the connections
            // now open are lost, so that their callers hear of it instead of waiting in vain.
            const std::string why = "the I/O thread stopped: " + errnoText(errno);
            // The managers are collected under h.mutex, and connectionLost runs only after that
            // lock is released.
            std::vector<std::shared_ptr<Manager>> managers;
            {
                std::lock_guard lock(h.mutex);
                h.failure = why;
                for (const auto &[fd, watched] : h.watched) {
                    if (auto manager = watched.lock())
                        managers.push_back(std::move(manager));
                }
            }
            for (const auto &manager : managers)
                manager->connectionLost(why);
            return;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            std::shared_ptr<Manager> manager;
            {
                std::lock_guard lock(h.mutex);
                const auto it = h.watched.find(fd);
                // An fd unwatched after epoll_wait returned, or one whose manager is already gone,
                // yields no manager, and its event is dropped.
                if (it != h.watched.end())
                    manager = it->second.lock();
            }
            if (manager)
                manager->onReadable();
        }
    }
}

void reconnectThread(Hub &h)
{
    for (;;) {
        {
            std::unique_lock lock(h.reconnectMutex);
            // Sleeps until wakeReconnector, or the previous round, leaves reconnectPending true.
            h.reconnectWanted.wait(lock, [&h] { return h.reconnectPending; });
        }
        // A short pause: a restarting monitor needs a moment to listen again.
        Clock::system().sleep(kReconnectPause);
        // A snapshot taken under the lock, so h.mutex is not held while managers reconnect.
        std::vector<std::shared_ptr<Manager>> managers;
        {
            std::lock_guard lock(h.mutex);
            for (const auto &[id, manager] : h.managers)
                managers.push_back(manager);
        }
        bool again = false;
        for (const auto &manager : managers) {
            if (manager->needsReconnect()) {
                manager->tryReconnect();
                // again is true when any manager is still lost after its try; with the monitor
                // still down it stays true, and the loop runs another round after the pause.
                again |= manager->needsReconnect();
            }
        }
        std::lock_guard lock(h.reconnectMutex);
        h.reconnectPending = again;
    }
}

void deliveryThread(Hub &h)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(h.taskMutex);
            // Tasks run one at a time in the order deliver queued them, so one slow task delays
            // every later one.
            h.taskReady.wait(lock, [&h] { return !h.tasks.empty(); });
            task = std::move(h.tasks.front());
            h.tasks.pop_front();
        }
        // Runs outside taskMutex, so deliver can queue more tasks while this one runs.
        task();
    }
}

} // namespace

void setLastError(std::string message)
{
    t_lastError = std::move(message);
}

const std::string &lastError()
{
    return t_lastError;
}

void deliver(std::function<void()> task)
{
    Hub &h = hub();
    {
        std::lock_guard lock(h.taskMutex);
        h.tasks.push_back(std::move(task));
    }
    h.taskReady.notify_one();
}

bool watch(const std::shared_ptr<Manager> &manager, std::string *error)
{
    Hub &h = hub();
    std::lock_guard lock(h.mutex);
    // Once the I/O thread has stopped, no connection is added, since nothing would read it.
    if (!h.failure.empty()) {
        *error = h.failure;
        return false;
    }
    epoll_event event{};
    // EPOLLRDHUP also reports the peer closing; without EPOLLET the fd keeps being reported until
    // its data is read.
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = manager->fd();
    if (::epoll_ctl(h.epoll.get(), EPOLL_CTL_ADD, manager->fd(), &event) != 0) {
        *error = "cannot watch the connection to the status monitor: " + errnoText(errno);
        return false;
    }
    // Recorded only after epoll accepted the fd; a reused fd number replaces the older entry.
    h.watched[manager->fd()] = manager;
    return true;
}

std::string hubFailure()
{
    Hub &h = hub();
    std::lock_guard lock(h.mutex);
    return h.failure;
}

void unwatch(int fd)
{
    Hub &h = hub();
    std::lock_guard lock(h.mutex);
    // An fd that is not watched is left alone.
    if (h.watched.erase(fd) == 0)
        return;
    // The caller closes `fd` next, which takes it out of the set in any case; a failure here
    // leaves nothing behind.
    [[maybe_unused]] const int removed = ::epoll_ctl(h.epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
}

void wakeReconnector()
{
    Hub &h = hub();
    {
        std::lock_guard lock(h.reconnectMutex);
        h.reconnectPending = true;
    }
    h.reconnectWanted.notify_one();
}

std::shared_ptr<Manager> openManager(const std::string &printer, std::uint32_t mode,
                                     VNSRM_HANDLE *handle)
{
    Hub &h = hub();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(h.mutex);
        id = h.nextId++;
    }
    auto manager = std::make_shared<Manager>(id, printer, mode);
    {
        std::lock_guard lock(h.mutex);
        // Registered before open runs, so the reconnect thread's snapshot can already include it;
        // a failed open removes it again.
        h.managers[id] = manager;
    }
    if (!manager->open()) {
        std::lock_guard lock(h.mutex);
        h.managers.erase(id);
        return nullptr;
    }
    *handle = reinterpret_cast<VNSRM_HANDLE>(static_cast<std::uintptr_t>(id));
    return manager;
}

std::shared_ptr<Manager> findManager(VNSRM_HANDLE handle)
{
    Hub &h = hub();
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    std::lock_guard lock(h.mutex);
    const auto it = h.managers.find(id);
    return it == h.managers.end() ? nullptr : it->second;
}

bool closeManager(VNSRM_HANDLE handle)
{
    Hub &h = hub();
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    std::shared_ptr<Manager> manager;
    {
        std::lock_guard lock(h.mutex);
        const auto it = h.managers.find(id);
        if (it == h.managers.end())
            return false;
        manager = it->second;
        // Erased under the lock before close, so a second close of the same handle returns false,
        // and close runs without h.mutex.
        h.managers.erase(it);
    }
    manager->close();
    return true;
}

} // namespace vn::srm
