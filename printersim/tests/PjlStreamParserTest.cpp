/*
 * Checks two parts of the PJL input handling. PjlStreamParser splits a byte stream into UELs, PJL
 * lines, print data and discarded spans and reports each one to a Handler. parsePjlCommand splits
 * one line into a verb, items and a rest. The Recorder handler turns the parser's callbacks into
 * text events and collects every byte it is given. parse() feeds an input in reads of a chosen
 * size, so each test can require the same events for every read size and every byte reported
 * exactly once. Further tests bound how much the parser holds back and check the command splitter.
 */
#include "printersim/core/PjlStreamParser.h"

#include "printersim/core/PjlCommand.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

// Records the events as text ("U", "L:<line>", "D:<bytes>", "X<reason>:<bytes>") and the raw
// bytes in order.
struct Recorder final : PjlStreamParser::Handler
{
    // One text per callback, except that consecutive data spans, or consecutive discards with the
    // same reason, are merged into one entry.
    QStringList events;
    // Every byte passed to any callback, in callback order; parse() compares it with the input to
    // prove that nothing is lost or duplicated.
    QByteArray raw;
    void uel(QByteArrayView bytes) override
    {
        events << QStringLiteral("U");
        raw += bytes.toByteArray();
    }
    void pjlLine(QByteArrayView line, QByteArrayView bytes) override
    {
        // The event is named by the line text without its terminator, while raw gets the line's
        // bytes including the terminator.
        events << QStringLiteral("L:") + QString::fromLatin1(line);
        raw += bytes.toByteArray();
    }
    // Small reads can make the parser report one data run as several spans. Merging them (for
    // example "D:ab" then "D:c" becomes "D:abc") keeps the events independent of the read size.
    void data(QByteArrayView bytes) override
    {
        // Consecutive data spans are one piece of data.
        if (!events.isEmpty() && events.last().startsWith(u"D:"))
            events.last() += QString::fromLatin1(bytes);
        else
            events << QStringLiteral("D:") + QString::fromLatin1(bytes);
        raw += bytes.toByteArray();
    }
    void discarded(QByteArrayView bytes, PjlStreamParser::Discard reason) override
    {
        // Blank lines map to XB and overlong lines to XL; every other reason maps to XU. In the
        // cases below, XU is a line cut off by a UEL or by the end of the input.
        const QString tag = reason == PjlStreamParser::Discard::Blank     ? QStringLiteral("XB:")
                            : reason == PjlStreamParser::Discard::TooLong ? QStringLiteral("XL:")
                                                                          : QStringLiteral("XU:");
        // Discards merge only with a previous discard that has the same reason.
        if (!events.isEmpty() && events.last().startsWith(tag))
            events.last() += QString::fromLatin1(bytes);
        else
            events << tag + QString::fromLatin1(bytes);
        raw += bytes.toByteArray();
    }
};

// The PJL Universal Exit Language sequence that opens and closes a job.
const QByteArray kUel("\x1B%-12345X");

// chunk is the size of each read, and the last read takes whatever is left: 10 bytes in reads of 7
// are fed as 7 and then 3. maxLine is the parser's line limit.
QStringList parse(const QByteArray &input, qsizetype chunk, qsizetype maxLine = 64)
{
    Recorder recorder;
    PjlStreamParser parser(recorder, maxLine);
    for (qsizetype i = 0; i < input.size(); i += chunk)
        parser.feed(QByteArrayView(input).sliced(i, std::min(chunk, input.size() - i)));
    // finish() flushes what the parser still holds; this is how a line left unterminated at the
    // end reaches the handler as an XU discard.
    parser.finish();
    // EXPECT rather than ASSERT, so the events are still returned and the caller can compare them
    // as well.
    EXPECT_EQ(recorder.raw, input) << "every byte reaches the handler once, in order";
    return recorder.events;
}

struct Case
{
    const char *name;
    QByteArray input;
    QStringList events;
};

