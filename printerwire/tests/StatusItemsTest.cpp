/*
 * Checks the status items' byte encoders and decoders: fixed little-endian layouts, lists led by a
 * 4-byte count, zero-terminated UTF-16 text fields, the line-based inquiry body and the error-code
 * text form. Each test builds known values, checks sizes and bytes at chosen offsets, then decodes
 * and expects the input back; malformed input must give an empty optional.
 */
#include "printerwire/StatusItems.h"

#include "printerwire/StatusModel.h"

#include <gtest/gtest.h>

namespace vn::status {
namespace {

TEST(StatusItems, CurrentStatusIsSixLittleEndianWords)
{
    // Word 2, 0x12345678, lies at offset 8 and must come out as 78 56 34 12.
    const StatusWords words{0x1, 0x80000000, 0x12345678, 0x8, 0, 0xFFFFFFFF};
    const QByteArray bytes = encodeCurrentStatus(words);
    ASSERT_EQ(bytes.size(), 24);
    EXPECT_EQ(bytes.mid(8, 4), QByteArray::fromHex("78563412"));
    EXPECT_EQ(decodeCurrentStatus(bytes), words);
    // One byte short of six words is refused rather than half-read.
    EXPECT_FALSE(decodeCurrentStatus(bytes.left(23)));
}

TEST(StatusItems, BinConfigEntriesAreTwelveBytesWithTheFieldsTheToolBoxReads)
{
    const QList<BinEntry> bins{
        {source::kTray1, binstate::kStandardTray, papersize::kA4, paperstatus::kReady},
        {source::kSsf, binstate::kFeeder, papersize::kLetter, paperstatus::kLow}};
    const QByteArray bytes = encodeBinConfig(bins);
    // A 4-byte count, here 2 in little-endian, then 12 bytes per entry, so the second entry starts
    // at 4 + 12 = 16.
    ASSERT_EQ(bytes.size(), 4 + 2 * 12);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("02000000"));
    // Second entry: bin id at 0, paper size at 4, status byte at 6.
    const QByteArray second = bytes.mid(16, 12);
    EXPECT_EQ(second.left(2), QByteArray::fromHex("d107"));
    EXPECT_EQ(second.mid(4, 2), QByteArray::fromHex("0100"));
    EXPECT_EQ(static_cast<std::uint8_t>(second[6]), 0xFD);
    EXPECT_EQ(decodeBinConfig(bytes), bins);
}

TEST(StatusItems, CountedListsRejectACountThatDoesNotMatchTheSize)
{
    QByteArray bytes = encodeOptConfig({{option::kDuplex, 1}});
    EXPECT_TRUE(decodeOptConfig(bytes));
    // A count of 2 with only one entry's bytes behind it.
    bytes[0] = 2;
    EXPECT_FALSE(decodeOptConfig(bytes));
    // With bytes 0 and 3 set, the little-endian count reads 0xFF0000FF, far more entries than the
    // data holds.
    bytes[0] = '\xFF';
    bytes[3] = '\xFF';
    EXPECT_FALSE(decodeOptConfig(bytes));
    EXPECT_FALSE(decodeQueue(QByteArray(3, '\0')));
}

TEST(StatusItems, JobRecordKeepsTheOwnerAtByte512)
{
    JobRecord job;
    job.document = QStringLiteral("Quarterly report.pdf");
    job.owner = QStringLiteral("alice");
    job.jobId = 7;
    const QByteArray record = encodeJobRecord(job);
    // The document text starts at byte 0 and the owner at 512 in a 580-byte record; a queue adds
    // four bytes before the records, and the printing-job info is four bytes longer than one
    // record.
    ASSERT_EQ(record.size(), 580);
    EXPECT_EQ(decodeUtf16Field(QByteArrayView(record).sliced(512)), QStringLiteral("alice"));
    EXPECT_EQ(decodeUtf16Field(record), job.document);
    const QByteArray queue = encodeQueue({job, job});
    ASSERT_EQ(queue.size(), 4 + 2 * 580);
    const auto decoded = decodeQueue(queue);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->at(1), job);
    EXPECT_EQ(encodePrintingJobInfo(job, 50).size(), 584);
}

