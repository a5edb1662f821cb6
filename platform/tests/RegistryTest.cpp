/*
 * Exercises the file-backed registry through its key API: typed values, case-insensitive names,
 * enumeration order, key creation and deletion, the on-disk text format, handling of damaged
 * files, the per-user overlay on the machine hive, hive locations taken from the environment,
 * threads, export and import, and other processes writing the same files. Each fixture points the
 * hives at a fresh temporary folder in SetUp and clears those process-wide overrides in TearDown,
 * so every test starts with no hive files. rereadFromFile drops this process's cache, so a read
 * that follows it must come from the file; most tests use it to show that a change reached disk.
 * RegistryOverlayTest first builds a machine hive and then marks it read-only, so later writes go
 * to the overlay file. RegistryProcessTest runs built helper programs with an environment that
 * makes them share the same hive files.
 */
#include "platform/Registry.h"

#include "platform/Registry_p.h"
#include "platform/StoredFileProblems.h"
#include "platform/tests/RegistryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vn;

namespace {

// Short aliases keep the many open and create calls on one line; Read and ReadWrite are the access
// modes these tests pass to RegistryKey::open.
constexpr auto HKLM = RegistryHive::LocalMachine;
constexpr auto HKCU = RegistryHive::CurrentUser;
constexpr auto Read = RegistryKey::Access::Read;
constexpr auto ReadWrite = RegistryKey::Access::ReadWrite;

// Gives the enumerator's spelling for failure messages; a value that matches none of the cases
// falls out of the switch and prints as "?".
const char *errorName(RegistryError error)
{
    switch (error) {
    case RegistryError::None:
        return "None";
    case RegistryError::NotFound:
        return "NotFound";
    case RegistryError::MoreData:
        return "MoreData";
    case RegistryError::WrongType:
        return "WrongType";
    case RegistryError::AccessDenied:
        return "AccessDenied";
    case RegistryError::InvalidName:
        return "InvalidName";
    case RegistryError::Damaged:
        return "Damaged";
    case RegistryError::Io:
        return "Io";
    }
    return "?";
}

::testing::AssertionResult isOk(const RegistryStatus &status)
{
    // Success needs only status.ok(); on failure gtest shows the error name and the status
    // message, so a broken call explains itself in the test log.
    if (status.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << errorName(status.error) << ": " << status.message.toStdString();
}

::testing::AssertionResult fails(const RegistryStatus &status, RegistryError expected)
{
    // Passes only when the error matches and the message is non-empty, so every expected failure
    // must also carry a message; the right error with an empty message still fails.
    if (status.error == expected && !status.message.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << errorName(expected) << ", got " << errorName(status.error) << " ("
           << status.message.toStdString() << ")";
}

// Gives each test its own temporary folder holding both hive files and the overlay file, and
// points the registry's process-wide location overrides at them.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The overrides are process-wide, so TearDown must clear them; otherwise later tests would
        // keep using this folder after it is deleted.
        RegistryLocation::setHiveFile(HKLM, hlmFile());
        RegistryLocation::setHiveFile(HKCU,
                                      m_dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
        // The overlay path lies in a user/ subfolder that SetUp does not create; it exists only
        // after something writes an overlay there.
        RegistryLocation::setMachineOverlayFile(overlayFile());
        // These tests change hive files behind the registry's back, which it notices only when
        // it looks at the file; make it look every time.
        registry::setFileRecheckInterval(std::chrono::milliseconds(0));
    }
    // Clears the location overrides and restores the read-only flag and the recheck interval (back
    // to 1000 ms), since all of them outlive the fixture; LocationsFollowTheEnvironment calls this
    // directly so that it starts with no overrides.
    void TearDown() override
    {
        RegistryLocation::setHiveFile(HKLM, QString());
        RegistryLocation::setHiveFile(HKCU, QString());
        RegistryLocation::setMachineOverlayFile(QString());
        registry::setMachineHiveReadOnly(false);
        registry::setFileRecheckInterval(std::chrono::milliseconds(1000));
    }

    QString hlmFile() const { return m_dir.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg")); }
    // The overlay file has the same name as the machine hive file, so a damaged overlay is set
    // aside under the same HKEY_LOCAL_MACHINE.reg.damaged-* pattern, in its own folder.
    QString overlayFile() const
    {
        return m_dir.filePath(QStringLiteral("user/HKEY_LOCAL_MACHINE.reg"));
    }

    // Creates the key in HKLM unless told otherwise, with no class. A failure is recorded with
    // EXPECT because gtest's ASSERT macros work only in functions that return void; the test then
    // goes on with a closed key.
    RegistryKey createKey(const QString &path, RegistryHive hive = HKLM)
    {
        RegistryKey key;
        EXPECT_TRUE(isOk(RegistryKey::create(hive, path, QString(), key)));
        return key;
    }

    // Forgets what this process cached, so the next access reads the file as another process
    // would.
    static void rereadFromFile() { registry::clearHiveCache(); }

    // Overwrites the machine hive directly, without going through the registry, the way a hand
    // edit or another program would; Truncate makes an empty text leave a zero-byte file.
    void writeHiveFile(const QByteArray &text)
    {
        QFile file(hlmFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Lists the copies the registry set aside beside the machine hive after finding it damaged;
    // only the hive-name-plus-.damaged- prefix is matched, since the suffix is not predicted.
    QStringList damagedFiles() const
    {
        return QDir(m_dir.path())
            .entryList({QStringLiteral("HKEY_LOCAL_MACHINE.reg.damaged-*")}, QDir::Files);
    }

    // Deleted together with its files when the fixture is destroyed; SetUp checks isValid before
    // using it.
    QTemporaryDir m_dir;
};

// ---- values ----------------------------------------------------------------------------------

TEST_F(RegistryTest, StringFitsOnlyWithRoomForItsTerminator)
{
    // Each case stores a string of the given number of UTF-16 units and reads it into a buffer of
    // the given size in bytes. The rule the cases trace is that the buffer needs (characters + 1)
    // * 2 bytes: 129 characters need 260, so 259 fails; 130 characters need 262, so 260 fails; an
    // empty string still needs 2 bytes for its terminator, so 1 byte fails.
    struct Case
    {
        qsizetype characters;
        std::size_t bufferBytes;
        bool fits;
    };
    // kUnlimited removes the size check, so even 5000 characters fit.
    const Case cases[] = {
        {129, 260, true},  {130, 260, false},
        {129, 259, false}, {0, 2, true},
        {0, 1, false},     {1, 4, true},
        {1, 3, false},     {5000, RegistryKey::kUnlimited, true},
    };
    RegistryKey key =
        createKey(QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\VN C500"));
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.characters << " characters, " << c.bufferBytes << " bytes");
        // The same value name is rewritten in every round, which also checks that a write replaces
        // the earlier, longer or shorter, string.
        const QString stored(c.characters, u'x');
        ASSERT_TRUE(isOk(key.writeString(QStringLiteral("HELPPATH"), stored)));
        // The sentinel shows that a MoreData failure leaves the output argument as it was rather
        // than partly filled.
        QString read = QStringLiteral("untouched");
        const RegistryStatus status =
            key.readString(QStringLiteral("HELPPATH"), read, c.bufferBytes);
        if (c.fits) {
            EXPECT_TRUE(isOk(status));
            EXPECT_EQ(read, stored);
        } else {
            EXPECT_TRUE(fails(status, RegistryError::MoreData));
            EXPECT_EQ(read, QStringLiteral("untouched"));
        }
    }
}

TEST_F(RegistryTest, CharactersOutsideTheBasicPlaneCountAsTwoUnits)
{
    RegistryKey key = createKey(QStringLiteral("SOFTWARE\\Varnel"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    ASSERT_TRUE(isOk(key.writeString(QStringLiteral("Face"), emoji)));
    QString read;
    // Two units plus the terminator make 3 units, or 6 bytes, so a 5-byte buffer fails and 6 bytes
    // fit: the limit counts UTF-16 units, not characters.
    EXPECT_TRUE(fails(key.readString(QStringLiteral("Face"), read, 5), RegistryError::MoreData));
    EXPECT_TRUE(isOk(key.readString(QStringLiteral("Face"), read, 6)));
    EXPECT_EQ(read, emoji);
}

TEST_F(RegistryTest, ValuesKeepTheirTypes)
{
    RegistryKey key = createKey(QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"));
    ASSERT_TRUE(isOk(key.writeString(QStringLiteral("DIRPATH"), QStringLiteral("C:\\VN"))));
    // A value near the top of the range checks that the full unsigned 32-bit number survives the
    // text format.
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("LangID"), 0xfffffffeU)));
    // The explicit length of 4 keeps the zero byte at the front, which a C-string constructor
    // would stop at.
    const QByteArray blob("\x00\x01\xfe\xff", 4);
    ASSERT_TRUE(isOk(key.writeBinary(QStringLiteral("Layout"), blob)));
    // Dropping the cache here makes the type queries and reads below come from the file, so the
    // types must survive being written as text.
    rereadFromFile();

    RegistryValueType type = RegistryValueType::None;
    ASSERT_TRUE(isOk(key.valueType(QStringLiteral("DIRPATH"), type)));
    EXPECT_EQ(type, RegistryValueType::String);
    ASSERT_TRUE(isOk(key.valueType(QStringLiteral("LangID"), type)));
    EXPECT_EQ(type, RegistryValueType::Dword);
    ASSERT_TRUE(isOk(key.valueType(QStringLiteral("Layout"), type)));
    EXPECT_EQ(type, RegistryValueType::Binary);

    std::uint32_t number = 0;
    QString text;
    QByteArray bytes;
    EXPECT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));
    EXPECT_EQ(number, 0xfffffffeU);
    EXPECT_TRUE(isOk(key.readBinary(QStringLiteral("Layout"), bytes)));
    EXPECT_EQ(bytes, blob);
    // A 3-byte limit on a 4-byte binary value gives MoreData, the same rule as for strings.
    EXPECT_TRUE(fails(key.readBinary(QStringLiteral("Layout"), bytes, 3), RegistryError::MoreData));

    // Reading with the wrong accessor reports WrongType rather than converting; a missing name
    // gives NotFound both for reads and for valueType.
    EXPECT_TRUE(fails(key.readDword(QStringLiteral("DIRPATH"), number), RegistryError::WrongType));
    EXPECT_TRUE(fails(key.readString(QStringLiteral("LangID"), text), RegistryError::WrongType));
    EXPECT_TRUE(fails(key.readString(QStringLiteral("Layout"), text), RegistryError::WrongType));
    EXPECT_TRUE(fails(key.readDword(QStringLiteral("Missing"), number), RegistryError::NotFound));
    EXPECT_TRUE(fails(key.valueType(QStringLiteral("Missing"), type), RegistryError::NotFound));

    // Writing another type replaces the value.
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("DIRPATH"), 7)));
    EXPECT_TRUE(isOk(key.readDword(QStringLiteral("DIRPATH"), number)));
    EXPECT_EQ(number, 7U);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    RegistryKey key = createKey(QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("LangID"), 1031)));

    RegistryKey other;
    // A differently cased path opens the same key, and the write through "langid" below replaces
    // the existing value instead of adding a second one.
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("software\\VARNEL\\status monitor"),
                                       ReadWrite, other)));
    std::uint32_t number = 0;
    EXPECT_TRUE(isOk(other.readDword(QStringLiteral("LANGID"), number)));
    EXPECT_EQ(number, 1031U);
    ASSERT_TRUE(isOk(other.writeDword(QStringLiteral("langid"), 1036)));

    bool existed = false;
    RegistryKey again;
    // create on a path that already exists succeeds and sets existed, even when the spelling
    // differs from the stored one.
    ASSERT_TRUE(isOk(
        RegistryKey::create(HKLM, QStringLiteral("Software\\Varnel"), QString(), again, &existed)));
    EXPECT_TRUE(existed);

    rereadFromFile();
    QStringList names;
    ASSERT_TRUE(isOk(key.valueNames(names)));
    // After the reread the name keeps the spelling of its first write, LangID, while the value is
    // the later 1036; the subkey list likewise shows Varnel as first created.
    EXPECT_EQ(names, QStringList{QStringLiteral("LangID")});
    EXPECT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));
    EXPECT_EQ(number, 1036U);
    RegistryKey root;
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, root)));
    ASSERT_TRUE(isOk(root.subkeys(names)));
    EXPECT_EQ(names, QStringList{QStringLiteral("Varnel")});
}

