/*
 * Builds the Printer Information page in one of two forms, chosen in the constructor from the
 * context's standardPjl flag. The vendor form's rows are filled by the base SettingsPage from the
 * answer to one device query. The standard form has no query: initialisePage first reads status
 * items through the status manager link (model name, memory, bin and option tables), turns each
 * into display text and files it into a named slot. An empty text leaves its row blank. Both specs
 * share the page id and value-list layout.
 */
#include "toolbox/pages/settings/PrinterInformationPage.h"

#include "status/StatusItem.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PageQueryTables.h"

#include <QtEndian>

#include <algorithm>

namespace vn {

namespace {

// Turns the raw PRINTERTYPE answer into a label; only the Printer Type row uses it, through
// valueTexts.
constexpr TextValueRow kPrinterTypes[] = {
    {5044, u"COLOR"}, // "Color Laser"
    {5045, u"MONO"},  // "Monochrome Laser"
};

// Every vendor row names this one command as its answerCommand, so all eleven values come from a
// single answer, each picked out by its own key.
constexpr std::u16string_view kDevice = u"@PJL INFO IWADEVICE\r\n";

// One row of the list: its label, the slot it fills from the device answer's key, its unit.
constexpr SettingRow shown(unsigned label, std::u16string_view slot, std::u16string_view key,
                           unsigned unit = 0)
{
    // Fields not named here keep their defaults, so these rows have no valueTexts; the Printer
    // Type row is written out in full to add one.
    return {.kind = SettingKind::Shown,
            .control = int(label),
            .variable = slot,
            .answerCommand = kDevice,
            .answerKey = key,
            .unitLabel = unit};
}

// Slot names and answer keys differ in places (SERIALNUMBER from SERIALNUM=, MEMORYSIZE from
// TOTALMEMORY=). The slot is the name used elsewhere, as in setSlotValue.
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

// A printer of another maker: the standard identity, filed by the status monitor. No query.
constexpr TextValueRow kOnOff[] = {
    {5092, u"ON"},  // "On"
    {5093, u"OFF"}, // "Off"
};

// These slot names are shared by kStandardRows and fileStandardIdentity, so each string must match
// in both places or a value is filed where no row reads it.
constexpr std::u16string_view kModelSlot = u"STANDARDMODEL";
constexpr std::u16string_view kTraysSlot = u"STANDARDTRAYS";
constexpr std::u16string_view kDuplexSlot = u"STANDARDDUPLEX";

// These rows have no answerCommand or answerKey, so only fileStandardIdentity fills them.
// MEMORYSIZE reuses the vendor slot name and its unit label.
constexpr SettingRow kStandardRows[] = {
    {.kind = SettingKind::Shown, .control = 5721, .variable = kModelSlot}, // "Printer Model"
    {.kind = SettingKind::Shown,                                           // "Memory Capacity"
     .control = 5037,
     .variable = u"MEMORYSIZE",
     .unitLabel = 5046},
    {.kind = SettingKind::Shown, .control = 5722, .variable = kTraysSlot}, // "Paper Trays"
    {.kind = SettingKind::Shown,                                           // "Duplex Unit"
     .control = 5723,
     .variable = kDuplexSlot,
     .valueTexts = kOnOff},
};

// With a null query, the rows show only what was filed into the slots before
// SettingsPage::initialisePage.
constexpr SettingsPageSpec kStandardSpec{
    .pageId = PrinterInformationPage::kPageId,
    .query = nullptr,
    .settings = kStandardRows,
    .valueList = PrinterInformationPage::kValueList,
    .valueListWidthOffset = -20,
    .valueListMargin = 8,
};

// The option type in a PrinterOptConfig entry that stands for the duplex unit.
constexpr std::uint16_t kDuplexOption = 1;
// Caps both the size of the read and the count taken from the item's first word, so a large count
// cannot make the loop run past 32 entries.
constexpr int kMaxEntries = 32;

// A count-prefixed item ("PrinterBinConfig", "PrinterOptConfig"): its entries of `entrySize`
// bytes; none when the monitor has none.
std::vector<QByteArray> countedEntries(StatusManagerLink &link, const QString &name, int entrySize)
{
    // Asks for the 4-byte count plus room for the most entries; 12-byte bins ask for 4 + 12 × 32 =
    // 388 bytes.
    const StatusItem item = ReadStatusItem(link, name, std::uint32_t(4 + entrySize * kMaxEntries));
    const std::uint32_t count = std::min<std::uint32_t>(item.word(0), kMaxEntries);
    std::vector<QByteArray> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry i starts after the count word. An entry that would reach past the bytes actually
        // received (got) ends the list early, so a short answer yields fewer entries.
        const std::size_t at = 4 + std::size_t(i) * std::size_t(entrySize);
        if (at + std::size_t(entrySize) > item.got)
            break;
        // Copies the entry's bytes into its own QByteArray.
        entries.emplace_back(item.bytes.data() + at, entrySize);
    }
    return entries;
}

std::uint16_t entryField(const QByteArray &entry, int offset)
{
    // Reads a little-endian 16-bit field. The callers use offsets 0 and 2, which fit inside every
    // 8- and 12-byte entry.
    return qFromLittleEndian<std::uint16_t>(entry.constData() + offset);
}

} // namespace

