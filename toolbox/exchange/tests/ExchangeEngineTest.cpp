// The exchange engine against a scripted status manager, on a virtual clock.

#include "platform/NamedObjects.h"
#include "platform/SpoolerLocal.h"
#include "toolbox/exchange/ExchangeReadiness.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/pjl/tests/QStringPrinting.h"
#include "toolbox/testsupport/ExchangeTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vn::test::exchange {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Jobs and answer requests go out through the W call. SendData's raw block goes through the A
// call, as the SendData test checks.
constexpr const char *kSetW = "SetPrinterStatusDirectW";
constexpr const char *kSetA = "SetPrinterStatusDirectA";
const QString kDevice = QStringLiteral("@PJL INFO IWADEVICE\r\n");
const QString kOptions = QStringLiteral("@PJL INFO IWAOPTIONS\r\n");

// The keys of the relay calls, in order, with "GetResponse" reads told apart from jobs.
std::vector<std::string> relayKeys()
{
    std::vector<std::string> keys;
    for (const fakesrm::Call &call : fakesrm::calls()) {
        if (call.function != kSetW && call.function != kSetA)
            continue;
        keys.push_back(call.text == QLatin1String("GetResponse") ? "GetResponse" : call.key);
    }
    return keys;
}

// Differences between neighbouring times. For example, {0, 1000, 2000} gives {1000, 1000}; fewer
// than two times give an empty list.
std::vector<std::int64_t> gaps(const std::vector<std::int64_t> &times)
{
    std::vector<std::int64_t> result;
    for (std::size_t i = 1; i < times.size(); ++i)
        result.push_back(times[i] - times[i - 1]);
    return result;
}

using ExchangeEngineTest = ExchangeTest;

TEST_F(ExchangeEngineTest, QueryDeliversTheParsedAnswerAndClosesTheSession)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=ABC1234\r\nSERIALNUM=77"},
                    {"@PJL INFO IWAOPTIONS", "TRAY2"}});

    EXPECT_TRUE(runQuery(kDevice + kOptions));

    ASSERT_THAT(page->deliveries, SizeIs(1));
    const auto &pairs = page->deliveries[0].pairs;
    ASSERT_THAT(pairs, SizeIs(2));
    // The delivered pair keeps the command with its CRLF. The response is the block's body, with
    // its inner line break kept.
    EXPECT_EQ(pairs[0].command, QStringLiteral("@PJL INFO IWADEVICE\r\n"));
    EXPECT_EQ(pairs[0].response, QStringLiteral("SERVICETAG=ABC1234\r\nSERIALNUM=77"));
    EXPECT_EQ(pairs[1].response, QStringLiteral("TRAY2"));
    // A plain query delivers with lParam 0. The read-back after a set is marked kVerifyAnswers
    // instead, as the restart tests show.
    EXPECT_EQ(page->deliveries[0].lParam, 0);
    EXPECT_THAT(messages(), IsEmpty());
    // One start, one job, a single answer request because the answer came at once, then the end.
    EXPECT_THAT(relayKeys(), ElementsAre("ToolBoxUstatusStart_Send", "ToolBoxUstatusRead",
                                         "GetResponse", "ToolBoxUstatusEnd"));
    // The job is framed by the Universal Exit Language sequence on both sides.
    const auto jobs = fakesrm::calls(kSetW, "ToolBoxUstatusRead");
    const QString exit = QStringLiteral("\x1b%-12345X");
    EXPECT_EQ(jobs[0].text, exit + kDevice + kOptions + exit);
    // The printer answered at once: the answer is collected right after the job went out.
    EXPECT_EQ(times(kSetW, "ToolBoxUstatusRead")[1] - times(kSetW, "ToolBoxUstatusRead")[0], 0);
    // The session's event is gone again, and the windows are enabled.
    NamedEvent session;
    // Opening by name fails because the exchange removed the session's event when it finished.
    EXPECT_FALSE(session.open(sessionEventName(context.printerName)));
    EXPECT_TRUE(main->isEnabled());
    EXPECT_TRUE(page->isEnabled());
    // The progress counter is back to zero and the progress window is gone once the exchange ends.
    EXPECT_EQ(context.progressShown.load(), 0);
    EXPECT_TRUE(context.progressWindow.get().isNull());
}

