#include "monitor/common/LocalSocket.h"
#include "monitor/libvnsrm/SrmClient_p.h"
#include "monitor/libvnsrm/SrmWindow.h"
#include "platform/NamedObjects.h"
#include "platform/Window.h"

#include <QString>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vn::srm {

using namespace vn::monitor;

namespace {

constexpr Milliseconds kReplyTimeout{30000};
constexpr Milliseconds kReconnectPause{500};
constexpr auto kMonitorStartLimit = std::chrono::seconds(10);

thread_local std::string t_lastError;

struct Hub
{
    std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Manager>> managers;
    std::map<int, std::weak_ptr<Manager>> watched;
    std::uint64_t nextId = 1;
    int epoll = -1;
    int wake = -1;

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
    static Hub *instance = [] {
        auto *created = new Hub;
        created->epoll = ::epoll_create1(EPOLL_CLOEXEC);
        created->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = created->wake;
        ::epoll_ctl(created->epoll, EPOLL_CTL_ADD, created->wake, &event);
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
    epoll_event events[32];
    for (;;) {
        const int count = ::epoll_wait(h.epoll, events, 32, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == h.wake) {
                std::uint64_t value = 0;
                [[maybe_unused]] const ssize_t n = ::read(h.wake, &value, sizeof value);
                continue;
            }
            std::shared_ptr<Manager> manager;
            {
                std::lock_guard lock(h.mutex);
                const auto it = h.watched.find(fd);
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
            h.reconnectWanted.wait(lock, [&h] { return h.reconnectPending; });
        }
        // A short pause: a restarting monitor needs a moment to listen again.
        Clock::system().sleep(kReconnectPause);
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
            h.taskReady.wait(lock, [&h] { return !h.tasks.empty(); });
            task = std::move(h.tasks.front());
            h.tasks.pop_front();
        }
        task();
    }
}

// Where vnstatmon lives: beside this library, in VN_BIN_DIR, or on the PATH.
std::string findMonitorProgram()
{
    const auto executable = [](const std::string &path) {
        return !path.empty() && ::access(path.c_str(), X_OK) == 0;
    };
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&OpenManagerExW), &info) && info.dli_fname) {
        std::string own = info.dli_fname;
        const auto slash = own.rfind('/');
        if (slash != std::string::npos) {
            const std::string candidate = own.substr(0, slash) + "/vnstatmon";
            if (executable(candidate))
                return candidate;
        }
    }
    if (const char *bin = std::getenv("VN_BIN_DIR"); bin && *bin) {
        const std::string candidate = std::string(bin) + "/vnstatmon";
        if (executable(candidate))
            return candidate;
    }
    if (const char *path = std::getenv("PATH")) {
        std::string list = path;
        std::size_t start = 0;
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start) {
                const std::string candidate = list.substr(start, end - start) + "/vnstatmon";
                if (candidate.front() == '/' && executable(candidate))
                    return candidate;
            }
            start = end + 1;
        }
    }
    return {};
}

// Starts the monitor detached from this process (its own session; standard input and output
// on /dev/null, errors appended to <runtime>/vnstatmon.log). An argument list, never a shell.
bool startMonitor(std::string *error)
{
    const std::string program = findMonitorProgram();
    if (program.empty()) {
        *error = "no status monitor answers and vnstatmon cannot be found (beside libvnsrm, in "
                 "VN_BIN_DIR or on the PATH)";
        return false;
    }
    const std::string folder = runtimeDirectory(error);
    if (folder.empty())
        return false;
    const std::string log = folder + "/vnstatmon.log";
    const int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        *error = "cannot start vnstatmon: " + errnoText(errno);
        ::close(nullFd);
        if (logFd >= 0)
            ::close(logFd);
        return false;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        if (nullFd >= 0) {
            ::dup2(nullFd, 0);
            ::dup2(nullFd, 1);
        }
        ::dup2(logFd >= 0 ? logFd : nullFd, 2);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(nullFd);
    if (logFd >= 0)
        ::close(logFd);
    return true;
}

