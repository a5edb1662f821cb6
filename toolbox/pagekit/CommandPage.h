#pragma once

#include "toolbox/pagekit/ToolPage.h"

#include <span>
#include <string_view>

namespace vn {

// One button of a command page and the request it starts.
struct CommandRow
{
    int control = 0; // the button
    std::u16string_view commands{};
    ExchangeMode mode = ExchangeMode::Send;
    int statusGroup = 0;
    ExchangeOption option = ExchangeOption::None;
    bool restartAfter = false; // restart the printer after a good send, without asking
};

// Everything about a command page that a table can say.
struct CommandPageSpec
{
    int pageId = 0;
    PjlQueryTable (*query)() = nullptr; // run when the page is shown; null: none
    std::span<const LabelRow> labels{};
    std::span<const CommandRow> commands{};
};

// A page whose buttons each hand one request to the exchange engine (reports, service
// commands): labels from the table, the query on show enabling the page's controls (and
// disabling them when it fails), one request per button press. The engine's progress dialog
// reports every failure; the page shows nothing of its own.
class CommandPage : public ToolPage
{
public:
    CommandPage(const CommandPageSpec &spec, PrinterContext &context, QWidget *parent = nullptr);

    const CommandPageSpec &spec() const { return m_spec; }

    // What a press of the row's button does: the hook, then the row's request. What the
    // exchange returned.
    [[nodiscard]] bool runCommand(const CommandRow &row);

protected:
    void initialisePage() override;
    PjlQueryTable queryTable() const override;
    void onQuery() override;

    // Before a button's request goes out (a page empties its result box).
    virtual void beforeCommand(const CommandRow &row);

private:
    std::vector<int> pageControls() const;

    const CommandPageSpec &m_spec;
};

} // namespace vn
