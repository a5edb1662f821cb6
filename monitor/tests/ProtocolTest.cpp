/*
 * Checks the wire format end to end. The sample messages are encoded into one stream and fed to a
 * FrameDecoder one byte at a time, and each frame it yields is decoded again. Bad input is refused
 * at one of two levels. The frame decoder refuses a bad header, and once it has done so it stays
 * malformed. Otherwise the frame comes through and decodeMessage refuses it with an error text.
 * Smaller tests cover item digests, splitting name lists and the feature lines of the open reply.
 * The last test replays the kept fuzz corpus.
 */
#include "monitor/common/Protocol.h"

#include "monitor/common/FrameCodec.h"
#include "monitor/fuzz/FrameFuzzEntry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vn::monitor {
namespace {

std::vector<Message> sampleMessages()
{
    // The samples carry edge values across the wire: zero bytes inside data, an empty list, the
    // largest 64-bit value, a negative code and a 1000-byte payload. The explicit lengths (24 and
    // 4) keep the zero bytes, which a plain literal would cut off at the first zero.
    return {
        OpenRequest{1, kProtocolVersion, "Varnel Printer", 8},
        GetRequest{2, "CurrentStatus", true},
        SetDirectRequest{3, "ToolBoxUstatusRead",
                         std::string("\x1b%-12345X@PJL INFO ID\r\n\0", 24)},
        SetItemRequest{4, "CompulsivePolling", std::string("\1\0\0\0", 4)},
        RefreshRequest{5, 77, {"CurrentStatus", "ServiceTag"}},
        UpdateRequest{6, {}},
        SubscribeRequest{7, 3, {{"CurrentStatus", 0}, {"PortEx", 0x1122334455667788ULL}}},
        UnsubscribeRequest{8, 3},
        CancelRefreshRequest{9, 77},
        AwaitResponseRequest{11, 1500},
        Reply{10, -38, std::string(1000, 'x')},
        Notify{3, 1, 0xFFFFFFFFFFFFFFFFULL},
        RefreshDone{77, -1},
    };
}

TEST(ProtocolTest, EveryMessageSurvivesTheWireFedByteByByte)
{
    // All messages go into one stream, so frame boundaries must be found inside it rather than one
    // message per feed.
    std::string stream;
    for (const auto &message : sampleMessages())
        stream += encodeMessage(message);
    FrameDecoder decoder;
    std::vector<Message> decoded;
    // Feeding single bytes makes the decoder hold partial headers and partial payloads between
    // calls.
    for (char c : stream) {
        ASSERT_TRUE(decoder.feed(&c, 1));
        Frame frame;
        // The loop drains every frame the last byte completed before the next byte is fed.
        while (decoder.next(frame)) {
            std::string error;
            auto message = decodeMessage(frame, &error);
            ASSERT_TRUE(message) << error;
            decoded.push_back(*message);
        }
    }
    ASSERT_EQ(decoded.size(), sampleMessages().size());
    // Messages are compared by their encoded bytes, so a decoded message counts as equal when it
    // re-encodes to the same wire form.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        EXPECT_EQ(encodeMessage(decoded[i]), encodeMessage(sampleMessages()[i])) << "message " << i;
    // Once the whole stream is consumed, no bytes may stay buffered in the decoder.
    EXPECT_EQ(decoder.pending(), 0u);
}

struct MalformedCase
{
    const char *what;
    std::string bytes;
    bool frameLevel; // the decoder itself refuses (else the message decoding does)
};

// Builds a frame header: a 4-byte little-endian payload length, then one type byte. For example,
// header(8, 2) gives the bytes 08 00 00 00 02.
std::string header(std::uint32_t length, std::uint8_t type)
{
    std::string h;
    for (int shift = 0; shift < 32; shift += 8)
        h.push_back(static_cast<char>((length >> shift) & 0xFF));
    h.push_back(static_cast<char>(type));
    return h;
}

TEST(ProtocolTest, MalformedInputIsRefused)
{
    const std::string get = encodeMessage(GetRequest{1, "CurrentStatus", false});
    std::string trailing = get;
    // Raises the low byte of the little-endian length by one and appends one byte. The frame is
    // still complete, but its payload now holds one byte more than the message uses.
    trailing[0] = static_cast<char>(trailing[0] + 1);
    trailing.push_back('!');
    std::string badFlag = get;
    // The GetRequest ends in its flag byte (false gives 0); 2 is neither value.
    badFlag.back() = 2;
    // An 8-byte payload of type 2 whose second four bytes claim a name length far beyond the
    // payload.
    std::string hugeName = header(8, 2) + std::string("\1\0\0\0\xff\xff\xff\x7f", 8);
    std::string zeroInName = encodeMessage(GetRequest{1, std::string("A\0B", 3), false});
    // The three frame-level cases can be refused from the header alone: a length over
    // kMaxFramePayload, type 200 and type 0. The other cases are well-formed frames whose payload
    // does not decode.
    const MalformedCase cases[] = {
        {"length beyond the limit", header(kMaxFramePayload + 1, 2), true},
        {"unknown type", header(0, 200), true},
        {"type 0", header(4, 0) + "abcd", true},
        {"payload cut short", header(3, 2) + "abc", false},
        {"bytes after the message", trailing, false},
        {"flag neither 0 nor 1", badFlag, false},
        {"name longer than allowed", hugeName, false},
        {"zero byte in a name", zeroInName, false},
    };
    for (const auto &c : cases) {
        // A fresh decoder per case, because a malformed state stays and would refuse every later
        // case.
        FrameDecoder decoder;
        const bool fed = decoder.feed(c.bytes.data(), c.bytes.size());
        Frame frame;
        if (c.frameLevel) {
            EXPECT_FALSE(fed) << c.what;
            EXPECT_TRUE(decoder.malformed()) << c.what;
            EXPECT_FALSE(decoder.next(frame)) << c.what;
            // Once malformed, nothing more comes through.
            EXPECT_FALSE(decoder.feed(get.data(), get.size())) << c.what;
            continue;
        }
        ASSERT_TRUE(fed) << c.what;
        ASSERT_TRUE(decoder.next(frame)) << c.what;
        std::string error;
        // Message-level refusals must come with an error text.
        EXPECT_FALSE(decodeMessage(frame, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ProtocolTest, DigestsTellValuesApartAndAbsenceFromEmptiness)
{
    EXPECT_NE(itemDigest("a"), itemDigest("b"));
    // The second argument marks the value as absent. An absent value and an empty one must give
    // different digests.
    EXPECT_NE(itemDigest(""), itemDigest("", false));
    EXPECT_EQ(itemDigest(std::string(4, '\0')), itemDigest(std::string(4, '\0')));
    // Four zero bytes must still give a nonzero digest.
    EXPECT_NE(itemDigest(std::string(4, '\0')), 0u);
}

TEST(ProtocolTest, NameListsDropEmptyParts)
{
    EXPECT_EQ(splitNames("CurrentStatus;PrinterName;PortEx"),
              (std::vector<std::string>{"CurrentStatus", "PrinterName", "PortEx"}));
    // Leading, doubled and trailing separators produce no empty names.
    EXPECT_EQ(splitNames(";A;;B;"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(splitNames("").empty());
}

TEST(ProtocolTest, TheOpenReplyNamesFeaturesOnLinesAfterTheProcessId)
{
    // The reply is the process id on the first line, with feature names on the lines after it.
    const std::string current = openReplyData(4321, {"other", kFeatureAwaitResponse});
    EXPECT_EQ(current.rfind("4321\n", 0), 0u) << "the process id stays first";
    EXPECT_TRUE(namesFeature(current, kFeatureAwaitResponse));
    const struct
    {
        const char *data;
        bool names;
    } cases[] = {
        {"4321", false}, // a monitor from before the feature
        {"4321\nawait-response", true},
        {"4321\nawait-responses", false},
        {"4321\nawait-response\nlater", true},
        {"await-response", false}, // the first line is the process id
    };
    for (const auto &c : cases)
        EXPECT_EQ(namesFeature(c.data, kFeatureAwaitResponse), c.names) << c.data;
}

// The kept fuzz corpus replays here, so every input that once mattered stays covered.
TEST(ProtocolTest, FuzzCorpusReplays)
{
    // VN_MONITOR_FUZZ_CORPUS is a folder path supplied as a macro at build time.
    const QDir corpus(QStringLiteral(VN_MONITOR_FUZZ_CORPUS));
    const auto files = corpus.entryList(QDir::Files);
    // An empty corpus fails the test instead of letting it pass without replaying anything.
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << corpus.path().toStdString();
    for (const QString &name : files) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // No result is checked; each file passes as long as fuzzFrames returns for it.
        fuzzFrames(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                   static_cast<std::size_t>(bytes.size()));
    }
}

} // namespace
} // namespace vn::monitor
