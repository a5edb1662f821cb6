/*
 * Keeps an ordered, bounded log of recorded jobs. Each job gets an increasing id, and the oldest
 * jobs are dropped when the count or byte total goes over the limits. add stores, trims and then
 * reports the new job through onRecorded. clear empties the log but keeps the id counter.
 */
#include "printersim/core/JobJournal.h"

namespace vn::printersim {

QString endName(RecordedJob::End end)
{
    switch (end) {
    case RecordedJob::End::Eoj:
        return QStringLiteral("eoj");
    case RecordedJob::End::NextJob:
        return QStringLiteral("next-job");
    case RecordedJob::End::Disconnect:
        return QStringLiteral("disconnect");
    case RecordedJob::End::Timeout:
        return QStringLiteral("timeout");
    case RecordedJob::End::Restart:
        return QStringLiteral("restart");
    }
    // Reached only for values outside the enum.
    return QString();
}

// Allows at least one job, and a total byte budget at least as large as the per-job limit.
JobJournal::JobJournal(qsizetype maxJobs, qsizetype maxJobBytes, qsizetype maxTotalBytes)
    : m_maxJobs(std::max<qsizetype>(maxJobs, 1))
    , m_maxJobBytes(std::max<qsizetype>(maxJobBytes, 0))
    , m_maxTotalBytes(std::max<qsizetype>(maxTotalBytes, maxJobBytes))
{}

int JobJournal::add(RecordedJob job)
{
    job.id = m_nextId++;
    m_totalBytes += job.bytes.size();
    m_jobs.push_back(std::move(job));
    // The size() > 1 test means the newest job is never evicted, so a single job over the byte
    // budget is still kept.
    while (m_jobs.size() > std::size_t(m_maxJobs) ||
           (m_totalBytes > m_maxTotalBytes && m_jobs.size() > 1)) {
        m_totalBytes -= m_jobs.front().bytes.size();
        m_jobs.pop_front();
    }
    if (onRecorded)
        onRecorded(m_jobs.back());
    return m_jobs.back().id;
}

const RecordedJob *JobJournal::find(int id) const
{
    for (const RecordedJob &job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

void JobJournal::clear()
{
    m_jobs.clear();
    m_totalBytes = 0;
}

} // namespace vn::printersim
