/*
 * Drives one fuzz input through the answer parser and the value helpers. The text is decoded with
 * the system ANSI code page and fed to a PjlJob in one or two parts. The parsed pairs are then
 * checked against the raw text and the chosen table. Each value a page could extract must stay in
 * range and round-trip through the conversions.
 */
#include "toolbox/pjl/fuzz/PjlFuzzEntry.h"

#include "platform/AnsiText.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingChecks.h"

#include <QString>
#include <QStringView>

#include <string_view>

namespace vn {

using namespace Qt::StringLiterals;

namespace {

bool allDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// What must hold for any value a page takes out of an answer.
bool checkValue(QStringView text, QStringView key, QStringView terminator)
{
    const QString value = ExtractValue(text, key, terminator);
    if (!value.isEmpty()) {
        if (!text.contains(key) || !text.contains(value))
            return false;
        if (!terminator.isEmpty() && value.contains(terminator))
            return false;
    }

    // Printer values go through the helpers that turn them into control contents.
    const QString dotted = HexToDottedIp(value);
    // Loopback texts pass too, since the host check refuses a first group of 127.
    if (!IsValidHostAddress(dotted) && !dotted.startsWith(u"127."))
        return false;
    if (HexToDottedIp(DottedIpToHex(dotted)) != dotted)
        return false;
    for (int mode = 0; mode < 4; ++mode) {
        const QString units = ConvertToPrinterUnits(value, mode);
        // An empty result passes, because allDigits holds for empty text; otherwise no sign or
        // point may appear.
        if (!allDigits(units))
            return false;
        const QString shown = FormatFromPrinterUnits(value, mode, 77, 355, u"%.1f");
        if (!value.isEmpty()) {
            const double number = shown.toDouble();
            // Modes 0 to 3 and "%.1f" are all accepted, so a non-empty value must give text within
            // 77 to 355.
            if (shown.isEmpty() || number < 77 || number > 355)
                return false;
        }
    }
    QString display = value;
    const int code = FormatResultCode(value, display);
    if (code >= 1 && code <= 7 && display != u"NG(%1)"_s.arg(code))
        return false;
    // The results are unused; these calls only have to run without a fault.
    IsValidSubnetMask(value);
    ToBinaryText(value, 10);
    return true;
}

} // namespace

bool RunPjlFuzzInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return true;
    const auto tables = PageQueryTables::all();
    // The first byte modulo the table count chooses the table, so every byte value maps to some
    // table.
    const PjlQueryTable table = tables[data[0] % tables.size()].table();
    const bool twoParts = (data[1] & 1u) != 0;

    const std::string_view bytes(reinterpret_cast<const char *>(data + 2), size - 2);
    std::string_view first = bytes;
    std::string_view second;
    if (twoParts) {
        const std::size_t split = bytes.find('\0');
        if (split != std::string_view::npos) {
            first = bytes.substr(0, split);
            second = bytes.substr(split + 1);
        }
    }

    const AnsiCodePage &ansi = AnsiCodePage::system();
    PjlJob job;
    job.Build(table.joinedCommands());
    const QString firstText = ansi.toQString(first);
    const bool complete = job.SetResponse(firstText, true);
    // An empty first part must never count as a complete answer.
    if (firstText.isEmpty() && complete)
        return false;
    QString allText = firstText;
    if (twoParts) {
        const QString secondText = ansi.toQString(second);
        job.SetResponse(secondText, false);
        allText += secondText;
    }

    // Every pair comes from the text: one form feed ends each block.
    const PjlResponseList &list = job.Responses();
    // Each pair needs its own form feed, so pairs never outnumber the form feeds in the text.
    if (list.size() > std::size_t(allText.count(u'\f')))
        return false;
    for (const PjlResponse &pair : list) {
        if (!allText.contains(pair.command) || !allText.contains(pair.response))
            return false;
    }

    const bool valid = ValidateResponses(list, table);
    // A list that validates must hold a pair for every row of the table.
    if (valid) {
        for (const PjlQueryEntry &row : table) {
            if (list.find(QStringView(row.command)) == nullptr)
                return false;
        }
    }

    for (const PjlResponse &pair : list) {
        // The values a page takes from the pair of one of its rows.
        if (const PjlQueryEntry *row = table.find(pair.command)) {
            for (const std::u16string_view key : row->keyList()) {
                if (!checkValue(pair.response, QStringView(key), u"\r\n"))
                    return false;
            }
        }
        // Keys and terminators from the answer itself: any text may meet any other.
        const QStringView response(pair.response);
        // The high nibble of byte 1 gives a key of 0 to 15 characters. The terminator is the two
        // characters from the middle of the answer, so a 10-character answer uses characters 5 and
        // 6.
        const QStringView key = response.left(data[1] >> 4);
        if (!checkValue(response, key, response.mid(response.size() / 2, 2)))
            return false;
        if (!checkValue(pair.command, u"=", u"="))
            return false;
    }
    return true;
}

} // namespace vn
