#include "toolbox/pjl/PjlJob.h"

namespace vn {

QString PjlJob::Build(const QString &commands)
{
    m_commands = commands;
    m_jobText.clear();
    m_jobText.reserve(2 * kUniversalExit.size() + commands.size());
    m_jobText.append(kUniversalExit).append(commands).append(kUniversalExit);
    return m_jobText;
}

bool PjlJob::SetResponse(const QString &text, bool clearFirst)
{
    if (clearFirst)
        m_responses.clear();
    m_responseText = text;
    if (text.isEmpty())
        return false;
    return parse();
}

bool PjlJob::parse()
{
    static constexpr QStringView kLineEnd = u"\r\n";
    const QStringView text(m_responseText);
    const qsizetype length = text.size();
    bool addedAny = false;
    qsizetype p = 0;

    while (p < length) {
        const qsizetype lineEnd = text.indexOf(kLineEnd, p);
        if (lineEnd < 0)
            return true; // trailing text without a line: nothing more to read
        const qsizetype bodyStart = lineEnd + 2;
        const QStringView echo = text.sliced(p, bodyStart - p);

        QStringView command = echo;
        QStringView response;
        const qsizetype equals = echo.indexOf(u'=');
        if (equals >= 0) {
            command = echo.first(equals);
            response = echo.sliced(equals + 1);
        }

        const qsizetype formFeed = text.indexOf(u'\f', bodyStart);
        if (formFeed < 0)
            return addedAny; // a block still arriving counts only when none came before

        // The body's last line ends with "\r\n" before the form feed; that line end is not part
        // of the body. A body without it (or shorter than it) is kept whole.
        QStringView body = text.sliced(bodyStart, formFeed - bodyStart);
        if (body.endsWith(kLineEnd))
            body.chop(2);

        if (body.compare(u"?", Qt::CaseInsensitive) == 0)
            return false; // the printer does not know one of the commands
        if (!body.isEmpty())
            response = body;

        m_responses.append(PjlResponse{command.toString(), response.toString()});
        addedAny = true;
        p = formFeed + 1;
    }
    return true;
}

} // namespace vn
