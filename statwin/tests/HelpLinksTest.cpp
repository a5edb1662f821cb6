/*
 * Tests help lookup: the help file chosen for a language from a path prefix, the user-guide page
 * for an error code, and the guide file found through the registry for a printer driver. Each case
 * builds its files in a temporary folder. The registry test runs under ScopedRegistry, so its keys
 * go to a private folder. It writes a driver key naming the model and a guide key under that model
 * holding GUIDEPATH.
 */
#include "statwin/HelpLinks.h"

#include "platform/Registry.h"
#include "statwin/tests/ScopedRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kDriver = u"Varnel C210 Color Laser PCL6"_s;

// Returns true only when the file opens and all four bytes are written.
bool createFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("help") == 4;
}

TEST(HelpLinksTest, HelpFileByLanguageChmBeforeHlp)
{
    struct Case
    {
        const char *name;
        LanguageId language;
        QStringList present;
        QString expected; // file name; empty: none
    };
    // The cases cover .CHM being preferred over .HLP, language-specific names, no fallback to
    // another language's file, and a name that must match the installed letter case exactly.
    const Case cases[] = {
        {"Russian with only the .HLP", 1049, {u"VNSWHLPRU.HLP"_s}, u"VNSWHLPRU.HLP"_s},
        {"English with both: .CHM first",
         1033,
         {u"VNSWHLPE.HLP"_s, u"VNSWHLPE.CHM"_s},
         u"VNSWHLPE.CHM"_s},
        {"Danish .CHM", 1030, {u"VNSWHLPDA.CHM"_s}, u"VNSWHLPDA.CHM"_s},
        {"Brazilian Portuguese .CHM", 1046, {u"VNSWHLPBP.CHM"_s}, u"VNSWHLPBP.CHM"_s},
        {"another language's file is not taken", 1036, {u"VNSWHLPE.CHM"_s}, QString()},
        {"a language without help", 1041, {u"VNSWHLPE.CHM"_s}, QString()},
        {"the name is the installed one, letter case and all",
         1031,
         {u"vnswhlpg.chm"_s},
         QString()},
    };
    for (const Case &c : cases) {
        // A fresh folder for each case keeps one case's files out of the next.
        QTemporaryDir folder;
        for (const QString &name : c.present)
            ASSERT_TRUE(createFile(folder.filePath(name)));
        // The prefix ends in a slash because resolveHelpFile appends the file name to it directly.
        const QString prefix = folder.path() + u'/';
        const QString expected = c.expected.isEmpty() ? QString() : prefix + c.expected;
        EXPECT_EQ(resolveHelpFile(prefix, c.language), expected) << c.name;
    }
    // "HELPPATH" is a prefix: a name part is kept.
    QTemporaryDir folder;
    ASSERT_TRUE(createFile(folder.filePath(u"C210-VNSWHLPE.CHM"_s)));
    EXPECT_EQ(resolveHelpFile(folder.filePath(u"C210-"_s), 1033),
              folder.filePath(u"C210-VNSWHLPE.CHM"_s));
}

TEST(HelpLinksTest, GuidePageOfAnErrorCode)
{
    struct Case
    {
        const char *code;
        const char *page;
    };
    // Unlisted codes, the empty code and a code with a two-digit group all fall back to
    // ug_trbl_bsc.htm.
    const Case cases[] = {
        {"077-104", "ug_jam_fsr.htm"},          {"077-102", "ug_jam_fsr.htm"},
        {"077-106", "ug_jam_fsr.htm"},          {"077-900", "ug_jam_fsr.htm"},
        {"077-101", "ug_jam_try.htm"},          {"077-107", "ug_jam_dplx.htm"},
        {"077-109", "ug_trbl_bsc.htm"},         {"016-300", "ug_appendix.htm"},
        {"016-302", "ug_appendix.htm"},         {"016-303", "ug_trbl_bsc.htm"},
        {"016-383", "ug_ope_pane_btn.htm"},     {"016-388", "ug_trbl_bsc.htm"},
        {"093-423", "ug_mnt_rpl_tnr_cart.htm"}, {"093-426", "ug_mnt_rpl_tnr_cart.htm"},
        {"093-427", "ug_trbl_bsc.htm"},         {"093-929", "ug_trbl_bsc.htm"},
        {"093-937", "ug_mnt_rpl_tnr_cart.htm"}, {"093-965", "ug_mnt_rpl_phd.htm"},
        {"093-919", "ug_trbl_otr.htm"},         {"142-700", "ug_trbl_otr.htm"},
        {"004-310", "ug_inst_opt_250.htm"},     {"024-969", "ug_load_mda_load_ssf.htm"},
        {"000-000", "ug_trbl_bsc.htm"},         {"", "ug_trbl_bsc.htm"},
        {"77-104", "ug_trbl_bsc.htm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(guidePageForError(QString::fromLatin1(c.code)), QString::fromLatin1(c.page))
            << c.code;
}

TEST(HelpLinksTest, ExactlyTheListedCodesHaveAPageOfTheirOwn)
{
    int listed = 0;
    // Walks every code from 000-000 to 149-999 (150,000 codes) and counts those whose page differs
    // from the default one.
    for (int group = 0; group < 150; ++group)
        for (int number = 0; number < 1000; ++number) {
            const QString code =
                u"%1-%2"_s.arg(group, 3, 10, QChar(u'0')).arg(number, 3, 10, QChar(u'0'));
            if (guidePageForError(code) != u"ug_trbl_bsc.htm"_s)
                ++listed;
        }
    EXPECT_EQ(listed, 122);
}

TEST(HelpLinksTest, TheGuideIsTheModelsChmFileWhenItCanBeRead)
{
    // Keeps this test's registry keys in a private folder for the test's lifetime.
    test::ScopedRegistry registry;
    QTemporaryDir folder;
    const QString chm = folder.filePath(u"C210UG.CHM"_s);
    const QString pdf = folder.filePath(u"C210UG.PDF"_s);
    ASSERT_TRUE(createFile(chm) && createFile(pdf));
    RegistryKey driver;
    // The driver key maps the driver name to its model, and the guide key is looked up under that
    // model.
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                    u"Software\\Varnel\\Status Monitor\\Printers\\"_s + kDriver, {},
                                    driver));
    ASSERT_TRUE(driver.writeString(u"PrinterModel"_s, u"C210"_s));
    RegistryKey guide;
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                    u"Software\\Varnel\\Users Guide\\C210"_s, {}, guide));

    struct Case
    {
        const char *name;
        QString guidePath;
        QString expected;
    };
    // Only an existing file with the .CHM extension is returned; a .PDF or a missing file gives an
    // empty string.
    const Case cases[] = {
        {"a readable .CHM", chm, chm},
        {"not a .CHM", pdf, QString()},
        {"missing", folder.filePath(u"OTHER.CHM"_s), QString()},
    };
    for (const Case &c : cases) {
        // The same GUIDEPATH value is overwritten for each case.
        ASSERT_TRUE(guide.writeString(u"GUIDEPATH"_s, c.guidePath));
        EXPECT_EQ(guideFileOfDriver(kDriver), c.expected) << c.name;
    }
    // A driver without a key under the printers key gives an empty string.
    EXPECT_EQ(guideFileOfDriver(u"Another Driver"_s), QString());
}

} // namespace
} // namespace vn::statwin
