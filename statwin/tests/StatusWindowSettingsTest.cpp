/*
 * Tests the settings helpers against the registry. The window's language comes from the driver's
 * own key first, then the monitor's global key, then the user's interface language. Values the
 * code does not support fall back to 1033. Positions are stored per printer under a key in which
 * backslashes become commas, and they read back as (-1, -1) unless both coordinates exist.
 */
#include "statwin/StatusWindowSettings.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <optional>

namespace vn::statwin {
namespace {

const QString kMonitor = QStringLiteral("Software\\Varnel\\Status Monitor");
const QString kDriver = QStringLiteral("Varnel C210 Color Laser PCL6");

struct LanguageCase
{
    const char *name;
    bool globalKey;
    std::optional<std::uint32_t> global;
    bool driverKey;
    std::optional<std::uint32_t> driver;
    LanguageId expected; // 0: the user's interface language
};

// Creates the key under LocalMachine and writes LangID only when a value is given, so std::nullopt
// leaves a key with no value.
void writeKey(const QString &path, std::optional<std::uint32_t> langId)
{
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine, path, {}, key).ok());
    if (langId) {
        ASSERT_TRUE(key.writeDword(QStringLiteral("LangID"), *langId).ok());
    }
}

TEST(StatusWindowSettingsTest, LanguageFromDriverKeyThenGlobalThenUser)
{
    const LanguageCase cases[] = {
        {"driver value wins", true, 1031, true, 1036, 1036},
        {"driver key without value: global", true, 1031, true, std::nullopt, 1031},
        {"no driver key: global", true, 1040, false, std::nullopt, 1040},
        {"no monitor key at all", false, std::nullopt, false, std::nullopt, 1033},
        {"global key without value: the user's", true, std::nullopt, false, std::nullopt, 0},
        {"Spanish, modern sort", true, 0x0C0A, false, std::nullopt, 3082},
        {"Spanish, traditional sort is not ours", true, 0x040A, false, std::nullopt, 1033},
        {"unknown language", true, 9999, false, std::nullopt, 1033},
        {"Portuguese of Brazil", true, 1046, false, std::nullopt, 1046},
        {"Portuguese of Portugal is not ours", true, 2070, false, std::nullopt, 1033},
    };
    for (const LanguageCase &c : cases) {
        // Each case starts with the tree removed, so keys from earlier cases do not carry over.
        // Only an access refusal stops the test.
        ASSERT_TRUE(
            RegistryKey::deleteTree(RegistryHive::LocalMachine, QStringLiteral("Software\\Varnel"))
                .error != RegistryError::AccessDenied);
        if (c.globalKey)
            writeKey(kMonitor, c.global);
        if (c.driverKey)
            writeKey(kMonitor + QStringLiteral("\\Printers\\") + kDriver, c.driver);
        // A zero in the table means the user's interface language, read at run time.
        const LanguageId expected = c.expected ? c.expected : userInterfaceLanguage();
        EXPECT_EQ(chooseStatusWindowLanguage(kDriver), expected) << c.name;
    }
}

TEST(StatusWindowSettingsTest, PositionPerPrinterWithBackslashesAsCommas)
{
    // The literal is \\server\Office C210; each of its three backslashes becomes a comma in the
    // key.
    const QString printer = QStringLiteral("\\\\server\\Office C210");
    EXPECT_EQ(printerSettingsKey(printer),
              QStringLiteral("Software\\Varnel\\Status Monitor\\,,server,Office C210\\PSW"));
    ASSERT_TRUE(
        RegistryKey::deleteTree(RegistryHive::CurrentUser, QStringLiteral("Software\\Varnel"))
            .error != RegistryError::AccessDenied);
    // With nothing stored, the position reads as (-1, -1).
    EXPECT_EQ(readWindowPosition(printer), QPoint(-1, -1));
    ASSERT_TRUE(writeWindowPosition(printer, QPoint(120, 80)));
    EXPECT_EQ(readWindowPosition(printer), QPoint(120, 80));
    // Both values must be there.
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::open(RegistryHive::CurrentUser, printerSettingsKey(printer),
                                  RegistryKey::Access::ReadWrite, key)
                    .ok());
    // With PSWPosX still stored, the read still falls back to (-1, -1).
    ASSERT_TRUE(key.deleteValue(QStringLiteral("PSWPosY")).ok());
    EXPECT_EQ(readWindowPosition(printer), QPoint(-1, -1));
}

} // namespace
} // namespace vn::statwin
