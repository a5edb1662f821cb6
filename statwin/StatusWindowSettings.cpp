/*
 * Picks the status window's language and keeps each printer's window position in the registry. The
 * language comes from a "LangID" DWORD in local-machine keys, falls back to the system locale, and
 * is narrowed to a supported LANGID by supportedLanguage. The position is stored as two DWORDs
 * under the per-user key built by printerSettingsKey, which other settings code also uses for its
 * own values.
 */
#include "statwin/StatusWindowSettings.h"

#include "platform/Registry.h"

#include <QLocale>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcStatusSettings, "vn.statwin.settings", QtWarningMsg)

namespace vn::statwin {

namespace {

const QString kMonitorKey = QStringLiteral("Software\\Varnel\\Status Monitor");
const QString kLangId = QStringLiteral("LangID");

// Takes the low ten bits of the id. subOf takes the six bits above them, so together the two cover
// the low 16 bits and any higher bits are ignored.
constexpr std::uint32_t primaryOf(std::uint32_t id)
{
    return id & 0x3FF;
}
constexpr std::uint32_t subOf(std::uint32_t id)
{
    return (id >> 10) & 0x3F;
}

struct LocaleLanguage
{
    QLocale::Language language;
    LanguageId id;
};

// Matched on language alone, so territory never matters; a Spanish system of any country gets
// 3082.
constexpr LocaleLanguage kLocaleLanguages[] = {
    {QLocale::English, 1033}, {QLocale::French, 1036},          {QLocale::Italian, 1040},
    {QLocale::German, 1031},  {QLocale::Spanish, 3082},         {QLocale::Danish, 1030},
    {QLocale::Dutch, 1043},   {QLocale::NorwegianBokmal, 1044}, {QLocale::Swedish, 1053},
    {QLocale::Russian, 1049}, {QLocale::Portuguese, 1046},
};

} // namespace

LanguageId supportedLanguage(std::uint32_t candidate)
{
    // Example: 3082 splits into primary 10 and sub-language 3. A candidate of 3082 + 0x10000 has
    // the same two parts, so it is accepted wherever 3082 itself is.
    for (const LanguageId language : kSupportedLanguages)
        if (primaryOf(language) == primaryOf(candidate) && subOf(language) == subOf(candidate))
            return language;
    return 0;
}

LanguageId userInterfaceLanguage()
{
    const QLocale::Language language = QLocale::system().language();
    for (const LocaleLanguage &entry : kLocaleLanguages)
        if (entry.language == language)
            return entry.id;
    return kEnglishLanguage;
}

LanguageId chooseStatusWindowLanguage(const QString &driverName)
{
    std::uint32_t value = 0;
    bool found = false;
    RegistryKey driverKey;
    if (RegistryKey::open(RegistryHive::LocalMachine,
                          kMonitorKey + QStringLiteral("\\Printers\\") + driverName,
                          RegistryKey::Access::Read, driverKey))
        found = driverKey.readDword(kLangId, value).ok();
    // Reached both when the driver's key is missing and when that key lacks the value.
    if (!found) {
        RegistryKey globalKey;
        // A missing global key ends at English without asking the system locale; only a global key
        // without the value falls back to userInterfaceLanguage.
        if (!RegistryKey::open(RegistryHive::LocalMachine, kMonitorKey, RegistryKey::Access::Read,
                               globalKey))
            return kEnglishLanguage;
        if (!globalKey.readDword(kLangId, value))
            value = userInterfaceLanguage();
    }
    // Values from all three sources pass the same check, so an unsupported registry value also
    // ends in English.
    const LanguageId language = supportedLanguage(value);
    return language != 0 ? language : kEnglishLanguage;
}

QString printerSettingsKey(const QString &printerName)
{
    QString printer = printerName;
    // Backslashes would nest keys; as commas, a name like "\\server\office" stays one key level,
    // ",,server,office".
    printer.replace(u'\\', u',');
    return kMonitorKey + u'\\' + printer + QStringLiteral("\\PSW");
}

QPoint readWindowPosition(const QString &printerName)
{
    RegistryKey key;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    // The key must open and both values must be read, so one missing value gives (-1, -1) even
    // when the other exists.
    if (!RegistryKey::open(RegistryHive::CurrentUser, printerSettingsKey(printerName),
                           RegistryKey::Access::Read, key) ||
        !key.readDword(QStringLiteral("PSWPosX"), x) ||
        !key.readDword(QStringLiteral("PSWPosY"), y))
        return {-1, -1};
    // Negative coordinates survive the round trip: -5 is written as 4294967291 and cast back to
    // -5.
    return {static_cast<int>(x), static_cast<int>(y)};
}

bool writeWindowPosition(const QString &printerName, QPoint position)
{
    RegistryKey key;
    const RegistryStatus opened =
        RegistryKey::create(RegistryHive::CurrentUser, printerSettingsKey(printerName),
                            QStringLiteral("REG_DWORD"), key);
    // The Y write is tried only after the X write succeeded, so a failure can leave a new X beside
    // an old Y.
    bool ok =
        opened.ok() &&
        key.writeDword(QStringLiteral("PSWPosX"), static_cast<std::uint32_t>(position.x())).ok() &&
        key.writeDword(QStringLiteral("PSWPosY"), static_cast<std::uint32_t>(position.y())).ok();
    if (!ok)
        qCWarning(lcStatusSettings) << "cannot save the window position of" << printerName;
    return ok;
}

} // namespace vn::statwin
