#pragma once

#include "monitor/common/Protocol.h"
#include "monitor/vnstatmon/EventLoop.h"
#include "monitor/vnstatmon/PjlWire.h"
#include "monitor/vnstatmon/PrinterLink.h"
#include "platform/FileDescriptor.h"
#include "platform/NamedObjects.h"
#include "platform/Spooler.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vn::monitor {

struct MonitorOptions
{
    Milliseconds pollInterval{5000};
    Milliseconds replyTimeout{3000}; // no answer within this: status unavailable
    Milliseconds connectTimeout{3000};
    std::string socketPath; // empty: monitorSocketPath()
    // Connections beyond this are closed at once: a program that leaks them cannot take every
    // descriptor of the monitor.
    std::size_t maxClients = 256;
};

// The resident status monitor: finds the monitored printers through the spooler, polls each one,
// keeps its status items, serves the clients of libvnsrm on the per-user socket, relays their
// sessions with the printer and tells them of changes. Runs on one EventLoop thread.
class Monitor
{
public:
    Monitor(EventLoop &loop, MonitorOptions options, Spooler &spooler);
    ~Monitor();
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    // Listens on the socket, finds the printers and starts polling.
    [[nodiscard]] bool start(std::string *error);
    const std::string &socketPath() const { return m_socketPath; }
    // Looks at the spooler and the registry again (done on every poll interval anyway).
    void rediscover();
    std::vector<std::string> printerNames() const;
    int clientCount() const { return static_cast<int>(m_clients.size()); }

private:
    struct Item
    {
        std::string bytes;
        std::uint64_t digest = 0;
    };
    enum class Channel
    {
        Idle,
        Polling,
        Session,
        Sending
    };
    enum class Waiting
    {
        Refresh,
        DirectGet
    };
    struct Waiter
    {
        std::uint64_t client = 0;
        Waiting kind = Waiting::Refresh;
        std::uint32_t id = 0; // refresh id or request number
        std::string item;     // DirectGet
    };
    struct Subscription
    {
        std::vector<std::string> names;
        std::vector<std::uint64_t> known;
    };
    struct Agent;
    struct Client;

    // Clients.
    void acceptClients();
    void onClientEvents(std::uint64_t id, std::uint32_t events);
    void dropClient(std::uint64_t id, const std::string &why);
    void send(Client &client, const Message &message);
    void reply(Client &client, std::uint32_t request, std::int32_t result, std::string data = {});
    void handle(Client &client, Message &message);
    void handleOpen(Client &client, const OpenRequest &request);
    void handleGet(Client &client, const GetRequest &request);
    void handleSetDirect(Client &client, const SetDirectRequest &request);
    void handleSetItem(Client &client, const SetItemRequest &request);
    void handleRefresh(Client &client, std::uint32_t request, std::uint32_t refreshId);
    void handleSubscribe(Client &client, const SubscribeRequest &request);
    Client *findClient(std::uint64_t id);

    // Printers.
    Agent *findAgent(const std::string &name);
    void setItem(Agent &agent, const std::string &name, std::string bytes);
    const Item *item(const Agent &agent, const std::string &name) const;
    void notifyChange(Agent &agent, const std::string &name, std::uint64_t digest);
    void notifyStale(Agent &agent);
    void publishStatus(Agent &agent);
    void readSpoolerJobs(Agent &agent);
    // Writes the queue entries (and missing driver keys) of the queues of the range.
    void registerRangeQueues();
    void registerRangeDriver(const QString &driver, const QString &model);
    void schedulePolls();
    void pollRound();
    void startPoll(Agent &agent, bool periodic);
    void finishPoll(Agent &agent, bool answered, PrinterLink::End end);
    void applyInquiry(Agent &agent, const EchoFramedAnswer &answer, bool *retryStandard);
    // A status report of a printer of another maker (a poll's or one mixed into a session).
    void applyStandardReport(Agent &agent, const StandardReport &report);
    void applyStandardConfig(Agent &agent, const StandardConfig &config);
    // The printer answered, but what it said cannot be read as its status.
    void publishUnusableAnswer(Agent &agent, const char *why);
    void completeWaiters(Agent &agent, std::vector<Waiter> waiters, std::int32_t outcome);
    void channelFreed(Agent &agent);

    // Relay.
    std::int32_t channelBusyCode(const Agent &agent, const Client &client) const;
    void startSession(Agent &agent, Client &client, std::uint32_t request, const std::string &key);
    void sessionReceived(Agent &agent);
    void endSession(Agent &agent, bool failed, const std::string &why);
    std::int32_t sessionRead(Agent &agent, Client &client, const std::string &text);
    std::int32_t sessionGetResponse(Agent &agent, Client &client);
    // What "GetResponse" answers the client now.
    std::int32_t clientGetResponse(Agent &agent, Client &client);
    // The answer to the last relay job is in for "GetResponse" to take.
    [[nodiscard]] bool responseReady(const Agent &agent) const;
    void handleAwaitResponse(Client &client, const AwaitResponseRequest &request);
    void armResponseWait(Client &client);
    // Answers the client's AwaitResponse with what "GetResponse" gives now.
    void finishResponseWait(Agent &agent, Client &client);
    // The session owner's AwaitResponse, when its answer is in.
    void answerResponseWait(Agent &agent);
    void sendJob(Agent &agent, Client &client, std::uint32_t request, std::string data);

    EventLoop &m_loop;
    MonitorOptions m_options;
    Spooler &m_spooler;
    std::string m_socketPath;
    FileDescriptor m_listenSocket;
    std::map<std::uint64_t, std::unique_ptr<Client>> m_clients;
    std::uint64_t m_nextClient = 1;
    bool m_refusingClients = false;                         // warned once per run of refusals
    std::map<std::string, std::unique_ptr<Agent>> m_agents; // by folded name
    QByteArray m_spoolerToken;
    bool m_spoolerTokenKnown = false;
    // The spooler as last read.
    QList<PrinterQueueInfo> m_queues;
    QList<PortInfo> m_ports;
    QStringList m_queueEntries;          // the registered queue entries when the spooler was read
    std::set<std::string> m_unmonitored; // said once why, by folded name
    std::set<std::string> m_registrationRefused; // said once, by folded name
    NamedMutex m_pollingMutex;
    int m_roundOutstanding = 0;
    EventLoop::TimerId m_pollTimer = 0;
    std::string m_hostName;
};

} // namespace vn::monitor
