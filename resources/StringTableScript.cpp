/*
 * Reads one language's string table file into ascending entries, collecting every fault instead of
 * stopping at the first. parse splits the bytes at '\n', decodes each line on its own, skips blank
 * and # lines, and treats the rest as the LANGUAGE line or a string entry. Only entries passing
 * every check are appended, so entries stay sorted and find can binary-search them even after
 * faulty lines.
 */
#include "resources/StringTableScript.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmed(QStringView line)
{
    qsizetype b = 0;
    qsizetype e = line.size();
    while (b < e && isBlank(line[b]))
        ++b;
    // Only trailing carriage returns are removed, which lets CRLF files read like LF files.
    while (e > b && (isBlank(line[e - 1]) || line[e - 1] == u'\r'))
        --e;
    return line.mid(b, e - b);
}

// A decimal number of at most `maxValue`, all digits; nothing else.
bool parseDecimal(QStringView digits, unsigned maxValue, unsigned &value)
{
    // More than ten digits is refused before the arithmetic, so v stays far inside 64 bits;
    // callers report such an id as out of range.
    if (digits.isEmpty() || digits.size() > 10)
        return false;
    std::uint64_t v = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    if (v > maxValue)
        return false;
    value = unsigned(v);
    return true;
}

} // namespace

bool StringTableScript::parse(const QByteArray &utf8, std::vector<ScriptError> &errors)
{
    // Success counts only new errors, so faults already in the vector from other files do not fail
    // this one.
    const std::size_t errorsBefore = errors.size();
    language = -1;
    languageLine = 0;
    entries.clear();

    QByteArrayView rest(utf8);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);

    int lineNumber = 0;
    while (!rest.isEmpty()) {
        ++lineNumber;
        const qsizetype newline = rest.indexOf('\n');
        const QByteArrayView bytes = newline < 0 ? rest : rest.first(newline);
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
        auto fail = [&](const QString &message) { errors.push_back({lineNumber, message}); };

        // A fresh stateless decoder per line keeps a bad sequence reported on its own line without
        // affecting the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            fail(u"the line is not valid UTF-8"_s);
            continue;
        }
        const QStringView line = trimmed(text);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;

        if (line.startsWith(u"LANGUAGE"_s)) {
            unsigned id = 0;
            const QStringView args = line.mid(8);
            // Exactly one blank, then digits up to 0xFFFF: "LANGUAGE  1033" and "LANGUAGE 1033x"
            // are both refused.
            if (args.size() < 2 || args[0] != u' ' || !parseDecimal(args.mid(1), 0xFFFF, id)) {
                fail(u"expected \"LANGUAGE <language id>\""_s);
                continue;
            }
            if (language >= 0) {
                fail(u"a second LANGUAGE line (the first is on line %1)"_s.arg(languageLine));
                continue;
            }
            if (!entries.empty()) {
                fail(u"the LANGUAGE line must come before the first string"_s);
                continue;
            }
            language = int(id);
            languageLine = lineNumber;
            continue;
        }

        // <id> "<text>"
        qsizetype digits = 0;
        while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9')
            ++digits;
        unsigned id = 0;
        if (digits == 0) {
            fail(u"expected a string entry <id> \"<text>\", a LANGUAGE line or a # comment"_s);
            continue;
        }
        if (!parseDecimal(line.first(digits), kMaxId, id)) {
            fail(u"string id %1 is out of range (0 to %2)"_s.arg(line.first(digits)).arg(kMaxId));
            continue;
        }
        // Example: 5561 "Text" passes with digits 4 and the quote at index 5; two blanks after the
        // id fail here.
        if (digits + 1 >= line.size() || line[digits] != u' ' || line[digits + 1] != u'"') {
            fail(u"expected one blank and a quoted text after string id %1"_s.arg(id));
            continue;
        }
        QString value;
        qsizetype end = 0;
        QString problem;
        if (!readScriptString(line, digits + 1, value, end, problem)) {
            fail(problem);
            continue;
        }
        if (end != line.size()) {
            fail(u"unexpected text after the closing quote of string %1"_s.arg(id));
            continue;
        }
        // One 16-bit length unit precedes each stored string; size counts UTF-16 units, so a
        // character beyond the basic plane counts twice.
        if (value.size() > kMaxLength) {
            fail(u"string %1 is longer than %2 UTF-16 units"_s.arg(id).arg(kMaxLength));
            continue;
        }
        if (language < 0) {
            fail(u"a LANGUAGE line must come before the first string"_s);
            language = -2; // report this once
        }
        // An id not above the last kept one is either a repeat, which find locates, or out of
        // order; neither is appended.
        if (!entries.empty() && id <= entries.back().id) {
            const StringTableEntry *same = find(id);
            if (same)
                fail(u"duplicate string id %1 (first on line %2)"_s.arg(id).arg(same->line));
            else
                fail(u"string id %1 is out of order: it follows %2 (ids must ascend)"_s.arg(id).arg(
                    entries.back().id));
            continue;
        }
        entries.push_back({id, value, lineNumber});
    }

    // Still -1 only when no LANGUAGE line was read and no string reported its absence; -2 means
    // that report was made.
    if (language == -1)
        errors.push_back({0, u"no LANGUAGE line"_s});
    return errors.size() == errorsBefore;
}

const StringTableEntry *StringTableScript::find(unsigned id) const
{
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const StringTableEntry &e, unsigned v) { return e.id < v; });
    return it != entries.end() && it->id == id ? &*it : nullptr;
}

} // namespace vn
