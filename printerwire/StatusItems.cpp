/*
 * Encodes and decodes the binary values of status inquiry items and the text body that carries
 * them. Integers are little-endian, strings are zero-terminated UTF-16 in fixed-size fields, and
 * lists are a 32-bit count followed by fixed-size entries. formatInquiryBody writes a version line
 * and then one NAME=HEX line per item, and parseInquiryBody reverses that. Decoders return nothing
 * when the byte count does not fit the item.
 */
#include "printerwire/StatusItems.h"

#include "printerwire/StatusModel.h"

#include <cstring>

namespace vn::status {
namespace {

// Little-endian: 0x1234 writes 0x34 and then 0x12. The caller sizes out beforehand, and nothing
// here grows it.
void putU16(QByteArray &out, int offset, std::uint16_t value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void putU32(QByteArray &out, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint16_t getU16(QByteArrayView in, qsizetype offset)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(in[offset]) |
                                      (static_cast<std::uint8_t>(in[offset + 1]) << 8));
}

// Reads from the highest byte down, so bytes 01 02 03 04 give 0x04030201, matching putU32.
std::uint32_t getU32(QByteArrayView in, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(in[offset + i]);
    return value;
}

void putUtf16(QByteArray &out, int offset, const QString &text, int sizeBytes)
{
    // A 256-byte field holds at most 127 units, and longer text is cut. The last unit stays zero
    // because every caller in this file zero-fills the buffer first, and sizes of 0 or 1 write
    // nothing.
    const int maxUnits = sizeBytes / 2 - 1; // room for the terminator
    const int units = std::min<int>(static_cast<int>(text.size()), std::max(maxUnits, 0));
    for (int i = 0; i < units; ++i)
        putU16(out, offset + 2 * i, text.at(i).unicode());
}

// Counted lists: a 32-bit count, then fixed-size entries. The count must match the size.
std::optional<qsizetype> countedEntries(QByteArrayView bytes, int entrySize)
{
    // Fewer than 4 bytes cannot hold the count.
    if (bytes.size() < 4)
        return std::nullopt;
    const std::uint32_t count = getU32(bytes, 0);
    // This is checked before the multiplication below, so a huge count cannot overflow it.
    if (count > static_cast<std::uint32_t>((bytes.size() - 4) / entrySize))
        return std::nullopt;
    // The size must match exactly: with 4-byte entries, 12 bytes means a count of 2, and 13 bytes
    // are refused.
    if (4 + qsizetype(count) * entrySize != bytes.size())
        return std::nullopt;
    return qsizetype(count);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<QByteArray> strictFromHex(QByteArrayView hex)
{
    // Unlike QByteArray::fromHex, an odd length or any non-hex character fails here instead of
    // being skipped.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = static_cast<char>((high << 4) | low);
    }
    return out;
}

// Names are 1 to 64 ASCII letters and digits, so no '=', space or line break can end up in a name.
bool validItemName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QByteArray encodeWord(std::uint32_t value)
{
    QByteArray out(4, '\0');
    putU32(out, 0, value);
    return out;
}

std::optional<std::uint32_t> decodeWord(QByteArrayView bytes)
{
    if (bytes.size() != 4)
        return std::nullopt;
    return getU32(bytes, 0);
}

QByteArray encodeCurrentStatus(const StatusWords &words)
{
    QByteArray out(kCurrentStatusSize, '\0');
    // Word i goes to bytes 4*i through 4*i+3.
    for (int i = 0; i < 6; ++i)
        putU32(out, 4 * i, words[static_cast<std::size_t>(i)]);
    return out;
}

std::optional<StatusWords> decodeCurrentStatus(QByteArrayView bytes)
{
    if (bytes.size() != kCurrentStatusSize)
        return std::nullopt;
    StatusWords words{};
    for (int i = 0; i < 6; ++i)
        words[static_cast<std::size_t>(i)] = getU32(bytes, 4 * i);
    return words;
}

QByteArray encodeBytes4(const std::array<std::uint8_t, 4> &bytes)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(bytes[static_cast<std::size_t>(i)]);
    return out;
}

std::optional<std::array<std::uint8_t, 4>> decodeBytes4(QByteArrayView bytes)
{
    if (bytes.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[i]);
    return out;
}

QByteArray encodeUtf16Field(const QString &text, int sizeBytes)
{
    // A negative size gives an empty field.
    QByteArray out(std::max(sizeBytes, 0), '\0');
    putUtf16(out, 0, text, sizeBytes);
    return out;
}

QString decodeUtf16Field(QByteArrayView bytes)
{
    QString text;
    // Stops at the first zero unit; a trailing odd byte is ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const std::uint16_t unit = getU16(bytes, i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QByteArray encodeBinConfig(const QList<BinEntry> &entries)
{
    // A count word, then one entry per bin; any bytes of an entry after paperStatus at offset 6
    // stay zero.
    QByteArray out(4 + entries.size() * kBinEntrySize, '\0');
    putU32(out, 0, static_cast<std::uint32_t>(entries.size()));
    int offset = 4;
    for (const BinEntry &entry : entries) {
        putU16(out, offset, entry.source);
        putU16(out, offset + 2, entry.state);
        putU16(out, offset + 4, entry.paperSize);
        out[offset + 6] = static_cast<char>(entry.paperStatus);
        offset += kBinEntrySize;
    }
    return out;
}

std::optional<QList<BinEntry>> decodeBinConfig(QByteArrayView bytes)
{
    const auto count = countedEntries(bytes, kBinEntrySize);
    // Any disagreement between the count and the size rejects the whole list.
    if (!count)
        return std::nullopt;
    QList<BinEntry> entries;
    for (qsizetype i = 0; i < *count; ++i) {
        const qsizetype offset = 4 + i * kBinEntrySize;
        entries.append({getU16(bytes, offset), getU16(bytes, offset + 2), getU16(bytes, offset + 4),
                        static_cast<std::uint8_t>(bytes[offset + 6])});
    }
    return entries;
}

QByteArray encodeOptConfig(const QList<OptEntry> &entries)
{
    QByteArray out(4 + entries.size() * kOptEntrySize, '\0');
    putU32(out, 0, static_cast<std::uint32_t>(entries.size()));
    int offset = 4;
    for (const OptEntry &entry : entries) {
        putU16(out, offset, entry.id);
        putU16(out, offset + 2, entry.value);
        offset += kOptEntrySize;
    }
    return out;
}

std::optional<QList<OptEntry>> decodeOptConfig(QByteArrayView bytes)
{
    const auto count = countedEntries(bytes, kOptEntrySize);
    if (!count)
        return std::nullopt;
    QList<OptEntry> entries;
    for (qsizetype i = 0; i < *count; ++i) {
        const qsizetype offset = 4 + i * kOptEntrySize;
        entries.append({getU16(bytes, offset), getU16(bytes, offset + 2)});
    }
    return entries;
}

QByteArray encodeNoPaper(const NoPaper &value)
{
    QByteArray out(kErrNoPaper2Size, '\0');
    putU16(out, 0, value.source);
    putU16(out, 2, value.paperSize);
    out[4] = static_cast<char>(value.paperType);
    return out;
}

std::optional<NoPaper> decodeNoPaper(QByteArrayView bytes)
{
    if (bytes.size() != kErrNoPaper2Size)
        return std::nullopt;
    // Source is at offset 0, paper size at 2 and type at 4; the later bytes are not read.
    return NoPaper{getU16(bytes, 0), getU16(bytes, 2), static_cast<std::uint8_t>(bytes[4])};
}

QByteArray encodeJobRecord(const JobRecord &job)
{
    // Layout: document in 256 bytes at 0, machine in 128 bytes at 256, six 32-bit fields from 384
    // to 407, and owner from kJobOwnerOffset to the end.
    QByteArray out(kJobRecordSize, '\0');
    putUtf16(out, 0, job.document, 256);
    putUtf16(out, 256, job.machine, 128);
    putU32(out, 384, job.jobId);
    putU32(out, 388, job.status);
    putU32(out, 392, job.totalPages);
    putU32(out, 396, job.pagesPrinted);
    putU32(out, 400, job.sizeBytes);
    putU32(out, 404, job.submitted);
    putUtf16(out, kJobOwnerOffset, job.owner, kJobRecordSize - kJobOwnerOffset);
    return out;
}

std::optional<JobRecord> decodeJobRecord(QByteArrayView bytes)
{
    if (bytes.size() != kJobRecordSize)
        return std::nullopt;
    JobRecord job;
    job.document = decodeUtf16Field(bytes.sliced(0, 256));
    job.machine = decodeUtf16Field(bytes.sliced(256, 128));
    job.jobId = getU32(bytes, 384);
    job.status = getU32(bytes, 388);
    job.totalPages = getU32(bytes, 392);
    job.pagesPrinted = getU32(bytes, 396);
    job.sizeBytes = getU32(bytes, 400);
    job.submitted = getU32(bytes, 404);
    job.owner = decodeUtf16Field(bytes.sliced(kJobOwnerOffset));
    return job;
}

QByteArray encodeQueue(const QList<JobRecord> &jobs)
{
    QByteArray out = encodeWord(static_cast<std::uint32_t>(jobs.size()));
    for (const JobRecord &job : jobs)
        out.append(encodeJobRecord(job));
    return out;
}

std::optional<QList<JobRecord>> decodeQueue(QByteArrayView bytes)
{
    const auto count = countedEntries(bytes, kJobRecordSize);
    if (!count)
        return std::nullopt;
    QList<JobRecord> jobs;
    for (qsizetype i = 0; i < *count; ++i)
        jobs.append(*decodeJobRecord(bytes.sliced(4 + i * kJobRecordSize, kJobRecordSize)));
    return jobs;
}

QByteArray encodePrintingJobInfo(const JobRecord &job, std::uint32_t percentDone)
{
    QByteArray out = encodeJobRecord(job);
    // The percentage follows the job record as one more 32-bit word.
    out.append(encodeWord(percentDone));
    return out;
}

QByteArray encodePort(std::uint32_t kind, const QString &name)
{
    QByteArray out(kPortSize, '\0');
    putU32(out, 0, kind);
    putUtf16(out, 4, name, kPortSize - 4);
    return out;
}

QByteArray encodePortEx(std::uint32_t kind, const QString &name, const QString &address)
{
    QByteArray out = encodePort(kind, name);
    // The address is a separate 512-byte UTF-16 field after the port block.
    out.append(encodeUtf16Field(address, 512));
    return out;
}

QByteArray formatInquiryBody(const QList<InquiryItem> &items)
{
    // The version line comes first, then one NAME=HEX line per item, separated by CRLF, with
    // upper-case hex: bytes 0A 1B give 0A1B.
    QByteArray body =
        QByteArray(kStatusInquiryVersionKey) + '=' + QByteArray::number(kStatusInquiryVersion);
    for (const InquiryItem &item : items) {
        body += "\r\n";
        body += item.name.toLatin1();
        body += '=';
        body += item.bytes.toHex().toUpper();
    }
    return body;
}

std::optional<QList<InquiryItem>> parseInquiryBody(QByteArrayView body, QList<QString> *rejected)
{
    QList<InquiryItem> items;
    bool versionOk = false;
    qsizetype start = 0;
    // The <= lets a last line without a newline still be read; a body that ends in a newline makes
    // one more, empty pass, which is skipped.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('\n', start);
        if (end < 0)
            end = body.size();
        QByteArrayView line = body.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        const qsizetype equals = line.indexOf('=');
        // Lines without '=', or with an empty name, are ignored.
        if (equals <= 0)
            continue;
        const QByteArrayView name = line.first(equals);
        const QByteArrayView value = line.sliced(equals + 1);
        if (name == QByteArrayView(kStatusInquiryVersionKey)) {
            // The value must match exactly; if the version key repeats, the last one decides.
            versionOk = value == QByteArray::number(kStatusInquiryVersion);
            continue;
        }
        const auto bytes = validItemName(name) ? strictFromHex(value) : std::nullopt;
        if (!bytes) {
            // A bad name or value is skipped, and its name, cut to 64 characters, is reported when
            // rejected is given.
            if (rejected)
                rejected->append(
                    QString::fromLatin1(name.first(std::min<qsizetype>(name.size(), 64))));
            continue;
        }
        items.append({QString::fromLatin1(name), *bytes});
    }
    // Without a matching version line nothing is returned, even if items parsed.
    if (!versionOk)
        return std::nullopt;
    return items;
}

QString errorCodeText(std::uint32_t value)
{
    // The high 16 bits are the group and the low 16 bits the number, each padded to three digits:
    // group 77 with number 104 gives 077-104.
    return QStringLiteral("%1-%2")
        .arg(value >> 16, 3, 10, QLatin1Char('0'))
        .arg(value & 0xFFFF, 3, 10, QLatin1Char('0'));
}

std::optional<std::uint32_t> parseErrorCodeText(QStringView text)
{
    // Requires seven characters with a hyphen at index 3, the form errorCodeText writes.
    if (text.size() != 7 || text[3] != u'-')
        return std::nullopt;
    bool okGroup = false;
    bool okNumber = false;
    const uint group = text.first(3).toUInt(&okGroup);
    const uint number = text.sliced(4).toUInt(&okNumber);
    // Every character must also be a digit, whatever toUInt itself tolerates.
    for (QChar c : text.first(3))
        okGroup = okGroup && c.isDigit();
    for (QChar c : text.sliced(4))
        okNumber = okNumber && c.isDigit();
    if (!okGroup || !okNumber)
        return std::nullopt;
    return errorCode(group, number);
}

} // namespace vn::status
