/*
 * Derives everything the printer reports from the raw state held in PrinterModel: settings, TCP/IP
 * values, supplies, paper sources, conditions and activity. raisedConditions is the hub. It turns
 * each active condition into a Raised entry carrying a status-window order, a status word and bit,
 * an error code and whether it counts as an error. statusWords, errorCode, errorDetail, fwStatus,
 * panelDisplay and pjlStatusCode each rebuild that list and pick from it, and the lowest order
 * wins. inquiryItems gathers these derived values, encoded, into one answer.
 */
#include "printersim/core/PrinterModel.h"

#include "printersim/core/SettingsCatalog.h"
#include "printerwire/StatusModel.h"

#include <algorithm>

namespace vn::printersim {

using namespace vn::status;

namespace {

// Error codes by family: which status bit an error code raises, and where it stands in the
// status window's order of codes (lower decides first). Codes not listed are printer errors.
struct ErrorFamily
{
    // An hwError matches a family when its upper 16 bits equal group and its lower 16 bits fall in
    // from..to, both ends included.
    std::uint32_t group;
    std::uint32_t from;
    std::uint32_t to;
    // Position in the status window's order; isErrorOrder decides from this alone whether the
    // entry blocks readiness.
    int order;
    // Index into StatusWords that mask is OR'd into (0, 1 or 2 here).
    int word;
    std::uint32_t mask;
};

// Searched front to back, and the first matching row wins. Example: an hwError of group 93, number
// 931 matches the 930–933 row and raises kTonerEmpty at order 15 in word 2. An unmatched code
// falls back to order 7, kPrinterError.
constexpr ErrorFamily kErrorFamilies[] = {
    {77, 300, 301, 8, 2, status2::kCoverOpen},
    {42, 700, 700, 9, 0, status0::kOverTemperature},
    {142, 700, 700, 9, 0, status0::kOverTemperature},
    {93, 970, 973, 10, 2, status2::kConsumableMissing},
    {10, 317, 317, 10, 2, status2::kConsumableMissing},
    {91, 972, 972, 10, 2, status2::kConsumableMissing},
    {93, 960, 963, 11, 0, status0::kUnsupportedConsumable},
    {93, 965, 965, 11, 0, status0::kUnsupportedConsumable},
    {91, 912, 912, 12, 0, status0::kRibbonsLeft},
    {92, 310, 310, 13, 0, status0::kCtdSensorError},
    {92, 410, 410, 13, 0, status0::kCtdSensorError},
    {77, 900, 901, 14, 2, status2::kPaperJam},
    {77, 907, 907, 14, 2, status2::kPaperJam},
    {77, 100, 108, 14, 2, status2::kPaperJam},
    {71, 100, 100, 14, 2, status2::kPaperJam},
    {72, 100, 101, 14, 2, status2::kPaperJam},
    {72, 908, 908, 14, 2, status2::kPaperJam},
    {75, 101, 102, 14, 2, status2::kPaperJam},
    {75, 923, 923, 14, 2, status2::kPaperJam},
    {93, 930, 933, 15, 2, status2::kTonerEmpty},
    {93, 919, 922, 15, 2, status2::kTonerEmpty},
    {10, 351, 351, 15, 2, status2::kTonerEmpty},
    {94, 911, 911, 15, 2, status2::kTonerEmpty},
    {91, 935, 935, 15, 2, status2::kTonerEmpty},
    {93, 934, 937, 16, 1, status1::kReplaceNow},
    {24, 910, 911, 18, 2, status2::kPaperSizeMismatch},
    {24, 914, 914, 18, 2, status2::kPaperSizeMismatch},
    {16, 700, 700, 19, 2, status2::kMemoryFull},
    {16, 980, 981, 20, 0, status0::kDiskFull},
    {16, 720, 720, 21, 0, status0::kPdlError},
    {16, 799, 799, 21, 0, status0::kPdlError},
    {16, 757, 759, 22, 0, status0::kJobRefused},
    {16, 383, 387, 23, 2, status2::kFirmwareDownloadError},
    {16, 391, 394, 23, 2, status2::kFirmwareDownloadError},
    {24, 360, 360, 23, 2, status2::kFirmwareDownloadError},
    {24, 965, 966, 24, 2, status2::kNoPaper},
    {24, 969, 969, 24, 2, status2::kNoPaper},
    {93, 423, 426, 31, 2, status2::kTonerLow},
    {10, 421, 421, 31, 2, status2::kTonerLow},
    {94, 422, 422, 31, 2, status2::kTonerLow},
    {91, 402, 402, 31, 2, status2::kTonerLow},
};

// Orders of the status window's codes that are errors (severity 0): 7 to 25.
bool isErrorOrder(int order)
{
    // Orders such as 31 (toner low), 32, 34 and 36 fall outside this range, so those entries are
    // warnings and still leave kReady set.
    return order >= 7 && order <= 25;
}

// Must stay constexpr because the static constexpr part tables in raisedConditions are built from
// its results.
constexpr std::uint32_t code(std::uint32_t group, std::uint32_t number)
{
    return errorCode(group, number);
}

// Only kTray2 and kSsf select their own code; any other source id, tray 1 included, gets tray1's
// code.
std::uint32_t sourceCode(std::uint16_t source, std::uint32_t tray1, std::uint32_t tray2,
                         std::uint32_t ssf)
{
    if (source == source::kTray2)
        return tray2;
    if (source == source::kSsf)
        return ssf;
    return tray1;
}

// The trailing return covers a level value outside the three enumerators.
std::uint8_t paperStatusOf(SourceLevel level)
{
    switch (level) {
    case SourceLevel::Ready:
        return paperstatus::kReady;
    case SourceLevel::Low:
        return paperstatus::kLow;
    case SourceLevel::Empty:
        return paperstatus::kNoPaper;
    }
    return paperstatus::kUnknown;
}

} // namespace

// Both factory maps must be filled before restoreFactorySettings copies them into the live state.
// The factory TCP/IP set has no VS* keys, so tcpipReport supplies defaults for those.
PrinterModel::PrinterModel()
{
    for (const SettingInfo &variable : SettingsCatalog::all())
        factorySettings.insert(QLatin1String(variable.name), QLatin1String(variable.factory));
    factoryTcpip = {
        {QStringLiteral("IPMODE"), QStringLiteral("DHCP")},
        {QStringLiteral("IPADDRESS"), QStringLiteral("c0a8000a")},
        {QStringLiteral("SNMADDRESS"), QStringLiteral("ffffff00")},
        {QStringLiteral("GTWADDRESS"), QStringLiteral("c0a80001")},
        {QStringLiteral("WLIPMODE"), QStringLiteral("DHCP")},
        {QStringLiteral("WLIPADDRESS"), QStringLiteral("00000000")},
        {QStringLiteral("WLSNMADDRESS"), QStringLiteral("00000000")},
        {QStringLiteral("WLGTWADDRESS"), QStringLiteral("00000000")},
    };
    restoreFactorySettings();
}

// Clearing tcpipPending drops any TCP/IP change waiting for a restart, so the factory values are
// not overwritten later.
void PrinterModel::restoreFactorySettings()
{
    settings = factorySettings;
    tcpip = factoryTcpip;
    tcpipPending.clear();
}

// Keys are reported in this fixed order; memory and processor are formatted as decimal text.
QList<std::pair<QString, QString>> PrinterModel::deviceReport() const
{
    return {
        {QStringLiteral("SERVICETAG"), device.serviceTag},
        {QStringLiteral("SERIALNUM"), device.serialNumber},
        {QStringLiteral("PRINTERTYPE"), device.printerType},
        {QStringLiteral("ASSETNUM"), device.assetNumber},
        {QStringLiteral("TOTALMEMORY"), QString::number(device.memoryMB)},
        {QStringLiteral("PROCESSER"), QString::number(device.processorMHz)},
        {QStringLiteral("FWVER"), device.firmwareVersion},
        {QStringLiteral("NICVER"), device.nicVersion},
        {QStringLiteral("MCUVER"), device.mcuVersion},
        {QStringLiteral("COLORSPEED"), device.colorSpeed},
        {QStringLiteral("MONOSPEED"), device.monoSpeed},
        {QStringLiteral("RAMDISKDEF"), device.ramDiskKind},
        {QStringLiteral("LANGLIST"), device.langList},
        {QStringLiteral("MODELNAME"), device.modelName},
    };
}

// Known options come first in this fixed order, whatever order they were stored in, and the rest
// follow alphabetically. Example: {IPV6, ZIP, TRAY2, ABC} gives TRAY2, IPV6, ABC, ZIP.
QStringList PrinterModel::optionReport() const
{
    static const QStringList known{QStringLiteral("TRAY2"), QStringLiteral("DUPLEX"),
                                   QStringLiteral("WLAN"), QStringLiteral("IPV6")};
    QStringList report;
    for (const QString &name : known) {
        if (options.contains(name))
            report.append(name);
    }
    QStringList others;
    for (const QString &name : options) {
        if (!known.contains(name))
            others.append(name);
    }
    others.sort();
    return report + others;
}

QList<std::pair<QString, QString>> PrinterModel::tcpipReport() const
{
    // Wired keys come before the wireless and IPv6 keys that contain them ("IPADDRESS=" is
    // part of "WLIPADDRESS=" and "VSIPADDRESS="), so a first-occurrence search finds the wired
    // value.
    QList<std::pair<QString, QString>> report;
    // A key absent from tcpip is reported with an empty value.
    for (const char *key : {"IPMODE", "IPADDRESS", "SNMADDRESS", "GTWADDRESS", "WLIPMODE",
                            "WLIPADDRESS", "WLSNMADDRESS", "WLGTWADDRESS"})
        report.append({QLatin1String(key), tcpip.value(QLatin1String(key))});
    // A stored VS value always wins. Without one, the IPV6 option selects between a dual-stack
    // default with a fixed link-local address and IPV4 with an empty address.
    const bool ipv6 = hasOption(QStringLiteral("IPV6"));
    const QString stack = tcpip.value(QStringLiteral("VSSTACKMODE"),
                                      ipv6 ? QStringLiteral("DUAL") : QStringLiteral("IPV4"));
    const QString address =
        tcpip.value(QStringLiteral("VSIPADDRESS"),
                    ipv6 ? QStringLiteral("fe80::2a0:b0ff:fe12:3456") : QString());
    report.append({QStringLiteral("VSSTACKMODE"), stack});
    report.append({QStringLiteral("VSIPADDRESS"), address});
    // The wireless IPv6 keys ignore the IPV6 option: they default to IPV4 and an empty address.
    report.append({QStringLiteral("WLVSSTACKMODE"),
                   tcpip.value(QStringLiteral("WLVSSTACKMODE"), QStringLiteral("IPV4"))});
    report.append({QStringLiteral("WLVSIPADDRESS"), tcpip.value(QStringLiteral("WLVSIPADDRESS"))});
    return report;
}

// For each of the four cartridges, an override code wins outright. Otherwise the level decides:
// above 100 counts as unknown and reports OK, 0 is empty, and up to lowThreshold is low. Example
// with lowThreshold 10: level 10 gives kLow, 11 gives kOk, and 0 gives kEmpty for the black index
// but kColorEmpty for the others. raisedConditions treats kColorEmpty as a warning at order 32.
std::array<std::uint8_t, 4> PrinterModel::supplyCodes() const
{
    std::array<std::uint8_t, 4> codes{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (supplies.codeOverride[i]) {
            codes[i] = *supplies.codeOverride[i];
            continue;
        }
        const std::uint8_t level = supplies.level[i];
        if (level > 100)
            codes[i] = supply::kOk; // level unknown
        else if (level == 0)
            codes[i] = i == std::size_t(Colour::Black) ? supply::kEmpty : supply::kColorEmpty;
        else if (level <= supplies.lowThreshold)
            codes[i] = supply::kLow;
        else
            codes[i] = supply::kOk;
    }
    return codes;
}

// Entries are appended in code order, not sorted, and one order can appear several times (trayOut
// and NotLoaded both use 17). Consumers take the lowest order, and on a tie the earliest appended
// entry wins.
QList<PrinterModel::Raised> PrinterModel::raisedConditions() const
{
    QList<Raised> raised;
    // isError comes from the order alone, so word and mask never affect readiness.
    auto add = [&raised](int order, int word, std::uint32_t mask, std::uint32_t error,
                         std::uint32_t detail = 0) {
        raised.append({order, word, mask, error, detail, isErrorOrder(order)});
    };
    const Conditions &c = conditions;

    if (c.coverOpen) {
        // The front bit, or the absence of the side bit, gives 77-300; only a side-only cover
        // gives 77-301. Example: kSide alone gives 301, and kFront|kSide gives 300.
        const std::uint32_t error = (c.coverOpen & cover::kFront) || !(c.coverOpen & cover::kSide)
                                        ? code(77, 300)
                                        : code(77, 301);
        add(8, 2, status2::kCoverOpen, error);
    }
    if (c.jam) {
        // An explicit jamCode overrides everything. Otherwise the first matching location in this
        // chain wins, so kTray2|kFuser reports 72-100. A jam with none of the listed bits keeps
        // 77-104.
        std::uint32_t error = code(77, 104);
        if (c.jamCode)
            error = *c.jamCode;
        else if (c.jam & jam::kTray1)
            error = code(71, 100);
        else if (c.jam & jam::kTray2)
            error = code(72, 100);
        else if (c.jam & jam::kTray12)
            error = code(72, 101);
        else if (c.jam & jam::kSsf)
            error = code(75, 101);
        else if (c.jam & jam::kSsfHold)
            error = code(75, 923);
        else if (c.jam & jam::kFuser)
            error = code(77, 900);
        else if (c.jam & jam::kBelt)
            error = code(77, 901);
        else if (c.jam & jam::kDuplex)
            error = code(77, 107);
        add(14, 2, status2::kPaperJam, error);
    }
    // NoPaper and NotLoaded share their per-source codes but differ in order (24 versus 17) and in
    // status bit.
    switch (c.paperProblem) {
    case PaperProblem::None:
        break;
    case PaperProblem::NoPaper:
        add(24, 2, status2::kNoPaper,
            sourceCode(c.paperSource, code(24, 965), code(24, 966), code(24, 969)));
        break;
    case PaperProblem::NotLoaded:
        add(17, 2, status2::kPaperNotLoaded,
            sourceCode(c.paperSource, code(24, 965), code(24, 966), code(24, 969)));
        break;
    case PaperProblem::SizeMismatch:
        add(18, 2, status2::kPaperSizeMismatch,
            sourceCode(c.paperSource, code(24, 910), code(24, 911), code(24, 914)));
        break;
    }
    // These three carry error code 0, so errorCode skips them. They still count as errors for
    // readiness and fwStatus, because their orders lie in 7..25.
    if (c.trayOut)
        add(17, 2, status2::kTrayOut, 0);
    if (c.offline)
        add(25, 2, status2::kOffline, 0);
    if (c.outputBinFull)
        add(24, 2, status2::kOutputBinFull, 0);

    // Toner cartridges, then the periodic replacement parts.
    const auto codes = supplyCodes();
    // The cartridge index is added to each base number; for example, index 2 missing gives 93-972.
    // kColorEmpty reuses the empty code at warning order 32, so errorCode can report it while the
    // printer stays ready.
    for (std::uint32_t i = 0; i < 4; ++i) {
        switch (codes[i]) {
        case supply::kMissing:
            add(10, 2, status2::kConsumableMissing, code(93, 970 + i));
            break;
        case supply::kUnsupported:
            add(11, 0, status0::kUnsupportedConsumable, code(93, 960 + i));
            break;
        case supply::kEmpty:
        case supply::kLifeEnd:
            add(15, 2, status2::kTonerEmpty, code(93, 930 + i));
            break;
        case supply::kReplaceNow:
            add(16, 1, status1::kReplaceNow, code(93, 934 + i));
            break;
        case supply::kLow:
        case supply::kLowNonBrand:
            add(31, 2, status2::kTonerLow, code(93, 423 + i));
            break;
        case supply::kColorEmpty:
            add(32, 2, status2::kColorTonerEmpty, code(93, 930 + i));
            break;
        default:
            break;
        }
    }
    // Each periodic part has its own code per state. For a part, kReplaceNow counts as empty at
    // order 15, while a cartridge's kReplaceNow goes to order 16.
    static constexpr std::uint32_t kPartMissing[3] = {code(91, 972), code(10, 317), code(94, 910)};
    static constexpr std::uint32_t kPartUnsupported[3] = {code(93, 965), code(10, 377),
                                                          code(94, 910)};
    static constexpr std::uint32_t kPartEmpty[3] = {code(91, 935), code(10, 351), code(94, 911)};
    static constexpr std::uint32_t kPartLow[3] = {code(91, 402), code(10, 421), code(94, 422)};
    for (std::size_t i = 0; i < 3; ++i) {
        switch (supplies.periodic[i]) {
        case supply::kMissing:
            add(10, 2, status2::kConsumableMissing, kPartMissing[i]);
            break;
        case supply::kUnsupported:
            add(11, 0, status0::kUnsupportedConsumable, kPartUnsupported[i]);
            break;
        case supply::kEmpty:
        case supply::kLifeEnd:
        case supply::kReplaceNow:
            add(15, 2, status2::kTonerEmpty, kPartEmpty[i]);
            break;
        case supply::kLow:
        case supply::kLowNonBrand:
            add(31, 2, status2::kTonerLow, kPartLow[i]);
            break;
        default:
            break;
        }
    }

    if (c.hwError) {
        // The upper 16 bits are the group and the lower 16 the number, matched against
        // kErrorFamilies. This is the only entry that carries a non-zero detail.
        const std::uint32_t group = *c.hwError >> 16;
        const std::uint32_t number = *c.hwError & 0xFFFF;
        const ErrorFamily *family = nullptr;
        for (const ErrorFamily &candidate : kErrorFamilies) {
            if (candidate.group == group && number >= candidate.from && number <= candidate.to) {
                family = &candidate;
                break;
            }
        }
        if (family)
            add(family->order, family->word, family->mask, *c.hwError, c.hwErrorDetail);
        else
            add(7, 1, status1::kPrinterError, *c.hwError, c.hwErrorDetail);
    }

    // Paper levels: a nearly empty source, and no paper anywhere.
    const bool tray2 = hasOption(QStringLiteral("TRAY2"));
    // Tray 2's level only counts when the TRAY2 option is installed. Both paper-level entries sit
    // at order 36, so they are warnings.
    if (sources.tray1 == SourceLevel::Low || (tray2 && sources.tray2 == SourceLevel::Low))
        add(36, 2, status2::kPaperLow, 0);
    // All sources count as empty only when the single-sheet feeder is also unloaded.
    if (sources.tray1 == SourceLevel::Empty && (!tray2 || sources.tray2 == SourceLevel::Empty) &&
        !sources.ssfLoaded)
        add(36, 2, status2::kAllSourcesEmpty, 0);

    // Modes and activities.
    if (c.initializing)
        add(36, 2, status2::kInitializing, 0);
    // Warming up is a warning by order, but statusWords withholds kReady for it separately.
    if (c.warmingUp)
        add(27, 2, status2::kWarmingUp, 0);
    // Queued print jobs keep the printing bit raised even while the printing condition is off.
    if (c.printing || activity.printJobs > 0)
        add(28, 2, status2::kPrinting, 0);
    // Receiving raises two bits in word 2 at once.
    if (activity.receiving)
        add(28, 2, status2::kReceiving | status2::kProcessing, 0);
    if (activity.engineCheck || activity.maintenanceFw)
        add(36, 2, status2::kMaintenance, 0);
    if (c.powerSave)
        add(34, 2, status2::kPowerSave, 0);
    return raised;
}

// Each raised mask is OR'd into its word, and kReady is added only when the printer is not
// initializing or warming up and no error-order entry is raised. conditions.raised is OR'd in
// last, so it can add bits but never clear them. Example: only toner low raised gives word 2 =
// kTonerLow|kReady.
status::StatusWords PrinterModel::statusWords() const
{
    StatusWords words{};
    bool blocked = conditions.initializing || conditions.warmingUp;
    for (const Raised &r : raisedConditions()) {
        words[static_cast<std::size_t>(r.word)] |= r.mask;
        blocked = blocked || r.isError;
    }
    if (!blocked)
        words[2] |= status2::kReady;
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] |= conditions.raised[i];
    return words;
}

