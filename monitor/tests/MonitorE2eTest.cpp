// End to end: a real vnprintersim, the vnstatmon that libvnsrm starts, and the library's C
// interface as the Tool Box and the status window call it.

#include "monitor/tests/E2eSupport.h"
#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vn::test {
namespace {

using namespace std::chrono_literals;
namespace st = vn::status;

constexpr const char16_t *kPrinter = MonitorWorld::kPrinter;

// The printer channel's keys carry the number 1 in place of a pointer.
const void *const kFlag = reinterpret_cast<const void *>(std::uintptr_t(1));

// Opens a relay session on the printer channel. The value is the flag pointer and its size is 4
// bytes, while the key picks the kind of start. Most tests use the default key, and one test
// passes the _MC key instead.
std::int32_t start(VNSRM_HANDLE h, const char16_t *key = u"ToolBoxUstatusStart_Send")
{
    return SetPrinterStatusDirectW(h, key, kFlag, 4);
}

// Ends the session that start opened, with the same flag and size under the end key. Tests call it
// after each session so that the next client can take the channel.
std::int32_t end(VNSRM_HANDLE h)
{
    return SetPrinterStatusDirectW(h, u"ToolBoxUstatusEnd", kFlag, 4);
}

std::int32_t sendText(VNSRM_HANDLE h, const char16_t *key, const std::u16string &text)
{
    // The size counts the terminating zero at 2 bytes per code unit, so "@PJL\r\n", with 6
    // characters, goes out as (6 + 1) * 2 = 14 bytes.
    return SetPrinterStatusDirectW(h, key, text.c_str(),
                                   static_cast<std::uint32_t>((text.size() + 1) * 2));
}

std::int32_t getResponse(VNSRM_HANDLE h)
{
    // Asks whether an answer is waiting. The 22 bytes are the 11 characters of the text, with no
    // terminator. The tests expect OK when an answer is in, NO_ANSWER when none is, and FAILURE or
    // LINK_LOST once the session has ended or died.
    return SetPrinterStatusDirectW(h, u"ToolBoxUstatusRead", u"GetResponse", 22);
}

// Fetches the relay answer in two calls: a sizing call with no buffer, then a read into a buffer
// of exactly that size. *result holds the code of the last call made, so a caller can tell "no
// answer" apart from an empty answer.
std::string answer(VNSRM_HANDLE h, std::int32_t *result)
{
    std::uint32_t size = 0;
    *result = GetPrinterStatusA(h, "TBValue", nullptr, 0, &size);
    // Any other code from the sizing call, such as NO_ANSWER before a session, ends here with an
    // empty string and leaves that code in *result.
    if (*result != VNSRM_BUFFER_TOO_SMALL)
        return {};
    std::string text(size, '\0');
    *result = GetPrinterStatusA(h, "TBValue", text.data(), size, &size);
    // Keeps only the byte count that the second call reports.
    text.resize(size);
    // The answer comes without a terminating zero, so no NUL may appear anywhere in the counted
    // bytes.
    EXPECT_EQ(text.find('\0'), std::string::npos) << "the answer is text, not terminated";
    return text;
}

// The callers' busy rule: up to seven tries, 1,000 ms apart; a final -38 or -19 is "busy".
enum class Outcome
{
    // Some try returned OK.
    Done,
    // The seventh try still returned VNSRM_BUSY or VNSRM_BUSY_PRINTING.
    Busy,
    // The seventh try returned any other error, for example VNSRM_LINK_LOST.
    Failed
};
// Calls attempt until it returns OK, at most seven times, and sleeps 1000 ms on the given clock
// between tries, recording each code in *codes. With a VirtualClock the six sleeps are recorded
// instead of waited, so a test can check their number and length without spending six seconds.
Outcome busyRule(const std::function<std::int32_t()> &attempt, Clock &clock,
                 std::vector<std::int32_t> *codes)
{
    // i runs from 0 to 6: seven tries and six sleeps, because the seventh try returns before it
    // would sleep.
    for (int i = 0; i <= 6; ++i) {
        const std::int32_t code = attempt();
        codes->push_back(code);
        if (code == VNSRM_OK)
            return Outcome::Done;
        // Only the last code decides between busy and failed; an earlier error of any kind just
        // leads to another try.
        if (i == 6)
            return code == VNSRM_BUSY || code == VNSRM_BUSY_PRINTING ? Outcome::Busy
                                                                     : Outcome::Failed;
        clock.sleep(1000ms);
    }
    return Outcome::Failed;
}

// Start as a caller does, riding out a poll that happens to hold the channel.
std::int32_t startPatiently(VNSRM_HANDLE h)
{
    std::int32_t code = VNSRM_FAILURE;
    // Repeats start for as long as it reports BUSY, for up to 5 s; any other code ends the wait.
    // On a timeout the last code, still BUSY, is returned, so callers that assert OK fail instead
    // of hanging.
    waitUntil(
        [&] {
            code = start(h);
            return code != VNSRM_BUSY;
        },
        5s);
    return code;
}

// The relay request used in several tests; the answers they check begin with the "@PJL INFO ID"
// line it carries.
const std::u16string kInfoId = u"\x1b%-12345X@PJL INFO ID\r\n\x1b%-12345X";

// Each test builds its own MonitorWorld with a poll interval of its choosing. It opens managers
// through openManager so that TearDown can close them, and reads items through the helpers below.
class MonitorE2eTest : public ::testing::Test
{
protected:
    // Must run before any other helper, since they all go through world. An ASSERT inside this
    // void helper only returns from the helper, so a failed setUp reports the error but does not
    // by itself stop the calling test.
    void startWorld(int pollMs, QByteArray scenario = {})
    {
        world = std::make_unique<MonitorWorld>(pollMs, std::move(scenario));
        QString error;
        ASSERT_TRUE(world->setUp(&error)) << error.toStdString();
    }
    // Closes each handle still listed before the world is destroyed. A test that closes a handle
    // itself clears the list, so no handle is closed twice.
    void TearDown() override
    {
        for (VNSRM_HANDLE h : handles)
            CloseManager(h);
        world.reset();
    }
    VNSRM_HANDLE openManager(std::uint32_t mode)
    {
        // A null handle is not recorded; the calling test's own assertion reports it together with
        // lastError().
        VNSRM_HANDLE h = open(kPrinter, mode);
        if (h)
            handles.push_back(h);
        return h;
    }
    // Reads PrinterExtStatus again and again for up to 15 s, until every kComplete bit is set in
    // its first word. Tests wait for this before they trust status values read from the printer.
    bool waitComplete(VNSRM_HANDLE h)
    {
        return waitUntil(
            [&] {
                return (word(read(h, u"PrinterExtStatus"), 0) & st::extstatus::kComplete) ==
                       st::extstatus::kComplete;
            },
            15s);
    }
    // Returns one word of CurrentStatus by index. The tests read words 0, 1 and 2: st::status1
    // bits in word 1 and st::status2 bits in word 2.
    std::uint32_t status(VNSRM_HANDLE h, int index)
    {
        return word(read(h, u"CurrentStatus"), index);
    }