TEST_F(RegistryTest, EnumeratesSubkeysAndValuesSortedWithoutCase)
{
    // The keys are created in mixed case and out of order, so the list expected below (Alpha,
    // beta, delta, GAMMA) can only come from a sort that ignores case.
    for (const char *name : {"beta", "Alpha", "GAMMA", "delta"})
        createKey(QStringLiteral("SOFTWARE\\Printers\\") + QLatin1String(name));
    // A grandchild must not show up in its grandparent's subkey list.
    createKey(QStringLiteral("SOFTWARE\\Printers\\Alpha\\Deeper"));
    RegistryKey key = createKey(QStringLiteral("SOFTWARE\\Printers"));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("zeta"), 1)));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("Eta"), 2)));

    QStringList names;
    ASSERT_TRUE(isOk(key.subkeys(names)));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                  QStringLiteral("delta"), QStringLiteral("GAMMA")}));
    ASSERT_TRUE(isOk(key.valueNames(names)));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Eta"), QStringLiteral("zeta")}));

    RegistryKey leaf;
    ASSERT_TRUE(
        isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Printers\\delta"), Read, leaf)));
    // A key with no subkeys gives an empty list and a success status, not NotFound.
    ASSERT_TRUE(isOk(leaf.subkeys(names)));
    EXPECT_TRUE(names.isEmpty());
}

TEST_F(RegistryTest, CreateMakesParentsAndKeepsTheClassOfNewKeysOnly)
{
    bool existed = true;
    RegistryKey key;
    // None of the four levels exists yet, so create builds every parent; existed is false because
    // the leaf itself was new.
    ASSERT_TRUE(
        isOk(RegistryKey::create(HKCU, QStringLiteral("Software\\Varnel\\Status Monitor\\PSW"),
                                 QStringLiteral("Settings"), key, &existed)));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(key.isOpen());
    RegistryKey parent;
    EXPECT_TRUE(isOk(RegistryKey::open(HKCU, QStringLiteral("Software\\Varnel"), Read, parent)));
    // The other hive is untouched.
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("Software"), Read, parent),
                      RegistryError::NotFound));
    // The failed open leaves the handle closed, even though the same handle was open after the
    // previous call.
    EXPECT_FALSE(parent.isOpen());

    RegistryKey again;
    // Creating again with another class reports that the key existed; the reread className below
    // shows the first class was kept.
    ASSERT_TRUE(
        isOk(RegistryKey::create(HKCU, QStringLiteral("Software\\Varnel\\Status Monitor\\PSW"),
                                 QStringLiteral("Other"), again, &existed)));
    EXPECT_TRUE(existed);
    rereadFromFile();
    QString className;
    ASSERT_TRUE(isOk(again.className(className)));
    EXPECT_EQ(className, QStringLiteral("Settings"));
}

TEST_F(RegistryTest, KeysOpenedForReadingCannotWrite)
{
    createKey(QStringLiteral("SOFTWARE\\Varnel"));
    RegistryKey key;
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel"), Read, key)));
    // A handle opened with Read refuses writes and deletes with AccessDenied.
    EXPECT_TRUE(fails(key.writeString(QStringLiteral("A"), QStringLiteral("b")),
                      RegistryError::AccessDenied));
    EXPECT_TRUE(fails(key.writeDword(QStringLiteral("A"), 1), RegistryError::AccessDenied));
    EXPECT_TRUE(fails(key.deleteValue(QStringLiteral("A")), RegistryError::AccessDenied));

    // A default-constructed handle and one that was closed both report NotFound for reads and
    // writes.
    RegistryKey closed;
    std::uint32_t number = 0;
    EXPECT_TRUE(fails(closed.readDword(QStringLiteral("A"), number), RegistryError::NotFound));
    EXPECT_TRUE(fails(closed.writeDword(QStringLiteral("A"), 1), RegistryError::NotFound));
    key.close();
    EXPECT_TRUE(fails(key.readDword(QStringLiteral("A"), number), RegistryError::NotFound));
}

