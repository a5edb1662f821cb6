/*
 * Collects messages about damaged stored files in one process-wide list guarded by a mutex; a
 * message already listed is not added again.
 */
#include "platform/StoredFileProblems.h"

#include <mutex>

namespace vn {

namespace {

std::mutex g_mutex;

QStringList &problems()
{
    static QStringList list;
    return list;
}

} // namespace

void noteStoredFileProblem(const QString &message)
{
    std::lock_guard lock(g_mutex);
    if (!problems().contains(message))
        problems().append(message);
}

QStringList storedFileProblems()
{
    std::lock_guard lock(g_mutex);
    return problems();
}

} // namespace vn
