#include "toolbox/pages/settings/MenuSettingsPage.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/SettingValueLists.h"

#include <QFontMetrics>

#include <algorithm>
#include <vector>

namespace vn {

namespace {

using Row = MenuSettingsPage::MenuRow;
using Kind = MenuSettingsPage::ValueText;

constexpr unsigned kNoValueText = 5517; // "--"
constexpr int kListGap = 8;             // pixels between a list and the next heading
// The setting names are longer than their values in most languages: their column takes what its
// longest name needs, up to this share of the list (the values keep the rest).
constexpr double kNameColumnShare = 0.66;
constexpr int kCellPadding = 12; // pixels around a cell's text

constexpr std::u16string_view kDevice = u"@PJL INFO IWADEVICE\r\n";

// Every value the page reads, filed as the printer reported it.
constexpr SettingRow stored(std::u16string_view variable)
{
    return {.kind = SettingKind::Stored, .variable = variable};
}

constexpr SettingRow kStoredRows[] = {
    stored(u"IWADEEPSLEEPTIME"),
    stored(u"POWERSAVETIME"),
    stored(u"BEEP_NORMALLYOP"),
    stored(u"BEEP_ABNORMALLYOP"),
    stored(u"BEEP_READY"),
    stored(u"BEEP_NORMALLYJOBEND"),
    stored(u"BEEP_ABNORMALLYJOBEND"),
    stored(u"BEEP_WARNING"),
    stored(u"BEEP_PAPEREMPTY"),
    stored(u"BEEP_TONEREMPTY"),
    stored(u"BEEP_BASEPOINT"),
    stored(u"IWAERRTIMEOUT"),
    stored(u"TIMEOUT"),
    stored(u"LANG"),
    stored(u"IWAAUTOLOG"),
    stored(u"IWAIDPRINT"),
    stored(u"IWATEXTPRINT"),
    stored(u"IWACBANNER"),
    stored(u"IWABANNERTRAY"),
    stored(u"IWAMEMFS_SIZE"),
    stored(u"IWASPSE"),
    stored(u"IWALENGTHUNIT"),
    stored(u"IWAODDPAGE2SIDED"),
    stored(u"IWANMPAPER_DSTY"),
    stored(u"IWALBPAPER_DSTY"),
    stored(u"IWAAUTOREG"),
    stored(u"IWAALTITUDE"),
    stored(u"IWACUSTOMTONER"),
    stored(u"IWAMODETRAYPOP"),
    stored(u"IWAINTRAY1MEDIA"),
    stored(u"IWAINTRAY1DIRECTION"),
    stored(u"INTRAY1SIZE"),
    stored(u"IWAINTRAY1SIZE_HEIGHT"),
    stored(u"IWAINTRAY1SIZE_WIDTH"),
    stored(u"IWAINTRAY2MEDIA"),
    stored(u"INTRAY2SIZE"),
    stored(u"IWAMEMFSSW"),
    // The kind of RAM disk the printer has ("0": none).
    {.kind = SettingKind::Stored,
     .variable = u"RAMDISKDEF",
     .answerCommand = kDevice,
     .answerKey = u"RAMDISKDEF="},
};

constexpr int kSystem = MenuSettingsPage::kSystemList;
constexpr int kDensity = MenuSettingsPage::kDensityList;
constexpr int kTray = MenuSettingsPage::kTrayList;

constexpr Row tone(unsigned label, std::u16string_view variable)
{
    return {kSystem, label, variable, Kind::OnOff, {}, 5524, 5525}; // "On", "Off"
}
constexpr Row label(int list, unsigned label, std::u16string_view variable,
                    std::span<const TextValueRow> values, std::u16string_view option = {})
{
    return {list, label, variable, Kind::Label, values, 0, 0, option};
}

// The rows of each list, in display order.
constexpr Row kMenuRows[] = {
    {kSystem, 5055, u"POWERSAVETIME", Kind::Minutes},              // "Power Saver Timer Mode 1"
    {kSystem, 5056, u"IWADEEPSLEEPTIME", Kind::Minutes},           // "Power Saver Timer Mode 2"
    tone(5057, u"BEEP_NORMALLYOP"),                                // "Control Panel Tone"
    tone(5058, u"BEEP_ABNORMALLYOP"),                              // "Invalid Key Tone"
    tone(5059, u"BEEP_READY"),                                     // "Machine Ready Tone"
    tone(5060, u"BEEP_NORMALLYJOBEND"),                            // "Job Complete Tone"
    tone(5061, u"BEEP_ABNORMALLYJOBEND"),                          // "Fault Tone"
    tone(5062, u"BEEP_WARNING"),                                   // "Alert Tone"
    tone(5063, u"BEEP_PAPEREMPTY"),                                // "Out of Paper Alert Tone"
    tone(5064, u"BEEP_TONEREMPTY"),                                // "Low Toner Alert Tone"
    tone(5065, u"BEEP_BASEPOINT"),                                 // "Base Tone"
    {kSystem, 5066, u"IWAERRTIMEOUT", Kind::Seconds, {}, 0, 5527}, // "Fault Time-Out"
    {kSystem, 5067, u"TIMEOUT", Kind::Seconds, {}, 0, 5527},       // "Time-Out"
    label(kSystem, 5068, u"LANG", kPanelLanguages),                // "Panel Language"
    {kSystem, 5069, u"IWAAUTOLOG", Kind::OnOff, {}, 5092, 5093},   // "Auto Log Print"
    label(kSystem, 5070, u"IWAIDPRINT", kPrintIds),                // "Print ID"
    {kSystem, 5071, u"IWATEXTPRINT", Kind::OnOff, {}, 5092, 5093}, // "Print Text"
    label(kSystem, 5072, u"IWACBANNER", kBannerPositions),         // "Banner Sheet Insert Position"
    label(kSystem, 5073, u"IWABANNERTRAY", kBannerTrays, u"TRAY2"), // "Banner Sheet Specify Tray"
    {kSystem, 5074, u"IWAMEMFS_SIZE", Kind::RamDisk},               // "RAM Disk"
    label(kSystem, 5077, u"IWAODDPAGE2SIDED", kOddPageSides, u"DUPLEX"), // "Odd Page 2 Sided"
    label(kSystem, 5075, u"IWASPSE", kSubstituteTrays),                  // "Substitute Tray"
    label(kSystem, 5076, u"IWALENGTHUNIT", kLengthUnits),                // "mm/inch"

    label(kDensity, 5436, u"IWANMPAPER_DSTY", kPaperDensities), // "Plain"
    label(kDensity, 5456, u"IWALBPAPER_DSTY", kPaperDensities), // "Label"

    // "Auto Registration Adjustment"
    {MenuSettingsPage::kRegistrationList, 5078, u"IWAAUTOREG", Kind::OnOff, {}, 5526, 5527},
    label(MenuSettingsPage::kAltitudeList, 5079, u"IWAALTITUDE", kAltitudes), // "Adjust Altitude"
    // "Non-Varnel Toner"
    {MenuSettingsPage::kTonerList, 5080, u"IWACUSTOMTONER", Kind::OnOff, {}, 5530, 5531},

    label(kTray, 5082, u"IWAINTRAY1MEDIA", kTray1PaperTypes),    // "Tray 1 Paper Type"
    {kTray, 5083, u"INTRAY1SIZE", Kind::Tray1Size},              // "Tray 1 Paper Size"
    {kTray, 5084, u"IWAINTRAY1SIZE_HEIGHT", Kind::CustomHeight}, // "Tray 1 Custom Size – Y"
    {kTray, 5085, u"IWAINTRAY1SIZE_WIDTH", Kind::CustomWidth},   // "Tray 1 Custom Size – X"
    label(kTray, 5086, u"IWAINTRAY2MEDIA", kTray2PaperTypes, u"TRAY2"), // "Tray 2 Paper Type"
    label(kTray, 5087, u"INTRAY2SIZE",                                  // "Tray 2 Paper Size"
          std::span(kTray1PaperSizes).first(kTray2PaperSizeCount), u"TRAY2"),
    {kTray, 5081, u"IWAMODETRAYPOP", Kind::OnOff, {}, 5528, 5529}, // "Display Popup"
};

// The six lists under their headings, top to bottom.
struct ListPlace
{
    int heading;
    int list;
};
constexpr ListPlace kLists[] = {
    {1400, MenuSettingsPage::kSystemList},       {1412, MenuSettingsPage::kDensityList},
    {1401, MenuSettingsPage::kRegistrationList}, {1402, MenuSettingsPage::kAltitudeList},
    {1403, MenuSettingsPage::kTonerList},        {1404, MenuSettingsPage::kTrayList},
};

constexpr LabelRow kLabels[] = {
    {1400, 5049, false}, // "&System Settings"
    {1412, 5050, false}, // "&Paper Density"
    {1401, 5051, false}, // "A&uto Registration Adjustment"
    {1402, 5052, false}, // "A&djust Altitude"
    {1403, 5053, false}, // "&Non-Varnel Toner"
    {1404, 5054, false}, // "&Tray Settings"
    // The lists themselves (enabled and disabled with the page).
    {MenuSettingsPage::kSystemList, -1, false},
    {MenuSettingsPage::kDensityList, -1, false},
    {MenuSettingsPage::kRegistrationList, -1, false},
    {MenuSettingsPage::kAltitudeList, -1, false},
    {MenuSettingsPage::kTonerList, -1, false},
    {MenuSettingsPage::kTrayList, -1, false},
};

constexpr SettingsPageSpec kSpec{
    .pageId = MenuSettingsPage::kPageId,
    .query = &PageQueryTables::menuSettings,
    .settings = kStoredRows,
    .labels = kLabels,
};

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

QString label(std::span<const TextValueRow> values, const QString &value)
{
    return MapValueToText(values.data(), value, values.size());
}

bool is(const QString &value, QStringView word)
{
    return value.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

MenuSettingsPage::MenuSettingsPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

void MenuSettingsPage::initialisePage()
{
    layOutLists();
    SettingsPage::initialisePage();
}

int MenuSettingsPage::nameColumnOffset() const
{
    const auto *list = control(kSystemList);
    if (!list)
        return 0;
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const Row &row : kMenuRows)
        widest = std::max(widest, metrics.horizontalAdvance(text(row.label)) + kCellPadding);
    const int client = list->contentsRect().width();
    const int names = std::clamp(widest, client / 2, int(client * kNameColumnShare));
    // FillValueList takes the offset off the first column's half.
    return client / 2 - names;
}

void MenuSettingsPage::layOutLists()
{
    const int offset = nameColumnOffset();
    const QWidget *previous = nullptr;
    for (const ListPlace &place : kLists) {
        std::vector<ValueRow> rows;
        for (const Row &row : kMenuRows) {
            if (row.list == place.list)
                rows.push_back({row.label, kNoValueText});
        }
        QWidget *heading = control(place.heading);
        if (!heading)
            continue;
        if (!previous) {
            FillValueList(place.list, rows, QPoint(-1, -1), offset);
        } else {
            heading->move(heading->x(), previous->y() + previous->height() + kListGap);
            FillValueList(place.list, rows, QPoint(heading->x(), heading->y() + heading->height()),
                          offset);
        }
        if (const QWidget *list = control(place.list))
            previous = list;
    }
    if (previous)
        setContentHeight(previous->y() + previous->height() + kListGap);
}

void MenuSettingsPage::showSpecial()
{
    for (const Row &row : kMenuRows)
        SetRowValue(row.list, row.label, valueText(row), dataValid);
}

QString MenuSettingsPage::valueText(const MenuRow &row) const
{
    const auto slot = [this](std::u16string_view variable) {
        return slotValue(variable).trimmed();
    };
    const QString value = slot(row.variable);
    if (!row.option.empty() &&
        !cache()
             .value(slot::OptionList)
             .contains(QString::fromUtf16(row.option.data(), qsizetype(row.option.size()))))
        return text(kNoValueText);

    switch (row.kind) {
    case Kind::Minutes:
        return value.isEmpty() ? QString() : value + u' ' + text(5090); // "minutes"
    case Kind::Seconds:
        if (value == u"0")
            return text(row.offText);
        return value.isEmpty() ? QString() : value + u' ' + text(5091); // "seconds"
    case Kind::OnOff:
        if (is(value, u"ON"))
            return text(row.onText);
        return is(value, u"OFF") ? text(row.offText) : QString();
    case Kind::Label:
        return label(row.values, value);
    case Kind::RamDisk: {
        const QString kind = slot(u"RAMDISKDEF");
        const QString enabled = slot(u"IWAMEMFSSW");
        if (kind != u"0" && is(enabled, u"ON"))
            return label(kRamDiskSizes, value);
        if (kind != u"0" && is(enabled, u"OFF"))
            return text(5418); // "Disable"
        return text(kNoValueText);
    }
    case Kind::Tray1Size: {
        // Monarch and DL envelopes are shown by the edge they are fed with.
        const QString direction = slot(u"IWAINTRAY1DIRECTION");
        const auto byDirection = [&](unsigned shortEdge, unsigned longEdge) {
            if (is(direction, u"SEF"))
                return text(shortEdge);
            return is(direction, u"LEF") ? text(longEdge) : QString();
        };
        if (is(value, u"MONARCH"))
            return byDirection(5465, 5603);
        if (is(value, u"DL"))
            return byDirection(5466, 5604);
        return label(kTray1PaperSizes, value);
    }
    case Kind::CustomHeight:
    case Kind::CustomWidth: {
        if (value.isEmpty() || !is(slot(u"INTRAY1SIZE"), u"UNIVERSAL"))
            return text(kNoValueText);
        const QString unit = slot(u"IWALENGTHUNIT");
        const bool height = row.kind == Kind::CustomHeight;
        const QString size =
            is(unit, u"MILLIMETER")
                ? FormatFromPrinterUnits(value, 3, height ? 127 : 77, height ? 355 : 215, u"%.1f")
                : FormatFromPrinterUnits(value, 2, height ? 5.0 : 3.0, height ? 14.0 : 8.5,
                                         u"%.1f");
        return QStringLiteral("%1 %2").arg(size, label(kLengthUnits, unit));
    }
    }
    return {};
}

} // namespace vn
