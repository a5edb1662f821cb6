/*
 * Drives the periodic and on-demand polling of each monitored printer over a PrinterLink and turns
 * the answers into the agent's items. schedulePolls arms one timer for the earliest due agent.
 * pollRound takes the shared polling mutex, calls rediscover and starts a poll for each due idle
 * agent, counting outstanding polls in m_roundOutstanding so the mutex is released only when the
 * last of them finishes. startPoll sends either the vendor status inquiry or standard PJL queries
 * framed by two echo tokens. finishPoll applies the answer through applyInquiry, completes the
 * waiters and, through channelFreed, starts any poll requested meanwhile.
 */
#include "monitor/libvnsrm/vnsrm.h"
#include "monitor/vnstatmon/Monitor_p.h"

#include <algorithm>

namespace vn::monitor {

// ---- Polling --------------------------------------------------------------------------------

void Monitor::schedulePolls()
{
    // Replaces any pending poll timer with one that fires at the earlier of a full poll interval
    // from now and the nearest nextDue of an agent not gone. An overdue agent gives a delay of
    // zero or less.
    if (m_pollTimer)
        m_loop.cancelTimer(m_pollTimer);
    Milliseconds next = m_loop.now() + m_options.pollInterval;
    for (const auto &[key, agent] : m_agents) {
        if (!agent->gone)
            next = std::min(next, agent->nextDue);
    }
    m_pollTimer = m_loop.addTimer(next - m_loop.now(), [this] {
        // The id is cleared before pollRound runs, so a later schedulePolls does not cancel a
        // timer that has already fired.
        m_pollTimer = 0;
        pollRound();
    });
}

// Gathers the agents due within 20 ms of now, so ones due a moment later join this round. It
// starts their polls only when no round is outstanding and the polling mutex is free. With nothing
// due and no printer monitored, it only rediscovers. With a round still running it looks again in
// 100 ms, and with the mutex held elsewhere in 250 ms. Those two retries return without
// schedulePolls, so the retry timer is the only one armed.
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
        // The extra count stops a poll that finishes at once inside startPoll, such as one for an
        // agent with no host, from dropping the count to zero and unlocking the mutex while later
        // agents still have to start.
        ++m_roundOutstanding; // held until every poll of the round has started
        for (Agent *agent : due) {
            std::uint32_t compulsive = 0;
            // If bit 0 of an agent's kCompulsivePolling word is set, it is polled at least every
            // second: with a 5000 ms interval, its next due time is now plus 1000 ms. A missing or
            // undecodable item counts as 0.
            if (const Item *value = item(*agent, st::kCompulsivePolling))
                compulsive = st::decodeWord(QByteArray::fromStdString(value->bytes)).value_or(0);
            const Milliseconds interval = (compulsive & 1)
                                              ? std::min(m_options.pollInterval, Milliseconds(1000))
                                              : m_options.pollInterval;
            // nextDue advances even for an agent skipped below, so a busy or gone agent is not
            // counted due again at once.
            agent->nextDue = now + interval;
            // rediscover above may have marked agents of the due list gone. Agents whose channel
            // is in use are skipped this round.
            if (agent->gone || agent->channel != Channel::Idle)
                continue;
            agent->inRound = true;
            ++m_roundOutstanding;
            startPoll(*agent, true);
        }
        // Drops the guard count. If every poll has already finished, the mutex is freed here;
        // otherwise the last finishPoll frees it.
        if (--m_roundOutstanding == 0 && m_pollingMutex.isLocked())
            m_pollingMutex.unlock();
    } else if (due.empty() && printerNames().empty()) {
        // Nothing monitored yet: queues added since are found at the poll interval.
        rediscover();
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

// A busy agent's on-demand request only sets pollAgain for channelFreed to honour, while a
// periodic request for it is dropped.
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
    // The answer object is built from both tokens, which wrapExchange also places around the
    // commands.
    const std::string before = makeEchoToken();
    const std::string after = makeEchoToken();
    agent.answer = std::make_unique<EchoFramedAnswer>(before, after);
    agent.answerStarted = false;
    // The callbacks capture the folded name, not the Agent pointer, and look the agent up each
    // time, so a callback that finds no agent does nothing.
    const std::string key = fold(agent.name);
    // A printer of another maker: its identity, configuration and status, with its device
    // reports turned on so that the ones it mixes into the answers are current too.
    const std::string commands = agent.standardPjl ? "@PJL USTATUS DEVICE=ON\r\n"
                                                     "@PJL INFO ID\r\n"
                                                     "@PJL INFO CONFIG\r\n"
                                                     "@PJL INFO STATUS\r\n"
                                                   : st::kStatusInquiryCommand;
    const std::string request = wrapExchange(commands, before, after);

    PrinterLink::Callbacks callbacks;
    callbacks.connected = [this, key, request] {
        Agent *a = findAgent(key);
        if (!a || !a->link)
            return;
        // answerStarted marks that a connection was made. finishPoll uses it to tell a silent
        // printer from an unreachable one.
        a->answerStarted = true;
        a->link->send(request);
        // The reply timeout starts only once connected; the connect phase is bounded by the
        // connectTimeout passed to connect.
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
        // Only a complete answer ends the poll as answered; partial input waits for more blocks or
        // the timeout.
        if (a->answer->done())
            finishPoll(*a, true, PrinterLink::End::PeerClosed);
    };
    callbacks.closed = [this, key](PrinterLink::End end, const std::string &why) {
        Agent *a = findAgent(key);
        if (!a)
            return;
        qCDebug(lcMonitor) << "poll of" << a->name.c_str() << "ended:" << why.c_str();
        // A close before the answer completed counts as not answered.
        finishPoll(*a, false, end);
    };
    agent.link = std::make_unique<PrinterLink>(m_loop, std::move(callbacks));
    agent.link->connect(agent.host, agent.port, m_options.connectTimeout);
}

