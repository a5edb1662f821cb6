/*
 * Builds the command line for the supply reorder program from a printer's facts, stores it in the
 * registry under the printer's service tag, and starts the program. reorderOptions turns
 * ReorderFacts into options that each carry two forms. reorderCommandLine joins the quoted texts
 * for storage, while startReorderProgram passes the unquoted arguments. serviceTagOf,
 * cartridgeSizeFlags and displayLanguageCode turn raw registry values into the facts' fields.
 */
#include "statwin/SupplyOrdering.h"

#include "platform/AnsiText.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "srmlink/StatusManagerLink.h"
#include "statwin/StatusPicture.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcOrdering, "vn.statwin.ordering", QtWarningMsg)

namespace vn::statwin {

namespace {

const QString kServiceTagKey = QStringLiteral("SOFTWARE\\Varnel\\Reorder\\ServiceTag");
constexpr std::uint32_t kRegistryString = 1;

struct DisplayLanguage
{
    std::uint32_t value;
    const char *code;
};

// Looked up by value. 11 and 15 both give "21", and a value absent here, such as 13 or 0, gets
// "99".
constexpr DisplayLanguage kDisplayLanguages[] = {
    {1, "0"}, {2, "1"},   {3, "2"},   {4, "3"},  {5, "4"},   {6, "5"},   {7, "7"},   {8, "9"},
    {9, "6"}, {10, "20"}, {11, "21"}, {12, "8"}, {14, "11"}, {15, "21"}, {16, "22"},
};

// The colours in command order, with their "TonerRemain" byte and cartridge-size flag.
struct ColourKeys
{
    const char *colour;
    const char *size;
    const char *level;
    int levelByte;
    std::uint32_t sizeFlag;
};

// Black comes first: the first entry reads levels[3] and tests 0x1000000, and the last reads
// levels[0] and tests 0x1.
constexpr ColourKeys kColours[] = {
    {"/KCMY:\"00\"", "/KTS:", "/KTL:", 3, 0x1000000},
    {"/KCMY2:\"10\"", "/KTS2:", "/KTL2:", 2, 0x10000},
    {"/KCMY3:\"20\"", "/KTS3:", "/KTL3:", 1, 0x100},
    {"/KCMY4:\"30\"", "/KTS4:", "/KTL4:", 0, 0x1},
};

ReorderOption quoted(const QString &name, const QString &value)
{
    // text keeps the quotes and argument does not: ("/LP:", "Office") gives `/LP:"Office"` and
    // `/LP:Office`.
    return {name + u'"' + value + u'"', name + value};
}

ReorderOption plain(const QString &name, const QString &value)
{
    return {name + value, name + value};
}

std::uint16_t readHalf(const std::vector<char> &bytes, std::size_t offset)
{
    std::uint16_t half = 0;
    // memcpy avoids an unaligned read. The unit is taken in the machine's byte order, and offset +
    // 2 must not exceed the vector's size.
    std::memcpy(&half, bytes.data() + offset, sizeof half);
    return half;
}

} // namespace

QString displayLanguageCode(std::uint32_t displayLang)
{
    for (const DisplayLanguage &entry : kDisplayLanguages)
        if (entry.value == displayLang)
            return QString::fromLatin1(entry.code);
    return QStringLiteral("99");
}

std::uint32_t cartridgeSizeFlags(const std::vector<char> &optConfig)
{
    // One reading of the option entries: the printer's configuration holds the flags.
    return printerConfigurationOf(nullptr, &optConfig).cartridgeSizeFlags;
}

QString serviceTagOf(const std::vector<char> &value)
{
    // An odd trailing byte is dropped: 7 bytes give 3 units. Without a zero unit, all units make
    // up the tag.
    const std::size_t units = value.size() / 2;
    QString tag;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = readHalf(value, 2 * i);
        if (unit == 0)
            break;
        tag.append(QChar(unit));
    }
    return tag;
}

