/*
 * Builds the telephone number list from a profile file and picks which line starts selected.
 * Country codes come from the [Display TelNumber] section, then from the model's own section. Each
 * kept code gives one line: its number (or the distributor text) and, for a known code, the
 * country name from the caller's string table. windowsLocaleId gives a numeric locale id of the
 * kind TelephoneListSource.userLocaleId holds.
 */
#include "statwin/TelephoneList.h"

#include "platform/ProfileFile.h"

#include <QSet>

namespace vn::statwin {

namespace {

// In the order of the country names' string ids 4501 to 4557.
constexpr const char *kCountryCodes[] = {
    "CAN", "COL", "MEX", "PUR", "USA", "AUS", "CHI", "JPN", "MYS", "NZL", "SGP", "ALG",
    "AUT", "BEL", "DEN", "FRA", "GER", "IRL", "ITA", "LIE", "LUX", "NED", "NOR", "SAF",
    "ESP", "SWE", "SUI", "ENG", "FIN", "POL", "POR", "CZE", "EGY", "GRE", "JOR", "RBN",
    "RUS", "SAU", "UAE", "TTO", "TUN", "TUR", "KWT", "OMN", "QAT", "YEM", "ISR", "HUN",
    "MAR", "ROU", "SVK", "SVN", "CYP", "MLT", "ARG", "CHL", "BRA",
};
// The name of kCountryCodes[i] has string id 4501 + i, so the 57 codes end at 4557.
constexpr unsigned kFirstCountryName = 4501;
constexpr unsigned kDistributorText = 4500;

const QString kDisplaySection = QStringLiteral("Display TelNumber");

// The string id of a country code's name; 0 for a code not known.
unsigned countryNameId(const QString &code)
{
    // A linear, case-insensitive search: "usa" is the fifth code and gives 4505.
    unsigned id = kFirstCountryName;
    for (const char *known : kCountryCodes) {
        if (code.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return id;
        ++id;
    }
    return 0;
}

struct LocaleEntry
{
    QLocale::Language language;
    QLocale::Territory territory;
    std::uint32_t id;
};

// Language and territory must both match, and the first match wins. Greek in Greece and in Cyprus
// share one id, and a pair not listed, such as English in India, gives 0.
constexpr LocaleEntry kLocaleIds[] = {
    {QLocale::English, QLocale::UnitedStates, 0x0409},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0C09},
    {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::English, QLocale::NewZealand, 0x1409},
    {QLocale::English, QLocale::Ireland, 0x1809},
    {QLocale::English, QLocale::SouthAfrica, 0x1C09},
    {QLocale::English, QLocale::TrinidadAndTobago, 0x2C09},
    {QLocale::English, QLocale::Malaysia, 0x4409},
    {QLocale::English, QLocale::Singapore, 0x4809},
    {QLocale::French, QLocale::France, 0x040C},
    {QLocale::French, QLocale::Belgium, 0x080C},
    {QLocale::French, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::Switzerland, 0x100C},
    {QLocale::French, QLocale::Luxembourg, 0x140C},
    {QLocale::German, QLocale::Germany, 0x0407},
    {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::Austria, 0x0C07},
    {QLocale::German, QLocale::Luxembourg, 0x1007},
    {QLocale::German, QLocale::Liechtenstein, 0x1407},
    {QLocale::Italian, QLocale::Italy, 0x0410},
    {QLocale::Italian, QLocale::Switzerland, 0x0810},
    {QLocale::Spanish, QLocale::Spain, 0x0C0A},
    {QLocale::Spanish, QLocale::Mexico, 0x080A},
    {QLocale::Spanish, QLocale::Colombia, 0x240A},
    {QLocale::Spanish, QLocale::Argentina, 0x2C0A},
    {QLocale::Spanish, QLocale::Chile, 0x340A},
    {QLocale::Spanish, QLocale::PuertoRico, 0x500A},
    {QLocale::Danish, QLocale::Denmark, 0x0406},
    {QLocale::Dutch, QLocale::Netherlands, 0x0413},
    {QLocale::Dutch, QLocale::Belgium, 0x0813},
    {QLocale::NorwegianBokmal, QLocale::Norway, 0x0414},
    {QLocale::Swedish, QLocale::Sweden, 0x041D},
    {QLocale::Finnish, QLocale::Finland, 0x040B},
    {QLocale::Polish, QLocale::Poland, 0x0415},
    {QLocale::Portuguese, QLocale::Portugal, 0x0816},
    {QLocale::Portuguese, QLocale::Brazil, 0x0416},
    {QLocale::Czech, QLocale::CzechRepublic, 0x0405},
    {QLocale::Greek, QLocale::Greece, 0x0408},
    {QLocale::Greek, QLocale::Cyprus, 0x0408},
    {QLocale::Russian, QLocale::Russia, 0x0419},
    {QLocale::Hungarian, QLocale::Hungary, 0x040E},
    {QLocale::Romanian, QLocale::Romania, 0x0418},
    {QLocale::Slovak, QLocale::Slovakia, 0x041B},
    {QLocale::Slovenian, QLocale::Slovenia, 0x0424},
    {QLocale::Turkish, QLocale::Turkey, 0x041F},
    {QLocale::Hebrew, QLocale::Israel, 0x040D},
    {QLocale::Maltese, QLocale::Malta, 0x043A},
    {QLocale::Malay, QLocale::Malaysia, 0x043E},
    {QLocale::Japanese, QLocale::Japan, 0x0411},
    {QLocale::Chinese, QLocale::China, 0x0804},
    {QLocale::Arabic, QLocale::SaudiArabia, 0x0401},
    {QLocale::Arabic, QLocale::Egypt, 0x0C01},
    {QLocale::Arabic, QLocale::Algeria, 0x1401},
    {QLocale::Arabic, QLocale::Morocco, 0x1801},
    {QLocale::Arabic, QLocale::Tunisia, 0x1C01},
    {QLocale::Arabic, QLocale::Oman, 0x2001},
    {QLocale::Arabic, QLocale::Yemen, 0x2401},
    {QLocale::Arabic, QLocale::Jordan, 0x2C01},
    {QLocale::Arabic, QLocale::Lebanon, 0x3001},
    {QLocale::Arabic, QLocale::Kuwait, 0x3401},
    {QLocale::Arabic, QLocale::UnitedArabEmirates, 0x3801},
    {QLocale::Arabic, QLocale::Qatar, 0x4001},
};

struct Entry
{
    QString code;
    QString number;
};

} // namespace

std::uint32_t windowsLocaleId(const QLocale &locale)
{
    for (const LocaleEntry &entry : kLocaleIds)
        if (entry.language == locale.language() && entry.territory == locale.territory())
            return entry.id;
    return 0;
}

TelephoneList composeTelephoneList(const ProfileFile &file, const TelephoneListSource &source)
{
    TelephoneList list;
    // A file without sections gives no lines and selected stays -1.
    if (!file.hasSections())
        return list;
    // The [COUNTRY] key is the id as "0x" plus four upper-case hex digits: 0x409 becomes "0x0409"
    // and 0xc0c becomes "0x0C0C". Its value is later compared with the listed country codes.
    const QString userCountry =
        source.userLocaleId == 0
            ? QString()
            : file.value(
                  QStringLiteral("COUNTRY"),
                  QStringLiteral("0x") +
                      QString::number(source.userLocaleId, 16).toUpper().rightJustified(4, u'0'));
    const QString defaultNumber =
        file.value(QStringLiteral("Telephone Numbers"), QStringLiteral("default"));

    QStringList codes = file.keyNames(kDisplaySection);
    // Without display codes or a model there are no lines, even if the model's section has codes.
    if (codes.isEmpty() || source.model.isEmpty())
        return list;
    // Model codes follow the display ones, so a code found in both keeps its place from the
    // display section.
    codes += file.keyNames(source.model);

    std::vector<Entry> entries;
    QSet<QString> listed;
    for (const QString &code : codes) {
        // A code in both sections is one line.
        const QString folded = code.toCaseFolded();
        if (listed.contains(folded))
            continue;
        // The display section's number wins; the model's number fills in only when that one is
        // empty.
        QString number = file.value(kDisplaySection, code);
        if (number.isEmpty())
            number = file.value(source.model, code);
        // A code with no number in either section is skipped and not marked as listed, so it adds
        // no line.
        if (number.isEmpty())
            continue;
        listed.insert(folded);
        entries.push_back({code, number});
    }

    for (const Entry &entry : entries) {
        // The "DISTRIBUTOR" marker, in any case, is replaced by string 4500. source.text must then
        // be set, since calling an empty std::function throws.
        const QString number =
            entry.number.compare(QLatin1String("DISTRIBUTOR"), Qt::CaseInsensitive) == 0
                ? source.text(kDistributorText)
                : entry.number;
        const unsigned nameId = countryNameId(entry.code);
        // Example: code "FRA" with number "12345" gives "12345 - " followed by the text of string
        // 4516. An unknown code shows the number alone.
        list.lines.push_back(
            nameId == 0 ? number : QStringLiteral("%1 - %2").arg(number, source.text(nameId)));
    }
    if (entries.empty())
        return list;

    // There is one line per entry, so an index into entries is also an index into lines; selected
    // stays 0 when neither rule matches.
    list.selected = 0;
    const auto pick = [&](auto matches) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (matches(entries[i])) {
                list.selected = static_cast<int>(i);
                return true;
            }
        return false;
    };
    // The user's country wins when some code matches it case-insensitively; otherwise the default
    // number is searched for.
    if (!userCountry.isEmpty() &&
        pick([&](const Entry &e) { return e.code.compare(userCountry, Qt::CaseInsensitive) == 0; }))
        return list;
    if (!defaultNumber.isEmpty())
        pick([&](const Entry &e) { return e.number == defaultNumber; });
    return list;
}

} // namespace vn::statwin
