#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vn::statwin {

// Which queue item a count comes from.
enum class JobQueue
{
    Printer, // "PrinterQueue": jobs inside the printer
    Spooler  // "SpoolerQueue": jobs still in the spooler
};

// The jobs of both queues, the user's own against everybody's.
struct JobCounts
{
    std::int32_t ownQueue = 0;
    std::int32_t ownSpooler = 0;
    std::int32_t totalQueue = 0;
    std::int32_t totalSpooler = 0;
    std::int32_t othersQueue = 0;
    std::int32_t othersSpooler = 0;
    std::int32_t ownTotal = 0;
    std::int32_t total = 0;
};

// The counts now and as they were before the last queue item was read.
struct JobCountState
{
    JobCounts now;
    JobCounts before;
};

// Jobs of one queue item.
struct QueueJobs
{
    std::int32_t own = 0;
    std::int32_t total = 0;
};

// Counts the job records of a queue item (a 32-bit count, then 580-byte records with the owner
// at byte 512). A job is the user's own when its owner equals `userName`, ignoring case. Only
// the records the buffer really holds are counted, whatever the count word claims.
QueueJobs countQueueJobs(const std::vector<char> &item, const QString &userName);

// Files a fresh count of one queue: the old counts become `before`, the derived counts follow.
void updateJobCounts(JobCountState &state, JobQueue queue, QueueJobs jobs);

} // namespace vn::statwin
