/*
 * Reads the Tool Box's switches out of one command-line text. switchValue finds a switch in any
 * letter case and takes what follows it up to the next " /". decimalValue turns that text into an
 * int the way wtoi does. CommandLine::parse handles a start-up line. parseInstanceRequest handles
 * the line that a second instance passes on: it is cut to 256 characters and upper-cased before
 * its switches are read.
 */
#include "toolbox/app/CommandLine.h"

namespace vn {

namespace {

const QString kPrinterSwitch = QStringLiteral("/P:");
const QString kModelSwitch = QStringLiteral("/G:");
const QString kTabSwitch = QStringLiteral("/T:");
const QString kFunctionSwitch = QStringLiteral("/D:");

constexpr qsizetype kInstanceTextLimit = 256;

// Only space and tab count as blanks, so a trailing "\r\n" survives trimBlanks.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString commandLineText(const QStringList &arguments)
{
    return arguments.join(u' ');
}

std::optional<QString> switchValue(const QString &text, const QString &switchText)
{
    // Only the first occurrence counts. In "/G:A /T:2", the switch is at 0, the value starts at 3
    // and ends at the " /" at 4, which gives "A".
    const qsizetype at = text.indexOf(switchText, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    const qsizetype begin = at + switchText.size();
    // A value that itself contains " /" is cut there.
    qsizetype end = text.indexOf(QLatin1String(" /"), begin);
    if (end < 0)
        end = text.size();
    return trimBlanks(text.mid(begin, end - begin));
}

int decimalValue(const QString &text)
{
    qsizetype i = 0;
    // Newlines are also skipped before the sign.
    while (i < text.size() && (isBlank(text.at(i)) || text.at(i) == u'\n' || text.at(i) == u'\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // The check runs after each digit, so value stays well within long long. "99999999999"
        // gives 2147483647 and "-99999999999" gives -2147483648.
        if (value > 0x7fffffffLL) // saturate as the C library does on overflow
            return negative ? int(-0x7fffffffLL - 1) : 0x7fffffff;
    }
    return int(negative ? -value : value);
}

CommandLine CommandLine::parse(const QString &text)
{
    CommandLine result;
    result.text = text;
    // The switch may stand anywhere, but the name is still taken from position 3.
    if (text.contains(kPrinterSwitch, Qt::CaseInsensitive)) {
        // The name is the rest of the line after its third character, whatever stands there.
        result.kind = Kind::Printer;
        result.printerName = text.mid(kPrinterSwitch.size());
        return result;
    }
    const std::optional<QString> model = switchValue(text, kModelSwitch);
    // An empty "/G:" value still counts as SelectModel.
    if (!model)
        return result;
    result.kind = Kind::SelectModel;
    result.model = *model;
    if (const auto tab = switchValue(text, kTabSwitch))
        result.firstTab = decimalValue(*tab);
    if (const auto function = switchValue(text, kFunctionSwitch))
        result.firstFunction = decimalValue(*function);
    return result;
}

std::optional<InstanceRequest> parseInstanceRequest(const QString &commandLine)
{
    // Upper-casing means the switches are found in any case, and the values come back upper-cased.
    const QString text = commandLine.left(kInstanceTextLimit).toUpper();
    const std::optional<QString> tab = switchValue(text, kTabSwitch);
    // A "/T:" with nothing after it is treated like no "/T:" at all.
    if (!tab || tab->isEmpty())
        return std::nullopt;
    InstanceRequest request;
    request.tab = decimalValue(*tab);
    if (const auto function = switchValue(text, kFunctionSwitch))
        request.function = decimalValue(*function);
    return request;
}

} // namespace vn
