#pragma once

#include <QString>
#include <QStringList>

namespace vn {

class Spooler;

// While the Tool Box runs, the other queues that print to the printer's port must not talk to
// the printer on their own: their bidirectional support is switched off at start and back on at
// the end.
class SiblingQueues
{
public:
    explicit SiblingQueues(Spooler &spooler);
    SiblingQueues();
    // Restores what is still switched off.
    ~SiblingQueues();
    SiblingQueues(const SiblingQueues &) = delete;
    SiblingQueues &operator=(const SiblingQueues &) = delete;

    // Clears the bidirectional bit of every local queue other than `printerName` whose port is
    // `portName` (letter case ignored) and that has the bit, remembering them. Returns their
    // number, -1 when the queues cannot be listed.
    int switchOff(const QString &printerName, const QString &portName);
    // Sets the bit again on every remembered queue (as it is now, apart from the bit) and forgets
    // them. Queues that are gone meanwhile are skipped.
    void restore();

    QStringList queues() const { return m_queues; }
    int count() const { return m_count; }

private:
    Spooler &m_spooler;
    QStringList m_queues;
    int m_count = 0;
};

} // namespace vn