namespace {

// With errorsOnly, this picks the lowest-order error entry even when its code is 0. Without it,
// this picks the lowest-order entry that has a code, warnings included. The result points into
// `raised`, so each caller keeps the list in a local first. Example: offline plus toner low gives
// offline with errorsOnly and the toner-low code without it.
const PrinterModel::Raised *firstError(const QList<PrinterModel::Raised> &raised, bool errorsOnly)
{
    const PrinterModel::Raised *best = nullptr;
    for (const PrinterModel::Raised &r : raised) {
        if (errorsOnly && !r.isError)
            continue;
        if (!errorsOnly && r.error == 0)
            continue;
        if (!best || r.order < best->order)
            best = &r;
    }
    return best;
}

} // namespace

// Returns 0 when no raised entry carries a code.
std::uint32_t PrinterModel::errorCode() const
{
    const auto raised = raisedConditions();
    const Raised *first = firstError(raised, false);
    return first ? first->error : 0;
}

// Returns the detail of the same entry errorCode picks; it is non-zero only when that entry came
// from hwError.
std::uint32_t PrinterModel::errorDetail() const
{
    const auto raised = raisedConditions();
    const Raised *first = firstError(raised, false);
    return first ? first->detail : 0;
}

// Priority runs as follows: override, initializing, the first blocking error mapped by order,
// engine check, maintenance, printing, receiving, warming up, power save, then ready-state
// warnings. Each warning returns a base plus the supply index, so the index order of the supply
// arrays selects the exact code.
std::uint32_t PrinterModel::fwStatus() const
{
    if (conditions.fwOverride)
        return *conditions.fwOverride;
    if (conditions.initializing)
        return fw::kInitializing;
    const auto raised = raisedConditions();
    if (const Raised *error = firstError(raised, true)) {
        // Orders not listed here, such as 7, 9, 13 and 19–23, report kErrorPrinter.
        switch (error->order) {
        case 8:
            return fw::kErrorCoverOpen;
        case 14:
            return fw::kErrorPaperJam;
        case 17:
        case 18:
        case 24:
            return fw::kErrorPaper;
        case 10:
        case 11:
        case 12:
        case 15:
        case 16:
            return fw::kErrorConsumable;
        case 25:
            return fw::kOffline;
        default:
            return fw::kErrorPrinter;
        }
    }
    if (activity.engineCheck)
        return fw::kEngineCheck;
    if (activity.maintenanceFw)
        return activity.maintenanceFw;
    if (conditions.printing || activity.printJobs > 0)
        return fw::kPrinting;
    if (activity.receiving)
        return fw::kProcessing;
    if (conditions.warmingUp)
        return fw::kWarmingUp;
    // Power-save level 1 and levels 2 and above map to distinct codes; 0 falls through to the
    // warnings.
    if (conditions.powerSave == 1)
        return fw::kPowerSave1;
    if (conditions.powerSave >= 2)
        return fw::kPowerSave2;

    // Warnings that leave the printer ready.
    const auto codes = supplyCodes();
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (codes[i] == supply::kColorEmpty)
            return fw::kColorTonerEmptyY + i;
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (codes[i] == supply::kLow || codes[i] == supply::kLowNonBrand)
            return fw::kTonerLowY + i;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (supplies.periodic[i] == supply::kLow || supplies.periodic[i] == supply::kLowNonBrand)
            return fw::kPhdNearLife + i;
    }
    if (sources.tray1 == SourceLevel::Empty)
        return fw::kTray1Empty;
    if (hasOption(QStringLiteral("TRAY2")) && sources.tray2 == SourceLevel::Empty)
        return fw::kTray2Empty;
    if (sources.tray1 == SourceLevel::Low || sources.tray2 == SourceLevel::Low)
        return fw::kPaperLow;
    if (conditions.raised[0] & status0::kCtdSensorWarning)
        return fw::kCtdSensorWarning;
    return fw::kReady;
}