// Reads frames from a socket not yet watched by the I/O thread, up to `deadline`.
bool readFrame(int fd, FrameDecoder &decoder, Frame &frame, Milliseconds timeout,
               std::string *error)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!decoder.next(frame)) {
        if (decoder.malformed()) {
            *error = "the monitor sent a malformed frame: " + decoder.error();
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *error = "the status monitor did not answer";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        bool readable = false;
        Clock::system().waitFor(left, [&](Milliseconds realBudget) {
            const int ready =
                ::poll(&p, 1, static_cast<int>(std::min<long long>(realBudget.count(), 60000)));
            readable = ready > 0;
            return readable;
        });
        if (!readable)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            *error = "the status monitor closed the connection";
            return false;
        }
        decoder.feed(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::uint64_t> decodeDigests(const std::string &data)
{
    std::vector<std::uint64_t> digests;
    for (std::size_t pos = 0; pos + 8 <= data.size(); pos += 8) {
        std::uint64_t d = 0;
        for (int i = 0; i < 8; ++i)
            d |= std::uint64_t(static_cast<unsigned char>(data[pos + std::size_t(i)])) << (8 * i);
        digests.push_back(d);
    }
    return digests;
}

void postTo(const VnsrmWindow &window, std::uint32_t message, std::uint64_t wParam,
            std::int64_t lParam)
{
    deliver([window, message, wParam, lParam] {
        postMessage(windowFromSrm(window), WindowMessage{message, wParam, lParam, {}});
    });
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

void watch(const std::shared_ptr<Manager> &manager)
{
    Hub &h = hub();
    std::lock_guard lock(h.mutex);
    h.watched[manager->fd()] = manager;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = manager->fd();
    ::epoll_ctl(h.epoll, EPOLL_CTL_ADD, manager->fd(), &event);
}

void unwatch(int fd)
{
    Hub &h = hub();
    std::lock_guard lock(h.mutex);
    h.watched.erase(fd);
    ::epoll_ctl(h.epoll, EPOLL_CTL_DEL, fd, nullptr);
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
        h.managers.erase(it);
    }
    manager->close();
    return true;
}

// ---- Manager --------------------------------------------------------------------------------

Manager::Manager(std::uint64_t id, std::string printer, std::uint32_t mode)
    : m_id(id)
    , m_printer(std::move(printer))
    , m_mode(mode)
{}

bool Manager::open()
{
    std::unique_lock lock(m_mutex);
    return connectLocked(lock);
}

void Manager::close()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    m_lost = false;
    m_subscriptions.clear();
    m_refreshes.clear();
    if (m_fd >= 0)
        disconnectLocked("closed");
}

bool Manager::connectLocked(std::unique_lock<std::mutex> &lock)
{
    (void)lock;
    if (m_closed) {
        setLastError("the manager is closed");
        return false;
    }
    std::string error;
    const std::string path = monitorSocketPath(&error);
    if (path.empty()) {
        setLastError(error);
        return false;
    }
    bool absent = false;
    int fd = connectUnixSocket(path, &absent, &error);
    if (fd < 0 && absent) {
        // Nobody answers: start the monitor and give it a moment to listen.
        if (!startMonitor(&error)) {
            setLastError(error);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kMonitorStartLimit;
        while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            Clock::system().sleep(Milliseconds(50));
            fd = connectUnixSocket(path, &absent, &error);
        }
    }
    if (fd < 0) {
        setLastError(error);
        return false;
    }
    if (!peerIsSameUser(fd, nullptr, &error)) {
        ::close(fd);
        setLastError("refused the status monitor's socket: " + error);
        return false;
    }

    // Open, then bring the subscriptions back (after a monitor restart) with the values last
    // known, so that the monitor tells what changed meanwhile.
    FrameDecoder decoder;
    const auto exchange = [&](const Message &request, std::uint32_t number, std::int32_t *code,
                              std::string *data) {
        const std::string frame = encodeMessage(request);
        if (!sendAll(fd, frame.data(), frame.size())) {
            error = "cannot write to the status monitor: " + errnoText(errno);
            return false;
        }
        for (;;) {
            Frame reply;
            if (!readFrame(fd, decoder, reply, kReplyTimeout, &error))
                return false;
            if (reply.type == static_cast<std::uint8_t>(MessageType::Reply)) {
                const auto message = decodeMessage(reply, &error);
                if (!message)
                    return false;
                const auto &answer = std::get<Reply>(*message);
                if (answer.request != number)
                    continue;
                *code = answer.code;
                if (data)
                    *data = answer.data;
                return true;
            }
            handleFrameLocked(reply);
        }
    };
    std::int32_t code = VNSRM_FAILURE;
    const std::uint32_t number = m_nextRequest++;
    if (!exchange(OpenRequest{number, kProtocolVersion, m_printer, m_mode}, number, &code,
                  nullptr) ||
        code != VNSRM_OK) {
        ::close(fd);
        setLastError(code != VNSRM_OK && error.empty()
                         ? "the status monitor does not watch the printer \"" + m_printer + "\""
                         : error);
        return false;
    }
    for (auto &[id, subscription] : m_subscriptions) {
        SubscribeRequest request;
        request.request = m_nextRequest++;
        request.subscription = id;
        for (std::size_t i = 0; i < subscription.names.size(); ++i)
            request.items.push_back({subscription.names[i], subscription.digests[i]});
        std::string data;
        if (!exchange(request, request.request, &code, &data) || code != VNSRM_OK) {
            ::close(fd);
            setLastError(error.empty() ? "the status monitor refused a subscription" : error);
            return false;
        }
    }
    m_decoder = std::move(decoder);
    m_fd = fd;
    m_lost = false;
    watch(shared_from_this());
    // Frames that came with the last replies wait in the decoder.
    Frame frame;
    while (m_decoder.next(frame))
        handleFrameLocked(frame);
    return true;
}

void Manager::disconnectLocked(const std::string &why)
{
    if (m_fd >= 0) {
        unwatch(m_fd);
        ::close(m_fd);
        m_fd = -1;
    }
    m_decoder = FrameDecoder();
    for (auto &[number, pending] : m_pending) {
        if (!pending.done) {
            pending.done = true;
            pending.code = VNSRM_FAILURE;
            pending.data = "the connection to the status monitor broke: " + why;
        }
    }
    for (auto &[id, refresh] : m_refreshes) {
        if (refresh.outcome == Refresh::kRunning)
            finishRefreshLocked(id, VNSRM_FAILURE);
    }
    m_changed.notify_all();
    if (!m_closed && !m_subscriptions.empty()) {
        m_lost = true;
        wakeReconnector();
    }
}

bool Manager::needsReconnect()
{
    std::lock_guard lock(m_mutex);
    return m_lost && !m_closed && m_fd < 0;
}

void Manager::tryReconnect()
{
    std::unique_lock lock(m_mutex);
    if (!m_lost || m_closed || m_fd >= 0)
        return;
    connectLocked(lock);
}

void Manager::onReadable()
{
    std::unique_lock lock(m_mutex);
    if (m_fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (!m_decoder.feed(buffer, static_cast<std::size_t>(n))) {
                disconnectLocked("malformed frame: " + m_decoder.error());
                return;
            }
            Frame frame;
            while (m_fd >= 0 && m_decoder.next(frame))
                handleFrameLocked(frame);
            if (m_fd < 0)
                return;
            continue;
        }
        if (n == 0) {
            disconnectLocked("the status monitor went away");
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            disconnectLocked("reading failed: " + errnoText(errno));
        return;
    }
}

void Manager::handleFrameLocked(const Frame &frame)
{
    std::string error;
    auto message = decodeMessage(frame, &error);
    if (!message) {
        disconnectLocked("malformed message: " + error);
        return;
    }
    if (auto *reply = std::get_if<Reply>(&*message)) {
        const auto it = m_pending.find(reply->request);
        if (it != m_pending.end()) {
            it->second.done = true;
            it->second.code = reply->code;
            it->second.data = std::move(reply->data);
            m_changed.notify_all();
        }
    } else if (auto *notify = std::get_if<Notify>(&*message)) {
        const auto it = m_subscriptions.find(notify->subscription);
        if (it == m_subscriptions.end() || notify->index >= it->second.names.size())
            return;
        auto &subscription = it->second;
        // Once per change of the value: a digest already known is no change.
        if (subscription.digests[notify->index] == notify->digest)
            return;
        subscription.digests[notify->index] = notify->digest;
        postTo(subscription.window, subscription.messages[notify->index], notify->subscription,
               static_cast<std::int64_t>(notify->index));
    } else if (auto *done = std::get_if<RefreshDone>(&*message)) {
        finishRefreshLocked(done->refreshId, done->outcome);
    } else {
        disconnectLocked("the status monitor sent a client's message");
    }
}

void Manager::finishRefreshLocked(std::uint32_t id, std::int32_t outcome)
{
    const auto it = m_refreshes.find(id);
    if (it == m_refreshes.end() || it->second.outcome != Refresh::kRunning)
        return;
    it->second.outcome = outcome;
    const RefreshTarget target = it->second.target;
    if (!target.eventName.empty()) {
        deliver([name = target.eventName] {
            NamedEvent event;
            if (event.open(QString::fromStdU16String(name)))
                event.set();
        });
    } else {
        postTo(target.window, target.message, id, 0);
    }
}

std::uint32_t Manager::requestNumber(const Message &request) const
{
    return std::visit(
        [](const auto &m) -> std::uint32_t {
            if constexpr (requires { m.request; })
                return m.request;
            else
                return 0;
        },
        request);
}

bool Manager::exchangeLocked(std::unique_lock<std::mutex> &lock, const Message &request,
                             std::uint32_t number, std::int32_t *code, std::string *data)
{
    const std::string frame = encodeMessage(request);
    m_pending[number] = Pending{};
    if (!sendAll(m_fd, frame.data(), frame.size())) {
        m_pending.erase(number);
        return false;
    }
    const int fd = m_fd;
    const auto done = [&] { return m_pending[number].done || m_fd != fd; };
    Clock::system().waitFor(kReplyTimeout, [&](Milliseconds realBudget) {
        return m_changed.wait_for(lock, realBudget, done);
    });
    Pending result = m_pending[number];
    m_pending.erase(number);
    if (!result.done) {
        *code = VNSRM_FAILURE;
        setLastError(m_fd != fd ? "the connection to the status monitor broke"
                                : "the status monitor did not answer in time");
        return true;
    }
    *code = result.code;
    if (result.code == VNSRM_FAILURE && !result.data.empty() && !data)
        setLastError(result.data);
    if (data)
        *data = std::move(result.data);
    return true;
}

std::int32_t Manager::call(Message request, std::string *data)
{
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        setLastError("the manager is closed");
        return VNSRM_FAILURE;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0 && !connectLocked(lock))
            return VNSRM_FAILURE;
        const std::uint32_t number = m_nextRequest++;
        std::visit(
            [number](auto &m) {
                if constexpr (requires { m.request; })
                    m.request = number;
            },
            request);
        std::int32_t code = VNSRM_FAILURE;
        if (exchangeLocked(lock, request, number, &code, data)) {
            if (code == VNSRM_FAILURE && lastError().empty())
                setLastError("the status monitor refused the request");
            return code;
        }
        // The monitor went away since the last call: once more on a new connection.
        disconnectLocked("writing failed");
    }
    return VNSRM_FAILURE;
}

