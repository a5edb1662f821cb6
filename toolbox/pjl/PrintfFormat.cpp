/*
 * Validates a printf-style format against a PrintfRule by walking every '%' sequence left to
 * right. Each sequence may hold the rule's flags, a width and a precision of at most two digits
 * each, and an optional 'l', then a conversion character; the span of the single conversion comes
 * back.
 */
#include "toolbox/pjl/PrintfFormat.h"

namespace vn {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Skips up to two digits at `i`; false when there are more.
bool skipShortNumber(QStringView format, qsizetype &i)
{
    for (int digits = 0; i < format.size() && isAsciiDigit(format[i]); ++i) {
        if (++digits > 2)
            return false;
    }
    return true;
}

} // namespace

std::optional<PrintfConversion> SingleConversion(QStringView format, const PrintfRule &rule)
{
    std::optional<PrintfConversion> found;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (format[i] != u'%')
            continue;
        const qsizetype begin = i++;
        // "%%" is a literal percent; the loop's own increment then steps over its second '%'.
        if (i < n && format[i] == u'%')
            continue;
        while (i < n && rule.flags.contains(format[i]))
            ++i;
        if (!skipShortNumber(format, i))
            return std::nullopt;
        if (i < n && format[i] == u'.') {
            ++i;
            if (!skipShortNumber(format, i))
                return std::nullopt;
        }
        if (rule.longLength && i < n && format[i] == u'l')
            ++i;
        // A second conversion fails as well: "%.1f" gives {0, 4}, while "%d%d" gives nullopt.
        if (i >= n || !rule.conversions.contains(format[i]) || found)
            return std::nullopt;
        found = PrintfConversion{begin, i + 1};
    }
    return found;
}

} // namespace vn