// Matching ignores case through toUpper, and an unknown name gives 0. JISB5 and B5 share a code.
std::uint16_t PrinterModel::paperSizeCode(const QString &pjlName)
{
    static const QMap<QString, std::uint16_t> codes{
        {QStringLiteral("LETTER"), papersize::kLetter},
        {QStringLiteral("A4"), papersize::kA4},
        {QStringLiteral("A5"), papersize::kA5},
        {QStringLiteral("JISB5"), papersize::kB5},
        {QStringLiteral("B5"), papersize::kB5},
        {QStringLiteral("FOLIO"), papersize::kFolio},
        {QStringLiteral("LEGAL"), papersize::kLegal},
        {QStringLiteral("EXECUTIVE"), papersize::kExecutive},
        {QStringLiteral("COM10"), papersize::kCom10},
        {QStringLiteral("MONARCH"), papersize::kMonarch},
        {QStringLiteral("C5"), papersize::kC5},
        {QStringLiteral("DL"), papersize::kDl},
        {QStringLiteral("UNIVERSAL"), papersize::kCustom},
    };
    return codes.value(pjlName.toUpper(), 0);
}

// An unknown name falls back to plain paper, and several names share one code.
std::uint8_t PrinterModel::paperTypeCode(const QString &pjlName)
{
    static const QMap<QString, std::uint8_t> codes{
        {QStringLiteral("NORMAL"), papertype::kPlain},
        {QStringLiteral("FINE"), papertype::kPlainThick},
        {QStringLiteral("HIGHQUALITY"), papertype::kPlainThick},
        {QStringLiteral("THICK"), papertype::kCovers},
        {QStringLiteral("THICK2"), papertype::kCoversThick},
        {QStringLiteral("LABEL"), papertype::kLabel},
        {QStringLiteral("RECYCLED"), papertype::kRecycled},
        {QStringLiteral("ENVELOPE"), papertype::kEnvelope},
        {QStringLiteral("COATED"), papertype::kCoated},
        {QStringLiteral("COATED2"), papertype::kCoatedThick},
        {QStringLiteral("NORMALREV"), papertype::kPlainSide2},
        {QStringLiteral("HIGHQUALITYREV"), papertype::kPlainThickSide2},
        {QStringLiteral("RECYCLEREV"), papertype::kRecycledSide2},
    };
    return codes.value(pjlName.toUpper(), papertype::kPlain);
}