    std::unique_ptr<MonitorWorld> world;
    std::vector<VNSRM_HANDLE> handles;
};

TEST_F(MonitorE2eTest, OpensOnlyMonitoredPrinters)
{
    startWorld(500);
    // Opening the monitored printer is what starts the monitor, so the pid is checked only after
    // this open.
    ASSERT_NE(openManager(VNSRM_MODE_STATUS_WINDOW), nullptr) << lastError();
    EXPECT_GT(world->monitorPid(), 0) << "the library started the monitor";
    VNSRM_HANDLE other = nullptr;
    // A name the world does not monitor fails, leaves the handle null and puts the printer's name
    // in the error text.
    EXPECT_EQ(OpenManagerExW(u"Other Printer", 0, 3, &other), VNSRM_FAILURE);
    EXPECT_EQ(other, nullptr);
    EXPECT_NE(lastError().find("Other Printer"), std::string::npos) << lastError();
}

TEST_F(MonitorE2eTest, ReadsReportTheSizeTheyNeed)
{
    startWorld(500);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    std::uint32_t size = 0;
    // A sizing call reports 24 bytes for CurrentStatus, and a too-small buffer for Port reports
    // 516. A buffer of exactly 24 bytes then succeeds, and an unknown item fails outright instead
    // of reporting a size.
    EXPECT_EQ(GetPrinterStatusW(h, u"CurrentStatus", nullptr, 0, &size), VNSRM_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 24u);
    char small[8] = {};
    EXPECT_EQ(GetPrinterStatusA(h, "Port", small, sizeof small, &size), VNSRM_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 516u);
    char exact[24] = {};
    EXPECT_EQ(GetPrinterStatusW(h, u"CurrentStatus", exact, sizeof exact, &size), VNSRM_OK);
    EXPECT_EQ(GetPrinterStatusW(h, u"NoSuchItem", nullptr, 0, &size), VNSRM_FAILURE);
    EXPECT_EQ(CloseManager(h), VNSRM_OK);
    // Clearing the list keeps TearDown from closing this handle a second time.
    handles.clear();
    EXPECT_EQ(GetPrinterStatusW(h, u"CurrentStatus", exact, sizeof exact, &size), VNSRM_FAILURE)
        << "a closed handle is refused";
}

TEST_F(MonitorE2eTest, RegistryWritesStayInTheMakersBranch)
{
    startWorld(500);
    const char command[] = "/LP:\"Varnel CL500 Test\"";
    // sizeof command includes the terminating zero; the value read back through RegistryKey equals
    // the text without it, which proves the write landed.
    EXPECT_EQ(RegSetValueHKLM("SOFTWARE\\Varnel\\Reorder\\ServiceTag", "ABC123", 1, command,
                              sizeof command),
              VNSRM_OK)
        << lastError();
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::LocalMachine,
                                  QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"),
                                  RegistryKey::Access::Read, key));
    QString value;
    ASSERT_TRUE(key.readString(QStringLiteral("ABC123"), value));
    EXPECT_EQ(value, QString::fromLatin1(command));
    const std::uint32_t number = 7;
    EXPECT_EQ(RegSetValueHKLM("SOFTWARE\\Varnel\\Status Monitor", "N", 4, &number, 4), VNSRM_OK);
    // A sibling key that only shares the prefix text is refused, and so is a path outside
    // SOFTWARE.
    EXPECT_EQ(RegSetValueHKLM("SOFTWARE\\VarnelOther", "x", 1, "y", 2), VNSRM_FAILURE);
    EXPECT_EQ(RegSetValueHKLM("SYSTEM\\CurrentControlSet", "x", 1, "y", 2), VNSRM_FAILURE);
    // The branch is allowed, but type 4 with 2 bytes is refused, while the type 4 write above with
    // 4 bytes was accepted.
    EXPECT_EQ(RegSetValueHKLM("SOFTWARE\\Varnel\\X", "x", 4, &number, 2), VNSRM_FAILURE);
}

