#pragma once

#include "toolbox/pjl/TextValueRow.h"

#include <QString>
#include <QStringView>
#include <QTime>

#include <cstddef>
#include <span>

namespace vn {

class LanguageResources;

// Helpers that turn printer answer text into control contents and back. None of them shows
// anything; empty input gives an empty result (or -1 where a number is returned).

// The text after the first occurrence of `key` (case-sensitive) up to, not including, the next
// `terminator` after the key, or up to the end of `text` when no terminator follows. Empty
// when the key does not occur.
QString ExtractValue(QStringView text, QStringView key, QStringView terminator);

// The label, in the chosen language, of the first row whose comparison text equals `pjlValue`
// (case ignored). A row's comparison text is its pjlValue, or its English label when that is
// empty. Empty when the value is empty or no row matches. Labels longer than 259 characters
// count as missing.
QString MapValueToText(std::span<const TextValueRow> table, QStringView pjlValue,
                       const LanguageResources &resources);
// The same with the process's Tool Box resources in the chosen language.
QString MapValueToText(const TextValueRow *table, QStringView pjlValue, std::size_t count);

// Unit modes of the length helpers (control unit; printer unit): 0 inches; 1/6000 inch.
// 1 millimetres; 1/6000 inch. 2 inches; 1/600 inch. 3 millimetres; 1/600 inch.

// A control value to printer units, written as a decimal integer. Modes 0 and 2 read a
// decimal number and truncate toward zero; modes 1 and 3 read a decimal integer. Empty for an
// empty text, an unknown mode, or a length that is negative or does not fit 32 bits unsigned.
QString ConvertToPrinterUnits(QStringView text, int unitMode);

// Printer units back to a control value. The text is read as a decimal integer taken as
// unsigned 32-bit. Modes 0 and 2 give inches clamped to [minimum, maximum] and written with
// `format`, a printf pattern for one double ("%.1f"); modes 1 and 3 give whole millimetres
// (rounded) clamped to the truncated limits, written as an integer. Empty for an empty text,
// an unknown mode, or a format that is not exactly one floating-point conversion.
QString FormatFromPrinterUnits(QStringView text, int unitMode, double minimum, double maximum,
                               QStringView format);

// Reads a test result code: removes every "\r\n" from `displayText`; returns -1 for an empty
// `numberText`, else its integer value, and for the values 1 to 7 sets `displayText` to
// "NG(<value>)".
int FormatResultCode(QStringView numberText, QString &displayText);

// The printer's hexadecimal address form (most significant byte first) as dotted text:
// "C0A80001" gives "192.168.0.1"; an empty text gives "0.0.0.0".
QString HexToDottedIp(QStringView hexText);
// Dotted text to the printer's form: eight lower-case hexadecimal digits. Empty when the text
// is not four dot-separated groups of at most three digits, each at most 255 (an empty group
// counts as 0).
QString DottedIpToHex(QStringView dottedText);

// "[hh:mm]\r\n" with the local time now, or with `time`.
QString TimeStampLine();
QString TimeStampLine(const QTime &time);

} // namespace vn
