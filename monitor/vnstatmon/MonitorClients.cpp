/*
 * Serves the local clients on the monitor's socket. acceptClients takes every pending connection,
 * refuses those over the limit or from another user, and watches the rest. onClientEvents flushes
 * queued output when the socket is writable, then reads, deframes and decodes incoming messages
 * and hands each one to handle, which routes it by variant type to a handler. Replies go through
 * send, which appends to the client's output buffer and turns on EPOLLOUT only when that buffer
 * was empty. Since a handler or send may call dropClient at any point, callers look the client up
 * again by id after each step instead of keeping a reference. Every request except OpenRequest
 * fails until the client has opened a printer.
 */
#include "monitor/common/LocalSocket.h"
#include "monitor/libvnsrm/vnsrm.h"
#include "monitor/vnstatmon/Monitor_p.h"

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vn::monitor {

namespace {

// 64 << 20 is 67108864 bytes (64 MiB) of unsent output before a client is dropped as not reading.
constexpr std::size_t kMaxClientOutput = 64u << 20;

// Items a client may write: monitor settings of one printer, 4 bytes each.
bool clientWritable(const std::string &name)
{
    return name == st::kCompulsivePolling || name == st::kUserAuthority || name == st::kDualLM;
}

} // namespace

// ---- Clients --------------------------------------------------------------------------------

void Monitor::acceptClients()
{
    // The listening socket is non-blocking, so this drains every pending connection and ends when
    // accept4 fails with EAGAIN; EINTR is retried and any other error also ends this pass.
    for (;;) {
        FileDescriptor socket(
            ::accept4(m_listenSocket.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!socket.valid()) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (m_clients.size() >= m_options.maxClients) {
            // Accepted only to be closed, so the waiting connection does not wake the loop again.
            if (!m_refusingClients)
                qCWarning(lcMonitor) << "refusing clients beyond" << m_options.maxClients;
            m_refusingClients = true;
            continue;
        }
        // Reset on every accepted client, so the next run of refusals warns again.
        m_refusingClients = false;
        pid_t pid = 0;
        std::string why;
        if (!peerIsSameUser(socket.get(), &pid, &why)) {
            qCWarning(lcMonitor) << "refused a client:" << why.c_str();
            continue;
        }
        // An id is used up even if watching fails below, so ids can have gaps; they are never
        // reused within a run.
        const std::uint64_t id = m_nextClient++;
        // The callback captures the id, not a pointer, so events that arrive after the client was
        // dropped find nothing and return.
        if (!m_loop.watch(socket.get(), EPOLLIN | EPOLLRDHUP,
                          [this, id](std::uint32_t events) { onClientEvents(id, events); })) {
            qCWarning(lcMonitor) << "cannot watch a client:" << errnoText(errno).c_str();
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = id;
        client->socket = std::move(socket);
        client->pid = pid;
        m_clients.emplace(id, std::move(client));
        qCDebug(lcMonitor) << "client" << id << "of process" << pid << "connected";
    }
}

Monitor::Client *Monitor::findClient(std::uint64_t id)
{
    const auto it = m_clients.find(id);
    return it == m_clients.end() ? nullptr : it->second.get();
}

void Monitor::onClientEvents(std::uint64_t id, std::uint32_t events)
{
    Client *client = findClient(id);
    if (!client)
        return;
    // Sends until the buffer is empty or the socket would block, erasing what was sent from the
    // front so a partial send resumes where it stopped.
    if (events & EPOLLOUT) {
        while (!client->output.empty()) {
            const ssize_t sent = ::send(client->socket.get(), client->output.data(),
                                        client->output.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    dropClient(id, "sending failed: " + errnoText(errno));
                    return;
                }
                break;
            }
            client->output.erase(0, static_cast<std::size_t>(sent));
        }
        // Once the buffer is empty EPOLLOUT is turned off; with level-triggered epoll a writable
        // socket would otherwise wake the loop on every pass.
        if (client->output.empty() && !m_loop.modify(client->socket.get(), EPOLLIN | EPOLLRDHUP)) {
            dropClient(id, "cannot watch it: " + errnoText(errno));
            return;
        }
    }
    // Hangups and errors are read as well, so data still buffered gets decoded and the final recv
    // returning 0 or failing drops the client.
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0)
        return;
    char buffer[65536];
    // Reads until recv would block; after each chunk, every complete frame is handled before the
    // next recv.
    for (;;) {
        const ssize_t n = ::recv(client->socket.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            if (!client->decoder.feed(buffer, static_cast<std::size_t>(n))) {
                dropClient(id, "malformed frame: " + client->decoder.error());
                return;
            }
            Frame frame;
            while (client->decoder.next(frame)) {
                std::string why;
                auto message = decodeMessage(frame, &why);
                if (!message) {
                    dropClient(id, "malformed message: " + why);
                    return;
                }
                handle(*client, *message);
                // handle may have dropped this client, so it is looked up again before the next
                // frame.
                client = findClient(id);
                if (!client)
                    return;
            }
            continue;
        }
        if (n == 0) {
            dropClient(id, "closed");
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            dropClient(id, "reading failed: " + errnoText(errno));
        return;
    }
}

void Monitor::dropClient(std::uint64_t id, const std::string &why)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end())
        return;
    // The client leaves m_clients before anything else happens, so a nested dropClient for the
    // same id, for example from endSession, returns at once.
    std::unique_ptr<Client> client = std::move(it->second);
    m_clients.erase(it);
    m_loop.unwatch(client->socket.get());
    client->socket.reset();
    if (client->responseWait && client->responseWait->timer)
        m_loop.cancelTimer(client->responseWait->timer);
    qCDebug(lcMonitor) << "client" << id << "gone:" << why.c_str();
    // rfind(prefix, 0) == 0 is a prefix test: only "malformed..." reasons are logged as warnings.
    if (why.rfind("malformed", 0) == 0)
        qCWarning(lcMonitor) << "closed client" << id << "of process" << client->pid << ":"
                             << why.c_str();
    // A relay session the client owned is ended, and its waiters are removed so that a later poll
    // does not try to answer a client that is gone.
    if (Agent *agent = findAgent(client->agentKey)) {
        if (agent->channel == Channel::Session && agent->sessionOwner == id)
            endSession(*agent, false, "its client went away");
        for (auto *list : {&agent->waiters, &agent->laterWaiters}) {
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [id](const Waiter &w) { return w.client == id; }),
                        list->end());
        }
    }
}