TEST(StatusItems, LongTextsAreCutAndKeepTheirTerminator)
{
    // A 64-byte field holds 32 UTF-16 units; the last unit is the terminator, so 100 characters
    // are cut to 31.
    const QByteArray field = encodeUtf16Field(QString(100, QLatin1Char('x')), kServiceTagSize);
    ASSERT_EQ(field.size(), 64);
    EXPECT_EQ(field.right(2), QByteArray(2, '\0'));
    EXPECT_EQ(decodeUtf16Field(field).size(), 31);
    JobRecord longOwner;
    longOwner.owner = QString(80, QLatin1Char('o'));
    const QByteArray owner = encodeJobRecord(longOwner);
    // The owner field runs from 512 to the record's end, 68 bytes or 34 units, which leaves 33
    // characters before the terminator.
    EXPECT_EQ(decodeUtf16Field(QByteArrayView(owner).sliced(512)).size(), 33);
}

TEST(StatusItems, PortHasAFourByteHeaderThenTheName)
{
    const QByteArray port = encodePort(portkind::kLocal, QStringLiteral("USB001"));
    ASSERT_EQ(port.size(), 516);
    EXPECT_EQ(port.left(4), QByteArray::fromHex("02000000"));
    EXPECT_EQ(decodeUtf16Field(QByteArrayView(port).sliced(4)), QStringLiteral("USB001"));
    // 1028 is 4 + 2 × 512, room for the header and two 512-byte texts.
    EXPECT_EQ(encodePortEx(portkind::kStandardTcpIp, QStringLiteral("IP_10.0.0.5"),
                           QStringLiteral("10.0.0.5:9100"))
                  .size(),
              1028);
}

TEST(StatusItems, InquiryBodyRoundTripsAndRejectsMalformedItems)
{
    const QList<InquiryItem> items{
        {QStringLiteral("FWStatus"), encodeWord(4100)},
        {QStringLiteral("TonerRemain"), QByteArray::fromHex("50463c04")}};
    const QByteArray body = formatInquiryBody(items);
    EXPECT_TRUE(body.startsWith("IWASTATUSVERSION=1\r\n"));
    const auto parsed = parseInquiryBody(body);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2);
    EXPECT_EQ(parsed->at(1).bytes, items[1].bytes);

    QList<QString> rejected;
    // Three lines must be rejected (an odd count of hex digits, a space in the name and a non-hex
    // G), while parsing goes on and keeps only DisplayLang.
    const auto lenient =
        parseInquiryBody("IWASTATUSVERSION=1\r\nFWStatus=0410000\r\nBad Name=00\r\n"
                         "ErrSupplies=0G000000\r\nDisplayLang=01000000",
                         &rejected);
    ASSERT_TRUE(lenient);
    ASSERT_EQ(lenient->size(), 1);
    EXPECT_EQ(lenient->first().name, QStringLiteral("DisplayLang"));
    EXPECT_EQ(rejected.size(), 3);
    // Without the version line, or with a version other than 1, the whole body is refused.
    EXPECT_FALSE(parseInquiryBody("FWStatus=04100000"));
    EXPECT_FALSE(parseInquiryBody("IWASTATUSVERSION=2\r\nFWStatus=04100000"));
}

TEST(StatusItems, ErrorCodeTextIsThreeDigitsTwice)
{
    // 77 is 0x4D in the high 16 bits and 300 is 0x12C in the low 16; the text zero-fills each part
    // to three digits.
    EXPECT_EQ(errorCode(77, 300), 0x004D012Cu);
    EXPECT_EQ(errorCodeText(errorCode(77, 300)), QStringLiteral("077-300"));
    EXPECT_EQ(parseErrorCodeText(u"016-316"), errorCode(16, 316));
    // Each part needs exactly three digits and the dash between them, with nothing after.
    for (const char16_t *bad : {u"16-316", u"016316x", u"0a6-316", u"016-31 ", u""})
        EXPECT_FALSE(parseErrorCodeText(bad)) << QString::fromUtf16(bad).toStdString();
}

} // namespace
} // namespace vn::status
