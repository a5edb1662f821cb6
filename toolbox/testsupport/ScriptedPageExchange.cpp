/*
 * Feeds a page's exchanges from a table of printer values instead of a real engine. The
 * constructor installs run() as the page's exchange runner, and from then on every request is
 * recorded and answered at once. PrinterValues turns query lines into responses, with keyedBody
 * building multi-line INFO bodies. A Set's read-back goes through readBack when it is set and
 * through the same table otherwise.
 */
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pjl/PjlQueryTable.h"

#include <QStringList>

namespace vn::pagetest {

PjlResponseList PrinterValues::answer(const QString &commands) const
{
    static const QString dinquire = QStringLiteral("@PJL DINQUIRE ");
    PjlResponseList list;
    // Empty pieces are dropped, so a trailing line end does not produce an empty line.
    for (const QString &line : commands.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // For example "@PJL DINQUIRE COPIES" looks up "COPIES" (prefix matched
        // case-insensitively), and "@PJL INFO IWADEVICE" looks up "INFO IWADEVICE".
        const QString key = line.startsWith(dinquire, Qt::CaseInsensitive)
                                ? line.mid(dinquire.size())
                                : line.mid(5); // after "@PJL "
        const auto found = values.constFind(key);
        // The line end is put back so the response carries the query line as it was sent; lines
        // without a value get no entry.
        if (found != values.constEnd())
            list.append({line + QStringLiteral("\r\n"), *found});
    }
    return list;
}

QString PrinterValues::keyedBody(const PjlQueryTable &table, QStringView command,
                                 const QHash<QString, QString> &keyValues, const QString &fallback)
{
    QStringList lines;
    // A command without a row in the table gives an empty body.
    if (const PjlQueryEntry *row = table.find(command)) {
        for (const std::u16string_view key : row->keyList()) {
            const QString name = QString::fromUtf16(key.data(), qsizetype(key.size()));
            // Each line is the key immediately followed by its value, with no separator added
            // here.
            lines.append(name + keyValues.value(name, fallback));
        }
    }
    return lines.join(QStringLiteral("\r\n"));
}

ScriptedPageExchange::ScriptedPageExchange(ToolPage &page)
{
    // The runner holds this pointer, so this object must outlive any request the page sends.
    page.setExchangeRunner(
        [this](ToolPage &target, const PjlRequest &request) { return run(target, request); });
}

QString ScriptedPageExchange::lastCommands() const
{
    return requests.empty() ? QString() : requests.back().commands;
}

bool ScriptedPageExchange::run(ToolPage &page, const PjlRequest &request)
{
    requests.push_back(request);
    switch (request.mode) {
    case ExchangeMode::Query: {
        const PjlResponseList list = printer.answer(request.commands);
        // Flags 0 mark a plain query, unlike the kVerifyAnswers read-back of a Set.
        lastAnswer = page.HandlePjlResult(&list, 0);
        if (lastAnswer != PageAnswer::Accepted) {
            page.context().ClearCachedInfo();
            return false;
        }
        return true;
    }
    case ExchangeMode::Set: {
        // The flag is recorded and then cleared, so each Set is judged on its own request.
        restartPrompted.push_back(page.exchange().restartPrompt);
        page.exchange().restartPrompt = false;
        // A Set without read-back commands succeeds without giving the page any answer.
        if (request.extra.isEmpty())
            return true;
        const PjlResponseList list =
            readBack ? readBack(request.extra) : printer.answer(request.extra);
        lastAnswer = page.HandlePjlResult(&list, kVerifyAnswers);
        return lastAnswer == PageAnswer::Accepted;
    }
    case ExchangeMode::Send:
    case ExchangeMode::Data:
    case ExchangeMode::Session:
        return true;
    }
    return false;
}

} // namespace vn::pagetest
