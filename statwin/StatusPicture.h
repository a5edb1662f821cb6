#pragma once

#include "monitor/host/vnstatwin.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vn::statwin {

// Bitmaps of the status picture.
inline constexpr int kPictureBackgroundBitmap = 10200;
inline constexpr int kPrinterBodyBitmap = 10001;
inline constexpr int kSecondTrayBitmap = 10002;
inline constexpr QPoint kPictureSize{170, 124};

// The configuration triples an overlay is drawn for: every printer of the range (tray 1 alone
// or with tray 2, with or without the duplex unit), and only those with tray 2.
using ConfigurationTriples = std::array<std::uint8_t, 16>;
inline constexpr ConfigurationTriples kEveryConfiguration = {1, 1, 0, 1, 1, 1, 2, 1, 0, 2, 1, 1};
inline constexpr ConfigurationTriples kSecondTrayConfigurations = {2, 1, 0, 2, 1, 1};

constexpr VnswPictureOverlay pictureOverlay(std::uint16_t bitmapId, std::int32_t x, std::int32_t y,
                                            const ConfigurationTriples &triples)
{
    VnswPictureOverlay overlay{};
    overlay.bitmapId = bitmapId;
    overlay.x = x;
    overlay.y = y;
    for (std::size_t i = 0; i < triples.size(); ++i)
        overlay.triples[i] = triples[i];
    return overlay;
}

// What the printer has fitted, from "PrinterBinConfig" and "PrinterOptConfig".
struct PrinterConfiguration
{
    std::uint8_t tray = 0;                // 1 tray 1 alone, 2 with tray 2, 0 anything else
    std::uint8_t feeder = 0;              // 1 with the single-sheet feeder
    std::uint8_t option = 0;              // 1 with the duplex unit
    std::uint32_t cartridgeSizeFlags = 0; // 0x1 Yellow, 0x100 Magenta, 0x10000 Cyan, 0x1000000
                                          // Black: a standard-capacity cartridge is fitted

    bool operator==(const PrinterConfiguration &) const = default;
};

// The configuration of the two items' values; nullptr (or a value too short for its count)
// stands for an item without a value, which makes every configuration 0. Entries past the end
// of a value are not read, whatever its count says.
PrinterConfiguration printerConfigurationOf(const std::vector<char> *binConfig,
                                            const std::vector<char> *optConfig);

// The configuration the picture is drawn for: one the picture has no drawing of becomes tray 2,
// feeder 1, option 1.
PrinterConfiguration drawnConfiguration(PrinterConfiguration configuration);

// Whether one of the overlay's triples is the configuration's.
bool overlayApplies(const VnswPictureOverlay &overlay, const PrinterConfiguration &configuration);

// Everything the picture depends on; an item whose read failed is empty.
struct PictureFacts
{
    int statusCode = 0;
    PrinterConfiguration configuration;          // as read; drawn as drawnConfiguration gives
    std::optional<std::uint32_t> coverOpen;      // "ErrCoverOpen"
    std::optional<std::uint32_t> paperJam;       // "ErrPaperJam"
    std::optional<std::uint32_t> supplies;       // "ErrSupplies", bytes V0 to V3
    std::optional<std::uint32_t> periodicChange; // "ErrPeriodicChange", bytes T0 to T2
    std::optional<std::uint16_t> paperSource;    // "ErrNoPaper2", its first 16 bits
};

// One bitmap of the composed picture at its place in the 170 x 124 window.
struct PlacedBitmap
{
    int id = 0;
    QPoint at;

    bool operator==(const PlacedBitmap &) const = default;
};

// The bitmaps of the status picture in drawing order, every one drawn transparent: the
// background, the printer, then what points at the part the status code concerns.
std::vector<PlacedBitmap> composeStatusPicture(const PictureFacts &facts);

// The cover and jam values as drawn: one that does not pick exactly one of the picture's rows
// (unread, 0, all bits, or bits of several rows) becomes 0x80000000, the generic row.
std::uint32_t drawnCoverValue(std::optional<std::uint32_t> coverOpen);
std::uint32_t drawnJamValue(std::optional<std::uint32_t> paperJam);

// The key of the consumables row drawn for status code `code` (10, 11, 15, 16, 31, 32): 1 the
// toner cartridge, 2, 3, 4 the periodic part of byte 0, 1, 2, 5 several or none of them.
int consumablesKey(int code, std::uint32_t supplies, std::uint32_t periodicChange);

// The status code table's own overlays of `code` (empty for codes drawn from the error items).
std::span<const VnswPictureOverlay> codeOverlays(int code);

} // namespace vn::statwin
