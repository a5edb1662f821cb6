#pragma once

#include "platform/Window.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vn {

class LanguageResources;
class Spooler;
class StatusManagerLink;
struct PrinterContext;

// String ids of the status line texts, each beginning "Printer Status: ".
namespace statustext {
inline constexpr int kReady = 5489;
inline constexpr int kPowerOff = 5490;
inline constexpr int kNotSupported = 5491;
inline constexpr int kPause = 5492;
inline constexpr int kError = 5493;
inline constexpr int kPaperJam = 5494;
inline constexpr int kOutOfPaper = 5495;
inline constexpr int kPaperProblem = 5496;
inline constexpr int kOffline = 5497;
inline constexpr int kActive = 5498;
inline constexpr int kBusy = 5499;
inline constexpr int kPrinting = 5500;
inline constexpr int kOutputBinFull = 5501;
inline constexpr int kWaiting = 5503;
inline constexpr int kProcessing = 5504;
inline constexpr int kInitializing = 5505;
inline constexpr int kWarmingUp = 5506;
inline constexpr int kTonerLow = 5507;
inline constexpr int kOutOfToner = 5508;
inline constexpr int kPageError = 5509;
inline constexpr int kPowerSave = 5510;
inline constexpr int kCoverOpen = 5511;
inline constexpr int kOutOfMemory = 5512;
inline constexpr int kPendingDeletion = 5513;
inline constexpr int kUnknown = 5514;
inline constexpr int kManualFeed = 5515;
inline constexpr int kUserIntervention = 5516; // "Printer Status: Error" as well
} // namespace statustext

// The status words as the Tool Box keeps them: "CurrentStatus" word i in element i (status4 is
// never written).
using StatusWords = std::array<std::atomic<std::uint32_t>, 6>;

// One row of the status bit table: when `bit` of status<word> is set and the row has a
// category, the row decides the status line.
struct StatusBitRow
{
    int word;
    std::uint32_t bit;
    std::uint32_t category; // a PrinterStatus bit (platform/Spooler.h); 0: the row is skipped
};

// The 51 rows, searched in this order.
inline constexpr int kStatusBitRows = 51;
const std::array<StatusBitRow, kStatusBitRows> &statusBitTable();

// The text a spooler status category stands for; 0 for a category without one.
int statusCategoryText(std::uint32_t category);

// The text the bit table alone gives for the words: the first deciding row's, else 0.
int statusTextFromTable(std::uint32_t status0, std::uint32_t status1, std::uint32_t status2);

// Reads the printer's state from the status monitor's items and turns it into a status text id
// (5489-5516). Stores fwStatus and status0-status3 and status5 when the monitor has complete,
// readable data; leaves them as they were for "Unknown". The last step asks the spooler whether
// the queue `printerName` is set to work offline. Safe on any thread; the link serializes its
// calls.
int ReadPrinterStatus(StatusManagerLink &link, const QString &printerName,
                      std::atomic<int> &fwStatus, StatusWords &status, Spooler &spooler);
int ReadPrinterStatus(StatusManagerLink &link, const QString &printerName,
                      std::atomic<int> &fwStatus, StatusWords &status);

// What the main window does for WM_TB_STATUS_READ (and the printer-change watcher on its own
// thread): reads the status through the context's link, keeps the result as statusTextId and
// posts WM_TB_STATUS_LINE to `statusLineWindow` (the page list). Without a link the result is
// "Unknown". Returns the text id.
// `printerName` is the queue to ask about work-offline: the context's printerName on the UI
// thread, the watcher's own copy on its thread.
int UpdatePrinterStatus(PrinterContext &context, const QString &printerName,
                        const WindowHandle &statusLineWindow, Spooler &spooler);
int UpdatePrinterStatus(PrinterContext &context, const WindowHandle &statusLineWindow);

// The status line's text for the context's statusTextId ("Unknown" before the first read).
QString statusLineText(const PrinterContext &context, const LanguageResources &texts);

// The status items the main window subscribes to, with their messages.
inline constexpr const char16_t *kStatusNotifyItems[] = {u"CurrentStatus", u"PrinterName",
                                                         u"PortEx"};

// Opens `link` for the context's printer (Tool Box mode), reads the status once (kept as
// statusTextId and the status words) and subscribes `mainWindow` to "CurrentStatus",
// "PrinterName" and "PortEx" with the messages 1224, 1225 and 1226. On success the link becomes
// the context's statusLink and *notificationId names the subscription (for KillNotificationMsg).
// Returns 0 on success, else the failing call's code (the link is closed again then).
// `mainWindow` must be a published window (registered with a class name).
int OpenStatusLink(PrinterContext &context, StatusManagerLink &link, const WindowHandle &mainWindow,
                   std::uint32_t *notificationId, Spooler &spooler);
int OpenStatusLink(PrinterContext &context, StatusManagerLink &link, const WindowHandle &mainWindow,
                   std::uint32_t *notificationId);

// Outcome of a printer name change reported by the status monitor (message 1225).
enum class PrinterRenameResult
{
    Kept,       // printerName holds the new name: update the window title
    Close,      // another Tool Box serves the new name: close this one
    Unreadable, // the monitor gave no name; nothing changed
};

// Reads "PrinterName" into the context's printerName and asks `mayKeepPrinter` (the
// single-instance check with the new name) whether this instance may go on serving it.
PrinterRenameResult
HandlePrinterRenamed(PrinterContext &context,
                     const std::function<bool(const QString &)> &mayKeepPrinter);

} // namespace vn
