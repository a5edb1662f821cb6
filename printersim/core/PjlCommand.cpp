/*
 * Splits one "@PJL" line into an upper-cased verb, the raw text after it, and a list of items.
 * Leading blanks are skipped and "@PJL" must be followed by a blank or the line end. Each item is
 * a bare name, a name with "=" and a value, or a quoted string. Whitespace around "=" is allowed,
 * and a stray "=" is skipped. Parsing fails on an unclosed quote or when a 65th item is about to
 * be added.
 */
#include "printersim/core/PjlCommand.h"

namespace vn::printersim {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

void skipSpaces(QByteArrayView text, qsizetype &pos)
{
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

} // namespace

// Linear scan, so with repeated names the first one wins; names are compared exactly, which is why
// callers pass upper case.
const PjlCommand::Item *PjlCommand::find(QByteArrayView name) const
{
    for (const Item &item : items) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

std::optional<PjlCommand> parsePjlCommand(QByteArrayView line)
{
    qsizetype pos = 0;
    skipSpaces(line, pos);
    // Only the first four characters are compared, case-insensitively, so "@pjl" is accepted;
    // "@PJLX" is then rejected by the blank check below.
    if (line.size() - pos < 4 ||
        QByteArrayView(line.sliced(pos, 4)).compare("@PJL", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    pos += 4;
    if (pos < line.size() && !isSpace(line[pos]))
        return std::nullopt;
    skipSpaces(line, pos);

    PjlCommand command;
    const qsizetype verbStart = pos;
    // The verb also stops at "=", so in "@PJL X=1" the verb is "X" and "=1" is left for the item
    // loop.
    while (pos < line.size() && !isSpace(line[pos]) && line[pos] != '=')
        ++pos;
    command.verb = line.sliced(verbStart, pos - verbStart).toByteArray().toUpper();
    skipSpaces(line, pos);
    // rest keeps the original case and inner spacing; only trailing blanks are chopped.
    command.rest = line.sliced(pos).toByteArray();
    while (!command.rest.isEmpty() && isSpace(command.rest.back()))
        command.rest.chop(1);

    while (pos < line.size()) {
        // The count is checked before each new item, so exactly kMaxItems items parse and one more
        // makes the whole line fail.
        if (command.items.size() >= PjlCommand::kMaxItems)
            return std::nullopt;
        PjlCommand::Item item;
        if (line[pos] == '"') {
            const qsizetype close = line.indexOf('"', pos + 1);
            if (close < 0)
                return std::nullopt;
            // A quoted item that stands alone keeps its case and has no value; hasValue stays
            // false.
            item.name = line.sliced(pos + 1, close - pos - 1).toByteArray();
            item.quoted = true;
            pos = close + 1;
        } else {
            const qsizetype nameStart = pos;
            // An unquoted name also stops at a double quote, so NAME"x" gives a bare item NAME
            // followed by a quoted item "x".
            while (pos < line.size() && !isSpace(line[pos]) && line[pos] != '=' && line[pos] != '"')
                ++pos;
            item.name = line.sliced(nameStart, pos - nameStart).toByteArray().toUpper();
            qsizetype look = pos;
            // The look-ahead uses a separate position so that, without "=", the blanks stay for
            // the next item; "LANG = ENGLISH" still pairs name and value.
            skipSpaces(line, look);
            if (look < line.size() && line[look] == '=') {
                pos = look + 1;
                skipSpaces(line, pos);
                item.hasValue = true;
                if (pos < line.size() && line[pos] == '"') {
                    const qsizetype close = line.indexOf('"', pos + 1);
                    if (close < 0)
                        return std::nullopt;
                    item.value = line.sliced(pos + 1, close - pos - 1).toByteArray();
                    item.quoted = true;
                    pos = close + 1;
                } else {
                    const qsizetype valueStart = pos;
                    // An unquoted value runs to the next blank and may contain "=" or quotes.
                    while (pos < line.size() && !isSpace(line[pos]))
                        ++pos;
                    item.value = line.sliced(valueStart, pos - valueStart).toByteArray();
                }
            } else if (item.name.isEmpty()) {
                // A stray "=" (or quote handled above): skip it.
                ++pos;
                skipSpaces(line, pos);
                continue;
            }
        }
        command.items.append(item);
        skipSpaces(line, pos);
    }
    return command;
}

} // namespace vn::printersim
