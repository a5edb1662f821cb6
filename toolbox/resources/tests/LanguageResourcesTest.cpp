/*
 * Tests how LanguageResources picks a language from registry values and then serves texts and
 * dialog templates from that language's tables. Each registry test points the local-machine hive
 * at a file in a fresh temporary directory. The driver name and the cached choice are reset before
 * and after every test, because the choice is kept across instances. The cases show the order of
 * lookup: the driver's own key is read first, the global value only when that key exists without a
 * DWORD LangID, and anything unsupported ends in 1033. Later tests cover the buffer rule of
 * LoadText, blocks of sixteen strings, and the absence of any fall-back between languages.
 */
#include "resources/LanguageResources.h"

#include "platform/Registry.h"
#include "toolbox/resources/tests/FixtureResources.h"

#include <QTemporaryDir>

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// The driver whose key the choice cases write to; SetUp and TearDown restore it so every test
// starts from it.
const QString kDefaultDriver = u"Varnel C210 Color Laser PCL6"_s;
const QString kGlobalKey = u"SOFTWARE\\Varnel\\Status Monitor"_s;

// Appends the driver under the global key. For example, "Other Driver" gives the global key
// followed by \Printers\Other Driver.
QString printerKey(const QString &driver)
{
    return kGlobalKey + u"\\Printers\\"_s + driver;
}

// Every test gets its own machine hive and a fresh language choice.
class RegistryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Sends every registry write to a file inside this test's temporary directory, which is
        // removed together with the directory.
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                      m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
        LanguageResources::setDriverName(kDefaultDriver);
        // Drops any choice cached by an earlier test, so this test's registry values are read
        // anew.
        LanguageResources::resetChoice();
    }

    void TearDown() override
    {
        LanguageResources::setDriverName(kDefaultDriver);
        LanguageResources::resetChoice();
        // An empty path undoes the redirect.
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
    }

    static void createKey(const QString &path)
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, path, QString(), key).ok());
    }

    static void writeDword(const QString &path, std::uint32_t value)
    {
        // create must also succeed on a key that already exists, because the cases call createKey
        // and then writeDword on the same path. LangID is written as a DWORD, the type the choice
        // reads.
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, path, QString(), key).ok());
        ASSERT_TRUE(key.writeDword(u"LangID"_s, value).ok());
    }

    QTemporaryDir m_dir;
};

// ---- Language choice ---------------------------------------------------------------------------

struct ChoiceCase
{
    const char *name;
    bool printerKeyExists;
    // nullopt means the value is not written at all.
    std::optional<std::uint32_t> printerValue;
    std::optional<std::uint32_t> globalValue;
    LanguageId expected;
};

// Makes gtest print the case's name in failure messages instead of its raw bytes.
void PrintTo(const ChoiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class LanguageChoiceTest : public RegistryFixture, public testing::WithParamInterface<ChoiceCase>
{};

TEST_P(LanguageChoiceTest, ChoosesFromTheDriversKeyThenTheGlobalOne)
{
    const ChoiceCase &c = GetParam();
    if (c.printerKeyExists)
        createKey(printerKey(kDefaultDriver));
    if (c.printerValue)
        writeDword(printerKey(kDefaultDriver), *c.printerValue);
    if (c.globalValue)
        writeDword(kGlobalKey, *c.globalValue);

    // Checks both the static choice and the language that a new instance takes up.
    EXPECT_EQ(LanguageResources::chooseLanguage(kDefaultDriver), c.expected);
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), c.expected);
}

// Only the low word is read: 0x00010419 has low word 0x0419, which is 1049, so it counts.
// 0x04190000 has low word 0 and behaves like zero, so the global 1031 is never reached.
INSTANTIATE_TEST_SUITE_P(
    Registry, LanguageChoiceTest,
    testing::Values(
        ChoiceCase{"Russian in the driver key", true, 1049, std::nullopt, 1049},
        ChoiceCase{"driver key wins over the global value", true, 1036, 1049, 1036},
        ChoiceCase{"unsupported 2057 gives English", true, 2057, 1049, 1033},
        ChoiceCase{"zero gives English, global not read", true, 0, 1049, 1033},
        ChoiceCase{"only the low 16 bits count", true, 0x00010419, std::nullopt, 1049},
        ChoiceCase{"high bits with a zero low word", true, 0x04190000, 1031, 1033},
        ChoiceCase{"no driver key: global not consulted", false, std::nullopt, 1049, 1033},
        ChoiceCase{"driver key without value: global used", true, std::nullopt, 1049, 1049},
        ChoiceCase{"global value unsupported", true, std::nullopt, 2057, 1033},
        ChoiceCase{"nothing at all", false, std::nullopt, std::nullopt, 1033},
        ChoiceCase{"Portuguese, last of the table", true, 1046, std::nullopt, 1046}));

