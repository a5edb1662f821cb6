#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace vn::printersim {

// One PJL command line split into its verb and items: "@PJL DEFAULT LANG = ENGLISH" gives the
// verb "DEFAULT" and the item LANG with the value "ENGLISH"; "@PJL INFO IWADEVICE" the verb
// "INFO" and the bare item IWADEVICE. Verbs and item names are upper-cased (PJL ignores their
// case); values keep theirs. A quoted value runs to the next double quote.
struct PjlCommand
{
    struct Item
    {
        QByteArray name;
        QByteArray value;
        bool hasValue = false;
        bool quoted = false;
    };

    QByteArray verb;
    QByteArray rest; // everything after the verb, leading blanks removed (ECHO, COMMENT)
    QList<Item> items;

    // The first item with this (upper-case) name, or nullptr.
    const Item *find(QByteArrayView name) const;
    // The name of the first item, or an empty array.
    QByteArray firstName() const { return items.isEmpty() ? QByteArray() : items.first().name; }

    static constexpr int kMaxItems = 64;
};

// Parses a line that starts with "@PJL" (without its line end). Nothing when the line is not a
// PJL command, a quote is left open, or it has more than kMaxItems items.
[[nodiscard]] std::optional<PjlCommand> parsePjlCommand(QByteArrayView line);

} // namespace vn::printersim
