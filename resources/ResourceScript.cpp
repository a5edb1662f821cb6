/*
 * Reads the quoted strings of the resource scripts and formats parse faults. readScriptString
 * walks the text one UTF-16 unit at a time from the opening quote, copying plain characters,
 * decoding escapes and refusing anything that would run past the line; a second pass over the
 * decoded value checks what escapes can bring in. formatScriptError leaves out the line part when
 * the fault concerns the whole file.
 */
#include "resources/ResourceScript.h"

using namespace Qt::StringLiterals;

namespace vn {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

bool readScriptString(QStringView text, qsizetype start, QString &value, qsizetype &end,
                      QString &problem)
{
    value.clear();
    if (start >= text.size() || text[start] != u'"') {
        problem = u"expected a quoted text"_s;
        return false;
    }
    qsizetype i = start + 1;
    while (true) {
        // The text ending or a line break before the closing quote fails, so a quoted text never
        // spans lines.
        if (i >= text.size() || isLineBreak(text[i])) {
            problem = u"the quoted text is not closed on its line"_s;
            return false;
        }
        const QChar c = text[i];
        if (c == u'"') {
            end = i + 1;
            break;
        }
        if (c != u'\\') {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                problem = u"raw control character U+%1 in a quoted text; write it as an escape"_s
                              .arg(c.unicode(), 4, 16, QChar(u'0'))
                              .toUpper();
                return false;
            }
            // A valid pair is copied and skipped together; a high surrogate as the last unit falls
            // through to the unpaired error.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                value.append(c);
                value.append(text[i + 1]);
                i += 2;
                continue;
            }
            if (c.isSurrogate()) {
                problem = u"unpaired surrogate in a quoted text"_s;
                return false;
            }
            value.append(c);
            ++i;
            continue;
        }
        // An escape.
        if (i + 1 >= text.size() || isLineBreak(text[i + 1])) {
            problem = u"a backslash ends the line inside a quoted text"_s;
            return false;
        }
        const QChar e = text[i + 1];
        switch (e.unicode()) {
        case u'r':
            value.append(u'\r');
            i += 2;
            continue;
        case u'n':
            value.append(u'\n');
            i += 2;
            continue;
        case u't':
            value.append(u'\t');
            i += 2;
            continue;
        case u'\\':
            value.append(u'\\');
            i += 2;
            continue;
        case u'"':
            value.append(u'"');
            i += 2;
            continue;
        case u'u': {
            int code = 0;
            for (int k = 0; k < 4; ++k) {
                const int v = i + 2 + k < text.size() ? hexValue(text[i + 2 + k]) : -1;
                if (v < 0) {
                    problem = u"\\u needs exactly four hexadecimal digits"_s;
                    return false;
                }
                code = code * 16 + v;
            }
            value.append(QChar(char16_t(code)));
            i += 6;
            continue;
        }
        default:
            problem = u"unknown escape \\%1 (known: \\r \\n \\t \\\\ \\\" \\uXXXX)"_s.arg(e);
            return false;
        }
    }
    // Surrogates written as \u escapes must pair up as well.
    for (qsizetype k = 0; k < value.size(); ++k) {
        const QChar c = value[k];
        if (c.isHighSurrogate() && k + 1 < value.size() && value[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (c.isSurrogate()) {
            problem = u"unpaired surrogate in a quoted text"_s;
            return false;
        }
        if (c.unicode() == 0) {
            problem = u"a quoted text cannot hold the character U+0000"_s;
            return false;
        }
    }
    return true;
}

QString formatScriptError(const QString &fileName, const ScriptError &error)
{
    // A positive line gives "file:line: error: message"; otherwise the line part is left out.
    if (error.line > 0)
        return u"%1:%2: error: %3"_s.arg(fileName).arg(error.line).arg(error.message);
    return u"%1: error: %2"_s.arg(fileName, error.message);
}

} // namespace vn