void Monitor::send(Client &client, const Message &message)
{
    // EPOLLOUT is requested only when the buffer goes from empty to non-empty; two replies in a
    // row call modify once, since the first already turned it on.
    const bool idle = client.output.empty();
    client.output += encodeMessage(message);
    // The limit applies after the new message is appended, so a single message that pushes the
    // buffer over 64 MiB drops the client.
    if (client.output.size() > kMaxClientOutput) {
        dropClient(client.id, "does not read what the monitor sends");
        return;
    }
    // What cannot be watched for sending would never leave.
    if (idle && !m_loop.modify(client.socket.get(), EPOLLIN | EPOLLRDHUP | EPOLLOUT))
        dropClient(client.id, "cannot watch it: " + errnoText(errno));
}

void Monitor::reply(Client &client, std::uint32_t request, std::int32_t result, std::string data)
{
    send(client, Reply{request, result, std::move(data)});
}

void Monitor::handle(Client &client, Message &message)
{
    if (auto *open = std::get_if<OpenRequest>(&message)) {
        handleOpen(client, *open);
        return;
    }
    if (std::holds_alternative<Reply>(message) || std::holds_alternative<Notify>(message) ||
        std::holds_alternative<RefreshDone>(message)) {
        dropClient(client.id, "malformed: a client sent a monitor's message");
        return;
    }
    // A requires-expression takes the request number from message types that have one and 0 from
    // the others; it is needed only for the failure reply just below.
    const std::uint32_t request = std::visit(
        [](const auto &m) -> std::uint32_t {
            if constexpr (requires { m.request; })
                return m.request;
            else
                return 0;
        },
        message);
    // Past this check the client has an open printer, so the handlers below may dereference
    // findAgent(client.agentKey).
    if (!findAgent(client.agentKey)) {
        reply(client, request, VNSRM_FAILURE);
        return;
    }
    if (auto *get = std::get_if<GetRequest>(&message))
        handleGet(client, *get);
    else if (auto *set = std::get_if<SetDirectRequest>(&message))
        handleSetDirect(client, *set);
    else if (auto *await = std::get_if<AwaitResponseRequest>(&message))
        handleAwaitResponse(client, *await);
    else if (auto *write = std::get_if<SetItemRequest>(&message))
        handleSetItem(client, *write);
    else if (auto *refresh = std::get_if<RefreshRequest>(&message))
        handleRefresh(client, refresh->request, refresh->refreshId);
    else if (auto *update = std::get_if<UpdateRequest>(&message))
        handleRefresh(client, update->request, 0);
    else if (auto *subscribe = std::get_if<SubscribeRequest>(&message))
        handleSubscribe(client, *subscribe);
    else if (auto *unsubscribe = std::get_if<UnsubscribeRequest>(&message)) {
        const bool found = client.subscriptions.erase(unsubscribe->subscription) > 0;
        reply(client, request, found ? VNSRM_OK : VNSRM_FAILURE);
    } else if (auto *cancel = std::get_if<CancelRefreshRequest>(&message)) {
        Agent *agent = findAgent(client.agentKey);
        const auto id = client.id;
        for (auto *list : {&agent->waiters, &agent->laterWaiters}) {
            list->erase(std::remove_if(list->begin(), list->end(),
                                       [&](const Waiter &w) {
                                           return w.client == id && w.kind == Waiting::Refresh &&
                                                  w.id == cancel->refreshId;
                                       }),
                        list->end());
        }
        reply(client, request, VNSRM_OK);
    }
}