TEST_F(ExchangeEngineTest, WindowsAreDisabledWhileTheDialogIsOpen)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    bool mainEnabled = true;
    bool pageEnabled = true;
    int shown = 0;
    // Captures the windows' state from inside the delivery, while the exchange and its dialog are
    // still running.
    page->answer = [&](const PjlResponseList &, LParam) {
        mainEnabled = main->isEnabled();
        pageEnabled = page->isEnabled();
        shown = context.progressShown.load();
        return PageAnswer::Accepted;
    };
    EXPECT_TRUE(runQuery(kDevice));
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(pageEnabled);
    EXPECT_EQ(shown, 1);
}

TEST_F(ExchangeEngineTest, SecondExchangeWhileTheDialogIsOpenReturnsAtOnceAndStopsTheFirst)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    context.infoCache.setValue(slot::ServiceTag, QStringLiteral("OLD"));
    std::vector<bool> nested;
    int dialogsBefore = 0;
    // Starts the nested query only from the refresh call with value 0, so it fires once while the
    // first exchange is under way.
    main->onRefresh = [&](int refresh) {
        if (refresh != 0)
            return;
        // Counting top-level widgets before and after proves the nested call opens no dialog of
        // its own.
        dialogsBefore = int(QApplication::topLevelWidgets().size());
        nested.push_back(runQuery(kDevice));
        // Nothing new was shown for it.
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), dialogsBefore);
    };

    // The outer query fails while the nested one reports true: the nested call returns at once and
    // makes the first one stop.
    EXPECT_FALSE(runQuery(kDevice));

    EXPECT_THAT(nested, ElementsAre(true));
    // The first exchange gave up at its next check: nothing was sent, the failure was reported
    // once, and the cancel flag is spent.
    EXPECT_THAT(fakesrm::calls(kSetW, "ToolBoxUstatusStart_Send"), IsEmpty());
    EXPECT_THAT(page->deliveries, IsEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
    // The stop request is consumed, so it cannot cancel the next exchange.
    EXPECT_EQ(context.abortRequested.load(), 0);
    // A failed query forgets what the pages cached.
    EXPECT_TRUE(context.infoCache.isEmpty(slot::ServiceTag));
    // The next exchange runs normally.
    boxes.clear();
    EXPECT_TRUE(runQuery(kDevice));
    EXPECT_THAT(page->deliveries, SizeIs(1));
}

// key names the relay call that the fake answers with code on every try; message is the text
// expected after the last try.
struct BusyCase
{
    const char *name;
    ExchangeMode mode;
    const char *key;
    int code;
    unsigned message;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const BusyCase &c, std::ostream *out)
{
    *out << c.name;
}

class BusyStatusManagerTest : public ExchangeTest, public ::testing::WithParamInterface<BusyCase>
{};

TEST_P(BusyStatusManagerTest, SevenTriesOneSecondApartThenStatusMonitorWasRunning)
{
    const BusyCase &c = GetParam();
    // An empty script list with code as the result of every call, so each of the seven tries fails
    // the same way.
    fakesrm::scriptCodes(c.key, {}, c.code);
    PjlRequest request;
    request.mode = c.mode;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice;

    EXPECT_FALSE(PjlExchange(*page, request));

    // Seven tries with six gaps of one second each.
    const auto tries = times(kSetW, c.key);
    ASSERT_THAT(tries, SizeIs(7));
    EXPECT_THAT(gaps(tries), ElementsAre(1000, 1000, 1000, 1000, 1000, 1000));
    EXPECT_THAT(messages(), ElementsAre(text(c.message)));
    EXPECT_THAT(page->deliveries, IsEmpty());
}

