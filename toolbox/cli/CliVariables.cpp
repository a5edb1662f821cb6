#include "toolbox/cli/CliVariables.h"

#include "toolbox/pjl/PjlValues.h"

#include <QRegularExpression>

namespace vn::cli {

namespace {

using Words = std::u16string_view;

constexpr Words kOnOff[] = {u"ON", u"OFF"};
constexpr Words kZero[] = {u"0"};
constexpr Words kLanguages[] = {u"ENGLISH", u"FRENCH",  u"ITALIAN",  u"GERMAN",
                                u"SPANISH", u"DUTCH",   u"DANISH",   u"NORWEGIAN",
                                u"SWEDISH", u"RUSSIAN", u"BRAZILIAN"};
constexpr Words kPrintId[] = {u"IDPRNOFF", u"IDPRNUL", u"IDPRNUR", u"IDPRNLL", u"IDPRNLR"};
constexpr Words kBanner[] = {u"OFF", u"START", u"END", u"STARTEND"};
constexpr Words kBannerTray[] = {u"TRAY1", u"TRAY2"};
constexpr Words kSubstituteTray[] = {u"OFF", u"BIG1", u"NEAR2"};
constexpr Words kLengthUnit[] = {u"MILLIMETER", u"INCH"};
constexpr Words kOddPage[] = {u"1SIDED", u"2SIDED"};
constexpr Words kDensity[] = {u"HEAVY", u"LIGHT"};
constexpr Words kAltitude[] = {u"0", u"1", u"2", u"3"};
constexpr Words kTray1Media[] = {u"NORMAL",         u"FINE",      u"THICK",    u"THICK2",
                                 u"LABEL",          u"RECYCLED",  u"ENVELOPE", u"NORMALREV",
                                 u"HIGHQUALITYREV", u"RECYCLEREV"};
constexpr Words kTray2Media[] = {u"NORMAL",    u"FINE",           u"RECYCLED",
                                 u"NORMALREV", u"HIGHQUALITYREV", u"RECYCLEREV"};
constexpr Words kDirection[] = {u"SEF", u"LEF"};
constexpr Words kTray1Size[] = {u"A4",    u"A5",    u"JISB5",     u"LETTER",
                                u"FOLIO", u"LEGAL", u"EXECUTIVE", u"MONARCH",
                                u"DL",    u"C5",    u"COM10",     u"UNIVERSAL"};
constexpr Words kTray2Size[] = {u"A4",    u"A5",    u"JISB5",    u"LETTER",
                                u"FOLIO", u"LEGAL", u"EXECUTIVE"};

constexpr Words kDevice = u"@PJL INFO IWADEVICE\r\n";

constexpr CliVariable choice(Words name, std::span<const Words> choices, bool restart = false)
{
    return {.name = name, .rule = ValueRule::Choice, .choices = choices, .needsRestart = restart};
}

constexpr CliVariable range(Words name, int minimum, int maximum, int step = 1,
                            std::span<const Words> also = {}, bool restart = false)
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

// The settings the printers of the range keep, and the identity values they report.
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
    choice(u"LANG", kLanguages),
    choice(u"IWAAUTOLOG", kOnOff, true),
    choice(u"IWATEXTPRINT", kOnOff),
    choice(u"IWAIDPRINT", kPrintId),
    choice(u"IWACBANNER", kBanner),
    choice(u"IWABANNERTRAY", kBannerTray),
    choice(u"IWAMEMFSSW", kOnOff, true),
    range(u"IWAMEMFS_SIZE", 50, 1000, 50, {}, true),
    choice(u"IWASPSE", kSubstituteTray),
    choice(u"IWALENGTHUNIT", kLengthUnit),
    choice(u"IWAODDPAGE2SIDED", kOddPage),
    choice(u"IWANMPAPER_DSTY", kDensity),
    choice(u"IWALBPAPER_DSTY", kDensity),
    choice(u"IWAAUTOREG", kOnOff),
    choice(u"IWAALTITUDE", kAltitude),
    choice(u"IWACUSTOMTONER", kOnOff),
    choice(u"IWAMODETRAYPOP", kOnOff),
    choice(u"IWAINTRAY1MEDIA", kTray1Media),
    choice(u"IWAINTRAY1DIRECTION", kDirection),
    choice(u"INTRAY1SIZE", kTray1Size),
    range(u"IWAINTRAY1SIZE_HEIGHT", 3000, 8400),
    range(u"IWAINTRAY1SIZE_WIDTH", 1800, 5100),
    choice(u"IWAINTRAY2MEDIA", kTray2Media),
    choice(u"INTRAY2SIZE", kTray2Size),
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
};

QString toQString(Words text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

bool isChoice(const CliVariable &variable, const QString &value)
{
    for (Words word : variable.choices) {
        if (value.compare(toQString(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString CliVariable::nameText() const
{
    return toQString(name);
}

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
    if (answerCommand.empty())
        return body.trimmed();
    // The key starts a line of the body: "ASSETNUM=" must not match inside another key.
    const QString key = nameText() + u'=';
    const QString text = QStringLiteral("\r\n") + body;
    return ExtractValue(text, QStringLiteral("\r\n") + key, u"\r\n").trimmed();
}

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
    for (Words word : choices)
        parts << toQString(word);
    return parts.join(u", ");
}

std::span<const CliVariable> allVariables()
{
    return kVariables;
}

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
        if (isChoice(variable, text))
            return text.toUpper();
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(text).hasMatch())
            return std::nullopt;
        const int number = text.toInt();
        if (number < variable.minimum || number > variable.maximum ||
            (number - variable.minimum) % variable.step != 0)
            return std::nullopt;
        return QString::number(number);
    }
    }
    return std::nullopt;
}

bool sameValue(const CliVariable &variable, const QString &sent, const QString &readBack)
{
    const std::optional<QString> read = canonicalValue(variable, readBack);
    return read && read->compare(sent, Qt::CaseInsensitive) == 0;
}

} // namespace vn::cli
