/*
 * Translates between the text names used by scenario files and the control channel and the numeric
 * codes, bit masks and enum values of the status model. Small constant tables of name and value
 * pairs serve both directions: lookup matches a name without regard to case and returns the first
 * entry with it, while nameOf returns the first name for a value. Where several names share one
 * value, the earlier one is what the name functions give back. Supplies, jams and status bits also
 * accept numbers or comma-joined lists, which are parsed here as well.
 */
#include "printersim/core/Vocabulary.h"

#include "printerwire/StatusModel.h"

namespace vn::printersim::vocabulary {

using namespace vn::status;

namespace {

template<typename T>
struct Named
{
    const char *name;
    T value;
};

// Linear scan in table order; an unknown name gives nullopt rather than a default value.
template<typename T, std::size_t N>
std::optional<T> lookup(const Named<T> (&table)[N], const QString &name)
{
    for (const auto &entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    return std::nullopt;
}

// An empty string signals a value with no name; supplyName turns that into the number itself.
template<typename T, std::size_t N>
QString nameOf(const Named<T> (&table)[N], T value)
{
    for (const auto &entry : table) {
        if (entry.value == value)
            return QLatin1String(entry.name);
    }
    return QString();
}

// The long names come first, so colourName(2) gives "cyan" while both "cyan" and "C" parse to 2.
constexpr Named<int> kColours[] = {
    {"yellow", 0}, {"magenta", 1}, {"cyan", 2}, {"black", 3},
    {"y", 0},      {"m", 1},       {"c", 2},    {"k", 3},
};

// "phd" and "drum" both give 0; the table is only read by periodicPart, never turned back into a
// name.
constexpr Named<int> kParts[] = {{"phd", 0}, {"drum", 0}, {"fuser", 1}, {"belt", 2}};

constexpr Named<std::uint8_t> kSupplies[] = {
    {"ok", supply::kOk},
    {"missing", supply::kMissing},
    {"empty", supply::kEmpty},
    {"low", supply::kLow},
    {"unsupported", supply::kUnsupported},
    {"life-end", supply::kLifeEnd},
    {"replace-now", supply::kReplaceNow},
    {"color-empty", supply::kColorEmpty},
    {"low-non-brand", supply::kLowNonBrand},
};

// "both" is the or of the front and side bits, so either name form can be set in one step.
constexpr Named<std::uint32_t> kCovers[] = {
    {"front", cover::kFront},
    {"side", cover::kSide},
    {"both", cover::kFront | cover::kSide},
    {"unknown", cover::kUnknown},
};

constexpr Named<std::uint32_t> kJams[] = {
    {"belt", jam::kBelt},     {"tray1", jam::kTray1},      {"tray2", jam::kTray2},
    {"fuser", jam::kFuser},   {"ssf", jam::kSsf},          {"duplex", jam::kDuplex},
    {"tray12", jam::kTray12}, {"ssf-hold", jam::kSsfHold}, {"unknown", jam::kUnknown},
};

constexpr Named<std::uint16_t> kSources[] = {
    {"tray1", source::kTray1}, {"tray2", source::kTray2}, {"ssf", source::kSsf}};

constexpr Named<SourceLevel> kLevels[] = {
    {"ready", SourceLevel::Ready}, {"low", SourceLevel::Low}, {"empty", SourceLevel::Empty}};

constexpr Named<PaperProblem> kProblems[] = {
    {"none", PaperProblem::None},
    {"no-paper", PaperProblem::NoPaper},
    {"size-mismatch", PaperProblem::SizeMismatch},
    {"not-loaded", PaperProblem::NotLoaded},
};

struct BitName
{
    const char *name;
    int word;
    std::uint32_t mask;
};

// Each entry names one mask in one status word (0, 1, 2, 3 or 5). statusBit searches this table
// before trying the "statusN:MASK" form, so the name "status-unavailable" resolves here and never
// reaches the numeric parser.
constexpr BitName kBits[] = {
    {"feed-error", 0, status0::kFeedError},
    {"controller-error", 0, status0::kControllerError},
    {"ctd-sensor-error", 0, status0::kCtdSensorError},
    {"job-refused", 0, status0::kJobRefused},
    {"engine-failure", 0, status0::kEngineFailure},
    {"ctd-sensor-warning", 0, status0::kCtdSensorWarning},
    {"over-temperature", 0, status0::kOverTemperature},
    {"disk-full", 0, status0::kDiskFull},
    {"pdl-error", 0, status0::kPdlError},
    {"ribbons-left", 0, status0::kRibbonsLeft},
    {"unsupported-consumable", 0, status0::kUnsupportedConsumable},
    {"nvram-error", 1, status1::kNvramError},
    {"paper-type-mismatch", 1, status1::kPaperTypeMismatch},
    {"duplex-error", 1, status1::kDuplexError},
    {"printer-error", 1, status1::kPrinterError},
    {"not-answering", 1, status1::kNotAnswering},
    {"not-supported", 1, status1::kNotSupported},
    {"no-information", 1, status1::kNoInformation},
    {"acquiring", 1, status1::kAcquiring},
    {"no-information-2", 1, status1::kNoInformation2},
    {"interface-error", 1, status1::kInterfaceError},
    {"fuser-warming-up", 1, status1::kFuserWarmingUp},
    {"status-unavailable", 1, status1::kStatusUnavailable},
    {"replace-now", 1, status1::kReplaceNow},
    {"wireless-error", 1, status1::kWirelessError},
    {"option-error", 1, status1::kOptionError},
    {"engine-link-error", 1, status1::kEngineLinkError},
    {"ready", 2, status2::kReady},
    {"toner-low", 2, status2::kTonerLow},
    {"paper-low", 2, status2::kPaperLow},
    {"printing", 2, status2::kPrinting},
    {"warming-up", 2, status2::kWarmingUp},
    {"initializing", 2, status2::kInitializing},
    {"power-save", 2, status2::kPowerSave},
    {"receiving", 2, status2::kReceiving},
    {"maintenance", 2, status2::kMaintenance},
    {"tray-out", 2, status2::kTrayOut},
    {"offline", 2, status2::kOffline},
    {"consumable-missing", 2, status2::kConsumableMissing},
    {"toner-empty", 2, status2::kTonerEmpty},
    {"cover-open", 2, status2::kCoverOpen},
    {"paper-jam", 2, status2::kPaperJam},
    {"color-toner-empty", 2, status2::kColorTonerEmpty},
    {"paper-size-mismatch", 2, status2::kPaperSizeMismatch},
    {"option-misinstalled", 2, status2::kOptionMisinstalled},
    {"page-overrun", 2, status2::kPageOverrun},
    {"memory-full", 2, status2::kMemoryFull},
    {"collation-full", 2, status2::kCollationFull},
    {"no-paper", 2, status2::kNoPaper},
    {"output-bin-full", 2, status2::kOutputBinFull},
    {"paper-not-loaded", 2, status2::kPaperNotLoaded},
    {"firmware-download-error", 2, status2::kFirmwareDownloadError},
    {"processing", 2, status2::kProcessing},
    {"all-sources-empty", 2, status2::kAllSourcesEmpty},
    {"queue-paused", 3, status3::kQueuePaused},
    {"spooling", 3, status3::kSpooling},
    {"partner-link", 3, status3::kPartnerLink},
    {"job-paused", 5, status5::kJobPaused},
    {"deleting-jobs", 5, status5::kDeletingJobs},
};

} // namespace

std::optional<int> colour(const QString &name)
{
    return lookup(kColours, name);
}

QString colourName(int index)
{
    return nameOf(kColours, index);
}

std::optional<int> periodicPart(const QString &name)
{
    return lookup(kParts, name);
}

// A name wins over a number; any other text must be a plain number no larger than 255, so "300" is
// refused instead of being truncated.
std::optional<std::uint8_t> supplyCode(const QString &name)
{
    if (const auto named = lookup(kSupplies, name))
        return named;
    const auto value = number(name);
    if (value && *value <= 255)
        return static_cast<std::uint8_t>(*value);
    return std::nullopt;
}

QString supplyName(std::uint8_t code)
{
    const QString name = nameOf(kSupplies, code);
    // Example: a code with no table entry, such as 200, comes back as "200", which supplyCode
    // reads back as 200.
    return name.isEmpty() ? QString::number(code) : name;
}

std::optional<std::uint32_t> cover(const QString &name)
{
    return lookup(kCovers, name);
}

std::optional<std::uint32_t> jam(const QString &names)
{
    std::uint32_t bits = 0;
    // Empty parts are skipped, so "tray1,,fuser" and "tray1,fuser" are the same. A text with no
    // parts at all is refused rather than read as "no jam".
    const QStringList parts = names.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    for (const QString &part : parts) {
        const auto bit = lookup(kJams, part.trimmed());
        // One unknown name refuses the whole list, even if the other names are valid.
        if (!bit)
            return std::nullopt;
        bits |= *bit;
    }
    return bits;
}

QString jamNames(std::uint32_t bits)
{
    QStringList names;
    // Lists every entry whose mask shares a bit with bits, in table order, so combined masks can
    // add names beside their single bits.
    for (const auto &entry : kJams) {
        if (bits & entry.value)
            names.append(QLatin1String(entry.name));
    }
    return names.join(QLatin1Char(','));
}

std::optional<std::uint16_t> source(const QString &name)
{
    return lookup(kSources, name);
}

QString sourceName(std::uint16_t id)
{
    return nameOf(kSources, id);
}

std::optional<SourceLevel> sourceLevel(const QString &name)
{
    return lookup(kLevels, name);
}

QString sourceLevelName(SourceLevel level)
{
    return nameOf(kLevels, level);
}

std::optional<PaperProblem> paperProblem(const QString &name)
{
    return lookup(kProblems, name);
}

QString paperProblemName(PaperProblem problem)
{
    return nameOf(kProblems, problem);
}

std::optional<std::pair<int, std::uint32_t>> statusBit(const QString &name)
{
    for (const BitName &bit : kBits) {
        if (name.compare(QLatin1String(bit.name), Qt::CaseInsensitive) == 0)
            return std::make_pair(bit.word, bit.mask);
    }
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // Only the "statusN:MASK" form gets this far; the prefix test ignores case, like the table
    // match above.
    if (colon < 0 || !name.startsWith(QLatin1String("status"), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    // The word is whatever lies between "status" and the colon: "status2:0x10" gives word 2 and
    // mask 16.
    const int word = name.mid(6, colon - 6).toInt(&ok);
    const auto mask = number(name.mid(colon + 1));
    // Words outside 0..5 are refused, and so is a zero mask, since it would name no bit.
    if (!ok || word < 0 || word > 5 || !mask || *mask == 0)
        return std::nullopt;
    return std::make_pair(word, *mask);
}

QStringList statusBitNames()
{
    QStringList names;
    for (const BitName &bit : kBits)
        names.append(QLatin1String(bit.name));
    return names;
}

std::optional<bool> onOff(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    // Case and surrounding spaces are ignored; "yes" and "no" are accepted besides the forms the
    // header names.
    if (lower == u"on" || lower == u"true" || lower == u"1" || lower == u"yes")
        return true;
    if (lower == u"off" || lower == u"false" || lower == u"0" || lower == u"no")
        return false;
    return std::nullopt;
}

std::optional<std::uint32_t> number(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    // The "0x" prefix selects base 16 and is stripped first, so "0X1f" gives 31.
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = trimmed.mid(2).toULongLong(&ok, 16);
    else
        value = trimmed.toULongLong(&ok, 10);
    // Signs are refused because the conversion would accept them, and anything above 0xFFFFFFFF is
    // refused rather than wrapped.
    if (!ok || value > 0xFFFFFFFFull || trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace vn::printersim::vocabulary