// Ends a poll whatever its outcome: it applies an answer, tears down the link, and sets the
// unanswered status words when nothing came back. It then completes the waiters and releases the
// round's count. It is called from the link callbacks, the reply timer and startPoll.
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
    // Only a polling channel is reset; any other channel state is left as it is.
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
    // The waiters are not completed now but moved to the front of laterWaiters, so the immediate
    // standard PJL poll answers them. Inserting each at the front reverses their order.
    if (retryStandard) {
        agent.pollAgain = true;
        for (auto &waiter : agent.waiters)
            agent.laterWaiters.insert(agent.laterWaiters.begin(), std::move(waiter));
        agent.waiters.clear();
    }
    // notifyStale waits for the first poll that is not redirected to standard PJL.
    if (!agent.firstPollDone && !retryStandard) {
        agent.firstPollDone = true;
        notifyStale(agent);
    }
    // Waiters get VNSRM_OK even when the printer did not answer; item readers then receive the
    // item's last value.
    completeWaiters(agent, std::move(agent.waiters), VNSRM_OK);
    // The moved-from vector is cleared, so it is empty for the next poll.
    agent.waiters.clear();

    if (agent.inRound) {
        agent.inRound = false;
        // Only agents started by pollRound carry inRound, so on-demand polls never touch the round
        // count.
        if (--m_roundOutstanding == 0 && m_pollingMutex.isLocked())
            m_pollingMutex.unlock();
    }
    channelFreed(agent);
}

// Schedules a follow-up on-demand poll when one was asked for while the channel was busy. The
// zero-delay timer lets the current callback and the deferred link deletion run first. The
// condition is checked again when it fires, because another poll may have served the request
// meanwhile.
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

// Skips waiters whose client is gone. Refresh waiters get RefreshDone with the outcome. Item
// waiters get the item bytes on success and the outcome on failure; they get VNSRM_FAILURE when
// the outcome is VNSRM_OK but the agent has no such item.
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
            if (outcome != VNSRM_OK || !value)
                reply(*client, waiter.id, outcome != VNSRM_OK ? outcome : VNSRM_FAILURE);
            else
                reply(*client, waiter.id, VNSRM_OK, value->bytes);
        }
    }
}