TEST_F(RegistryTest, RejectsMalformedNames)
{
    // Each path must be rejected: an empty segment between two separators, a leading or a trailing
    // separator, a line break, a 256-character segment, and a lone high surrogate.
    const QString cases[] = {
        QStringLiteral("SOFTWARE\\\\Varnel"),
        QStringLiteral("\\SOFTWARE"),
        QStringLiteral("SOFTWARE\\"),
        QStringLiteral("SOFT\nWARE"),
        QString(256, u'k'),
        QString(QChar(0xd800)),
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        RegistryKey key;
        EXPECT_TRUE(
            fails(RegistryKey::create(HKLM, path, QString(), key), RegistryError::InvalidName));
        EXPECT_TRUE(fails(RegistryKey::open(HKLM, path, Read, key), RegistryError::InvalidName));
    }
    // Rejected names must not create the hive file as a side effect.
    EXPECT_FALSE(QFile::exists(hlmFile()));

    // 255 characters is accepted, so the per-segment limit lies between 255 and 256.
    RegistryKey key = createKey(QString(255, u'k')); // the longest key name
    // An empty value name is invalid. An empty path opens the root (see
    // MissingFileIsAnEmptyHiveAndReadsCreateNothing), but deleteTree refuses it.
    EXPECT_TRUE(fails(key.writeDword(QString(), 1), RegistryError::InvalidName));
    EXPECT_TRUE(fails(RegistryKey::deleteTree(HKLM, QString()), RegistryError::InvalidName));
}

TEST_F(RegistryTest, DeleteValueKeyAndTree)
{
    RegistryKey printers = createKey(QStringLiteral("SOFTWARE\\Varnel\\Printers"));
    RegistryKey model = createKey(QStringLiteral("SOFTWARE\\Varnel\\Printers\\VN C500"));
    ASSERT_TRUE(isOk(model.writeDword(QStringLiteral("LangID"), 1033)));
    // deleteValue matches the name without case; the second delete then finds nothing.
    ASSERT_TRUE(isOk(model.deleteValue(QStringLiteral("LANGID"))));
    EXPECT_TRUE(fails(model.deleteValue(QStringLiteral("LangID")), RegistryError::NotFound));

    // Only a key without subkeys can be removed with deleteKey; whole branches need deleteTree,
    // used below.
    EXPECT_TRUE(fails(RegistryKey::deleteKey(HKLM, QStringLiteral("SOFTWARE\\Varnel")),
                      RegistryError::InvalidName)); // has subkeys
    EXPECT_TRUE(
        isOk(RegistryKey::deleteKey(HKLM, QStringLiteral("software\\varnel\\printers\\vn c500"))));
    EXPECT_TRUE(
        fails(RegistryKey::deleteKey(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Printers\\VN C500")),
              RegistryError::NotFound));
    // A handle to a deleted key fails instead of writing into nowhere.
    std::uint32_t number = 0;
    EXPECT_TRUE(fails(model.readDword(QStringLiteral("LangID"), number), RegistryError::NotFound));
    EXPECT_TRUE(fails(model.writeDword(QStringLiteral("LangID"), 1), RegistryError::NotFound));

    // Children three levels deep under Varnel, and a sibling whose name begins with Varnel:
    // deleteTree must remove the first and keep Varnel2.
    createKey(QStringLiteral("SOFTWARE\\Varnel\\Printers\\A\\B\\C"));
    createKey(QStringLiteral("SOFTWARE\\Varnel2"));
    ASSERT_TRUE(isOk(RegistryKey::deleteTree(HKLM, QStringLiteral("SOFTWARE\\Varnel"))));
    rereadFromFile();
    RegistryKey key;
    EXPECT_TRUE(
        fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Printers\\A"), Read, key),
              RegistryError::NotFound));
    EXPECT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel2"), Read, key)));
    // Deleting a tree that is already gone reports NotFound.
    EXPECT_TRUE(fails(RegistryKey::deleteTree(HKLM, QStringLiteral("SOFTWARE\\Varnel")),
                      RegistryError::NotFound));
}

// ---- the file --------------------------------------------------------------------------------

TEST_F(RegistryTest, AwkwardTextComesBackExactly)
{
    // Each text tests the file format in one way: line breaks, quotes and backslashes, text that
    // looks like escape sequences, control characters, non-ASCII and non-BMP characters, an
    // embedded NUL, unpaired surrogates, text shaped like a key header or a class line, a byte
    // order mark in the middle, and the empty string.
    const QString texts[] = {
        QStringLiteral("line one\nline two\n"),
        QStringLiteral("crlf\r\nand a lone \r"),
        QStringLiteral("\"quoted\" and \\\\server\\share\\"),
        QStringLiteral("\\u0041 is not an escape here, \\n neither"),
        QStringLiteral("tab\there, bell\a, escape\x1b, delete\x7f"),
        QString::fromUtf8("ünïcödé, 中文, \xF0\x9F\x96\xA8 printer, \xE2\x80\xA8 separator"),
        QString(QChar(0)) + QStringLiteral("after a NUL"),
        QStringLiteral("lone ") + QChar(0xdc00) + QStringLiteral(" surrogates ") + QChar(0xd83d),
        QStringLiteral("  [looks like a header]  "),
        QStringLiteral("@class=\"x\""),
        QString::fromUtf8("\xEF\xBB\xBF"
                          "BOM inside"),
        QString(),
    };
    RegistryKey key;
    // The key path holds brackets and ends in a space, so the header line must survive both; the
    // class is the first text, with its line breaks.
    ASSERT_TRUE(isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Odd [keys] ]\\ünï ] "),
                                         texts[0], key)));
    for (int i = 0; i < int(std::size(texts)); ++i) {
        // Each text as a value and as a value name (names cannot be empty).
        ASSERT_TRUE(isOk(key.writeString(QStringLiteral("v%1").arg(i), texts[i])));
        // An empty text is stored as a value but skipped as a name. With 12 texts this gives 12
        // values named vN plus 11 texts used as names, 23 names in total, as checked at the end.
        if (!texts[i].isEmpty()) {
            ASSERT_TRUE(isOk(key.writeDword(texts[i], static_cast<std::uint32_t>(i))));
        }
    }
    rereadFromFile();
    RegistryKey reopened;
    ASSERT_TRUE(isOk(
        RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Odd [keys] ]\\ünï ] "), Read, reopened)));
    QString className;
    ASSERT_TRUE(isOk(reopened.className(className)));
    // The class round-trips through the file with its embedded line breaks.
    EXPECT_EQ(className, texts[0]);
    for (int i = 0; i < int(std::size(texts)); ++i) {
        SCOPED_TRACE(i);
        QString read;
        ASSERT_TRUE(isOk(reopened.readString(QStringLiteral("v%1").arg(i), read)));
        EXPECT_EQ(read, texts[i]);
        if (!texts[i].isEmpty()) {
            std::uint32_t number = 99;
            EXPECT_TRUE(isOk(reopened.readDword(texts[i], number)));
            EXPECT_EQ(number, static_cast<std::uint32_t>(i));
        }
    }
    QStringList names;
    ASSERT_TRUE(isOk(reopened.valueNames(names)));
    EXPECT_EQ(names.size(), 2 * qsizetype(std::size(texts)) - 1);
}

TEST_F(RegistryTest, HiveFileIsPlainSortedText)
{
    RegistryKey key;
    ASSERT_TRUE(isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"),
                                         QStringLiteral("Installer"), key)));
    // HELPPATH holds a backslash and a newline, which show up escaped in the expected text below.
    ASSERT_TRUE(isOk(key.writeString(QStringLiteral("HELPPATH"), QStringLiteral("C:\\Help\n2"))));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("LangID"), 1033)));
    ASSERT_TRUE(isOk(key.writeBinary(QStringLiteral("blob"), QByteArray("\x0a\xff", 2))));
    // Adobe is created after Varnel but is listed before it, because siblings are written sorted.
    createKey(QStringLiteral("SOFTWARE\\Adobe"));

    QFile file(hlmFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    // Past the format line and the comment, the keys with parents first, siblings sorted.
    const qsizetype firstKey = text.indexOf("\n[");
    ASSERT_GT(firstKey, 0);
    EXPECT_TRUE(text.startsWith("VARNEL-REGISTRY 1\n"));
    // The expected text shows each key on a bracketed line followed by a blank line, implied
    // parents written as empty keys, the class as an @class line, values sorted without case
    // (blob, HELPPATH, LangID), a dword as eight hex digits (1033 is 00000409), binary as
    // lowercase hex, and backslashes and newlines escaped inside quotes.
    EXPECT_EQ(text.mid(firstKey + 1), QByteArray("[SOFTWARE]\n\n"
                                                 "[SOFTWARE\\Adobe]\n\n"
                                                 "[SOFTWARE\\Varnel]\n\n"
                                                 "[SOFTWARE\\Varnel\\Status Monitor]\n"
                                                 "@class=\"Installer\"\n"
                                                 "\"blob\"=binary:0aff\n"
                                                 "\"HELPPATH\"=sz:\"C:\\\\Help\\n2\"\n"
                                                 "\"LangID\"=dword:00000409\n\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(hlmFile()).constData(), &st), 0);
    // The hive file is created with permissions 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644U);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("HKEY_LOCAL_MACHINE.reg"),
                           QStringLiteral("HKEY_LOCAL_MACHINE.reg.gen"),
                           QStringLiteral("HKEY_LOCAL_MACHINE.reg.lock")}));
}

