/*
 * Describes the Reports page as data for CommandPage: a label table for the six buttons and a
 * command table that ties each button to a fixed REPORTPRINT command. The report helper gives
 * every command the same mode, number and NoPassword option, so the rows differ only in button and
 * command text. The constructor hands the assembled spec to CommandPage.
 */
#include "toolbox/pages/settings/ReportsPage.h"

#include "toolbox/pjl/PageQueryTables.h"

namespace vn {

namespace {

constexpr LabelRow kLabels[] = {
    {ReportsPage::kPrinterSettings, 5094, false}, // "&Printer Settings"
    {ReportsPage::kPanelSettings, 5095, false},   // "Panel &Settings"
    {ReportsPage::kJobHistory, 5096, false},      // "&Job History"
    {ReportsPage::kErrorHistory, 5097, false},    // "&Error History"
    {ReportsPage::kPrintMeter, 5098, false},      // "Print &Meter"
    {ReportsPage::kColorTestPage, 5099, false},   // "&Color Test Page"
};

// A report is printed on request; no panel-lock prompt guards it.
constexpr CommandRow report(int button, std::u16string_view command)
{
    // Every report row takes its mode and options from here, so a change here affects all six
    // reports.
    return {button, command, ExchangeMode::Send, 0, ExchangeOption::NoPassword};
}

// Each button id must match its entry in kLabels, or the button and its command come apart.
constexpr CommandRow kCommands[] = {
    report(ReportsPage::kPrinterSettings, u"@PJL REPORTPRINT PRINTERSETTINGS\r\n"),
    report(ReportsPage::kPanelSettings, u"@PJL REPORTPRINT PANELSETTINGS\r\n"),
    report(ReportsPage::kJobHistory, u"@PJL REPORTPRINT JOBHISTORY\r\n"),
    report(ReportsPage::kErrorHistory, u"@PJL REPORTPRINT ERRLOG\r\n"),
    report(ReportsPage::kPrintMeter, u"@PJL REPORTPRINT PRINTMETER\r\n"),
    report(ReportsPage::kColorTestPage, u"@PJL REPORTPRINT DEMOPRINT\r\n"),
};

constexpr CommandPageSpec kSpec{.pageId = ReportsPage::kPageId,
                                .query = &PageQueryTables::reports,
                                .labels = kLabels,
                                .commands = kCommands};

} // namespace

ReportsPage::ReportsPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kSpec, context, parent)
{}

} // namespace vn
