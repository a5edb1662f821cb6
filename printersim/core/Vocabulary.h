#pragma once

#include "printersim/core/PrinterModel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>

namespace vn::printersim {

// The names the scenario files and the control channel use for the printer's parts and
// conditions, in one place. Names are matched without regard to case.
namespace vocabulary {

// "yellow"/"y", "magenta"/"m", "cyan"/"c", "black"/"k": 0..3 (the order of TonerRemain).
[[nodiscard]] std::optional<int> colour(const QString &name);
QString colourName(int index);
// "phd", "fuser", "belt": 0..2 (the order of ErrPeriodicChange).
[[nodiscard]] std::optional<int> periodicPart(const QString &name);
// Supply codes by name ("ok", "missing", "empty", "low", "unsupported", "life-end",
// "replace-now", "color-empty", "low-non-brand") or as a number 0..255.
[[nodiscard]] std::optional<std::uint8_t> supplyCode(const QString &name);
QString supplyName(std::uint8_t code);
// Cover names ("front", "side", "both", "unknown") as ErrCoverOpen bits.
[[nodiscard]] std::optional<std::uint32_t> cover(const QString &name);
// Jam locations ("tray1", "tray2", "tray12", "ssf", "ssf-hold", "fuser", "belt", "duplex",
// "unknown"); several joined by "," are or-ed.
[[nodiscard]] std::optional<std::uint32_t> jam(const QString &names);
QString jamNames(std::uint32_t bits);
// Paper sources ("tray1", "tray2", "ssf") as source ids.
[[nodiscard]] std::optional<std::uint16_t> source(const QString &name);
QString sourceName(std::uint16_t id);
[[nodiscard]] std::optional<SourceLevel> sourceLevel(const QString &name);
QString sourceLevelName(SourceLevel level);
[[nodiscard]] std::optional<PaperProblem> paperProblem(const QString &name);
QString paperProblemName(PaperProblem problem);
// A status bit by name ("engine-failure", "tray-out", ...) or as "statusN:MASK" (MASK in
// decimal or 0x hexadecimal): the word (0..5) and the mask.
[[nodiscard]] std::optional<std::pair<int, std::uint32_t>> statusBit(const QString &name);
QStringList statusBitNames();
// "on"/"off", "true"/"false", "1"/"0".
[[nodiscard]] std::optional<bool> onOff(const QString &text);
// A decimal or 0x-hexadecimal unsigned 32-bit number.
std::optional<std::uint32_t> number(const QString &text);

} // namespace vocabulary

} // namespace vn::printersim
