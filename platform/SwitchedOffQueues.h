#pragma once

#include <QString>
#include <QStringList>

namespace vn {

class Spooler;

// While a program has other queues' bidirectional support switched off, it keeps their names in
// the user's runtime folder ("bidi-off-<pid>-<start time>"), so that a run that dies without
// switching them on again is mended by the next start of the Tool Box or the status monitor.
struct ProcessIdentity
{
    qint64 pid = 0;
    QString startTime; // the kernel's start time of the process; tells a reused pid apart

    static ProcessIdentity current();
    bool isRunning() const;
};

// Records `queues` as switched off by `owner` (this process unless given), replacing what it
// recorded before; an empty list removes the record. False when it cannot be written.
bool recordSwitchedOffQueues(const QStringList &queues,
                             const ProcessIdentity &owner = ProcessIdentity::current());

// Switches support on again for every queue recorded by a process that is gone, then removes
// those records. Returns how many queues got their support back.
int restoreAbandonedQueues(Spooler &spooler);

// Sets the bidirectional bit of queue `name` again, leaving its other attributes as they are now.
// False when the queue is gone or refuses.
bool switchBidiOn(const QString &name, Spooler &spooler);

} // namespace vn
