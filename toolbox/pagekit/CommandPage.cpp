/*
 * Turns a CommandPageSpec table into a page. initialisePage applies the labels and connects each
 * command row's button to runCommand. runCommand calls the beforeCommand hook, then hands the
 * row's request to the exchange engine. The page keeps the spec by reference, and each connection
 * captures its row by reference, so the spec and its spans must outlive the page.
 */
#include "toolbox/pagekit/CommandPage.h"

#include <QAbstractButton>

#include <algorithm>

namespace vn {

CommandPage::CommandPage(const CommandPageSpec &spec, PrinterContext &context, QWidget *parent)
    : ToolPage(spec.pageId, context, parent)
    , m_spec(spec)
{}

PjlQueryTable CommandPage::queryTable() const
{
    // A spec without a query function gives an empty table.
    return m_spec.query ? m_spec.query() : PjlQueryTable();
}

void CommandPage::initialisePage()
{
    // The query on show runs only when the spec has a query function.
    queryOnShow = m_spec.query != nullptr;
    SetLabels(m_spec.labels);
    for (const CommandRow &row : m_spec.commands) {
        // A row whose button is not on the page is skipped without notice.
        if (auto *button = control<QAbstractButton>(row.control))
            // The engine's progress dialog reports a failure; the page has nothing to add.
            connect(button, &QAbstractButton::clicked, this,
                    [this, &row] { [[maybe_unused]] const bool done = runCommand(row); });
    }
    // The base class runs last, after the labels and connections are in place.
    ToolPage::initialisePage();
}

std::vector<int> CommandPage::pageControls() const
{
    std::vector<int> ids;
    const auto add = [&](int id) {
        // Ids with no control are left out, and an id used by both a label and a button is listed
        // once, in the order first seen.
        if (control(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const LabelRow &row : m_spec.labels)
        add(row.controlId);
    for (const CommandRow &row : m_spec.commands)
        add(row.control);
    return ids;
}

void CommandPage::onQuery()
{
    const std::vector<int> controls = pageControls();
    // The controls are enabled before the query, so a success leaves them on; a failed query turns
    // the same set off again.
    EnableControls(controls, true);
    if (!runPageQuery())
        EnableControls(controls, false);
}

void CommandPage::beforeCommand(const CommandRow &) {}

bool CommandPage::runCommand(const CommandRow &row)
{
    beforeCommand(row);
    // The view carries no terminator, so the length comes from its size.
    const QString commands =
        QString::fromUtf16(row.commands.data(), qsizetype(row.commands.size()));
    return runExchange(
        PjlRequest{row.mode, row.statusGroup, row.restartAfter, row.option, commands, {}});
}

} // namespace vn