TEST_F(RegistryTest, MissingFileIsAnEmptyHiveAndReadsCreateNothing)
{
    RegistryKey key;
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key),
                      RegistryError::NotFound));
    // An empty path opens the root, which exists even when there is no file.
    EXPECT_TRUE(isOk(RegistryKey::open(HKLM, QString(), Read, key))); // the root
    QStringList names;
    EXPECT_TRUE(isOk(key.subkeys(names)));
    EXPECT_TRUE(names.isEmpty());
    // Reading must not create the hive, the lock or any other file, hidden ones included.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Missing folders are created on the first write.
    RegistryLocation::setHiveFile(HKLM, m_dir.filePath(QStringLiteral("a/b/c/hive.reg")));
    // The first write creates the three missing folders on the way to the new hive path.
    createKey(QStringLiteral("SOFTWARE"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("a/b/c/hive.reg"))));
}

TEST_F(RegistryTest, SeesChangesWrittenByOthers)
{
    RegistryKey key = createKey(QStringLiteral("SOFTWARE\\Varnel"));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("LangID"), 1033)));
    std::uint32_t number = 0;
    ASSERT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));

    // Another program replaces the file (same size, so only the file's identity changes).
    const QString replacement = m_dir.filePath(QStringLiteral("new.reg"));
    {
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "VARNEL-REGISTRY 1\n[SOFTWARE]\n[SOFTWARE\\Varnel]\n\"LangID\"=dword:0000040c\n");
    }
    // Replacing the file with rename, instead of rewriting it in place, is what gives the hive a
    // new identity; with the recheck interval at 0, the next read notices it.
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                       QFile::encodeName(hlmFile()).constData()),
              0);
    ASSERT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));
    EXPECT_EQ(number, 0x40cU);

    // A write starts from what is in the file, not from the cache.
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("Other"), 1)));
    // After the reread, LangID is still the other program's 0x40c, so the write was merged into
    // the replaced file instead of writing the cached 1033 back.
    rereadFromFile();
    ASSERT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));
    EXPECT_EQ(number, 0x40cU);
}

TEST_F(RegistryTest, DamagedFileIsKeptAsideAndReported)
{
    // Each text has its fault on its last line: no format line, an unterminated string, an unknown
    // escape, a dword of nine digits, an odd number of hex digits, a value before any key, an
    // empty path segment, bytes that are not UTF-8, and an unclosed header.
    const QByteArray cases[] = {
        "garbage\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE]\n\"A\"=sz:\"unterminated\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE]\n\"A\"=sz:\"bad \\q escape\"\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE]\n\"A\"=dword:123456789\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE]\n\"A\"=binary:abc\n",
        "VARNEL-REGISTRY 1\n\"A\"=dword:1\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE\\\\Varnel]\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE]\n\"A\"=sz:\"\xff\xfe\"\n",
        "VARNEL-REGISTRY 1\n[SOFTWARE\n",
    };
    // Damaged copies are never removed during the test, so after round n there must be exactly n
    // of them; each round checks that count.
    int round = 0;
    for (const QByteArray &text : cases) {
        SCOPED_TRACE(text.toStdString());
        ++round;
        writeHiveFile(text);
        RegistryKey key;
        const RegistryStatus status =
            RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key);
        ASSERT_TRUE(fails(status, RegistryError::Damaged));
        EXPECT_TRUE(status.message.contains(hlmFile())) << status.message.toStdString();
        // The line is named: every case has its fault on its last line.
        const int lastLine = static_cast<int>(text.count('\n'));
        EXPECT_TRUE(status.message.contains(QStringLiteral("line %1:").arg(lastLine)))
            << status.message.toStdString();

        // The file is kept aside with its contents, not wiped.
        EXPECT_FALSE(QFile::exists(hlmFile()));
        const QStringList aside = damagedFiles();
        ASSERT_EQ(aside.size(), round);
        bool found = false;
        for (const QString &name : aside) {
            QFile file(m_dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The copies' name suffixes are not predicted, so the contents of every copy are
            // searched for this round's text.
            found = found || file.readAll() == text;
        }
        EXPECT_TRUE(found);

        // After that the hive is empty and the next write starts afresh.
        EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key),
                          RegistryError::NotFound));
        // The write recreates the hive from nothing; the reread shows that the new file is valid.
        RegistryKey fresh = createKey(QStringLiteral("SOFTWARE\\Fresh"));
        ASSERT_TRUE(isOk(fresh.writeDword(QStringLiteral("A"), 1)));
        rereadFromFile();
        std::uint32_t number = 0;
        EXPECT_TRUE(isOk(fresh.readDword(QStringLiteral("A"), number)));
    }
}

TEST_F(RegistryTest, OversizedFilesAreDamagedAtOnceAndNotedForTheUser)
{
    // Sparse files of zero bytes: the size alone decides, before anything is read.
    for (const qint64 size : {kMaxHiveFileBytes + 1, qint64(1) << 30}) {
        // One byte over kMaxHiveFileBytes and 2^30 bytes are both refused.
        SCOPED_TRACE(size);
        {
            QFile file(hlmFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.resize(size));
        }
        RegistryKey key;
        const RegistryStatus status =
            RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key);
        ASSERT_TRUE(fails(status, RegistryError::Damaged));
        EXPECT_TRUE(status.message.contains(QStringLiteral("more than")))
            << status.message.toStdString();
        EXPECT_FALSE(QFile::exists(hlmFile()));
        // The same message is recorded in storedFileProblems, the list of file problems kept for
        // the user.
        EXPECT_TRUE(storedFileProblems().contains(status.message));
        bool kept = false;
        for (const QString &name : damagedFiles())
            kept = kept || QFileInfo(m_dir.filePath(name)).size() == size;
        EXPECT_TRUE(kept);
    }
}

TEST_F(RegistryTest, AnEmptyFileIsKeptAsideBeforeTheFirstWrite)
{
    writeHiveFile("");
    RegistryKey key;
    // An empty file reads as an empty hive: NotFound, no damage reported, and nothing is moved
    // while reading.
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key),
                      RegistryError::NotFound));
    EXPECT_TRUE(damagedFiles().isEmpty());
    // The first write sets the empty file aside as a zero-byte damaged copy, notes that copy's
    // path in storedFileProblems, and leaves a non-empty hive in its place.
    RegistryKey created = createKey(QStringLiteral("SOFTWARE"));
    ASSERT_TRUE(isOk(created.writeDword(QStringLiteral("A"), 1)));
    const QStringList aside = damagedFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(m_dir.filePath(aside.front())).size(), 0);
    bool noted = false;
    for (const QString &problem : storedFileProblems())
        noted = noted || problem.contains(m_dir.filePath(aside.front()));
    EXPECT_TRUE(noted);
    EXPECT_GT(QFileInfo(hlmFile()).size(), 0);
}

