/*
 * Tests how ReadPanelKey takes a four-character key from a string value under the panel key
 * registry path. It falls back to DefaultPanelKey when that value is missing or malformed. Each
 * test runs on a LocalMachine hive file in its own temporary directory.
 */
#include "toolbox/pjl/PanelPassword.h"

#include "platform/Registry.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
using namespace Qt::StringLiterals;
namespace {

class PanelKeySettingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Pointing the hive at the temporary directory gives each test an empty registry;
        // TearDown's empty path undoes it.
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                      m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
    }
    void TearDown() override
    {
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
    }

    static RegistryKey statusMonitorKey()
    {
        RegistryKey key;
        EXPECT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                        QString::fromUtf16(kPanelKeyRegistryPath), QString(), key));
        return key;
    }

    QTemporaryDir m_dir;
};

TEST_F(PanelKeySettingTest, WithoutTheSettingTheBuiltInKeyHolds)
{
    EXPECT_EQ(ReadPanelKey(), DefaultPanelKey());
    // Creating the key alone, with no value in it, still leaves the built-in key.
    statusMonitorKey();
    EXPECT_EQ(ReadPanelKey(), DefaultPanelKey());
}

TEST_F(PanelKeySettingTest, AWellFormedSettingReplacesTheKey)
{
    RegistryKey key = statusMonitorKey();
    ASSERT_TRUE(key.writeString(QString::fromUtf16(kPanelKeyValueName), u"Wxyz"_s));
    EXPECT_EQ(ReadPanelKey(), (PanelKey{'W', 'x', 'y', 'z'}));
    // Without a key argument, the encoder uses the stored key.
    EXPECT_EQ(EncodePanelPassword(u"1234"_s),
              EncodePanelPassword(u"1234"_s, PanelKey{'W', 'x', 'y', 'z'}));
}

TEST_F(PanelKeySettingTest, AMalformedSettingIsIgnored)
{
    RegistryKey key = statusMonitorKey();
    const QString name = QString::fromUtf16(kPanelKeyValueName);
    // Three characters, five characters, a non-ASCII character and an empty string are all
    // refused.
    for (const QString &text : {u"abc"_s, u"abcde"_s, u"ab\u00e9d"_s, QString()}) {
        ASSERT_TRUE(key.writeString(name, text));
        EXPECT_EQ(ReadPanelKey(), DefaultPanelKey()) << text.toStdString();
    }
    // A DWORD under the same name is refused as well.
    ASSERT_TRUE(key.writeDword(name, 0x4B455953));
    EXPECT_EQ(ReadPanelKey(), DefaultPanelKey());
}

} // namespace
} // namespace vn
