/*
 * Implements the key-list helpers of a query row and the command joining and lookup of a table
 * view.
 */
#include "toolbox/pjl/PjlQueryTable.h"

namespace vn {

// Counts keys up to the first empty one or kMaxKeys. For example, selfKeyed gives 1 and answerOnly
// gives 0.
std::span<const std::u16string_view> PjlQueryEntry::keyList() const
{
    std::size_t n = 0;
    while (n < keys.size() && !keys[n].empty())
        ++n;
    return std::span<const std::u16string_view>(keys.data(), n);
}

bool PjlQueryEntry::checksKeys() const
{
    // keys always has kMaxKeys slots, so reading index 0 is in range even for answerOnly rows.
    const std::u16string_view first = keys[0];
    if (first.empty())
        return false;
    return QStringView(first).compare(QStringView(command), Qt::CaseInsensitive) != 0;
}

QString PjlQueryTable::joinedCommands() const
{
    // The first pass sums the command lengths so that the text is allocated once before the second
    // pass appends.
    qsizetype length = 0;
    for (const PjlQueryEntry &row : m_rows)
        length += qsizetype(row.command.size());
    QString text;
    text.reserve(length);
    for (const PjlQueryEntry &row : m_rows)
        text.append(QStringView(row.command));
    return text;
}

const PjlQueryEntry *PjlQueryTable::find(QStringView command) const
{
    // Linear scan that returns the first match. Duplicate commands after it are never found.
    for (const PjlQueryEntry &row : m_rows) {
        if (QStringView(row.command).compare(command, Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace vn
