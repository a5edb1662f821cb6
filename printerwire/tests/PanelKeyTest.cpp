// The panel-password encoding and the key setting's rules, as both ends of the link use them.

#include "printerwire/PanelKey.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <ostream>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

// Google Test finds this overload by argument-dependent lookup, so a failing QString comparison
// prints the text in quotes as UTF-8 instead of raw bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// A key other than the built-in one; DependsOnTheKey needs the two to differ, or its two encodings
// would match.
constexpr PanelKey kTestKey = {'K', 'E', 'Y', 'S'};

struct EncodeCase
{
    QString password;
    // Empty when EncodePanelPassword must refuse the password.
    std::optional<QString> encoded;
};

// Failure output names each case by its password alone, which is enough to tell the cases apart.
void PrintTo(const EncodeCase &c, std::ostream *out)
{
    PrintTo(c.password, out);
}

class EncodePanelPasswordTest : public testing::TestWithParam<EncodeCase>
{};

TEST_P(EncodePanelPasswordTest, Encodes)
{
    EXPECT_EQ(EncodePanelPassword(GetParam().password, kTestKey), GetParam().encoded);
}

// Expected texts: Base64 of "%06d" % (value * 100), each byte xor "KEYS"[i % 4].
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodePanelPasswordTest,
    testing::Values(EncodeCase{u"1234"_s, u"endqZ3t1"_s}, // "123400"
                    EncodeCase{u"0042"_s, u"e3VtYXt1"_s}, // "004200": value, not typed text
                    EncodeCase{u"0001"_s, u"e3VpYnt1"_s}, // "000100"
                    EncodeCase{u"0000"_s, u"e3VpY3t1"_s}, // "000000"
                    EncodeCase{u"9999"_s, u"cnxgant1"_s}, // "999900"
                    EncodeCase{u"123"_s, std::nullopt}, EncodeCase{u"12345"_s, std::nullopt},
                    EncodeCase{QString(), std::nullopt},
                    // only digits: a number conversion would read these as other passwords
                    EncodeCase{u"12ab"_s, std::nullopt}, EncodeCase{u"abcd"_s, std::nullopt},
                    EncodeCase{u" 123"_s, std::nullopt}, EncodeCase{u"-123"_s, std::nullopt},
                    EncodeCase{u"\u0661\u0662\u0663\u0664"_s, std::nullopt}));

// Steps of 37 cover 271 of the 10000 four-digit passwords, from 0000 to 9990, and each must decode
// strictly from Base64 to six bytes that, xored back with the key, give the value times 100 as six
// zero-filled digits: 0037 gives 003700.
TEST(EncodePanelPassword, EightBase64CharactersThatUndoWithTheKey)
{
    for (int value = 0; value <= 9999; value += 37) {
        // Field width 4 with '0' fill turns 37 into "0037", a valid password.
        const QString password = u"%1"_s.arg(value, 4, 10, QLatin1Char('0'));
        const std::optional<QString> encoded = EncodePanelPassword(password, kTestKey);
        ASSERT_TRUE(encoded.has_value());
        // Six bytes make exactly eight Base64 characters with no padding.
        ASSERT_EQ(encoded->size(), 8);
        QByteArray bytes =
            QByteArray::fromBase64(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_EQ(bytes.size(), 6);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(std::uint8_t(bytes[i]) ^ kTestKey[std::size_t(i) % 4]);
        EXPECT_EQ(bytes, u"%1"_s.arg(value * 100, 6, 10, QLatin1Char('0')).toLatin1());
    }
}

TEST(EncodePanelPassword, DependsOnTheKey)
{
    EXPECT_NE(EncodePanelPassword(u"1234"_s, kTestKey),
              EncodePanelPassword(u"1234"_s, DefaultPanelKey()));
}

// --- The key setting ---------------------------------------------------------------------

struct KeyCase
{
    QString text;
    // Empty when ParsePanelKey must refuse the text.
    std::optional<PanelKey> key;
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    PrintTo(c.text, out);
}

class ParsePanelKeyTest : public testing::TestWithParam<KeyCase>
{};

TEST_P(ParsePanelKeyTest, NeedsFourPrintableAsciiCharacters)
{
    EXPECT_EQ(ParsePanelKey(GetParam().text), GetParam().key);
}

// Space and tilde are accepted while tab, DEL and the non-ASCII É are not, so the accepted range
// is ' ' through '~'; three or five characters and the empty string fail too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePanelKeyTest,
    testing::Values(KeyCase{u"KEYS"_s, PanelKey{'K', 'E', 'Y', 'S'}},
                    KeyCase{u"a1~ "_s, PanelKey{'a', '1', '~', ' '}},
                    KeyCase{u"KEY"_s, std::nullopt}, KeyCase{u"KEYSS"_s, std::nullopt},
                    KeyCase{u"KE\tS"_s, std::nullopt}, KeyCase{u"KE\u00c9S"_s, std::nullopt},
                    KeyCase{u"KE\x7fS"_s, std::nullopt}, KeyCase{QString(), std::nullopt}));

// Letters only, so the built-in key also lies inside the printable range ParsePanelKey accepts.
TEST(PanelKey, BuiltInKeyIsFourPrintableLetters)
{
    for (std::uint8_t c : DefaultPanelKey())
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
}

struct SettingCase
{
    const char *what;
    // A default-constructed setting is the "absent" case below.
    PanelKeySetting setting;
    PanelKey key;
};

void PrintTo(const SettingCase &c, std::ostream *out)
{
    *out << c.what;
}

class PanelKeyInEffectTest : public testing::TestWithParam<SettingCase>
{};

TEST_P(PanelKeyInEffectTest, TheSettingWhenUsableElseTheBuiltInKey)
{
    EXPECT_EQ(PanelKeyInEffect(GetParam().setting), GetParam().key);
}

// Only a Text setting whose text parses gives its own key; absent, malformed and unreadable
// settings all fall back to DefaultPanelKey.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelKeyInEffectTest,
    testing::Values(
        SettingCase{"absent", {}, DefaultPanelKey()},
        SettingCase{"well-formed",
                    {PanelKeySetting::Found::Text, u"Wxyz"_s, {}},
                    PanelKey{'W', 'x', 'y', 'z'}},
        SettingCase{"malformed", {PanelKeySetting::Found::Text, u"Wxy"_s, {}}, DefaultPanelKey()},
        // What an unreadable setting carries is no key, even when it looks like one.
        SettingCase{"unreadable",
                    {PanelKeySetting::Found::Unreadable, u"Wxyz"_s, u"I/O error"_s},
                    DefaultPanelKey()}));

} // namespace
} // namespace vn