// The spec has to be picked here because SettingsPage takes it in its constructor; m_standard
// keeps the choice for initialisePage.
PrinterInformationPage::PrinterInformationPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(context.standardPjl.load() ? kStandardSpec : kSpec, context, parent)
    , m_standard(context.standardPjl.load() != 0)
{}

void PrinterInformationPage::initialisePage()
{
    // Filing comes before the base initialisation, so the standard rows already have their values
    // when the base page sets up.
    if (m_standard)
        fileStandardIdentity();
    SettingsPage::initialisePage();
}

void PrinterInformationPage::fileStandardIdentity()
{
    StatusManagerLink *link = context().statusLink;
    // Without a link nothing is filed and the standard rows stay blank.
    if (!link)
        return;
    const StatusItem model = ReadStatusItem(*link, QStringLiteral("PrinterModelName"), 128);
    const auto *units = reinterpret_cast<const char16_t *>(model.bytes.data());
    qsizetype length = 0;
    // The model name is read as UTF-16. The loop stops at the first NUL and never goes past the
    // second-to-last unit, so a name with no terminator still ends inside the buffer: 128 bytes
    // give 64 units, of which at most 63 are taken.
    while (length + 1 < qsizetype(model.bytes.size() / 2) && units[length] != 0)
        ++length;
    setSlotValue(kModelSlot, QString::fromUtf16(units, length));

    const StatusItem memory = ReadStatusItem(*link, QStringLiteral("PrinterMemory"), 4);
    // A short or zero memory answer files an empty string rather than "0".
    setSlotValue(u"MEMORYSIZE", memory.complete() && memory.word(0) != 0
                                    ? QString::number(memory.word(0))
                                    : QString());

    const std::vector<QByteArray> bins =
        countedEntries(*link, QStringLiteral("PrinterBinConfig"), 12);
    int trays = 0;
    for (const QByteArray &bin : bins) {
        const std::uint16_t source = entryField(bin, 0);
        // Counts only entries whose first field is 1 to 4 and whose second field is non-zero.
        if (source >= 1 && source <= 4 && entryField(bin, 2) != 0)
            ++trays;
    }
    // No counted trays leaves the row blank rather than showing 0.
    setSlotValue(kTraysSlot, trays > 0 ? QString::number(trays) : QString());

    const std::vector<QByteArray> options =
        countedEntries(*link, QStringLiteral("PrinterOptConfig"), 8);
    QString duplex;
    for (const QByteArray &option : options) {
        // If several duplex entries appear, the last one wins. With none, duplex stays empty and
        // the row is blank; otherwise "ON" or "OFF" is mapped to a label through kOnOff.
        if (entryField(option, 0) == kDuplexOption)
            duplex = entryField(option, 2) != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
    }
    setSlotValue(kDuplexSlot, duplex);
}

} // namespace vn
