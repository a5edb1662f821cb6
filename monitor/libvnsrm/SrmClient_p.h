#pragma once

#include "monitor/common/Protocol.h"
#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Clock.h"
#include "platform/FileDescriptor.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vn::srm {

// Why the last call of this thread failed.
void setLastError(std::string message);
const std::string &lastError();

// One open manager: its own connection to the monitor, rebuilt after the monitor restarted.
class Manager : public std::enable_shared_from_this<Manager>
{
public:
    Manager(std::uint64_t id, std::string printer, std::uint32_t mode);

    std::uint64_t id() const { return m_id; }

    // Connects and opens; false with the last error set.
    bool open();
    void close();

    // Sends one request and waits for its reply. A lost connection is rebuilt once first.
    // Returns the reply's code (VNSRM_FAILURE when the monitor cannot be reached).
    std::int32_t call(monitor::Message request, std::string *data = nullptr);

    // "GetResponse" that waits up to `timeout` for the answer (WaitForResponse). A monitor that
    // cannot wait is asked with "GetResponse" in small steps.
    std::int32_t awaitResponse(Milliseconds timeout);

    // Subscriptions and refresh requests kept by the library.
    std::uint32_t subscribe(const std::vector<std::string> &names, const VnsrmWindow &window,
                            const std::vector<std::uint32_t> &messages, std::int32_t *result);
    std::int32_t unsubscribe(std::uint32_t id);
    struct RefreshTarget
    {
        std::u16string eventName; // empty: post to window
        VnsrmWindow window{0, 0};
        std::uint32_t message = 0;
    };
    std::int32_t requestRefresh(const std::vector<std::string> &names, RefreshTarget target,
                                std::uint32_t *requestId);
    std::int32_t releaseRefresh(std::uint32_t requestId, std::int32_t *outcome);

    // The I/O thread's side.
    int fd() const { return m_socket.get(); }
    void onReadable();
    // The I/O thread can no longer serve the connection.
    void connectionLost(const std::string &why);
    bool needsReconnect();
    void tryReconnect();

private:
    struct Pending
    {
        bool done = false;
        bool broke = false; // the connection went away before the reply came
        std::int32_t code = VNSRM_FAILURE;
        std::string data;
    };
    struct Subscription
    {
        std::vector<std::string> names;
        std::vector<std::uint32_t> messages;
        std::vector<std::uint64_t> digests;
        VnsrmWindow window{0, 0};
    };
    struct Refresh
    {
        RefreshTarget target;
        static constexpr std::int32_t kRunning = 1;
        std::int32_t outcome = kRunning;
    };

    bool connectLocked(std::unique_lock<std::mutex> &lock);
    void disconnectLocked(const std::string &why);
    bool exchangeLocked(std::unique_lock<std::mutex> &lock, const monitor::Message &request,
                        std::uint32_t number, std::int32_t *code, std::string *data, bool *broke);
    // Keeps track of the caller's relay session across the call; the code to hand back.
    std::int32_t channelOutcomeLocked(const monitor::Message &request, std::int32_t code,
                                      bool broke);
    void handleFrameLocked(const monitor::Frame &frame);
    void finishRefreshLocked(std::uint32_t id, std::int32_t outcome);
    std::uint32_t requestNumber(const monitor::Message &request) const;

    const std::uint64_t m_id;
    const std::string m_printer;
    const std::uint32_t m_mode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    FileDescriptor m_socket;
    bool m_closed = false;
    bool m_lost = false; // the connection broke; rebuild it
    // The caller's relay session lives on the current connection / died with an earlier one.
    bool m_sessionOpen = false;
    bool m_sessionLost = false;
    // The monitor of the current connection answers AwaitResponse.
    bool m_monitorAwaits = false;
    monitor::FrameDecoder m_decoder;
    std::uint32_t m_nextRequest = 1;
    std::map<std::uint32_t, Pending> m_pending;
    std::map<std::uint32_t, Subscription> m_subscriptions;
    std::uint32_t m_nextSubscription = 1;
    std::map<std::uint32_t, Refresh> m_refreshes;
    std::uint32_t m_nextRefresh = 1;
};

// The managers of the process and the threads that serve them.
std::shared_ptr<Manager> openManager(const std::string &printer, std::uint32_t mode,
                                     VNSRM_HANDLE *handle);
std::shared_ptr<Manager> findManager(VNSRM_HANDLE handle);
bool closeManager(VNSRM_HANDLE handle);

// Work for the delivery thread: posting to windows and setting events may block briefly.
void deliver(std::function<void()> task);
// The I/O thread watches `manager`'s connection (again); false with `error` when it cannot.
[[nodiscard]] bool watch(const std::shared_ptr<Manager> &manager, std::string *error);
void unwatch(int fd);
// Why the I/O thread cannot serve connections; empty while it can.
std::string hubFailure();

// Starts vnstatmon detached from this process; false with `error` when it cannot.
[[nodiscard]] bool startMonitor(std::string *error);
void wakeReconnector();

} // namespace vn::srm