TEST_F(RegistryFixture, AValueOfAnotherTypeCountsAsMissing)
{
    RegistryKey key;
    ASSERT_TRUE(
        RegistryKey::create(RegistryHive::LocalMachine, printerKey(kDefaultDriver), QString(), key)
            .ok());
    // A string under LangID is treated like a missing value, so the global DWORD decides.
    ASSERT_TRUE(key.writeString(u"LangID"_s, u"1049"_s).ok());
    writeDword(kGlobalKey, 1031);
    EXPECT_EQ(LanguageResources::chooseLanguage(kDefaultDriver), 1031);
}

TEST_F(RegistryFixture, UsesTheKeyOfTheDriverNameSet)
{
    writeDword(printerKey(u"Other Driver"_s), 1049);
    // Only the other driver's key holds 1049, so under the default driver name the instance falls
    // back to 1033.
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1033);

    // A different driver name makes the next instance read that driver's key instead of keeping
    // the choice it made before.
    LanguageResources::setDriverName(u"Other Driver"_s);
    EXPECT_EQ(LanguageResources::driverName(), u"Other Driver"_s);
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1049);
}

TEST_F(RegistryFixture, ChoiceIsKeptUntilReset)
{
    writeDword(printerKey(kDefaultDriver), 1049);
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1049);

    writeDword(printerKey(kDefaultDriver), 1036);
    // The cached 1049 survives a change in the registry.
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1049);
    // Setting the same driver name again keeps the choice too.
    LanguageResources::setDriverName(kDefaultDriver);
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1049);

    LanguageResources::resetChoice();
    // Only after the reset is the new value 1036 read.
    EXPECT_EQ(LanguageResources(test::fixtureResources()).Language(), 1036);
}

TEST_F(RegistryFixture, FixedLanguageIgnoresTheRegistry)
{
    writeDword(printerKey(kDefaultDriver), 1049);
    // A language passed to the constructor overrides the 1049 in the driver key.
    EXPECT_EQ(LanguageResources(test::fixtureResources(), 1031).Language(), 1031);
}

// ---- Texts and templates in the chosen language ------------------------------------------------

TEST_F(RegistryFixture, RussianKeyGivesRussianTextsAndLayouts)
{
    writeDword(printerKey(kDefaultDriver), 1049);
    const LanguageResources russian(test::fixtureResources());
    // English fixed by argument, so the same ids can be compared side by side.
    const LanguageResources english(test::fixtureResources(), 1033);
    ASSERT_EQ(russian.Language(), 1049);

    EXPECT_EQ(russian.Text(5551), u"Набор инструментов"_s);
    EXPECT_EQ(russian.Text(5561), u"Поддерживаемые принтеры не установлены в системе."_s);
    EXPECT_EQ(english.Text(5551), u"Tool Box"_s);

    const std::optional<DialogTemplate> ru = russian.LoadDialogTemplate(100);
    const std::optional<DialogTemplate> en = english.LoadDialogTemplate(100);
    ASSERT_TRUE(ru.has_value());
    ASSERT_TRUE(en.has_value());
    EXPECT_EQ(ru->caption, u"Проверочный диалог"_s);
    EXPECT_EQ(en->caption, u"Fixture Dialog"_s);
    ASSERT_NE(ru->control(8), nullptr);
    ASSERT_NE(en->control(8), nullptr);
    EXPECT_EQ(ru->control(8)->text, u"Закрыть"_s);
    // The Russian button is 20 units wider and starts 20 units further left, so both buttons end
    // at x 270: 175 + 95 and 195 + 75.
    EXPECT_EQ(ru->control(8)->rect, QRect(175, 197, 95, 16));
    EXPECT_EQ(en->control(8)->rect, QRect(195, 197, 75, 16));
    EXPECT_EQ(ru->control(121)->rect, QRect(10, 15, 135, 10));
    EXPECT_EQ(en->control(121)->rect, QRect(10, 15, 125, 10));
    EXPECT_EQ(ru->controls.size(), en->controls.size());
}

TEST_F(RegistryFixture, UnsupportedLanguageRunsInEnglish)
{
    // 2057 has no table, so the choice becomes 1033 and English texts and dialogs are served.
    writeDword(printerKey(kDefaultDriver), 2057);
    const LanguageResources resources(test::fixtureResources());
    EXPECT_EQ(resources.Text(5551), u"Tool Box"_s);
    const std::optional<DialogTemplate> dialog = resources.LoadDialogTemplate(100);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->caption, u"Fixture Dialog"_s);
}

