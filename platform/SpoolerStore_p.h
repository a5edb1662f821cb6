#pragma once

#include "platform/Spooler.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

namespace vn {

// A JSON document in a file shared by several processes. Every change is a read-modify-write
// under an exclusive lock on "<file>.lock" and replaces the file atomically (temporary file and
// rename), so concurrent writers lose nothing and readers never see half a file. Reads need no
// lock; the parsed document is kept until the file changes.
class SpoolerStore
{
public:
    explicit SpoolerStore(QString path);

    QString path() const { return m_path; }

    // The current document; an empty object when the file does not exist yet. Damaged, with the
    // file left untouched, when it is not a JSON object.
    SpoolerStatus read(QJsonObject &document);
    // Runs `edit` on the current document under the lock and writes the result back when `edit`
    // succeeds. A damaged file is never overwritten; an empty one (0 bytes) is kept aside first.
    SpoolerStatus update(const std::function<SpoolerStatus(QJsonObject &document)> &edit);
    // Identifies the file's current version (device, inode, size, modification time); empty when
    // it does not exist.
    QByteArray stamp() const;

private:
    SpoolerStatus readLocked(QJsonObject &document);
    SpoolerStatus keepEmptyFileAside();

    QString m_path;
    std::mutex m_mutex;
    QByteArray m_cachedStamp;
    QJsonObject m_cached;
};

} // namespace vn