TEST_F(MonitorE2eTest, ItemFollowsAScenarioChangeWithinOnePoll)
{
    const int pollMs = 1500;
    startWorld(pollMs);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    // The cover must start closed, so that the bit seen later comes from the change.
    ASSERT_EQ(status(h, 2) & st::status2::kCoverOpen, 0u);
    EXPECT_NE(word(read(h, u"FWStatus"), 0), 0u);

    // control sends a scenario command to the simulated printer, and the timer starts as soon as
    // it returns. With a 1500 ms poll the bound below is 2500 ms.
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kCoverOpen) != 0; }, 10s));
    const auto seen = std::chrono::steady_clock::now() - changed;
    // The next poll sees it: one interval, plus the time the poll itself takes (with room for a
    // busy machine, but less than a second interval).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(seen).count(), pollMs + 1000);
    EXPECT_NE(word(read(h, u"ErrCoverOpen"), 0) & st::cover::kFront, 0u);
}

TEST_F(MonitorE2eTest, SubscriberGetsOneMessagePerChange)
{
    const int pollMs = 300;
    startWorld(pollMs);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    MessageSink sink;
    const VnsrmWindow window = sink.srmWindow();
    const std::uint32_t messages[] = {1038, 1041};
    std::uint32_t id = 0;
    // The 2 is the number of items. Messages pair with the items in order, so TonerRemain posts
    // 1038 and ErrCoverOpen posts 1041. The id returned comes back as wParam.
    ASSERT_EQ(SetNotificationMsgExW(h, 2, u"TonerRemain;ErrCoverOpen", &window, messages, &id),
              VNSRM_OK)
        << lastError();
    ASSERT_NE(id, 0u);

    // Polls that find nothing new post nothing.
    waitUntil([] { return false; }, std::chrono::milliseconds(3 * pollMs));
    EXPECT_TRUE(sink.messages().empty());

    ASSERT_TRUE(world->printer().control(QStringLiteral("toner black 4")));
    ASSERT_TRUE(waitUntil([&] { return sink.count(1038) >= 1; }, 5s));
    // Four more poll intervals after the first message, so that a repeated post would be counted.
    waitUntil([] { return false; }, std::chrono::milliseconds(4 * pollMs));
    EXPECT_EQ(sink.count(1038), 1);
    EXPECT_EQ(sink.count(1041), 0);
    ASSERT_FALSE(sink.messages().empty());
    EXPECT_EQ(sink.messages().front().wParam, id);
    // lParam is 0 for the toner message and 1 for the cover message, the positions of the items in
    // the subscribed list.
    EXPECT_EQ(sink.messages().front().lParam, 0);
    // Byte 3 of TonerRemain holds the level set by "toner black 4".
    EXPECT_EQ(static_cast<std::uint8_t>(read(h, u"TonerRemain").at(3)), 4);

    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    ASSERT_TRUE(waitUntil([&] { return sink.count(1041) >= 1; }, 5s));
    waitUntil([] { return false; }, std::chrono::milliseconds(4 * pollMs));
    EXPECT_EQ(sink.count(1041), 1);
    EXPECT_EQ(sink.messages().back().lParam, 1);

    // Stopped: later changes post nothing.
    ASSERT_EQ(KillNotificationMsg(h, id), VNSRM_OK);
    // Clearing the sink first means any message seen after this point was posted after
    // KillNotificationMsg.
    sink.clear();
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover close")));
    waitUntil([] { return false; }, std::chrono::milliseconds(4 * pollMs));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(MonitorE2eTest, RefreshSignalsTheEventWhenFresh)
{
    // The interval is 600000 ms, ten minutes.
    startWorld(600000); // no periodic poll during the test: only the refresh can see the change
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    waitUntil([] { return false; }, 500ms);
    // With no poll in 500 ms, the stored status must still show the cover closed.
    ASSERT_EQ(status(h, 2) & st::status2::kCoverOpen, 0u);

    NamedEvent event;
    // A manual-reset event that starts unsignalled. Once signalled it stays so until it is reset
    // further down.
    ASSERT_TRUE(
        event.create(QStringLiteral("VNTEST:RefreshDone"), NamedEvent::Reset::Manual, false));
    const std::u16string items =
        u"CurrentStatus;PrinterDisplay;ServiceTag;DisplayLang;PrinterBinConfig";
    std::uint32_t id = 0;
    // The byte size counts the items text with its terminating zero, at 2 bytes per code unit.
    ASSERT_EQ(SetReqPrinterStatusEventW(h, u"RefreshStatus", items.c_str(),
                                        std::uint32_t((items.size() + 1) * 2),
                                        u"VNTEST:RefreshDone", &id),
              VNSRM_OK)
        << lastError();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(event.wait(10000ms), WaitResult::Signaled);
    EXPECT_NE(status(h, 2) & st::status2::kCoverOpen, 0u) << "fresh when signalled";
    std::int32_t outcome = 99;
    // ResSetPrinterStatus returns the request's outcome, 0 here, and releases the id, so a second
    // call with the same id fails.
    EXPECT_EQ(ResSetPrinterStatus(h, id, &outcome), VNSRM_OK);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(ResSetPrinterStatus(h, id, &outcome), VNSRM_FAILURE) << "released once";

    // The window form posts 1125 with the request id.
    MessageSink sink;
    const VnsrmWindow window = sink.srmWindow();
    ASSERT_EQ(
        SetReqPrinterStatusMsgW(h, u"RefreshStatus", u"CurrentStatus", 28, &window, 1125, &id),
        VNSRM_OK);
    ASSERT_TRUE(waitUntil([&] { return sink.count(1125) == 1; }, 10s));
    EXPECT_EQ(sink.messages().front().wParam, id);
    EXPECT_EQ(ResSetPrinterStatus(h, id, &outcome), VNSRM_OK);

    // Refused while another client's relay session holds the channel: signalled at once.
    VNSRM_HANDLE owner = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_EQ(startPatiently(owner), VNSRM_OK);
    // Without this reset the event would still be signalled from the first refresh, and the wait
    // below would pass without a new signal.
    ASSERT_TRUE(event.reset());
    // While another handle holds a session the request is refused with BUSY and no id. The event
    // is still signalled at once, so a waiter does not hang.
    EXPECT_EQ(SetReqPrinterStatusEventW(h, u"RefreshStatus", u"CurrentStatus", 28,
                                        u"VNTEST:RefreshDone", &id),
              VNSRM_BUSY);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(event.wait(2000ms), WaitResult::Signaled);
    EXPECT_EQ(end(owner), VNSRM_OK);
}

TEST_F(MonitorE2eTest, RelaySessionReturnsThePrintersAnswer)
{
    startWorld(600000);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    std::int32_t result = 0;
    // Before any session the answer is empty and its code is NO_ANSWER.
    EXPECT_TRUE(answer(h, &result).empty());
    EXPECT_EQ(result, VNSRM_NO_ANSWER) << "no answer before a session";

    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);
    // The send returns before the printer answers, so getResponse is asked again until it reports
    // OK.
    ASSERT_TRUE(waitUntil([&] { return getResponse(h) == VNSRM_OK; }, 5s));
    const std::string text = answer(h, &result);
    ASSERT_EQ(result, VNSRM_OK);
    // rfind at position 0 tests for a prefix: the answer starts with the command line echoed back.
    EXPECT_EQ(text.rfind("@PJL INFO ID\r\n", 0), 0u) << text;
    EXPECT_NE(text.find('\f'), std::string::npos);
    EXPECT_EQ(text.find("ECHO"), std::string::npos) << "the monitor's own echoes stay hidden";
    // Taking the answer consumes it.
    EXPECT_EQ(getResponse(h), VNSRM_NO_ANSWER) << "nothing new after the answer was taken";
    EXPECT_EQ(end(h), VNSRM_OK);
    EXPECT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_FAILURE) << "no session now";
}