TEST(LanguageResourcesTest, LanguageArgumentSelectsTheTable)
{
    const LanguageResources russian(test::fixtureResources(), 1049);
    // Both -1 and 0xFFFF mean the instance's language, 1049 here. Any other value selects that
    // table only.
    EXPECT_EQ(russian.Text(100, -1), u"Привет"_s);
    EXPECT_EQ(russian.Text(100, 0xFFFF), u"Привет"_s);
    EXPECT_EQ(russian.Text(100, 1033), u"Hello"_s);
    EXPECT_EQ(russian.Text(100, 1036), u"[fr] Hello"_s);
    // No table for these: nothing, not the chosen language.
    EXPECT_EQ(russian.Text(100, 2057), QString());
    // Unlike the registry value, 0x10409 is not cut to its low word 0x0409, which is 1033, so it
    // finds no table. -2 is not a wildcard either.
    EXPECT_EQ(russian.Text(100, 0x10409), QString());
    EXPECT_EQ(russian.Text(100, -2), QString());
}

TEST(LanguageResourcesTest, WalksBlocksOfSixteen)
{
    const LanguageResources english(test::fixtureResources(), 1033);
    // Present: first and last entries of blocks 1 and 2, and the very last id.
    EXPECT_EQ(english.Text(1), u"One"_s);
    EXPECT_EQ(english.Text(15), u"Fifteen"_s);
    EXPECT_EQ(english.Text(16), u"Sixteen"_s);
    // Ids above 16 bits find nothing rather than wrapping. 65637 cut to 16 bits would be 101,
    // which is present.
    EXPECT_EQ(english.Text(65535), u"Last id"_s);
    // Absent: empty entries of present blocks, absent blocks, ids beyond 16 bits.
    for (unsigned id : {0u, 2u, 14u, 17u, 31u, 99u, 105u, 5550u, 65534u, 65536u, 65537u + 100u})
        EXPECT_EQ(english.Text(id), QString()) << id;
}

TEST(LanguageResourcesTest, DecodesEscapesAndCharactersBeyondTheBasicPlane)
{
    const LanguageResources english(test::fixtureResources(), 1033);
    // The last character lies beyond the basic plane, so it takes a surrogate pair in the result.
    EXPECT_EQ(english.Text(102),
              u"Tab\there\r\nline \"quoted\" back\\slash caf\u00e9 clef \U0001D11E"_s);
}

TEST(LanguageResourcesTest, LengthPlusTerminatorMustFitTheBuffer)
{
    const LanguageResources english(test::fixtureResources(), 1033);
    constexpr std::size_t kText = 10; // string 101 is "0123456789"
    struct Case
    {
        std::size_t bytes;
        int expected;
    };
    for (const Case c :
         {Case{2 * (kText + 1) + 10, 10}, Case{2 * (kText + 1) + 1, 10}, Case{2 * (kText + 1), 10},
          Case{2 * (kText + 1) - 1, 0}, Case{2 * kText, 0}, Case{1, 0}, Case{0, 0}}) {
        // The caller's buffer, with sentinels behind the size it declares.
        std::array<char16_t, 40> storage;
        storage.fill(u'#');
        // The size is given in bytes, two per char16_t. Ten characters plus the terminator need 22
        // bytes, so 22 or more succeed and 21 or fewer return 0.
        const int length = english.LoadText(101, storage.data(), c.bytes);
        EXPECT_EQ(length, c.expected) << c.bytes << " bytes";
        // On failure the length is 0, so the first loop demands that every declared byte be zero.
        // An odd size such as 23 zeroes byte 22, the first byte of the next character.
        const auto *bytes = reinterpret_cast<const unsigned char *>(storage.data());
        if (length > 0) {
            EXPECT_EQ(QStringView(storage.data(), length), u"0123456789") << c.bytes;
            // On success the terminator sits right after the text.
            EXPECT_EQ(storage[std::size_t(length)], u'\0') << c.bytes;
        }
        // Zero-filled first: every byte not taken by the text is zero...
        for (std::size_t i = 2 * std::size_t(length); i < c.bytes; ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i << " of " << c.bytes;
        // ...and nothing beyond the declared size is touched.
        for (std::size_t i = c.bytes; i < sizeof(storage); ++i)
            EXPECT_EQ(bytes[i], i % 2 ? 0 : '#') << "byte " << i << " of " << c.bytes;
    }
    // Text's third argument counts characters, not bytes: 11 holds ten characters and the
    // terminator, while 10 does not.
    EXPECT_EQ(english.Text(101, 1033, kText + 1), u"0123456789"_s);
    EXPECT_EQ(english.Text(101, 1033, kText), QString());
    EXPECT_EQ(english.Text(101, 1033, 0), QString());
}

TEST(LanguageResourcesTest, DefaultBufferRefusesLongerTexts)
{
    const LanguageResources english(test::fixtureResources(), 1033);
    // 259 characters and the terminator fill the 260 of the default buffer; 260 do not fit.
    EXPECT_EQ(english.Text(104).size(), 259);
    EXPECT_EQ(english.Text(103), QString());
    // 261 makes room for string 103's 260 characters and its terminator. The -1 keeps the
    // instance's language.
    EXPECT_EQ(english.Text(103, -1, 261).size(), 260);

    std::vector<char16_t> buffer(LanguageResources::kDefaultBufferChars, u'x');
    // The byte size passed is twice the character count. The refused load still leaves the whole
    // buffer zeroed.
    EXPECT_EQ(english.LoadText(103, buffer.data(), 2 * buffer.size()), 0);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char16_t c) { return c == 0; }));
}

