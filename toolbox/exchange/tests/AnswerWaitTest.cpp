// The waits for a printer's answer, on the virtual clock: they end as soon as the answer holds a
// block for every command sent, and keep their prescribed time as the limit when the answer
// never comes or comes in pieces. The steps and the outcome stay those of a whole wait.

#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/pjl/tests/QStringPrinting.h"
#include "toolbox/testsupport/ExchangeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vn::test::exchange {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr const char *kSetW = "SetPrinterStatusDirectW";
constexpr std::int64_t kGrain = 20; // how often a wait asks the monitor
const QString kDevice = QStringLiteral("@PJL INFO IWADEVICE\r\n");
const QString kOptions = QStringLiteral("@PJL INFO IWAOPTIONS\r\n");
const QByteArray kDeviceBlock = answerBlock("@PJL INFO IWADEVICE", "SERVICETAG=ABC1234");
const QByteArray kOptionsBlock = answerBlock("@PJL INFO IWAOPTIONS", "TRAY2");

class AnswerWaitTest : public ExchangeTest
{
protected:
    AnswerWaitTest()
    {
        page->answer = [this](const PjlResponseList &pairs, LParam) {
            deliveredAt.push_back(clock.now().count());
            return pairs.size() >= expectedPairs ? PageAnswer::Accepted : PageAnswer::NeedMore;
        };
    }

    // The printer answers every job with these pieces, each one an answer of its own.
    void answerInPieces(std::vector<QByteArray> pieces, std::vector<std::int64_t> delays)
    {
        fakesrm::setPrinter([pieces](const QString &job) {
            return job.contains(QLatin1String("GetResponse")) ? std::vector<QByteArray>{} : pieces;
        });
        fakesrm::setAnswerDelays(std::move(delays));
    }

    // When the jobs (not the answer requests) went out with "ToolBoxUstatusRead".
    std::vector<std::int64_t> jobTimes() const
    {
        std::vector<std::int64_t> found;
        for (const fakesrm::Call &call : fakesrm::calls(kSetW, "ToolBoxUstatusRead"))
            if (call.text != QLatin1String("GetResponse"))
                found.push_back(call.at);
        return found;
    }

    std::vector<std::int64_t> readTimes(const char *function) const
    {
        return times(function, "TBValue");
    }

    PjlRequest setWithReadBack() const
    {
        PjlRequest request;
        request.mode = ExchangeMode::Set;
        request.option = ExchangeOption::NoPassword;
        request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
        request.extra = kDevice + kOptions;
        return request;
    }

    std::size_t expectedPairs = 2;
    std::vector<std::int64_t> deliveredAt;
};

std::vector<std::int64_t> since(std::int64_t origin, const std::vector<std::int64_t> &times)
{
    std::vector<std::int64_t> result;
    for (const std::int64_t at : times)
        result.push_back(at - origin);
    return result;
}

struct SlowPrinterCase
{
    const char *name;
    std::int64_t answerDelay;
    std::int64_t deliveredAfter; // the job
};

class QueryAnswerDelayTest : public AnswerWaitTest,
                             public ::testing::WithParamInterface<SlowPrinterCase>
{};

