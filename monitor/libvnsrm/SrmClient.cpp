// One manager's connection to the status monitor: opening, requests and their replies,
// subscriptions and refresh requests, and rebuilding the connection after a monitor restart.

#include "monitor/common/LocalSocket.h"
#include "monitor/libvnsrm/SrmClient_p.h"
#include "monitor/libvnsrm/SrmWindow.h"
#include "platform/FileDescriptor.h"
#include "platform/NamedObjects.h"
#include "platform/Window.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace vn::srm {

using namespace vn::monitor;

namespace {

// This limit applies to each reply, both while opening and on every later request.
constexpr Milliseconds kReplyTimeout{30000};
// Once the monitor is started, connecting is retried every 50 ms for up to this long, which is
// about 200 attempts.
constexpr auto kMonitorStartLimit = std::chrono::seconds(10);
// How often a wait for the answer asks a monitor that cannot wait itself.
constexpr Milliseconds kResponseGrain{20};

// Reads frames from a socket not yet watched by the I/O thread, up to `deadline`.
bool readFrame(int fd, FrameDecoder &decoder, Frame &frame, Milliseconds timeout,
               std::string *error)
{
    // One deadline is computed for the whole read, so repeated polls share the timeout rather than
    // each getting it anew.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The decoder is asked first, so a frame already buffered by an earlier read returns without
    // touching the socket.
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
        // Each poll is capped at 60 s, and a wait with nothing readable loops back to check the
        // deadline.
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
            // An interrupted recv is retried. A return of 0, or any other error, means the
            // connection is gone.
            if (n < 0 && errno == EINTR)
                continue;
            *error = "the status monitor closed the connection";
            return false;
        }
        if (!decoder.feed(buffer, static_cast<std::size_t>(n))) {
            *error = "the monitor sent a malformed frame: " + decoder.error();
            return false;
        }
    }
    return true;
}

// Each digest is 8 little-endian bytes, and a trailing partial digest is ignored. For example, 20
// bytes give 2 digests.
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

// These keys are the ones whose result channelOutcomeLocked adjusts to track the relay session.
bool isChannelKey(const std::string &key)
{
    return key == VNSRM_KEY_START_MC || key == VNSRM_KEY_START_SEND || key == VNSRM_KEY_READ ||
           key == VNSRM_KEY_END || key == VNSRM_KEY_JOB;
}

// The calls that only make sense inside the relay session the caller opened.
bool continuesSession(const std::string &key)
{
    return key == VNSRM_KEY_READ || key == VNSRM_KEY_JOB;
}

bool continuesSession(const Message &request)
{
    // Waiting for an answer belongs to the session too, so it fails with VNSRM_LINK_LOST once the
    // session is lost.
    if (std::holds_alternative<AwaitResponseRequest>(request))
        return true;
    const auto *direct = std::get_if<SetDirectRequest>(&request);
    return direct && continuesSession(direct->key);
}

// The window is converted by windowFromSrm inside the delivered task, which copies all four
// values.
void postTo(const VnsrmWindow &window, std::uint32_t message, std::uint64_t wParam,
            std::int64_t lParam)
{
    deliver([window, message, wParam, lParam] {
        postMessage(windowFromSrm(window), WindowMessage{message, wParam, lParam, {}});
    });
}

} // namespace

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
    // Setting `m_closed` stops later connects and reconnects, and clearing `m_lost` keeps
    // needsReconnect false. Subscriptions and refreshes are dropped without notice.
    m_closed = true;
    m_lost = false;
    m_subscriptions.clear();
    m_refreshes.clear();
    if (m_socket.valid())
        disconnectLocked("closed");
}