TEST_F(RegistryTest, DamageFoundByAWriterFailsThatWrite)
{
    RegistryKey key = createKey(QStringLiteral("SOFTWARE"));
    // The file changes after the key was opened, so the damage is found by the write itself, which
    // fails with Damaged and sets the file aside.
    writeHiveFile("VARNEL-REGISTRY 1\n[SOFTWARE]\nnonsense\n");
    const RegistryStatus status = key.writeDword(QStringLiteral("A"), 1);
    EXPECT_TRUE(fails(status, RegistryError::Damaged));
    EXPECT_EQ(damagedFiles().size(), 1);
    // With the damaged file set aside, creating SOFTWARE again gives a handle whose write
    // succeeds.
    EXPECT_TRUE(isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE"), QString(), key)));
    EXPECT_TRUE(isOk(key.writeDword(QStringLiteral("A"), 1)));
}

TEST_F(RegistryTest, EmptyFileAndHandEditsAreAccepted)
{
    writeHiveFile("");
    RegistryKey key;
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key),
                      RegistryError::NotFound));
    // Comments, blank lines, CRLF line ends, implied parents, short dwords, trailing blanks.
    writeHiveFile("\xEF\xBB\xBFVARNEL-REGISTRY 1\r\n; set up by hand\r\n\r\n"
                  "[SOFTWARE\\Varnel\\Status Monitor]  \r\n\"LangID\"=dword:40C\r\n");
    ASSERT_TRUE(isOk(
        RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"), Read, key)));
    std::uint32_t number = 0;
    EXPECT_TRUE(isOk(key.readDword(QStringLiteral("LangID"), number)));
    // dword:40C is read as hex 0x40c, that is 1036, although it is shorter than eight digits and
    // uppercase.
    EXPECT_EQ(number, 0x40cU);
    // None of the hand edits counts as damage, so no copy is set aside.
    EXPECT_TRUE(damagedFiles().isEmpty());
}

TEST_F(RegistryTest, UnwritableLocationIsAccessDenied)
{
    // Root is not stopped by folder permissions, so the chmod below would deny nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    createKey(QStringLiteral("SOFTWARE"));
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // 0555 takes write permission from the folder that holds the hive, so no file can be created
    // or replaced there, while reading still works.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    RegistryKey key;
    EXPECT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), Read, key)));
    // Opening for ReadWrite fails at once with AccessDenied, before any write is tried; create
    // fails the same way.
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE"), ReadWrite, key),
                      RegistryError::AccessDenied));
    // Permissions are restored afterwards so that the temporary folder can be removed; failed
    // EXPECTs do not skip the restore.
    EXPECT_TRUE(fails(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\New"), QString(), key),
                      RegistryError::AccessDenied));
    ::chmod(folder.constData(), 0755);
}

// ---- the machine overlay of a user who cannot write the machine hive ---------------------

class RegistryOverlayTest : public RegistryTest
{
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // The machine's keys, as the package installs them; then the machine hive is read-only
        // for this process, as it is for a normal user.
        RegistryKey driver = createKey(QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\"
                                                      "Varnel C210 Color Laser PCL6"));
        ASSERT_TRUE(
            isOk(driver.writeString(QStringLiteral("PrinterModel"), QStringLiteral("C210"))));
        ASSERT_TRUE(isOk(driver.writeDword(QStringLiteral("LangID"), 1033)));
        createKey(QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"));
        // machineText is a copy of the machine hive's bytes right after setup; tests compare
        // against it to show that their writes never touched that file.
        machineText = hiveText(hlmFile());
        registry::setMachineHiveReadOnly(true);
    }

    // Gives an empty array when the file cannot be opened, so a missing hive compares unequal to
    // the copy instead of failing here.
    static QByteArray hiveText(const QString &file)
    {
        QFile hive(file);
        return hive.open(QIODevice::ReadOnly) ? hive.readAll() : QByteArray();
    }

    // Opens an existing HKLM key, read-only unless told otherwise; a failure is recorded and a
    // closed key is returned.
    RegistryKey openKey(const QString &path, RegistryKey::Access access = Read)
    {
        RegistryKey key;
        EXPECT_TRUE(isOk(RegistryKey::open(HKLM, path, access, key)));
        return key;
    }

    const QString driverPath =
        QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\Varnel C210 Color Laser PCL6");
    QByteArray machineText;
};

TEST_F(RegistryOverlayTest, WritesGoToTheOverlayAndReadBackOverTheMachineHive)
{
    // The handle opens ReadWrite although the machine hive is read-only, because its writes go to
    // the overlay file.
    RegistryKey driver = openKey(driverPath, ReadWrite);
    ASSERT_TRUE(isOk(driver.writeDword(QStringLiteral("LangID"), 1031)));
    RegistryKey reorder;
    // create on a key that already exists in the machine hive succeeds without writing the machine
    // hive.
    ASSERT_TRUE(isOk(RegistryKey::create(
        HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"), QString(), reorder)));
    ASSERT_TRUE(isOk(reorder.writeString(QStringLiteral("ABC123"), QStringLiteral("/tag ABC123"))));

    EXPECT_EQ(hiveText(hlmFile()), machineText) << "the machine hive was written";
    EXPECT_TRUE(QFileInfo::exists(overlayFile()));
    // The values are checked once from this process's cache and once after dropping it, so the
    // result does not depend on the cache.
    for (bool fromFile : {false, true}) {
        if (fromFile)
            rereadFromFile();
        std::uint32_t language = 0;
        QString text;
        EXPECT_TRUE(isOk(driver.readDword(QStringLiteral("LangID"), language)));
        EXPECT_EQ(language, 1031U);
        // The machine's other values are still the machine's.
        EXPECT_TRUE(isOk(driver.readString(QStringLiteral("PrinterModel"), text)));
        EXPECT_EQ(text, QStringLiteral("C210"));
        EXPECT_TRUE(isOk(reorder.readString(QStringLiteral("ABC123"), text)));
        EXPECT_EQ(text, QStringLiteral("/tag ABC123"));
    }

    // The machine's later changes show where the user changed nothing.
    registry::setMachineHiveReadOnly(false);
    RegistryLocation::setMachineOverlayFile(m_dir.filePath(QStringLiteral("root-overlay.reg")));
    ASSERT_TRUE(isOk(driver.writeString(QStringLiteral("PrinterModel"), QStringLiteral("C210dn"))));
    ASSERT_TRUE(isOk(driver.writeDword(QStringLiteral("LangID"), 1036)));
    RegistryLocation::setMachineOverlayFile(overlayFile());
    registry::setMachineHiveReadOnly(true);
    QString model;
    std::uint32_t language = 0;
    // PrinterModel was never changed by the user, so the machine's new C210dn shows through, while
    // LangID keeps the user's 1031 over the machine's 1036.
    EXPECT_TRUE(isOk(driver.readString(QStringLiteral("PrinterModel"), model)));
    EXPECT_EQ(model, QStringLiteral("C210dn"));
    EXPECT_TRUE(isOk(driver.readDword(QStringLiteral("LangID"), language)));
    EXPECT_EQ(language, 1031U) << "the user's own value wins";
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("root-overlay.reg"))))
        << "who can write the machine hive writes no overlay";
}