TEST(PjlStreamParser, SplitsStreamsTheSameWayWhateverTheReadSizes)
{
    const QString uelText = QString::fromLatin1(kUel);
    // The cases pin down several rules. A PJL line must start "@PJL" followed by a separator.
    // Input that does not start with a PJL line is data up to the next UEL. A partial UEL inside
    // data stays data. An overlong line is discarded up to its line end or the next UEL, whichever
    // comes first.
    const Case cases[] = {
        {"query job",
         kUel + "@PJL INFO ID\r\n@pjl dinquire LANG\r\n" + kUel,
         {QStringLiteral("U"), QStringLiteral("L:@PJL INFO ID"),
          QStringLiteral("L:@pjl dinquire LANG"), QStringLiteral("U")}},
        {"print data after a header",
         kUel +
             "@PJL ENTER LANGUAGE=PCL\r\n\x1B"
             "E%!binary\n" +
             kUel + "@PJL EOJ\r\n",
         {QStringLiteral("U"), QStringLiteral("L:@PJL ENTER LANGUAGE=PCL"),
          QStringLiteral("D:\x1B"
                         "E%!binary\n"),
          QStringLiteral("U"), QStringLiteral("L:@PJL EOJ")}},
        {"blank lines between commands",
         "\r\n@PJL ECHO a\n  \r\n",
         {QStringLiteral("XB:\r\n"), QStringLiteral("L:@PJL ECHO a"), QStringLiteral("XB:  \r\n")}},
        {"a line cut off by a UEL",
         "@PJL ECHO half" + kUel + "@PJL ECHO b\r\n",
         {QStringLiteral("XU:@PJL ECHO half"), QStringLiteral("U"),
          QStringLiteral("L:@PJL ECHO b")}},
        {"not PJL: data up to the next UEL",
         "%!PS-Adobe\n@PJL ECHO x\n" + kUel + "@PJL ECHO y\n",
         {QStringLiteral("D:%!PS-Adobe\n@PJL ECHO x\n"), QStringLiteral("U"),
          QStringLiteral("L:@PJL ECHO y")}},
        {"@PJLX is no command", "@PJLX\n", {QStringLiteral("D:@PJLX\n")}},
        {"a UEL prefix inside data is data",
         kUel + "@PJL ENTER LANGUAGE=X\n\x1B%-1234\x1B%-12345X",
         {QStringLiteral("U"), QStringLiteral("L:@PJL ENTER LANGUAGE=X"),
          QStringLiteral("D:\x1B%-1234"), QStringLiteral("U")}},
        {"an unterminated line at the end",
         "@PJL ECHO never ends",
         {QStringLiteral("XU:@PJL ECHO never ends")}},
        {"an overlong line is dropped to its line end",
         "@PJL ECHO " + QByteArray(100, 'a') + "\n@PJL ECHO ok\n",
         {QStringLiteral("XL:@PJL ECHO ") + QString(100, QLatin1Char('a')) + QStringLiteral("\n"),
          QStringLiteral("L:@PJL ECHO ok")}},
        {"an overlong line ends at a UEL too",
         "@PJL " + QByteArray(200, 'b') + kUel + "@PJL ECHO ok\n",
         {QStringLiteral("XL:@PJL ") + QString(200, QLatin1Char('b')), QStringLiteral("U"),
          QStringLiteral("L:@PJL ECHO ok")}},
    };
    for (const Case &c : cases) {
        // Reads of 1000 bytes are larger than every input here, so that run feeds each stream
        // whole and serves as the reference the smaller reads must match.
        for (qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(1000)})
            EXPECT_EQ(parse(c.input, chunk), c.events) << c.name << " in reads of " << chunk;
    }
    (void)uelText;
}

TEST(PjlStreamParser, ReportsRandomStreamsByteForByte)
{
    // Random mixes of UELs, PJL lines, CR LF and binary data: whatever the split, the raw spans
    // rebuild the input (checked inside parse()) and the event sequence does not depend on it.
    QRandomGenerator random(4711);
    // The pieces include a cut-off UEL prefix, a lone ESC and bytes holding NUL, 0xFF and ESC %.
    // Random joins of them therefore produce split and partial UELs, and lines that run across
    // pieces and past the 16-byte limit.
    const QByteArray pieces[] = {kUel,   "@PJL INFO ID\r\n",
                                 "\r\n", "\x1B%-12",
                                 "@PJL", "\n",
                                 "\x1B", QByteArray("\x00\xFF\x1B%", 4),
                                 "data"};
    // The fixed seed makes the 200 rounds the same on every run, so a failure repeats; the hex
    // dump in the message gives its input.
    for (int round = 0; round < 200; ++round) {
        QByteArray input;
        // bounded(1, 40) gives 1 to 39 pieces, so the input is never empty.
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            input += pieces[random.bounded(int(std::size(pieces)))];
        // A read size above the input length means a single feed, which gives the reference
        // events.
        const QStringList whole = parse(input, input.size() + 1, 16);
        EXPECT_EQ(parse(input, 1, 16), whole) << input.toHex().toStdString();
        // bounded(2, 9) picks a read size from 2 to 8.
        EXPECT_EQ(parse(input, random.bounded(2, 9), 16), whole) << input.toHex().toStdString();
    }
}

