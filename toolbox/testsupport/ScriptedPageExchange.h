#pragma once

#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pjl/PjlResponseList.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace vn {
class PjlQueryTable;
class ToolPage;
} // namespace vn

namespace vn::pagetest {

// The printer's side of a page's exchanges without a printer: which value each query line gets.
// "@PJL DINQUIRE VAR" is answered with values["VAR"]; any other line (an INFO inquiry) with
// values[line without "@PJL " and the line end], e.g. values["INFO IWADEVICE"], as its whole
// body. A line without a value is left unanswered, as a printer that did not answer in time.
struct PrinterValues
{
    QHash<QString, QString> values;

    PjlResponseList answer(const QString &commands) const;
    // The body of an INFO answer holding KEY=value lines for every key of `table`'s row for
    // `command`, each with keyValues[KEY] or `fallback`.
    static QString keyedBody(const PjlQueryTable &table, QStringView command,
                             const QHash<QString, QString> &keyValues,
                             const QString &fallback = QStringLiteral("1"));
};

// Stands in for the exchange engine behind one page (ToolPage::setExchangeRunner): records every
// request and hands the page the printer's answer at once, as the engine would. A Query whose
// answer the page does not accept fails and empties the cached printer values, as a failed
// query does; a Set runs its read-back (the request's extra commands) with kVerifyAnswers and
// succeeds when the page accepts it; Send and Data succeed without answers.
class ScriptedPageExchange
{
public:
    explicit ScriptedPageExchange(ToolPage &page);

    PrinterValues printer;
    // Values the read-back after a Set gets instead of `printer` (a printer that stored something
    // else); empty: the same as a query.
    std::function<PjlResponseList(const QString &commands)> readBack;

    std::vector<PjlRequest> requests;
    // For each Set: whether the page asked for the restart question.
    std::vector<bool> restartPrompted;
    // What the page answered last.
    PageAnswer lastAnswer = PageAnswer::Stop;

    // The commands of the last request; empty when there was none.
    QString lastCommands() const;

private:
    bool run(ToolPage &page, const PjlRequest &request);
};

} // namespace vn::pagetest
