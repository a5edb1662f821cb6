/*
 * Builds the printer status picture as an ordered list of bitmap IDs and their positions. The
 * first entry is the background, then the printer body and the second tray, then overlays chosen
 * by the status code. Covers and jams use mask rows, consumables use a key worked out from the
 * supply and periodic-change words, and paper codes use the paper source. Any other code uses the
 * status code table's own overlay list. The configuration read from the bin and option items is
 * normalised by drawnConfiguration, and every overlay is drawn only if one of its triples matches
 * it. Composer turns overlay coordinates into picture coordinates.
 */
#include "statwin/StatusPicture.h"

#include "statwin/StatusCodeTable.h"

#include <algorithm>

namespace vn::statwin {

namespace {

// No cover or jam mask has bit 31, so drawing this value picks out only the generic row.
constexpr std::uint32_t kGenericRow = 0x80000000u;
constexpr int kPrinterLeft = 35;
constexpr int kBinEntryBytes = 12;
constexpr int kOptionEntryBytes = 8;
// Consumables rows may hold a y of 1000 or more: placed at y - 1000, from the picture's top.
constexpr int kFromPictureTop = 1000;
// An overlay carries at most five tray/feeder/option triples; an all-zero triple ends the list
// early.
constexpr int kMaxTriples = 5;

constexpr const auto &A = kEveryConfiguration;
constexpr const auto &T2 = kSecondTrayConfigurations;

// One row of a picture table: the overlays drawn for a mask (cover, jam) or a key.
struct OverlayRow
{
    // A bit mask for cover and jam rows, an exact key for consumables and paper rows.
    std::uint32_t key;
    std::vector<VnswPictureOverlay> overlays;
};

const std::vector<OverlayRow> &coverRows()
{
    static const std::vector<OverlayRow> rows = {
        {0x1, {pictureOverlay(10221, 15, 8, A), pictureOverlay(10204, 68, 28, A)}},
        {0x2, {pictureOverlay(10222, 70, 20, A), pictureOverlay(10205, 69, 50, A)}},
        {kGenericRow,
         {pictureOverlay(10221, 15, 8, A), pictureOverlay(10223, 64, 19, A),
          pictureOverlay(10204, 79, 37, A)}},
    };
    return rows;
}

const std::vector<OverlayRow> &jamRows()
{
    // A jam value can share bits with several rows: 0x10 matches only the first row, while 0x6
    // matches the 0x2 and 0x4 rows and so becomes the generic row through drawnJamValue.
    static const std::vector<OverlayRow> rows = {
        {0x40000050, {pictureOverlay(10254, 43, 57, A)}},
        {0x2, {pictureOverlay(10224, 35, 52, A), pictureOverlay(10256, 40, 26, A)}},
        {0x4, {pictureOverlay(10225, 28, 60, T2), pictureOverlay(10256, 39, 36, T2)}},
        {0x73E08, {pictureOverlay(10226, 14, 7, A), pictureOverlay(10255, 52, 1, A)}},
        {0x8020,
         {pictureOverlay(10225, 28, 60, T2), pictureOverlay(10224, 35, 52, A),
          pictureOverlay(10256, 40, 26, A)}},
        {0x4101, {pictureOverlay(10227, 15, 7, A), pictureOverlay(10255, 61, 3, A)}},
        {kGenericRow, {pictureOverlay(10255, 67, 7, A)}},
    };
    return rows;
}

// The consumables rows by key; code 10 (a part missing) points with 10201, the others with
// 10203.
std::vector<OverlayRow> consumablesRows(bool missingPart)
{
    const VnswPictureOverlay pointer =
        missingPart ? pictureOverlay(10201, 57, 28, A) : pictureOverlay(10203, 60, 18, A);
    // Key 5 points from a different x unless a part is missing, when both pointers are the same.
    const VnswPictureOverlay pointerBesideAll =
        missingPart ? pointer : pictureOverlay(10203, 52, 18, A);
    // The keys are the results of consumablesKey; key 3 draws no pointer.
    return {
        {1, {pictureOverlay(10231, 72, 41, A), pointer}},
        {2, {pictureOverlay(10233, 72, 41, A), pointer}},
        {3, {pictureOverlay(10301, 65, 28, A)}},
        {4, {pictureOverlay(10232, 72, 41, A), pointer}},
        {5, {pictureOverlay(10234, 72, -1, A), pointerBesideAll}},
    };
}

const std::vector<OverlayRow> &paperRows(bool noPaper)
{
    // Codes 17 and 18: the paper asked for is not in its source; code 24: the source is empty.
    static const std::vector<OverlayRow> wrongPaper = {
        {2,
         {pictureOverlay(10225, 28, 61, T2), pictureOverlay(10252, 60, 35, T2),
          pictureOverlay(10203, 57, 52, T2)}},
        {1,
         {pictureOverlay(10224, 35, 52, A), pictureOverlay(10252, 60, 25, A),
          pictureOverlay(10203, 57, 42, A)}},
        {2001, {pictureOverlay(10251, 42, 57, A), pictureOverlay(10203, 74, 40, A)}},
        {kGenericRow, {pictureOverlay(10252, 60, 25, A), pictureOverlay(10203, 57, 42, A)}},
    };
    static const std::vector<OverlayRow> empty = {
        {2,
         {pictureOverlay(10225, 28, 61, T2), pictureOverlay(10252, 58, 35, T2),
          pictureOverlay(10202, 50, 50, T2)}},
        {1,
         {pictureOverlay(10224, 35, 52, A), pictureOverlay(10252, 58, 30, A),
          pictureOverlay(10202, 50, 45, A)}},
        {2001, {pictureOverlay(10253, 54, 59, A)}},
        {kGenericRow, {pictureOverlay(10251, 59, 25, A), pictureOverlay(10202, 48, 35, A)}},
    };
    return noPaper ? empty : wrongPaper;
}

// The status code table's own lists.
constexpr VnswPictureOverlay kAttentionOverlay[] = {pictureOverlay(10302, 65, 28, A)};
constexpr VnswPictureOverlay kPrinterErrorOverlay[] = {pictureOverlay(10301, 65, 28, A)};
constexpr VnswPictureOverlay kRibbonOverlays[] = {pictureOverlay(10233, 72, 41, A),
                                                  pictureOverlay(10203, 60, 18, A)};

// Bytes of an item value, little-endian; 0 past its end.
std::uint32_t readBytes(const std::vector<char> &value, std::size_t at, int count)
{
    // Bytes past the value's end count as 0, so a two-byte read of 0x51 0x17 gives 0x1751 and a
    // read of a truncated value gives a partial number.
    std::uint32_t result = 0;
    for (int i = count - 1; i >= 0; --i) {
        const std::size_t index = at + static_cast<std::size_t>(i);
        result =
            (result << 8) | (index < value.size() ? static_cast<unsigned char>(value[index]) : 0u);
    }
    return result;
}

// The complete entries of a counted item value: its count, bounded by what the value holds.
std::size_t entriesOf(const std::vector<char> &value, int entryBytes)
{
    if (value.size() < 4)
        return 0;
    // A 30-byte value counting 5 entries of 8 bytes holds only (30 − 4) / 8 = 3, so 3 entries are
    // read.
    const std::size_t held = (value.size() - 4) / static_cast<std::size_t>(entryBytes);
    return std::min<std::size_t>(readBytes(value, 0, 4), held);
}

int byteOf(std::uint32_t word, int index)
{
    return static_cast<int>((word >> (8 * index)) & 0xFF);
}

int rowsSharingBits(const std::vector<OverlayRow> &rows, std::uint32_t value)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [value](const OverlayRow &row) {
        return (row.key & value) != 0;
    }));
}