void Monitor::handleOpen(Client &client, const OpenRequest &request)
{
    // A connection may open a printer once, only with the exact protocol version, and with a mode
    // that fits in one byte.
    if (!client.agentKey.empty() || request.version != kProtocolVersion || request.mode > 0xFF) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    Agent *agent = findAgent(fold(request.printer));
    if (!agent || agent->gone) {
        // One rediscovery, then one retry; a printer still missing or gone makes the open fail.
        rediscover(); // it may have been added a moment ago
        agent = findAgent(fold(request.printer));
    }
    if (!agent || agent->gone) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    // The folded name is stored because m_agents is keyed by folded names, so later lookups need
    // no folding.
    client.agentKey = fold(agent->name);
    client.mode = request.mode;
    reply(client, request.request, VNSRM_OK,
          openReplyData(::getpid(), {std::string(kFeatureAwaitResponse)}));
}

void Monitor::handleGet(Client &client, const GetRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    // The answer item comes from this client's own tbValue, not from the agent's items; an empty
    // value answers VNSRM_NO_ANSWER.
    if (request.item == VNSRM_ITEM_ANSWER) {
        if (client.tbValue.empty())
            reply(client, request.request, VNSRM_NO_ANSWER);
        else
            reply(client, request.request, VNSRM_OK, client.tbValue);
        return;
    }
    const Item *value = item(agent, request.item);
    if (!value) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    if (request.direct && printerItems().count(request.item)) {
        // Through to the printer: the answer waits for a poll that starts now.
        if (agent.channel == Channel::Session) {
            // No poll while a relay session holds the channel, the caller's own included.
            reply(client, request.request, VNSRM_BUSY);
            return;
        }
        // No reply is sent here: the request waits as a DirectGet waiter until the poll started
        // next completes.
        agent.laterWaiters.push_back(
            Waiter{client.id, Waiting::DirectGet, request.request, request.item});
        startPoll(agent, false);
        return;
    }
    reply(client, request.request, VNSRM_OK, value->bytes);
}

void Monitor::handleSetItem(Client &client, const SetItemRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    // Only the three settings pass, and only with exactly st::kWordItemSize bytes; any other item
    // or size fails without changing anything.
    if (!clientWritable(request.item) || request.data.size() != st::kWordItemSize) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    setItem(agent, request.item, request.data);
    reply(client, request.request, VNSRM_OK);
    if (request.item == st::kCompulsivePolling) {
        // Forced polling is continuous polling: "LMStatus" tells readers so.
        const std::uint32_t forced =
            st::decodeWord(QByteArray::fromStdString(request.data)).value_or(0) & 1;
        setItem(agent, st::kLMStatus, word(forced));
        schedulePolls();
    }
}

void Monitor::handleRefresh(Client &client, std::uint32_t request, std::uint32_t refreshId)
{
    Agent &agent = *findAgent(client.agentKey);
    if (agent.channel == Channel::Session) {
        // The printer's channel belongs to a relay session: no poll until it ends.
        reply(client, request, VNSRM_BUSY);
        return;
    }
    // An agent with an empty host fails at once, before OK is sent and before any poll starts.
    if (agent.host.empty()) {
        reply(client, request, VNSRM_FAILURE);
        return;
    }
    // OK is sent before the poll runs; UpdateRequest arrives here with refreshId 0 and adds no
    // waiter, so nothing follows the reply.
    reply(client, request, VNSRM_OK);
    if (refreshId != 0)
        agent.laterWaiters.push_back(Waiter{client.id, Waiting::Refresh, refreshId, {}});
    startPoll(agent, false);
}

void Monitor::handleSubscribe(Client &client, const SubscribeRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    Subscription subscription;
    std::string digests;
    std::vector<std::uint32_t> stale;
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        const auto &wanted = request.items[i];
        const Item *value = item(agent, wanted.name);
        const std::uint64_t current = value ? value->digest : itemDigest({}, false);
        subscription.names.push_back(wanted.name);
        // A known digest of 0 takes the current one, so it is never reported stale; a nonzero one
        // that differs is sent at once, but only after the agent's first poll.
        subscription.known.push_back(wanted.knownDigest ? wanted.knownDigest : current);
        if (wanted.knownDigest && wanted.knownDigest != current && agent.firstPollDone)
            stale.push_back(static_cast<std::uint32_t>(i));
        // Each digest is added as 8 bytes, lowest first: digest 0x0102 becomes 02 01 00 00 00 00
        // 00 00.
        for (int shift = 0; shift < 64; shift += 8)
            digests.push_back(static_cast<char>((current >> shift) & 0xFF));
    }
    // A subscription with an id already in use is replaced, with its known digests starting over.
    client.subscriptions[request.subscription] = subscription;
    reply(client, request.request, VNSRM_OK, digests);
    // What changed while the client was away (a monitor restart) is told at once.
    const std::uint64_t id = client.id;
    // Stale items are sent after the reply so the client sees the reply first; the client is
    // looked up again before each Notify because send may drop it.
    for (std::uint32_t index : stale) {
        Client *still = findClient(id);
        if (!still)
            return;
        auto &sub = still->subscriptions[request.subscription];
        const Item *value = item(agent, sub.names[index]);
        sub.known[index] = value ? value->digest : itemDigest({}, false);
        send(*still, Notify{request.subscription, index, sub.known[index]});
    }
}

} // namespace vn::monitor