void Monitor::publishUnusableAnswer(Agent &agent, const char *why)
{
    // Answered, but not the inquiry: "no information", and the state is unknown, not the last
    // one read (status0 and status2 zero with "status unavailable").
    const st::StatusWords unusable = {
        0, st::status1::kNoInformation2 | st::status1::kStatusUnavailable, 0, 0, 0, 0};
    if (agent.printerWords != unusable) // once, not at every poll
        qCWarning(lcMonitor) << agent.name.c_str() << "answered, but unusably:" << why;
    agent.printerWords = unusable;
    setItem(agent, st::kFWStatus, word(st::fw::kUnknown));
    publishStatus(agent);
}

// Without standard PJL, the vendor inquiry answer must carry a decodable CurrentStatus, and its
// other entries are stored only if printerItems lists them. With standard PJL, a status code is
// required, and the ID and CONFIG answers are applied when present and not "?".
void Monitor::applyInquiry(Agent &agent, const EchoFramedAnswer &answer, bool *retryStandard)
{
    if (!agent.standardPjl) {
        const auto body = answer.bodyOf("@PJL INFO IWASTATUS");
        // "?", nothing, or no answer at all before the closing echo.
        if (!body || *body == "?" || body->empty()) {
            // Not a printer of the range: from now on its standard status is read.
            qCInfo(lcMonitor) << agent.name.c_str() << "has no vendor status inquiry";
            // Returns without publishing; through retryStandard, finishPoll asks for a standard
            // PJL poll at once.
            agent.standardPjl = true;
            *retryStandard = true;
            return;
        }
        const auto parsed =
            body ? st::parseInquiryBody(QByteArray::fromStdString(*body)) : std::nullopt;
        if (!parsed) {
            publishUnusableAnswer(agent, "no readable status inquiry answer");
            return;
        }
        // Without its status words the answer cannot be trusted; the other items keep their
        // last values, as when the printer does not answer.
        const auto current =
            std::find_if(parsed->begin(), parsed->end(), [](const st::InquiryItem &entry) {
                return entry.name == QLatin1String(st::kCurrentStatus);
            });
        const auto printerWords =
            current != parsed->end() ? st::decodeCurrentStatus(current->bytes) : std::nullopt;
        if (!printerWords) {
            publishUnusableAnswer(agent, "no usable CurrentStatus in the status inquiry answer");
            return;
        }
        agent.printerWords = *printerWords;
        std::uint32_t ext = 0;
        std::set<std::string> got;
        for (const st::InquiryItem &entry : *parsed) {
            const std::string name = entry.name.toStdString();
            if (!printerItems().count(name))
                continue;
            got.insert(name);
            // CurrentStatus feeds printerWords above rather than being stored as an item.
            if (name != st::kCurrentStatus)
                setItem(agent, name, bytes(entry.bytes));
        }
        const auto has = [&got](std::initializer_list<const char *> names) {
            return std::all_of(names.begin(), names.end(),
                               [&got](const char *n) { return got.count(n) > 0; });
        };
        // A group bit is set only when every item of the group came in this answer. For example,
        // CurrentStatus and FWStatus without ServiceTag set only kStatus. Bits from earlier
        // answers remain because of the OR.
        if (has({st::kCurrentStatus, st::kFWStatus}))
            ext |= st::extstatus::kStatus;
        if (has({st::kPrinterBinConfig, st::kPrinterOptConfig, st::kErrSupplies}))
            ext |= st::extstatus::kConfig;
        if (has({st::kServiceTag, st::kDisplayLang}))
            ext |= st::extstatus::kIdentity;
        agent.extStatus |= ext;

        // The job the printer is printing, from its own queue.
        std::string printing(static_cast<std::size_t>(st::kPrintingJobInfoSize), '\0');
        // kPrinterQueue may have just been updated from this answer; otherwise its last value is
        // used.
        if (const Item *queue = item(agent, st::kPrinterQueue)) {
            if (const auto jobs = st::decodeQueue(QByteArray::fromStdString(queue->bytes))) {
                for (const st::JobRecord &job : *jobs) {
                    if (job.status & st::jobstatus::kPrinting) {
                        // The percent is an integer capped at 100: 3 of 8 pages gives 300 / 8 =
                        // 37, and a job with no page total shows 0.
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
        // Zero-filled when no job in the queue carries the printing bit.
        setItem(agent, st::kPrintingJobInfo, printing);
        publishStatus(agent);
        return;
    }

    const auto report = latestStandardReport(answer.blocks());
    if (!report) {
        publishUnusableAnswer(agent, "no status code in the INFO STATUS answer");
        return;
    }
    if (const auto id = answer.bodyOf("@PJL INFO ID"); id && *id != "?")
        setItem(agent, st::kPrinterModelName,
                bytes(st::encodeUtf16Field(QString::fromLatin1(parseIdText(*id)),
                                           st::kPrinterModelNameSize)));
    if (const auto config = answer.bodyOf("@PJL INFO CONFIG"); config && *config != "?")
        applyStandardConfig(agent, parseStandardConfig(*config));
    // Applied last, so its publishStatus also covers the model and config items set just before.
    applyStandardReport(agent, *report);
}

// Replaces the status words and the status-derived items with the mapping of the standard status
// code and online flag.
void Monitor::applyStandardReport(Agent &agent, const StandardReport &report)
{
    const StandardStatus mapped = mapStandardStatus(report.code, report.online);
    agent.printerWords = mapped.words;
    setItem(agent, st::kFWStatus, word(mapped.fwStatus));
    setItem(agent, st::kErrSupplies, bytes(st::encodeBytes4(mapped.supplies)));
    // Such a printer tells that a cover is open or paper jammed, not where.
    setItem(agent, st::kErrCoverOpen,
            word(mapped.words[2] & st::status2::kCoverOpen ? st::cover::kUnknown : 0));
    // Each of these location words is 0 when its bit is clear.
    setItem(agent, st::kErrPaperJam,
            word(mapped.words[2] & st::status2::kPaperJam ? st::jam::kUnknown : 0));
    setItem(agent, st::kPrinterDisplay,
            bytes(st::encodeUtf16Field(QString::fromLatin1(report.display), 128)));
    // All that such a printer can tell, and that it has no vendor commands.
    agent.extStatus = st::extstatus::kComplete | st::extstatus::kStandardPjl;
    publishStatus(agent);
}

void Monitor::applyStandardConfig(Agent &agent, const StandardConfig &config)
{
    QList<st::BinEntry> bins;
    for (const int tray : config.trays) {
        // Trays numbered above 4 are not reported. Tray 1 is the standard tray, and any other
        // number up to 4 is an optional feeder.
        if (tray > 4)
            continue;
        st::BinEntry entry;
        entry.source = static_cast<std::uint16_t>(tray);
        entry.state = tray == 1 ? st::binstate::kStandardTray : st::binstate::kOptionalFeeder;
        entry.paperStatus = st::paperstatus::kUnknown;
        bins.append(entry);
    }
    setItem(agent, st::kPrinterBinConfig, bytes(st::encodeBinConfig(bins)));
    // Duplex is the only option reported, as 1 or 0.
    setItem(
        agent, st::kPrinterOptConfig,
        bytes(st::encodeOptConfig({{st::option::kDuplex, std::uint16_t(config.duplex ? 1 : 0)}})));
    // Memory is reported in whole MiB, rounded down and capped to 32 bits: 268435456 bytes give
    // 256.
    setItem(agent, st::kPrinterMemory,
            word(static_cast<std::uint32_t>(
                std::min<std::uint64_t>(config.memoryBytes / (1024 * 1024), 0xFFFFFFFFu))));
}

} // namespace vn::monitor
