#pragma once

#include "toolbox/pjl/PjlResponseList.h"

#include <QString>
#include <QStringView>

namespace vn {

// The working object of one exchange: the job text sent to the printer and the printer's
// answer, parsed into command/response pairs. Not shared between threads.
class PjlJob
{
public:
    // The PJL Universal Exit Language sequence that frames every job.
    static constexpr QStringView kUniversalExit = u"\x1b%-12345X";

    // Stores `commands` (lines ending "\r\n") and returns the job text: the exit sequence, the
    // commands and the exit sequence again.
    QString Build(const QString &commands);

    // Takes one answer text from the printer. With `clearFirst` the pairs of earlier answers
    // are dropped first; otherwise the new pairs are appended to them. Returns true when the
    // answer is complete, false when it is empty, when its first block has no form feed yet, or
    // when the printer refused a command (a "?" body).
    //
    // Answer format: blocks of an echo line ending "\r\n", body lines, and a form feed. The
    // pair's command is the echo line up to its first "=" (the whole line with its "\r\n" when
    // there is none); its response is the body without the "\r\n" before the form feed, or,
    // when the body is empty, the rest of the echo line after the "=".
    bool SetResponse(const QString &text, bool clearFirst);

    PjlResponseList &Responses() { return m_responses; }
    const PjlResponseList &Responses() const { return m_responses; }

    const QString &jobText() const { return m_jobText; }
    const QString &commands() const { return m_commands; }
    const QString &responseText() const { return m_responseText; }

private:
    bool parse();

    QString m_jobText;
    QString m_commands;
    PjlResponseList m_responses;
    QString m_responseText;
};

} // namespace vn
