/*
 * Reads a number from the start of a text the way the C library's conversions do, but without
 * depending on the locale; any text after the number is ignored, and text with no digits gives
 * zero. readLeadingInteger does the scan: leading white space, a sign, a `0x` prefix in base 16,
 * then digits, with the magnitude held at its highest value once it overflows. readInt64, readInt
 * and readUnsigned32 take that result and clamp or wrap it into their own types. readLeadingDouble
 * collects an ASCII prefix on its own and converts it with std::from_chars.
 */
#include "toolbox/pjl/NumberText_p.h"

#include <charconv>
#include <limits>
#include <string>

namespace vn::pjl_detail {

namespace {

bool isSpace(char16_t c)
{
    // Accepts a space and the control characters from tab to carriage return, which are codes 9 to
    // 13 and include the newline, vertical tab and form feed.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int digitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z')
        return c - u'A' + 10;
    // 99 is above the digit value of any base up to 36, so a character that is not a letter or a
    // digit always ends the scan.
    return 99;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

LeadingInteger readLeadingInteger(QStringView text, int radix)
{
    LeadingInteger result;
    // A base outside 2..36 returns the result as it was built, with no digits read.
    if (radix < 2 || radix > 36)
        return result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i].unicode()))
        ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        result.negative = text[i] == u'-';
        ++i;
    }
    // The `0x` is skipped only when a hex digit follows it. For "0x" or "0xg" the scan reads the 0
    // and then stops at the x, which gives 0.
    if (radix == 16 && i + 2 < n && text[i] == u'0' &&
        (text[i + 1] == u'x' || text[i + 1] == u'X') && digitValue(text[i + 2].unicode()) < 16) {
        i += 2;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; i < n; ++i) {
        const int digit = digitValue(text[i].unicode());
        if (digit >= radix)
            break;
        result.hasDigits = true;
        // After an overflow, digits are still consumed so that the whole number counts as read,
        // but the magnitude stays at the maximum.
        if (result.overflow)
            continue;
        const auto r = static_cast<std::uint64_t>(radix);
        const auto d = static_cast<std::uint64_t>(digit);
        // The test comes before the multiplication, so it can never wrap: magnitude * r + d fits
        // exactly when magnitude <= (kMax - d) / r. In base 10 with magnitude 1844674407370955161
        // and d = 6, the bound is 1844674407370955160, so the result saturates.
        if (result.magnitude > (kMax - d) / r) {
            result.overflow = true;
            result.magnitude = kMax;
        } else {
            result.magnitude = result.magnitude * r + d;
        }
    }
    return result;
}

std::int64_t readInt64(QStringView text)
{
    const LeadingInteger v = readLeadingInteger(text, 10);
    constexpr auto kMaxMagnitude =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (v.negative) {
        // A magnitude of exactly 2^63 also takes this branch, and it yields the minimum, which is
        // that same value.
        if (v.magnitude > kMaxMagnitude)
            return std::numeric_limits<std::int64_t>::min();
        // At this point the magnitude is at most 2^63 - 1, so the negation cannot overflow.
        return -static_cast<std::int64_t>(v.magnitude);
    }
    if (v.magnitude > kMaxMagnitude)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v.magnitude);
}

int readInt(QStringView text)
{
    const std::int64_t v = readInt64(text);
    // Values outside the range of int saturate instead of being truncated. For example,
    // "3000000000" gives INT_MAX.
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

std::uint32_t readUnsigned32(QStringView text, int radix)
{
    const LeadingInteger v = readLeadingInteger(text, radix);
    // A magnitude above 32 bits saturates even when the sign is negative, so "-5000000000" gives
    // 0xFFFFFFFF. A negative value that is in range wraps modulo 2^32 instead, so "-1" also gives
    // 0xFFFFFFFF.
    if (v.magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    const auto value = static_cast<std::uint32_t>(v.magnitude);
    return v.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

double readLeadingDouble(QStringView text)
{
    // Collect the longest prefix of the form [space][sign]digits[.digits][e[sign]digits] in
    // ASCII and convert that, so that the result never depends on the process's locale.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isSpace(text[i].unicode()))
        ++i;
    std::string number;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number.push_back('-');
        ++i;
    }
    // There must be at least one digit on one side of the point. Input such as ".", "-" or ".e5"
    // gives 0.0.
    bool mantissaDigits = false;
    for (; i < n && isDigit(text[i].unicode()); ++i) {
        number.push_back(static_cast<char>(text[i].unicode()));
        mantissaDigits = true;
    }
    if (i < n && text[i] == u'.') {
        number.push_back('.');
        for (++i; i < n && isDigit(text[i].unicode()); ++i) {
            number.push_back(static_cast<char>(text[i].unicode()));
            mantissaDigits = true;
        }
    }
    if (!mantissaDigits)
        return 0.0;
    // The exponent is added only when digits follow it, so "1e" and "1e+" read as 1, and the scan
    // stops before the e.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            exponent.push_back(static_cast<char>(text[j].unicode()));
            ++j;
        }
        if (j < n && isDigit(text[j].unicode())) {
            for (; j < n && isDigit(text[j].unicode()); ++j)
                exponent.push_back(static_cast<char>(text[j].unicode()));
            number += exponent;
        }
    }
    double value = 0.0;
    // The buffer holds only ASCII digits, a point, an optional leading '-' and an exponent. A
    // leading '+' was dropped earlier because from_chars does not accept one.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value untouched; strtod gives +-HUGE_VAL or a zero.
        const bool negative = number.front() == '-';
        const auto e = number.find('e');
        // A minus sign after the e marks an underflow, as in "1e-999", which gives a zero with the
        // mantissa's sign. "1e999" gives an infinity instead.
        const bool tiny = e != std::string::npos && number.find('-', e) != std::string::npos;
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return value;
}

} // namespace vn::pjl_detail