// Queries retry the session start, while send and set retry the "TBValue2" job. Both codes give
// the same text within a mode, but queries and sends/sets end with different texts.
INSTANTIATE_TEST_SUITE_P(
    Exchange, BusyStatusManagerTest,
    ::testing::Values(
        BusyCase{"QuerySessionBusy", ExchangeMode::Query, "ToolBoxUstatusStart_Send", -38, 5568},
        BusyCase{"QueryPrinting", ExchangeMode::Query, "ToolBoxUstatusStart_Send", -19, 5568},
        BusyCase{"SendBusy", ExchangeMode::Send, "TBValue2", -38, 5569},
        BusyCase{"SetPrinting", ExchangeMode::Set, "TBValue2", -19, 5569}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(ExchangeEngineTest, OtherFailuresAfterSevenTriesAreCommunicationFailures)
{
    // A code other than those of the busy cases still gets seven tries, but ends with a different
    // text.
    fakesrm::scriptCodes("TBValue2", {}, -1);
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT X=1\r\n");

    EXPECT_FALSE(PjlExchange(*page, request));
    EXPECT_THAT(times(kSetW, "TBValue2"), SizeIs(7));
    EXPECT_THAT(messages(), ElementsAre(text(5557)));
}

TEST_F(ExchangeEngineTest, BusyOnceThenSentGoesOn)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // Two busy answers and then success: three start calls with two one-second gaps, after which
    // the query completes normally.
    fakesrm::scriptCodes("ToolBoxUstatusStart_Send", {-38, -38});
    EXPECT_TRUE(runQuery(kDevice));
    EXPECT_THAT(gaps(times(kSetW, "ToolBoxUstatusStart_Send")), ElementsAre(1000, 1000));
    EXPECT_THAT(page->deliveries, SizeIs(1));
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(ExchangeEngineTest, PageAskingForMoreFiveTimesGetsTheFailureMessage)
{
    // The printer's answer comes in pieces; the page never gets what it needs.
    fakesrm::setPrinter([](const QString &) {
        // Each piece is a complete block of its own, handed out on a separate ask.
        std::vector<QByteArray> pieces;
        for (int i = 0; i < 5; ++i)
            pieces.push_back(answerBlock("@PJL INFO IWADEVICE", "PART=" + QByteArray::number(i)));
        return pieces;
    });
    page->answer = [](const PjlResponseList &, LParam) { return PageAnswer::NeedMore; };
    context.infoCache.setValue(slot::ServiceTag, QStringLiteral("OLD"));

    EXPECT_FALSE(runQuery(kDevice));

    // Each later piece is added to the same list, so delivery i carries i + 1 pairs. After the
    // fifth NeedMore the exchange gives up.
    ASSERT_THAT(page->deliveries, SizeIs(5));
    // Later answers are added to the same list.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_THAT(page->deliveries[i].pairs, SizeIs(i + 1));
    EXPECT_EQ(page->deliveries[4].pairs[4].response, QStringLiteral("PART=4"));
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
    // The failed query forgets the cached service tag, and the relay session is still ended.
    EXPECT_TRUE(context.infoCache.isEmpty(slot::ServiceTag));
    EXPECT_EQ(relayKeys().back(), "ToolBoxUstatusEnd");
}

TEST_F(ExchangeEngineTest, PageRefusingTheAnswerStopsAtOnce)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // Stop ends after the first delivery, with no further read and the same failure text as a
    // query that runs out of reads.
    page->answer = [](const PjlResponseList &, LParam) { return PageAnswer::Stop; };
    EXPECT_FALSE(runQuery(kDevice));
    EXPECT_THAT(page->deliveries, SizeIs(1));
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
}

TEST_F(ExchangeEngineTest, NoAnswerAtAllFailsAfterFiveReads)
{
    EXPECT_FALSE(runQuery(kDevice));
    // The five reads of "TBValue" the exchange makes before giving up.
    EXPECT_THAT(fakesrm::calls("GetPrinterStatusDirectA", "TBValue"), SizeIs(5));
    EXPECT_THAT(page->deliveries, IsEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
}

TEST_F(ExchangeEngineTest, RefusedFirmwareStateEndsAfterSixPassesThreeSecondsApart)
{
    // This state is refused in group 4, so the readiness check never passes.
    main->setState({{}, 4098}); // warming up
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.statusGroup = 4;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT X=1\r\n");

    EXPECT_FALSE(PjlExchange(*page, request));

    // Six passes, each reading and refreshing the state, three seconds apart. Nothing reaches the
    // relay.
    EXPECT_EQ(main->reads, 6);
    EXPECT_EQ(main->refreshes, 6);
    std::vector<std::int64_t> readTimes;
    for (const Milliseconds at : main->readTimes)
        readTimes.push_back(at.count());
    EXPECT_THAT(gaps(readTimes), ElementsAre(3000, 3000, 3000, 3000, 3000));
    EXPECT_THAT(relayKeys(), IsEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5557)));
}

