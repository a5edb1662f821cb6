/*
 * Turns status-monitor items into consumables-tab content. Toner levels become classes. The supply
 * codes and levels decide whether colour toner is out and which warning text to show. The
 * bin-configuration item gives one line per paper source, in the fixed order of kPaperSources,
 * with text ids resolved through the TextLoader.
 */
#include "statwin/Consumables.h"

#include <algorithm>
#include <cstring>

namespace vn::statwin {

namespace {

// Supply codes of "ErrSupplies".
constexpr std::uint8_t kSupplyEmpty = 2;
constexpr std::uint8_t kSupplyLow = 3;
constexpr std::uint8_t kSupplyColourEmpty = 10;

constexpr unsigned kTonerLowText = 1211;
constexpr unsigned kColourTonerText = 1212;

constexpr std::size_t kBinEntryBytes = 12;
constexpr unsigned kNotAvailable = 1204;
constexpr unsigned kNoStatus = 1205;

// The bin id in the record, the text id of its label, and the control that shows its line.
struct PaperSource
{
    std::uint16_t source;
    unsigned label;
    int control;
};
// In the order the lines are shown.
constexpr PaperSource kPaperSources[] = {{2001, 1503, 253}, {1, 1501, 251}, {2, 1502, 252}};

// Status bytes other than the three listed fall to kNoStatus.
unsigned paperStatusText(std::uint8_t status)
{
    switch (status) {
    case 254:
        return 1223; // "Ready"
    case 0:
        return 1221; // "No Paper"
    case 253:
        return 1222; // "No Paper"
    default:
        return kNoStatus;
    }
}

// The paper status byte of `source`; false when the item has no entry for it.
bool paperStatusOf(const std::vector<char> &binConfig, std::uint16_t source, std::uint8_t &status)
{
    // The loop stops at the smaller of the stated count and the whole entries present. For
    // example, 40 bytes with a count of 5 scan only (40-4)/12 = 3 entries.
    if (binConfig.size() < 4)
        return false;
    std::uint32_t count = 0;
    std::memcpy(&count, binConfig.data(), 4);
    const std::size_t present = (binConfig.size() - 4) / kBinEntryBytes;
    for (std::size_t i = 0; i < std::min<std::size_t>(count, present); ++i) {
        const char *entry = binConfig.data() + 4 + i * kBinEntryBytes;
        std::uint16_t id = 0;
        std::memcpy(&id, entry, 2);
        if (id == source) {
            status = static_cast<std::uint8_t>(entry[6]);
            return true;
        }
    }
    return false;
}

} // namespace

// Worked: 100 gives plenty, 20 gives 1, 10 gives 2 and 5 gives empty; 101 or more gives unknown.
std::uint8_t tonerClassOf(std::uint8_t level)
{
    if (level > 100)
        return kClassUnknown;
    if (level >= 26)
        return kClassPlenty;
    if (level >= 16)
        return 1;
    if (level >= 6)
        return 2;
    return kClassEmpty;
}

TonerClasses tonerClassesOf(const TonerBytes &levels)
{
    TonerClasses classes{};
    for (int i = 0; i < kTonerColours; ++i)
        classes[i] = tonerClassOf(levels[i]);
    return classes;
}

// An item shorter than four bytes yields all zeros; a longer one gives only its first four bytes.
TonerBytes tonerBytesOf(const std::vector<char> &item)
{
    TonerBytes bytes{};
    if (item.size() >= bytes.size())
        std::memcpy(bytes.data(), item.data(), bytes.size());
    return bytes;
}

bool colourTonerOut(const TonerBytes &levels, const TonerBytes &supplies)
{
    // Black counts as out when its level is 0 or its supply code is anything but 0 or kSupplyLow.
    // In that case no colour-out is reported.
    const bool blackOut =
        levels[kBlack] == 0 || (supplies[kBlack] != 0 && supplies[kBlack] != kSupplyLow);
    if (blackOut)
        return false;
    // True at the first of yellow, magenta or cyan whose level is 0 or whose supply code is
    // kSupplyColourEmpty.
    for (const int colour : {kYellow, kMagenta, kCyan})
        if (levels[colour] == 0 || supplies[colour] == kSupplyColourEmpty)
            return true;
    return false;
}

unsigned consumablesTextId(const TonerClasses &classes, const TonerBytes &supplies,
                           bool colourToner)
{
    for (int i = 0; i < kTonerColours; ++i) {
        const std::uint8_t e = classes[i];
        const std::uint8_t supply = supplies[i];
        // Any class other than plenty or unknown needs attention. Plenty and unknown need it only
        // with an empty, low or colour-empty supply code. For example, class 0 with supply 3 picks
        // a text, while class 0 with supply 0 does not.
        const bool low = e == 1 || e == 2 || e == kClassEmpty;
        const bool flagged =
            (e == kClassPlenty || e == kClassUnknown) &&
            (supply == kSupplyEmpty || supply == kSupplyLow || supply == kSupplyColourEmpty);
        if (low || flagged)
            return colourToner ? kColourTonerText : kTonerLowText;
    }
    return 0;
}

std::array<PaperSourceLine, 3> paperSourceLines(const std::vector<char> &binConfig,
                                                const TextLoader &text)
{
    std::array<PaperSourceLine, 3> lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PaperSource &source = kPaperSources[i];
        std::uint8_t status = 0;
        // A source with no entry in the item gets kNotAvailable instead of a status text.
        const unsigned state = paperStatusOf(binConfig, source.source, status)
                                   ? paperStatusText(status)
                                   : kNotAvailable;
        // The label text and the state text are joined as "label: state".
        lines[i] = {source.control, QStringLiteral("%1: %2").arg(text(source.label), text(state))};
    }
    return lines;
}

} // namespace vn::statwin
