/*
 * Converts between printer answer texts and the values a page shows: pulling a key's value out of
 * an answer, mapping values to resource text, converting lengths to and from printer units,
 * formatting result codes, and turning addresses between hex and dotted forms. Number parsing goes
 * through the saturating readers of NumberText_p.h, so huge or malformed printer text gives
 * clamped values rather than overflow.
 */
#include "toolbox/pjl/PjlValues.h"

#include "resources/LanguageResources.h"
#include "toolbox/pjl/NumberText_p.h"
#include "toolbox/pjl/PrintfFormat.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vn {

using namespace pjl_detail;

namespace {

// Upper bound for unit counts in ConvertToPrinterUnits, so the cast to uint32 stays in range.
constexpr double kUint32Max = static_cast<double>(std::numeric_limits<std::uint32_t>::max());

// A limit given as a double, truncated toward zero; out-of-range limits saturate, NaN is 0.
std::int64_t truncatedLimit(double value)
{
    if (std::isnan(value))
        return 0;
    // 9.2e18 lies just below INT64_MAX (about 9.223e18), so every value that reaches the cast
    // fits.
    if (value >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Callers must first check that format holds a single double conversion, because asprintf receives
// exactly one double.
QString formatDouble(QStringView format, double value)
{
    const QByteArray pattern = format.toUtf8();
    return QString::asprintf(pattern.constData(), value);
}

} // namespace

// For example, key "IPMODE=" and terminator "\r\n" in "IPMODE=DHCP\r\n" give "DHCP". A missing key
// gives a null QString; a missing terminator takes the rest of the text.
QString ExtractValue(QStringView text, QStringView key, QStringView terminator)
{
    const qsizetype keyAt = text.indexOf(key, 0, Qt::CaseSensitive);
    if (keyAt < 0)
        return QString();
    const qsizetype start = keyAt + key.size();
    // The terminator is looked for after the key, so that a key which itself holds the
    // terminator cannot end the value before it starts.
    const qsizetype end = text.indexOf(terminator, start, Qt::CaseSensitive);
    if (end < 0)
        return text.sliced(start).toString();
    return text.sliced(start, end - start).toString();
}

// A row with an empty pjlValue is matched against the English text of its stringId. The result is
// resources.Text(stringId) with no language argument. An empty value or no match gives a null
// QString.
QString MapValueToText(std::span<const TextValueRow> table, QStringView pjlValue,
                       const LanguageResources &resources)
{
    if (pjlValue.isEmpty())
        return QString();
    for (const TextValueRow &row : table) {
        // English text is fetched only for rows that lack a pjlValue.
        const QString english =
            row.pjlValue.empty() ? resources.Text(row.stringId, int(kEnglishLanguage)) : QString();
        const QStringView comparison =
            row.pjlValue.empty() ? QStringView(english) : QStringView(row.pjlValue);
        if (comparison.compare(pjlValue, Qt::CaseInsensitive) == 0)
            return resources.Text(row.stringId);
    }
    return QString();
}

QString MapValueToText(const TextValueRow *table, QStringView pjlValue, std::size_t count)
{
    if (table == nullptr)
        return QString();
    // Builds a LanguageResources on every call. A null table gives an empty string before anything
    // is read.
    const LanguageResources resources;
    return MapValueToText(std::span<const TextValueRow>(table, count), pjlValue, resources);
}

QString ConvertToPrinterUnits(QStringView text, int unitMode)
{
    if (text.isEmpty())
        return QString();
    switch (unitMode) {
    // Modes 0 and 1 count 6000 units per inch, modes 2 and 3 count 600. For example, "8.5" gives
    // 51000 in mode 0 and 5100 in mode 2.
    case 0:
    case 2: {
        const double factor = unitMode == 0 ? 6000.0 : 600.0;
        const double units = std::trunc(readLeadingDouble(text) * factor);
        // A negative, huge or undefined length has no printer form.
        if (!(units >= 0.0 && units <= kUint32Max))
            return QString();
        return QString::number(static_cast<std::uint32_t>(units));
    }
    case 1:
    case 3: {
        const std::int64_t millimetres = readInt64(text);
        // 4294967295 / 60000 = 71582. Then 71582 * 60000 = 4294920000 still fits in 32 bits, so
        // the product below cannot wrap.
        constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max() / 60000;
        if (millimetres < 0 || millimetres > kLargest)
            return QString();
        // For example, "210" mm gives 12600000 / 254 = 49606 in mode 1; mode 3 rounds the tenth as
        // (49606 + 5) / 10 = 4961.
        const std::uint32_t units = static_cast<std::uint32_t>(millimetres) * 60000u / 254u;
        return QString::number(unitMode == 1 ? units : (units + 5u) / 10u);
    }
    default:
        return QString();
    }
}

QString FormatFromPrinterUnits(QStringView text, int unitMode, double minimum, double maximum,
                               QStringView format)
{
    if (text.isEmpty())
        return QString();
    // Read as a 32-bit unsigned value: text with a minus sign wraps modulo 2^32 instead of being
    // rejected.
    const std::uint32_t units = readUnsigned32(text, 10);
    switch (unitMode) {
    case 0:
    case 2: {
        // Nothing is formatted unless SingleConversion accepts format against kDoubleFormat.
        if (!SingleConversion(format, kDoubleFormat))
            return QString();
        double inches = units * (unitMode == 0 ? 1.0 / 6000.0 : 1.0 / 600.0);
        // The minimum is applied first, so when minimum exceeds maximum the maximum wins.
        if (inches < minimum)
            inches = minimum;
        if (inches > maximum)
            inches = maximum;
        return formatDouble(format, inches);
    }
    case 1:
    case 3: {
        // 64-bit arithmetic: a large reported value clamps to the maximum instead of wrapping.
        const std::uint64_t divisor = unitMode == 1 ? 6000 : 600;
        // Rounds to whole millimetres. For example, 49606 units in mode 1 give 12599924 / 6000 =
        // 2099 tenths, then (2099 + 5) / 10 = 210, which reproduces the 210 mm converted above.
        auto millimetres =
            static_cast<std::int64_t>((std::uint64_t{units} * 254 / divisor + 5) / 10);
        // The limits are truncated toward zero, so a maximum of 12.9 allows at most 12.
        const std::int64_t low = truncatedLimit(minimum);
        const std::int64_t high = truncatedLimit(maximum);
        if (millimetres < low)
            millimetres = low;
        if (millimetres > high)
            millimetres = high;
        return QString::number(millimetres);
    }
    default:
        return QString();
    }
}

int FormatResultCode(QStringView numberText, QString &displayText)
{
    // Line ends are stripped from the display text on every call, including when numberText is
    // empty.
    displayText.remove(QStringLiteral("\r\n"));
    if (numberText.isEmpty())
        return -1;
    // Text without digits reads as 0, which is returned unchanged; only an empty text gives -1.
    // Codes 1 to 7 replace the display text, and any other code leaves it as it is.
    const int code = readInt(numberText);
    if (code >= 1 && code <= 7)
        displayText = QStringLiteral("NG(%1)").arg(code);
    return code;
}

QString HexToDottedIp(QStringView hexText)
{
    const std::uint32_t address = readUnsigned32(hexText, 16);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFFu)
        .arg((address >> 8) & 0xFFu)
        .arg(address & 0xFFu);
}

QString DottedIpToHex(QStringView dottedText)
{
    std::uint32_t address = 0;
    int groups = 0;
    qsizetype i = 0;
    const qsizetype n = dottedText.size();
    while (true) {
        unsigned value = 0;
        int digits = 0;
        for (; i < n && dottedText[i] != u'.'; ++i) {
            const char16_t c = dottedText[i].unicode();
            // ++digits runs only after a character has passed as a digit. The three-digit limit
            // also keeps value below 1000 before the 255 test.
            if (c < u'0' || c > u'9' || ++digits > 3)
                return QString();
            value = value * 10 + unsigned(c - u'0');
        }
        if (value > 255)
            return QString();
        address = (address << 8) | value;
        ++groups;
        if (i >= n)
            break;
        ++i; // the dot
        // A dot after the fourth group is rejected here, so "1.2.3.4." and five-group texts fail
        // before any fifth group is read.
        if (groups == 4)
            return QString();
    }
    if (groups != 4)
        return QString();
    return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0'));
}

QString TimeStampLine(const QTime &time)
{
    // For example, 9:05 gives "[09:05]\r\n".
    return QString::asprintf("[%02d:%02d]\r\n", time.hour(), time.minute());
}

QString TimeStampLine()
{
    return TimeStampLine(QTime::currentTime());
}

} // namespace vn