TEST_F(ExchangeEngineTest, SessionRefusesTheFirmwareStateAfterSixPassesOneSecondApart)
{
    main->setState({{}, 4098});
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.statusGroup = 4;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice;

    // The session form of the readiness check: the same six passes, but one second apart.
    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Failed);

    EXPECT_EQ(main->reads, 6);
    EXPECT_EQ(sleepsOf(1000), 6);
    // Never opened, but ended as the relay expects of every session worker.
    EXPECT_THAT(relayKeys(), ElementsAre("ToolBoxUstatusEnd"));
    QApplication::processEvents();
    EXPECT_THAT(page->doneResults, ElementsAre(int(ExchangeResult::Failed)));
}

TEST_F(ExchangeEngineTest, ReadinessWaitsForAnAllowedStateAndCarriesThePrintingMark)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // Printing first, then a state the allow row does not know (the mark carries over), then
    // ready.
    main->script = [](int read) {
        PrinterState state;
        if (read == 0) {
            state.status[2] = 0x8;
            state.fwStatus = 4102;
        } else if (read == 1) {
            state.fwStatus = 4099;
        }
        return state;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.statusGroup = 1;
    request.commands = kDevice;
    EXPECT_TRUE(PjlExchange(*page, request));
    // Three reads: the two that do not pass and the one that does.
    EXPECT_EQ(main->reads, 3);
    EXPECT_THAT(page->deliveries, SizeIs(1));
}

TEST_F(ExchangeEngineTest, PrinterStillPrintingAfterSixPassesIsReportedAsBusy)
{
    PrinterState printing;
    // This state is still there on every pass, so after six passes the query ends with the busy
    // text.
    printing.status[3] = 0x2;
    main->setState(printing);
    EXPECT_FALSE(runQuery(kDevice));
    EXPECT_EQ(main->reads, 6);
    EXPECT_THAT(messages(), ElementsAre(text(5568)));
}

struct ReadinessCase
{
    int group;
    int fwStatus;
    int previous;
    int mark;
};

TEST(ExchangeReadinessTable, MarksByGroup)
{
    // Each row is group, fwStatus, previous mark and expected mark. For example, in group 1 code
    // 4611 hands the previous mark back (0 stays 0, 2 stays 2), while 4612 gives 1 whatever came
    // before.
    const ReadinessCase cases[] = {
        {0, 0, 0, 0},    {0, 4100, 0, 1}, {1, 4100, 0, 1}, {1, 4611, 0, 0}, {1, 4611, 2, 2},
        {1, 4612, 0, 1}, {1, 4627, 0, 1}, {1, 4628, 0, 0}, {1, 4865, 0, 1}, {2, 4608, 0, 1},
        {2, 4607, 0, 0}, {3, 4102, 1, 0}, {3, 4355, 0, 0}, {3, 4356, 0, 1}, {4, 4098, 1, 0},
        {4, 4100, 0, 1}, {7, 4098, 0, 1},
    };
    for (const ReadinessCase &c : cases)
        EXPECT_EQ(readinessMark(c.group, c.fwStatus, c.previous), c.mark)
            << "group " << c.group << " fwStatus " << c.fwStatus;
    // Each row's code list ends with kEnd. The count up to it must not exceed kMaxCodes.
    for (const ReadinessRow &row : kReadinessTable) {
        int codes = 0;
        while (row.codes[std::size_t(codes)] != ReadinessRow::kEnd)
            ++codes;
        EXPECT_LE(codes, ReadinessRow::kMaxCodes);
    }
}