TEST_F(MonitorE2eTest, WaitingForTheAnswerEndsWhenItIsIn)
{
    startWorld(600000);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    // The printer is set to answer 300 ms late. The 250 ms floor below leaves 50 ms of slack, and
    // the 4000 ms ceiling is half of the 8000 ms given.
    ASSERT_TRUE(world->printer().control(QStringLiteral("timing answer 300")));
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);

    using Steady = std::chrono::steady_clock;
    const auto asked = Steady::now();
    EXPECT_EQ(WaitForResponse(h, 8000), VNSRM_OK) << lastError();
    const auto took = Steady::now() - asked;
    EXPECT_GE(took, 250ms) << "not before the printer answered";
    EXPECT_LT(took, 4000ms) << "woken by the answer, long before the time given";
    std::int32_t result = 0;
    const std::string text = answer(h, &result);
    ASSERT_EQ(result, VNSRM_OK);
    EXPECT_EQ(text.rfind("@PJL INFO ID\r\n", 0), 0u) << text;

    // Nothing more comes: the whole time given, then "nothing yet".
    const auto again = Steady::now();
    // With nothing pending the call uses its whole 500 ms; the 450 ms floor allows for timer
    // slack.
    EXPECT_EQ(WaitForResponse(h, 500), VNSRM_NO_ANSWER);
    EXPECT_GE(Steady::now() - again, 450ms);
    EXPECT_EQ(end(h), VNSRM_OK);
    // After end there is no session, so the call returns FAILURE instead of NO_ANSWER.
    EXPECT_EQ(WaitForResponse(h, 500), VNSRM_FAILURE) << "no session now";
}

