/*
 * Turns the status monitor's items into a status-line text id and keeps the raw status words in
 * the printer context. readStatus reads PrinterExtStatus, CurrentStatus and FWStatus through the
 * StatusManagerLink and stores the words. It then picks the text: power-off first, next the first
 * deciding row of kTable mapped through kCategoryTexts, then supply, pause and queue checks that
 * can override it. UpdatePrinterStatus and OpenStatusLink keep that id as the context's
 * statusTextId. OpenStatusLink also subscribes the main window to the notify items and only then
 * sets the link as the context's statusLink, which HandlePrinterRenamed reads the new name
 * through.
 */
#include "toolbox/app/StatusReader.h"

#include "platform/Spooler.h"
#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "status/StatusItem.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcStatus, "vn.toolbox.status", QtWarningMsg)

namespace vn {

namespace {

namespace ps = PrinterStatus;

// All three low bits of PrinterExtStatus word 0 must be set before any other item is read.
constexpr std::uint32_t kExtComplete = 0x1 | 0x2 | 0x4;
constexpr std::uint32_t kExtStandardPjl = 0x100; // read with the standard commands only
// Six words of four bytes, enough to reach word(5).
constexpr int kCurrentStatusBytes = 24;
constexpr int kPrinterNameBytes = 520; // 260 UTF-16 units

// Status1 bits the monitor sets itself.
constexpr std::uint32_t kNotAnswering = 0x100;
constexpr std::uint32_t kStatusUnavailable = 0x10000;
// Status2 bits that make the supply codes decide between their own text and "Error".
constexpr std::uint32_t kTonerLow = 0x2;
constexpr std::uint32_t kTonerEmptyBits = 0x24000;
// Status3 and status5 bits the monitor sets from the spooler.
constexpr std::uint32_t kQueuePaused = 0x1;
constexpr std::uint32_t kJobPaused = 0x2;

// Rows are tried top to bottom, so when several bits are set the earlier row wins. A row whose
// category is 0 never decides, even when its bit is set.
constexpr std::array<StatusBitRow, kStatusBitRows> kTable{{
    {1, 0x100, ps::UserIntervention},
    {1, 0x200, ps::NotAvailable},
    {1, 0x80, ps::UserIntervention},
    {2, 0x20, ps::Initializing},
    {0, 0x80, ps::UserIntervention},
    {2, 0x8000, ps::DoorOpen},
    {0, 0x200, ps::UserIntervention},
    {2, 0x2000, ps::UserIntervention},
    {0, 0x4000, ps::UserIntervention},
    {0, 0x8000, ps::UserIntervention},
    {1, 0x80000000, ps::UserIntervention},
    {1, 0x1000000, ps::UserIntervention},
    {1, 0x4, ps::UserIntervention},
    {2, 0x10000, ps::PaperJam},
    {2, 0x1000000, ps::OutputBinFull},
    {0, 0x8, ps::UserIntervention},
    {1, 0x8, ps::PaperProblem},
    {1, 0x10, ps::UserIntervention},
    {2, 0x4000, ps::NoToner},
    {2, 0x40000, ps::PaperProblem},
    {2, 0x80000, ps::UserIntervention},
    {2, 0x100000, ps::OutOfMemory},
    {0, 0x1000, ps::UserIntervention},
    {2, 0x200000, ps::OutOfMemory},
    {2, 0x400000, ps::OutOfMemory},
    {0, 0x2000, ps::UserIntervention},
    {2, 0x40000000, ps::PaperOut},
    {2, 0x800000, ps::PaperOut},
    {2, 0x4000000, ps::PaperProblem},
    {0, 0x10, ps::UserIntervention},
    {0, 0x20, ps::UserIntervention},
    {0, 0x100, ps::UserIntervention},
    {2, 0x8000000, ps::UserIntervention},
    {2, 0x20000, ps::NoToner},
    {1, 0x40000000, ps::UserIntervention},
    {2, 0x80000, ps::UserIntervention},
    {1, 0x200000, ps::UserIntervention},
    {2, 0x1000, ps::Offline},
    {2, 0x100, 0},
    {2, 0x8000000, ps::Busy},
    {2, 0x10000000, ps::Busy},
    {2, 0x200, ps::Busy},
    {2, 0x10, ps::WarmingUp},
    {1, 0x8000, ps::WarmingUp},
    {2, 0x8, ps::Printing},
    {1, 0x4000, ps::UserIntervention},
    {2, 0x2, ps::TonerLow},
    {2, 0x800, ps::UserIntervention},
    {2, 0x4, 0},
    {2, 0x40, 0},
    {2, 0x1, 0},
}};

struct CategoryText
{
    std::uint32_t category;
    int text;
};

constexpr CategoryText kCategoryTexts[] = {
    {ps::UserIntervention, statustext::kUserIntervention},
    {ps::NotAvailable, statustext::kNotSupported},
    {ps::DoorOpen, statustext::kCoverOpen},
    {ps::PaperJam, statustext::kPaperJam},
    {ps::PaperProblem, statustext::kPaperProblem},
    {ps::NoToner, statustext::kOutOfToner},
    {ps::OutputBinFull, statustext::kOutputBinFull},
    {ps::Offline, statustext::kOffline},
    {ps::OutOfMemory, statustext::kOutOfMemory},
    {ps::PaperOut, statustext::kOutOfPaper},
    {ps::Busy, statustext::kBusy},
    {ps::Printing, statustext::kPrinting},
    {ps::TonerLow, statustext::kTonerLow},
    {ps::Error, statustext::kError},
    {ps::PendingDeletion, statustext::kPendingDeletion},
    {ps::PagePunt, statustext::kPageError},
    {ps::WarmingUp, statustext::kWarmingUp},
    {ps::Paused, statustext::kPause},
    {ps::Processing, statustext::kProcessing},
    {ps::PowerSave, statustext::kPowerSave},
    {ps::ManualFeed, statustext::kManualFeed},
    {ps::IoActive, statustext::kActive},
    {ps::Waiting, statustext::kWaiting},
    {ps::Initializing, statustext::kInitializing},
    {ps::ServerUnknown, statustext::kUnknown},
};

// A supply code that has its own status text rather than "Error".
bool hasKnownSupplyCode(const StatusItem &supplies)
{
    // Only the first four bytes count, or fewer when the item came back shorter, so an empty item
    // has no known code.
    for (std::size_t i = 0; i < 4 && i < supplies.bytes.size(); ++i) {
        const auto code = static_cast<unsigned char>(supplies.bytes[i]);
        if (code == 2 || code == 3 || code == 10 || code == 14)
            return true;
    }
    return false;
}

// Ready, or the queue's work-offline setting, or Unknown when the queue cannot be read.
int queueText(const QString &printerName, Spooler &spooler)
{
    PrinterHandle queue;
    PrinterQueueInfo info;
    if (SpoolerStatus status = queue.open(printerName, PrinterHandle::Access::Use, spooler);
        !status) {
        qCWarning(lcStatus).noquote() << "cannot open the queue" << printerName << status.message;
        return statustext::kUnknown;
    }
    if (SpoolerStatus status = queue.info(info); !status) {
        qCWarning(lcStatus).noquote() << "cannot read the queue" << printerName << status.message;
        return statustext::kUnknown;
    }
    // This queue check is reached only when neither the table nor a pause bit gave a text.
    return info.hasAttribute(PrinterAttribute::WorkOffline) ? statustext::kOffline
                                                            : statustext::kReady;
}

} // namespace

const std::array<StatusBitRow, kStatusBitRows> &statusBitTable()
{
    return kTable;
}

int statusCategoryText(std::uint32_t category)
{
    // A linear search; a category with no entry gives 0, and statusTextFromTable then goes on to
    // the next set row.
    for (const CategoryText &entry : kCategoryTexts) {
        if (entry.category == category)
            return entry.text;
    }
    return 0;
}

int statusTextFromTable(std::uint32_t status0, std::uint32_t status1, std::uint32_t status2)
{
    const std::uint32_t words[3] = {status0, status1, status2};
    for (const StatusBitRow &row : kTable) {
        // Example: with status0 = status1 = 0 and status2 = 0x8002, the DoorOpen row (0x8000)
        // comes before the TonerLow row (0x2), so the result is kCoverOpen.
        if ((words[row.word] & row.bit) == 0 || row.category == 0)
            continue;
        if (const int text = statusCategoryText(row.category))
            return text;
    }
    return 0;
}

namespace {

// ReadPrinterStatus, also telling whether the monitor reads the printer with the standard
// commands only (*standardPjl; left as it was while the monitor has no complete status).
int readStatus(StatusManagerLink &link, const QString &printerName, std::atomic<int> &fwStatus,
               StatusWords &status, Spooler &spooler, std::atomic<int> *standardPjl)
{
    // The three-word check on the first item comes before anything else is read.
    const StatusItem ext = ReadStatusItem(link, QStringLiteral("PrinterExtStatus"), 4);
    // An incomplete or unfinished extended status returns before anything is stored, so the words,
    // fwStatus and *standardPjl keep their old values.
    if (!ext.complete() || (ext.word(0) & kExtComplete) != kExtComplete)
        return statustext::kUnknown;
    // Only UpdatePrinterStatus and OpenStatusLink pass a pointer; ReadPrinterStatus passes null
    // and leaves the flag alone.
    if (standardPjl)
        *standardPjl = (ext.word(0) & kExtStandardPjl) != 0 ? 1 : 0;

    const StatusItem current =
        ReadStatusItem(link, QStringLiteral("CurrentStatus"), kCurrentStatusBytes);
    // Firmware status is read before either item is checked, so both reads always take place.
    const StatusItem firmware = ReadStatusItem(link, QStringLiteral("FWStatus"), 4);
    // Words the monitor did not hand over whole would read as a ready printer; keep the last.
    if (firmware.linkFailed || !current.complete()) {
        qCInfo(lcStatus) << "no complete status words from the monitor";
        return statustext::kUnknown;
    }
    // The words are written only once both items came through; element 4 is never touched.
    fwStatus = static_cast<int>(firmware.word(0));
    const std::uint32_t s0 = current.word(0);
    const std::uint32_t s1 = current.word(1);
    const std::uint32_t s2 = current.word(2);
    const std::uint32_t s3 = current.word(3);
    const std::uint32_t s5 = current.word(5);
    status[0] = s0;
    status[1] = s1;
    status[2] = s2;
    status[3] = s3;
    status[5] = s5;

    // Power-off is decided before the table: status0 and status2 are zero and status1 has the
    // not-answering bit, whatever else status1 holds.
    if (s0 == 0 && s2 == 0 && (s1 & kNotAnswering) != 0)
        return statustext::kPowerOff;

    int text = statusTextFromTable(s0, s1, s2);
    // The same zero words with the unavailable bit replace any table text with Unknown.
    if (s0 == 0 && s2 == 0 && (s1 & kStatusUnavailable) != 0)
        text = statustext::kUnknown;

    // Example: status2 has 0x2 set and ErrSupplies holds none of the codes 2, 3, 10 or 14 in its
    // first four bytes; the result is kUserIntervention, whatever the table gave and whatever the
    // pause bits say.
    if ((s2 & (kTonerEmptyBits | kTonerLow)) != 0) {
        const StatusItem supplies = ReadStatusItem(link, QStringLiteral("ErrSupplies"), 4);
        if (!hasKnownSupplyCode(supplies))
            return statustext::kUserIntervention;
    }
    // A paused job wins over no text or over warming up, but not over any other table text.
    if ((text == 0 || text == statustext::kWarmingUp) && (s5 & kJobPaused) != 0)
        return statustext::kPause;
    // The queue-pause bit comes before the spooler is asked; only then does the work-offline
    // setting decide between Offline and Ready.
    if (text == 0)
        text = (s3 & kQueuePaused) != 0 ? statustext::kPause : queueText(printerName, spooler);
    return text;
}

} // namespace

int ReadPrinterStatus(StatusManagerLink &link, const QString &printerName,
                      std::atomic<int> &fwStatus, StatusWords &status, Spooler &spooler)
{
    return readStatus(link, printerName, fwStatus, status, spooler, nullptr);
}

int ReadPrinterStatus(StatusManagerLink &link, const QString &printerName,
                      std::atomic<int> &fwStatus, StatusWords &status)
{
    return ReadPrinterStatus(link, printerName, fwStatus, status, Spooler::system());
}

int UpdatePrinterStatus(PrinterContext &context, const QString &printerName,
                        const WindowHandle &statusLineWindow, Spooler &spooler)
{
    // Without a link nothing is read, and the words keep their old values, but statusTextId still
    // becomes Unknown.
    const int text = context.statusLink
                         ? readStatus(*context.statusLink, printerName, context.fwStatus,
                                      context.status, spooler, &context.standardPjl)
                         : statustext::kUnknown;
    context.statusTextId = text;
    // Posted after statusTextId is stored, so the status-line window reads the new id.
    postMessage(statusLineWindow, WM_TB_STATUS_LINE);
    return text;
}

int UpdatePrinterStatus(PrinterContext &context, const WindowHandle &statusLineWindow)
{
    return UpdatePrinterStatus(context, context.printerName, statusLineWindow, Spooler::system());
}

QString statusLineText(const PrinterContext &context, const LanguageResources &texts)
{
    const int id = context.statusTextId;
    // An id of 0, the state before any read, is shown as Unknown.
    return texts.Text(static_cast<unsigned>(id != 0 ? id : statustext::kUnknown));
}

int OpenStatusLink(PrinterContext &context, StatusManagerLink &link, const WindowHandle &mainWindow,
                   std::uint32_t *notificationId, Spooler &spooler)
{
    // A failed open returns its code at once; the context is left untouched and no status is read.
    if (const int opened = link.Open(context.printerName, VNSRM_MODE_TOOL_BOX); opened != 0) {
        qCWarning(lcStatus).noquote()
            << "cannot open the status manager for" << context.printerName << link.lastError();
        return opened;
    }
    // The status is read before the subscription, so the status line has a text even when no
    // notification ever comes.
    context.statusTextId = readStatus(link, context.printerName, context.fwStatus, context.status,
                                      spooler, &context.standardPjl);
    QStringList items;
    for (const char16_t *item : kStatusNotifyItems)
        items << QString::fromUtf16(item);
    std::uint32_t id = 0;
    const int subscribed = link.SetNotificationMsgExW(
        items, mainWindow, {WM_TB_STATUS_READ, WM_TB_PRINTER_RENAMED, WM_TB_PORT_CHANGED}, &id);
    if (subscribed != 0) {
        // Without the notifications the status line would never follow the printer.
        qCWarning(lcStatus).noquote()
            << "cannot subscribe to the status of" << context.printerName << link.lastError();
        // The link is closed again, so a failed subscription leaves it closed and not set in the
        // context.
        if (const int closed = link.Close(); closed != 0)
            qCInfo(lcStatus) << "closing the status manager answered" << closed;
        return subscribed;
    }
    if (notificationId)
        *notificationId = id;
    // Set last, so UpdatePrinterStatus and HandlePrinterRenamed only see a link whose subscription
    // succeeded.
    context.statusLink = &link;
    return 0;
}

int OpenStatusLink(PrinterContext &context, StatusManagerLink &link, const WindowHandle &mainWindow,
                   std::uint32_t *notificationId)
{
    return OpenStatusLink(context, link, mainWindow, notificationId, Spooler::system());
}

PrinterRenameResult HandlePrinterRenamed(PrinterContext &context,
                                         const std::function<bool(const QString &)> &mayKeepPrinter)
{
    // Without a link nothing is read and printerName stays as it was.
    if (!context.statusLink)
        return PrinterRenameResult::Unreadable;
    const StatusItem item =
        ReadStatusItem(*context.statusLink, QStringLiteral("PrinterName"), kPrinterNameBytes);
    // The last unit stays a terminator whatever the monitor sent.
    const auto *units = reinterpret_cast<const char16_t *>(item.bytes.data());
    // Half the byte count less one keeps the last unit out of the scan: 520 bytes give 259 units
    // at most.
    const std::size_t maxUnits = item.bytes.size() / 2 - 1;
    std::size_t length = 0;
    while (length < maxUnits && units[length] != 0)
        ++length;
    const QString name = QString::fromUtf16(units, static_cast<qsizetype>(length));
    if (item.linkFailed || name.isEmpty()) {
        qCWarning(lcStatus) << "the status monitor reported a new printer name but gave none";
        return PrinterRenameResult::Unreadable;
    }
    // The new name is stored before the check, so it stays in the context even when the result is
    // Close.
    context.printerName = name;
    // An empty function lets the instance keep the printer.
    if (mayKeepPrinter && !mayKeepPrinter(name))
        return PrinterRenameResult::Close;
    return PrinterRenameResult::Kept;
}

} // namespace vn