TEST_F(ExchangeEngineTest, RestartQuestionIsAskedOnceAndNoStillSucceeds)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // With the restart question enabled, a set asks once whether to restart.
    page->exchange().restartPrompt = true;
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
    request.extra = kDevice;

    EXPECT_TRUE(PjlExchange(*page, request));

    // The one box asked is text 5646 with Yes and No. Its default answer leaves the flag cleared
    // and sends no REBOOT, yet the set succeeds.
    ASSERT_THAT(boxes, SizeIs(1));
    EXPECT_EQ(boxes[0].text, text(5646));
    EXPECT_EQ(boxes[0].buttons, MessageButtons::YesNo);
    EXPECT_FALSE(page->exchange().restartPrompt);
    for (const fakesrm::Call &call : fakesrm::calls(kSetW, "TBValue2"))
        EXPECT_FALSE(call.text.contains(QStringLiteral("REBOOT")));
    // The follow-up query's answer comes back marked for verification.
    ASSERT_THAT(page->deliveries, SizeIs(1));
    // The follow-up query from request.extra is delivered with the verification mark.
    EXPECT_EQ(page->deliveries[0].lParam, kVerifyAnswers);
}

TEST_F(ExchangeEngineTest, RestartQuestionAnsweredYesRestartsThePrinter)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    // Answering Yes adds a second "TBValue2" job carrying "@PJL REBOOT", sent two seconds after
    // the settings.
    boxAnswer = [](const MessageBoxRequest &) { return MessageAnswer::Yes; };
    page->exchange().restartPrompt = true;
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
    request.extra = kDevice;

    EXPECT_TRUE(PjlExchange(*page, request));

    EXPECT_THAT(boxes, SizeIs(1));
    const auto jobs = fakesrm::calls(kSetW, "TBValue2");
    ASSERT_THAT(jobs, SizeIs(2));
    EXPECT_TRUE(jobs[1].text.contains(QStringLiteral("@PJL REBOOT\r\n")));
    EXPECT_EQ(jobs[1].at - jobs[0].at, 2000);
    EXPECT_EQ(sleepsOf(3000), 1); // the restart's settling time before the idle polls
}

// With restartAfter set, the restart is part of the request, so no question is asked although the
// prompt flag is on.
TEST_F(ExchangeEngineTest, RestartAfterDoesNotAsk)
{
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.restartAfter = true;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT X=1\r\n");
    page->exchange().restartPrompt = true;

    EXPECT_TRUE(PjlExchange(*page, request));
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_THAT(fakesrm::calls(kSetW, "TBValue2"), SizeIs(2));
}

TEST_F(ExchangeEngineTest, WaitingUntilIdleGivesUpAfterTwentyOneWaits)
{
    PrinterState warming;
    warming.status[2] = 0x10;
    // The first read passes readiness; every later read shows the state the idle wait keeps
    // waiting on.
    main->script = [warming](int read) { return read == 0 ? PrinterState{} : warming; };
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT X=1\r\n");

    EXPECT_TRUE(PjlExchange(*page, request));
    // One readiness read, then 21 idle polls three seconds apart. The send still counts as done
    // after giving up.
    EXPECT_EQ(main->reads, 1 + 21);
    EXPECT_EQ(sleepsOf(3000), 21);
}

TEST_F(ExchangeEngineTest, SingleSheetFeederWithPaperRefusesTheRegistration)
{
    // With these bins the registration check refuses: nothing reaches the relay, and text 5598 is
    // shown.
    main->binConfig = {{1, 9, 0x00}, {2001, 9, 0xFE}};
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.option = ExchangeOption::CheckSsfRegistration;
    request.commands = QStringLiteral("@PJL IWAREGIADJUSTMENT\r\n");
    context.panelLockState = 1;

    EXPECT_FALSE(PjlExchange(*page, request));
    EXPECT_THAT(relayKeys(), IsEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5598)));
}

TEST_F(ExchangeEngineTest, SendDataHandsTheBlockOverUnchanged)
{
    context.panelLockState = 1;
    // The length is given explicitly because the data holds a NUL byte. The 9-byte exit sequence,
    // the 23-byte ENTER line, CRLF and the two final bytes make 36.
    const QByteArray block("\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x00\x01", 36);
    EXPECT_TRUE(SendData(*page, block, 0));
    const auto sent = fakesrm::calls(kSetA, "TBValue2");
    ASSERT_THAT(sent, SizeIs(1));
    // The text the fake recorded is compared as Latin-1 bytes, so every byte, NUL included, must
    // arrive as given.
    EXPECT_EQ(sent[0].text.toLatin1(), block);
}

