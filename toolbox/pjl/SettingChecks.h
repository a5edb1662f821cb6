#pragma once

#include <QString>
#include <QStringView>

namespace vn {

// Checks and number texts of the setting controls.

// A dotted IPv4 host or gateway address as the printer takes it: digits and exactly three
// dots, at most three digits a group, every group at most 255 (an empty group counts as 0),
// and not a loopback address (first group 127). "0.0.0.0" is accepted.
bool IsValidHostAddress(QStringView text);

// A dotted subnet mask whose one bits run without a gap from the left, "0.0.0.0" included;
// "255.255.255.255" is refused.
bool IsValidSubnetMask(QStringView text);

// Exactly eight characters, each "0" or "1".
bool IsBinaryByte(QStringView text);

// The lowest eight bits of `text` (read as an unsigned number in `radix`, 2 to 36) in binary,
// most significant digit first. Digits are made from the lowest bit up until the rest is zero
// or eight digits are written: 5 gives "101", 300 gives "00101100", 0 gives "0". Empty for a
// radix outside 2 to 36.
QString ToBinaryText(QStringView text, int radix);

} // namespace vn
