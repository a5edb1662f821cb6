/*
 * Defines the fixed table of printer variables the command line knows, and the rules for reading
 * and setting them. Small constexpr builders fill each CliVariable as a choice, range or read-only
 * entry. findVariable looks a name up in that table, and canonicalValue checks and normalises a
 * value before setCommand puts it into a DEFAULT line. sameValue runs the read-back answer through
 * the same check, so letter case and leading zeros do not count as a difference. Read-only entries
 * are picked out of a shared INFO answer by valueFromAnswer.
 */
#include "toolbox/cli/CliVariables.h"

#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingValueLists.h"

#include <QRegularExpression>

namespace vn::cli {

namespace {

using Words = std::u16string_view;

// The numbers in these rows go unused in this file: only each row's pjlValue word is matched and
// listed.
constexpr TextValueRow kOnOff[] = {{0, u"ON"}, {0, u"OFF"}};
constexpr TextValueRow kZero[] = {{0, u"0"}};
// What the printer takes: the long-edge items of the tray page are a size and a direction.
constexpr TextValueRow kTray1Sizes[] = {
    {5457, u"A4"},    {5458, u"A5"},    {5459, u"JISB5"},     {5461, u"LETTER"},
    {5462, u"FOLIO"}, {5463, u"LEGAL"}, {5464, u"EXECUTIVE"}, {5465, u"MONARCH"},
    {5466, u"DL"},    {5467, u"C5"},    {5468, u"COM10"},     {5476, u"UNIVERSAL"},
};
// Tray 2 takes only the first kTray2PaperSizeCount rows of the shared tray 1 paper-size list.
constexpr std::span<const TextValueRow> kTray2Sizes{kTray1PaperSizes, kTray2PaperSizeCount};
constexpr TextValueRow kDirection[] = {{0, u"SEF"}, {0, u"LEF"}};

// Every identity variable shares kDevice and every network variable shares kTcpIp, so several
// variables send the same inquiry and each picks its own key out of the one answer.
constexpr Words kDevice = u"@PJL INFO IWADEVICE\r\n";
constexpr Words kTcpIp = u"@PJL INFO IWATCPIP\r\n";

constexpr CliVariable choice(Words name, std::span<const TextValueRow> choices,
                             bool restart = false)
{
    return {.name = name, .rule = ValueRule::Choice, .choices = choices, .needsRestart = restart};
}

// `also` lists words a range accepts besides numbers, such as kZero for the timeouts, which lets 0
// through although it lies below the minimum.
constexpr CliVariable range(Words name, int minimum, int maximum, int step = 1,
                            std::span<const TextValueRow> also = {}, bool restart = false)
{
    return {.name = name,
            .rule = ValueRule::Range,
            .choices = also,
            .minimum = minimum,
            .maximum = maximum,
            .step = step,
            .needsRestart = restart};
}

constexpr CliVariable device(Words name)
{
    return {.name = name, .rule = ValueRule::ReadOnly, .answerCommand = kDevice};
}

// The addresses are read only here: a new one takes a restart and may leave the printer where
// this program no longer finds it, so it is set on the TCP/IP Settings page.
constexpr CliVariable network(Words name, bool hexAddress = false)
{
    return {.name = name,
            .rule = ValueRule::ReadOnly,
            .answerCommand = kTcpIp,
            .hexAddress = hexAddress};
}

// The settings the printers of the range keep, and the identity and network values they report.
constexpr CliVariable kVariables[] = {
    range(u"POWERSAVETIME", 1, 30),
    range(u"IWADEEPSLEEPTIME", 5, 60),
    choice(u"BEEP_NORMALLYOP", kOnOff),
    choice(u"BEEP_ABNORMALLYOP", kOnOff),
    choice(u"BEEP_READY", kOnOff),
    choice(u"BEEP_NORMALLYJOBEND", kOnOff),
    choice(u"BEEP_ABNORMALLYJOBEND", kOnOff),
    choice(u"BEEP_WARNING", kOnOff),
    choice(u"BEEP_PAPEREMPTY", kOnOff),
    choice(u"BEEP_TONEREMPTY", kOnOff),
    choice(u"BEEP_BASEPOINT", kOnOff),
    range(u"IWAERRTIMEOUT", 3, 300, 1, kZero),
    range(u"TIMEOUT", 5, 300, 1, kZero),
    choice(u"LANG", kPanelLanguages),
    choice(u"IWAAUTOLOG", kOnOff, true),
    choice(u"IWATEXTPRINT", kOnOff),
    choice(u"IWAIDPRINT", kPrintIds),
    choice(u"IWACBANNER", kBannerPositions),
    choice(u"IWABANNERTRAY", kBannerTrays),
    choice(u"IWAMEMFSSW", kOnOff, true),
    range(u"IWAMEMFS_SIZE", 50, 1000, 50, {}, true),
    choice(u"IWASPSE", kSubstituteTrays),
    choice(u"IWALENGTHUNIT", kLengthUnits),
    choice(u"IWAODDPAGE2SIDED", kOddPageSides),
    choice(u"IWANMPAPER_DSTY", kPaperDensities),
    choice(u"IWALBPAPER_DSTY", kPaperDensities),
    choice(u"IWAAUTOREG", kOnOff),
    choice(u"IWAALTITUDE", kAltitudes),
    choice(u"IWACUSTOMTONER", kOnOff),
    choice(u"IWAMODETRAYPOP", kOnOff),
    choice(u"IWAINTRAY1MEDIA", kTray1PaperTypes),
    choice(u"IWAINTRAY1DIRECTION", kDirection),
    choice(u"INTRAY1SIZE", kTray1Sizes),
    range(u"IWAINTRAY1SIZE_HEIGHT", 3000, 8400),
    range(u"IWAINTRAY1SIZE_WIDTH", 1800, 5100),
    choice(u"IWAINTRAY2MEDIA", kTray2PaperTypes),
    choice(u"INTRAY2SIZE", kTray2Sizes),
    choice(u"IWAHTTP", kOnOff),
    choice(u"IWAWIRELESSHTTP", kOnOff),
    device(u"SERVICETAG"),
    device(u"SERIALNUM"),
    device(u"PRINTERTYPE"),
    device(u"ASSETNUM"),
    device(u"TOTALMEMORY"),
    device(u"FWVER"),
    device(u"NICVER"),
    device(u"MCUVER"),
    device(u"MODELNAME"),
    network(u"IPMODE"),
    network(u"IPADDRESS", true),
    network(u"SNMADDRESS", true),
    network(u"GTWADDRESS", true),
    network(u"WLIPMODE"),
    network(u"WLIPADDRESS", true),
    network(u"WLSNMADDRESS", true),
    network(u"WLGTWADDRESS", true),
    network(u"VSSTACKMODE"),
    network(u"VSIPADDRESS"),
};

// Builds the QString from the view's explicit length, so the views need not end in a null.
QString toQString(Words text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Matches each row's pjlValue without letter case; a variable with no choices never matches, so a
// plain range accepts numbers only.
bool isChoice(const CliVariable &variable, const QString &value)
{
    for (const TextValueRow &row : variable.choices) {
        if (value.compare(toQString(row.pjlValue), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString CliVariable::nameText() const
{
    return toQString(name);
}

// Read-only variables ask with their shared answerCommand; settable ones use DINQUIRE, for example
// "@PJL DINQUIRE POWERSAVETIME\r\n".
QString CliVariable::queryCommand() const
{
    if (!answerCommand.empty())
        return toQString(answerCommand);
    return QStringLiteral("@PJL DINQUIRE %1\r\n").arg(nameText());
}

QString CliVariable::setCommand(const QString &value) const
{
    return QStringLiteral("@PJL DEFAULT %1=%2\r\n").arg(nameText(), value);
}

QString CliVariable::valueFromAnswer(const QString &body) const
{
    // For settable variables the whole body, trimmed, is the value.
    if (answerCommand.empty())
        return body.trimmed();
    // The key starts a line of the body: "ASSETNUM=" must not match inside another key.
    const QString key = nameText() + u'=';
    // Prefixing a line end lets the key match on the body's first line too: for the body
    // "SERIALNUM=A1\r\nASSETNUM=7\r\n" the search for "\r\nASSETNUM=" finds 7, while a key such as
    // "XASSETNUM=" would not match.
    const QString text = QStringLiteral("\r\n") + body;
    const QString value = ExtractValue(text, QStringLiteral("\r\n") + key, u"\r\n").trimmed();
    // Hexadecimal addresses are converted to dotted form only when a value was found, so a missing
    // key stays empty.
    return hexAddress && !value.isEmpty() ? HexToDottedIp(value) : value;
}

// The range comes first, then the extra words: IWAERRTIMEOUT gives "3-300, 0" and IWAMEMFS_SIZE
// gives "50-1000 in steps of 50", while a choice lists its words, such as "ON, OFF".
QString CliVariable::allowedText() const
{
    QStringList parts;
    if (rule == ValueRule::ReadOnly)
        return QStringLiteral("read only");
    if (rule == ValueRule::Range) {
        QString span = QStringLiteral("%1-%2").arg(minimum).arg(maximum);
        if (step > 1)
            span += QStringLiteral(" in steps of %1").arg(step);
        parts << span;
    }
    for (const TextValueRow &row : choices)
        parts << toQString(row.pjlValue);
    return parts.join(u", ");
}

std::span<const CliVariable> allVariables()
{
    return kVariables;
}

// A linear, case-insensitive search of the static table; the returned pointer stays valid for the
// life of the program.
const CliVariable *findVariable(const QString &name)
{
    for (const CliVariable &variable : kVariables) {
        if (name.compare(variable.nameText(), Qt::CaseInsensitive) == 0)
            return &variable;
    }
    return nullptr;
}

std::optional<QString> canonicalValue(const CliVariable &variable, const QString &value)
{
    const QString text = value.trimmed();
    switch (variable.rule) {
    case ValueRule::ReadOnly:
        return std::nullopt;
    case ValueRule::Choice:
        if (isChoice(variable, text))
            return text.toUpper();
        return std::nullopt;
    case ValueRule::Range: {
        // Extra words are tried before the digits check, so TIMEOUT takes "0" from kZero although
        // 0 is below its minimum of 5.
        if (isChoice(variable, text))
            return text.toUpper();
        // At most nine digits keeps toInt within the int range, and allowing digits only rules out
        // signs, spaces and anything that could end the command line.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        const int number = text.toInt();
        // The step counts from the minimum: IWAMEMFS_SIZE takes 150, since (150 - 50) % 50 is 0,
        // but not 175, where the remainder is 25.
        if (number < variable.minimum || number > variable.maximum ||
            (number - variable.minimum) % variable.step != 0)
            return std::nullopt;
        // Re-formatting drops leading zeros, so "0150" goes out as "150".
        return QString::number(number);
    }
    }
    return std::nullopt;
}

bool sameValue(const CliVariable &variable, const QString &sent, const QString &readBack)
{
    // The read-back answer goes through the same check, so "on" matches a sent "ON"; an answer the
    // variable would not accept, and any read-only variable, never matches.
    const std::optional<QString> read = canonicalValue(variable, readBack);
    return read && read->compare(sent, Qt::CaseInsensitive) == 0;
}

} // namespace vn::cli