TEST_F(ExchangeEngineTest, SessionOpensReadsAndEndsItsOwnRelay)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice;

    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Done);

    // A session of its own opens with the "_MC" start, where a query uses "_Send".
    EXPECT_THAT(relayKeys(), ElementsAre("ToolBoxUstatusStart_MC", "ToolBoxUstatusRead",
                                         "GetResponse", "ToolBoxUstatusEnd"));
    EXPECT_THAT(page->deliveries, SizeIs(1));
    NamedEvent session;
    EXPECT_FALSE(session.open(sessionEventName(context.printerName)));
}

TEST_F(ExchangeEngineTest, SessionInsideAnOpenSessionSendsNoStartNoEndAndNoSignal)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    NamedEvent other;
    // Another session's event already exists and is not set. The SessionSend option works inside
    // that session: no start, no end, no readiness reads, and the event stays unset.
    ASSERT_TRUE(
        other.create(sessionEventName(context.printerName), NamedEvent::Reset::Manual, false));
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::SessionSend;
    request.commands = kDevice;

    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Done);

    EXPECT_THAT(relayKeys(), ElementsAre("ToolBoxUstatusRead", "GetResponse"));
    EXPECT_FALSE(other.isSet());
    EXPECT_EQ(main->reads, 0);
    EXPECT_THAT(page->deliveries, SizeIs(1));
}

TEST_F(ExchangeEngineTest, SessionStartedFromThePageRunsOnItsOwnThreadAndReportsItsEnd)
{
    answerCommands({{"@PJL INFO IWADEVICE", "SERVICETAG=1"}});
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::SessionSend;
    request.commands = kDevice;

    // Started from the page, the session runs on a worker thread and the call returns true at
    // once, with the request stored on the page.
    EXPECT_TRUE(PjlExchange(*page, request));
    EXPECT_EQ(page->exchange().request.commands, kDevice);
    // Waits for the worker, then processes events so the done result posted to the page arrives.
    ASSERT_TRUE(WaitForSessionWorkers(Milliseconds(10000)));
    QApplication::processEvents();
    EXPECT_THAT(page->deliveries, SizeIs(1));
    EXPECT_THAT(page->doneResults, ElementsAre(int(ExchangeResult::Done)));
    EXPECT_EQ(relayKeys().front(), "ToolBoxUstatusStart_Send");
}

TEST_F(ExchangeEngineTest, SessionStopsAfterItsPollLimit)
{
    // Five polls at most; the incomplete pieces keep every poll from finishing the answer.
    page->exchange().pollLimit = 5;
    fakesrm::setPrinter([](const QString &) {
        // Answers that never complete: a first block without its form feed.
        return std::vector<QByteArray>(20, QByteArray("@PJL INFO IWADEVICE\r\nSERV"));
    });
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::SessionSend;
    request.commands = kDevice;

    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Failed);
    // A second before the first poll and after each of the five: the relay ends six seconds
    // after the job (the answer never completes, so no wait ends early).
    const auto job = fakesrm::calls(kSetW, "ToolBoxUstatusRead").front().at;
    EXPECT_EQ(times(kSetW, "ToolBoxUstatusEnd").back() - job, 6000);
    EXPECT_THAT(page->deliveries, IsEmpty());
    EXPECT_EQ(relayKeys().back(), "ToolBoxUstatusEnd");
}

TEST_F(ExchangeEngineTest, SessionBusyToTheLastTryEndsBusy)
{
    // Every start returns the busy code, so after the last of seven tries the session ends as
    // Busy.
    fakesrm::scriptCodes("ToolBoxUstatusStart_MC", {}, -38);
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice;
    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Busy);
    EXPECT_THAT(gaps(times(kSetW, "ToolBoxUstatusStart_MC")),
                ElementsAre(1000, 1000, 1000, 1000, 1000, 1000));
}

TEST_F(ExchangeEngineTest, ProgramClosingEndsTheDialogWithoutAMessage)
{
    // The refresh marks the program as closing and drops the main window, so the exchange ends
    // before sending anything.
    main->onRefresh = [&](int) {
        context.closing = 1;
        context.mainWindow.clear();
    };
    // The dialog closes as done while the program closes, and says nothing.
    EXPECT_TRUE(runQuery(kDevice));
    EXPECT_THAT(boxes, IsEmpty());
    EXPECT_THAT(relayKeys(), IsEmpty());
    // Put back so the closing flag does not carry into later checks.
    context.closing = 0;
}