TEST_F(MonitorE2eTest, UnsolicitedReportsDuringASessionReachTheAnswer)
{
    startWorld(600000);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    ASSERT_TRUE(world->printer().control(QStringLiteral("timing diag 200")));
    // This test opens the session with the _MC start key instead of the default.
    ASSERT_EQ(start(h, u"ToolBoxUstatusStart_MC"), VNSRM_OK) << lastError();
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead",
                       u"\x1b%-12345X@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n\x1b%-12345X"),
              VNSRM_OK);
    // The engine check reports on its own, long after its command was answered.
    std::string collected;
    // Each OK from getResponse yields a new piece, which is appended until the unsolicited IWADIAG
    // line turns up or 15 s pass.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::int32_t result = 0;
            if (getResponse(h) == VNSRM_OK)
                collected += answer(h, &result);
            return collected.find("@PJL USTATUS IWADIAG") != std::string::npos;
        },
        15s))
        << collected;
    // The collected text starts with the echoed command, so the report arrived after the command's
    // own answer.
    EXPECT_EQ(collected.rfind("@PJL IWAIOTCHECK", 0), 0u) << collected;
    EXPECT_EQ(end(h), VNSRM_OK);
}

TEST_F(MonitorE2eTest, StandardPjlPrinterIsReadFromItsStatusCode)
{
    // The scenario turns off the vendor status inquiry, so the monitor reads the printer through
    // standard PJL status.
    startWorld(300, R"({"device": {"vendorStatusInquiry": false}})");
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    EXPECT_NE(status(h, 2) & st::status2::kReady, 0u);
    // Word 1 must not report "not supported": the printer's state is known.
    EXPECT_EQ(status(h, 1) & st::status1::kNotSupported, 0u) << "its state, not \"not supported\"";
    EXPECT_NE(word(read(h, u"PrinterExtStatus"), 0) & st::extstatus::kStandardPjl, 0u);
    EXPECT_EQ(word(read(h, u"FWStatus"), 0), st::fw::kReady);
    // Read with the standard inquiry: the vendor items stay empty.
    EXPECT_EQ(word(read(h, u"ServiceTag"), 0), 0u);
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kCoverOpen) != 0; }, 5s));
    EXPECT_EQ(word(read(h, u"FWStatus"), 0), st::fw::kErrorCoverOpen);
}

TEST_F(MonitorE2eTest, GenericPjlPrinterIsReadThroughStaleAnswersAndInterleavedReports)
{
    startWorld(300, R"({"device": {"generic": true},
        "faults": {"staleReplies": true, "interleaveDeviceStatus": true}})");
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    // The wait needs the whole word to equal these two bits, not merely to have the complete bits
    // set.
    const std::uint32_t standardComplete = st::extstatus::kComplete | st::extstatus::kStandardPjl;
    ASSERT_TRUE(
        waitUntil([&] { return word(read(h, u"PrinterExtStatus"), 0) == standardComplete; }, 15s));
    EXPECT_EQ(status(h, 1), 0u);
    EXPECT_EQ(status(h, 2), st::status2::kReady);
    const std::vector<char> model = read(h, u"PrinterModelName");
    EXPECT_EQ(st::decodeUtf16Field(QByteArray(model.data(), qsizetype(model.size()))),
              QStringLiteral("Generic PJL Laser Printer"));
    EXPECT_EQ(word(read(h, u"PrinterMemory"), 0), 512u);

    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kCoverOpen) != 0; }, 5s));
    // This printer cannot say which cover is open, so ErrCoverOpen reads kUnknown instead of
    // kFront.
    EXPECT_EQ(word(read(h, u"ErrCoverOpen"), 0), st::cover::kUnknown);
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover close")));
    ASSERT_TRUE(waitUntil([&] { return status(h, 2) == st::status2::kReady; }, 5s));
    // Every poll now first gets an earlier answer; the open cover must not come back from it.
    bool coverAgain = false;
    // For 1500 ms, five polls at 300 ms each, the flag records any moment when the cover bit comes
    // back. The predicate always returns false, so the whole time is watched.
    waitUntil(
        [&] {
            coverAgain = coverAgain || (status(h, 2) & st::status2::kCoverOpen) != 0;
            return false;
        },
        1500ms);
    EXPECT_FALSE(coverAgain);

    // A relay session: standard queries are answered, the range's inquiries with "?", in time.
    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead",
                       u"\x1b%-12345X@PJL INFO ID\r\n@PJL INFO IWADEVICE\r\n\x1b%-12345X"),
              VNSRM_OK);
    ASSERT_TRUE(waitUntil([&] { return getResponse(h) == VNSRM_OK; }, 5s));
    std::int32_t result = 0;
    const std::string text = answer(h, &result);
    // The standard query is answered with the model name in quotes, and each answer block ends
    // with a form feed.
    EXPECT_NE(text.find("@PJL INFO ID\r\n\"Generic PJL Laser Printer\"\r\n\f"), std::string::npos)
        << text;
    EXPECT_NE(text.find("@PJL INFO IWADEVICE\r\n?\r\n\f"), std::string::npos) << text;
    EXPECT_EQ(end(h), VNSRM_OK);
}

