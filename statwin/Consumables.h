#pragma once

#include "statwin/StatusCodeTable.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vn::statwin {

// Colours in the byte order of "TonerRemain" and "ErrSupplies".
enum TonerColour : int
{
    kYellow,
    kMagenta,
    kCyan,
    kBlack,
    kTonerColours
};

// One byte per colour: 0 plenty (26-100 %), 1 (16-25), 2 (6-15), 4 (0-5), 255 unknown.
using TonerClasses = std::array<std::uint8_t, kTonerColours>;
using TonerBytes = std::array<std::uint8_t, kTonerColours>;

inline constexpr std::uint8_t kClassPlenty = 0;
inline constexpr std::uint8_t kClassEmpty = 4;
inline constexpr std::uint8_t kClassUnknown = 255;

std::uint8_t tonerClassOf(std::uint8_t level);
TonerClasses tonerClassesOf(const TonerBytes &levels);
// The four bytes of a 4-byte item; zeros when it is shorter.
TonerBytes tonerBytesOf(const std::vector<char> &item);

// Set when a colour toner is out and black is not, so that only black printing goes on.
bool colourTonerOut(const TonerBytes &levels, const TonerBytes &supplies);

// The consumables text of the first colour that needs attention: 1212 when the colour-toner
// flag is set, else 1211; 0 when no colour does.
unsigned consumablesTextId(const TonerClasses &classes, const TonerBytes &supplies,
                           bool colourToner);

// The three paper-source lines "%s: %s" of the consumables tab, top to bottom: SSF, Tray 1,
// Tray 2 (controls 253, 251, 252), from "PrinterBinConfig".
struct PaperSourceLine
{
    int control;
    QString text;
};
std::array<PaperSourceLine, 3> paperSourceLines(const std::vector<char> &binConfig,
                                                const TextLoader &text);

} // namespace vn::statwin