std::uint32_t Manager::subscribe(const std::vector<std::string> &names, const VnsrmWindow &window,
                                 const std::vector<std::uint32_t> &messages, std::int32_t *result)
{
    std::uint32_t id = 0;
    SubscribeRequest request;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextSubscription++;
        Subscription subscription;
        subscription.names = names;
        subscription.messages = messages;
        subscription.digests.assign(names.size(), 0);
        subscription.window = window;
        request.subscription = id;
        for (const auto &name : names)
            request.items.push_back({name, 0});
        m_subscriptions[id] = std::move(subscription);
    }
    std::string data;
    *result = call(request, &data);
    std::lock_guard lock(m_mutex);
    const auto it = m_subscriptions.find(id);
    if (*result != VNSRM_OK || it == m_subscriptions.end()) {
        m_subscriptions.erase(id);
        if (*result == VNSRM_OK)
            *result = VNSRM_FAILURE;
        return 0;
    }
    // The values now current are the baseline; a change already told (a digest set by a
    // notification that overtook this reply) stays.
    const auto digests = decodeDigests(data);
    for (std::size_t i = 0; i < digests.size() && i < it->second.digests.size(); ++i) {
        if (it->second.digests[i] == 0)
            it->second.digests[i] = digests[i];
    }
    return id;
}