TEST_F(RegistryOverlayTest, DeletesHideTheMachinesValuesAndKeysForThisUserOnly)
{
    RegistryKey driver = openKey(driverPath, ReadWrite);
    // Deleting a machine value records, in the overlay, that it is hidden; the second delete finds
    // it already gone and reports NotFound.
    ASSERT_TRUE(isOk(driver.deleteValue(QStringLiteral("langid"))));
    std::uint32_t language = 0;
    EXPECT_TRUE(
        fails(driver.readDword(QStringLiteral("LangID"), language), RegistryError::NotFound));
    EXPECT_TRUE(fails(driver.deleteValue(QStringLiteral("LangID")), RegistryError::NotFound));
    QStringList names;
    EXPECT_TRUE(isOk(driver.valueNames(names)));
    EXPECT_EQ(names, QStringList{QStringLiteral("PrinterModel")});

    // deleteTree on a machine branch hides the whole branch for this user: ServiceTag no longer
    // opens, and Reorder drops out of its parent's subkey list.
    ASSERT_TRUE(isOk(RegistryKey::deleteTree(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder"))));
    RegistryKey key;
    EXPECT_TRUE(fails(
        RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"), Read, key),
        RegistryError::NotFound));
    RegistryKey varnel = openKey(QStringLiteral("SOFTWARE\\Varnel"));
    EXPECT_TRUE(isOk(varnel.subkeys(names)));
    EXPECT_EQ(names, QStringList{QStringLiteral("Status Monitor")});

    // Created again, the key holds only what the user puts there, not the machine's old subkeys.
    RegistryKey reorder;
    ASSERT_TRUE(isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder"),
                                         QString(), reorder)));
    ASSERT_TRUE(isOk(reorder.writeString(QStringLiteral("EXE"), QStringLiteral("/usr/bin/order"))));
    rereadFromFile();
    EXPECT_TRUE(isOk(reorder.subkeys(names)));
    EXPECT_TRUE(names.isEmpty()) << names.join(u',').toStdString();
    // The value hidden earlier stays hidden after the reread.
    EXPECT_TRUE(
        fails(driver.readDword(QStringLiteral("LangID"), language), RegistryError::NotFound));

    // Nothing of it reached the machine hive; without the overlay everything is back.
    EXPECT_EQ(hiveText(hlmFile()), machineText);
    ASSERT_TRUE(QFile::remove(overlayFile()));
    rereadFromFile();
    // 1033 is the machine's own LangID written in SetUp.
    EXPECT_TRUE(isOk(driver.readDword(QStringLiteral("LangID"), language)));
    EXPECT_EQ(language, 1033U);
    EXPECT_TRUE(isOk(RegistryKey::open(
        HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"), Read, key)));
}

TEST_F(RegistryOverlayTest, ExportShowsTheMergedHiveAndImportGoesToTheOverlay)
{
    // An import text names the hive in each header, using its full name.
    const QByteArray text = "VARNEL-REGISTRY 1\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel\\Status Monitor\\Queues\\Q1]\n"
                            "\"Driver\"=sz:\"Varnel C210 Color Laser PCL6\"\n";
    // With the machine hive read-only, the import lands in the overlay and the machine hive's
    // bytes stay the same.
    ASSERT_TRUE(isOk(registry::importRegistryText(text, QStringLiteral("queues.reg"))));
    EXPECT_EQ(hiveText(hlmFile()), machineText);
    QByteArray exported;
    ASSERT_TRUE(
        isOk(registry::exportRegistryText(HKLM, QStringLiteral("SOFTWARE\\Varnel"), exported)));
    EXPECT_TRUE(
        exported.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel\\Status Monitor\\Queues\\Q1]"));
    // The export holds the machine's PrinterModel next to the imported queue key, so it comes from
    // the merged view of both files.
    EXPECT_TRUE(exported.contains("\"PrinterModel\"=sz:\"C210\""));
    EXPECT_FALSE(exported.contains("@replaced")) << "overlay marks never leave the overlay";

    // Deletion marks belong to overlays only: an imported text with one changes nothing.
    const QByteArray marked = "VARNEL-REGISTRY 1\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel\\Reorder]\n"
                              "@deleted\n";
    EXPECT_TRUE(fails(registry::importRegistryText(marked, QStringLiteral("marked.reg")),
                      RegistryError::InvalidName));
    RegistryKey key;
    // Reorder still opens, so the rejected import changed nothing.
    EXPECT_TRUE(
        isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder"), Read, key)));
}

TEST_F(RegistryOverlayTest, ADamagedOverlayLeavesTheMachineHiveReadable)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(overlayFile()).absolutePath()));
    QFile overlay(overlayFile());
    ASSERT_TRUE(overlay.open(QIODevice::WriteOnly));
    overlay.write("not a registry text\n");
    overlay.close();

    // The driver's machine value is still readable through the damaged overlay.
    RegistryKey driver = openKey(driverPath);
    QString model;
    EXPECT_TRUE(isOk(driver.readString(QStringLiteral("PrinterModel"), model)));
    EXPECT_EQ(model, QStringLiteral("C210"));
    EXPECT_FALSE(QFileInfo::exists(overlayFile())) << "the damaged overlay was not set aside";
    // The overlay's damaged copy is set aside in the overlay's own folder, named after the overlay
    // file.
    EXPECT_EQ(QDir(QFileInfo(overlayFile()).absolutePath())
                  .entryList({QStringLiteral("HKEY_LOCAL_MACHINE.reg.damaged-*")}, QDir::Files)
                  .size(),
              1);
    // The next write starts a fresh overlay.
    RegistryKey writable = openKey(driverPath, ReadWrite);
    // A new overlay write succeeds, and the machine hive is still unchanged.
    EXPECT_TRUE(isOk(writable.writeDword(QStringLiteral("LangID"), 1049)));
    EXPECT_EQ(hiveText(hlmFile()), machineText);
}

TEST_F(RegistryOverlayTest, NoWritableOverlayIsAccessDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write anywhere";
    const QByteArray folder = QFile::encodeName(m_dir.path());
    // With the temporary folder read-only the overlay's folder cannot be created, so opening a
    // machine key ReadWrite fails with AccessDenied.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    RegistryKey key;
    EXPECT_TRUE(
        fails(RegistryKey::open(HKLM, driverPath, ReadWrite, key), RegistryError::AccessDenied));
    ::chmod(folder.constData(), 0755);
}

TEST_F(RegistryTest, LocationsFollowTheEnvironment)
{
    // The fixture's TearDown still runs after the test; clearing the overrides twice does no harm.
    TearDown(); // no overrides in this test
    // Saved so that the loop at the end restores this process's environment; a null value means
    // the variable was not set and is unset again.
    const QByteArray saved[] = {qgetenv("VN_REGISTRY_DIR"),
                                qgetenv("VN_REGISTRY_HKLM"),
                                qgetenv("VN_REGISTRY_HKCU"),
                                qgetenv("XDG_CONFIG_HOME"),
                                qgetenv("HOME"),
                                qgetenv("VN_REGISTRY_HKLM_OVERLAY")};
    const char *names[] = {"VN_REGISTRY_DIR",
                           "VN_REGISTRY_HKLM",
                           "VN_REGISTRY_HKCU",
                           "XDG_CONFIG_HOME",
                           "HOME",
                           "VN_REGISTRY_HKLM_OVERLAY"};
    for (const char *name : names)
        qunsetenv(name);

    // With only HOME set, the machine hive has a fixed system path, and both the user hive and the
    // overlay go under HOME/.config/varnel.
    qputenv("HOME", "/home/tester");
    EXPECT_EQ(RegistryLocation::hiveFile(HKLM),
              QStringLiteral("/var/lib/varnel/registry/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU),
              QStringLiteral("/home/tester/.config/varnel/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(RegistryLocation::machineOverlayFile(),
              QStringLiteral("/home/tester/.config/varnel/HKEY_LOCAL_MACHINE.reg"));
    // XDG_CONFIG_HOME takes the place of HOME/.config for both user-side files.
    qputenv("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU),
              QStringLiteral("/xdg/config/varnel/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(RegistryLocation::machineOverlayFile(),
              QStringLiteral("/xdg/config/varnel/HKEY_LOCAL_MACHINE.reg"));
    // Each explicit per-file variable wins over the derived path for its file.
    qputenv("VN_REGISTRY_HKLM_OVERLAY", "/etc/o.reg");
    EXPECT_EQ(RegistryLocation::machineOverlayFile(), QStringLiteral("/etc/o.reg"));
    qputenv("VN_REGISTRY_HKLM", "/etc/m.reg");
    qputenv("VN_REGISTRY_HKCU", "/etc/u.reg");
    EXPECT_EQ(RegistryLocation::hiveFile(HKLM), QStringLiteral("/etc/m.reg"));
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU), QStringLiteral("/etc/u.reg"));
    // VN_REGISTRY_DIR wins over the three per-file variables set above; the trailing slash is not
    // doubled, and the overlay is named HKEY_LOCAL_MACHINE.user.reg in that folder.
    qputenv("VN_REGISTRY_DIR", "/srv/reg/");
    EXPECT_EQ(RegistryLocation::hiveFile(HKLM), QStringLiteral("/srv/reg/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU), QStringLiteral("/srv/reg/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(RegistryLocation::machineOverlayFile(),
              QStringLiteral("/srv/reg/HKEY_LOCAL_MACHINE.user.reg"));
    // A setHiveFile override wins over the environment, and an empty override gives the
    // environment's path back.
    RegistryLocation::setHiveFile(HKCU, QStringLiteral("/override/u.reg"));
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU), QStringLiteral("/override/u.reg"));
    RegistryLocation::setHiveFile(HKCU, QString());
    EXPECT_EQ(RegistryLocation::hiveFile(HKCU), QStringLiteral("/srv/reg/HKEY_CURRENT_USER.reg"));

    // 6 is the length of both saved and names.
    for (int i = 0; i < 6; ++i) {
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

TEST(RegistryHiveNames, ParseAndPrint)
{
    // Short and full hive names are both accepted, in any case; an unknown hive such as HKCR, or
    // an empty string, gives nullopt, and registryHiveName prints the full name.
    EXPECT_EQ(parseRegistryHive(QStringLiteral("HKLM")), HKLM);
    EXPECT_EQ(parseRegistryHive(QStringLiteral("hkey_local_machine")), HKLM);
    EXPECT_EQ(parseRegistryHive(QStringLiteral("HkCu")), HKCU);
    EXPECT_EQ(parseRegistryHive(QStringLiteral("HKEY_CURRENT_USER")), HKCU);
    EXPECT_EQ(parseRegistryHive(QStringLiteral("HKCR")), std::nullopt);
    EXPECT_EQ(parseRegistryHive(QString()), std::nullopt);
    EXPECT_EQ(registryHiveName(HKLM), QStringLiteral("HKEY_LOCAL_MACHINE"));
    EXPECT_EQ(registryHiveName(HKCU), QStringLiteral("HKEY_CURRENT_USER"));
}

TEST_F(RegistryTest, ThreadsShareTheRegistry)
{
    constexpr int kThreads = 4;
    constexpr int kValuesEach = 40;
    createKey(QStringLiteral("SOFTWARE\\Threads"));
    // Threads count their failures in an atomic, which is checked once after every thread has
    // joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            RegistryKey key;
            // Each thread opens its own handle on the same key; a failed open counts as one
            // failure and ends that thread.
            if (!RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Threads"), ReadWrite, key)) {
                ++failures;
                return;
            }
            for (int i = 0; i < kValuesEach; ++i) {
                // Names differ by thread and index, so 4 * 40 = 160 separate values must exist at
                // the end if no write was lost.
                const QString name = QStringLiteral("t%1-%2").arg(t).arg(i);
                std::uint32_t number = 0;
                if (!key.writeDword(name, static_cast<std::uint32_t>(i)) ||
                    !key.readDword(name, number) || number != static_cast<std::uint32_t>(i))
                    ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    // Read back from the file, the count shows that every thread's writes reached disk, not only
    // the cache.
    rereadFromFile();
    RegistryKey key;
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Threads"), Read, key)));
    QStringList names;
    ASSERT_TRUE(isOk(key.valueNames(names)));
    EXPECT_EQ(names.size(), kThreads * kValuesEach);
}

// ---- export and import -----------------------------------------------------------------------

TEST_F(RegistryTest, ExportImportRoundTrip)
{
    RegistryKey key;
    ASSERT_TRUE(isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Status Monitor"),
                                         QStringLiteral("class \"x\""), key)));
    // The value name holds a newline, and the value holds a backslash, a newline and quotes, to
    // test escaping in the export format.
    ASSERT_TRUE(
        isOk(key.writeString(QStringLiteral("Multi\nline"), QStringLiteral("a\\b\n\"c\""))));
    ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("LangID"), 1033)));
    RegistryKey user = createKey(QStringLiteral("Software\\Varnel\\Status Monitor\\PSW"), HKCU);
    ASSERT_TRUE(isOk(user.writeBinary(QStringLiteral("Raw"), QByteArray("\0\1\2", 3))));
    createKey(QStringLiteral("SOFTWARE\\Empty"));

    QByteArray exported;
    // The same buffer receives both hives here and again below, so the two exports are compared in
    // the same order.
    ASSERT_TRUE(isOk(registry::exportRegistryText(HKLM, QString(), exported)));
    ASSERT_TRUE(isOk(registry::exportRegistryText(HKCU, QString(), exported)));
    // Both trees are deleted first, so only the import can rebuild them; equal exports afterwards
    // show that nothing was lost.
    ASSERT_TRUE(isOk(RegistryKey::deleteTree(HKLM, QStringLiteral("SOFTWARE"))));
    ASSERT_TRUE(isOk(RegistryKey::deleteTree(HKCU, QStringLiteral("Software"))));

    ASSERT_TRUE(isOk(registry::importRegistryText(exported, QStringLiteral("test"))));
    QByteArray again;
    ASSERT_TRUE(isOk(registry::exportRegistryText(HKLM, QString(), again)));
    ASSERT_TRUE(isOk(registry::exportRegistryText(HKCU, QString(), again)));
    EXPECT_EQ(again, exported);

    // A subtree exports with the stored spelling of its path.
    QByteArray part;
    // The path is given in lowercase, but the header uses the stored spelling with the full hive
    // name in front.
    ASSERT_TRUE(isOk(registry::exportRegistryText(HKLM, QStringLiteral("software\\varnel"), part)));
    EXPECT_TRUE(part.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel\\Status Monitor]\n"));
    // Only the requested subtree is exported, so the sibling SOFTWARE\\Empty is left out.
    EXPECT_FALSE(part.contains("Empty"));
}

TEST_F(RegistryTest, ImportChangesNothingWhenTheTextIsBad)
{
    const QByteArray bad = "VARNEL-REGISTRY 1\n[HKLM\\SOFTWARE\\A]\n\"x\"=dword:1\n"
                           "[HKEY_CLASSES_ROOT\\B]\n";
    const RegistryStatus status = registry::importRegistryText(bad, QStringLiteral("bad.reg"));
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(status.message.contains(QStringLiteral("bad.reg"))) << status.message.toStdString();
    EXPECT_TRUE(status.message.contains(QStringLiteral("line 4"))) << status.message.toStdString();
    RegistryKey key;
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\A"), Read, key),
                      RegistryError::NotFound));
}

