#pragma once

#include "toolbox/pagekit/CommandPage.h"

#include <QString>

#include <functional>
#include <string_view>

class QPlainTextEdit;

namespace vn {

// "Machine Check" (page 130): runs one of the printer's eight engine checks in a relay session
// and shows what the printer reports while it runs; plays the sound that belongs to the check.
// While a check runs the program refuses to change the page or tab and to close (testRunning).
// The check ends when the printer's reports say so; the user cannot stop it.
class MachineCheckPage : public CommandPage
{
public:
    static constexpr int kPageId = 130;
    static constexpr int kTestList = 4205;
    static constexpr int kPlaySound = 4202;
    static constexpr int kStart = 4203;
    static constexpr int kResultBox = 4204;

    // One engine check: its label, its command and the sound file that goes with it.
    struct DiagnosticTest
    {
        unsigned labelId;
        std::u16string_view command;
        std::u16string_view soundFile;
    };

    explicit MachineCheckPage(PrinterContext &context, QWidget *parent = nullptr);

    // The Start button: asks for the feed roll check's confirmation, then starts the session.
    void startCheck();
    // The Play of Sound button: the selected check's sound file from the installation's sound
    // folder ("Cannot find file." when it is missing); nothing waits for the sound.
    void playSound();

    // How a found sound file is played (tests record it); by default the platform's player,
    // which fails quietly where the desktop has no audio.
    using SoundSink = std::function<bool(const QString &path)>;
    void setSoundSink(SoundSink sink) { m_playSound = std::move(sink); }

protected:
    void initialisePage() override;
    std::optional<PageAnswer> commandAnswer(const PjlResponseList &list, LParam marker) override;
    void onPjlDone(int result) override;

private:
    const DiagnosticTest *selectedTest() const;
    QPlainTextEdit *resultBox() const;
    void appendReport(const QString &body);

    SoundSink m_playSound;
};

} // namespace vn