TEST_P(QueryAnswerDelayTest, TheWaitEndsAtTheFirstAskAfterTheAnswerIsIn)
{
    const SlowPrinterCase &c = GetParam();
    answerInPieces({kDeviceBlock + kOptionsBlock}, {c.answerDelay});

    EXPECT_TRUE(runQuery(kDevice + kOptions));

    ASSERT_THAT(jobTimes(), SizeIs(1));
    EXPECT_THAT(since(jobTimes()[0], deliveredAt), ElementsAre(c.deliveredAfter));
    ASSERT_THAT(page->deliveries, SizeIs(1));
    EXPECT_THAT(page->deliveries[0].pairs, SizeIs(2));
    EXPECT_THAT(messages(), IsEmpty());
    // The full bar is shown briefly before the dialog closes.
    EXPECT_EQ(sleepsOf(150), 1);
    EXPECT_EQ(sleepsOf(1000), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, QueryAnswerDelayTest,
    ::testing::Values(SlowPrinterCase{"AtOnce", 0, 0}, SlowPrinterCase{"After30ms", 30, 40},
                      SlowPrinterCase{"After1200ms", 1200, 1200},
                      // Past the 1,500 ms before the first read: that read finds nothing, the
                      // one second after it is waited in small steps too.
                      SlowPrinterCase{"After2000ms", 2000, 2000}),
    [](const auto &param) { return std::string(param.param.name); });

TEST_F(AnswerWaitTest, APrinterThatNeverAnswersFailsAfterTheSameFiveReads)
{
    EXPECT_FALSE(runQuery(kDevice + kOptions));

    ASSERT_THAT(jobTimes(), SizeIs(1));
    // 1,500 ms before each read and a second after each empty one, as a whole wait takes.
    EXPECT_THAT(since(jobTimes()[0], readTimes("GetPrinterStatusDirectA")),
                ElementsAre(1500, 4000, 6500, 9000, 11500));
    EXPECT_THAT(page->deliveries, IsEmpty());
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
    // Each wait asked the monitor every 20 ms, and the last ask fell on its limit; on virtual
    // time the library's own wait is never used, though it has one.
    EXPECT_THAT(fakesrm::calls("WaitForResponse", ""), IsEmpty());
    const auto polls = clock.polls();
    ASSERT_THAT(polls, SizeIs(10));
    for (const VirtualClock::Wait &poll : polls) {
        EXPECT_FALSE(poll.conditionMet);
        EXPECT_EQ(poll.waited, poll.duration);
    }
}

TEST_F(AnswerWaitTest, AnAnswerInPiecesWaitsTheWholeTimeForTheFirstAndNotForTheRest)
{
    // The first block after 100 ms, the second only after 2 s: the page gets the first one at
    // the first read, as before, asks for more, and the rest ends the second wait.
    answerInPieces({kDeviceBlock, kOptionsBlock}, {100, 2000});

    EXPECT_TRUE(runQuery(kDevice + kOptions));

    ASSERT_THAT(page->deliveries, SizeIs(2));
    EXPECT_THAT(page->deliveries[0].pairs, SizeIs(1));
    EXPECT_THAT(page->deliveries[1].pairs, SizeIs(2));
    EXPECT_THAT(since(jobTimes()[0], deliveredAt), ElementsAre(1500, 2000));
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(AnswerWaitTest, AnAnswerThatStaysIncompleteGivesThePageTheSamePieces)
{
    // Only the first command is ever answered: every read finds what a whole wait would have.
    answerInPieces({kDeviceBlock}, {0});

    EXPECT_FALSE(runQuery(kDevice + kOptions));

    ASSERT_THAT(page->deliveries, SizeIs(1));
    EXPECT_THAT(page->deliveries[0].pairs, SizeIs(1));
    EXPECT_THAT(since(jobTimes()[0], deliveredAt), ElementsAre(1500));
    EXPECT_THAT(messages(), ElementsAre(text(5556)));
}

TEST_F(AnswerWaitTest, TheReadBackAfterASetEndsWhenItsAnswerIsIn)
{
    answerInPieces({kDeviceBlock + kOptionsBlock}, {50});

    EXPECT_TRUE(PjlExchange(*page, setWithReadBack()));

    ASSERT_THAT(jobTimes(), SizeIs(1));
    // The settling time and the wait before the read both end with the answer.
    EXPECT_THAT(since(jobTimes()[0], deliveredAt), ElementsAre(60));
    ASSERT_THAT(page->deliveries, SizeIs(1));
    EXPECT_EQ(page->deliveries[0].lParam, kVerifyAnswers);
}

TEST_F(AnswerWaitTest, AReadBackThatNeverComesEndsAfterTheSameLimitsAsBefore)
{
    // As before, five empty reads leave the read-back's result set: the settings went out, and
    // the exchange ends as it always did, without a delivery and without a message.
    EXPECT_TRUE(PjlExchange(*page, setWithReadBack()));

    ASSERT_THAT(jobTimes(), SizeIs(1));
    // 2,000 ms settling, then five reads as for a query.
    EXPECT_THAT(since(jobTimes()[0], readTimes("GetPrinterStatusDirectA")),
                ElementsAre(3500, 6000, 8500, 11000, 13500));
    EXPECT_THAT(page->deliveries, IsEmpty());
    EXPECT_THAT(messages(), IsEmpty());
}

TEST_F(AnswerWaitTest, WaitsThatGiveThePrinterTimeToBeginStay)
{
    // A send with a restart: two seconds before the restart request, two and three after it
    // before the first idle poll; nothing there waits for an answer.
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.restartAfter = true;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL DEFAULT X=1\r\n");

    EXPECT_TRUE(PjlExchange(*page, request));

    const auto jobs = times(kSetW, "TBValue2");
    ASSERT_THAT(jobs, SizeIs(2));
    EXPECT_EQ(jobs[1] - jobs[0], 2000);
    EXPECT_EQ(sleepsOf(2000), 2); // before the restart, and after the send before the idle poll
    EXPECT_EQ(sleepsOf(3000), 1); // the restart's settling time
    EXPECT_THAT(clock.polls(), IsEmpty());
}

TEST_F(AnswerWaitTest, ASessionGoesOnWhenItsAnswerIsIn)
{
    answerInPieces({kDeviceBlock + kOptionsBlock}, {300});
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice + kOptions;

    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Done);

    ASSERT_THAT(jobTimes(), SizeIs(1));
    EXPECT_THAT(since(jobTimes()[0], deliveredAt), ElementsAre(300));
}

TEST_F(AnswerWaitTest, ASessionWithoutAnAnswerKeepsItsSecondPolls)
{
    // Nothing ever comes: the same six empty polls a second apart, then the session fails.
    PjlRequest request;
    request.mode = ExchangeMode::Session;
    request.option = ExchangeOption::NoPassword;
    request.commands = kDevice;

    EXPECT_EQ(RunSessionToEnd(exchangeTargetOf(*page), request), ExchangeResult::Failed);

    ASSERT_THAT(jobTimes(), SizeIs(1));
    // The reads ask for the size of "TBValue" once each.
    EXPECT_THAT(since(jobTimes()[0], readTimes("GetPrinterStatusA")),
                ElementsAre(1000, 2000, 3000, 4000, 5000, 6000, 7000));
    EXPECT_THAT(page->deliveries, IsEmpty());
}

} // namespace
} // namespace vn::test::exchange
