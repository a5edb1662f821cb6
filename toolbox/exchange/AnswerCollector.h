#pragma once

#include "platform/Clock.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <vector>

namespace vn {

// What the printer has answered to the job that went out last, gathered from the status monitor
// in small steps, so that a wait for the answer can end as soon as it is in.
//
// Every "GetResponse" of an exchange goes through collect(): what it brings into "TBValue" is
// read at once and kept until the exchange takes its answer, so nothing the monitor handed over
// is lost between two asks, and take() gives what a single ask at that moment would have given.
class AnswerCollector
{
public:
    struct Link
    {
        std::function<int()> getResponse;         // asks for the answer; the status-manager code
        std::function<int(QString &)> readAnswer; // reads "TBValue"; the status-manager code
        // "GetResponse" that waits up to the time given for the answer; empty where the status
        // manager cannot wait.
        std::function<int(Milliseconds)> awaitResponse;
    };

    explicit AnswerCollector(Link link);

    // A job went out: what was gathered for an earlier one is dropped, and each command line of
    // `commands` now expects its block.
    void begin(const QString &commands);
    // Asks the monitor for what came since the last ask and keeps it. The "GetResponse" code.
    [[nodiscard]] int collect();
    // As collect(), but the monitor answers once the answer is in or `timeout` passed. Only
    // where canWait().
    [[nodiscard]] int collectWaiting(Milliseconds timeout);
    [[nodiscard]] bool canWait() const { return static_cast<bool>(m_link.awaitResponse); }
    // The answer for the exchange: what was gathered since the last take, or, when nothing was,
    // what "TBValue" holds now; 1 (nothing new) when "TBValue" holds only what was gathered and
    // taken already (the monitor keeps it when an ask fails, e.g. after the printer went away).
    // The status-manager code.
    [[nodiscard]] int take(QString &answer);

    // Every command line of the job has its block (echo line up to its form feed), answered or
    // refused, among what was gathered.
    [[nodiscard]] bool complete() const;
    // A wait for the answer may still end early: the job expects blocks, and they are not all in
    // and taken yet.
    [[nodiscard]] bool mayEndEarly() const;

    // The key that ties a block to its command: the line up to its first "=", without surplus
    // white space, in upper case ("@PJL DINQUIRE X=1" and "@pjl dinquire  x" give the same).
    static QString lineKey(QStringView line);

private:
    // Keeps what an ask with result `code` brought into "TBValue"; returns `code`.
    int absorb(int code);
    void scan(const QString &text);

    Link m_link;
    std::vector<QString> m_expected;
    std::size_t m_matched = 0;
    QString m_gathered;          // not taken yet
    bool m_heldGathered = false; // "TBValue" at the monitor holds text gathered already
    QString m_partial;           // the start of a block whose form feed has not come yet
};

} // namespace vn