// Tray 1 and the feeder are always listed, and tray 2 only with the TRAY2 option. The feeder's
// status is only ready or no paper, depending on ssfLoaded.
QList<status::BinEntry> PrinterModel::binConfig() const
{
    QList<BinEntry> entries;
    entries.append({source::kTray1, binstate::kStandardTray,
                    paperSizeCode(setting(QStringLiteral("INTRAY1SIZE"))),
                    paperStatusOf(sources.tray1)});
    if (hasOption(QStringLiteral("TRAY2")))
        entries.append({source::kTray2, binstate::kOptionalFeeder,
                        paperSizeCode(setting(QStringLiteral("INTRAY2SIZE"))),
                        paperStatusOf(sources.tray2)});
    entries.append({source::kSsf, binstate::kFeeder, paperSizeCode(sources.ssfSize),
                    sources.ssfLoaded ? paperstatus::kReady : paperstatus::kNoPaper});
    return entries;
}

// The duplex entry is always present, with value 0 or 1; a cartridge entry appears only for a
// standard cartridge.
QList<status::OptEntry> PrinterModel::optConfig() const
{
    QList<OptEntry> entries;
    entries.append(
        {option::kDuplex, static_cast<std::uint16_t>(hasOption(QStringLiteral("DUPLEX")) ? 1 : 0)});
    static constexpr std::uint16_t kCartridgeIds[4] = {option::kCartridgeY, option::kCartridgeM,
                                                       option::kCartridgeC, option::kCartridgeK};
    for (std::size_t i = 0; i < 4; ++i) {
        if (supplies.standardCartridge[i])
            entries.append({kCartridgeIds[i], 1000});
    }
    return entries;
}

