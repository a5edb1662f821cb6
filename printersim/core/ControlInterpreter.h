#pragma once

#include <QString>
#include <QStringList>

namespace vn::printersim {

class Printer;

// The control channel's commands: one line in, a reply out. They change the printer's state
// while it runs (conditions, supplies, paper, faults) and show what it recorded. `help` lists
// them; docs/printer-protocol.md describes them.
class ControlInterpreter
{
public:
    struct Reply
    {
        bool ok = true;
        QStringList lines; // output, or the error message when !ok
    };

    explicit ControlInterpreter(Printer &printer);

    Reply execute(const QString &line);
    // Splits a command line into words; double quotes group words ("a b" is one word).
    static QStringList split(const QString &line);
    static QStringList helpText();

    // Set when a "shutdown" command was accepted.
    bool shutdownRequested() const { return m_shutdown; }

private:
    Reply run(const QStringList &words);

    Printer &m_printer;
    bool m_shutdown = false;
};

} // namespace vn::printersim
