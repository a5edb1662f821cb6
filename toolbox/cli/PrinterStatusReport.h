#pragma once

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace vn {
class StatusManagerLink;
}

namespace vn::cli {

// One toner cartridge as the printer reports it.
struct TonerState
{
    std::optional<int> level; // percent; nothing when the printer does not know
    int supplyCode = 0;       // "ErrSupplies" code: 0 fine, 3 low, 2/10 empty, 1 missing, ...
};

// What --status tells about one printer.
struct PrinterStatusReport
{
    QString printerName;
    bool read = false;    // the status monitor had complete, current data about the printer
    QString problem;      // why nothing could be read (when not read)
    int statusTextId = 0; // the status line's text id (5489-5516)
    QString status;       // its text without "Printer Status: "
    int firmwareStatus = 0;
    QString errorCode; // "077-300" (with "-detail" when there is one); empty when none
    QString panelText; // what the operator panel shows
    std::array<TonerState, 4> toner{}; // yellow, magenta, cyan, black

    // The printer needs someone: anything but a working state, or a toner that is not fine.
    bool needsAttention() const;
};

// The cartridges' names in the order of `toner`.
inline constexpr std::array<const char *, 4> kTonerNames = {"yellow", "magenta", "cyan", "black"};

// What a supply code says about a cartridge ("ok", "low", "empty", "missing", ...).
QString supplyStateName(int supplyCode);

// Reads the printer's status through `link` (open for the printer), after asking the status
// monitor for fresh items.
// Waits, at most a few seconds, until the status monitor's first poll of the link's printer has
// ended: a monitor that has just started knows nothing of it before.
void WaitForFirstPoll(StatusManagerLink &link);

PrinterStatusReport ReadStatusReport(StatusManagerLink &link, const QString &printerName);

// The report as text lines for a terminal, and as JSON.
QString formatStatusText(const PrinterStatusReport &report);
QJsonObject statusJson(const PrinterStatusReport &report);

} // namespace vn::cli