std::vector<ReorderOption> reorderOptions(const ReorderFacts &facts)
{
    // An empty name yields no options, which startReorderProgram then refuses.
    if (facts.printerName.isEmpty())
        return {};
    std::vector<ReorderOption> options;
    options.push_back(quoted(QStringLiteral("/LP:"), facts.printerName));
    if (!facts.serviceTag.isEmpty())
        options.push_back(quoted(QStringLiteral("/ST:"), facts.serviceTag));
    options.push_back(quoted(QStringLiteral("/DL:"), displayLanguageCode(facts.displayLanguage)));
    for (const ColourKeys &colour : kColours) {
        // Bytes above 100 count as unknown, and both the size and level options are then sent with
        // an empty value, such as "/KTS:" and "/KTL:".
        const int level = facts.levels[static_cast<std::size_t>(colour.levelByte)];
        const bool known = level <= 100;
        // A set flag means "1000" and a clear one "2500". Example: levels[3] = 40 with flags 0
        // gives "/KTS:2500" and "/KTL:40" for the first colour.
        const QString size = (facts.cartridgeSizeFlags & colour.sizeFlag) != 0
                                 ? QStringLiteral("1000")
                                 : QStringLiteral("2500");
        const QString colourKey = QString::fromLatin1(colour.colour);
        // The colour key's quotes are part of the option, as the program expects them.
        options.push_back({colourKey, QString(colourKey).remove(u'"')});
        options.push_back(plain(QString::fromLatin1(colour.size), known ? size : QString()));
        options.push_back(
            plain(QString::fromLatin1(colour.level), known ? QString::number(level) : QString()));
    }
    // Two or three leading options plus twelve colour options make 15 with a service tag and 14
    // without.
    return options;
}

QString reorderCommandLine(const std::vector<ReorderOption> &options)
{
    QStringList texts;
    for (const ReorderOption &option : options)
        texts.push_back(option.text);
    return texts.join(u' ');
}

QStringList reorderArguments(const std::vector<ReorderOption> &options)
{
    QStringList arguments;
    for (const ReorderOption &option : options)
        arguments.push_back(option.argument);
    return arguments;
}

bool storeReorderCommandLine(StatusManagerLink *link, const QString &serviceTag,
                             const QString &commandLine)
{
    // Checked first, since the tag names the registry value.
    if (serviceTag.isEmpty())
        return false;
    // This path converts the key, value name and data to the system ANSI code page, and treats any
    // nonzero result as failure.
    if (link && link->hasExport("RegSetValueHKLM")) {
        const AnsiCodePage &ansi = AnsiCodePage::system();
        const QByteArray key = QByteArray::fromStdString(ansi.fromQString(kServiceTagKey));
        const QByteArray name = QByteArray::fromStdString(ansi.fromQString(serviceTag));
        const QByteArray data = QByteArray::fromStdString(ansi.fromQString(commandLine));
        // With its terminator.
        const int result = link->RegSetValueHKLM(key, name, kRegistryString, data.constData(),
                                                 static_cast<std::uint32_t>(data.size() + 1));
        if (result != 0)
            qCWarning(lcOrdering) << "the status manager did not store the reorder command line"
                                  << result;
        return result == 0;
    }
    // Without the status manager export, the key is created under the local machine hive directly
    // and the command line is written as a string value.
    RegistryKey key;
    RegistryStatus status = RegistryKey::create(RegistryHive::LocalMachine, kServiceTagKey,
                                                QStringLiteral("REG_SZ"), key);
    if (status)
        status = key.writeString(serviceTag, commandLine);
    if (!status)
        qCWarning(lcOrdering) << "cannot store the reorder command line:" << status.message;
    return status.ok();
}

bool startReorderProgram(const QString &program, const std::vector<ReorderOption> &options,
                         ProcessLauncher *launcher)
{
    if (program.isEmpty() || options.empty())
        return false;
    // When no launcher is given, the system's process launcher is used.
    ProcessLauncher &start = launcher ? *launcher : ProcessLauncher::system();
    QString error;
    // The arguments, not the command-line text, are handed over, so the program sees values
    // without quotes.
    if (!start.startDetached(program, reorderArguments(options), nullptr, &error)) {
        qCWarning(lcOrdering) << "cannot start the reorder program" << program << error;
        return false;
    }
    return true;
}

} // namespace vn::statwin