TEST(LanguageResourcesTest, MissingDialogTemplateGivesNothing)
{
    const LanguageResources english(test::fixtureResources(), 1033);
    EXPECT_FALSE(english.LoadDialogTemplate(99).has_value());
    // Dialogs are looked up apart from strings: string 101 exists, but there is no dialog 101.
    EXPECT_FALSE(english.LoadDialogTemplate(101).has_value());
    // An explicit 2057 is not replaced by English the way a chosen 2057 is, so no template is
    // found.
    EXPECT_FALSE(LanguageResources(test::fixtureResources(), 2057).LoadDialogTemplate(100));
}

// ---- No fall-back between languages ------------------------------------------------------------

// A hand-made bundle in which each language lacks something the other has.
// English: string 7, dialog 5. Russian: string 8 (same block as 7), string 40, no dialog 5.
const char16_t kEnglishBlock1[] = u"\0\0\0\0\0\0\0\x5Seven\0\0\0\0\0\0\0\0";
// Each block holds 16 entries, each a length character followed by that many characters, with a
// lone zero for an empty entry. Block n covers ids 16(n-1) to 16n-1, so entry 7 of block 1 is id 7
// and entry 8 of block 3 is id 40.
const char16_t kRussianBlock1[] = u"\0\0\0\0\0\0\0\0\x6Восемь\0\0\0\0\0\0\0";
const char16_t kRussianBlock3[] = u"\0\0\0\0\0\0\0\0\x5Сорок\0\0\0\0\0\0\0";
// Each pair gives a block number and that block's data.
const StringBlock kEnglishBlocks[] = {{1, kEnglishBlock1}};
const StringBlock kRussianBlocks[] = {{1, kRussianBlock1}, {3, kRussianBlock3}};
const DialogSource kEnglishDialogs[] = {
    {5, u"5 DIALOGEX 0, 0, 20, 20\nBEGIN\n  LTEXT \"x\", 1, 1, 1, 5, 5\nEND\n"},
    // Damaged on purpose: a bundle built without the compiler's checks.
    {6, u"6 DIALOGEX 0, 0, 20\nBEGIN\nEND\n"},
};
// Each table gives a language id, its string blocks with their count, and its dialog sources with
// theirs. Russian has no dialogs at all.
const LanguageTable kTables[] = {
    {1033, kEnglishBlocks, 1, kEnglishDialogs, 2},
    {1049, kRussianBlocks, 2, nullptr, 0},
};
const ResourceBundle kPartialBundle{kTables, 2};

TEST(LanguageResourcesTest, MissingTextsAndTemplatesAreNotTakenFromAnotherLanguage)
{
    const LanguageResources russian(kPartialBundle, 1049);
    const LanguageResources english(kPartialBundle, 1033);
    EXPECT_EQ(english.Text(7), u"Seven"_s);
    EXPECT_EQ(russian.Text(8), u"Восемь"_s);
    EXPECT_EQ(russian.Text(40), u"Сорок"_s);

    std::array<char16_t, 16> buffer;
    buffer.fill(u'#');
    // Id 7's entry in the Russian block is empty, which gives 0 and a zeroed buffer rather than
    // the English text.
    EXPECT_EQ(russian.LoadText(7, buffer.data(), sizeof(buffer)), 0); // entry empty in its block
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(english.Text(8), QString());        // entry empty in its block
    EXPECT_EQ(english.Text(40), QString());       // no such block
    // An explicit language can still read another table; only the instance's own choice never
    // falls back.
    EXPECT_EQ(russian.Text(7, 1033), u"Seven"_s); // asked for English explicitly

    EXPECT_TRUE(english.LoadDialogTemplate(5).has_value());
    EXPECT_FALSE(russian.LoadDialogTemplate(5).has_value());
    // Dialog 6's header has one number fewer than dialog 5's, so parsing fails and nothing is
    // returned rather than a partial template.
    EXPECT_FALSE(english.LoadDialogTemplate(6).has_value()); // does not parse
}

} // namespace
} // namespace vn
