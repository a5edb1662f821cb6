/*
 * Table-driven checks of the setting validators cover dotted host addresses, subnet masks and
 * eight-digit binary text. They also cover writing a number given in some radix as binary text.
 * Each suite runs one TEST_P over pairs of input text and expected result, printing the input on
 * failure.
 */
#include "toolbox/pjl/SettingChecks.h"

#include "toolbox/pjl/tests/QStringPrinting.h"

#include <gtest/gtest.h>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

struct CheckCase
{
    QString text;
    bool valid;
};

void PrintTo(const CheckCase &c, std::ostream *out)
{
    PrintTo(c.text, out);
}

class HostAddressTest : public testing::TestWithParam<CheckCase>
{};

TEST_P(HostAddressTest, Checks)
{
    EXPECT_EQ(IsValidHostAddress(GetParam().text), GetParam().valid);
}

// An empty group is accepted ("1..2.3"), and a first group of 127 is refused whatever follows,
// while 127 in another group is fine. Each group must be at most 255 and at most three digits.
// There must be exactly four groups of plain digits, with no sign or space.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddressTest,
    testing::Values(CheckCase{u"192.168.0.1"_s, true}, CheckCase{u"0.0.0.0"_s, true},
                    CheckCase{u"223.255.255.254"_s, true}, CheckCase{u"1..2.3"_s, true},
                    CheckCase{u"127.0.0.1"_s, false}, CheckCase{u"127.255.255.255"_s, false},
                    CheckCase{u"10.127.0.1"_s, true}, CheckCase{u"256.1.1.1"_s, false},
                    CheckCase{u"1.256.1.1"_s, false},
                    // the last group is checked like the others
                    CheckCase{u"1.2.3.256"_s, false}, CheckCase{u"1.2.3.999"_s, false},
                    CheckCase{u"1.2.3.0255"_s, false}, CheckCase{u"1.2.3"_s, false},
                    CheckCase{u"1.2.3.4.5"_s, false}, CheckCase{u"1.2.3.x"_s, false},
                    CheckCase{u" 1.2.3.4"_s, false}, CheckCase{u"-1.2.3.4"_s, false},
                    CheckCase{QString(), false}));

class SubnetMaskTest : public testing::TestWithParam<CheckCase>
{};

TEST_P(SubnetMaskTest, Checks)
{
    EXPECT_EQ(IsValidSubnetMask(GetParam().text), GetParam().valid);
}

// A mask passes when its 32 bits are ones followed only by zeros, all zeros included but not all
// ones. It must have exactly four groups of digits, and a five-digit group is refused even when
// its value is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubnetMaskTest,
    testing::Values(CheckCase{u"255.255.255.0"_s, true}, CheckCase{u"255.255.254.0"_s, true},
                    CheckCase{u"255.255.255.254"_s, true}, CheckCase{u"255.128.0.0"_s, true},
                    CheckCase{u"0.0.0.0"_s, true}, CheckCase{u"128.0.0.0"_s, true},
                    CheckCase{u"255.0.255.0"_s, false}, CheckCase{u"255.255.255.255"_s, false},
                    CheckCase{u"255.255.253.0"_s, false}, CheckCase{u"255.254.254.0"_s, false},
                    CheckCase{u"255.255.0.128"_s, false}, CheckCase{u"0.255.255.255"_s, false},
                    CheckCase{u"255.255.255"_s, false}, CheckCase{u"255.255.255.0.0"_s, false},
                    CheckCase{u"255.255.255.00000"_s, false}, CheckCase{u"255.255.x.0"_s, false},
                    CheckCase{QString(), false}));

class BinaryByteTest : public testing::TestWithParam<CheckCase>
{};

TEST_P(BinaryByteTest, Checks)
{
    EXPECT_EQ(IsBinaryByte(GetParam().text), GetParam().valid);
}

// Exactly eight characters, each 0 or 1; spaces and other digits fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryByteTest,
    testing::Values(CheckCase{u"00101100"_s, true}, CheckCase{u"11111111"_s, true},
                    CheckCase{u"0010110"_s, false}, CheckCase{u"001011001"_s, false},
                    CheckCase{u"00101102"_s, false}, CheckCase{u"0010 100"_s, false},
                    CheckCase{QString(), false}));

struct BinaryTextCase
{
    QString text;
    int radix;
    QString binary;
};

void PrintTo(const BinaryTextCase &c, std::ostream *out)
{
    PrintTo(c.text, out);
    *out << " radix " << c.radix;
}

class ToBinaryTextTest : public testing::TestWithParam<BinaryTextCase>
{};

TEST_P(ToBinaryTextTest, WritesTheLowestEightBits)
{
    EXPECT_EQ(ToBinaryText(GetParam().text, GetParam().radix), GetParam().binary);
}

// Values of 256 or more are written as exactly eight digits with leading zeros, so 256 gives
// 00000000. Smaller values have no padding, and 0 or empty text gives 0. Radixes 1 and 37 give
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToBinaryTextTest,
    testing::Values(BinaryTextCase{u"5"_s, 10, u"101"_s},
                    // 300 is 1 0010 1100: eight digits are written and the ninth bit is lost
                    BinaryTextCase{u"300"_s, 10, u"00101100"_s}, BinaryTextCase{u"0"_s, 10, u"0"_s},
                    BinaryTextCase{QString(), 10, u"0"_s},
                    BinaryTextCase{u"255"_s, 10, u"11111111"_s},
                    BinaryTextCase{u"256"_s, 10, u"00000000"_s},
                    BinaryTextCase{u"2c"_s, 16, u"101100"_s},
                    BinaryTextCase{u"101100"_s, 2, u"101100"_s},
                    BinaryTextCase{u"5"_s, 1, QString()}, BinaryTextCase{u"5"_s, 37, QString()}));

} // namespace
} // namespace vn
