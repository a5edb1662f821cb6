/*
 * Plays a wave file by starting an external player program detached, and remembers that player's
 * process id and the file's absolute path so that the next play or stop can end it. One mutex
 * guards both fields; stopLocked expects its caller to hold it.
 */
#include "platform/SoundPlayer.h"

#include "platform/ProcessLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <csignal>
#include <sys/types.h>

Q_DECLARE_LOGGING_CATEGORY(lcShell)

namespace vn {

SoundPlayer &SoundPlayer::instance()
{
    static SoundPlayer player;
    return player;
}

bool SoundPlayer::play(const QString &waveFile, ProcessLauncher *launcher)
{
    std::lock_guard lock(m_mutex);
    // The previous sound ends before the file is checked, so even a failed play leaves nothing
    // playing.
    stopLocked();
    const QFileInfo info(waveFile);
    if (!info.isFile())
        return false;
    QString player = qEnvironmentVariable("VN_SOUND_PLAYER");
    QStringList arguments;
    if (player.isEmpty()) {
        for (const QString &candidate :
             {QStringLiteral("paplay"), QStringLiteral("pw-play"), QStringLiteral("aplay")}) {
            if (!ProcessLauncher::findProgram(candidate).isEmpty()) {
                player = candidate;
                break;
            }
        }
        // Only aplay gets -q; a player named in VN_SOUND_PLAYER receives the file path and nothing
        // else.
        if (player == QStringLiteral("aplay"))
            arguments << QStringLiteral("-q");
    }
    if (player.isEmpty()) {
        qCWarning(lcShell) << "no sound player installed (paplay, pw-play or aplay)";
        return false;
    }
    arguments << info.absoluteFilePath();
    QString error;
    ProcessLauncher &start = launcher ? *launcher : ProcessLauncher::system();
    if (!start.startDetached(player, arguments, &m_player, &error)) {
        qCWarning(lcShell) << "cannot play" << waveFile << ":" << error;
        m_player = 0;
        return false;
    }
    m_playing = info.absoluteFilePath();
    return true;
}

void SoundPlayer::stop()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

void SoundPlayer::stopLocked()
{
    if (m_player > 0 && isProcessRunning(m_player)) {
        // Only when the process is still our player: its id may have been reused.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_player));
        // The process counts as our player only when one of its NUL-separated command-line
        // arguments equals the absolute path that was handed to the player.
        if (cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().split('\0').contains(QFile::encodeName(m_playing)))
            ::kill(static_cast<pid_t>(m_player), SIGTERM);
    }
    m_player = 0;
    m_playing.clear();
}

} // namespace vn