// The caller must hold `m_mutex` through `lock`; it is taken only to show that.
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
    // `absent` tells "nobody listens" apart from other failures. Only in that case is the monitor
    // started.
    FileDescriptor socket = connectUnixSocket(path, &absent, &error);
    if (!socket.valid() && absent) {
        // Nobody answers: start the monitor and give it a moment to listen.
        if (!startMonitor(&error)) {
            setLastError(error);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kMonitorStartLimit;
        while (!socket.valid() && std::chrono::steady_clock::now() < deadline) {
            Clock::system().sleep(Milliseconds(50));
            socket = connectUnixSocket(path, &absent, &error);
        }
    }
    // The error reported is the one from the last attempt.
    if (!socket.valid()) {
        setLastError(error);
        return false;
    }
    const int fd = socket.get();
    // The peer's user is checked before anything is sent on the socket.
    if (!peerIsSameUser(fd, nullptr, &error)) {
        setLastError("refused the status monitor's socket: " + error);
        return false;
    }

    // Open, then bring the subscriptions back (after a monitor restart) with the values last
    // known, so that the monitor tells what changed meanwhile.
    FrameDecoder decoder;
    // The socket is not yet watched, so replies are read here synchronously. Frames that are not
    // replies are handled at once, and replies to other numbers are skipped.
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
    std::string opened;
    // A refusal with no transport error is reported as the printer not being watched.
    if (!exchange(OpenRequest{number, kProtocolVersion, m_printer, m_mode}, number, &code,
                  &opened) ||
        code != VNSRM_OK) {
        setLastError(code != VNSRM_OK && error.empty()
                         ? "the status monitor does not watch the printer \"" + m_printer + "\""
                         : error);
        return false;
    }
    // Each stored subscription is sent again under its old id with the digests last known. A
    // digest of 0 marks a value never seen.
    for (auto &[id, subscription] : m_subscriptions) {
        SubscribeRequest request;
        request.request = m_nextRequest++;
        request.subscription = id;
        for (std::size_t i = 0; i < subscription.names.size(); ++i)
            request.items.push_back({subscription.names[i], subscription.digests[i]});
        std::string data;
        if (!exchange(request, request.request, &code, &data) || code != VNSRM_OK) {
            setLastError(error.empty() ? "the status monitor refused a subscription" : error);
            return false;
        }
    }
    // The socket and decoder are adopted only after every exchange succeeded, so a failed attempt
    // leaves the manager without a socket.
    m_decoder = std::move(decoder);
    m_socket = std::move(socket);
    m_lost = false;
    // Whether the monitor can wait for an answer itself comes from its open reply and decides how
    // awaitResponse works.
    m_monitorAwaits = namesFeature(opened, kFeatureAwaitResponse);
    // If the I/O thread cannot take the socket, the adoption is undone so the manager is again
    // without a connection.
    if (!watch(shared_from_this(), &error)) {
        m_socket.reset();
        m_decoder = FrameDecoder();
        setLastError(error);
        return false;
    }
    // Frames that came with the last replies wait in the decoder.
    Frame frame;
    while (m_decoder.next(frame))
        handleFrameLocked(frame);
    return true;
}

void Manager::disconnectLocked(const std::string &why)
{
    if (m_socket.valid()) {
        // The socket is unwatched before it is closed, so the I/O thread stops polling it first.
        unwatch(m_socket.get());
        m_socket.reset();
    }
    m_decoder = FrameDecoder();
    // Each unfinished request is marked done and broken, so its waiter in exchangeLocked wakes
    // with VNSRM_FAILURE and the reason.
    for (auto &[number, pending] : m_pending) {
        if (!pending.done) {
            pending.done = true;
            pending.broke = true;
            pending.code = VNSRM_FAILURE;
            pending.data = "the connection to the status monitor broke: " + why;
        }
    }
    // An open relay session becomes lost, so calls that continue it return VNSRM_LINK_LOST until a
    // new start or an end.
    if (m_sessionOpen) {
        m_sessionOpen = false;
        m_sessionLost = true;
    }
    // Running refreshes end with VNSRM_FAILURE, which signals their event or posts to their
    // window.
    for (auto &[id, refresh] : m_refreshes) {
        if (refresh.outcome == Refresh::kRunning)
            finishRefreshLocked(id, VNSRM_FAILURE);
    }
    m_changed.notify_all();
    // Automatic reconnection happens only for managers with subscriptions; otherwise the next call
    // connects again.
    if (!m_closed && !m_subscriptions.empty()) {
        m_lost = true;
        wakeReconnector();
    }
}

void Manager::connectionLost(const std::string &why)
{
    std::unique_lock lock(m_mutex);
    if (m_socket.valid())
        disconnectLocked(why);
}

bool Manager::needsReconnect()
{
    std::lock_guard lock(m_mutex);
    // Once the I/O thread has stopped, trying again cannot help: calls report why.
    return m_lost && !m_closed && !m_socket.valid() && hubFailure().empty();
}

void Manager::tryReconnect()
{
    std::unique_lock lock(m_mutex);
    if (!m_lost || m_closed || m_socket.valid())
        return;
    // A failure leaves the manager lost: the reconnect thread tries again later, and a call in
    // the meantime reports the reason.
    [[maybe_unused]] const bool reconnected = connectLocked(lock);
}

