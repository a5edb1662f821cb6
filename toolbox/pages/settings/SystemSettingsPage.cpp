#include "toolbox/pages/settings/SystemSettingsPage.h"

#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/SettingValueLists.h"

#include <QStringList>

namespace vn {

namespace {

constexpr std::u16string_view kDevice = u"@PJL INFO IWADEVICE\r\n";
constexpr std::u16string_view kRamDiskSwitch = u"IWAMEMFSSW";
constexpr std::u16string_view kRamDiskSize = u"IWAMEMFS_SIZE";
constexpr std::u16string_view kRamDiskKind = u"RAMDISKDEF";
constexpr std::u16string_view kLanguageList = u"LANGLIST";

constexpr int kRamDiskLabel = 1724;

constexpr LabelRow kLabels[] = {
    {1700, 5104, false}, // "Power Saver Timer Mode"
    {1711, 5105, false}, // "Power Saver Timer Mode &1"
    {1712, 5128, false}, // "minutes (1 - 30)"
    {1713, 5106, false}, // "Power Saver Timer Mode &2"
    {1714, 5129, false}, // "minutes (5 - 60)"
    {1701, 5107, false}, // "Audio Tones"
    {1742, 5108, true},  // "Contro&l Panel Tone"
    {1743, 5109, true},  // "In&valid Key Tone"
    {1744, 5110, true},  // "&Machine Ready Tone"
    {1745, 5111, true},  // "&Job Complete Tone"
    {1746, 5112, true},  // "&Fault Tone"
    {1747, 5113, true},  // "Al&ert Tone"
    {1748, 5114, true},  // "Out of &Paper Alert Tone"
    {1749, 5115, true},  // "Lo&w Toner Alert Tone"
    {1750, 5116, true},  // "&Base Tone"
    {1715, 5117, false}, // "Fault Time-O&ut"
    {1716, 5131, false}, // "seconds(0:Off, 3 - 300)"
    {1717, 5118, false}, // "&Time-Out"
    {1718, 5130, false}, // "seconds(0:Off, 5 - 300)"
    {1728, 5127, false}, // "Panel Langua&ge"
    {1719, 5069, false}, // "Auto Log Print"
    {1751, 5119, true},  // "O&n"
    {1720, 5120, false}, // "Print I&D"
    {1721, 5071, false}, // "Print Text"
    {1752, 5484, true},  // "&On"
    {1722, 5121, false}, // "Banner &Sheet Insert Position"
    {1723, 5122, false}, // "Banner Sheet Spe&cify Tray"
    {1724, 5123, false}, // "RAM Dis&k"
    {1727, 5126, false}, // "Odd Page 2 S&ided"
    {1725, 5124, false}, // "Substitute Tra&y"
    {1726, 5125, false}, // "mm/inc&h"
    {1729, -1, false},   {1730, -1, false}, {1731, -1, false}, {1732, -1, false}, {1733, -1, false},
    {1734, -1, false},   {1735, -1, false}, {1736, -1, false}, {1737, -1, false}, {1738, -1, false},
    {1739, -1, false},   {1740, -1, false}, {50, 5485, false}, // "&Apply New Settings"
    {51, 5485, false},                                         //
    {52, 5486, false}, // "&Restart printer to apply new settings"
    {53, 5486, false}, //
};

// The time-outs offer 0 (off) before their range.
constexpr IntegerRangeRow kNumberLists[] = {
    {1729, 1, 30, 5, 1, 0},   {1730, 5, 60, 10, 1, 0}, {1731, 0, 0, 0, 1, 0},
    {1731, 3, 300, 60, 1, 0}, {1732, 0, 0, 0, 1, 0},   {1732, 5, 300, 30, 1, 0},
};

// The languages a printer that does not list its own offers: the first nine of the catalogue.
constexpr std::span<const TextValueRow> kFixedLanguages{kPanelLanguages, 9};

// The RAM disk sizes: "Disable", then 50 MB steps up to 250, 500 or 1000 MB by the printer's kind.
constexpr std::span<const TextValueRow> kShortRamDisk{kRamDiskSizes, 6};
constexpr std::span<const TextValueRow> kMediumRamDisk{kRamDiskSizes, 11};
constexpr std::span<const TextValueRow> kLongRamDisk{kRamDiskSizes};

constexpr ValueListFill kValueLists[] = {
    {1733, kPrintIds, 5388},     {1734, kBannerPositions, 5393}, {1735, kBannerTrays, 5397},
    {1736, kShortRamDisk, 5422}, {1737, kSubstituteTrays, 5400}, {1738, kLengthUnits, 5405},
    {1739, kOddPageSides, 5406}, {1740, kFixedLanguages, 5408},
};

constexpr OptionGate kGates[] = {
    {u"DUPLEX", {1739, 1727}},
    {u"TRAY2", {1735, 1723}},
};

constexpr SettingRow number(int control, std::u16string_view variable,
                            std::u16string_view defaultText)
{
    return {.kind = SettingKind::NumberList,
            .control = control,
            .variable = variable,
            .defaultText = defaultText};
}

constexpr SettingRow check(int control, std::u16string_view variable, bool needsRestart = false)
{
    return {.kind = SettingKind::Check,
            .control = control,
            .variable = variable,
            .needsRestart = needsRestart};
}

constexpr SettingRow list(int control, std::u16string_view variable, unsigned defaultLabel)
{
    return {.kind = SettingKind::ValueList,
            .control = control,
            .variable = variable,
            .defaultLabel = defaultLabel};
}

constexpr SettingRow fromDevice(std::u16string_view slot, std::u16string_view key)
{
    return {
        .kind = SettingKind::Stored, .variable = slot, .answerCommand = kDevice, .answerKey = key};
}

// In the order the apply sends them.
constexpr SettingRow kRows[] = {
    number(1729, u"POWERSAVETIME", u"5"),
    number(1730, u"IWADEEPSLEEPTIME", u"10"),
    check(1742, u"BEEP_NORMALLYOP"),
    check(1743, u"BEEP_ABNORMALLYOP"),
    check(1744, u"BEEP_READY"),
    check(1745, u"BEEP_NORMALLYJOBEND"),
    check(1746, u"BEEP_ABNORMALLYJOBEND"),
    check(1747, u"BEEP_WARNING"),
    check(1748, u"BEEP_PAPEREMPTY"),
    check(1749, u"BEEP_TONEREMPTY"),
    check(1750, u"BEEP_BASEPOINT"),
    number(1731, u"IWAERRTIMEOUT", u"60"),
    number(1732, u"TIMEOUT", u"30"),
    list(1733, u"IWAIDPRINT", 5388),
    list(1734, u"IWACBANNER", 5393),
    list(1735, u"IWABANNERTRAY", 5397),
    // One choice, up to two commands: built by the page, both take effect after a restart.
    {.kind = SettingKind::Custom,
     .control = SystemSettingsPage::kRamDisk,
     .variable = kRamDiskSwitch,
     .defaultText = u"OFF",
     .needsRestart = true},
    {.kind = SettingKind::Custom,
     .control = SystemSettingsPage::kRamDisk,
     .variable = kRamDiskSize,
     .defaultText = u"100",
     .needsRestart = true},
    list(1737, u"IWASPSE", 5400),
    list(1738, u"IWALENGTHUNIT", 5405),
    list(1739, u"IWAODDPAGE2SIDED", 5406),
    list(SystemSettingsPage::kLanguage, u"LANG", 5408),
    check(1751, u"IWAAUTOLOG", true),
    check(1752, u"IWATEXTPRINT"),
    fromDevice(kRamDiskKind, u"RAMDISKDEF="),
    fromDevice(kLanguageList, u"LANGLIST="),
};

constexpr SettingsPageSpec kSpec{
    .pageId = SystemSettingsPage::kPageId,
    .query = &PageQueryTables::systemSettings,
    .settings = kRows,
    .labels = kLabels,
    .numberLists = kNumberLists,
    .valueLists = kValueLists,
    .optionGates = kGates,
};

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

bool isOff(const QString &value)
{
    return value.compare(u"OFF", Qt::CaseInsensitive) == 0;
}

} // namespace

SystemSettingsPage::SystemSettingsPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

void SystemSettingsPage::fillSpecial()
{
    fillRamDiskList();
    fillLanguageList();
}

// A printer without a RAM disk (kind "0") shows it disabled; the kind sets how large it may be.
void SystemSettingsPage::fillRamDiskList()
{
    const QString kind = slotValue(kRamDiskKind);
    const int controls[] = {kRamDisk, kRamDiskLabel};
    if (kind == u"0") {
        setControlsEnabled(controls, false);
        refillTextValues(kRamDisk, kShortRamDisk, 5418); // "Disable"
        return;
    }
    setControlsEnabled(controls, true);
    if (kind == u"300")
        refillTextValues(kRamDisk, kMediumRamDisk, 5424);
    else if (kind == u"500")
        refillTextValues(kRamDisk, kLongRamDisk, 5428);
    else
        refillTextValues(kRamDisk, kShortRamDisk, 5422);
}

// The languages the printer lists, in its order; names the catalogue lacks are left out.
void SystemSettingsPage::fillLanguageList()
{
    const QString names = slotValue(kLanguageList);
    if (names.isEmpty()) {
        refillTextValues(kLanguage, kFixedLanguages, 5408);
        return;
    }
    std::vector<TextValueRow> offered;
    for (const QString &name : names.split(u',')) {
        for (const TextValueRow &row : kPanelLanguages) {
            if (name.trimmed().compare(toQString(row.pjlValue), Qt::CaseInsensitive) == 0) {
                offered.push_back(row);
                break;
            }
        }
    }
    refillTextValues(kLanguage, offered, 5408);
}

void SystemSettingsPage::showSpecial()
{
    const bool ramDiskOn = slotValue(kRamDiskKind) != u"0" && !isOff(slotValue(kRamDiskSwitch));
    SelectComboValueById(kRamDisk, ramDiskOn ? slotValue(kRamDiskSize) : QStringLiteral("OFF"),
                         5422, kMatchItemValue);
}

QString SystemSettingsPage::buildSpecial(const SettingRow &row)
{
    // Both RAM disk variables come from one choice; the switch's row builds both commands.
    if (row.variable != kRamDiskSwitch || !isControlEnabled(kRamDisk))
        return {};
    return buildRamDiskCommands();
}

// "Disable" switches the RAM disk off and leaves its size; a size switches it on when it is off
// and sends the size unless the printer has that size already.
QString SystemSettingsPage::buildRamDiskCommands()
{
    const QString choice = selectedValue(kRamDisk);
    if (choice.isEmpty())
        return {};
    const bool switchedOff = isOff(slotValue(kRamDiskSwitch));
    QString commands;
    if (isOff(choice)) {
        if (!switchedOff) {
            setSlotValue(kRamDiskSwitch, QStringLiteral("OFF"));
            commands += commandFor(kRamDiskSwitch, u"OFF");
            changedFlag(kRamDiskSwitch) = 1;
        }
        return commands;
    }
    if (!switchedOff && slotValue(kRamDiskSize) == choice)
        return {};
    if (switchedOff) {
        setSlotValue(kRamDiskSwitch, QStringLiteral("ON"));
        commands += commandFor(kRamDiskSwitch, u"ON");
        changedFlag(kRamDiskSwitch) = 1;
    }
    setSlotValue(kRamDiskSize, choice);
    commands += commandFor(kRamDiskSize, choice);
    changedFlag(kRamDiskSize) = 1;
    return commands;
}

} // namespace vn