// With no paper problem, this returns a value-initialized result. An explicit size or type in
// conditions wins; otherwise it comes from the problem source's settings, and the feeder's type is
// always NORMAL. Example: NotLoaded on tray 2 with no size set uses INTRAY2SIZE.
status::NoPaper PrinterModel::noPaper() const
{
    if (conditions.paperProblem == PaperProblem::None)
        return {};
    const std::uint16_t src = conditions.paperSource;
    QString size = conditions.paperSize;
    QString type = conditions.paperType;
    if (size.isEmpty()) {
        size = src == source::kTray2 ? setting(QStringLiteral("INTRAY2SIZE"))
               : src == source::kSsf ? sources.ssfSize
                                     : setting(QStringLiteral("INTRAY1SIZE"));
    }
    if (type.isEmpty()) {
        type = src == source::kTray2 ? setting(QStringLiteral("IWAINTRAY2MEDIA"))
               : src == source::kSsf ? QStringLiteral("NORMAL")
                                     : setting(QStringLiteral("IWAINTRAY1MEDIA"));
    }
    return {src, paperSizeCode(size), paperTypeCode(type)};
}

std::uint32_t PrinterModel::displayLanguage() const
{
    static const QMap<QString, std::uint32_t> codes{
        {QStringLiteral("ENGLISH"), displaylang::kEnglish},
        {QStringLiteral("FRENCH"), displaylang::kFrench},
        {QStringLiteral("ITALIAN"), displaylang::kItalian},
        {QStringLiteral("GERMAN"), displaylang::kGerman},
        {QStringLiteral("SPANISH"), displaylang::kSpanish},
        {QStringLiteral("DUTCH"), displaylang::kDutch},
        {QStringLiteral("DANISH"), displaylang::kDanish},
        {QStringLiteral("NORWEGIAN"), displaylang::kNorwegian},
        {QStringLiteral("SWEDISH"), displaylang::kSwedish},
        {QStringLiteral("RUSSIAN"), displaylang::kRussian},
        {QStringLiteral("BRAZILIAN"), displaylang::kBrazilian},
    };
    // Unlike the paper lookups, this match is case-sensitive; an unknown LANG gives English.
    return codes.value(setting(QStringLiteral("LANG")), displaylang::kEnglish);
}

