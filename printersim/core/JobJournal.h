#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <deque>
#include <functional>

namespace vn::printersim {

// One job as the printer received it: every byte from the UEL that opened it (or its first
// byte) to the "@PJL EOJ", UEL or disconnect that ended it.
struct RecordedJob
{
    enum class End
    {
        Eoj,        // "@PJL EOJ" after the closing UEL
        NextJob,    // the next job began
        Disconnect, // the connection closed
        Timeout,    // the channel stayed idle with the job open
        Restart,    // the printer restarted
    };

    int id = 0;
    int connection = 0;
    QDateTime received;
    QByteArray bytes;        // at most JobJournal's per-job limit
    qint64 size = 0;         // all bytes, kept or not
    QByteArray sha256;       // of all bytes
    bool truncated = false;  // bytes holds only the first part
    bool framed = false;     // opened by a UEL
    bool terminated = false; // a closing UEL arrived
    bool printData = false;  // carried page description data
    bool redacted = false;   // a password was masked in `bytes`
    End end = End::Disconnect;
    QString name;     // from @PJL JOB NAME= or COMMENT DNAME=
    QString owner;    // from @PJL SET USERNAME=
    int commands = 0; // PJL command lines
};

QString endName(RecordedJob::End end);

// The printer's job journal: the last jobs, bounded in count and bytes.
class JobJournal
{
public:
    static constexpr qsizetype kDefaultMaxJobs = 200;
    static constexpr qsizetype kDefaultMaxJobBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kDefaultMaxTotalBytes = 64 * 1024 * 1024;

    explicit JobJournal(qsizetype maxJobs = kDefaultMaxJobs,
                        qsizetype maxJobBytes = kDefaultMaxJobBytes,
                        qsizetype maxTotalBytes = kDefaultMaxTotalBytes);

    qsizetype maxJobBytes() const { return m_maxJobBytes; }
    // Files the job under the next id and returns it.
    int add(RecordedJob job);
    const std::deque<RecordedJob> &jobs() const { return m_jobs; }
    const RecordedJob *find(int id) const;
    void clear();

    // Called for each job filed (the server writes print jobs to its record folder).
    std::function<void(const RecordedJob &)> onRecorded;

private:
    std::deque<RecordedJob> m_jobs;
    qsizetype m_maxJobs;
    qsizetype m_maxJobBytes;
    qsizetype m_maxTotalBytes;
    qsizetype m_totalBytes = 0;
    int m_nextId = 1;
};

} // namespace vn::printersim