std::int32_t Manager::unsubscribe(std::uint32_t id)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_subscriptions.erase(id) == 0) {
            setLastError("no such notification");
            return VNSRM_FAILURE;
        }
    }
    // The monitor forgets it too; if it cannot be reached, it forgot everything anyway.
    call(UnsubscribeRequest{0, id});
    return VNSRM_OK;
}

std::int32_t Manager::requestRefresh(const std::vector<std::string> &names, RefreshTarget target,
                                     std::uint32_t *requestId)
{
    std::uint32_t id = 0;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextRefresh++;
        if (id == 0)
            id = m_nextRefresh++;
        m_refreshes[id] = Refresh{target, Refresh::kRunning};
    }
    const std::int32_t result = call(RefreshRequest{0, id, names});
    if (result != VNSRM_OK) {
        std::lock_guard lock(m_mutex);
        m_refreshes.erase(id);
        *requestId = 0;
        // A waiter on an event is released at once; a window learns it from the result.
        if (!target.eventName.empty()) {
            deliver([name = target.eventName] {
                NamedEvent event;
                if (event.open(QString::fromStdU16String(name)))
                    event.set();
            });
        }
        return result;
    }
    *requestId = id;
    return VNSRM_OK;
}

std::int32_t Manager::releaseRefresh(std::uint32_t requestId, std::int32_t *outcome)
{
    bool running = false;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_refreshes.find(requestId);
        if (it == m_refreshes.end()) {
            setLastError("no such request");
            return VNSRM_FAILURE;
        }
        running = it->second.outcome == Refresh::kRunning;
        if (outcome)
            *outcome = it->second.outcome;
        m_refreshes.erase(it);
    }
    if (running)
        call(CancelRefreshRequest{0, requestId});
    return VNSRM_OK;
}

} // namespace vn::srm
