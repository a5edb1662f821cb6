#pragma once

#include "toolbox/pjl/TextValueRow.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string_view>

namespace vn::cli {

// What values a printer variable takes.
enum class ValueRule
{
    Choice,   // one word of `choices` (letter case ignored)
    Range,    // a whole number from `minimum` to `maximum` in steps of `step`, or one of `choices`
    ReadOnly, // reported by the printer, never set
};

// One printer variable the command line reads and sets. Settable variables are read with
// "@PJL DINQUIRE <name>" and set with "@PJL DEFAULT <name>=<value>"; read-only ones are taken
// from the answer to `answerCommand` by "<name>=".
struct CliVariable
{
    std::u16string_view name;
    ValueRule rule = ValueRule::Choice;
    std::span<const TextValueRow> choices{}; // their pjlValue words
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    bool needsRestart = false; // takes effect after the printer restarts
    std::u16string_view answerCommand{};
    bool hexAddress = false; // an IPv4 address the printer gives in hexadecimal, shown dotted

    bool settable() const { return rule != ValueRule::ReadOnly; }
    QString nameText() const;
    // The line that asks the printer for the variable, with its "\r\n".
    QString queryCommand() const;
    // "@PJL DEFAULT <name>=<value>\r\n" for a value CanonicalValue accepted.
    QString setCommand(const QString &value) const;
    // The variable's value in the answer body to queryCommand(); empty when it is not there.
    QString valueFromAnswer(const QString &body) const;
    // What the value may be, for messages and the variable list ("1-30", "ON, OFF").
    QString allowedText() const;
};

// Every variable, in the order the list shows them.
std::span<const CliVariable> allVariables();

// The variable called `name` (letter case ignored); nullptr when there is none.
const CliVariable *findVariable(const QString &name);

// The value as it goes to the printer: a choice in upper case, a number in plain decimal.
// Nothing when the variable does not take it. Values never carry anything but letters, digits
// and "_", so that no value can end its command line or start another one.
std::optional<QString> canonicalValue(const CliVariable &variable, const QString &value);

// True when the value the printer reads back is the one that was sent.
bool sameValue(const CliVariable &variable, const QString &sent, const QString &readBack);

} // namespace vn::cli
