#include "toolbox/exchange/AnswerCollector.h"

#include "monitor/libvnsrm/vnsrm.h"

#include <utility>

namespace vn {

AnswerCollector::AnswerCollector(Link link)
    : m_link(std::move(link))
{}

QString AnswerCollector::lineKey(QStringView line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals >= 0)
        line = line.first(equals);
    return line.toString().simplified().toUpper();
}

void AnswerCollector::begin(const QString &commands)
{
    m_expected.clear();
    m_matched = 0;
    m_gathered.clear();
    m_heldGathered = false;
    m_partial.clear();
    for (const QStringView line : QStringView(commands).split(u"\r\n")) {
        QString key = lineKey(line);
        if (!key.isEmpty())
            m_expected.push_back(std::move(key));
    }
}

int AnswerCollector::collect()
{
    return absorb(m_link.getResponse ? m_link.getResponse() : VNSRM_FAILURE);
}

int AnswerCollector::collectWaiting(Milliseconds timeout)
{
    return absorb(m_link.awaitResponse ? m_link.awaitResponse(timeout) : VNSRM_FAILURE);
}

int AnswerCollector::absorb(int code)
{
    if (code == VNSRM_NO_ANSWER)
        m_heldGathered = false; // the monitor emptied "TBValue"
    if (code != VNSRM_OK)
        return code;
    m_heldGathered = false;
    QString text;
    // A read that fails leaves "TBValue" to the exchange's own read, as if nobody had asked.
    if (m_link.readAnswer && m_link.readAnswer(text) == VNSRM_OK && !text.isEmpty()) {
        m_gathered += text;
        m_heldGathered = true;
        scan(text);
    }
    return code;
}

int AnswerCollector::take(QString &answer)
{
    if (!m_gathered.isEmpty()) {
        answer = std::exchange(m_gathered, QString());
        return VNSRM_OK;
    }
    // Handing the same text on twice would be a new answer to the page that never came.
    if (m_heldGathered)
        return VNSRM_NO_ANSWER;
    return m_link.readAnswer ? m_link.readAnswer(answer) : VNSRM_FAILURE;
}

bool AnswerCollector::complete() const
{
    return !m_expected.empty() && m_matched == m_expected.size();
}

bool AnswerCollector::mayEndEarly() const
{
    return !m_expected.empty() && !(complete() && m_gathered.isEmpty());
}

void AnswerCollector::scan(const QString &text)
{
    m_partial += text;
    qsizetype from = 0;
    for (qsizetype formFeed = m_partial.indexOf(u'\f'); formFeed >= 0;
         formFeed = m_partial.indexOf(u'\f', from)) {
        QStringView block = QStringView(m_partial).sliced(from, formFeed - from);
        const qsizetype lineEnd = block.indexOf(u"\r\n");
        // Blocks come in the order of the commands; any other (the printer's own reports) is
        // passed over.
        if (lineEnd >= 0 && m_matched < m_expected.size() &&
            lineKey(block.first(lineEnd)) == m_expected[m_matched])
            ++m_matched;
        from = formFeed + 1;
    }
    m_partial.remove(0, from);
}

} // namespace vn
