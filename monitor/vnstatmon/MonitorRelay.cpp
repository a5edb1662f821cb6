/*
 * Relays a client's direct-channel requests to a printer over a PrinterLink, either as a session
 * opened by a start key or as a one-shot job sent without a session. handleSetDirect checks the
 * key and the channel, then branches into startSession, sessionRead, clientGetResponse or sendJob.
 * The link's callbacks find the agent again by its folded name and drive sessionReceived,
 * endSession or the job's finish. Each agent's channel field is the state all of them share. A
 * session becomes ready only when the printer echoes the opening token, and each read's answer is
 * held in sessionBlocks until GetResponse or an AwaitResponse collects it.
 */
#include "monitor/libvnsrm/vnsrm.h"
#include "monitor/vnstatmon/Monitor_p.h"

#include <algorithm>

namespace vn::monitor {

namespace {

// The bytes of a relay key's text: UTF-16 from the W calls arrives converted by the library, so
// here it is the ANSI job text; a terminating zero is not part of the job.
std::string jobText(std::string data)
{
    // Strips every trailing zero byte, so "GetResponse" followed by one or more NULs compares
    // equal to "GetResponse"; zero bytes inside the text stay.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    return data;
}

} // namespace

// ---- Relay ----------------------------------------------------------------------------------

std::int32_t Monitor::channelBusyCode(const Agent &agent, const Client &client) const
{
    // Gives the answer a new start or job gets for each channel state. For example, an Idle
    // channel while the spooler prints gives VNSRM_BUSY_PRINTING, a session owned by another
    // client gives VNSRM_BUSY, and the session's own owner gets VNSRM_OK.
    switch (agent.channel) {
    case Channel::Idle:
        return agent.spoolerPrinting ? VNSRM_BUSY_PRINTING : VNSRM_OK;
    case Channel::Polling:
        return VNSRM_BUSY;
    case Channel::Session:
        return agent.sessionOwner == client.id ? VNSRM_OK : VNSRM_BUSY;
    case Channel::Sending:
        return VNSRM_BUSY_PRINTING;
    }
    // Reached only for a channel value outside the four listed states.
    return VNSRM_FAILURE;
}

void Monitor::handleSetDirect(Client &client, const SetDirectRequest &request)
{
    // Requires an opened client whose agentKey names an existing agent, since the lookup's result
    // is used without a check.
    Agent &agent = *findAgent(client.agentKey);
    const std::string &key = request.key;
    // Only these five keys are accepted, and only from a client whose mode includes
    // VNSRM_MODE_CHANNEL; anything else fails at once with no state touched.
    const bool channelKey = key == VNSRM_KEY_START_MC || key == VNSRM_KEY_START_SEND ||
                            key == VNSRM_KEY_READ || key == VNSRM_KEY_END || key == VNSRM_KEY_JOB;
    if (!channelKey || (client.mode & VNSRM_MODE_CHANNEL) == 0) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    const bool owner = agent.channel == Channel::Session && agent.sessionOwner == client.id;

    // END succeeds even when the caller owns no session. It clears sessionFailed so that an
    // earlier failed session no longer refuses the client's reads.
    if (key == VNSRM_KEY_END) {
        if (owner)
            endSession(agent, false, "ended by its client");
        client.sessionFailed = false;
        reply(client, request.request, VNSRM_OK);
        return;
    }
    if (key == VNSRM_KEY_START_MC || key == VNSRM_KEY_START_SEND) {
        client.sessionFailed = false;
        // A repeated start from the owner reports on the running session: OK once it is ready,
        // BUSY while the opening echo is still awaited.
        if (owner) {
            reply(client, request.request, agent.sessionReady ? VNSRM_OK : VNSRM_BUSY);
            return;
        }
        const std::int32_t busy = channelBusyCode(agent, client);
        if (busy != VNSRM_OK) {
            reply(client, request.request, busy);
            return;
        }
        // An agent without a host, or one marked gone, has nowhere to connect.
        if (agent.host.empty() || agent.gone) {
            reply(client, request.request, VNSRM_FAILURE);
            return;
        }
        // No reply here: sessionReceived answers startRequest with OK on the opening echo, and
        // endSession answers it with FAILURE if the session ends first.
        startSession(agent, client, request.request, key);
        return;
    }
    if (key == VNSRM_KEY_READ) {
        const std::string text = jobText(request.data);
        std::int32_t result = VNSRM_FAILURE;
        // GetResponse skips the owner and sessionFailed checks at this level because
        // clientGetResponse applies them itself. Any other text becomes a session read only for
        // the owner of a session not marked failed.
        if (text == "GetResponse")
            result = clientGetResponse(agent, client);
        else if (!client.sessionFailed && owner)
            result = sessionRead(agent, client, text);
        reply(client, request.request, result);
        return;
    }
    // "TBValue2": a job without a session, or on the caller's own session.
    if (owner) {
        // On the owner's own session the data goes out on the open link as is, with no echo token,
        // so sessionBlocks and sessionToken are left as they were.
        if (!agent.sessionReady || !agent.link) {
            reply(client, request.request, VNSRM_FAILURE);
            return;
        }
        agent.link->send(request.data);
        reply(client, request.request, VNSRM_OK);
        return;
    }
    const std::int32_t busy = channelBusyCode(agent, client);
    if (busy != VNSRM_OK) {
        reply(client, request.request, busy);
        return;
    }
    if (agent.host.empty() || agent.gone) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    // Passes the same busy and host checks as a start; sendJob takes the channel and sends the
    // reply later.
    sendJob(agent, client, request.request, request.data);
}

void Monitor::startSession(Agent &agent, Client &client, std::uint32_t request,
                           const std::string &key)
{
    // Refreshes still waiting for a poll would wait for the whole session: refused now.
    std::vector<Waiter> refused = std::move(agent.laterWaiters);
    // Moving out of a vector leaves it valid but unspecified, so clear makes it surely empty.
    // Dropping pollAgain keeps a poll from being queued behind the session.
    agent.laterWaiters.clear();
    agent.pollAgain = false;
    completeWaiters(agent, std::move(refused), VNSRM_BUSY);

    agent.channel = Channel::Session;
    agent.sessionOwner = client.id;
    agent.sessionReady = false;
    agent.startRequest = request;
    agent.sessionBlocks.clear();
    agent.sessionToken.clear();
    // A fresh token for each session, so an echo left from an earlier exchange is not taken as
    // this session's opening echo.
    agent.openingToken = makeEchoToken();
    client.tbValue.clear();
    qCInfo(lcMonitor) << "relay session" << key.c_str() << "on" << agent.name.c_str()
                      << "for client" << client.id;

    // Callbacks capture the folded name rather than the Agent reference and look the agent up on
    // each call, so a callback that runs after the agent is gone does nothing.
    const std::string agentKey = fold(agent.name);
    PrinterLink::Callbacks callbacks;
    callbacks.connected = [this, agentKey] {
        Agent *a = findAgent(agentKey);
        if (!a || !a->link)
            return;
        // First an echo: everything the printer still held for an earlier client comes before it.
        a->link->send(echoTail(a->openingToken));
        // The printer gets replyTimeout from connection to echo the opening token; otherwise the
        // session ends as failed, which answers the start with FAILURE.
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
    // Any close of the link ends the session as failed; endSession ignores it once the channel is
    // no longer Session.
    callbacks.closed = [this, agentKey](PrinterLink::End, const std::string &why) {
        if (Agent *a = findAgent(agentKey))
            endSession(*a, true, why);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

void Monitor::sessionReceived(Agent &agent)
{
    // takeBlocks removes only complete blocks ending in a form feed from the link's input; a
    // partial block stays there for the next call.
    for (auto &block : takeBlocks(agent.link->input())) {
        // Until the session is ready, every block other than the opening echo is dropped.
        if (!agent.sessionReady) {
            if (!isEchoOf(block, agent.openingToken))
                continue; // stale
            agent.sessionReady = true;
            if (agent.replyTimer) {
                m_loop.cancelTimer(agent.replyTimer);
                agent.replyTimer = 0;
            }
            if (Client *owner = findClient(agent.sessionOwner))
                reply(*owner, agent.startRequest, VNSRM_OK);
            continue;
        }
        // The echo of the current read's token marks that answer complete. It is consumed here and
        // never handed to the client.
        if (!agent.sessionToken.empty() && isEchoOf(block, agent.sessionToken)) {
            agent.sessionToken.clear();
            continue;
        }
        // A printer of another maker's device reports tell its state during the session too.
        if (agent.standardPjl && isDeviceReport(block)) {
            if (const auto report = parseStandardReport(blockBody(block)))
                applyStandardReport(agent, *report);
        }
        // Answers and the printer's unsolicited reports alike wait for "GetResponse".
        agent.sessionBlocks.push_back(std::move(block));
    }
    // Runs after all new blocks are queued, so a pending AwaitResponse of the owner sees the whole
    // batch.
    answerResponseWait(agent);
}

std::int32_t Monitor::sessionRead(Agent &agent, Client &client, const std::string &text)
{
    // sessionReady and a live link are both required; otherwise the read fails without sending
    // anything.
    if (!agent.sessionReady || !agent.link)
        return VNSRM_FAILURE;
    // Answers nobody collected belong to the job before; the new job starts clean.
    agent.sessionBlocks.clear();
    client.tbValue.clear();
    // A new token for each read; tokenSentAt starts the reply timeout used by sessionGetResponse,
    // responseReady and armResponseWait.
    agent.sessionToken = makeEchoToken();
    agent.tokenSentAt = m_loop.now();
    // The job goes first and its echo after it, so the printer's answer to the job arrives before
    // the token's echo.
    agent.link->send(text);
    agent.link->send(echoTail(agent.sessionToken));
    return VNSRM_OK;
}

std::int32_t Monitor::sessionGetResponse(Agent &agent, Client &client)
{
    if (!agent.sessionReady)
        return VNSRM_FAILURE;
    // Until the printer echoed the job's token (or stayed silent too long), its answer may be
    // incomplete: nothing yet.
    if (!agent.sessionToken.empty() && m_loop.now() - agent.tokenSentAt < m_options.replyTimeout) {
        client.tbValue.clear();
        return VNSRM_NO_ANSWER;
    }
    client.tbValue.clear();
    // Joins the blocks in arrival order and empties the queue, so each block is handed out once.
    for (const auto &block : agent.sessionBlocks)
        client.tbValue += block;
    agent.sessionBlocks.clear();
    return client.tbValue.empty() ? VNSRM_NO_ANSWER : VNSRM_OK;
}

std::int32_t Monitor::clientGetResponse(Agent &agent, Client &client)
{
    const bool owner = agent.channel == Channel::Session && agent.sessionOwner == client.id;
    // A session that failed, or one the caller does not own, fails even if answers are queued.
    if (client.sessionFailed || !owner)
        return VNSRM_FAILURE;
    return sessionGetResponse(agent, client);
}

bool Monitor::responseReady(const Agent &agent) const
{
    // Follows the same rule as sessionGetResponse but also needs at least one block, so an echo
    // with no answer does not end a wait early.
    if (!agent.sessionReady || agent.sessionBlocks.empty())
        return false;
    return agent.sessionToken.empty() || m_loop.now() - agent.tokenSentAt >= m_options.replyTimeout;
}

void Monitor::handleAwaitResponse(Client &client, const AwaitResponseRequest &request)
{
    Agent &agent = *findAgent(client.agentKey);
    if ((client.mode & VNSRM_MODE_CHANNEL) == 0) {
        reply(client, request.request, VNSRM_FAILURE);
        return;
    }
    // One wait per client: an earlier one ends with what "GetResponse" gives now.
    if (client.responseWait) {
        const std::uint64_t id = client.id;
        finishResponseWait(agent, client);
        if (!findClient(id))
            return;
    }
    const bool owner = agent.channel == Channel::Session && agent.sessionOwner == client.id;
    // These cases are answered at once with whatever clientGetResponse gives now: a zero timeout,
    // a failed or foreign session, a session not yet ready, or an answer already complete.
    if (request.timeoutMs == 0 || client.sessionFailed || !owner || !agent.sessionReady ||
        responseReady(agent)) {
        reply(client, request.request, clientGetResponse(agent, client));
        return;
    }
    // The requested wait is capped at kMaxResponseWaitMs.
    const Milliseconds timeout(std::min(request.timeoutMs, kMaxResponseWaitMs));
    client.responseWait = Client::ResponseWait{request.request, m_loop.now() + timeout, 0};
    armResponseWait(client);
}

void Monitor::armResponseWait(Client &client)
{
    Agent *agent = findAgent(client.agentKey);
    if (!agent || !client.responseWait)
        return;
    // Wakes at the client's deadline, or earlier when the printer's echo becomes overdue: a
    // "GetResponse" then takes what came without it.
    Milliseconds due = client.responseWait->deadline;
    // If the deadline is now+10000 and the token's reply timeout ends at now+2000, the timer fires
    // at now+2000.
    if (!agent->sessionToken.empty())
        due = std::min(due, agent->tokenSentAt + m_options.replyTimeout);
    const std::uint64_t id = client.id;
    client.responseWait->timer =
        m_loop.addTimer(std::max(due - m_loop.now(), Milliseconds(0)), [this, id] {
            Client *waiting = findClient(id);
            if (!waiting || !waiting->responseWait)
                return;
            waiting->responseWait->timer = 0;
            Agent *a = findAgent(waiting->agentKey);
            // The wait ends at its deadline or once the response is ready; otherwise it is armed
            // again with a newly computed due time.
            if (!a || m_loop.now() >= waiting->responseWait->deadline || responseReady(*a)) {
                if (a)
                    finishResponseWait(*a, *waiting);
                return;
            }
            armResponseWait(*waiting);
        });
}

void Monitor::finishResponseWait(Agent &agent, Client &client)
{
    if (!client.responseWait)
        return;
    // The wait is copied and reset before the reply, so nothing can answer it twice, and its timer
    // is cancelled if still armed.
    const Client::ResponseWait wait = *client.responseWait;
    client.responseWait.reset();
    if (wait.timer)
        m_loop.cancelTimer(wait.timer);
    reply(client, wait.request, clientGetResponse(agent, client));
}

void Monitor::answerResponseWait(Agent &agent)
{
    Client *owner = findClient(agent.sessionOwner);
    if (owner && owner->responseWait && responseReady(agent))
        finishResponseWait(agent, *owner);
}

void Monitor::endSession(Agent &agent, bool failed, const std::string &why)
{
    // Does nothing unless a session is running, so a second call, for example a closed callback
    // after an explicit END, is harmless.
    if (agent.channel != Channel::Session)
        return;
    qCInfo(lcMonitor) << "relay session on" << agent.name.c_str() << (failed ? "failed:" : "ended:")
                      << why.c_str();
    if (agent.replyTimer) {
        m_loop.cancelTimer(agent.replyTimer);
        agent.replyTimer = 0;
    }
    const std::uint64_t ownerId = agent.sessionOwner;
    Client *owner = findClient(ownerId);
    // An owner whose session never became ready gets FAILURE on its start request. A ready session
    // that failed marks the client, so its reads and GetResponse fail until the next start or END.
    if (owner && !agent.sessionReady)
        reply(*owner, agent.startRequest, VNSRM_FAILURE);
    else if (owner && failed)
        owner->sessionFailed = true;
    if (agent.link) {
        agent.link->close();
        // endSession is called from the link's own callbacks, closed and the reply timer set in
        // connected. The link is therefore released now and deleted from a zero-delay timer
        // instead of while its callback may still be running.
        auto *dying = agent.link.release();
        m_loop.addTimer(Milliseconds(0), [dying] { delete dying; });
    }
    agent.channel = Channel::Idle;
    agent.sessionOwner = 0;
    agent.sessionReady = false;
    agent.sessionBlocks.clear();
    agent.sessionToken.clear();
    // A wait for the session's answer ends with it.
    if (Client *waiting = findClient(ownerId); waiting && waiting->responseWait)
        finishResponseWait(agent, *waiting);
    // The printer is polled again at once: a session may have changed its state, and a failed
    // one may mean it went away.
    agent.pollAgain = true;
    channelFreed(agent);
}

void Monitor::sendJob(Agent &agent, Client &client, std::uint32_t request, std::string data)
{
    // Takes the channel before connecting; the reply to the request comes from drained or finish.
    agent.channel = Channel::Sending;
    agent.jobOwner = client.id;
    agent.jobRequest = request;
    agent.jobReplied = false;
    const std::string key = fold(agent.name);
    // The payload sits in a shared_ptr so the connected callback can carry it until the connection
    // is up.
    auto payload = std::make_shared<std::string>(std::move(data));

    // Acts only while the channel is still Sending. It replies to the owner only if drained has
    // not already replied, then frees the channel and asks for a poll.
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
        if (result != VNSRM_OK)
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
    // Sends the whole payload and then finishes the sending side; the connection itself stays
    // open.
    callbacks.connected = [this, key, payload] {
        Agent *a = findAgent(key);
        if (!a || !a->link)
            return;
        a->link->send(*payload);
        a->link->finishSending();
    };
    // Once all data is written the caller gets OK, at most once, because jobReplied is checked and
    // set.
    callbacks.drained = [this, key] {
        Agent *a = findAgent(key);
        if (!a || a->jobReplied)
            return;
        // Delivered: the caller goes on while the printer finishes reading.
        a->jobReplied = true;
        if (Client *owner = findClient(a->jobOwner))
            reply(*owner, a->jobRequest, VNSRM_OK);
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
        // Incoming bytes are discarded so they do not pile up in the link's input.
        if (Agent *a = findAgent(key); a && a->link)
            a->link->input().clear();
    };
    callbacks.closed = [key, finish, this](PrinterLink::End, const std::string &why) {
        Agent *a = findAgent(key);
        // A link already released by the reply timer makes a later close do nothing. Otherwise the
        // result is OK if the payload was reported delivered and FAILURE if not.
        if (!a || !a->link)
            return;
        finish(a->jobReplied ? VNSRM_OK : VNSRM_FAILURE, why);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

} // namespace vn::monitor