void Manager::onReadable()
{
    std::unique_lock lock(m_mutex);
    if (!m_socket.valid())
        return;
    char buffer[65536];
    for (;;) {
        // The socket is drained without blocking until recv reports EAGAIN.
        const ssize_t n = ::recv(m_socket.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (!m_decoder.feed(buffer, static_cast<std::size_t>(n))) {
                disconnectLocked("malformed frame: " + m_decoder.error());
                return;
            }
            Frame frame;
            // Handling stops as soon as a frame disconnects the manager.
            while (m_socket.valid() && m_decoder.next(frame))
                handleFrameLocked(frame);
            if (!m_socket.valid())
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
        // A reply whose number is no longer pending, such as one that timed out, is dropped.
        const auto it = m_pending.find(reply->request);
        if (it != m_pending.end()) {
            it->second.done = true;
            it->second.code = reply->code;
            it->second.data = std::move(reply->data);
            m_changed.notify_all();
        }
    } else if (auto *notify = std::get_if<Notify>(&*message)) {
        const auto it = m_subscriptions.find(notify->subscription);
        // Notifications for a subscription already removed, or with an index out of range, are
        // ignored.
        if (it == m_subscriptions.end() || notify->index >= it->second.names.size())
            return;
        auto &subscription = it->second;
        // Once per change of the value: a digest already known is no change.
        if (subscription.digests[notify->index] == notify->digest)
            return;
        subscription.digests[notify->index] = notify->digest;
        // wParam carries the subscription id and lParam the item's index. For example, index 1 of
        // subscription 3 posts the second name's message with 3 and 1.
        postTo(subscription.window, subscription.messages[notify->index], notify->subscription,
               static_cast<std::int64_t>(notify->index));
    } else if (auto *done = std::get_if<RefreshDone>(&*message)) {
        finishRefreshLocked(done->refreshId, done->outcome);
    } else {
        // Any other message kind is one only clients send, which breaks the protocol.
        disconnectLocked("the status monitor sent a client's message");
    }
}

void Manager::finishRefreshLocked(std::uint32_t id, std::int32_t outcome)
{
    const auto it = m_refreshes.find(id);
    // Only the first outcome counts. It stays in `m_refreshes` until releaseRefresh reads it.
    if (it == m_refreshes.end() || it->second.outcome != Refresh::kRunning)
        return;
    it->second.outcome = outcome;
    const RefreshTarget target = it->second.target;
    // An event name, when present, takes precedence; otherwise the window gets the refresh id as
    // wParam.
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

// Returns false only when sending failed, which the caller answers with a reconnect. Every other
// result, including timeouts, returns true with `code` set.
bool Manager::exchangeLocked(std::unique_lock<std::mutex> &lock, const Message &request,
                             std::uint32_t number, std::int32_t *code, std::string *data,
                             bool *broke)
{
    *broke = false;
    const std::string frame = encodeMessage(request);
    // The entry is made before sending, so a reply that the I/O thread reads first still finds it.
    m_pending[number] = Pending{};
    if (!sendAll(m_socket.get(), frame.data(), frame.size())) {
        m_pending.erase(number);
        return false;
    }
    const int fd = m_socket.get();
    // Waiting also ends when the socket is no longer this one, whether after a disconnect or a
    // reconnect.
    const auto done = [&] { return m_pending[number].done || m_socket.get() != fd; };
    // The lock is released while waiting, so the I/O thread can record the reply.
    Clock::system().waitFor(kReplyTimeout, [&](Milliseconds realBudget) {
        return m_changed.wait_for(lock, realBudget, done);
    });
    // The entry is erased after copying, so a later reply finds nothing and is dropped.
    Pending result = m_pending[number];
    m_pending.erase(number);
    if (!result.done) {
        *code = VNSRM_FAILURE;
        *broke = m_socket.get() != fd;
        setLastError(*broke ? "the connection to the status monitor broke"
                            : "the status monitor did not answer in time");
        return true;
    }
    *broke = result.broke;
    *code = result.code;
    // The monitor's failure text becomes the last error only when the caller does not take the
    // data itself.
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
    const bool inSession = continuesSession(request);
    // There are at most two attempts; the second runs only after a send failed on a stale
    // connection.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (inSession && m_sessionLost) {
            setLastError("the connection to the status monitor broke; the relay session ended "
                         "with it");
            return VNSRM_LINK_LOST;
        }
        if (!m_socket.valid() && !connectLocked(lock))
            return VNSRM_FAILURE;
        const std::uint32_t number = m_nextRequest++;
        // Each attempt stamps a fresh number into the message, so a reply to the first attempt
        // cannot complete the second.
        std::visit(
            [number](auto &m) {
                if constexpr (requires { m.request; })
                    m.request = number;
            },
            request);
        std::int32_t code = VNSRM_FAILURE;
        bool broke = false;
        if (exchangeLocked(lock, request, number, &code, data, &broke)) {
            // A refusal with no reason yet gets a generic one.
            if (code == VNSRM_FAILURE && lastError().empty())
                setLastError("the status monitor refused the request");
            return channelOutcomeLocked(request, code, broke);
        }
        // The monitor went away since the last call: once more on a new connection.
        disconnectLocked("writing failed");
    }
    return VNSRM_FAILURE;
}