TEST_F(MonitorE2eTest, SecondSessionAndJobAreBusyUntilTheSessionEnds)
{
    startWorld(600000);
    VNSRM_HANDLE first = openManager(VNSRM_MODE_TOOL_BOX);
    VNSRM_HANDLE second = openManager(VNSRM_MODE_TOOL_BOX);
    VNSRM_HANDLE window = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_TRUE(first && second && window) << lastError();
    ASSERT_TRUE(waitComplete(first));
    ASSERT_EQ(startPatiently(first), VNSRM_OK) << lastError();

    // While first holds the session, second gets BUSY for another start, whichever start key it
    // uses, and for sends under TBValue2 in both the W and A forms.
    EXPECT_EQ(start(second, u"ToolBoxUstatusStart_MC"), VNSRM_BUSY);
    EXPECT_EQ(sendText(second, u"TBValue2", u"\x1b%-12345X@PJL ECHO X\r\n\x1b%-12345X"),
              VNSRM_BUSY);
    EXPECT_EQ(SetPrinterStatusDirectA(second, "TBValue2", "abc", 3), VNSRM_BUSY);
    // A status-window handle gets FAILURE, not BUSY, so busyRule would class it as failed.
    EXPECT_EQ(start(window), VNSRM_FAILURE) << "a status window may not take the channel";

    // Seven tries, a second apart, all busy: the caller's outcome is "busy".
    VirtualClock clock;
    std::vector<std::int32_t> codes;
    // Seven BUSY codes give Busy, with six recorded sleeps of 1000 ms each; VirtualClock makes
    // them instant.
    EXPECT_EQ(busyRule([&] { return start(second); }, clock, &codes), Outcome::Busy);
    EXPECT_EQ(codes, std::vector<std::int32_t>(7, VNSRM_BUSY));
    EXPECT_EQ(clock.sleeps(), std::vector<Milliseconds>(6, 1000ms));
    codes.clear();
    // For this second run only the number of codes is checked.
    EXPECT_EQ(busyRule([&] { return sendText(second, u"TBValue2", u"@PJL\r\n"); }, clock, &codes),
              Outcome::Busy);
    EXPECT_EQ(codes.size(), 7u);

    // The owner's session goes on meanwhile.
    ASSERT_EQ(sendText(first, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);
    ASSERT_TRUE(waitUntil([&] { return getResponse(first) == VNSRM_OK; }, 5s));
    EXPECT_EQ(end(first), VNSRM_OK);
    EXPECT_EQ(startPatiently(second), VNSRM_OK) << "free again once the session ended";
    EXPECT_EQ(end(second), VNSRM_OK);
}

TEST_F(MonitorE2eTest, ClientsSurviveAMonitorRestart)
{
    startWorld(300);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    MessageSink sink;
    const VnsrmWindow window = sink.srmWindow();
    std::uint32_t id = 0;
    ASSERT_EQ(SetNotificationMsgW(h, u"TonerRemain", &window, 1038, &id), VNSRM_OK);

    // The pid before the kill; the new monitor must have a different, nonzero pid.
    const qint64 before = world->monitorPid();
    ASSERT_GT(before, 0);
    world->killMonitor(SIGKILL);

    // The library brings a monitor back for its subscriber and restores the subscription.
    ASSERT_TRUE(
        waitUntil([&] { return world->monitorPid() != 0 && world->monitorPid() != before; }, 15s));
    ASSERT_TRUE(waitComplete(h));
    // A one-second pause after the restart. The unchanged toner level must post nothing, even
    // though the new monitor is reading it for the first time.
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(sink.count(1038), 0) << "an unchanged value is no change, restart or not";
    ASSERT_TRUE(world->printer().control(QStringLiteral("toner cyan 3")));
    ASSERT_TRUE(waitUntil([&] { return sink.count(1038) >= 1; }, 5s));
    waitUntil([] { return false; }, 1s);
    EXPECT_EQ(sink.count(1038), 1);

    // A manager that only reads reconnects on its next call.
    VNSRM_HANDLE reader = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(reader, nullptr);
    world->killMonitor(SIGKILL);
    std::int32_t result = 0;
    read(reader, u"CurrentStatus", &result);
    EXPECT_EQ(result, VNSRM_OK) << lastError();
}

TEST_F(MonitorE2eTest, MonitorKilledDuringASessionIsALostLinkNotBusy)
{
    startWorld(600000);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    const qint64 before = world->monitorPid();
    world->killMonitor(SIGKILL);

    // The session died with the monitor: every call of it says so, however often it is made,
    // and a new monitor's busy answers never stand in for it.
    VirtualClock clock;
    std::vector<std::int32_t> codes;
    // Every send returns LINK_LOST on all seven tries, so busyRule reports Failed, never Busy.
    EXPECT_EQ(busyRule([&] { return sendText(h, u"ToolBoxUstatusRead", kInfoId); }, clock, &codes),
              Outcome::Failed);
    EXPECT_EQ(codes, std::vector<std::int32_t>(7, VNSRM_LINK_LOST));
    EXPECT_EQ(getResponse(h), VNSRM_LINK_LOST) << lastError();
    EXPECT_EQ(WaitForResponse(h, 500), VNSRM_LINK_LOST) << lastError();

    // Ending it clears the way for a new session on a monitor that answers again.
    EXPECT_EQ(end(h), VNSRM_OK) << lastError();
    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);
    EXPECT_TRUE(waitUntil([&] { return getResponse(h) == VNSRM_OK; }, 5s));
    // A different pid shows that a new monitor answered this session.
    EXPECT_NE(world->monitorPid(), before);
    EXPECT_EQ(end(h), VNSRM_OK);
}