std::uint32_t singleRowValue(const std::vector<OverlayRow> &rows,
                             std::optional<std::uint32_t> value)
{
    // An absent, zero or all-ones value, or one sharing bits with no row or with several, falls
    // back to the generic row.
    if (!value || *value == 0 || *value == 0xFFFFFFFFu || rowsSharingBits(rows, *value) != 1)
        return kGenericRow;
    return *value;
}

// The supply code that points at the part of a consumables status code; 0 for other codes.
int supplyValueOf(int code)
{
    switch (code) {
    case 10:
        return 1;
    case 11:
        return 7;
    case 15:
        return 2;
    case 16:
        return 9;
    case 31:
        return 3;
    case 32:
        return 10;
    default:
        return 0;
    }
}

class Composer
{
public:
    // Uses the normalised configuration; pictures for tray configuration 1 sit 30 pixels down, the
    // others 25.
    explicit Composer(const PrinterConfiguration &configuration)
        : m_configuration(drawnConfiguration(configuration))
        , m_top(m_configuration.tray == 1 ? 30 : 25)
    {
        // The background is placed at the origin with no configuration check, so it is always the
        // first entry.
        m_placed.push_back({kPictureBackgroundBitmap, QPoint(0, 0)});
    }

    void draw(const VnswPictureOverlay &overlay, bool consumables = false)
    {
        if (!overlayApplies(overlay, m_configuration))
            return;
        // A consumables overlay at y 1010 lands 10 pixels from the picture's top; any other y,
        // such as 41, becomes 41 + m_top.
        const int y = consumables && overlay.y >= kFromPictureTop ? overlay.y - kFromPictureTop
                                                                  : overlay.y + m_top;
        m_placed.push_back({overlay.bitmapId, QPoint(overlay.x + kPrinterLeft, y)});
    }

