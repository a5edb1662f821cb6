#pragma once

// Number readers in the manner of the C library's string conversions: leading white space, an
// optional sign, then as many digits as fit; the first other character ends the number, and a
// text without digits reads as 0. They never overflow: magnitudes saturate.

#include <QStringView>

#include <cstdint>
#include <optional>

namespace vn::pjl_detail {

struct LeadingInteger
{
    bool negative = false;
    bool overflow = false;       // the magnitude did not fit 64 bits and was saturated
    std::uint64_t magnitude = 0; // saturated at UINT64_MAX
    bool hasDigits = false;
};

// Digits of `radix` (2 to 36); radix 16 also skips a "0x" prefix.
LeadingInteger readLeadingInteger(QStringView text, int radix);

// atoi: the value clamped to the range of int.
int readInt(QStringView text);
// A signed 64-bit value, clamped.
std::int64_t readInt64(QStringView text);
// strtoul with a 32-bit unsigned long: a magnitude beyond 32 bits gives 0xFFFFFFFF, a minus
// sign negates modulo 2^32.
std::uint32_t readUnsigned32(QStringView text, int radix);

// strtod in the C locale; a text without a number reads as 0.
double readLeadingDouble(QStringView text);

} // namespace vn::pjl_detail
