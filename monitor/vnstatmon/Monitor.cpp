#include "monitor/vnstatmon/Monitor.h"

#include "monitor/common/LocalSocket.h"
#include "platform/AnsiText.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMonitor, "vn.monitor", QtWarningMsg)

namespace vn::monitor {

namespace st = vn::status;

namespace {

constexpr std::size_t kMaxClientOutput = 64u << 20;
const char kPrintersKey[] = "SOFTWARE\\Varnel\\Status Monitor\\Printers";

std::string fold(const std::string &name)
{
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

std::string bytes(const QByteArray &array)
{
    return std::string(array.constData(), static_cast<std::size_t>(array.size()));
}

std::string word(std::uint32_t value)
{
    return bytes(st::encodeWord(value));
}

// The items the printer reports in its answer to the status inquiry.
const std::set<std::string> &printerItems()
{
    static const std::set<std::string> names = {
        st::kCurrentStatus,    st::kFWStatus,         st::kErrSupplies,       st::kTonerRemain,
        st::kErrCoverOpen,     st::kErrPaperJam,      st::kErrPeriodicChange, st::kCurrentFeeder,
        st::kErrNoPaper2,      st::kServiceTag,       st::kDisplayLang,       st::kErrHWError,
        st::kErrHWErrorDetail, st::kPrinterBinConfig, st::kPrinterOptConfig,  st::kPrinterDisplay,
        st::kPrinterQueue};
    return names;
}

// Items a client may write: monitor settings of one printer, 4 bytes each.
bool clientWritable(const std::string &name)
{
    return name == st::kCompulsivePolling || name == st::kUserAuthority || name == st::kDualLM;
}

// The bytes of a relay key's text: UTF-16 from the W calls arrives converted by the library, so
// here it is the ANSI job text; a terminating zero is not part of the job.
std::string jobText(std::string data)
{
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

std::uint32_t jobStatusBits(JobState state)
{
    switch (state) {
    case JobState::Queued:
        return 0;
    case JobState::Held:
        return st::jobstatus::kPaused;
    case JobState::Spooling:
        return st::jobstatus::kSpooling;
    case JobState::Printing:
        return st::jobstatus::kPrinting;
    case JobState::Stopped:
        return st::jobstatus::kError;
    }
    return 0;
}

} // namespace

struct Monitor::Client
{
    std::uint64_t id = 0;
    int fd = -1;
    pid_t pid = 0;
    FrameDecoder decoder;
    std::string output;
    std::string agentKey; // empty until opened
    std::uint32_t mode = 0;
    std::map<std::uint32_t, Subscription> subscriptions;
    std::string tbValue;
    bool sessionFailed = false;
};

struct Monitor::Agent
{
    std::string name;
    QString driver;
    QString portName;
    std::uint32_t portKind = st::portkind::kOther;
    std::string host;
    int port = 0;
    bool gone = false;

    std::map<std::string, Item> items;
    st::StatusWords printerWords{};
    std::uint32_t spoolerWord3 = 0;
    std::uint32_t spoolerWord5 = 0;
    std::uint32_t extStatus = 0;
    // Until the first poll ended, values are placeholders: subscribers hear of changes only
    // from then on (a restarted monitor must not report its placeholders as changes).
    bool firstPollDone = false;
    bool standardPjl = false;
    bool spoolerPrinting = false;

    Channel channel = Channel::Idle;
    std::unique_ptr<PrinterLink> link;
    EventLoop::TimerId replyTimer = 0;
    Milliseconds nextDue{0};
    bool inRound = false;

    // Poll.
    std::unique_ptr<EchoFramedAnswer> answer;
    bool answerStarted = false;
    std::vector<Waiter> waiters;      // satisfied by the poll running now
    std::vector<Waiter> laterWaiters; // need a poll that starts after the running one
    bool pollAgain = false;

    // Session.
    std::uint64_t sessionOwner = 0;
    bool sessionReady = false;
    std::uint32_t startRequest = 0;
    std::string sessionToken; // the echo the printer still owes
    Milliseconds tokenSentAt{0};
    std::string openingToken;
    std::vector<std::string> sessionBlocks;

    // A job without a session.
    std::uint64_t jobOwner = 0;
    std::uint32_t jobRequest = 0;
    bool jobReplied = false;
};

Monitor::Monitor(EventLoop &loop, MonitorOptions options, Spooler &spooler)
    : m_loop(loop)
    , m_options(std::move(options))
    , m_spooler(spooler)
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        m_hostName = host;
}

Monitor::~Monitor()
{
    for (auto &[key, agent] : m_agents) {
        if (agent->replyTimer)
            m_loop.cancelTimer(agent->replyTimer);
        agent->link.reset();
    }
    for (auto &[id, client] : m_clients) {
        m_loop.unwatch(client->fd);
        ::close(client->fd);
    }
    if (m_pollTimer)
        m_loop.cancelTimer(m_pollTimer);
    if (m_listenFd >= 0) {
        m_loop.unwatch(m_listenFd);
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
    if (m_pollingMutex.isLocked())
        m_pollingMutex.unlock();
}

bool Monitor::start(std::string *error)
{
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
    if (m_socketPath.size() >= sizeof address.sun_path) {
        if (error)
            *error = "socket path too long: " + m_socketPath;
        return false;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::unlink(m_socketPath.c_str()); // a socket left by a monitor that died
    const mode_t old = ::umask(0077);
    const bool bound =
        m_listenFd >= 0 &&
        ::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(m_listenFd, 64) == 0;
    ::umask(old);
    if (!bound) {
        if (error)
            *error = "cannot listen on " + m_socketPath + ": " + errnoText(errno);
        return false;
    }
    m_loop.watch(m_listenFd, EPOLLIN, [this](std::uint32_t) { acceptClients(); });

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

// ---- Clients --------------------------------------------------------------------------------

void Monitor::acceptClients()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        pid_t pid = 0;
        std::string why;
        if (!peerIsSameUser(fd, &pid, &why)) {
            qCWarning(lcMonitor) << "refused a client:" << why.c_str();
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->id = m_nextClient++;
        client->fd = fd;
        client->pid = pid;
        const std::uint64_t id = client->id;
        m_clients.emplace(id, std::move(client));
        m_loop.watch(fd, EPOLLIN | EPOLLRDHUP,
                     [this, id](std::uint32_t events) { onClientEvents(id, events); });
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
    if (events & EPOLLOUT) {
        while (!client->output.empty()) {
            const ssize_t sent =
                ::send(client->fd, client->output.data(), client->output.size(), MSG_NOSIGNAL);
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
        if (client->output.empty())
            m_loop.modify(client->fd, EPOLLIN | EPOLLRDHUP);
    }
    if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0)
        return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(client->fd, buffer, sizeof buffer, 0);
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
    std::unique_ptr<Client> client = std::move(it->second);
    m_clients.erase(it);
    m_loop.unwatch(client->fd);
    ::close(client->fd);
    qCDebug(lcMonitor) << "client" << id << "gone:" << why.c_str();
    if (why.rfind("malformed", 0) == 0)
        qCWarning(lcMonitor) << "closed client" << id << "of process" << client->pid << ":"
                             << why.c_str();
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
    const bool idle = client.output.empty();
    client.output += encodeMessage(message);
    if (client.output.size() > kMaxClientOutput) {
        dropClient(client.id, "does not read what the monitor sends");
        return;
    }
    if (idle)
        m_loop.modify(client.fd, EPOLLIN | EPOLLRDHUP | EPOLLOUT);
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
    const std::uint32_t request = std::visit(
        [](const auto &m) -> std::uint32_t {
            if constexpr (requires { m.request; })
                return m.request;
            else
                return 0;
        },
        message);
    if (!findAgent(client.agentKey)) {
        reply(client, request, code::kFailure);
        return;
    }
    if (auto *get = std::get_if<GetRequest>(&message))
        handleGet(client, *get);
    else if (auto *set = std::get_if<SetDirectRequest>(&message))
        handleSetDirect(client, *set);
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
        reply(client, request, found ? code::kOk : code::kFailure);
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
        reply(client, request, code::kOk);
    }
}

void Monitor::handleOpen(Client &client, const OpenRequest &request)
{
    if (!client.agentKey.empty() || request.version != kProtocolVersion || request.mode > 0xFF) {
        reply(client, request.request, code::kFailure);
        return;
    }
    Agent *agent = findAgent(fold(request.printer));
    if (!agent || agent->gone) {
        rediscover(); // it may have been added a moment ago
        agent = findAgent(fold(request.printer));
    }
    if (!agent || agent->gone) {
        reply(client, request.request, code::kFailure);
        return;
    }
    client.agentKey = fold(agent->name);
    client.mode = request.mode;
    reply(client, request.request, code::kOk, std::to_string(::getpid()));
}

void Monitor::handleGet(Client &client, const GetRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    if (request.item == "TBValue") {
        if (client.tbValue.empty())
            reply(client, request.request, code::kNoAnswer);
        else
            reply(client, request.request, code::kOk, client.tbValue);
        return;
    }
    const Item *value = item(agent, request.item);
    if (!value) {
        reply(client, request.request, code::kFailure);
        return;
    }
    if (request.direct && printerItems().count(request.item)) {
        // Through to the printer: the answer waits for a poll that starts now.
        if (agent.channel == Channel::Session) {
            // No poll while a relay session holds the channel, the caller's own included.
            reply(client, request.request, code::kBusy);
            return;
        }
        agent.laterWaiters.push_back(
            Waiter{client.id, Waiting::DirectGet, request.request, request.item});
        startPoll(agent, false);
        return;
    }
    reply(client, request.request, code::kOk, value->bytes);
}

void Monitor::handleSetItem(Client &client, const SetItemRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    if (!clientWritable(request.item) || request.data.size() != st::kWordItemSize) {
        reply(client, request.request, code::kFailure);
        return;
    }
    setItem(agent, request.item, request.data);
    reply(client, request.request, code::kOk);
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
        reply(client, request, code::kBusy);
        return;
    }
    if (agent.host.empty()) {
        reply(client, request, code::kFailure);
        return;
    }
    reply(client, request, code::kOk);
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
        subscription.known.push_back(wanted.knownDigest ? wanted.knownDigest : current);
        if (wanted.knownDigest && wanted.knownDigest != current && agent.firstPollDone)
            stale.push_back(static_cast<std::uint32_t>(i));
        for (int shift = 0; shift < 64; shift += 8)
            digests.push_back(static_cast<char>((current >> shift) & 0xFF));
    }
    client.subscriptions[request.subscription] = subscription;
    reply(client, request.request, code::kOk, digests);
    // What changed while the client was away (a monitor restart) is told at once.
    const std::uint64_t id = client.id;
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

// ---- Items ----------------------------------------------------------------------------------

Monitor::Agent *Monitor::findAgent(const std::string &key)
{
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
    if (!agent.firstPollDone)
        return;
    const std::string key = fold(agent.name);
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
                if (sub.names[i] == name && sub.known[i] != digest) {
                    sub.known[i] = digest;
                    out.push_back(Notify{subId, static_cast<std::uint32_t>(i), digest});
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
    st::StatusWords words = agent.printerWords;
    words[3] |= agent.spoolerWord3;
    words[5] |= agent.spoolerWord5;
    setItem(agent, st::kCurrentStatus, bytes(st::encodeCurrentStatus(words)));
    setItem(agent, st::kPrinterExtStatus, word(agent.extStatus));
}

void Monitor::rediscover()
{
    const QByteArray token = m_spooler.changeToken();
    const bool spoolerChanged = !m_spoolerTokenKnown || token.isEmpty() || token != m_spoolerToken;
    m_spoolerToken = token;
    m_spoolerTokenKnown = true;

    QList<PrinterQueueInfo> queues;
    QList<PortInfo> ports;
    if (const SpoolerStatus status = m_spooler.enumQueues(queues); !status) {
        qCWarning(lcMonitor) << "cannot list the printer queues:" << status.message;
        return;
    }
    if (const SpoolerStatus status = m_spooler.enumPorts(ports); !status)
        qCWarning(lcMonitor) << "cannot list the ports:" << status.message;

    std::set<QString> drivers;
    RegistryKey printersKey;
    if (RegistryKey::open(RegistryHive::LocalMachine, QString::fromLatin1(kPrintersKey),
                          RegistryKey::Access::Read, printersKey)) {
        QStringList names;
        printersKey.subkeys(names);
        for (const QString &name : names)
            drivers.insert(name.toCaseFolded());
    }

    std::set<std::string> seen;
    for (const PrinterQueueInfo &queue : queues) {
        if (!drivers.count(queue.driverName.toCaseFolded()))
            continue;
        const std::string name = queue.printerName.toStdString();
        const std::string key = fold(name);
        seen.insert(key);
        Agent *agent = findAgent(key);
        bool fresh = false;
        if (!agent) {
            auto created = std::make_unique<Agent>();
            agent = created.get();
            m_agents.emplace(key, std::move(created));
            fresh = true;
            agent->name = name;
            agent->nextDue = m_loop.now();
            // Every item exists from the start, so that readers always find a value.
            agent->items.clear();
            for (const auto &[itemName, size] : std::initializer_list<std::pair<const char *, int>>{
                     {st::kFWStatus, 4},
                     {st::kErrSupplies, 4},
                     {st::kErrCoverOpen, 4},
                     {st::kErrPaperJam, 4},
                     {st::kErrPeriodicChange, 4},
                     {st::kCurrentFeeder, 4},
                     {st::kErrNoPaper2, 8},
                     {st::kServiceTag, st::kServiceTagSize},
                     {st::kDisplayLang, 4},
                     {st::kErrHWError, 4},
                     {st::kErrHWErrorDetail, 4},
                     {st::kCompulsivePolling, 4},
                     {st::kLMStatus, 4},
                     {st::kDualLM, 4},
                     {st::kSendingJobInfo, st::kJobRecordSize},
                     {st::kPrintingJobInfo, st::kPrintingJobInfoSize},
                     {st::kPrinterDisplay, 128}}) {
                Item &slot = agent->items[itemName];
                slot.bytes.assign(static_cast<std::size_t>(size), '\0');
                slot.digest = itemDigest(slot.bytes);
            }
            for (const char *countItem : {st::kPrinterBinConfig, st::kPrinterOptConfig,
                                          st::kPrinterQueue, st::kSpoolerQueue}) {
                Item &slot = agent->items[countItem];
                slot.bytes.assign(4, '\0');
                slot.digest = itemDigest(slot.bytes);
            }
            Item &toner = agent->items[st::kTonerRemain];
            toner.bytes.assign(4, static_cast<char>(st::kTonerLevelUnknown));
            toner.digest = itemDigest(toner.bytes);
            Item &authority = agent->items[st::kUserAuthority];
            authority.bytes = word(1); // the user may see this printer's status
            authority.digest = itemDigest(authority.bytes);
            agent->printerWords = {
                0, st::status1::kAcquiring | st::status1::kStatusUnavailable, 0, 0, 0, 0};
            qCInfo(lcMonitor) << "monitoring" << queue.printerName;
        }
        agent->gone = false;
        agent->driver = queue.driverName;
        setItem(*agent, st::kPrinterName,
                bytes(st::encodeUtf16Field(queue.printerName, st::kPrinterNameSize)));
        setItem(*agent, st::kSpoolerStatus, word(0x8));

        // Where the printer is: the port's device.
        QString host;
        int port = 0;
        std::uint32_t kind = st::portkind::kOther;
        QString address;
        for (const PortInfo &info : ports) {
            if (info.portName.compare(queue.portName, Qt::CaseInsensitive) != 0)
                continue;
            if (info.isStandardTcpIp())
                kind = st::portkind::kStandardTcpIp;
            else if (info.portName.startsWith(QLatin1String("USB")))
                kind = st::portkind::kLocal;
            const QUrl uri(info.deviceUri);
            if (uri.scheme() == u"socket" && !uri.host().isEmpty()) {
                host = uri.host();
                port = uri.port(9100);
            } else if (info.isStandardTcpIp() && !info.address.isEmpty()) {
                host = info.address;
                port = 9100;
            }
            address = host.isEmpty() ? QString() : QStringLiteral("%1:%2").arg(host).arg(port);
        }
        const bool moved = agent->host != host.toStdString() || agent->port != port ||
                           agent->portName != queue.portName;
        agent->portName = queue.portName;
        agent->portKind = kind;
        agent->host = host.toStdString();
        agent->port = port;
        setItem(*agent, st::kPort, bytes(st::encodePort(kind, queue.portName)));
        setItem(*agent, st::kPortEx, bytes(st::encodePortEx(kind, queue.portName, address)));
        if (moved && !fresh) {
            agent->standardPjl = false;
            agent->nextDue = m_loop.now();
        }

        // The queue's own state.
        agent->spoolerWord3 =
            (queue.status & PrinterStatus::Paused) ? st::status3::kQueuePaused : 0;
        agent->spoolerWord5 =
            (queue.status & PrinterStatus::PendingDeletion) ? st::status5::kDeletingJobs : 0;
        if (spoolerChanged || fresh)
            readSpoolerJobs(*agent);
        publishStatus(*agent);
    }
    for (auto &[key, agent] : m_agents) {
        if (seen.count(key) || agent->gone)
            continue;
        agent->gone = true;
        qCInfo(lcMonitor) << "no longer monitoring" << agent->name.c_str();
        setItem(*agent, st::kSpoolerStatus, word(0));
        if (agent->channel == Channel::Session)
            endSession(*agent, true, "the printer queue was removed");
    }
}

void Monitor::readSpoolerJobs(Agent &agent)
{
    QList<JobInfo> jobs;
    if (const SpoolerStatus status = m_spooler.enumJobs(QString::fromStdString(agent.name), jobs);
        !status) {
        qCWarning(lcMonitor) << "cannot list the jobs of" << agent.name.c_str() << ":"
                             << status.message;
        return;
    }
    QList<st::JobRecord> records;
    std::optional<st::JobRecord> sending;
    bool spooling = false;
    bool held = false;
    bool printing = false;
    for (const JobInfo &job : jobs) {
        st::JobRecord record;
        record.document = job.documentName;
        record.machine = QString::fromStdString(m_hostName);
        record.jobId = static_cast<std::uint32_t>(job.id);
        record.status = jobStatusBits(job.state);
        record.sizeBytes = static_cast<std::uint32_t>(std::min<qint64>(job.sizeBytes, 0xFFFFFFFF));
        record.submitted = job.submitted.isValid()
                               ? static_cast<std::uint32_t>(job.submitted.toSecsSinceEpoch())
                               : 0;
        // A hidden owner is nobody's: it must not count as the user's own job.
        record.owner = job.ownerHidden ? QString() : job.owner;
        if (!sending && (job.state == JobState::Spooling || job.state == JobState::Printing))
            sending = record;
        spooling |= job.state == JobState::Spooling;
        held |= job.state == JobState::Held;
        printing |= job.state == JobState::Printing;
        records.append(record);
    }
    agent.spoolerPrinting = printing;
    agent.spoolerWord3 =
        (agent.spoolerWord3 & ~st::status3::kSpooling) | (spooling ? st::status3::kSpooling : 0);
    agent.spoolerWord5 =
        (agent.spoolerWord5 & ~st::status5::kJobPaused) | (held ? st::status5::kJobPaused : 0);
    setItem(agent, st::kSpoolerQueue, bytes(st::encodeQueue(records)));
    setItem(agent, st::kSendingJobInfo,
            sending ? bytes(st::encodeJobRecord(*sending))
                    : std::string(static_cast<std::size_t>(st::kJobRecordSize), '\0'));
}

// ---- Polling --------------------------------------------------------------------------------

void Monitor::schedulePolls()
{
    if (m_pollTimer)
        m_loop.cancelTimer(m_pollTimer);
    Milliseconds next = m_loop.now() + m_options.pollInterval;
    for (const auto &[key, agent] : m_agents) {
        if (!agent->gone)
            next = std::min(next, agent->nextDue);
    }
    m_pollTimer = m_loop.addTimer(next - m_loop.now(), [this] {
        m_pollTimer = 0;
        pollRound();
    });
}

void Monitor::pollRound()
{
    const Milliseconds now = m_loop.now();
    std::vector<Agent *> due;
    for (auto &[key, agent] : m_agents) {
        if (!agent->gone && agent->nextDue <= now + Milliseconds(20))
            due.push_back(agent.get());
    }
    if (!due.empty() && m_roundOutstanding == 0) {
        // The periodic polls run under the shared polling mutex; while a client holds it for
        // its own refresh, they wait a moment.
        if (m_pollingMutex.tryLock(Milliseconds(0), m_loop.clock()) != WaitResult::Signaled) {
            m_pollTimer = m_loop.addTimer(Milliseconds(250), [this] {
                m_pollTimer = 0;
                pollRound();
            });
            return;
        }
        rediscover();
        ++m_roundOutstanding; // held until every poll of the round has started
        for (Agent *agent : due) {
            std::uint32_t compulsive = 0;
            if (const Item *value = item(*agent, st::kCompulsivePolling))
                compulsive = st::decodeWord(QByteArray::fromStdString(value->bytes)).value_or(0);
            const Milliseconds interval = (compulsive & 1)
                                              ? std::min(m_options.pollInterval, Milliseconds(1000))
                                              : m_options.pollInterval;
            agent->nextDue = now + interval;
            if (agent->gone || agent->channel != Channel::Idle)
                continue;
            agent->inRound = true;
            ++m_roundOutstanding;
            startPoll(*agent, true);
        }
        if (--m_roundOutstanding == 0 && m_pollingMutex.isLocked())
            m_pollingMutex.unlock();
    } else if (!due.empty()) {
        // The last round is still running: look again shortly.
        m_pollTimer = m_loop.addTimer(Milliseconds(100), [this] {
            m_pollTimer = 0;
            pollRound();
        });
        return;
    }
    schedulePolls();
}

void Monitor::startPoll(Agent &agent, bool periodic)
{
    if (agent.channel != Channel::Idle) {
        if (!periodic)
            agent.pollAgain = true;
        return;
    }
    // Waiters that arrived before this poll starts are satisfied by it.
    for (auto &waiter : agent.laterWaiters)
        agent.waiters.push_back(std::move(waiter));
    agent.laterWaiters.clear();
    agent.pollAgain = false;

    if (agent.host.empty()) {
        // No network route to this printer (a local port): it cannot answer.
        finishPoll(agent, false, PrinterLink::End::Unreachable);
        return;
    }
    agent.channel = Channel::Polling;
    const std::string before = makeEchoToken();
    const std::string after = makeEchoToken();
    agent.answer = std::make_unique<EchoFramedAnswer>(before, after);
    agent.answerStarted = false;
    const std::string key = fold(agent.name);
    const std::string commands =
        agent.standardPjl ? "@PJL INFO STATUS\r\n" : st::kStatusInquiryCommand;
    const std::string request = wrapExchange(commands, before, after);

    PrinterLink::Callbacks callbacks;
    callbacks.connected = [this, key, request] {
        Agent *a = findAgent(key);
        if (!a || !a->link)
            return;
        a->answerStarted = true;
        a->link->send(request);
        a->replyTimer = m_loop.addTimer(m_options.replyTimeout, [this, key] {
            if (Agent *b = findAgent(key)) {
                b->replyTimer = 0;
                finishPoll(*b, false, PrinterLink::End::TimedOut);
            }
        });
    };
    callbacks.received = [this, key] {
        Agent *a = findAgent(key);
        if (!a || !a->answer)
            return;
        for (auto &block : takeBlocks(a->link->input()))
            a->answer->add(std::move(block));
        if (a->answer->done())
            finishPoll(*a, true, PrinterLink::End::PeerClosed);
    };
    callbacks.closed = [this, key](PrinterLink::End end, const std::string &why) {
        Agent *a = findAgent(key);
        if (!a)
            return;
        qCDebug(lcMonitor) << "poll of" << a->name.c_str() << "ended:" << why.c_str();
        finishPoll(*a, false, end);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

void Monitor::finishPoll(Agent &agent, bool answered, PrinterLink::End end)
{
    if (agent.replyTimer) {
        m_loop.cancelTimer(agent.replyTimer);
        agent.replyTimer = 0;
    }
    bool retryStandard = false;
    if (answered && agent.answer)
        applyInquiry(agent, *agent.answer, &retryStandard);
    // Closing a link from inside its own callback is safe; destroying it is deferred.
    if (agent.link) {
        agent.link->close();
        auto *dying = agent.link.release();
        m_loop.addTimer(Milliseconds(0), [dying] { delete dying; });
    }
    agent.answer.reset();
    if (agent.channel == Channel::Polling)
        agent.channel = Channel::Idle;

    if (!answered) {
        // Unreachable (refused, no route, no connection in time): off or not answering. Connected
        // but silent: status unavailable. The other items keep their last values.
        (void)end;
        const std::uint32_t bit =
            agent.answerStarted ? st::status1::kStatusUnavailable : st::status1::kNotAnswering;
        agent.printerWords = {0, bit, 0, 0, 0, 0};
        setItem(agent, st::kFWStatus, word(st::fw::kUnknown));
        publishStatus(agent);
    }
    if (retryStandard) {
        agent.pollAgain = true;
        for (auto &waiter : agent.waiters)
            agent.laterWaiters.insert(agent.laterWaiters.begin(), std::move(waiter));
        agent.waiters.clear();
    }
    if (!agent.firstPollDone && !retryStandard) {
        agent.firstPollDone = true;
        notifyStale(agent);
    }
    completeWaiters(agent, std::move(agent.waiters), code::kOk);
    agent.waiters.clear();

    if (agent.inRound) {
        agent.inRound = false;
        if (--m_roundOutstanding == 0 && m_pollingMutex.isLocked())
            m_pollingMutex.unlock();
    }
    channelFreed(agent);
}

void Monitor::channelFreed(Agent &agent)
{
    if (agent.channel != Channel::Idle)
        return;
    if (agent.pollAgain || !agent.laterWaiters.empty()) {
        const std::string key = fold(agent.name);
        m_loop.addTimer(Milliseconds(0), [this, key] {
            if (Agent *a = findAgent(key); a && (a->pollAgain || !a->laterWaiters.empty()))
                startPoll(*a, false);
        });
    }
}

void Monitor::completeWaiters(Agent &agent, std::vector<Waiter> waiters, std::int32_t outcome)
{
    for (const Waiter &waiter : waiters) {
        Client *client = findClient(waiter.client);
        if (!client)
            continue;
        if (waiter.kind == Waiting::Refresh) {
            send(*client, RefreshDone{waiter.id, outcome});
        } else {
            const Item *value = item(agent, waiter.item);
            if (outcome != code::kOk || !value)
                reply(*client, waiter.id, outcome != code::kOk ? outcome : code::kFailure);
            else
                reply(*client, waiter.id, code::kOk, value->bytes);
        }
    }
}

void Monitor::applyInquiry(Agent &agent, const EchoFramedAnswer &answer, bool *retryStandard)
{
    if (!agent.standardPjl) {
        const auto body = answer.bodyOf("@PJL INFO IWASTATUS");
        if (body && (*body == "?" || body->empty())) {
            // Not a printer of the range: from now on its standard status is read.
            qCInfo(lcMonitor) << agent.name.c_str() << "has no vendor status inquiry";
            agent.standardPjl = true;
            *retryStandard = true;
            return;
        }
        const auto parsed =
            body ? st::parseInquiryBody(QByteArray::fromStdString(*body)) : std::nullopt;
        if (!parsed) {
            agent.printerWords = {0, st::status1::kNoInformation2, 0, 0, 0, 0};
            publishStatus(agent);
            return;
        }
        std::uint32_t ext = 0;
        std::set<std::string> got;
        for (const st::InquiryItem &entry : *parsed) {
            const std::string name = entry.name.toStdString();
            if (!printerItems().count(name))
                continue;
            got.insert(name);
            if (name == st::kCurrentStatus) {
                if (const auto words = st::decodeCurrentStatus(entry.bytes))
                    agent.printerWords = *words;
                continue;
            }
            setItem(agent, name, bytes(entry.bytes));
        }
        const auto has = [&got](std::initializer_list<const char *> names) {
            return std::all_of(names.begin(), names.end(),
                               [&got](const char *n) { return got.count(n) > 0; });
        };
        if (has({st::kCurrentStatus, st::kFWStatus}))
            ext |= st::extstatus::kStatus;
        if (has({st::kPrinterBinConfig, st::kPrinterOptConfig, st::kErrSupplies}))
            ext |= st::extstatus::kConfig;
        if (has({st::kServiceTag, st::kDisplayLang}))
            ext |= st::extstatus::kIdentity;
        agent.extStatus |= ext;

        // The job the printer is printing, from its own queue.
        std::string printing(static_cast<std::size_t>(st::kPrintingJobInfoSize), '\0');
        if (const Item *queue = item(agent, st::kPrinterQueue)) {
            if (const auto jobs = st::decodeQueue(QByteArray::fromStdString(queue->bytes))) {
                for (const st::JobRecord &job : *jobs) {
                    if (job.status & st::jobstatus::kPrinting) {
                        const std::uint32_t percent =
                            job.totalPages ? std::min<std::uint32_t>(100, job.pagesPrinted * 100 /
                                                                              job.totalPages)
                                           : 0;
                        printing = bytes(st::encodePrintingJobInfo(job, percent));
                        break;
                    }
                }
            }
        }
        setItem(agent, st::kPrintingJobInfo, printing);
        publishStatus(agent);
        return;
    }

    const auto body = answer.bodyOf("@PJL INFO STATUS");
    const auto statusCode = body ? parseStatusCode(*body) : std::nullopt;
    if (!statusCode) {
        agent.printerWords = {0, st::status1::kNoInformation2, 0, 0, 0, 0};
        publishStatus(agent);
        return;
    }
    const bool online = body->find("ONLINE=FALSE") == std::string::npos;
    const StandardStatus mapped = mapStandardStatus(*statusCode, online);
    agent.printerWords = mapped.words;
    // Not one of the range; its standard state is in the other bits.
    agent.printerWords[1] |= st::status1::kNotSupported;
    setItem(agent, st::kFWStatus, word(mapped.fwStatus));
    setItem(agent, st::kErrSupplies, bytes(st::encodeBytes4(mapped.supplies)));
    // All that such a printer can tell.
    agent.extStatus = st::extstatus::kComplete;
    publishStatus(agent);
}

// ---- Relay ----------------------------------------------------------------------------------

std::int32_t Monitor::channelBusyCode(const Agent &agent, const Client &client) const
{
    switch (agent.channel) {
    case Channel::Idle:
        return agent.spoolerPrinting ? code::kBusyPrinting : code::kOk;
    case Channel::Polling:
        return code::kBusy;
    case Channel::Session:
        return agent.sessionOwner == client.id ? code::kOk : code::kBusy;
    case Channel::Sending:
        return code::kBusyPrinting;
    }
    return code::kFailure;
}

void Monitor::handleSetDirect(Client &client, const SetDirectRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    const std::string &key = request.key;
    const bool channelKey = key == "ToolBoxUstatusStart_MC" || key == "ToolBoxUstatusStart_Send" ||
                            key == "ToolBoxUstatusRead" || key == "ToolBoxUstatusEnd" ||
                            key == "TBValue2";
    if (!channelKey || (client.mode & kModeChannel) == 0) {
        reply(client, request.request, code::kFailure);
        return;
    }
    const bool owner = agent.channel == Channel::Session && agent.sessionOwner == client.id;

    if (key == "ToolBoxUstatusEnd") {
        if (owner)
            endSession(agent, false, "ended by its client");
        client.sessionFailed = false;
        reply(client, request.request, code::kOk);
        return;
    }
    if (key == "ToolBoxUstatusStart_MC" || key == "ToolBoxUstatusStart_Send") {
        client.sessionFailed = false;
        if (owner) {
            reply(client, request.request, agent.sessionReady ? code::kOk : code::kBusy);
            return;
        }
        const std::int32_t busy = channelBusyCode(agent, client);
        if (busy != code::kOk) {
            reply(client, request.request, busy);
            return;
        }
        if (agent.host.empty() || agent.gone) {
            reply(client, request.request, code::kFailure);
            return;
        }
        startSession(agent, client, request.request, key);
        return;
    }
    if (key == "ToolBoxUstatusRead") {
        const std::string text = jobText(request.data);
        std::int32_t result = code::kFailure;
        if (client.sessionFailed || !owner)
            result = code::kFailure;
        else if (text == "GetResponse")
            result = sessionGetResponse(agent, client);
        else
            result = sessionRead(agent, client, text);
        reply(client, request.request, result);
        return;
    }
    // "TBValue2": a job without a session, or on the caller's own session.
    if (owner) {
        if (!agent.sessionReady || !agent.link) {
            reply(client, request.request, code::kFailure);
            return;
        }
        agent.link->send(request.data);
        reply(client, request.request, code::kOk);
        return;
    }
    const std::int32_t busy = channelBusyCode(agent, client);
    if (busy != code::kOk) {
        reply(client, request.request, busy);
        return;
    }
    if (agent.host.empty() || agent.gone) {
        reply(client, request.request, code::kFailure);
        return;
    }
    sendJob(agent, client, request.request, request.data);
}

void Monitor::startSession(Agent &agent, Client &client, std::uint32_t request,
                           const std::string &key)
{
    // Refreshes still waiting for a poll would wait for the whole session: refused now.
    std::vector<Waiter> refused = std::move(agent.laterWaiters);
    agent.laterWaiters.clear();
    agent.pollAgain = false;
    completeWaiters(agent, std::move(refused), code::kBusy);

    agent.channel = Channel::Session;
    agent.sessionOwner = client.id;
    agent.sessionReady = false;
    agent.startRequest = request;
    agent.sessionBlocks.clear();
    agent.sessionToken.clear();
    agent.openingToken = makeEchoToken();
    client.tbValue.clear();
    qCInfo(lcMonitor) << "relay session" << key.c_str() << "on" << agent.name.c_str()
                      << "for client" << client.id;

    const std::string agentKey = fold(agent.name);
    PrinterLink::Callbacks callbacks;
    callbacks.connected = [this, agentKey] {
        Agent *a = findAgent(agentKey);
        if (!a || !a->link)
            return;
        // First an echo: everything the printer still held for an earlier client comes before it.
        a->link->send(echoTail(a->openingToken));
        a->replyTimer = m_loop.addTimer(m_options.replyTimeout, [this, agentKey] {
            if (Agent *b = findAgent(agentKey)) {
                b->replyTimer = 0;
                if (!b->sessionReady)
                    endSession(*b, true, "the printer did not answer");
            }
        });
    };
    callbacks.received = [this, agentKey] {
        if (Agent *a = findAgent(agentKey))
            sessionReceived(*a);
    };
    callbacks.closed = [this, agentKey](PrinterLink::End, const std::string &why) {
        if (Agent *a = findAgent(agentKey))
            endSession(*a, true, why);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

void Monitor::sessionReceived(Agent &agent)
{
    for (auto &block : takeBlocks(agent.link->input())) {
        if (!agent.sessionReady) {
            if (!isEchoOf(block, agent.openingToken))
                continue; // stale
            agent.sessionReady = true;
            if (agent.replyTimer) {
                m_loop.cancelTimer(agent.replyTimer);
                agent.replyTimer = 0;
            }
            if (Client *owner = findClient(agent.sessionOwner))
                reply(*owner, agent.startRequest, code::kOk);
            continue;
        }
        if (!agent.sessionToken.empty() && isEchoOf(block, agent.sessionToken)) {
            agent.sessionToken.clear();
            continue;
        }
        // Answers and the printer's unsolicited reports alike wait for "GetResponse".
        agent.sessionBlocks.push_back(std::move(block));
    }
}

std::int32_t Monitor::sessionRead(Agent &agent, Client &client, const std::string &text)
{
    if (!agent.sessionReady || !agent.link)
        return code::kFailure;
    // Answers nobody collected belong to the job before; the new job starts clean.
    agent.sessionBlocks.clear();
    client.tbValue.clear();
    agent.sessionToken = makeEchoToken();
    agent.tokenSentAt = m_loop.now();
    agent.link->send(text);
    agent.link->send(echoTail(agent.sessionToken));
    return code::kOk;
}

std::int32_t Monitor::sessionGetResponse(Agent &agent, Client &client)
{
    if (!agent.sessionReady)
        return code::kFailure;
    // Until the printer echoed the job's token (or stayed silent too long), its answer may be
    // incomplete: nothing yet.
    if (!agent.sessionToken.empty() && m_loop.now() - agent.tokenSentAt < m_options.replyTimeout) {
        client.tbValue.clear();
        return code::kNoAnswer;
    }
    client.tbValue.clear();
    for (const auto &block : agent.sessionBlocks)
        client.tbValue += block;
    agent.sessionBlocks.clear();
    return client.tbValue.empty() ? code::kNoAnswer : code::kOk;
}

void Monitor::endSession(Agent &agent, bool failed, const std::string &why)
{
    if (agent.channel != Channel::Session)
        return;
    qCInfo(lcMonitor) << "relay session on" << agent.name.c_str() << (failed ? "failed:" : "ended:")
                      << why.c_str();
    if (agent.replyTimer) {
        m_loop.cancelTimer(agent.replyTimer);
        agent.replyTimer = 0;
    }
    Client *owner = findClient(agent.sessionOwner);
    if (owner && !agent.sessionReady)
        reply(*owner, agent.startRequest, code::kFailure);
    else if (owner && failed)
        owner->sessionFailed = true;
    if (agent.link) {
        agent.link->close();
        auto *dying = agent.link.release();
        m_loop.addTimer(Milliseconds(0), [dying] { delete dying; });
    }
    agent.channel = Channel::Idle;
    agent.sessionOwner = 0;
    agent.sessionReady = false;
    agent.sessionBlocks.clear();
    agent.sessionToken.clear();
    // The printer is polled again at once: a session may have changed its state, and a failed
    // one may mean it went away.
    agent.pollAgain = true;
    channelFreed(agent);
}

void Monitor::sendJob(Agent &agent, Client &client, std::uint32_t request, std::string data)
{
    agent.channel = Channel::Sending;
    agent.jobOwner = client.id;
    agent.jobRequest = request;
    agent.jobReplied = false;
    const std::string key = fold(agent.name);
    auto payload = std::make_shared<std::string>(std::move(data));

    const auto finish = [this, key](std::int32_t result, const std::string &why) {
        Agent *a = findAgent(key);
        if (!a || a->channel != Channel::Sending)
            return;
        if (a->replyTimer) {
            m_loop.cancelTimer(a->replyTimer);
            a->replyTimer = 0;
        }
        if (!a->jobReplied) {
            if (Client *owner = findClient(a->jobOwner))
                reply(*owner, a->jobRequest, result);
        }
        if (result != code::kOk)
            qCInfo(lcMonitor) << "job for" << a->name.c_str() << "failed:" << why.c_str();
        if (a->link) {
            a->link->close();
            auto *dying = a->link.release();
            m_loop.addTimer(Milliseconds(0), [dying] { delete dying; });
        }
        a->channel = Channel::Idle;
        a->pollAgain = true;
        channelFreed(*a);
    };

    PrinterLink::Callbacks callbacks;
    callbacks.connected = [this, key, payload] {
        Agent *a = findAgent(key);
        if (!a || !a->link)
            return;
        a->link->send(*payload);
        a->link->finishSending();
    };
    callbacks.drained = [this, key] {
        Agent *a = findAgent(key);
        if (!a || a->jobReplied)
            return;
        // Delivered: the caller goes on while the printer finishes reading.
        a->jobReplied = true;
        if (Client *owner = findClient(a->jobOwner))
            reply(*owner, a->jobRequest, code::kOk);
        // What the printer sends back is not read; it gets a moment to close its side.
        a->replyTimer = m_loop.addTimer(m_options.replyTimeout, [this, key] {
            Agent *b = findAgent(key);
            if (!b)
                return;
            b->replyTimer = 0;
            if (b->channel != Channel::Sending || !b->link)
                return;
            b->link->close();
            b->channel = Channel::Idle;
            b->pollAgain = true;
            auto *dying = b->link.release();
            m_loop.addTimer(Milliseconds(0), [dying] { delete dying; });
            channelFreed(*b);
        });
    };
    callbacks.received = [this, key] {
        if (Agent *a = findAgent(key); a && a->link)
            a->link->input().clear();
    };
    callbacks.closed = [key, finish, this](PrinterLink::End, const std::string &why) {
        Agent *a = findAgent(key);
        if (!a || !a->link)
            return;
        finish(a->jobReplied ? code::kOk : code::kFailure, why);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

} // namespace vn::monitor