// The text follows the lowest-order error, but the code shown comes from errorCode, which may
// belong to another entry. Example: offline plus toner low shows "Offline", while toner low alone
// shows "Ready to Print" followed by the toner-low code.
QString PrinterModel::panelDisplay() const
{
    const auto raised = raisedConditions();
    const Raised *error = firstError(raised, true);
    const QString code = errorCode() ? errorCodeText(errorCode()) : QString();
    if (error) {
        switch (error->order) {
        case 8:
            return QStringLiteral("%1 Close Cover").arg(code);
        case 14:
            return QStringLiteral("%1 Paper Jam").arg(code);
        case 17:
        case 24:
            // A tray that is out with no paper problem shows "Insert Tray" without a code.
            return conditions.trayOut && conditions.paperProblem == PaperProblem::None
                       ? QStringLiteral("Insert Tray")
                       : QStringLiteral("%1 Load Paper").arg(code);
        case 18:
            return QStringLiteral("%1 Check Paper Size").arg(code);
        case 25:
            return QStringLiteral("Offline");
        default:
            return code.isEmpty() ? QStringLiteral("Printer Error")
                                  : QStringLiteral("%1 Printer Error").arg(code);
        }
    }
    if (conditions.initializing)
        return QStringLiteral("Initializing...");
    if (activity.engineCheck)
        return QStringLiteral("Machine Check");
    if (activity.maintenanceFw)
        return QStringLiteral("Maintenance...");
    if (conditions.printing || activity.printJobs > 0)
        return QStringLiteral("Printing...");
    if (activity.receiving)
        return QStringLiteral("Processing...");
    if (conditions.warmingUp)
        return QStringLiteral("Warming Up...");
    if (conditions.powerSave)
        return QStringLiteral("Power Saver");
    if (errorCode())
        return QStringLiteral("Ready to Print %1").arg(code);
    return QStringLiteral("Ready to Print");
}

