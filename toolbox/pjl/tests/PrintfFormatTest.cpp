/*
 * Checks SingleConversion against three rules. A format passes only if it holds exactly one
 * conversion the rule allows, and the result gives that conversion's begin and end offsets, end
 * exclusive.
 */
#include "toolbox/pjl/PrintfFormat.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

struct FormatCase
{
    const char16_t *format;
    const PrintfRule *rule;
    // Offsets count UTF-16 units from the start of the format; %% escapes, as in "%+03d%%" (0 to
    // 5), are not conversions.
    qsizetype begin; // -1: refused
    qsizetype end;
};

TEST(PrintfFormat, OnlyOneConversionOfTheRightKindPasses)
{
    // In "@PJL DEFAULT LANG=%s\r\n" the %s sits at offsets 18 to 20; the text rule refuses %d and
    // a format with no conversion at all.
    const FormatCase cases[] = {
        {u"%d", &kIntegerFormat, 0, 2},
        {u"%+03d%%", &kIntegerFormat, 0, 5},
        {u"%ld", &kIntegerFormat, -1, 0},   // an int is passed, not a long
        {u"%#d", &kIntegerFormat, -1, 0},   // "#" means nothing for an int
        {u"%d %d", &kIntegerFormat, -1, 0}, // two values asked for, one given
        {u"%123d", &kIntegerFormat, -1, 0},
        {u"%s", &kIntegerFormat, -1, 0},
        {u"%.1f", &kDoubleFormat, 0, 4},
        {u"%0.0lf F", &kDoubleFormat, 0, 6},
        {u"100%", &kDoubleFormat, -1, 0}, // a lone "%" at the end
        {u"@PJL DEFAULT LANG=%s\r\n", &kTextFormat, 18, 20},
        {u"@PJL SET X=%%%s", &kTextFormat, 13, 15},
        {u"@PJL DEFAULT X=%d", &kTextFormat, -1, 0},
        {u"@PJL DEFAULT X=", &kTextFormat, -1, 0},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        const std::optional<PrintfConversion> found = SingleConversion(c.format, *c.rule);
        if (c.begin < 0) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->begin, c.begin);
        EXPECT_EQ(found->end, c.end);
    }
}

} // namespace
} // namespace vn
