#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vn {

// One row of a page's query: a PJL command line (with its trailing "\r\n") and the substrings
// that the printer's answer to it must hold. The key list ends at the first empty key. A row
// whose first key is empty, or equal to its own command (case ignored), asks only that the
// command be answered.
struct PjlQueryEntry
{
    static constexpr std::size_t kMaxKeys = 16;

    std::u16string_view command;
    std::array<std::u16string_view, kMaxKeys> keys{};

    // The keys before the first empty one.
    std::span<const std::u16string_view> keyList() const;
    // True when the answer to this row must hold every key of keyList().
    bool checksKeys() const;
};

// A row that only needs its command answered.
constexpr PjlQueryEntry answerOnly(std::u16string_view command)
{
    return PjlQueryEntry{command, {}};
}

// A row whose key is its own command text: it too only needs its command answered.
constexpr PjlQueryEntry selfKeyed(std::u16string_view command)
{
    return PjlQueryEntry{command, {command}};
}

// A page's query: a view over constant rows. The table ends at the first row whose command is
// empty (or at the end of the rows given); the rows themselves are never copied.
class PjlQueryTable
{
public:
    constexpr PjlQueryTable() = default;
    constexpr PjlQueryTable(std::span<const PjlQueryEntry> rows)
        : m_rows(rows.first(terminatedLength(rows)))
    {}
    template<std::size_t N>
    constexpr PjlQueryTable(const PjlQueryEntry (&rows)[N])
        : PjlQueryTable(std::span<const PjlQueryEntry>(rows))
    {}

    constexpr std::size_t size() const { return m_rows.size(); }
    constexpr bool isEmpty() const { return m_rows.empty(); }
    constexpr const PjlQueryEntry &operator[](std::size_t index) const { return m_rows[index]; }
    constexpr auto begin() const { return m_rows.begin(); }
    constexpr auto end() const { return m_rows.end(); }
    constexpr std::span<const PjlQueryEntry> rows() const { return m_rows; }

    // The commands of all rows, in order and without separators: the text a page sends to
    // read the printer.
    QString joinedCommands() const;
    // The first row whose command equals `command` (case ignored); nullptr when none.
    const PjlQueryEntry *find(QStringView command) const;

private:
    static constexpr std::size_t terminatedLength(std::span<const PjlQueryEntry> rows)
    {
        std::size_t n = 0;
        while (n < rows.size() && !rows[n].command.empty())
            ++n;
        return n;
    }

    std::span<const PjlQueryEntry> m_rows;
};

} // namespace vn