// Printing jobs are listed before held jobs. Every derived item rebuilds the raised list on its
// own.
QList<status::InquiryItem> PrinterModel::inquiryItems() const
{
    QList<JobRecord> queue = printingJobs;
    queue += heldJobs;
    const auto codes = supplyCodes();
    return {
        {QLatin1String(kCurrentStatus), encodeCurrentStatus(statusWords())},
        {QLatin1String(kFWStatus), encodeWord(fwStatus())},
        {QLatin1String(kErrSupplies), encodeBytes4(codes)},
        {QLatin1String(kTonerRemain), encodeBytes4(supplies.level)},
        {QLatin1String(kErrPeriodicChange),
         encodeBytes4({supplies.periodic[0], supplies.periodic[1], supplies.periodic[2], 0})},
        {QLatin1String(kErrCoverOpen), encodeWord(conditions.coverOpen)},
        {QLatin1String(kErrPaperJam), encodeWord(conditions.jam)},
        {QLatin1String(kCurrentFeeder),
         encodeWord(conditions.paperProblem != PaperProblem::None ? conditions.paperSource
                                                                  : sources.currentFeeder)},
        {QLatin1String(kErrNoPaper2), encodeNoPaper(noPaper())},
        {QLatin1String(kErrHWError), encodeWord(errorCode())},
        {QLatin1String(kErrHWErrorDetail), encodeWord(errorDetail())},
        {QLatin1String(kPrinterBinConfig), encodeBinConfig(binConfig())},
        {QLatin1String(kPrinterOptConfig), encodeOptConfig(optConfig())},
        {QLatin1String(kServiceTag), encodeUtf16Field(device.serviceTag, kServiceTagSize)},
        {QLatin1String(kDisplayLang), encodeWord(displayLanguage())},
        {QLatin1String(kPrinterDisplay), encodeUtf16Field(panelDisplay(), 2 * 64)},
        {QLatin1String(kPrinterQueue), encodeQueue(queue)},
    };
}

