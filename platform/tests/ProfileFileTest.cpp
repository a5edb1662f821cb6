/*
 * Tests ProfileFile, which parses INI-style profile bytes into sections of keys and values and
 * answers lookups by section and key name. Lookups ignore case, and where a section or key appears
 * twice the first one wins. Text is decoded as ANSI unless it starts with a UTF-8 or UTF-16
 * byte-order mark. Over-long names and values are cut to kMaxTextUnits, and load refuses missing
 * files and files over kMaxFileBytes with an error message.
 */
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(ProfileFileTest, SectionsKeysAndValuesAsTheProfileFunctionsReadThem)
{
    ProfileFile file;
    // Mixed CRLF and LF endings: key and value are trimmed, double or single quotes around a value
    // are removed, a duplicate key or section is ignored, a line without '=' is a key with an
    // empty value, a line with no key name is dropped, and "[Unclosed" still opens a section.
    file.parse("; telephone numbers\r\n"
               "[Display TelNumber]\r\n"
               "  USA = 1-800-555-0100  \r\n"
               "GER=\"0800 555 01\"\r\n"
               "usa=ignored, the first key wins\r\n"
               "NOVALUE\r\n"
               "=no name\r\n"
               "[ c210 ]\n"
               "FRA='08 00 55 50'\n"
               "[Display telnumber]\n"
               "ENG=ignored, the first section wins\n"
               "[Unclosed\n"
               "X=1");
    EXPECT_EQ(file.sectionNames(), (QStringList{u"Display TelNumber"_s, u"c210"_s, u"Unclosed"_s}));
    EXPECT_EQ(file.keyNames(u"DISPLAY TELNUMBER"_s),
              (QStringList{u"USA"_s, u"GER"_s, u"NOVALUE"_s}));
    EXPECT_EQ(file.value(u"display telnumber"_s, u"usa"_s), u"1-800-555-0100"_s);
    EXPECT_EQ(file.value(u"Display TelNumber"_s, u"GER"_s), u"0800 555 01"_s);
    EXPECT_EQ(file.value(u"Display TelNumber"_s, u"NOVALUE"_s), QString());
    EXPECT_EQ(file.value(u"C210"_s, u"FRA"_s), u"08 00 55 50"_s);
    EXPECT_EQ(file.value(u"Unclosed"_s, u"X"_s), u"1"_s);
    EXPECT_TRUE(file.keyNames(u"Missing"_s).isEmpty());
    EXPECT_EQ(file.value(u"Missing"_s, u"X"_s), QString());
}

QByteArray utf16WithMark(const QString &text)
{
    // Puts the little-endian byte-order mark FF FE before the string's UTF-16 code units copied as
    // raw bytes, two per unit.
    return QByteArray("\xFF\xFE") +
           QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

TEST(ProfileFileTest, TextIsReadInTheAnsiCodePageUnlessMarkedAsUnicode)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"ANSI (windows-1252)", QByteArray("[S]\nK=Z\xFCrich"), u"Zürich"_s},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF[S]\nK=Z\xC3\xBCrich"), u"Zürich"_s},
        {"UTF-16 with its mark", utf16WithMark(u"[S]\nK=Zürich"_s), u"Zürich"_s},
    };
    for (const Case &c : cases) {
        ProfileFile file;
        file.parse(c.bytes);
        EXPECT_EQ(file.value(u"S"_s, u"K"_s), c.expected) << c.name;
    }
}

TEST(ProfileFileTest, MalformedFilesGiveWhatCanBeReadAndLongTextsAreCut)
{
    ProfileFile binary;
    // The explicit length of 12 keeps the embedded NUL bytes; the test only requires that parsing
    // such bytes ends with at most one section.
    binary.parse(QByteArray("\x00\x01\x02\xFF[\x00]\n\xFE=\x00\x00", 12));
    EXPECT_LE(binary.sectionNames().size(), 1);

    const QString longName(5000, u'N');
    const QString longValue(100000, u'7');
    ProfileFile huge;
    // A 5000-character section and key name and a 100000-character value must each come back cut
    // to kMaxTextUnits, not refused.
    huge.parse((u"["_s + longName + u"]\n"_s + longName + u"="_s + longValue + u"\n"_s).toLatin1());
    ASSERT_EQ(huge.sectionNames().size(), 1);
    const QString section = huge.sectionNames().first();
    EXPECT_EQ(section.size(), ProfileFile::kMaxTextUnits);
    ASSERT_EQ(huge.keyNames(section).size(), 1);
    EXPECT_EQ(huge.keyNames(section).first().size(), ProfileFile::kMaxTextUnits);
    EXPECT_EQ(huge.value(section, huge.keyNames(section).first()),
              QString(ProfileFile::kMaxTextUnits, u'7'));

    ProfileFile keysOnly;
    keysOnly.parse("no section here\nK=V\n");
    // Keys before any section header belong to no section and are dropped, so no section exists.
    EXPECT_FALSE(keysOnly.hasSections());
}

TEST(ProfileFileTest, MissingAndOversizedFilesAreRefusedWithAReason)
{
    QTemporaryDir folder;
    ProfileFile file;
    QString error;
    EXPECT_FALSE(file.load(folder.filePath(u"VNRPN.INI"_s), &error));
    EXPECT_FALSE(error.isEmpty());

    QFile big(folder.filePath(u"BIG.INI"_s));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("[S]\nK=V\n");
    // The header plus kMaxFileBytes spaces is larger than kMaxFileBytes, so the file is refused
    // before parsing and leaves no sections.
    big.write(QByteArray(ProfileFile::kMaxFileBytes, ' '));
    big.close();
    error.clear();
    EXPECT_FALSE(file.load(big.fileName(), &error));
    EXPECT_FALSE(file.hasSections());
    EXPECT_TRUE(error.contains(u"larger"_s)) << error.toStdString();

    QFile small(folder.filePath(u"SMALL.INI"_s));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("[S]\nK=V\n");
    small.close();
    // The same object loads a small file after the failed loads.
    EXPECT_TRUE(file.load(small.fileName()));
    EXPECT_EQ(file.value(u"S"_s, u"K"_s), u"V"_s);
}

} // namespace
} // namespace vn
