/*
 * Tests that moveStoredSettings carries a printer's stored window position and toner memory from
 * an old printer name to a new one in the current user's registry, and removes the old keys. Each
 * test first makes a test::ScopedRegistry, writes settings under the old name through
 * writeWindowPosition or the local helpers, moves them, then reads both names back.
 */
#include "statwin/StoredSettings.h"

#include "platform/Registry.h"
#include "statwin/StatusWindowSettings.h"
#include "statwin/tests/ScopedRegistry.h"

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kMonitor = u"Software\\Varnel\\Status Monitor\\"_s;

// Opens the key read-only in the current user hive; true only when it can be opened.
bool keyExists(const QString &path)
{
    RegistryKey key;
    return RegistryKey::open(RegistryHive::CurrentUser, path, RegistryKey::Access::Read, key).ok();
}

// Creates the printer settings key with the class name "REG_DWORD" and writes the value as
// CraRemain.
void writeTonerMemory(const QString &printer, std::uint32_t value)
{
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::create(RegistryHive::CurrentUser, printerSettingsKey(printer),
                                    u"REG_DWORD"_s, key));
    ASSERT_TRUE(key.writeDword(u"CraRemain"_s, value));
}

// Returns 0xDEAD when the key or the CraRemain value can't be read, so an expected 0 proves a zero
// was written rather than nothing found.
std::uint32_t tonerMemory(const QString &printer)
{
    RegistryKey key;
    std::uint32_t value = 0xDEAD;
    if (!RegistryKey::open(RegistryHive::CurrentUser, printerSettingsKey(printer),
                           RegistryKey::Access::Read, key) ||
        !key.readDword(u"CraRemain"_s, value))
        return 0xDEAD;
    return value;
}

TEST(StoredSettingsTest, ARenameMovesPositionAndTonerMemoryAndRemovesTheOldKeys)
{
    test::ScopedRegistry registry;
    const QString oldName = u"\\\\server\\Office C210"_s;
    const QString newName = u"Office C210 (2nd floor)"_s;
    ASSERT_TRUE(writeWindowPosition(oldName, {40, 60}));
    writeTonerMemory(oldName, 0x84000000);

    ASSERT_TRUE(moveStoredSettings(oldName, newName, {120, 80}));
    EXPECT_EQ(readWindowPosition(newName), QPoint(120, 80));
    EXPECT_EQ(tonerMemory(newName), 0x84000000u);
    EXPECT_FALSE(keyExists(printerSettingsKey(oldName)));
    // Backslashes in a printer name become commas in its key, so "\\server\Office C210" had the
    // key ",,server,Office C210".
    EXPECT_FALSE(keyExists(kMonitor + u",,server,Office C210"_s));
    // (-1, -1) is what readWindowPosition gives for a name with nothing stored.
    EXPECT_EQ(readWindowPosition(oldName), QPoint(-1, -1));
}

TEST(StoredSettingsTest, WithoutTonerMemoryZeroMovesAndAnOldKeyWithOtherKeysStays)
{
    test::ScopedRegistry registry;
    ASSERT_TRUE(writeWindowPosition(u"Old"_s, {1, 2}));
    RegistryKey other;
    ASSERT_TRUE(
        RegistryKey::create(RegistryHive::CurrentUser, kMonitor + u"Old\\Other"_s, {}, other));

    ASSERT_TRUE(moveStoredSettings(u"Old"_s, u"New"_s, {5, 6}));
    EXPECT_EQ(tonerMemory(u"New"_s), 0u);
    EXPECT_EQ(readWindowPosition(u"New"_s), QPoint(5, 6));
    EXPECT_FALSE(keyExists(printerSettingsKey(u"Old"_s)));
    // The old position key still holds the subkey Other, so it stays while the printer settings
    // key is removed.
    EXPECT_TRUE(keyExists(kMonitor + u"Old\\Other"_s));
}

TEST(StoredSettingsTest, ANewLetterCaseKeepsTheSettings)
{
    test::ScopedRegistry registry;
    writeTonerMemory(u"office"_s, 0x02);
    // Only the letter case changes; the toner memory must survive the removal of the old keys and
    // end up under the new name.
    ASSERT_TRUE(moveStoredSettings(u"office"_s, u"Office"_s, {7, 8}));
    EXPECT_EQ(tonerMemory(u"Office"_s), 0x02u);
    EXPECT_EQ(readWindowPosition(u"Office"_s), QPoint(7, 8));
}

} // namespace
} // namespace vn::statwin
