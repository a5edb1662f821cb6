/*
 * Tests composeTelephoneList, which reads a profile file of support telephone numbers and makes
 * the lines shown to the user plus the index of the one to select. The file maps Windows locale
 * ids to country codes in [COUNTRY], gives a default number in [Telephone Numbers], and lists
 * numbers per country in [Display TelNumber] and in the printer model's own section. Other tests
 * check windowsLocaleId and replay the kept fuzz corpus through runTelephoneFuzzInput.
 */
#include "statwin/TelephoneList.h"

#include "platform/ProfileFile.h"
#include "statwin/fuzz/TelephoneFuzzEntry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vn::statwin {
namespace {

using namespace Qt::Literals::StringLiterals;

// Country names as "Name<id>", so that a line shows which name it took.
QString names(unsigned id)
{
    // names(4500) is the text that replaces a number written as "distributor".
    if (id == 4500)
        return u"Varnel distributor"_s;
    return u"Name%1"_s.arg(id);
}

// Parses the text and composes the list with the given model, locale id and names.
TelephoneList listOf(const char *ini, const QString &model = u"C210"_s, std::uint32_t locale = 0)
{
    ProfileFile file;
    file.parse(ini);
    return composeTelephoneList(file, {model, locale, names});
}

const char *const kFile = "[COUNTRY]\n"
                          "0x0409=USA\n"
                          "0x0407=GER\n"
                          "0x0C07=AUT\n"
                          "[Telephone Numbers]\n"
                          "default=0800 555 0199\n"
                          "[Display TelNumber]\n"
                          "USA=1-800-555-0100\n"
                          "GER=\n"
                          "AUT=distributor\n"
                          "XYZ=+99 555 0123\n"
                          "[C210]\n"
                          "GER=0800 555 0101\n"
                          "FRA=0800 555 0199\n"
                          "ITA=\n"
                          "usa=2-800-555-0100\n";

TEST(TelephoneListTest, LinesFromBothSectionsWithCountryNames)
{
    const TelephoneList list = listOf(kFile);
    // Display section lines come first in file order, then model section countries not yet listed;
    // a country matches regardless of letter case, so "usa" is skipped.
    const QStringList expected = {
        u"1-800-555-0100 - Name4505"_s,     // USA: its name
        u"0800 555 0101 - Name4517"_s,      // GER: empty in the display section, the model's
        u"Varnel distributor - Name4513"_s, // AUT: a distributor
        u"+99 555 0123"_s,                  // XYZ: not one of the countries, the number alone
        u"0800 555 0199 - Name4516"_s,      // FRA: the model's own
    };                                      // ITA: no number; usa: listed already
    EXPECT_EQ(list.lines, expected);
}

TEST(TelephoneListTest, TheUsersCountryThenTheDefaultNumberThenTheFirstLineIsSelected)
{
    struct Case
    {
        const char *name;
        std::uint32_t locale;
        int selected;
    };
    const Case cases[] = {
        {"German in Germany", 0x0407, 1},
        {"German in Austria", 0x0C07, 2},
        {"English in the United States", 0x0409, 0},
        {"a locale without a country: the default number", 0x0410, 4},
        {"no locale known: the default number", 0, 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listOf(kFile, u"C210"_s, c.locale).selected, c.selected) << c.name;

    const TelephoneList noDefault =
        listOf("[Display TelNumber]\nSWE=1\nNOR=2\n", u"C210"_s, 0x0409);
    EXPECT_EQ(noDefault.selected, 0);
}

TEST(TelephoneListTest, MalformedFilesGiveNoLinesOrWhatCanBeRead)
{
    struct Case
    {
        const char *name;
        QByteArray file;
        QString model;
        QStringList lines;
    };
    // 200000 digits, more than ProfileFile::kMaxTextUnits, so the value must come back cut to that
    // length.
    const QByteArray hugeLine = "[Display TelNumber]\nNED=" + QByteArray(200000, '5') + "\n";
    // Without a model name even a valid display section gives no lines, as the "no model" case
    // shows.
    const Case cases[] = {
        {"empty", QByteArray(), u"C210"_s, {}},
        {"no sections", "USA=1-800-555-0100\n", u"C210"_s, {}},
        {"no display section", "[C210]\nUSA=1-800-555-0100\n", u"C210"_s, {}},
        {"no model", "[Display TelNumber]\nUSA=1\n", QString(), {}},
        {"binary bytes",
         QByteArray("[Display TelNumber]\n\x01\xFF\x00=\x7F\x80\n", 27),
         u"C210"_s,
         {QString(QChar(0x7F)) + QChar(0x20AC)}},
        {"a huge line is cut",
         hugeLine,
         u"C210"_s,
         {QString(ProfileFile::kMaxTextUnits, u'5') + u" - Name4522"_s}},
    };
    for (const Case &c : cases) {
        ProfileFile file;
        file.parse(c.file);
        const TelephoneList list = composeTelephoneList(file, {c.model, 0x0409, names});
        EXPECT_EQ(list.lines, c.lines) << c.name;
        // No lines leaves nothing to select, -1; otherwise the first line is selected.
        EXPECT_EQ(list.selected, c.lines.isEmpty() ? -1 : 0) << c.name;
    }
}

TEST(TelephoneListTest, WindowsLocaleIds)
{
    // A locale with no Windows id in the mapping, and the C locale, gives 0.
    const std::pair<QLocale, std::uint32_t> cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 0x0409},
        {QLocale(QLocale::German, QLocale::Austria), 0x0C07},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), 0x0416},
        {QLocale(QLocale::Spanish, QLocale::Spain), 0x0C0A},
        {QLocale(QLocale::Russian, QLocale::Russia), 0x0419},
        {QLocale(QLocale::Swahili, QLocale::Kenya), 0},
        {QLocale::c(), 0},
    };
    for (const auto &[locale, id] : cases)
        EXPECT_EQ(windowsLocaleId(locale), id) << locale.name().toStdString();
}

TEST(TelephoneListTest, TheKeptFuzzCorpusReplays)
{
    const QDir corpus(QStringLiteral(VN_STATWIN_TELEPHONE_CORPUS));
    const QStringList inputs = corpus.entryList(QDir::Files);
    // The corpus directory comes from the build; fewer than ten files is taken as a missing
    // corpus.
    ASSERT_GE(inputs.size(), 10) << "corpus missing: " << VN_STATWIN_TELEPHONE_CORPUS;
    for (const QString &name : inputs) {
        QFile input(corpus.filePath(name));
        ASSERT_TRUE(input.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = input.readAll();
        // Every kept input must run through the fuzz entry and report true.
        EXPECT_TRUE(runTelephoneFuzzInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())))
            << name.toStdString();
    }
}

} // namespace
} // namespace vn::statwin
