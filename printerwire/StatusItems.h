#pragma once

// Binary forms of the status items (docs/status-items.md) and the text form of the vendor
// status inquiry's answer. All integers are little-endian; texts are UTF-16LE, zero-terminated
// and zero-filled to the item's size. Decoders return nothing for input of the wrong size.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vn::status {

using StatusWords = std::array<std::uint32_t, 6>;

QByteArray encodeWord(std::uint32_t value);
[[nodiscard]] std::optional<std::uint32_t> decodeWord(QByteArrayView bytes);

QByteArray encodeCurrentStatus(const StatusWords &words);
[[nodiscard]] std::optional<StatusWords> decodeCurrentStatus(QByteArrayView bytes);

// Four bytes in the order Yellow, Magenta, Cyan, Black ("ErrSupplies", "TonerRemain"), or PHD,
// fuser, belt and a zero byte ("ErrPeriodicChange").
QByteArray encodeBytes4(const std::array<std::uint8_t, 4> &bytes);
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> decodeBytes4(QByteArrayView bytes);

// A text in a fixed-size UTF-16 field; a text that does not fit (with its terminator) is cut.
QByteArray encodeUtf16Field(const QString &text, int sizeBytes);
// The text up to the first zero unit (or the end); an odd trailing byte is ignored.
QString decodeUtf16Field(QByteArrayView bytes);

struct BinEntry
{
    std::uint16_t source = 0;     // 1..4 trays, 1001 manual feeder, 2001 single-sheet feeder
    std::uint16_t state = 0;      // binstate::
    std::uint16_t paperSize = 0;  // papersize::
    std::uint8_t paperStatus = 0; // paperstatus::
    bool operator==(const BinEntry &) const = default;
};
QByteArray encodeBinConfig(const QList<BinEntry> &entries);
[[nodiscard]] std::optional<QList<BinEntry>> decodeBinConfig(QByteArrayView bytes);

struct OptEntry
{
    std::uint16_t id = 0; // option::
    std::uint16_t value = 0;
    bool operator==(const OptEntry &) const = default;
};
QByteArray encodeOptConfig(const QList<OptEntry> &entries);
[[nodiscard]] std::optional<QList<OptEntry>> decodeOptConfig(QByteArrayView bytes);

struct NoPaper
{
    std::uint16_t source = 0;    // the source that needs paper
    std::uint16_t paperSize = 0; // papersize::
    std::uint8_t paperType = 0;  // papertype::
    bool operator==(const NoPaper &) const = default;
};
QByteArray encodeNoPaper(const NoPaper &value);
[[nodiscard]] std::optional<NoPaper> decodeNoPaper(QByteArrayView bytes);

// One job of a queue item (580 bytes; the owner at byte 512).
struct JobRecord
{
    QString document;               // bytes 0..255, 128 units
    QString machine;                // bytes 256..383, 64 units
    std::uint32_t jobId = 0;        // byte 384
    std::uint32_t status = 0;       // byte 388, jobstatus:: bits
    std::uint32_t totalPages = 0;   // byte 392
    std::uint32_t pagesPrinted = 0; // byte 396
    std::uint32_t sizeBytes = 0;    // byte 400
    std::uint32_t submitted = 0;    // byte 404, seconds since 1970 (UTC)
    QString owner;                  // bytes 512..579, 34 units
    bool operator==(const JobRecord &) const = default;
};
namespace jobstatus {
inline constexpr std::uint32_t kPaused = 0x1;
inline constexpr std::uint32_t kError = 0x2;
inline constexpr std::uint32_t kDeleting = 0x4;
inline constexpr std::uint32_t kSpooling = 0x8;
inline constexpr std::uint32_t kPrinting = 0x10;
inline constexpr std::uint32_t kOffline = 0x20;
inline constexpr std::uint32_t kPaperOut = 0x40;
inline constexpr std::uint32_t kPrinted = 0x80;
} // namespace jobstatus
QByteArray encodeJobRecord(const JobRecord &job);
[[nodiscard]] std::optional<JobRecord> decodeJobRecord(QByteArrayView bytes);
// "PrinterQueue", "SpoolerQueue": a 32-bit count and that many records.
QByteArray encodeQueue(const QList<JobRecord> &jobs);
[[nodiscard]] std::optional<QList<JobRecord>> decodeQueue(QByteArrayView bytes);
// "PrintingJobInfo": a job record and the 32-bit percentage done (584 bytes).
QByteArray encodePrintingJobInfo(const JobRecord &job, std::uint32_t percentDone);

// "Port" (516 bytes) and "PortEx" (1028 bytes): a 32-bit port kind, the UTF-16 port name in
// 256 units and, for "PortEx", the UTF-16 address text ("host:port") in 256 more units.
namespace portkind {
inline constexpr std::uint32_t kOther = 0;
inline constexpr std::uint32_t kStandardTcpIp = 1;
inline constexpr std::uint32_t kLocal = 2;
} // namespace portkind
QByteArray encodePort(std::uint32_t kind, const QString &name);
QByteArray encodePortEx(std::uint32_t kind, const QString &name, const QString &address);

// The status inquiry's answer body: the version line, then one "<Item>=<HEX>" line per item in
// the given order, lines joined by "\r\n" (no trailing line break).
struct InquiryItem
{
    QString name;
    QByteArray bytes;
};
QByteArray formatInquiryBody(const QList<InquiryItem> &items);
// Parses a body (or a whole answer block: lines without "=" are skipped). Items whose hex is
// malformed are dropped and named in `rejected` when given. Nothing when the version line is
// missing or names another version.
[[nodiscard]] std::optional<QList<InquiryItem>>
parseInquiryBody(QByteArrayView body, QList<QString> *rejected = nullptr);

// "%03d-%03d" of an "ErrHWError" value ("077-300"), and back (nothing when malformed).
QString errorCodeText(std::uint32_t value);
[[nodiscard]] std::optional<std::uint32_t> parseErrorCodeText(QStringView text);

} // namespace vn::status
