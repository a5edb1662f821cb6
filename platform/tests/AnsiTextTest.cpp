/*
 * Tests the single-byte code pages 1252 and 1251. It covers encoding from UTF-16 without best-fit
 * replacements, the round trip of every non-zero byte, the bounded conversion, lookup by name and
 * number, QString conversions, and choosing the page from a language identifier. An unmappable
 * character becomes one '?' and sets the used-default flag.
 */
#include "platform/AnsiText.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>

namespace vn {
namespace {

const AnsiCodePage &page(int number)
{
    // Dereferenced without a check: both numbers must be known pages, or the tests fail here.
    static const AnsiCodePage western = *AnsiCodePage::forNumber(1252);
    static const AnsiCodePage cyrillic = *AnsiCodePage::forNumber(1251);
    // Any number other than 1251 gives the 1252 page.
    return number == 1251 ? cyrillic : western;
}

struct EncodeCase
{
    int codePage;
    std::u16string text;
    std::string bytes;
    bool usedDefault;
};

void PrintTo(const EncodeCase &c, std::ostream *out)
{
    *out << "cp" << c.codePage << " -> \"" << c.bytes << '"';
}

class AnsiEncodeTest : public testing::TestWithParam<EncodeCase>
{};

TEST_P(AnsiEncodeTest, EncodesWithoutBestFit)
{
    const EncodeCase &c = GetParam();
    // Starts opposite to the expected flag, so the check proves that fromUtf16 wrote it.
    bool usedDefault = !c.usedDefault;
    EXPECT_EQ(page(c.codePage).fromUtf16(c.text, &usedDefault), c.bytes);
    EXPECT_EQ(usedDefault, c.usedDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiEncodeTest,
    testing::Values(EncodeCase{1252, u"@PJL INFO IWADEVICE\r\n", "@PJL INFO IWADEVICE\r\n", false},
                    EncodeCase{1252, u"caf\u00e9 \u20ac", "caf\xe9 \x80", false},
                    // A best-fit mapping would turn these into A and c; we do not.
                    EncodeCase{1252, u"\u0100\u0107", "??", true},
                    EncodeCase{1252, u"\u041f", "?", true},
                    EncodeCase{1251, u"\u041f\u0440\u0438\u043d\u0442\u0435\u0440",
                               "\xcf\xf0\xe8\xed\xf2\xe5\xf0", false},
                    EncodeCase{1251, u"\u0401\u0451\u2116", "\xa8\xb8\xb9", false},
                    EncodeCase{1251, u"\u00e9", "?", true},
                    // A character outside the BMP is one character, one default byte.
                    EncodeCase{1252, u"a\U0001F600b", "a?b", true}));

TEST(AnsiCodePageTest, EveryByteSurvivesARoundTrip)
{
    for (int number : {1252, 1251}) {
        std::string all;
        for (int value = 1; value < 256; ++value)
            all.push_back(static_cast<char>(value));
        bool usedDefault = true;
        // Decoding and then encoding must give back all 255 bytes with no default used, so every
        // non-zero byte maps both ways in both pages.
        EXPECT_EQ(page(number).fromUtf16(page(number).toUtf16(all), &usedDefault), all) << number;
        EXPECT_FALSE(usedDefault) << number;
    }
}

TEST(AnsiCodePageTest, BoundedConversionFailsRatherThanCutting)
{
    const std::u16string text(255, u'x');
    // 255 characters fit a bound of 255 exactly; one more gives nullopt rather than a shortened
    // string.
    EXPECT_EQ(page(1252).fromUtf16Bounded(text, 255)->size(), 255u);
    EXPECT_FALSE(page(1252).fromUtf16Bounded(text + u"y", 255).has_value());
    // An empty text with a bound of zero gives an empty string, not a failure.
    EXPECT_EQ(page(1252).fromUtf16Bounded(u"", 0), std::string());
}

TEST(AnsiCodePageTest, NamesAndNumbers)
{
    EXPECT_EQ(AnsiCodePage::forName("windows-1251")->number(), 1251);
    EXPECT_EQ(AnsiCodePage::forName("cp1252")->number(), 1252);
    // A bare number is accepted as a name, but a number followed by other text is refused.
    EXPECT_EQ(AnsiCodePage::forName("1251")->number(), 1251);
    EXPECT_FALSE(AnsiCodePage::forName("utf-8"));
    EXPECT_FALSE(AnsiCodePage::forName("1251x"));
    // forNumber gives nothing for 437, so only some page numbers are known.
    EXPECT_FALSE(AnsiCodePage::forNumber(437));
}

TEST(AnsiCodePageTest, QStringConversions)
{
    const QString text = QStringLiteral("\u0414\u0430 \u2116 5");
    const std::string bytes = page(1251).fromQString(text);
    EXPECT_EQ(bytes, "\xc4\xe0 \xb9 5");
    EXPECT_EQ(page(1251).toQString(bytes), text);
}

// Russian texts (a chart's name as a document name) must reach the spooler in windows-1251;
// the other languages keep windows-1252. A machine's own VN_ANSI_CODEPAGE would win.
TEST(AnsiCodePageTest, LanguageChoosesItsCodePage)
{
    // When the variable is set it overrides the language choice, so the expected pages would not
    // hold.
    if (std::getenv("VN_ANSI_CODEPAGE"))
        GTEST_SKIP() << "the machine sets its own code page";
    const std::pair<std::uint16_t, int> cases[] = {
        {1049, 1251}, {1033, 1252}, {1031, 1252}, {1046, 1252}, {2057, 1252}};
    for (const auto &[language, number] : cases)
        EXPECT_EQ(AnsiCodePage::forLanguage(language).number(), number) << language;

    const QString name = QStringLiteral("\u0422\u0430\u0431\u043b\u0438\u0446\u0430");
    // selectForLanguage changes what system() returns, so the test resets it with 1033 afterwards.
    AnsiCodePage::selectForLanguage(1049);
    bool usedDefault = true;
    EXPECT_EQ(AnsiCodePage::system().fromQString(name, &usedDefault),
              "\xd2\xe0\xe1\xeb\xe8\xf6\xe0");
    EXPECT_FALSE(usedDefault);
    AnsiCodePage::selectForLanguage(1033);
    EXPECT_EQ(AnsiCodePage::system().number(), 1252);
    // Seven characters give seven defaults, because none of them exists in 1252.
    EXPECT_EQ(AnsiCodePage::system().fromQString(name, &usedDefault), "???????");
    EXPECT_TRUE(usedDefault);
}

} // namespace
} // namespace vn