TEST(PjlStreamParser, HoldsBackNoMoreThanALineWhateverArrives)
{
    struct Counter final : PjlStreamParser::Handler
    {
        // The counter only adds up the sizes passed to the callbacks; bytes fed minus this total
        // is what the parser is still holding.
        qsizetype total = 0;
        void uel(QByteArrayView b) override { total += b.size(); }
        void pjlLine(QByteArrayView, QByteArrayView b) override { total += b.size(); }
        void data(QByteArrayView b) override { total += b.size(); }
        void discarded(QByteArrayView b, PjlStreamParser::Discard) override { total += b.size(); }
    } counter;
    PjlStreamParser parser(counter, 4096);
    // One PJL line that never ends: each feed adds 64 KiB, about 4 MiB over the 64 rounds.
    const QByteArray endless = "@PJL ECHO " + QByteArray(64 * 1024, 'x');
    qsizetype fed = 0;
    for (int i = 0; i < 64; ++i) {
        parser.feed(endless);
        fed += endless.size();
        // After every feed, at most the 4096-byte line limit plus 16 may be pending. So an
        // overlong line is passed on while it is still arriving, rather than buffered until its
        // end.
        EXPECT_LE(fed - counter.total, 4096 + 16) << "held back after " << fed << " bytes";
    }
}

// The verb is upper-cased, and so are item names, which find() matches in upper case. Values keep
// their case.
TEST(PjlCommand, SplitsVerbItemsAndQuotedValues)
{
    // The quotes are stripped from the value, and the '=' inside them belongs to the value.
    const auto set = parsePjlCommand("@PJL SET JOBATTR=\"@APSP=NORMAL\"");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->verb, "SET");
    ASSERT_EQ(set->items.size(), 1);
    EXPECT_EQ(set->items[0].name, "JOBATTR");
    EXPECT_EQ(set->items[0].value, "@APSP=NORMAL");

    // Lower-case "@pjl" and spaces around "=" are accepted; the verb comes back as
    // "REGIADJUSTMENT".
    const auto regi =
        parsePjlCommand("@pjl regiadjustment direction = lateral ADJY=0x02 ADJC=0xfd");
    ASSERT_TRUE(regi);
    EXPECT_EQ(regi->verb, "REGIADJUSTMENT");
    EXPECT_EQ(regi->find("DIRECTION")->value, "lateral");
    EXPECT_EQ(regi->find("ADJC")->value, "0xfd");
    // find() returns nullptr for a name that is not on the line.
    EXPECT_EQ(regi->find("ADJM"), nullptr);

    const auto info = parsePjlCommand("@PJL INFO IWADEVICE");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->firstName(), "IWADEVICE");
    // A bare name after INFO is an item without a value.
    EXPECT_FALSE(info->items[0].hasValue);

    // For ECHO, rest keeps the inner double space but drops the trailing one.
    const auto echo = parsePjlCommand("@PJL ECHO Hello  world ");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->rest, "Hello  world");

    // The line is refused for three shapes: an unterminated quote, "@PJL" with no separator after
    // it, and a line without the "@PJL" prefix.
    EXPECT_FALSE(parsePjlCommand("@PJL IWAPWD PNLENCRYPTPWD=\"open"));
    EXPECT_FALSE(parsePjlCommand("@PJLINFO ID"));
    EXPECT_FALSE(parsePjlCommand("INFO ID"));
    // The replace turns the 200 letters into 67 space-separated items, 275 bytes with the prefix,
    // and this line is refused too.
    EXPECT_FALSE(parsePjlCommand("@PJL SET " + QByteArray(200, 'a').replace("aaa", "a b")));
}

} // namespace
} // namespace vn::printersim
