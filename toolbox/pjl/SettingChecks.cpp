/*
 * Checks dotted IPv4 texts and binary-digit texts for the setting controls. The host check and the
 * mask check share one parser that splits a dotted text into four numbers, and each then applies
 * its own limits.
 */
#include "toolbox/pjl/SettingChecks.h"

#include "toolbox/pjl/NumberText_p.h"

#include <array>
#include <optional>

namespace vn {

namespace {

// The four groups of a dotted text made only of digits and exactly three dots, at most three
// digits a group (an empty group is 0); nothing for any other text.
std::optional<std::array<unsigned, 4>> dottedGroups(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    std::array<unsigned, 4> groups{};
    std::size_t group = 0;
    int digits = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'.') {
            if (++group > 3)
                return std::nullopt;
            digits = 0;
        } else if (c >= u'0' && c <= u'9') {
            // Three digits cap a group at 999, so the sum cannot overflow; values over 255 are
            // refused by the callers.
            if (++digits > 3)
                return std::nullopt;
            groups[group] = groups[group] * 10 + unsigned(c - u'0');
        } else {
            return std::nullopt;
        }
    }
    // Fewer than three dots fail, so "1.2.3" gives nothing.
    if (group != 3)
        return std::nullopt;
    return groups;
}

} // namespace

bool IsValidHostAddress(QStringView text)
{
    const auto groups = dottedGroups(text);
    if (!groups)
        return false;
    for (unsigned value : *groups) {
        if (value > 255)
            return false;
    }
    return (*groups)[0] != 127;
}

bool IsValidSubnetMask(QStringView text)
{
    if (text.compare(u"255.255.255.255", Qt::CaseInsensitive) == 0)
        return false;
    const auto groups = dottedGroups(text);
    if (!groups)
        return false;
    int partial = 0; // groups seen that were not 255
    for (unsigned value : *groups) {
        if (value == 255) {
            if (partial > 0)
                return false;
            continue;
        }
        switch (value) {
        case 0:
        case 128:
        case 192:
        case 224:
        case 240:
        case 248:
        case 252:
        case 254:
            break;
        default:
            return false;
        }
        if (++partial > 1 && value != 0)
            return false;
    }
    return true;
}

bool IsBinaryByte(QStringView text)
{
    if (text.size() != 8)
        return false;
    for (const QChar c : text) {
        if (c != u'0' && c != u'1')
            return false;
    }
    return true;
}

QString ToBinaryText(QStringView text, int radix)
{
    if (radix < 2 || radix > 36)
        return QString();
    std::uint32_t value = pjl_detail::readUnsigned32(text, radix);
    QString digits;
    // The do-while writes at least one digit, so 0 gives "0". For 300 the loop stops after eight
    // digits, "00101100", with a bit still left over.
    do {
        digits.prepend((value & 1u) != 0 ? u'1' : u'0');
        value >>= 1;
    } while (value != 0 && digits.size() < 8);
    return digits;
}

} // namespace vn
