#include "toolbox/pages/settings/TraySettingsPage.h"

#include "resources/LanguageResources.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingValueLists.h"

#include <QAbstractButton>
#include <QComboBox>

namespace vn {

namespace {

constexpr std::u16string_view kPopUp = u"IWAMODETRAYPOP";
constexpr std::u16string_view kTray1SizeSlot = u"INTRAY1SIZE";
constexpr std::u16string_view kDirection = u"IWAINTRAY1DIRECTION";
constexpr std::u16string_view kHeightSlot = u"IWAINTRAY1SIZE_HEIGHT";
constexpr std::u16string_view kWidthSlot = u"IWAINTRAY1SIZE_WIDTH";
constexpr std::u16string_view kLengthUnit = u"IWALENGTHUNIT";
constexpr std::u16string_view kCustomSize = u"UNIVERSAL";

constexpr int kHeightUnit = 2604;
constexpr int kWidthUnit = 2606;

constexpr LabelRow kLabels[] = {
    {2600, 5149, false}, // "Display Popup"
    {2601, 5150, false}, // "&Tray 1 Paper Type"
    {2602, 5151, false}, // "Tra&y 1 Paper Size"
    {2603, 5152, false}, // "Tray 1 Custom Siz&e - Y"
    {2604, 5405, false}, // "millimeter (mm)"
    {2605, 5153, false}, // "Tray 1 Cu&stom Size - X"
    {2606, 5405, false}, // "millimeter (mm)"
    {2607, 5154, false}, // "Tray &2 Paper Type"
    {2608, 5155, false}, // "Tray 2 Paper S&ize"
    {2633, 5484, true},  // "&On"
    {2620, -1, false},   {2621, -1, false}, {2622, -1, false}, {2623, -1, false},
    {2624, -1, false},   {2625, -1, false}, {50, 5485, false}, // "&Apply New Settings"
    {52, 5486, false}, // "&Restart printer to apply new settings"
};

// Monarch and DL fed long edge first are items of their own; the printer knows them as the size
// and the direction "LEF".
constexpr std::u16string_view kMonarchLef = u"MONARCH_LEF";
constexpr std::u16string_view kDlLef = u"DL_LEF";
constexpr std::span<const TextValueRow> kTray2Sizes{kTray1PaperSizes, kTray2PaperSizeCount};

constexpr ValueListFill kValueLists[] = {
    {2620, kTray1PaperTypes, 5436},
    {TraySettingsPage::kTray1Size, kTray1PaperSizes, 5457},
    {2624, kTray2PaperTypes, 5436},
    {2625, kTray2Sizes, 5457},
};

constexpr OptionGate kGates[] = {{u"TRAY2", {2607, 2608, 2624, 2625}}};

// The custom size lists in the unit the printer shows lengths in.
struct CustomSizeUnit
{
    unsigned unitLabel;
    int unitMode;     // of ConvertToPrinterUnits and FormatFromPrinterUnits
    double height[3]; // first, last, default
    double width[3];
};
constexpr CustomSizeUnit kInches{5404, 2, {5.0, 14.0, 11.7}, {3.0, 8.5, 8.3}};
constexpr CustomSizeUnit kMillimetres{5405, 3, {127, 355, 297}, {77, 215, 210}};

constexpr int kCustomSizeControls[] = {
    2603, 2604, 2605, 2606, TraySettingsPage::kHeight, TraySettingsPage::kWidth};

constexpr SettingRow custom(int control, std::u16string_view variable)
{
    return {.kind = SettingKind::Custom, .control = control, .variable = variable};
}

// In the order the apply sends them.
constexpr SettingRow kRows[] = {
    {.kind = SettingKind::Check, .control = 2633, .variable = kPopUp, .defaultText = u"ON"},
    {.kind = SettingKind::ValueList,
     .control = 2620,
     .variable = u"IWAINTRAY1MEDIA",
     .defaultLabel = 5436},
    // Size and direction: one choice, one changed flag (the size's), built by the page.
    {.kind = SettingKind::Custom,
     .control = TraySettingsPage::kTray1Size,
     .variable = kTray1SizeSlot,
     .defaultText = u"A4"},
    {.kind = SettingKind::Custom,
     .control = TraySettingsPage::kTray1Size,
     .variable = kDirection,
     .defaultText = u"SEF"},
    custom(TraySettingsPage::kHeight, kHeightSlot),
    custom(TraySettingsPage::kWidth, kWidthSlot),
    {.kind = SettingKind::ValueList,
     .control = 2624,
     .variable = u"IWAINTRAY2MEDIA",
     .defaultLabel = 5436},
    {.kind = SettingKind::ValueList,
     .control = 2625,
     .variable = u"INTRAY2SIZE",
     .defaultLabel = 5457},
    {.kind = SettingKind::Stored, .variable = kLengthUnit},
};

constexpr SettingsPageSpec kSpec{
    .pageId = TraySettingsPage::kPageId,
    .query = &PageQueryTables::traySettings,
    .settings = kRows,
    .labels = kLabels,
    .valueLists = kValueLists,
    .optionGates = kGates,
};

bool same(const QString &value, std::u16string_view text)
{
    return value.compare(QStringView(text.data(), qsizetype(text.size())), Qt::CaseInsensitive) ==
           0;
}

} // namespace

TraySettingsPage::TraySettingsPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

void TraySettingsPage::initialisePage()
{
    SettingsPage::initialisePage();
    // Any choice may be the tray 1 size's: the custom size follows it.
    for (const int id : {2620, 2621, 2622, 2623, 2624, 2625}) {
        if (auto *box = control<QComboBox>(id))
            connect(box, &QComboBox::activated, this, [this] { enableCustomSize(); });
    }
    if (auto *check = control<QAbstractButton>(2633))
        connect(check, &QAbstractButton::clicked, this, [this] { enableCustomSize(); });
}

bool TraySettingsPage::inches() const
{
    return same(slotValue(kLengthUnit), u"INCH");
}

void TraySettingsPage::fillSpecial()
{
    const CustomSizeUnit &unit = inches() ? kInches : kMillimetres;
    const auto fill = [&](int id, const double(&range)[3]) {
        clearList(id);
        if (unit.unitMode == kInches.unitMode)
            FillDecimalRange({id, range[0], range[1], range[2], 0.1, 0});
        else
            FillIntegerRange({id, int(range[0]), int(range[1]), int(range[2]), 1, 0});
    };
    fill(kHeight, unit.height);
    fill(kWidth, unit.width);
    const QString unitText = LanguageResources().Text(unit.unitLabel);
    SetControlText(kHeightUnit, unitText);
    SetControlText(kWidthUnit, unitText);
}

void TraySettingsPage::showSpecial()
{
    const QString size = slotValue(kTray1SizeSlot);
    const bool lef = same(slotValue(kDirection), u"LEF");
    if (lef && same(size, u"MONARCH"))
        SelectComboValue(kTray1Size, kMonarchLef, {}, kMatchItemValue);
    else if (lef && same(size, u"DL"))
        SelectComboValue(kTray1Size, kDlLef, {}, kMatchItemValue);
    else
        SelectComboValueById(kTray1Size, size, 5457, kMatchItemValue);

    const CustomSizeUnit &unit = inches() ? kInches : kMillimetres;
    const auto show = [&](int id, std::u16string_view slot, const double(&range)[3]) {
        const QString shown =
            FormatFromPrinterUnits(slotValue(slot), unit.unitMode, range[0], range[1], u"%.1f");
        const QString fallback = unit.unitMode == kInches.unitMode
                                     ? QString::number(range[2], 'f', 1)
                                     : QString::number(int(range[2]));
        SelectComboValue(id, shown, fallback, kMatchItemText);
    };
    show(kHeight, kHeightSlot, unit.height);
    show(kWidth, kWidthSlot, unit.width);
    enableCustomSize();
}

void TraySettingsPage::enableCustomSize()
{
    const QString size = selectedValue(kTray1Size);
    if (!size.isEmpty())
        setControlsEnabled(kCustomSizeControls, same(size, kCustomSize));
}

QString TraySettingsPage::buildSpecial(const SettingRow &row)
{
    if (row.variable == kTray1SizeSlot)
        return buildTray1Size();
    if (row.variable == kHeightSlot || row.variable == kWidthSlot)
        return buildCustomLength(row);
    return {}; // the direction goes with the size
}

// A long-edge item is sent as its size and "LEF" on every apply; any other size, when it or the
// direction changed, with "SEF".
QString TraySettingsPage::buildTray1Size()
{
    const QString choice = selectedValue(kTray1Size);
    if (choice.isEmpty())
        return {};
    int &changed = changedFlag(kTray1SizeSlot);
    if (same(choice, kMonarchLef) || same(choice, kDlLef)) {
        setSlotValue(kTray1SizeSlot,
                     same(choice, kDlLef) ? QStringLiteral("DL") : QStringLiteral("MONARCH"));
        setSlotValue(kDirection, QStringLiteral("LEF"));
        changed = 1;
    } else if (slotValue(kTray1SizeSlot).compare(choice, Qt::CaseInsensitive) != 0 ||
               same(slotValue(kDirection), u"LEF")) {
        setSlotValue(kTray1SizeSlot, choice);
        setSlotValue(kDirection, QStringLiteral("SEF"));
        changed = 1;
    }
    if (changed == 0)
        return {};
    changedFlag(kDirection) = 1;
    return commandFor(kTray1SizeSlot, slotValue(kTray1SizeSlot)) +
           commandFor(kDirection, slotValue(kDirection));
}

// Only a custom size sends its lengths, converted from the unit they are shown in (a printer
// that reports no unit shows millimetres, so they are read as millimetres too).
QString TraySettingsPage::buildCustomLength(const SettingRow &row)
{
    if (!same(slotValue(kTray1SizeSlot), kCustomSize))
        return {};
    const int unitMode = (inches() ? kInches : kMillimetres).unitMode;
    return BuildLengthCommand(
        row.control, QString::fromUtf16(row.variable.data(), qsizetype(row.variable.size())),
        SettingCommandFormat(row), changedFlag(row.variable), unitMode);
}

} // namespace vn