    template<typename Overlays>
    void drawAll(const Overlays &overlays, bool consumables = false)
    {
        for (const VnswPictureOverlay &overlay : overlays)
            draw(overlay, consumables);
    }

    // Every row whose mask shares a bit with `value`.
    void drawMaskRows(const std::vector<OverlayRow> &rows, std::uint32_t value)
    {
        for (const OverlayRow &row : rows)
            if ((row.key & value) != 0)
                drawAll(row.overlays);
    }

    void drawKeyRows(const std::vector<OverlayRow> &rows, std::uint32_t key, bool consumables)
    {
        for (const OverlayRow &row : rows)
            if (row.key == key)
                drawAll(row.overlays, consumables);
    }

    // Moves the list out, leaving the composer's list moved-from.
    std::vector<PlacedBitmap> take() { return std::move(m_placed); }

private:
    PrinterConfiguration m_configuration;
    int m_top;
    std::vector<PlacedBitmap> m_placed;
};

} // namespace

PrinterConfiguration printerConfigurationOf(const std::vector<char> *binConfig,
                                            const std::vector<char> *optConfig)
{
    PrinterConfiguration configuration;
    const bool hasBins = binConfig && binConfig->size() >= 4;
    const bool hasOptions = optConfig && optConfig->size() >= 4;
    std::uint32_t options = 0;
    if (hasOptions) {
        // Option id 1 adds its value and id 6001 adds (value mod 1000) into bits 20 and up; ids
        // 8001–8004 set bit 0, 8, 16 or 24 of the cartridge size flags.
        for (std::size_t i = 0, n = entriesOf(*optConfig, kOptionEntryBytes); i < n; ++i) {
            const std::size_t at = 4 + i * kOptionEntryBytes;
            const std::uint32_t id = readBytes(*optConfig, at, 2);
            const std::uint32_t value = readBytes(*optConfig, at + 2, 2);
            if (id == 1)
                options += value;
            else if (id == 6001)
                options += (value % 1000) << 20;
            else if (id >= 8001 && id <= 8004)
                configuration.cartridgeSizeFlags |= 1u << (8 * (id - 8001));
        }
    }
    // Cartridge flags are kept even then; tray, feeder and option stay as PrinterConfiguration's
    // defaults.
    if (!hasBins || !hasOptions)
        return configuration;

    std::uint32_t trays = 0;
    std::uint32_t feeders = 0;
    for (std::size_t i = 0, n = entriesOf(*binConfig, kBinEntryBytes); i < n; ++i) {
        const std::size_t at = 4 + i * kBinEntryBytes;
        const std::uint32_t source = readBytes(*binConfig, at, 2);
        const std::uint32_t state = readBytes(*binConfig, at + 2, 2);
        // A large standard tray counts as a standard one.
        const std::uint32_t fitted = state == 2 ? 1 : state;
        if (source >= 1 && source <= 4)
            trays += fitted << (4 * (source - 1));
        else if (source == 1001)
            feeders += (fitted % 1000) << 4;
        else if (source == 2001)
            feeders += fitted % 1000;
    }
    // Only 1 (tray 1 alone) and 49 (that pair) are recognised; every other sum gives 0.
    configuration.tray = trays == 1 ? 1 : (trays == 49 ? 2 : 0);
    // Feeder 1 means source 2001 in state 1 with source 1001 adding nothing; option 1 likewise
    // needs id 1 summing to 1 and id 6001 adding nothing.
    configuration.feeder = feeders == 1 ? 1 : 0;
    configuration.option = options == 1 ? 1 : 0;
    return configuration;
}

PrinterConfiguration drawnConfiguration(PrinterConfiguration configuration)
{
    // Keeps only tray 1 or 2 with feeder 1 and option at most 1; anything else is drawn as tray 2,
    // feeder 1, option 1.
    if ((configuration.tray != 1 && configuration.tray != 2) || configuration.feeder != 1 ||
        configuration.feeder < configuration.option) {
        configuration.tray = 2;
        configuration.feeder = 1;
        configuration.option = 1;
    }
    return configuration;
}

