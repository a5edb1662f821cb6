// The monitor on a virtual clock: its timing rules (the poll interval, "no answer within 3 s")
// checked on the clock rather than by sleeping, against a scripted printer on loopback.

#include "monitor/vnstatmon/Monitor.h"

#include "monitor/common/Protocol.h"
#include "monitor/libvnsrm/vnsrm.h"
#include "monitor/tests/PrivateFolders.h"
#include "monitor/vnstatmon/EventLoop.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vn::monitor {
namespace {

using namespace std::chrono_literals;
namespace st = vn::status;

// A printer that accepts connections and answers the status inquiry only when told to.
class ScriptedPrinter
{
public:
    // Binds to loopback with port 0, because value-initialisation leaves sin_port zero, so the
    // kernel picks a free port; getsockname then reads that port back for the fixture's device
    // URI.
    ScriptedPrinter()
    {
        // Non-blocking, so the accept4 loop in serve stops with -1 once no connection is pending
        // instead of blocking the test thread.
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this size and also writes it, so it must start at the buffer's size.
        socklen_t size = sizeof address;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 8);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    // Closes every accepted connection and then the listener; a session shut down by closeSession
    // is closed here too.
    ~ScriptedPrinter()
    {
        for (int fd : m_connections)
            ::close(fd);
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // When false, complete requests are still counted and their input is dropped, but nothing is
    // sent back, which is how the tests make a poll go unanswered.
    bool answering = true;
    // Counts complete non-relay requests (two echo lines received), answered or not.
    int inquiries = 0;
    // The inquiry answer's body; empty: a ready printer's.
    std::string body;
    // When set: the answer blocks between the two echoes, for the request's commands.
    std::function<std::string(const std::string &request)> answerFor;
    // Sent before the first echo: what the printer still held from an earlier exchange.
    std::string stale;

    // Relay sessions: every echo is answered as it comes, unless held; the test writes the
    // answers to jobs itself (sendToSession).
    bool relay = false;
    // Only read in relay mode: echo tokens go to m_heldEchoes instead of being sent back.
    bool holdEchoes = false;

    // Takes connections and requests; answers each complete request when answering.
    void serve()
    {
        // Accepts every pending connection and gives each its own input buffer, so
        // m_connections[i] and m_input[i] stay paired by index.
        for (int fd; (fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
            m_connections.push_back(fd);
            m_input.emplace_back();
        }
        // Drains each connection; on a non-blocking socket recv returns -1 once nothing is left,
        // which ends the read loop.
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(m_connections[i], buffer, sizeof buffer, 0)) > 0)
                m_input[i].append(buffer, std::size_t(n));
            // Relay connections only have their echoes answered; they never count as inquiries.
            if (relay) {
                echoRelayed(i);
                continue;
            }
            // Gathers the token after each "@PJL ECHO ". For example, "@PJL ECHO T1\r\n...@PJL
            // ECHO T2\r\n" gives T1 and T2. An echo line whose CRLF has not arrived stops the
            // scan, so it is read again on a later round.
            std::vector<std::string> tokens;
            for (std::size_t pos = 0;
                 (pos = m_input[i].find("@PJL ECHO ", pos)) != std::string::npos;) {
                const std::size_t end = m_input[i].find("\r\n", pos);
                if (end == std::string::npos)
                    break;
                tokens.push_back(m_input[i].substr(pos + 10, end - pos - 10));
                pos = end;
            }
            // With fewer than two echoes the request is incomplete; the buffer is kept and keeps
            // growing until the closing echo comes.
            if (tokens.size() < 2)
                continue;
            ++inquiries;
            // Copied before clearing, so answerFor sees the whole request; the clear makes each
            // request count once.
            const std::string request = m_input[i];
            m_input[i].clear();
            if (!answering)
                continue;
            // answerFor replaces the fixed status reply. The stale text goes ahead of the opening
            // echo and the callback's text between the two echoes.
            if (answerFor) {
                const std::string reply = stale + "@PJL ECHO " + tokens[0] + "\r\n\r\n\f" +
                                          answerFor(request) + "@PJL ECHO " + tokens[1] +
                                          "\r\n\r\n\f";
                ::send(m_connections[i], reply.data(), reply.size(), MSG_NOSIGNAL);
                continue;
            }
            // The default body, used while body is empty, reports ready in status word 2 and a
            // ready firmware status.
            const QList<st::InquiryItem> items = {
                {QLatin1String(st::kCurrentStatus),
                 st::encodeCurrentStatus({0, 0, st::status2::kReady, 0, 0, 0})},
                {QLatin1String(st::kFWStatus), st::encodeWord(st::fw::kReady)},
            };
            // Builds the opening echo block, then the IWASTATUS block carrying the body, then the
            // closing echo block, each ending in a form feed.
            const std::string reply =
                "@PJL ECHO " + tokens[0] + "\r\n\r\n\f@PJL INFO IWASTATUS\r\n" +
                (body.empty() ? st::formatInquiryBody(items).toStdString() : body) +
                "\r\n\f@PJL ECHO " + tokens[1] + "\r\n\r\n\f";
            ::send(m_connections[i], reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    // Writes to the newest connection: the relay session's.
    void sendToSession(const std::string &text)
    {
        ::send(m_connections.back(), text.data(), text.size(), MSG_NOSIGNAL);
    }
    // Sends the held tokens in the order they were held; std::exchange empties the list first, so
    // each token is sent once.
    void releaseEchoes()
    {
        for (const std::string &token : std::exchange(m_heldEchoes, {}))
            sendToSession("@PJL ECHO " + token + "\r\n\r\n\f");
    }
    // Ends the relay session in both directions but keeps the descriptor, which the destructor
    // closes.
    void closeSession() { ::shutdown(m_connections.back(), SHUT_RDWR); }

private:
    // Unlike serve, this erases each echo line once it is handled, so a token is echoed once; an
    // incomplete line stays for the next round.
    void echoRelayed(std::size_t i)
    {
        std::string &input = m_input[i];
        for (std::size_t pos; (pos = input.find("@PJL ECHO ")) != std::string::npos;) {
            const std::size_t end = input.find("\r\n", pos);
            if (end == std::string::npos)
                break;
            const std::string token = input.substr(pos + 10, end - pos - 10);
            // Erases everything up to and including this echo's CRLF, so any text before the echo
            // goes too.
            input.erase(0, end + 2);
            if (holdEchoes) {
                m_heldEchoes.push_back(token);
                continue;
            }
            const std::string echo = "@PJL ECHO " + token + "\r\n\r\n\f";
            ::send(m_connections[i], echo.data(), echo.size(), MSG_NOSIGNAL);
        }
    }

    std::vector<std::string> m_heldEchoes;
    int m_listen = -1;
    int m_port = 0;
    // Index-parallel with m_input: entry i of each belongs to the same connection.
    std::vector<int> m_connections;
    std::vector<std::string> m_input;
};

// Builds a private folder tree, a registry key for driver "Drv", a local spooler whose port points
// at the scripted printer, queue "P", and a monitor on a Unix socket. The monitor runs on a
// virtual clock; the test moves that clock through advance, and pump does socket I/O only.
class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every later path comes from m_root, so a failed temporary directory has to stop the test
        // here.
        ASSERT_TRUE(m_root.isValid());
        const QDir root(m_root.path());
        vn::test::usePrivateFolders(root);
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(
            RegistryHive::LocalMachine,
            QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\Drv"), {}, key));
        m_spooler = std::make_unique<LocalSpooler>(root.filePath(QStringLiteral("spooler.json")));
        PortInfo port;
        port.portName = QStringLiteral("IP_test");
        port.monitorName = kStandardTcpIpMonitor.toString();
        port.address = QStringLiteral("127.0.0.1");
        // The printer member is built before SetUp runs, so its kernel-chosen port is already
        // known here.
        port.deviceUri = QStringLiteral("socket://127.0.0.1:%1").arg(m_printer.port());
        ASSERT_TRUE(m_spooler->addPort(port));
        PrinterQueueInfo queue;
        queue.printerName = QStringLiteral("P");
        queue.driverName = QStringLiteral("Drv");
        queue.portName = port.portName;
        ASSERT_TRUE(m_spooler->addQueue(queue));

        MonitorOptions options;
        options.socketPath = root.filePath(QStringLiteral("run/m.sock")).toStdString();
        // The monitor is built over m_loop and *m_spooler; TearDown resets it before those members
        // are destroyed.
        m_monitor = std::make_unique<Monitor>(m_loop, options, *m_spooler);
        std::string error;
        ASSERT_TRUE(m_monitor->start(&error)) << error;

        // connectClient reads m_socketPath, so it must be set before the first connection.
        m_socketPath = options.socketPath;
        connectClient(3);
    }
    // Replaces the client with one opened in `mode`.
    void connectClient(std::uint32_t mode, Reply *opened = nullptr)
    {
        // Replacing the client closes the old connection first; the monitor sees that as a
        // disconnect.
        if (m_client >= 0)
            ::close(m_client);
        m_client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path was zeroed and at most size-1 bytes are copied, so the path stays
        // NUL-terminated even if it is cut short.
        std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(m_client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Every client must open queue "P" before other requests; code 0 means the open was
        // accepted.
        const Reply reply = call(OpenRequest{1, kProtocolVersion, "P", mode});
        ASSERT_EQ(reply.code, 0);
        if (opened)
            *opened = reply;
    }
    void TearDown() override
    {
        if (m_client >= 0)
            ::close(m_client);
        // The monitor goes before the spooler, printer and loop members it was given.
        m_monitor.reset();
    }

    // Real I/O without moving the clock.
    void pump(int rounds = 30)
    {
        // Each round lets the printer serve, runs one loop pass that does not wait, then sleeps 2
        // ms of real time so loopback data can arrive; 30 rounds take about 60 ms.
        for (int i = 0; i < rounds; ++i) {
            m_printer.serve();
            m_loop.processOnce(0ms);
            std::this_thread::sleep_for(2ms);
        }
    }
    // Moves the clock by `step` (the loop's timers fire), with I/O before and after.
    void advance(Milliseconds step)
    {
        pump();
        // The target is fixed at the start. For example, advance(4900ms) from 0 ms runs loop
        // passes, each given the time left, until the clock reaches 4900 ms, and pumps I/O after
        // each pass so timers and replies interleave.
        const Milliseconds target = m_clock.now() + step;
        while (m_clock.now() < target) {
            m_loop.processOnce(target - m_clock.now());
            pump();
        }
    }
    // Sends without waiting; the reply comes with nextReply().
    void post(const Message &request)
    {
        const std::string frame = encodeMessage(request);
        ::send(m_client, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // A reply that came by now (after some I/O without moving the clock), if any.
    std::optional<Reply> nextReply()
    {
        pump();
        char buffer[65536];
        // Reads into the shared m_replies decoder, so a frame split over reads, or a second frame,
        // stays there for the next call.
        for (ssize_t n; (n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            EXPECT_TRUE(m_replies.feed(buffer, std::size_t(n))) << "a malformed frame";
        Frame frame;
        // Takes at most one frame; any further frames wait in m_replies.
        if (!m_replies.next(frame))
            return std::nullopt;
        const auto message = decodeMessage(frame);
        // A frame that does not decode to a Reply becomes code -99, so a test fails on the code
        // instead of seeing no reply.
        return message && std::holds_alternative<Reply>(*message)
                   ? std::optional<Reply>(std::get<Reply>(*message))
                   : Reply{0, -99, {}};
    }
    Reply call(const Message &request)
    {
        const std::string frame = encodeMessage(request);
        ::send(m_client, frame.data(), frame.size(), MSG_NOSIGNAL);
        // Uses its own decoder, leaving m_replies and any replies it holds untouched.
        FrameDecoder decoder;
        Frame reply;
        // Up to 500 rounds of about 2 ms each, about one second of real time. The clock never
        // moves here, so a reply that depends on a timer firing cannot arrive through call.
        for (int i = 0; i < 500 && !decoder.next(reply); ++i) {
            pump(1);
            char buffer[65536];
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0 && !decoder.feed(buffer, std::size_t(n)))
                break; // a malformed answer: no reply below
        }
        const auto message = decodeMessage(reply);
        return message && std::holds_alternative<Reply>(*message) ? std::get<Reply>(*message)
                                                                  : Reply{0, -99, {}};
    }
    // Word `index` (0 to 2) of the CurrentStatus item; 0xFFFFFFFF marks a reply that could not be
    // decoded.
    std::uint32_t statusWord(int index)
    {
        const Reply reply = call(GetRequest{2, "CurrentStatus", false});
        const auto words = st::decodeCurrentStatus(QByteArray::fromStdString(reply.data));
        return words ? (*words)[std::size_t(index)] : 0xFFFFFFFF;
    }

    // Declared first, so it is destroyed last, after everything that uses files under it.
    QTemporaryDir m_root;
    VirtualClock m_clock;
    // Declared after m_clock, which it is built on, so the clock exists first and outlives it.
    EventLoop m_loop{m_clock};
    ScriptedPrinter m_printer;
    std::unique_ptr<LocalSpooler> m_spooler;
    std::unique_ptr<Monitor> m_monitor;
    std::string m_socketPath;
    int m_client = -1;
    FrameDecoder m_replies;
};

// A poll runs at 0 ms. After advance(4900ms) the clock is at 4900 ms and there is still one
// inquiry; at 5100 ms the 5000 ms poll has run; at 20100 ms the polls at 10000, 15000 and 20000 ms
// bring the count to 5.
TEST_F(MonitorTest, PollsEveryFiveSecondsOnTheClock)
{
    pump();
    ASSERT_EQ(m_printer.inquiries, 1) << "the first poll runs at start";
    EXPECT_EQ(statusWord(2), st::status2::kReady);
    advance(4900ms);
    EXPECT_EQ(m_printer.inquiries, 1);
    advance(200ms);
    EXPECT_EQ(m_printer.inquiries, 2);
    advance(15000ms);
    EXPECT_EQ(m_printer.inquiries, 5);
}

// The poll at 5000 ms goes unanswered. At 7900 ms (2.9 s later) the state is still pending; at
// 8100 ms the 3 s limit has passed, status 1 reports unavailable and word 2 no longer claims
// ready.
TEST_F(MonitorTest, NoAnswerWithinThreeSecondsIsStatusUnavailable)
{
    pump();
    ASSERT_EQ(statusWord(2), st::status2::kReady);
    m_printer.answering = false;
    advance(5000ms); // the next poll is asked, and not answered
    ASSERT_EQ(m_printer.inquiries, 2);
    advance(2900ms);
    EXPECT_EQ(statusWord(1) & st::status1::kStatusUnavailable, 0u) << "still waiting";
    advance(200ms);
    EXPECT_NE(statusWord(1) & st::status1::kStatusUnavailable, 0u);
    EXPECT_EQ(statusWord(2), 0u);
}

// Replaces the fixture's monitor with one capped at two clients on a separate socket, closing the
// old client first.
TEST_F(MonitorTest, ConnectionsBeyondTheCapAreClosed)
{
    ::close(m_client);
    m_client = -1;
    m_monitor.reset();
    MonitorOptions options;
    options.socketPath = QDir(m_root.path()).filePath(QStringLiteral("run/cap.sock")).toStdString();
    options.maxClients = 2;
    m_monitor = std::make_unique<Monitor>(m_loop, options, *m_spooler);
    std::string error;
    ASSERT_TRUE(m_monitor->start(&error)) << error;

    // Connects without opening; the monitor decides at open time or at accept time.
    const auto connectClient = [&options] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, options.socketPath.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        return fd;
    };
    // Borrows m_client so call talks on fd, then sets it back to -1 so neither connectClient nor
    // TearDown closes fd.
    const auto opens = [&](int fd) {
        m_client = fd;
        const bool ok = call(OpenRequest{1, kProtocolVersion, "P", 3}).code == 0;
        m_client = -1;
        return ok;
    };
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(connectClient());
    pump();
    EXPECT_TRUE(opens(clients[0]));
    EXPECT_TRUE(opens(clients[1]));
    EXPECT_FALSE(opens(clients[2])) << "the third connection is over the cap";
    char byte = 0;
    // recv returning 0 means the monitor closed that connection in an orderly way.
    EXPECT_EQ(::recv(clients[2], &byte, 1, MSG_DONTWAIT), 0) << "and was closed";

    // A place that comes free is taken again.
    ::close(clients[0]);
    // This pump lets the monitor see the close and free the place before the new connection comes.
    pump();
    clients[0] = connectClient();
    pump();
    EXPECT_TRUE(opens(clients[0]));
    for (int fd : clients)
        ::close(fd);
}

// A relay session whose job the printer answers as the test writes it; the job's echo is held
// until released.
class MonitorResponseWaitTest : public MonitorTest
{
protected:
    // The request id of each wait; a test checks it on the reply.
    static constexpr std::uint32_t kWait = 7;
    // The full block a relay test writes as the printer's answer to the INFO ID job.
    static constexpr const char *kBlock = "@PJL INFO ID\r\nVarnel C210\r\n\f";

    // After the base setup, pumps the first poll while the printer is still in inquiry mode, then
    // switches it to relay. It reconnects in tool box mode and starts a send session. It holds
    // echoes before the READ request so that request's echo stays owed until a test releases it.
    void SetUp() override
    {
        MonitorTest::SetUp();
        // An ASSERT failure in the base SetUp only returns from that function, so this check keeps
        // the relay steps from running on a broken fixture.
        if (HasFatalFailure())
            return;
        pump(); // the first poll
        m_printer.relay = true;
        connectClient(VNSRM_MODE_TOOL_BOX);
        ASSERT_EQ(call(SetDirectRequest{2, VNSRM_KEY_START_SEND, {}}).code, VNSRM_OK);
        m_printer.holdEchoes = true;
        ASSERT_EQ(call(SetDirectRequest{3, VNSRM_KEY_READ, "@PJL INFO ID\r\n"}).code, VNSRM_OK);
    }
    // Reads the answer the monitor collected for the session's job.
    Reply answerText() { return call(GetRequest{9, VNSRM_ITEM_ANSWER, false}); }
};

// Sends half a block, then the rest, then releases the echo; only the echo completes the answer,
// and the clock is still at 0 ms.
TEST_F(MonitorResponseWaitTest, AnswersWhenThePrintersEchoEndsTheAnswerNotOnAPartOfIt)
{
    post(AwaitResponseRequest{kWait, 2000});
    m_printer.sendToSession("@PJL INFO ID\r\nVarnel C2");
    EXPECT_FALSE(nextReply()) << "half a block";
    m_printer.sendToSession("10\r\n\f");
    EXPECT_FALSE(nextReply()) << "a whole block, but the job's echo is still owed";
    m_printer.releaseEchoes();
    const std::optional<Reply> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->request, kWait);
    EXPECT_EQ(reply->code, VNSRM_OK);
    EXPECT_EQ(m_clock.now(), 0ms) << "woken by the answer, not by a time-out";
    EXPECT_EQ(answerText().data, kBlock);
}

// With a 1000 ms deadline, nothing has come at 900 ms and NO_ANSWER comes at 1100 ms. A block and
// echo that arrive afterwards are kept, and a later wait returns them without moving the clock.
TEST_F(MonitorResponseWaitTest, NothingInTimeIsNoAnswerAtTheDeadline)
{
    post(AwaitResponseRequest{kWait, 1000});
    advance(900ms);
    EXPECT_FALSE(nextReply());
    advance(200ms);
    const std::optional<Reply> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, VNSRM_NO_ANSWER);
    // The answer that comes later is still there for the next ask.
    m_printer.sendToSession(kBlock);
    m_printer.releaseEchoes();
    EXPECT_EQ(call(AwaitResponseRequest{kWait, 1000}).code, VNSRM_OK);
    EXPECT_EQ(answerText().data, kBlock);
}

// The block arrives but its echo never does. At 2900 ms there is still no reply; at 3100 ms the
// monitor accepts the block, even though the 5000 ms deadline has not been reached.
TEST_F(MonitorResponseWaitTest, BlocksWithoutTheEchoAreTakenOnceTheEchoIsOverdue)
{
    post(AwaitResponseRequest{kWait, 5000});
    m_printer.sendToSession(kBlock);
    advance(2900ms);
    EXPECT_FALSE(nextReply()) << "the echo may still come";
    advance(200ms);
    const std::optional<Reply> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, VNSRM_OK) << "the monitor's 3 s reply limit passed";
    EXPECT_EQ(answerText().data, kBlock);
}

// The printer ends the session; the wait fails at once, with the clock still at 0 ms.
TEST_F(MonitorResponseWaitTest, TheSessionEndingEndsTheWaitAsAFailure)
{
    post(AwaitResponseRequest{kWait, 5000});
    m_printer.closeSession();
    const std::optional<Reply> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, VNSRM_FAILURE);
    EXPECT_EQ(m_clock.now(), 0ms);
}

// Ends the session with the END key first, so the wait has nothing to wait on.
TEST_F(MonitorResponseWaitTest, WithoutASessionTheWaitFailsAtOnce)
{
    ASSERT_EQ(call(SetDirectRequest{4, VNSRM_KEY_END, {}}).code, VNSRM_OK);
    EXPECT_EQ(call(AwaitResponseRequest{kWait, 5000}).code, VNSRM_FAILURE);
    EXPECT_EQ(m_clock.now(), 0ms);
}

// Reopens the client and checks that the open reply's data lists the wait feature.
TEST_F(MonitorTest, TheOpenReplyNamesTheWaitForAnAnswer)
{
    Reply opened;
    connectClient(3, &opened);
    EXPECT_TRUE(namesFeature(opened.data, kFeatureAwaitResponse)) << opened.data;
}

// An answer with a good version line whose status words cannot be read.
struct UnusableAnswer
{
    // Readable case name; caseName turns it into the test's name.
    const char *what;
    // The inquiry body the printer sends in place of the default one.
    const char *body;
};

const UnusableAnswer kUnusableAnswers[] = {
    {"no CurrentStatus line", "IWASTATUSVERSION=1\r\nFWStatus=04100000"},
    {"CurrentStatus not hexadecimal",
     "IWASTATUSVERSION=1\r\nCurrentStatus=0000000000000000010000000000000000000000000000ZZ"},
    {"CurrentStatus an odd number of digits",
     "IWASTATUSVERSION=1\r\nCurrentStatus=00000000000000000100000000000000000000000000000"},
    {"CurrentStatus 20 bytes", "IWASTATUSVERSION=1\r\nCurrentStatus="
                               "0000000000000000010000000000000000000000"},
    {"CurrentStatus 28 bytes", "IWASTATUSVERSION=1\r\nCurrentStatus="
                               "00000000000000000100000000000000000000000000000000000000"},
    {"CurrentStatus empty", "IWASTATUSVERSION=1\r\nCurrentStatus=\r\nFWStatus=04100000"},
    {"CurrentStatus with spaces",
     "IWASTATUSVERSION=1\r\nCurrentStatus= 000000000000000001000000000000000000000000000000"},
    {"no version line", "CurrentStatus=000000000000000001000000000000000000000000000000"},
};

// Shared check for both parameterised suites; GetParam gives one kUnusableAnswers entry.
class UnusableAnswerCheck : public MonitorTest, public ::testing::WithParamInterface<UnusableAnswer>
{
protected:
    // After an unusable answer, status 1 must carry both the answer-unusable bit and the
    // unavailable bit, without acquiring. Words 0 and 2 must be zero and FWStatus must read
    // unknown.
    void expectUnknown()
    {
        const std::uint32_t s1 = statusWord(1);
        EXPECT_NE(s1 & st::status1::kNoInformation2, 0u) << "the answer-unusable bit";
        EXPECT_NE(s1 & st::status1::kStatusUnavailable, 0u) << "the state is unknown";
        EXPECT_EQ(s1 & st::status1::kAcquiring, 0u) << "no longer before the first poll";
        EXPECT_EQ(statusWord(0), 0u);
        EXPECT_EQ(statusWord(2), 0u) << "not the last status read";
        const Reply fw = call(GetRequest{3, "FWStatus", false});
        EXPECT_EQ(fw.data, st::encodeWord(st::fw::kUnknown).toStdString());
    }
};

// The printer answers unusably from the monitor's first poll on.
class MonitorUnusableFirstAnswerTest : public UnusableAnswerCheck
{
protected:
    // Set in the constructor, so the bad body is already in place when SetUp starts the monitor
    // and its first poll.
    MonitorUnusableFirstAnswerTest() { m_printer.body = GetParam().body; }
};

TEST_P(MonitorUnusableFirstAnswerTest, TheStateIsUnknownNotBeforeTheFirstPoll)
{
    pump();
    ASSERT_EQ(m_printer.inquiries, 1);
    expectUnknown();
}

using MonitorUnusableAnswerTest = UnusableAnswerCheck;

// A good poll at 0 ms, the bad body at the 5000 ms poll, then the good body again at the 10000 ms
// poll; at 10100 ms status 1 is clear and word 2 is ready.
TEST_P(MonitorUnusableAnswerTest, AfterAGoodAnswerTheOldStateIsDropped)
{
    pump();
    ASSERT_EQ(statusWord(2), st::status2::kReady);
    m_printer.body = GetParam().body;
    advance(5100ms);
    ASSERT_EQ(m_printer.inquiries, 2);
    expectUnknown();
    // A usable answer again brings the state back.
    m_printer.body.clear();
    advance(5000ms);
    EXPECT_EQ(statusWord(1), 0u);
    EXPECT_EQ(statusWord(2), st::status2::kReady);
}

// Keeps only letters and digits, since gtest names allow no spaces; for example "no CurrentStatus
// line" gives "noCurrentStatusline".
std::string caseName(const ::testing::TestParamInfo<UnusableAnswer> &param)
{
    std::string name;
    for (const char *c = param.param.what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// The same table runs once for a bad first answer and once for a bad answer that follows a good
// one.
INSTANTIATE_TEST_SUITE_P(Malformations, MonitorUnusableFirstAnswerTest,
                         ::testing::ValuesIn(kUnusableAnswers), caseName);
INSTANTIATE_TEST_SUITE_P(Malformations, MonitorUnusableAnswerTest,
                         ::testing::ValuesIn(kUnusableAnswers), caseName);

// ---- A PJL printer of another maker ------------------------------------------------------------

std::string block(const std::string &echo, const std::string &body)
{
    // For example, block("@PJL INFO ID", "\"X\"") gives "@PJL INFO ID\r\n\"X\"\r\n\f".
    return echo + "\r\n" + body + "\r\n\f";
}

// For example, statusBody(10001, "Ready") gives "CODE=10001\r\nDISPLAY=\"Ready\"\r\nONLINE=TRUE".
std::string statusBody(int code, const char *display, bool online = true)
{
    return "CODE=" + std::to_string(code) + "\r\nDISPLAY=\"" + display +
           "\"\r\nONLINE=" + (online ? "TRUE" : "FALSE");
}

// A printer of another maker. The vendor inquiry gets vendorAnswer, and other requests get
// standard blocks built from code, display, online, config and interleaved. Tests change those
// members between polls to set the next state.
class MonitorStandardPjlTest : public MonitorTest
{
protected:
    MonitorStandardPjlTest()
    {
        // Records every complete request, so tests can check what the monitor sent and in which
        // order.
        m_printer.answerFor = [this](const std::string &request) {
            requests.push_back(request);
            if (request.find("INFO IWASTATUS") != std::string::npos)
                return vendorAnswer;
            std::string answer;
            // The device report is added only when the request turns unsolicited device reports
            // on.
            if (request.find("USTATUS DEVICE=ON") != std::string::npos)
                answer += block("@PJL USTATUS DEVICE", statusBody(10001, "Ready"));
            answer += block("@PJL INFO ID", "\"Acme LaserJet 9\"");
            answer += block("@PJL INFO CONFIG", config);
            answer += block("@PJL INFO STATUS", statusBody(code, display.c_str(), online));
            // interleaved comes after the status block but still before serve's closing echo.
            return answer + interleaved;
        };
    }
    std::string item(const char *name) { return call(GetRequest{4, name, false}).data; }

    std::vector<std::string> requests;
    // A body of "?" that carries no usable status.
    std::string vendorAnswer = block("@PJL INFO IWASTATUS", "?");
    // Two input trays (multi-purpose and paper cassette), duplex, and 268435456 bytes of memory,
    // which the test reads back as 256.
    std::string config = "IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n"
                         "OUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\nDUPLEX\r\n"
                         "MEMORY=268435456\r\nDISPLAY LINES=2";
    int code = 10001;
    std::string display = "Ready";
    bool online = true;
    std::string interleaved; // a device report after the status answer
};

TEST_F(MonitorStandardPjlTest, IdentityConfigurationAndStateComeFromTheStandardCommands)
{
    pump();
    // requests[0] is the vendor inquiry; requests[1] must carry the four standard commands in this
    // order.
    ASSERT_GE(requests.size(), 2u) << "the vendor inquiry, then the standard one";
    EXPECT_NE(requests[1].find("@PJL USTATUS DEVICE=ON\r\n@PJL INFO ID\r\n@PJL INFO CONFIG\r\n"
                               "@PJL INFO STATUS\r\n"),
              std::string::npos);
    EXPECT_EQ(statusWord(2), st::status2::kReady);
    EXPECT_EQ(statusWord(1), 0u) << "its state, not \"not supported\"";
    const std::uint32_t ext =
        st::decodeWord(QByteArray::fromStdString(item("PrinterExtStatus"))).value_or(0);
    EXPECT_EQ(ext, st::extstatus::kComplete | st::extstatus::kStandardPjl);
    EXPECT_EQ(st::decodeUtf16Field(QByteArray::fromStdString(item("PrinterModelName"))),
              QStringLiteral("Acme LaserJet 9"));
    EXPECT_EQ(st::decodeWord(QByteArray::fromStdString(item("PrinterMemory"))), 256u);
    const auto bins = st::decodeBinConfig(QByteArray::fromStdString(item("PrinterBinConfig")));
    ASSERT_TRUE(bins);
    ASSERT_EQ(bins->size(), 2);
    EXPECT_EQ((*bins)[0].source, 1);
    EXPECT_EQ((*bins)[0].state, st::binstate::kStandardTray);
    EXPECT_EQ((*bins)[1].source, 2);
    EXPECT_EQ((*bins)[1].state, st::binstate::kOptionalFeeder);
    EXPECT_EQ((*bins)[1].paperStatus, st::paperstatus::kUnknown);
    const auto options = st::decodeOptConfig(QByteArray::fromStdString(item("PrinterOptConfig")));
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, (QList<st::OptEntry>{{st::option::kDuplex, 1}}));
    // Four bytes of 0xFF: every toner level unknown.
    EXPECT_EQ(item("TonerRemain"), std::string(4, '\xFF')) << "levels unknown";
    EXPECT_EQ(st::decodeUtf16Field(QByteArray::fromStdString(item("PrinterDisplay"))),
              QStringLiteral("Ready"));
}

TEST_F(MonitorStandardPjlTest, AnUnansweredVendorInquiryAlsoMeansStandardPjl)
{
    // An empty vendorAnswer leaves nothing between the echoes, and the monitor still falls back to
    // standard PJL.
    vendorAnswer.clear(); // nothing between the echoes
    pump();
    EXPECT_EQ(statusWord(2), st::status2::kReady);
    EXPECT_EQ(statusWord(1), 0u);
}

// The stale cover-open blocks stay set, so they precede the opening echo of every poll. An
// interleaved jam report then overrides the ready status answer, and later polls bring cover open
// (10100 ms) and offline (15100 ms).
TEST_F(MonitorStandardPjlTest, StaleAnswersAreDroppedAndTheLatestReportWins)
{
    // Before the echo: a cover-open answer left from an earlier exchange.
    m_printer.stale = block("@PJL INFO STATUS", statusBody(40021, "Close Cover")) +
                      block("@PJL USTATUS DEVICE", statusBody(40021, "Close Cover"));
    pump();
    EXPECT_EQ(statusWord(2), st::status2::kReady) << "the stale answer is not taken";
    EXPECT_EQ(st::decodeWord(QByteArray::fromStdString(item("ErrCoverOpen"))), 0u);

    // A device report that came after the status answer is the newer state.
    interleaved = block("@PJL USTATUS DEVICE", statusBody(40022, "Paper Jam"));
    advance(5100ms);
    EXPECT_EQ(statusWord(2), st::status2::kPaperJam);
    EXPECT_EQ(st::decodeWord(QByteArray::fromStdString(item("ErrPaperJam"))), st::jam::kUnknown);
    EXPECT_EQ(st::decodeWord(QByteArray::fromStdString(item("FWStatus"))), st::fw::kErrorPaperJam);

    interleaved.clear();
    code = 40021;
    display = "Close Cover";
    advance(5000ms);
    EXPECT_EQ(statusWord(2), st::status2::kCoverOpen);
    EXPECT_EQ(st::decodeWord(QByteArray::fromStdString(item("ErrCoverOpen"))), st::cover::kUnknown);
    EXPECT_EQ(st::decodeUtf16Field(QByteArray::fromStdString(item("PrinterDisplay"))),
              QStringLiteral("Close Cover"));

    code = 10001;
    online = false;
    advance(5000ms);
    EXPECT_EQ(statusWord(2), st::status2::kOffline);
}

} // namespace
} // namespace vn::monitor
