#include "toolbox/pages/settings/PrinterInformationPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"
#include "resources/LanguageResources.h"

#include <array>

namespace vn {

namespace {

constexpr unsigned kNoValue = 5517; // "--"
constexpr int kListWidthOffset = -20;
constexpr int kPageMargin = 8; // below the list

const QString kDeviceCommand = QStringLiteral("@PJL INFO IWADEVICE\r\n");

constexpr TextValueRow kPrinterTypes[] = {
    {5044, u"COLOR"}, // "Color Laser"
    {5045, u"MONO"},  // "Monochrome Laser"
};

// One row of the list: its label, the cache slot it shows, the unit appended to a non-empty
// value (0: none).
struct InfoRow
{
    unsigned labelId;
    const QString &slot;
    unsigned unitId;
};

const std::array<InfoRow, 11> &infoRows()
{
    static const std::array<InfoRow, 11> rows{{
        {5033, slot::ServiceTag, 0},             // "Varnel Service Tag Number"
        {5034, slot::SerialNumber, 0},           // "Printer Serial Number"
        {5035, slot::PrinterType, 0},            // "Printer Type"
        {5036, slot::AssetNumber, 0},            // "Asset Tag Number"
        {5037, slot::MemorySize, 5046},          // "Memory Capacity", "MBytes"
        {5038, slot::ProcessorSpeed, 5047},      // "Processor Speed", "MHertz"
        {5039, slot::FirmwareVersion, 0},        // "Firmware Version"
        {5040, slot::NetworkFirmwareVersion, 0}, // "Network Firmware Version"
        {5041, slot::McuFirmwareVersion, 0},     // "MCU Firmware Version"
        {5042, slot::ColorSpeed, 5048},          // "Printing Speed (Color)", "Pages/Minute (Max)"
        {5043, slot::MonoSpeed, 5048},           // "Printing Speed (Monochrome)"
    }};
    return rows;
}

// The device answer's keys and the slots they fill (the service tag is filed by every page).
struct DeviceKey
{
    std::u16string_view key;
    const QString &slot;
};

const std::array<DeviceKey, 9> &deviceKeys()
{
    static const std::array<DeviceKey, 9> keys{{
        {u"SERIALNUM=", slot::SerialNumber},
        {u"ASSETNUM=", slot::AssetNumber},
        {u"TOTALMEMORY=", slot::MemorySize},
        {u"PROCESSER=", slot::ProcessorSpeed},
        {u"FWVER=", slot::FirmwareVersion},
        {u"NICVER=", slot::NetworkFirmwareVersion},
        {u"MCUVER=", slot::McuFirmwareVersion},
        {u"COLORSPEED=", slot::ColorSpeed},
        {u"MONOSPEED=", slot::MonoSpeed},
    }};
    return keys;
}

QString withoutLineEnd(QString value)
{
    if (value.endsWith(u"\r\n"))
        value.chop(2);
    return value;
}

} // namespace

PrinterInformationPage::PrinterInformationPage(PrinterContext &context, QWidget *parent)
    : ToolPage(kPageId, context, parent)
{}

PjlQueryTable PrinterInformationPage::queryTable() const
{
    return PageQueryTables::printerInformation();
}

void PrinterInformationPage::initialisePage()
{
    queryOnShow = true;
    dataValid = false;
    std::array<ValueRow, 11> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {infoRows()[i].labelId, kNoValue};
    FillValueList(kValueList, rows, QPoint(-1, -1), kListWidthOffset);
    if (QWidget *list = control(kValueList))
        setContentHeight(list->y() + list->height() + kPageMargin);
    showValues();
    ToolPage::initialisePage();
}

void PrinterInformationPage::onQuery()
{
    if (QWidget *list = control(kValueList))
        list->setEnabled(true);
    if (runPageQuery())
        return;
    dataValid = false;
    showValues();
    if (QWidget *list = control(kValueList))
        list->setEnabled(false);
}

void PrinterInformationPage::storeAnswer(const PjlResponse &pair, LParam)
{
    if (pair.command.compare(kDeviceCommand, Qt::CaseInsensitive) != 0)
        return;
    InfoCache &cache = context().infoCache;
    for (const DeviceKey &key : deviceKeys())
        cache.setValue(key.slot, ExtractValue(pair.response, key.key, u"\r\n"));
    const QString type = ExtractValue(pair.response, u"PRINTERTYPE=", u"\r\n");
    cache.setValue(slot::PrinterType,
                   MapValueToText(kPrinterTypes, type, std::size(kPrinterTypes)));
}

void PrinterInformationPage::showValues()
{
    const InfoCache &cache = context().infoCache;
    const LanguageResources resources;
    for (const InfoRow &row : infoRows()) {
        QString value = withoutLineEnd(cache.value(row.slot));
        if (!value.isEmpty() && row.unitId != 0)
            value = QStringLiteral("%1 %2").arg(value, resources.Text(row.unitId));
        SetRowValue(kValueList, row.labelId, value, dataValid);
    }
}

} // namespace vn
