#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace vn::monitor {

// A monitored printer's state as the tray menu names it: one word or two, in the wording of the
// Tool Box's status line.
enum class TrayPrinterState
{
    Unknown,
    Ready,
    Printing,
    Busy,
    Initializing,
    WarmingUp,
    PowerSave,
    Paused,
    Offline,
    PowerOff,
    CoverOpen,
    PaperJam,
    OutOfPaper,
    PaperProblem,
    OutOfToner,
    TonerLow,
    OutputBinFull,
    OutOfMemory,
    Error,
};

// How bad a state is: the colour of its mark in the menu and on the tray icon.
enum class TraySeverity
{
    Unknown,
    Normal,
    Warning,
    Error,
};

// What the status monitor holds for a printer: "PrinterExtStatus" and the six "CurrentStatus"
// words. `readable` is false when the items could not be read whole.
struct TrayStatusWords
{
    bool readable = false;
    std::uint32_t extStatus = 0;
    std::array<std::uint32_t, 6> words{};
};

// The state the words stand for. A printer whose status is not in yet, or whose items could not
// be read, is Unknown; one that does not answer is PowerOff; errors come before warnings, and a
// paused queue or job before what the printer does.
TrayPrinterState trayStateFromStatus(const TrayStatusWords &status);
QString trayStateText(TrayPrinterState state);
TraySeverity traySeverity(TrayPrinterState state);

} // namespace vn::monitor