TEST_F(MonitorE2eTest, PrinterDroppingTheConnectionEndsTheSessionAndIsPolledAgain)
{
    startWorld(400);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_TOOL_BOX);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    ASSERT_EQ(startPatiently(h), VNSRM_OK) << lastError();
    // The printer is told to drop its connection, and the session's answer comes back as FAILURE.
    ASSERT_TRUE(world->printer().control(QStringLiteral("drop-next 3")));
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);
    std::int32_t code = VNSRM_NO_ANSWER;
    // Asks again until the code is anything but NO_ANSWER, for up to 8 s.
    ASSERT_TRUE(waitUntil(
        [&] {
            code = getResponse(h);
            return code != VNSRM_NO_ANSWER;
        },
        8s));
    EXPECT_EQ(code, VNSRM_FAILURE) << "the session ended with a failure";
    // The failed session still has to be ended, and ending it succeeds.
    EXPECT_EQ(end(h), VNSRM_OK);

    // Polled again: the status stays current, and a new session works.
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kCoverOpen) != 0; }, 5s));
    ASSERT_EQ(startPatiently(h), VNSRM_OK);
    ASSERT_EQ(sendText(h, u"ToolBoxUstatusRead", kInfoId), VNSRM_OK);
    ASSERT_TRUE(waitUntil([&] { return getResponse(h) == VNSRM_OK; }, 5s));
    EXPECT_EQ(end(h), VNSRM_OK);
}

TEST_F(MonitorE2eTest, UnreachablePrinterIsReportedAsNotAnswering)
{
    startWorld(300);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    // With the simulated printer stopped, words 0 and 2 clear and word 1 shows it is not
    // answering.
    world->printer().stop();
    ASSERT_TRUE(waitUntil([&] { return (status(h, 1) & st::status1::kNotAnswering) != 0; }, 5s));
    EXPECT_EQ(status(h, 0), 0u);
    EXPECT_EQ(status(h, 2), 0u);
    EXPECT_EQ(word(read(h, u"PrinterExtStatus"), 0), 7u) << "stays complete after the first read";
}

TEST_F(MonitorE2eTest, SilentPrinterIsStatusUnavailableAndStaleRepliesAreDropped)
{
    startWorld(300);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));

    // Answers later than 3 s: no status.
    ASSERT_TRUE(world->printer().control(QStringLiteral("delay 4500")));
    ASSERT_TRUE(
        waitUntil([&] { return (status(h, 1) & st::status1::kStatusUnavailable) != 0; }, 12s));
    EXPECT_EQ(status(h, 0), 0u);
    EXPECT_EQ(status(h, 2), 0u);
    ASSERT_TRUE(world->printer().control(QStringLiteral("delay 0")));
    ASSERT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kReady) != 0; }, 12s));

    // A reply left over from an earlier client, reporting a jam, comes before the answer.
    const QByteArray stale = "@PJL INFO IWASTATUS\r\nIWASTATUSVERSION=1\r\nCurrentStatus="
                             "000000000000000000000100000000000000000000000000\r\n\f";
    ASSERT_TRUE(
        world->printer().control(QStringLiteral("garbage ") + QString::fromLatin1(stale.toHex())));
    // Several polls at 300 ms, enough for the stale reply and the real answer behind it.
    waitUntil([] { return false; },
              1500ms); // several polls, the first of them with the stale reply
    EXPECT_EQ(status(h, 2) & st::status2::kPaperJam, 0u) << "the stale reply was dropped";
    EXPECT_NE(status(h, 2) & st::status2::kReady, 0u);
}

