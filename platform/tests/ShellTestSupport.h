#pragma once

#include "platform/ProcessLauncher.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <thread>
#include <vector>

namespace vn::testing {

// Records what would have been started instead of starting it.
class RecordingLauncher : public ProcessLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> starts;
    bool succeed = true;
    std::int64_t nextProcessId = 4242;

    bool startDetached(const QString &program, const QStringList &arguments,
                       std::int64_t *processId, QString *error) override
    {
        starts.push_back({program, arguments});
        if (!succeed) {
            if (error)
                *error = QStringLiteral("refused by the test");
            return false;
        }
        if (processId)
            *processId = nextProcessId;
        return true;
    }
};

// The arguments a vnplatform_window_peer wrote (NUL-terminated each), waiting up to 10 s for the
// file to appear.
inline std::optional<QStringList> waitForDumpedArguments(const QString &path)
{
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList arguments;
    QByteArray bytes = file.readAll();
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\0');
        if (end < 0)
            return std::nullopt;
        arguments.push_back(QString::fromUtf8(bytes.left(end)));
        bytes.remove(0, end + 1);
    }
    return arguments;
}

} // namespace vn::testing
