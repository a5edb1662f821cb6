/*
 * Builds the maintenance tab's five small pages from constant tables, with almost no code of their
 * own. Each constructor hands its spec to SettingsPage or CommandPage. A settings spec pairs
 * setting rows (the printer variable behind each control) with label rows and value lists. A
 * command spec pairs a "Start" button with the PJL request it sends. Only the toner page adds
 * behaviour: it puts its long caution text into a control before the base class initialises the
 * page.
 */
#include "toolbox/pages/settings/MaintenanceSettingPages.h"

#include "resources/LanguageResources.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/SettingValueLists.h"

namespace vn {

namespace {

// Both apply buttons appear in every settings page's label table below, so their string ids are
// kept in one place.
constexpr LabelRow kApplyLabel = {kApplyButton, 5485, false};               // "&Apply New Settings"
constexpr LabelRow kRestartApplyLabel = {kRestartApplyButton, 5486, false}; // "&Restart printer..."

// Paper Density.
constexpr SettingRow kDensityRows[] = {
    {.kind = SettingKind::ValueList,
     .control = PaperDensityPage::kPlain,
     .variable = u"IWANMPAPER_DSTY",
     .defaultLabel = 5430},
    {.kind = SettingKind::ValueList,
     .control = PaperDensityPage::kLabel,
     .variable = u"IWALBPAPER_DSTY",
     .defaultLabel = 5430},
};
// Both density controls fill from the same kPaperDensities list, and 5430 matches the defaultLabel
// of the rows above.
constexpr ValueListFill kDensityLists[] = {
    {PaperDensityPage::kPlain, kPaperDensities, 5430},
    {PaperDensityPage::kLabel, kPaperDensities, 5430},
};
constexpr LabelRow kDensityLabels[] = {
    {1800, 5132, false}, // "&Plain"
    {1801, 5133, false}, // "&Label"
    kApplyLabel,
    kRestartApplyLabel,
};
constexpr SettingsPageSpec kDensitySpec{
    .pageId = PaperDensityPage::kPageId,
    .query = &PageQueryTables::paperDensity,
    .settings = kDensityRows,
    .labels = kDensityLabels,
    .valueLists = kDensityLists,
    .statusGroup = 0,
};

// Adjust Altitude.
constexpr SettingRow kAltitudeRows[] = {
    {.kind = SettingKind::ValueList,
     .control = AdjustAltitudePage::kAltitude,
     .variable = u"IWAALTITUDE",
     .defaultLabel = 5432},
};
// The altitude list uses 5432, the same default label as its setting row.
constexpr ValueListFill kAltitudeLists[] = {{AdjustAltitudePage::kAltitude, kAltitudes, 5432}};
constexpr LabelRow kAltitudeLabels[] = {
    {2000, 5134, false}, // "A&djust Altitude"
    kApplyLabel,
    kRestartApplyLabel,
};
constexpr SettingsPageSpec kAltitudeSpec{
    .pageId = AdjustAltitudePage::kPageId,
    .query = &PageQueryTables::adjustAltitude,
    .settings = kAltitudeRows,
    .labels = kAltitudeLabels,
    .valueLists = kAltitudeLists,
    .statusGroup = 2,
};

// Non-Varnel Toner.
constexpr SettingRow kTonerRows[] = {
    {.kind = SettingKind::Check,
     .control = NonVarnelTonerPage::kOn,
     .variable = u"IWACUSTOMTONER",
     .defaultText = u"OFF",
     .needsRestart = true},
};
// The two rows with -1 take no string from the table: the box is left as it is, and the caution
// gets its text in initialisePage.
constexpr LabelRow kTonerLabels[] = {
    {2201, 5146, false},                       // "Non-Varnel Toner"
    {NonVarnelTonerPage::kOn, 5484, true},     // "&On"
    {2200, -1, false},                         // the box around the caution
    {NonVarnelTonerPage::kCaution, -1, false}, // set from its long text
    kApplyLabel,
    kRestartApplyLabel,
};
// No value lists here, because the page's one setting is a check box rather than a list.
constexpr SettingsPageSpec kTonerSpec{
    .pageId = NonVarnelTonerPage::kPageId,
    .query = &PageQueryTables::nonVarnelToner,
    .settings = kTonerRows,
    .labels = kTonerLabels,
    .statusGroup = 2,
};
// The caution's string id, read with the larger buffer below.
constexpr unsigned kCautionText = 5147;
// The caution is several sentences: longer than the usual 260-character label buffer.
constexpr std::size_t kCautionBufferChars = 2048;

// Reset Defaults: the printer restarts in the same request.
constexpr LabelRow kResetLabels[] = {
    {2101, 5145, false},                      // "Reset Defaults and restart printer."
    {ResetDefaultsPage::kStart, 5487, false}, // "&Start"
};
// Sent in Send mode, and restartAfter makes this request restart the printer too.
constexpr CommandRow kResetCommands[] = {
    {.control = ResetDefaultsPage::kStart,
     .commands = u"@PJL NVMINIT EEPROM\r\n",
     .mode = ExchangeMode::Send,
     .restartAfter = true},
};
constexpr CommandPageSpec kResetSpec{.pageId = ResetDefaultsPage::kPageId,
                                     .query = &PageQueryTables::resetDefaults,
                                     .labels = kResetLabels,
                                     .commands = kResetCommands};

// Initialize PrintMeter.
constexpr LabelRow kMeterLabels[] = {
    {2300, 5148, false},                             // "Initialize PrintMeter"
    {InitializePrintMeterPage::kStart, 5487, false}, // "&Start"
};
// The same kind of request, but without restartAfter, so no restart follows the counter reset.
constexpr CommandRow kMeterCommands[] = {
    {.control = InitializePrintMeterPage::kStart,
     .commands = u"@PJL NVMINIT AUDITRONPV\r\n",
     .mode = ExchangeMode::Send},
};
constexpr CommandPageSpec kMeterSpec{.pageId = InitializePrintMeterPage::kPageId,
                                     .query = &PageQueryTables::initializePrintMeter,
                                     .labels = kMeterLabels,
                                     .commands = kMeterCommands};

} // namespace

// Each constructor only passes its spec on; querying, display and sending come from the base class
// working from that spec.
PaperDensityPage::PaperDensityPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kDensitySpec, context, parent)
{}

AdjustAltitudePage::AdjustAltitudePage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kAltitudeSpec, context, parent)
{}

NonVarnelTonerPage::NonVarnelTonerPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kTonerSpec, context, parent)
{}

// Sets the caution first, then lets SettingsPage finish initialising the page.
void NonVarnelTonerPage::initialisePage()
{
    QString caution = LanguageResources().Text(kCautionText, LanguageResources::kChosenLanguage,
                                               kCautionBufferChars);
    // The text breaks its heading off with a bare carriage return.
    caution.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The CRLF pairs are turned into '\n' before any lone '\r', because the other order would make
    // each "\r\n" two line breaks. For example, "Head\rText\r\nMore" becomes "Head\nText\nMore".
    caution.replace(u'\r', u'\n');
    // The caution control is listed in kTonerLabels with -1, so it only gets this text.
    SetControlText(kCaution, caution);
    SettingsPage::initialisePage();
}

ResetDefaultsPage::ResetDefaultsPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kResetSpec, context, parent)
{}

InitializePrintMeterPage::InitializePrintMeterPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kMeterSpec, context, parent)
{}

} // namespace vn
