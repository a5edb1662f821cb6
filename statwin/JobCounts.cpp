/*
 * Counts print jobs in a raw queue item and keeps the derived totals. countQueueJobs parses one
 * buffer into own and total counts; updateJobCounts files them under the printer or spooler queue
 * and recomputes every combined figure.
 */
#include "statwin/JobCounts.h"

#include <algorithm>
#include <cstring>

namespace vn::statwin {

namespace {

constexpr std::size_t kCountBytes = 4;
constexpr std::size_t kJobRecordBytes = 580;
constexpr std::size_t kOwnerOffset = 512;
// (580 - 512) / 2 = 34 UTF-16 units for the owner name.
constexpr std::size_t kOwnerUnits = (kJobRecordBytes - kOwnerOffset) / 2;

QString ownerOf(const char *record)
{
    char16_t units[kOwnerUnits];
    // The copy into an aligned local array avoids reading char16_t through a possibly misaligned
    // pointer. The name ends at the first zero unit, or after 34 units when it has none.
    std::memcpy(units, record + kOwnerOffset, sizeof units);
    qsizetype length = 0;
    while (length < static_cast<qsizetype>(kOwnerUnits) && units[length] != 0)
        ++length;
    return QString::fromUtf16(units, length);
}

} // namespace

QueueJobs countQueueJobs(const std::vector<char> &item, const QString &userName)
{
    QueueJobs jobs;
    if (item.size() < kCountBytes)
        return jobs;
    std::uint32_t claimed = 0;
    // The count word is taken in host byte order.
    std::memcpy(&claimed, item.data(), kCountBytes);
    // A trailing partial record is ignored. For example, 4 + 2 × 580 + 100 = 1264 bytes hold 2
    // records, so a claimed count of 5 still counts 2.
    const std::size_t present = (item.size() - kCountBytes) / kJobRecordBytes;
    const std::size_t records = std::min<std::size_t>(claimed, present);
    for (std::size_t i = 0; i < records; ++i) {
        const char *record = item.data() + kCountBytes + i * kJobRecordBytes;
        ++jobs.total;
        // With an empty user name, no job is counted as the user's own.
        if (!userName.isEmpty() && ownerOf(record).compare(userName, Qt::CaseInsensitive) == 0)
            ++jobs.own;
    }
    return jobs;
}

void updateJobCounts(JobCountState &state, JobQueue queue, QueueJobs jobs)
{
    // Only one queue changes per call; the other queue's fields carry over from the previous
    // `now`, while all derived fields are recomputed from both.
    state.before = state.now;
    JobCounts &now = state.now;
    if (queue == JobQueue::Printer) {
        now.ownQueue = jobs.own;
        now.totalQueue = jobs.total;
    } else {
        now.ownSpooler = jobs.own;
        now.totalSpooler = jobs.total;
    }
    now.othersQueue = now.totalQueue - now.ownQueue;
    now.othersSpooler = now.totalSpooler - now.ownSpooler;
    now.ownTotal = now.ownSpooler + now.ownQueue;
    now.total = now.totalQueue + now.totalSpooler;
}

} // namespace vn::statwin