bool PrinterModel::online() const
{
    return !conditions.offline;
}

// Blocking errors come first, mapped by order, and the remaining errors report 40000 plus their
// order; for example, order 18 gives 40018. After those come the activity, power-save and toner
// states.
int PrinterModel::pjlStatusCode() const
{
    const auto raised = raisedConditions();
    if (const Raised *error = firstError(raised, true)) {
        switch (error->order) {
        case 8:
            return 40021; // door open
        case 14:
            return 42000; // paper jam
        case 17:
        case 24:
            // A paper problem adds the source id to 41000, except that the feeder always reports
            // 41009.
            return 41000 + (conditions.paperSource == source::kSsf ? 9 : conditions.paperSource);
        case 25:
            return 10002; // off line
        default:
            return 40000 + static_cast<int>(error->order);
        }
    }
    if (conditions.initializing || conditions.warmingUp)
        return 10003;
    if (conditions.printing || activity.printJobs > 0)
        return 10023;
    if (activity.receiving || activity.engineCheck || activity.maintenanceFw)
        return 10024;
    if (conditions.powerSave)
        return 35078;
    const auto codes = supplyCodes();
    // A colour cartridge that is empty reports the same toner-low code as a low one. An empty
    // black cartridge is an error and was already handled above.
    for (std::uint8_t value : codes) {
        if (value == supply::kLow || value == supply::kLowNonBrand || value == supply::kColorEmpty)
            return 10006; // toner low
    }
    return 10001;
}

} // namespace vn::printersim
