// Garbage, binary data, endless lines, unterminated jobs and abrupt disconnects: the printer
// neither crashes nor wedges, and the next job is answered.

#include "SimHarness.h"
#include "printersim/fuzz/ScenarioFuzzEntry.h"
#include "printersim/fuzz/SessionFuzzEntry.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::printersim::testing;

const QByteArray kEcho = job("@PJL ECHO alive\r\n");
// An ECHO answer is the echoed line, an empty line, and a form feed.
const QByteArray kEchoAnswer = "@PJL ECHO alive\r\n\r\n\f";

TEST(Robustness, GarbageThenAUelIsAnsweredAgain)
{
    // A fixed seed makes every run feed the same 50 garbage inputs.
    QRandomGenerator random(99);
    for (int round = 0; round < 50; ++round) {
        Harness harness;
        Connection &connection = harness.connect();
        QByteArray garbage(random.bounded(1, 5000), '\0');
        // Fills size / 4 words, so up to three trailing bytes stay zero.
        random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
        connection.session.feed(garbage);
        // Throws away anything the garbage produced, so only output after the ECHO is checked.
        connection.take();
        connection.session.feed(kEcho);
        // Advances the scheduler far enough for any delayed answer to be sent.
        harness.scheduler.advance(Milliseconds(100000));
        // Checks only the end, since output from the garbage may still come first. The failure
        // message shows the first 32 bytes in hex.
        EXPECT_TRUE(connection.take().endsWith(kEchoAnswer))
            << garbage.toHex().left(64).toStdString();
    }
}

TEST(Robustness, AnEndlessLineIsDroppedAndMemoryStaysBounded)
{
    Harness harness;
    Connection &connection = harness.connect();
    connection.session.feed(QByteArray(kUel) + "@PJL ECHO ");
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        connection.session.feed(chunk); // 40 MB without a line end
    // The line end closes the 40 MiB line, and the ECHO job after it must be answered normally.
    connection.session.feed("\r\n" + kEcho);
    EXPECT_EQ(connection.take(), kEchoAnswer)
        << "the endless line gets no answer, the next job does";
    // The journal keeps a bounded part of the job that held the endless line.
    qsizetype kept = 0;
    for (const RecordedJob &recorded : harness.printer.journal().jobs())
        kept += recorded.bytes.size();
    // 1024 bytes of slack are allowed above the per-job limit.
    EXPECT_LE(kept, JobJournal::kDefaultMaxJobBytes + 1024);
}

TEST(Robustness, UnterminatedJobsAndDisconnectsLeaveThePrinterUsable)
{
    Harness harness;
    const QByteArray pieces[] = {
        QByteArray(kUel) + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1B"
                           "E half a page",
        QByteArray(kUel) + "@PJL INFO IWADE",
        QByteArray(kUel) + "@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n",
        "\x1B%-1234",
        QByteArray(kUel) + "@PJL ECHO " + QByteArray(100000, 'y'),
    };
    // Each piece gets its own connection. The connection ends without the piece being completed
    // and is then destroyed by pop_back.
    for (const QByteArray &piece : pieces) {
        Connection &connection = harness.connect();
        connection.session.feed(piece);
        harness.scheduler.advance(Milliseconds(300));
        connection.session.finish(RecordedJob::End::Disconnect);
        harness.connections.pop_back();
    }
    // Waits a simulated minute so that work started by a piece, such as the engine check, can
    // finish with no connection left.
    harness.scheduler.advance(Milliseconds(60000));
    EXPECT_EQ(harness.exchange(kEcho), kEchoAnswer);
    EXPECT_FALSE(harness.printer.model().activity.receiving);
    EXPECT_FALSE(harness.printer.engineCheckRunning())
        << "the check ran to its end without a listener";
    // Every piece must appear as one journal entry ended by Disconnect, including the truncated
    // escape sequence.
    ASSERT_EQ(harness.printer.journal().jobs().size(), std::size(pieces));
    for (const RecordedJob &recorded : harness.printer.journal().jobs())
        EXPECT_EQ(recorded.end, RecordedJob::End::Disconnect);
}

TEST(Robustness, ASessionDestroyedMidAnswerCancelsItsDelayedOutput)
{
    Harness harness;
    harness.printer.model().timing.answerDelay = Milliseconds(1000);
    Connection &connection = harness.connect();
    connection.session.feed(kEcho);
    // Destroys the session while its answer is still scheduled.
    harness.connections.pop_back(); // gone before its answer was due
    harness.scheduler.advance(Milliseconds(5000));
    // The new exchange gets nothing yet because the answer delay applies to it as well. It must
    // not receive the answer owed to the destroyed session either.
    EXPECT_EQ(harness.exchange(job("@PJL INFO ID\r\n")).size(), 0) << "delayed as well";
    harness.scheduler.advance(Milliseconds(1000));
    // After the remaining second, the newest connection receives its own INFO ID answer.
    EXPECT_TRUE(harness.connections.back()->take().startsWith("@PJL INFO ID\r\n"));
}

// Every input kept from fuzzing runs cleanly (the fuzzer's own check, in every test run).
TEST(Robustness, FuzzCorpusReplays)
{
    const QDir corpus(QStringLiteral(VN_PRINTERSIM_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files);
    // A minimum file count keeps an empty or misplaced corpus folder from passing without any
    // replay.
    ASSERT_GE(files.size(), 10) << "the kept corpus is missing: " << corpus.path().toStdString();
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        // A crash or sanitizer report during this call fails the test. runOne gives no result to
        // check.
        fuzz::runOne(reinterpret_cast<const std::uint8_t *>(input.constData()),
                     std::size_t(input.size()));
    }
}

// Every scenario kept from fuzzing is read, applied and run, or refused with a reason.
TEST(Robustness, ScenarioFuzzCorpusReplays)
{
    const QDir corpus(QStringLiteral(VN_SCENARIO_CORPUS));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_GE(files.size(), 6) << "the kept corpus is missing: " << corpus.path().toStdString();
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        // runScenario returns false for an input it neither runs nor refuses with a reason, so
        // each file is checked on its own.
        EXPECT_TRUE(fuzz::runScenario(reinterpret_cast<const std::uint8_t *>(input.constData()),
                                      std::size_t(input.size())))
            << name.toStdString();
    }
}

} // namespace
} // namespace vn::printersim