// ---- other processes -------------------------------------------------------------------------

class RegistryProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // m_env makes the helper programs use hive files in m_dir, the same files this process is
        // pointed at below; the tests read the children's writes through them.
        m_env = testsupport::childEnvironment(m_dir.path(), QString());
        RegistryLocation::setHiveFile(HKLM,
                                      m_dir.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg")));
        RegistryLocation::setHiveFile(HKCU,
                                      m_dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    }
    void TearDown() override
    {
        RegistryLocation::setHiveFile(HKLM, QString());
        RegistryLocation::setHiveFile(HKCU, QString());
    }

    // Runs the built vnreg program with m_env and feeds input to its standard input; tests replace
    // m_env to point vnreg at other hives.
    testsupport::RunResult vnreg(const QStringList &args, const QByteArray &input = {})
    {
        return testsupport::runProgram(testsupport::builtProgram(QStringLiteral("vnreg")), args,
                                       m_env, input);
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
};

TEST_F(RegistryProcessTest, ConcurrentWritersLoseNothing)
{
    constexpr int kWriters = 3;
    constexpr int kValuesEach = 120;
    // The helper's write-values command takes a key, a name prefix and a count.
    const QString helper = testsupport::builtProgram(QStringLiteral("vnplatform_ipc_helper"));
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        // Two writers share a key, one writes its own: both kinds of change meet.
        const QString key =
            w == 2 ? QStringLiteral("SOFTWARE\\Other") : QStringLiteral("SOFTWARE\\Shared");
        process->start(helper, {QStringLiteral("write-values"), key, QStringLiteral("w%1-").arg(w),
                                QString::number(kValuesEach)});
        // The writers start before this process writes, so all four writers overlap.
        ASSERT_TRUE(process->waitForStarted(10000)) << process->errorString().toStdString();
        writers.push_back(std::move(process));
    }
    // This process writes too, meanwhile.
    RegistryKey mine;
    // Each round reopens SOFTWARE\\Shared with create and then writes, while the children change
    // the same file.
    for (int i = 0; i < kValuesEach; ++i) {
        ASSERT_TRUE(
            isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Shared"), QString(), mine)));
        ASSERT_TRUE(isOk(
            mine.writeDword(QStringLiteral("parent-%1").arg(i), static_cast<std::uint32_t>(i))));
    }
    for (auto &process : writers) {
        // Each writer gets up to two minutes to finish.
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }

    // The cache is dropped so that the counts below come from the file.
    registry::clearHiveCache();
    RegistryKey shared;
    RegistryKey other;
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Shared"), Read, shared)));
    ASSERT_TRUE(isOk(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Other"), Read, other)));
    QStringList names;
    ASSERT_TRUE(isOk(shared.valueNames(names)));
    // Shared holds w0, w1 and this process's parent values, 3 * 120 = 360; Other holds only w2's
    // 120.
    EXPECT_EQ(names.size(), 3 * kValuesEach);
    ASSERT_TRUE(isOk(other.valueNames(names)));
    EXPECT_EQ(names.size(), kValuesEach);
    for (int i = 0; i < kValuesEach; ++i) {
        std::uint32_t number = 12345;
        // Only w0's numbers are compared; the other reads check that each name exists.
        EXPECT_TRUE(isOk(shared.readDword(QStringLiteral("w0-%1").arg(i), number)));
        EXPECT_EQ(number, static_cast<std::uint32_t>(i));
        EXPECT_TRUE(isOk(shared.readDword(QStringLiteral("w1-%1").arg(i), number)));
        EXPECT_TRUE(isOk(other.readDword(QStringLiteral("w2-%1").arg(i), number)));
        EXPECT_TRUE(isOk(shared.readDword(QStringLiteral("parent-%1").arg(i), number)));
    }
}

TEST_F(RegistryProcessTest, ChangesByOtherProcessesAreSeenAtOnce)
{
    RegistryKey key;
    ASSERT_TRUE(
        isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Varnel"), QString(), key)));
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(isOk(key.writeDword(QStringLiteral("Round"), 100 + round)));
        std::uint32_t number = 0;
        ASSERT_TRUE(isOk(key.readDword(QStringLiteral("Round"), number)));
        ASSERT_EQ(number, 100U + round); // cached now
        // vnreg sets Round to the round number, replacing this process's 100 + round while it is
        // still cached here.
        const testsupport::RunResult result =
            vnreg({QStringLiteral("set"), QStringLiteral("HKLM\\SOFTWARE\\Varnel"),
                   QStringLiteral("Round"), QStringLiteral("--dword"), QString::number(round)});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        // No waiting: the other process's change counts as soon as it finished.
        ASSERT_TRUE(isOk(key.readDword(QStringLiteral("Round"), number)));
        EXPECT_EQ(number, static_cast<std::uint32_t>(round));
    }
}

TEST_F(RegistryProcessTest, VnregSetsQueriesAndDeletes)
{
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Varnel\\Status Monitor\\Printers\\VN C500");
    // 0x40c is given in hex with a prefix and is stored as 1036.
    EXPECT_EQ(vnreg({QStringLiteral("set"), key, QStringLiteral("LangID"),
                     QStringLiteral("--dword"), QStringLiteral("0x40c")})
                  .exitCode,
              0);
    EXPECT_EQ(vnreg({QStringLiteral("set"), key, QStringLiteral("HELPPATH"), QStringLiteral("--sz"),
                     QString::fromUtf8("C:\\Hilfe\\ü.chm")})
                  .exitCode,
              0);
    // Binary is given as comma-separated hex pairs; the query below prints it back as 0aff.
    EXPECT_EQ(vnreg({QStringLiteral("set"), QStringLiteral("HKEY_CURRENT_USER\\Software\\X"),
                     QStringLiteral("Raw"), QStringLiteral("--binary"), QStringLiteral("0a,FF")})
                  .exitCode,
              0);

    // What vnreg wrote, the library reads.
    RegistryKey opened;
    ASSERT_TRUE(isOk(RegistryKey::open(
        HKLM, QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\VN C500"), Read,
        opened)));
    std::uint32_t number = 0;
    QString text;
    EXPECT_TRUE(isOk(opened.readDword(QStringLiteral("LangID"), number)));
    EXPECT_EQ(number, 1036U);
    EXPECT_TRUE(isOk(opened.readString(QStringLiteral("HELPPATH"), text)));
    EXPECT_EQ(text, QString::fromUtf8("C:\\Hilfe\\ü.chm"));

    // query matches the value name without case and prints a dword in decimal.
    testsupport::RunResult result = vnreg({QStringLiteral("query"), key, QStringLiteral("langid")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "1036\n");
    result = vnreg(
        {QStringLiteral("query"), QStringLiteral("hkcu\\software\\x"), QStringLiteral("Raw")});
    EXPECT_EQ(result.out, "0aff\n");
    // With no value name, query lists the key's subkeys by full path.
    result =
        vnreg({QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Varnel\\Status Monitor")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(
        result.out.contains("HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel\\Status Monitor\\Printers\n"))
        << result.out.toStdString();

    // In these cases exit code 1 marks something not found or refused while running, and 2 marks
    // bad usage or a bad argument; message is a piece of text that standard error must contain.
    struct Failure
    {
        QStringList args;
        int exitCode;
        const char *message;
    };
    // 4294967296 is 2^32, one more than the largest dword.
    const Failure failures[] = {
        {{QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Nope")}, 1, "not found"},
        {{QStringLiteral("query"), key, QStringLiteral("Nope")}, 1, "not found"},
        {{QStringLiteral("query"), QStringLiteral("HKCR\\Thing")}, 2, "hive"},
        {{QStringLiteral("set"), key, QStringLiteral("A"), QStringLiteral("--dword"),
          QStringLiteral("4294967296")},
         2,
         "DWORD"},
        {{QStringLiteral("set"), key, QStringLiteral("A"), QStringLiteral("--binary"),
          QStringLiteral("abc")},
         2,
         "hexadecimal"},
        {{QStringLiteral("set"), key, QStringLiteral("A"), QStringLiteral("--qword"),
          QStringLiteral("1")},
         2,
         "--sz"},
        {{QStringLiteral("delete"), QStringLiteral("HKLM\\SOFTWARE")}, 1, "delete-tree"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command"},
        {{}, 2, "no command"},
        {{QStringLiteral("import"), m_dir.filePath(QStringLiteral("missing.reg"))},
         1,
         "missing.reg"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.args.join(u' ').toStdString());
        result = vnreg(f.args);
        EXPECT_EQ(result.exitCode, f.exitCode);
        EXPECT_TRUE(result.err.contains(f.message)) << result.err.toStdString();
    }

    // delete with a value name removes only that value; delete-tree then removes the whole branch.
    EXPECT_EQ(vnreg({QStringLiteral("delete"), key, QStringLiteral("LangID")}).exitCode, 0);
    EXPECT_EQ(
        vnreg({QStringLiteral("delete-tree"), QStringLiteral("HKLM\\SOFTWARE\\Varnel")}).exitCode,
        0);
    EXPECT_TRUE(fails(RegistryKey::open(HKLM, QStringLiteral("SOFTWARE\\Varnel"), Read, opened),
                      RegistryError::NotFound));
    EXPECT_EQ(vnreg({QStringLiteral("--help")}).exitCode, 0);
}

TEST_F(RegistryProcessTest, VnregExportImportRoundTrip)
{
    RegistryKey key;
    ASSERT_TRUE(
        isOk(RegistryKey::create(HKLM, QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag"),
                                 QStringLiteral("tags"), key)));
    // The string holds quotes, a backslash, a newline, non-ASCII text and a non-BMP character, so
    // it tests escaping both in the export and in the import.
    ASSERT_TRUE(isOk(key.writeString(QStringLiteral("ABC123"),
                                     QString::fromUtf8("\"C:\\Reorder.exe\" /t:ABC123\n/l:ü😀"))));
    RegistryKey user;
    ASSERT_TRUE(isOk(RegistryKey::create(
        HKCU, QStringLiteral("Software\\Varnel\\Status Monitor\\PSW"), QString(), user)));
    ASSERT_TRUE(isOk(user.writeDword(QStringLiteral("PopUpCondition"), 4)));

    // With no path, export writes both hives; the HKCU key is included.
    const testsupport::RunResult exported = vnreg({QStringLiteral("export")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(
        exported.out.contains("[HKEY_CURRENT_USER\\Software\\Varnel\\Status Monitor\\PSW]"));

    // Into a fresh pair of hives, through a file and through standard input.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString dump = other.filePath(QStringLiteral("dump.reg"));
    {
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(exported.out);
    }
    // The new folder gives vnreg empty hives, so the second export equals the first only if the
    // import restored everything.
    m_env = testsupport::childEnvironment(other.filePath(QStringLiteral("a")), QString());
    testsupport::RunResult result = vnreg({QStringLiteral("import"), dump});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    result = vnreg({QStringLiteral("export")});
    EXPECT_EQ(result.out, exported.out);

    m_env = testsupport::childEnvironment(other.filePath(QStringLiteral("b")), QString());
    // "-" makes import read the text from standard input.
    result = vnreg({QStringLiteral("import"), QStringLiteral("-")}, exported.out);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    // A lowercase HKLM path limits the export to that subtree, so no HKCU header appears, and the
    // stored text survives the import from standard input.
    result = vnreg({QStringLiteral("export"), QStringLiteral("HKLM\\software\\varnel")});
    EXPECT_TRUE(result.out.contains("/l:ü😀")) << result.out.toStdString();
    EXPECT_FALSE(result.out.contains("HKEY_CURRENT_USER"));
}

} // namespace