TEST_F(MonitorE2eTest, PeriodicPollsWaitWhileAClientHoldsThePollingMutex)
{
    startWorld(300);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    ASSERT_TRUE(waitComplete(h));
    NamedMutex mutex;
    // The named polling mutex that the monitor's periodic polls take.
    ASSERT_TRUE(mutex.create(QStringLiteral("VNPSP:PollingMutex")));
    // tryLock with no wait is repeated for up to 5 s, since a poll in progress may hold the mutex.
    ASSERT_TRUE(waitUntil([&] { return mutex.tryLock(0ms) == WaitResult::Signaled; }, 5s));
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    // 1500 ms is five poll intervals of 300 ms, all of them blocked while the test holds the
    // mutex.
    waitUntil([] { return false; }, 1500ms);
    EXPECT_EQ(status(h, 2) & st::status2::kCoverOpen, 0u) << "no periodic poll while it is held";
    // Unlocking lets the next periodic poll run and see the open cover.
    mutex.unlock();
    EXPECT_TRUE(waitUntil([&] { return (status(h, 2) & st::status2::kCoverOpen) != 0; }, 5s));
}

TEST_F(MonitorE2eTest, MalformedFrameClosesOnlyItsConnection)
{
    startWorld(500);
    VNSRM_HANDLE h = openManager(VNSRM_MODE_STATUS_WINDOW);
    ASSERT_NE(h, nullptr) << lastError();
    // The monitor's socket in the world's run directory, reached directly instead of through the
    // library.
    const QByteArray path =
        QFile::encodeName(QDir(world->root()).filePath(QStringLiteral("run/vnstatmon.sock")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy copies at most size − 1 bytes, so the last byte keeps the zero from the
    // value-initialised address.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const char garbage[] = {4, 0, 0, 0, char(200), 'j', 'u', 'n', 'k'};
    ASSERT_EQ(::send(fd, garbage, sizeof garbage, MSG_NOSIGNAL), ssize_t(sizeof garbage));
    // A 5 s receive timeout makes recv return 0 only if the monitor closed the connection; a
    // timeout returns -1 and fails the check instead of hanging.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the monitor closed the connection";
    ::close(fd);
    std::int32_t result = 0;
    // The library's own handle still reads normally afterwards.
    read(h, u"PrinterName", &result);
    EXPECT_EQ(result, VNSRM_OK) << "every other client goes on";
}

TEST_F(MonitorE2eTest, AnotherUserIsRefused)
{
    // Switching to another user id needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    startWorld(500);
    ASSERT_NE(openManager(VNSRM_MODE_STATUS_WINDOW), nullptr) << lastError();
    // Open the way on purpose: only the monitor's own check stands between the user and it.
    const QString run = QDir(world->root()).filePath(QStringLiteral("run"));
    const QByteArray socketPath = QFile::encodeName(run + QStringLiteral("/vnstatmon.sock"));
    ::chmod(QFile::encodeName(world->root()).constData(), 0711);
    ::chmod(QFile::encodeName(run).constData(), 0711);
    ::chmod(socketPath.constData(), 0777);
    // Builds an open request by hand, writing each 32-bit value low byte first. The length field
    // is 4 + 4 + 4 + 17 + 4 = 33 for the 17-character printer name.
    const std::string open = [] {
        std::string frame;
        const std::string printer = "Varnel CL500 Test";
        const std::uint32_t length = 4 + 4 + 4 + std::uint32_t(printer.size()) + 4;
        for (std::uint32_t v : {length})
            for (int s = 0; s < 32; s += 8)
                frame.push_back(char((v >> s) & 0xFF));
        // A single byte 1 follows the length, before the three 32-bit fields.
        frame.push_back(1);
        for (std::uint32_t v : {1u, 1u, std::uint32_t(printer.size())})
            for (int s = 0; s < 32; s += 8)
                frame.push_back(char((v >> s) & 0xFF));
        frame += printer;
        for (int s = 0; s < 32; s += 8)
            frame.push_back(char((3u >> s) & 0xFF));
        return frame;
    }();
    const pid_t child = ::fork();
    // The child uses _exit, not exit, so it leaves without running the copied test framework's or
    // atexit handlers; its exit code carries the result.
    if (child == 0) {
        // The group is changed before the user, because once the uid is dropped the process may no
        // longer change its group. Exit code 3 means either switch failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        ::send(fd, open.data(), open.size(), MSG_NOSIGNAL);
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char byte = 0;
        // Exit 0 only for an end of file or a reset. Bytes read, a timeout or any other error give
        // exit 1.
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // Closed unread: an end of file, or a reset for the request it never read.
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1);
    }
    // The parent waits for the child and puts the run directory back to 0700 before asserting, so
    // a failed assertion does not leave it open.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the monitor answered another user; 2: no connection";
}

} // namespace
} // namespace vn::test
