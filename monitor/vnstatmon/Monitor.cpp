/*
 * Manages the monitor's lifetime and the status items it keeps for each printer. start resolves
 * the socket path, creates the named polling mutex, binds a listening socket that only its owner
 * can open, registers it with the EventLoop, then rediscovers printers and schedules polls. The
 * destructor undoes this by cancelling timers, unwatching descriptors and removing the socket
 * file. Each agent maps item names to bytes plus a 64-bit digest; setItem stores only real changes
 * and hands them to notifyChange, which compares the digest with what each subscribed client last
 * heard and sends a Notify where they differ.
 */
#include "monitor/common/LocalSocket.h"
#include "monitor/vnstatmon/Monitor_p.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMonitor, "vn.monitor", QtWarningMsg)

namespace vn::monitor {

Monitor::Monitor(EventLoop &loop, MonitorOptions options, Spooler &spooler)
    : m_loop(loop)
    , m_options(std::move(options))
    , m_spooler(spooler)
{
    char host[256] = {};
    // One byte is held back so the name stays zero-terminated even when gethostname truncates it.
    if (::gethostname(host, sizeof host - 1) == 0)
        m_hostName = host;
}

Monitor::~Monitor()
{
    // Callbacks registered with the loop capture this, so every timer and watch the Monitor holds
    // is removed before it is destroyed.
    for (auto &[key, agent] : m_agents) {
        if (agent->replyTimer)
            m_loop.cancelTimer(agent->replyTimer);
        agent->link.reset();
    }
    for (auto &[id, client] : m_clients)
        m_loop.unwatch(client->socket.get());
    if (m_pollTimer)
        m_loop.cancelTimer(m_pollTimer);
    if (m_listenSocket.valid()) {
        m_loop.unwatch(m_listenSocket.get());
        m_listenSocket.reset();
        ::unlink(m_socketPath.c_str());
    }
    // Released only when held, so a Monitor whose start failed before the mutex was taken is torn
    // down the same way.
    if (m_pollingMutex.isLocked())
        m_pollingMutex.unlock();
}

bool Monitor::start(std::string *error)
{
    // An empty path from monitorSocketPath means it failed; the message it wrote into *error is
    // returned as is.
    m_socketPath = m_options.socketPath.empty() ? monitorSocketPath(error) : m_options.socketPath;
    if (m_socketPath.empty())
        return false;
    QString mutexError;
    if (!m_pollingMutex.create(QStringLiteral("VNPSP:PollingMutex"), nullptr, &mutexError)) {
        if (error)
            *error = "cannot create the polling mutex: " + mutexError.toStdString();
        return false;
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero, so a path as long as the array is
    // rejected; a 108-byte sun_path takes at most 107 characters.
    if (m_socketPath.size() >= sizeof address.sun_path) {
        if (error)
            *error = "socket path too long: " + m_socketPath;
        return false;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    m_listenSocket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::unlink(m_socketPath.c_str()); // a socket left by a monitor that died
    // Under umask 0077 the socket file is created accessible only to its owner. The old mask comes
    // back before the result is checked, so a failed bind leaves the process mask unchanged.
    const mode_t old = ::umask(0077);
    const int listenFd = m_listenSocket.get();
    // Short-circuit order: a failed socket() skips bind and listen, and errno still names the
    // first call that failed when the error text is built.
    const bool bound =
        listenFd >= 0 &&
        ::bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(listenFd, 64) == 0;
    ::umask(old);
    if (!bound) {
        if (error)
            *error = "cannot listen on " + m_socketPath + ": " + errnoText(errno);
        return false;
    }
    if (!m_loop.watch(m_listenSocket.get(), EPOLLIN, [this](std::uint32_t) { acceptClients(); })) {
        if (error)
            *error = "cannot watch the socket " + m_socketPath + ": " + errnoText(errno);
        return false;
    }

    // Agents must exist before polls are scheduled, or the first round would have no printer to
    // poll.
    rediscover();
    schedulePolls();
    return true;
}

std::vector<std::string> Monitor::printerNames() const
{
    std::vector<std::string> names;
    for (const auto &[key, agent] : m_agents) {
        if (!agent->gone)
            names.push_back(agent->name);
    }
    return names;
}

// ---- Items ----------------------------------------------------------------------------------

Monitor::Agent *Monitor::findAgent(const std::string &key)
{
    // An empty key belongs to a client that has not opened a printer yet, so it never matches an
    // agent.
    if (key.empty())
        return nullptr;
    const auto it = m_agents.find(key);
    return it == m_agents.end() ? nullptr : it->second.get();
}

const Monitor::Item *Monitor::item(const Agent &agent, const std::string &name) const
{
    const auto it = agent.items.find(name);
    return it == agent.items.end() ? nullptr : &it->second;
}

void Monitor::setItem(Agent &agent, const std::string &name, std::string value)
{
    // The digest is the quick test; the bytes are compared as well, so two values that share a
    // digest still replace each other. Storing an equal value sends no notification.
    const std::uint64_t digest = itemDigest(value);
    Item &slot = agent.items[name];
    if (slot.digest == digest && slot.bytes == value)
        return;
    slot.bytes = std::move(value);
    slot.digest = digest;
    notifyChange(agent, name, digest);
}

void Monitor::notifyChange(Agent &agent, const std::string &name, std::uint64_t digest)
{
    // Changes made before an agent's first poll finishes are not sent; subscribers learn the state
    // through the digests they get on subscribe.
    if (!agent.firstPollDone)
        return;
    const std::string key = fold(agent.name);
    // Ids are collected first because send can drop a client and erase it from m_clients, which
    // would break iteration over the map.
    std::vector<std::uint64_t> ids;
    for (const auto &[id, client] : m_clients) {
        if (client->agentKey == key && !client->subscriptions.empty())
            ids.push_back(id);
    }
    for (std::uint64_t id : ids) {
        Client *client = findClient(id);
        if (!client)
            continue;
        std::vector<Notify> out;
        for (auto &[subId, sub] : client->subscriptions) {
            for (std::size_t i = 0; i < sub.names.size(); ++i) {
                // The known digest is updated before sending, so a client is told each new digest
                // once, even if the same value is set again.
                if (sub.names[i] == name && sub.known[i] != digest) {
                    sub.known[i] = digest;
                    out.push_back(Notify{subId, static_cast<std::uint32_t>(i), digest});
                }
            }
        }
        for (const auto &notify : out) {
            // send can drop the client (output over its limit, or a failed watch), which destroys
            // *client, so the id is checked again before every send.
            if (!findClient(id))
                break;
            send(*client, notify);
        }
    }
}

// Tells every subscriber of `agent` whose known value differs from the current one.
void Monitor::notifyStale(Agent &agent)
{
    const std::string key = fold(agent.name);
    std::vector<std::uint64_t> ids;
    for (const auto &[id, client] : m_clients) {
        if (client->agentKey == key)
            ids.push_back(id);
    }
    for (std::uint64_t id : ids) {
        Client *client = findClient(id);
        if (!client)
            continue;
        std::vector<Notify> out;
        for (auto &[subId, sub] : client->subscriptions) {
            for (std::size_t i = 0; i < sub.names.size(); ++i) {
                const Item *value = item(agent, sub.names[i]);
                // A name the agent has no item for compares as the digest of an absent value, so a
                // subscriber that knew a value is told it disappeared.
                const std::uint64_t current = value ? value->digest : itemDigest({}, false);
                if (sub.known[i] != current) {
                    sub.known[i] = current;
                    out.push_back(Notify{subId, static_cast<std::uint32_t>(i), current});
                }
            }
        }
        for (const auto &notify : out) {
            if (!findClient(id))
                break;
            send(*client, notify);
        }
    }
}

// The status words as clients see them: the printer's words with the monitor's own bits.
void Monitor::publishStatus(Agent &agent)
{
    // The spooler's bits are OR-ed into words 3 and 5 of a copy, so agent.printerWords keeps only
    // what the printer reported.
    st::StatusWords words = agent.printerWords;
    words[3] |= agent.spoolerWord3;
    words[5] |= agent.spoolerWord5;
    setItem(agent, st::kCurrentStatus, bytes(st::encodeCurrentStatus(words)));
    setItem(agent, st::kPrinterExtStatus, word(agent.extStatus));
}

} // namespace vn::monitor