bool overlayApplies(const VnswPictureOverlay &overlay, const PrinterConfiguration &configuration)
{
    for (int i = 0; i < kMaxTriples; ++i) {
        const std::uint8_t *triple = overlay.triples + 3 * i;
        if (triple[0] == 0 && triple[1] == 0 && triple[2] == 0)
            break;
        // The middle byte is compared with 1, not with the configuration's feeder, which
        // drawnConfiguration always leaves at 1.
        if (triple[0] == configuration.tray && triple[1] == 1 && triple[2] == configuration.option)
            return true;
    }
    return false;
}

std::uint32_t drawnCoverValue(std::optional<std::uint32_t> coverOpen)
{
    return singleRowValue(coverRows(), coverOpen);
}

std::uint32_t drawnJamValue(std::optional<std::uint32_t> paperJam)
{
    return singleRowValue(jamRows(), paperJam);
}

int consumablesKey(int code, std::uint32_t supplies, std::uint32_t periodicChange)
{
    const int wanted = supplyValueOf(code);
    bool supply = false;
    for (int i = 0; i < 4; ++i) {
        const int v = byteOf(supplies, i);
        supply = supply || v == wanted || (code == 15 && v == 8);
    }
    const bool t0 = byteOf(periodicChange, 0) == wanted;
    const bool t1 = byteOf(periodicChange, 1) == wanted;
    const bool t2 = byteOf(periodicChange, 2) == wanted;
    // For code 10 (wanted 1): a supply byte of 1 with no periodic byte of 1 gives key 1, and
    // periodic byte 1 alone gives key 3. A supply match together with any periodic match, or two
    // periodic matches, gives key 5.
    if (supply)
        return !t0 && !t1 && !t2 ? 1 : 5;
    if (t0)
        return t1 || t2 ? 5 : 2;
    if (t1)
        return t2 ? 5 : 3;
    return t2 ? 4 : 5;
}

// Maps attention codes to the attention overlay, code 7 to the printer error overlay and code 12
// to the ribbon pair; other codes get an empty span.
std::span<const VnswPictureOverlay> codeOverlays(int code)
{
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 9:
    case 13:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 25:
    case 26:
    case 29:
    case 33:
    case 37:
        return kAttentionOverlay;
    case 7:
        return kPrinterErrorOverlay;
    case 12:
        return kRibbonOverlays;
    default:
        return {};
    }
}

std::vector<PlacedBitmap> composeStatusPicture(const PictureFacts &facts)
{
    Composer picture(facts.configuration);
    // Body and second tray go through the configuration check too, so the second tray appears only
    // for configurations listed in T2.
    picture.draw(pictureOverlay(kPrinterBodyBitmap, 0, 0, A));
    picture.draw(pictureOverlay(kSecondTrayBitmap, 0, 55, T2));

    const int code = facts.statusCode;
    switch (code) {
    case 8:
        picture.drawMaskRows(coverRows(), drawnCoverValue(facts.coverOpen));
        break;
    case 14:
        picture.drawMaskRows(jamRows(), drawnJamValue(facts.paperJam));
        break;
    case 10:
    case 11:
    case 15:
    case 16:
    case 31:
    case 32:
        picture.drawKeyRows(
            consumablesRows(code == 10),
            static_cast<std::uint32_t>(
                consumablesKey(code, facts.supplies.value_or(0), facts.periodicChange.value_or(0))),
            true);
        break;
    case 17:
    case 18:
    case 24: {
        const std::uint16_t source = facts.paperSource.value_or(0);
        const std::uint32_t key = source == 0 || source == 0xFFFF ? kGenericRow : source;
        picture.drawKeyRows(paperRows(code == 24), key, false);
        break;
    }
    default:
        // Codes outside the table, or entries with no overlay list, leave only the background and
        // printer body.
        if (code >= 0 && code < kStatusCodeCount) {
            const VnswStatusCodeEntry &entry = statusCodeTable()[static_cast<std::size_t>(code)];
            const auto *overlays = static_cast<const VnswPictureOverlay *>(entry.overlays);
            if (overlays)
                picture.drawAll(std::span(overlays, entry.overlayCount));
        }
        break;
    }
    return picture.take();
}

} // namespace vn::statwin