// A local spooler whose queue for the test printer writes its documents to a file.
class PrintFileByPaperTest : public ExchangeTest
{
protected:
    // Keeps the spooler's state in a temporary folder. The port writes each document to
    // printed.prn, and the queue bears the test printer's name.
    PrintFileByPaperTest()
        : spooler(folder.filePath(QStringLiteral("spooler.json")))
    {
        PortInfo port;
        port.portName = QStringLiteral("FILE:");
        port.monitorName = QStringLiteral("Local Port");
        port.deviceUri = QStringLiteral("file:") + folder.filePath(QStringLiteral("printed.prn"));
        EXPECT_TRUE(spooler.addPort(port));
        PrinterQueueInfo queue;
        queue.printerName = context.printerName;
        queue.portName = port.portName;
        queue.driverName = QStringLiteral("Varnel C210 Color Laser PCL6");
        const SpoolerStatus added = spooler.addQueue(queue);
        EXPECT_TRUE(added) << added.message.toStdString();
        // Makes the exchange print through this spooler. The destructor resets it, because the
        // spooler dies with the fixture.
        Spooler::setSystem(&spooler);
        writeFile(QStringLiteral("chart_A4.prn"), "A4 chart");
        writeFile(QStringLiteral("chart_LT.prn"), "Letter chart");
        context.panelLockState = 1;
    }
    ~PrintFileByPaperTest() override { Spooler::setSystem(nullptr); }

    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray printed() const
    {
        QFile file(folder.filePath(QStringLiteral("printed.prn")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The path in commands holds a "%s" that the exchange fills in, which picks chart_A4.prn or
    // chart_LT.prn.
    bool print(const QString &fileFormat)
    {
        PjlRequest request;
        request.mode = ExchangeMode::Data;
        request.option = ExchangeOption::PrintFileByPaper;
        request.commands = folder.filePath(fileFormat);
        request.extra = QStringLiteral("Colour chart");
        return PjlExchange(*page, request);
    }

    QTemporaryDir folder;
    LocalSpooler spooler;
};

TEST_F(PrintFileByPaperTest, PrintsTheFileForTheFirstTrayWithLetterOrA4)
{
    main->binConfig = {{1, 5, 0x00}, {2, 9, 0x00}, {3, 1, 0x00}};
    EXPECT_TRUE(print(QStringLiteral("chart_%s.prn")));
    // Only the A4 file's bytes reach the port.
    EXPECT_EQ(printed(), QByteArray("A4 chart"));
    EXPECT_THAT(messages(), IsEmpty());
    // Nothing goes through the status monitor for it.
    EXPECT_THAT(relayKeys(), IsEmpty());
}

TEST_F(PrintFileByPaperTest, NoLetterOrA4PaperIsRefusedWithItsMessage)
{
    // With only this bin, no Letter or A4 file is chosen, nothing is printed and text 5572 is
    // shown.
    main->binConfig = {{1, 5, 0x00}};
    EXPECT_FALSE(print(QStringLiteral("chart_%s.prn")));
    EXPECT_TRUE(printed().isEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5572)));
}

TEST_F(PrintFileByPaperTest, MissingFileOrFailedPrintIsACommunicationFailure)
{
    main->binConfig = {{1, 1, 0x00}};
    // No file matches this pattern, so the print fails with the communication failure text.
    EXPECT_FALSE(print(QStringLiteral("nochart_%s.prn")));
    EXPECT_THAT(messages(), ElementsAre(text(5557)));

    // The spooler cannot take the document: not reported as printed.
    boxes.clear();
    // Without the queue the spooler cannot take the document, so it is not reported as printed.
    ASSERT_TRUE(spooler.removeQueue(context.printerName));
    EXPECT_FALSE(print(QStringLiteral("chart_%s.prn")));
    EXPECT_THAT(messages(), ElementsAre(text(5557)));
}

} // namespace
} // namespace vn::test::exchange
