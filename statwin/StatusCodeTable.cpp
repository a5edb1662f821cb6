/*
 * Holds the status code table and turns printer status into a code and its texts. Each row ties
 * code N to one of six status words and a bit mask, a severity, and either a single message id or
 * a detail list keyed by error code text. The status picture's overlays are attached once, when
 * the table is built. chooseStatusCode scans the rows in order against the status words;
 * composeStatusMessage indexes the row by code and builds the message and recovery texts through
 * the given TextLoader.
 */
#include "statwin/StatusCodeTable.h"

#include "statwin/StatusPicture.h"

#include <initializer_list>
#include <utility>

namespace vn::statwin {

namespace {

using D = VnswErrorDetail;

// Detail lists; each ends with the row for codes not listed.
constexpr D kDetails7[] = {{u"016-316", 2175, 2176}, {u"016-318", 2177, 2178},
                           {u"009-340", 2179, 2180}, {u"004-310", 2212, 2213},
                           {u"004-311", 2214, 2215}, {u"010-377", 2216, 2217},
                           {u"016-338", 2218, 2219}, {u"", 2006, 2007}};
// Detail lists are searched in order by findDetail. The empty-code row stops the search and
// supplies the fallback texts, so every list must end with one.
constexpr D kDetails8[] = {{u"077-300", 2009, 2010}, {u"077-301", 2011, 2012}, {u"", 2008, 1000}};
// The same code text may appear in several lists; which texts it gets depends on the status code
// that points to the list.
constexpr D kDetails9[] = {{u"042-700", 2196, 2197}, {u"142-700", 2196, 1000}, {u"", 2195, 1000}};
constexpr D kDetails10[] = {{u"093-970", 2014, 2015}, {u"093-971", 2016, 2017},
                            {u"093-972", 2018, 2019}, {u"093-973", 2020, 2021},
                            {u"010-317", 2022, 2023}, {u"091-972", 2026, 2027},
                            {u"", 2013, 1000}};
constexpr D kDetails11[] = {{u"093-960", 2029, 2030}, {u"093-961", 2031, 2032},
                            {u"093-962", 2033, 2034}, {u"093-963", 2035, 2036},
                            {u"093-965", 2041, 2042}, {u"", 2028, 1000}};
constexpr D kDetails12[] = {{u"091-912", 2147, 2148}, {u"", 2043, 1000}};
constexpr D kDetails13[] = {{u"092-310", 2053, 2054}, {u"092-410", 2161, 1000}, {u"", 2052, 1000}};
constexpr D kDetails14[] = {
    {u"077-900", 2056, 2057}, {u"077-901", 2058, 2059}, {u"071-100", 2062, 2063},
    {u"072-100", 2157, 2158}, {u"077-107", 2159, 2160}, {u"077-108", 2159, 2160},
    {u"072-101", 2185, 2186}, {u"077-907", 2159, 2160}, {u"072-908", 2185, 2186},
    {u"077-100", 2058, 2059}, {u"075-101", 2187, 2188}, {u"075-102", 2189, 2190},
    {u"077-101", 2058, 2059}, {u"077-102", 2056, 2057}, {u"077-103", 2056, 2057},
    {u"077-104", 2056, 2057}, {u"077-105", 2056, 2057}, {u"077-106", 2056, 2057},
    {u"075-923", 2191, 2192}, {u"", 2055, 1000}};
constexpr D kDetails15[] = {
    {u"093-930", 2065, 2066}, {u"093-931", 2067, 2068}, {u"093-932", 2069, 2070},
    {u"093-933", 2071, 2072}, {u"010-351", 2073, 2074}, {u"094-911", 2075, 2076},
    {u"091-935", 2077, 2078}, {u"093-919", 2149, 2150}, {u"093-920", 2151, 2152},
    {u"093-921", 2153, 2154}, {u"093-922", 2155, 2156}, {u"", 2064, 1000}};
constexpr D kDetails16[] = {{u"093-936", 2167, 2168},
                            {u"093-935", 2169, 2170},
                            {u"093-934", 2171, 2172},
                            {u"093-937", 2173, 2174},
                            {u"", 2166, 1000}};
constexpr D kDetails17[] = {{u"024-965", 2220, 2221},
                            {u"024-966", 2222, 2223},
                            {u"024-969", 2224, 2225},
                            {u"", 2079, 1000}};
constexpr D kDetails18[] = {{u"024-910", 2081, 2082},
                            {u"024-911", 2083, 2084},
                            {u"024-914", 2198, 2199},
                            {u"", 2080, 1000}};
constexpr D kDetails19[] = {{u"016-700", 2086, 2087}, {u"", 2085, 1000}};
constexpr D kDetails20[] = {{u"016-980", 2208, 2209}, {u"016-981", 2208, 2209}, {u"", 2207, 1000}};
constexpr D kDetails21[] = {{u"016-720", 2089, 2090}, {u"016-799", 2091, 2092}, {u"", 2088, 1000}};
constexpr D kDetails22[] = {{u"016-757", 2094, 2095},
                            {u"016-758", 2096, 2097},
                            {u"016-759", 2098, 2099},
                            {u"", 2093, 1000}};
constexpr D kDetails23[] = {
    {u"016-383", 2101, 2102}, {u"016-384", 2103, 2104}, {u"016-385", 2105, 2106},
    {u"016-386", 2107, 2108}, {u"016-387", 2109, 2110}, {u"016-391", 2113, 2114},
    {u"016-392", 2115, 2116}, {u"016-393", 2117, 2118}, {u"016-394", 2181, 2182},
    {u"024-360", 2183, 2184}, {u"", 2100, 1000}};
constexpr D kDetails24[] = {{u"024-965", 2120, 2121},
                            {u"024-966", 2122, 2123},
                            {u"024-969", 2210, 2211},
                            {u"", 2119, 1000}};
// Both status codes 13 and 33 use kDetails13, so the same error code gives the same texts under
// either.
constexpr D kDetails31[] = {{u"093-423", 2136, 1000}, {u"093-424", 2137, 1000},
                            {u"093-425", 2138, 1000}, {u"093-426", 2139, 1000},
                            {u"010-421", 2140, 2163}, {u"094-422", 2141, 2164},
                            {u"091-402", 2142, 2165}, {u"", 2135, 1000}};
constexpr D kDetails32[] = {{u"093-930", 2065, 2066},
                            {u"093-931", 2067, 2068},
                            {u"093-932", 2069, 2070},
                            {u"093-933", 2071, 2072},
                            {u"", 2135, 1000}};

// The row is value-initialized, so `hasDetails`, `details` and the overlay fields start empty. A
// plain literal 0 as the last argument would be ambiguous between the two overloads, since it
// converts to both std::uint16_t and a pointer; hence the std::uint16_t{0} casts.
constexpr VnswStatusCodeEntry row(std::uint16_t code, std::uint16_t word, std::uint32_t mask,
                                  Severity severity, std::uint16_t messageId)
{
    VnswStatusCodeEntry entry{};
    entry.code = code;
    entry.mask = mask;
    entry.word = word;
    entry.messageId = messageId;
    entry.severity = static_cast<std::uint16_t>(severity);
    return entry;
}

constexpr VnswStatusCodeEntry row(std::uint16_t code, std::uint16_t word, std::uint32_t mask,
                                  Severity severity, const D *details)
{
    // Message id 0 here; the text comes from the detail list instead.
    VnswStatusCodeEntry entry = row(code, word, mask, severity, std::uint16_t{0});
    entry.hasDetails = 1;
    entry.details = details;
    return entry;
}

// Each row with the status picture's overlays of its code.
std::array<VnswStatusCodeEntry, kStatusCodeCount>
withOverlays(std::array<VnswStatusCodeEntry, kStatusCodeCount> table)
{
    // An empty overlay span is stored as nullptr with count 0. The count is narrowed to 16 bits.
    for (VnswStatusCodeEntry &entry : table) {
        const std::span<const VnswPictureOverlay> overlays = codeOverlays(entry.code);
        entry.overlayCount = static_cast<std::uint16_t>(overlays.size());
        entry.overlays = overlays.empty() ? nullptr : overlays.data();
    }
    return table;
}

using S = Severity;
// Row position must equal the row's code, because composeStatusMessage indexes by code. Order also
// sets priority in chooseStatusCode: with word 2 = 0x1400, row 1 (0x1000) matches before row 2
// (0x400) and gives code 1. Rows 0 and 37 have mask 0, so no status bits can ever select them.
const std::array<VnswStatusCodeEntry, kStatusCodeCount> kTable = withOverlays({{
    row(0, 0, 0, S::Normal, std::uint16_t{0}),
    row(1, 2, 0x1000, S::Information, 2000),
    row(2, 2, 0x400, S::Information, 2001),
    row(3, 2, 0x200, S::Information, 2002),
    row(4, 6, 0x4, S::Information, 2003),
    row(5, 2, 0x100, S::Warning, 2004),
    row(6, 2, 0x10000, S::Warning, 2146),
    row(7, 2, 0x80, S::Error, kDetails7),
    row(8, 3, 0x8000, S::Error, kDetails8),
    row(9, 1, 0x200, S::Error, kDetails9),
    row(10, 3, 0x2000, S::Error, kDetails10),
    row(11, 1, 0x8000, S::Error, kDetails11),
    row(12, 1, 0x4000, S::Error, kDetails12),
    row(13, 1, 0x20, S::Error, kDetails13),
    row(14, 3, 0x10000, S::Error, kDetails14),
    row(15, 3, 0x4000, S::Error, kDetails15),
    row(16, 2, 0x200000, S::Error, kDetails16),
    row(17, 3, 0x4000000, S::Error, kDetails17),
    row(18, 3, 0x40000, S::Error, kDetails18),
    row(19, 3, 0x200000, S::Error, kDetails19),
    row(20, 1, 0x1000, S::Error, kDetails20),
    row(21, 1, 0x2000, S::Error, kDetails21),
    row(22, 1, 0x40, S::Error, kDetails22),
    row(23, 3, 0x8000000, S::Error, kDetails23),
    row(24, 3, 0x800000, S::Error, kDetails24),
    row(25, 3, 0x1000, S::Error, 2127),
    row(26, 6, 0x2, S::Warning, 2128),
    row(27, 3, 0x10, S::Normal, 2130),
    row(28, 3, 0x8, S::Normal, 2131),
    row(29, 4, 0x1, S::Warning, 2133),
    row(30, 4, 0x2, S::Normal, 2134),
    row(31, 3, 0x2, S::Warning, kDetails31),
    row(32, 3, 0x20000, S::Warning, kDetails32),
    row(33, 1, 0x100, S::Warning, kDetails13),
    row(34, 3, 0x40, S::Normal, 2143),
    row(35, 3, 0x1, S::Normal, 2144),
    row(36, 2, 0x800, S::Information, 2145),
    row(37, 3, 0, S::Information, 2999),
}});

// Replaces the row's message for the printing code when the printer reports colour toner.
constexpr std::uint16_t kColourPrintingMessage = 2132;
constexpr unsigned kUnknownText = 1201;

// A value not listed here gets the unknown text.
constexpr std::pair<std::uint16_t, unsigned> kPaperSizes[] = {
    {1, 4001},  {9, 4002},  {11, 4003}, {13, 4004}, {41, 4005},   {5, 4006},  {7, 4007},
    {20, 4008}, {37, 4009}, {28, 4010}, {27, 4011}, {1238, 4021}, {256, 4020}};
constexpr std::pair<std::uint8_t, unsigned> kPaperTypes[] = {
    {0, 4101}, {23, 4102}, {4, 4113},  {1, 4104},  {13, 4105}, {6, 4106},  {12, 4108}, {24, 4109},
    {7, 4110}, {29, 4201}, {32, 4202}, {31, 4213}, {33, 4204}, {34, 4205}, {36, 4208}, {37, 4209}};

template<typename Value, std::size_t N>
QString nameOf(Value value, const std::pair<Value, unsigned> (&table)[N], const TextLoader &text)
{
    // The first pair whose value matches supplies the string id.
    for (const auto &[listed, stringId] : table)
        if (listed == value)
            return text(stringId);
    return text(kUnknownText);
}

bool usesPaperFields(int code)
{
    // The recovery texts of these codes take paper size, then paper type, in their "%s" fields.
    return code == 17 || code == 18 || code == 24;
}

// The printer reports no usable detail with 0 or all bits set.
bool meaningfulDetail(std::uint32_t detail)
{
    return detail != 0 && detail != 0xFFFFFFFFu;
}

// An error code outside the printer error list that still names a real error.
bool isUnlistedPrinterError(std::uint32_t e)
{
    // The group must be non-zero, not 255 and not 0xFFFF, and the number must not be 0, 255 or
    // 0xFFFF. Example: 0x004D0068 has group 77 and number 104, so it counts.
    const std::uint32_t high = e >> 16;
    const std::uint32_t low = e & 0xFFFF;
    return e > 0xFFFF && high != 255 && e < 0xFFFF0000u && low != 0 && low != 255 && low != 0xFFFF;
}

// Fills the "%s" fields of a resource text in order.
QString fillFields(QString format, std::initializer_list<QString> values)
{
    // The search resumes after each inserted value, so "%s" inside a value is left alone. Extra
    // values are dropped, and unfilled fields stay as they are. Example: "Load %s %s" with {"A4",
    // "Plain"} gives "Load A4 Plain".
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = format.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}

const D *findDetail(const D *list, const QString &code)
{
    const D *entry = list;
    // Comparison ignores case. The end row is never returned, so a code that is not listed gives
    // nullptr.
    for (; entry->code[0] != 0; ++entry)
        if (QString::fromUtf16(entry->code).compare(code, Qt::CaseInsensitive) == 0)
            return entry;
    return nullptr;
}

const D *endRow(const D *list)
{
    while (list->code[0] != 0)
        ++list;
    return list;
}

} // namespace

const std::array<VnswStatusCodeEntry, kStatusCodeCount> &statusCodeTable()
{
    return kTable;
}

bool isPrinterWide(int code)
{
    // Codes 0, 26, 29 and 30 count as not printer-wide; every other code, including unknown ones,
    // does.
    return code != 0 && code != 26 && code != 29 && code != 30;
}

int chooseStatusCode(const std::array<std::uint32_t, 6> &words, bool userHasOwnJobs)
{
    for (const VnswStatusCodeEntry &entry : kTable) {
        // Rows with word 0 are skipped; words 1 to 6 index `words[0]` to `words[5]`.
        if (entry.word < 1 || entry.word > 6)
            continue;
        if ((entry.mask & words[entry.word - 1]) == 0)
            continue;
        // The row on word 6 with bit 0x4 (code 4) applies only to a user with own jobs. Otherwise
        // the scan goes on to later rows.
        if (entry.word == 6 && (entry.mask & 0x4) != 0 && !userHasOwnJobs)
            continue;
        return entry.code;
    }
    return kCodeUnknown;
}

QString errorCodeText(std::uint32_t hwError)
{
    // The high 16 bits give the group and the low 16 bits the number, each zero-padded to at least
    // three digits: 0x004D0068 gives "077-104".
    return QString::asprintf("%03u-%03u", hwError >> 16, hwError & 0xFFFF);
}

QString paperSizeName(std::uint16_t value, const TextLoader &text)
{
    return nameOf(value, kPaperSizes, text);
}

QString paperTypeName(std::uint8_t value, const TextLoader &text)
{
    return nameOf(value, kPaperTypes, text);
}

StatusMessage composeStatusMessage(int code, const StatusFacts &facts, const TextLoader &text)
{
    StatusMessage result;
    // A code outside the table gives an empty message and recovery.
    if (code < 0 || code >= kStatusCodeCount)
        return result;
    const VnswStatusCodeEntry &entry = kTable[static_cast<std::size_t>(code)];
    if (!entry.hasDetails) {
        // Row 0's message id is 0, which gives an empty message rather than a text lookup.
        const unsigned id =
            code == kCodePrinting && facts.colourToner ? kColourPrintingMessage : entry.messageId;
        result.message = id != 0 ? text(id) : QString();
        return result;
    }

    const QString codeText = errorCodeText(facts.hwError);
    const std::uint32_t detail = facts.hwErrorDetail;
    if (const D *found = findDetail(entry.details, codeText)) {
        const QString head = text(found->messageId);
        // The detail is appended in lowercase hex without padding: code "077-104" with detail 0x1A
        // gives "...\n077-104-1a".
        result.message =
            meaningfulDetail(detail)
                ? QStringLiteral("%1\n%2-%3").arg(head, codeText, QString::number(detail, 16))
                : QStringLiteral("%1\n%2").arg(head, codeText);
        if (found->recoveryId != kNoRecovery) {
            result.recovery = text(found->recoveryId);
            // Paper names are filled in only when the row has recovery text.
            if (usesPaperFields(code))
                result.recovery =
                    fillFields(result.recovery, {paperSizeName(facts.paperSize, text),
                                                 paperTypeName(facts.paperType, text)});
        }
        return result;
    }

    // An unlisted code always gets the end row's message. Only the printer error code with a real
    // unlisted error also gets the code text, the detail as 8 uppercase hex digits ("0x0000001A")
    // and the end row's recovery.
    const D *fallback = endRow(entry.details);
    result.message = text(fallback->messageId);
    if (code == kCodePrinterError && isUnlistedPrinterError(facts.hwError)) {
        result.message =
            meaningfulDetail(detail)
                ? QStringLiteral("%1\n%2-0x%3")
                      .arg(result.message, codeText,
                           QStringLiteral("%1").arg(detail, 8, 16, QLatin1Char('0')).toUpper())
                : QStringLiteral("%1\n%2").arg(result.message, codeText);
        if (fallback->recoveryId != kNoRecovery)
            result.recovery = text(fallback->recoveryId);
    }
    return result;
}

} // namespace vn::statwin
