#include "toolbox/pages/settings/PrinterInformationPage.h"

#include "toolbox/pjl/PageQueryTables.h"

namespace vn {

namespace {

constexpr TextValueRow kPrinterTypes[] = {
    {5044, u"COLOR"}, // "Color Laser"
    {5045, u"MONO"},  // "Monochrome Laser"
};

constexpr std::u16string_view kDevice = u"@PJL INFO IWADEVICE\r\n";

// One row of the list: its label, the slot it fills from the device answer's key, its unit.
constexpr SettingRow shown(unsigned label, std::u16string_view slot, std::u16string_view key,
                           unsigned unit = 0)
{
    return {.kind = SettingKind::Shown,
            .control = int(label),
            .variable = slot,
            .answerCommand = kDevice,
            .answerKey = key,
            .unitLabel = unit};
}

constexpr SettingRow kRows[] = {
    shown(5033, u"SERVICETAG", u"SERVICETAG="),  // "Varnel Service Tag Number"
    shown(5034, u"SERIALNUMBER", u"SERIALNUM="), // "Printer Serial Number"
    {.kind = SettingKind::Shown,                 // "Printer Type"
     .control = 5035,
     .variable = u"PRINTERTYPE",
     .answerCommand = kDevice,
     .answerKey = u"PRINTERTYPE=",
     .valueTexts = kPrinterTypes},
    shown(5036, u"ASSETNUM", u"ASSETNUM="),              // "Asset Tag Number"
    shown(5037, u"MEMORYSIZE", u"TOTALMEMORY=", 5046),   // "Memory Capacity", "MBytes"
    shown(5038, u"PROCESSORSPEED", u"PROCESSER=", 5047), // "Processor Speed", "MHertz"
    shown(5039, u"FIRMWAREVERSION", u"FWVER="),          // "Firmware Version"
    shown(5040, u"NETWORKFIRMWAREVERSION", u"NICVER="),  // "Network Firmware Version"
    shown(5041, u"MCUFIRMWAREVERSION", u"MCUVER="),      // "MCU Firmware Version"
    // "Printing Speed (Color)", "Pages/Minute (Max)"
    shown(5042, u"COLORSPEED", u"COLORSPEED=", 5048),
    shown(5043, u"MONOSPEED", u"MONOSPEED=", 5048), // "Printing Speed (Monochrome)"
};

constexpr SettingsPageSpec kSpec{
    .pageId = PrinterInformationPage::kPageId,
    .query = &PageQueryTables::printerInformation,
    .settings = kRows,
    .valueList = PrinterInformationPage::kValueList,
    .valueListWidthOffset = -20,
    .valueListMargin = 8,
};

} // namespace

PrinterInformationPage::PrinterInformationPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

} // namespace vn
