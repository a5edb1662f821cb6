#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

namespace vn {

class ProcessLauncher;

// Plays wave files asynchronously, one at a time per process: a new sound ends the one still
// playing. No default sound stands in for a file that cannot be played. The player is
// VN_SOUND_PLAYER (a program path or name, given the file as its one argument), else the first
// of paplay, pw-play and aplay that is installed.
class SoundPlayer
{
public:
    static SoundPlayer &instance();

    // Starts playing and returns at once. False when the file does not exist or no player
    // could be started; nothing plays then.
    [[nodiscard]] bool play(const QString &waveFile, ProcessLauncher *launcher = nullptr);
    // Ends the sound that is playing, if any.
    void stop();

private:
    void stopLocked();

    std::mutex m_mutex;
    std::int64_t m_player = 0; // the player process of the last sound
    QString m_playing;
};

} // namespace vn