std::int32_t Manager::channelOutcomeLocked(const Message &request, std::int32_t code, bool broke)
{
    if (std::holds_alternative<AwaitResponseRequest>(request))
        return broke ? VNSRM_LINK_LOST : code;
    const auto *direct = std::get_if<SetDirectRequest>(&request);
    if (!direct || !isChannelKey(direct->key))
        return code;
    if (direct->key == VNSRM_KEY_END) {
        // Ended, or gone with the monitor: either way no session is left.
        m_sessionLost = false;
        m_sessionOpen = false;
        return code;
    }
    if (broke) {
        // What the call was for died with the monitor: no busy answer can finish it.
        return VNSRM_LINK_LOST;
    }
    if (direct->key == VNSRM_KEY_START_MC || direct->key == VNSRM_KEY_START_SEND) {
        m_sessionLost = false;
        // A failed start leaves an already open session open; only VNSRM_OK opens one.
        m_sessionOpen = m_sessionOpen || code == VNSRM_OK;
    }
    return code;
}

std::int32_t Manager::awaitResponse(Milliseconds timeout)
{
    // The timeout is clamped to 0 to kMaxResponseWaitMs.
    const auto limit = std::clamp(timeout, Milliseconds(0), Milliseconds(kMaxResponseWaitMs));
    bool monitorAwaits = false;
    {
        std::lock_guard lock(m_mutex);
        monitorAwaits = m_monitorAwaits;
    }
    if (monitorAwaits)
        return call(AwaitResponseRequest{0, static_cast<std::uint32_t>(limit.count())});
    std::int32_t code = VNSRM_NO_ANSWER;
    // Otherwise the monitor is asked every kResponseGrain. If no other code comes within the
    // limit, the result stays VNSRM_NO_ANSWER.
    Clock::system().pollUntil(limit, kResponseGrain, [&] {
        code = call(SetDirectRequest{0, VNSRM_KEY_READ, "GetResponse"});
        return code != VNSRM_NO_ANSWER;
    });
    return code;
}

std::uint32_t Manager::subscribe(const std::vector<std::string> &names, const VnsrmWindow &window,
                                 const std::vector<std::uint32_t> &messages, std::int32_t *result)
{
    std::uint32_t id = 0;
    SubscribeRequest request;
    {
        std::lock_guard lock(m_mutex);
        // The subscription is stored before the request is sent, so notifications that arrive
        // ahead of the reply find it.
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
    // If the subscription vanished during the call through unsubscribe or close, the call counts
    // as failed even though it returned VNSRM_OK.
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
        // The entry is removed locally first, so notifications still in flight are ignored; the
        // monitor's answer is not checked.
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
        // Id 0 is skipped when the counter wraps, since the exports report 0 for "no request".
        if (id == 0)
            id = m_nextRefresh++;
        // The refresh is stored before the call, so a completion that arrives before the reply is
        // handled.
        m_refreshes[id] = Refresh{target, Refresh::kRunning};
    }
    const std::int32_t result = call(RefreshRequest{0, id, names});
    if (result != VNSRM_OK) {
        std::lock_guard lock(m_mutex);
        // On failure the id is forgotten and `*requestId` is 0, so it cannot be released later.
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
        // The outcome is read and the entry removed in one step, so a completion that arrives
        // later finds nothing.
        running = it->second.outcome == Refresh::kRunning;
        if (outcome)
            *outcome = it->second.outcome;
        m_refreshes.erase(it);
    }
    // Only a still running refresh is cancelled at the monitor, outside the lock, and the result
    // of that cancel is ignored.
    if (running)
        call(CancelRefreshRequest{0, requestId});
    return VNSRM_OK;
}

} // namespace vn::srm
