/*
 * Builds a status report for one printer from the items the status monitor holds, then renders it
 * as terminal text or JSON. ReadStatusReport asks the monitor to refresh its items and waits for
 * its first poll to end. It then reads the status line, the four toner levels and supply codes,
 * the hardware error and the panel text into a PrinterStatusReport. When the status is unknown,
 * the report stays unread and carries only a problem text. formatStatusText, statusJson and
 * needsAttention read only that struct, so they need no link.
 */
#include "toolbox/cli/PrinterStatusReport.h"

#include "platform/Clock.h"
#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "status/StatusItem.h"
#include "toolbox/app/PrinterUsability.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/app/StatusRefresh.h"

#include <QJsonArray>
#include <QStringList>

namespace vn::cli {

namespace {

// A level byte above this is treated as unknown and leaves the cartridge's level empty; 100 itself
// is kept as 100%.
constexpr std::uint32_t kUnknownLevel = 100;
constexpr int kPanelTextBytes = 128;
constexpr int kEnglish = 1033;

// Status line texts of a printer that is working as it should.
constexpr int kWorkingTexts[] = {
    statustext::kReady,        statustext::kActive,    statustext::kBusy,
    statustext::kPrinting,     statustext::kWaiting,   statustext::kProcessing,
    statustext::kInitializing, statustext::kWarmingUp, statustext::kPowerSave,
};

// Gets the English text of a status id and drops the "Printer Status: " prefix, so the report says
// "Ready" rather than the full status line.
QString statusWithoutPrefix(int textId)
{
    QString text = LanguageResources().Text(unsigned(textId), kEnglish);
    const QString prefix = QStringLiteral("Printer Status: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

// The upper 16 bits and the lower 16 bits of `code` each become a three-digit, zero-padded
// decimal. For example, 0x004D012C gives 0x4D = 77 and 0x12C = 300, so "077-300". A zero code
// means no error and gives an empty string.
QString errorCodeText(std::uint32_t code, std::uint32_t detail)
{
    if (code == 0)
        return {};
    QString text = QStringLiteral("%1-%2")
                       .arg(code >> 16, 3, 10, QLatin1Char('0'))
                       .arg(code & 0xFFFF, 3, 10, QLatin1Char('0'));
    // A detail of 0 or all ones adds nothing; any other detail is appended in decimal, as in
    // "077-300-5".
    if (detail != 0 && detail != 0xFFFFFFFF)
        text += QStringLiteral("-%1").arg(detail);
    return text;
}

// Treats the item's bytes as NUL-terminated UTF-16. It scans at most size/2 units, so an odd
// trailing byte is ignored and text without a terminator ends at the buffer's end.
QString utf16Text(const StatusItem &item)
{
    const auto *units = reinterpret_cast<const char16_t *>(item.bytes.data());
    qsizetype length = 0;
    const qsizetype most = qsizetype(item.bytes.size() / 2);
    while (length < most && units[length] != 0)
        ++length;
    // Trimming removes the padding blanks around the panel text.
    return QString::fromUtf16(units, length).trimmed();
}

} // namespace

bool PrinterStatusReport::needsAttention() const
{
    // A report that could not be read always needs attention, so a printer the monitor knows
    // nothing of is flagged.
    if (!read)
        return true;
    // Any status outside the working list needs attention, including one that is merely unknown to
    // this list.
    if (std::find(std::begin(kWorkingTexts), std::end(kWorkingTexts), statusTextId) ==
        std::end(kWorkingTexts))
        return true;
    // Any cartridge with a nonzero supply code (low, empty, missing, ...) is enough.
    return std::any_of(toner.begin(), toner.end(),
                       [](const TonerState &state) { return state.supplyCode != 0; });
}

// Several codes share a name: 2, 8 and 9 are "empty", and 3 and 14 are "low". Any code not listed
// comes out as "code-N", so a new code still shows its number.
QString supplyStateName(int supplyCode)
{
    switch (supplyCode) {
    case 0:
        return QStringLiteral("ok");
    case 1:
        return QStringLiteral("missing");
    case 2:
    case 8:
    case 9:
        return QStringLiteral("empty");
    case 3:
    case 14:
        return QStringLiteral("low");
    case 7:
        return QStringLiteral("unsupported");
    case 10:
        return QStringLiteral("color-empty");
    default:
        return QStringLiteral("code-%1").arg(supplyCode);
    }
}

void WaitForFirstPoll(StatusManagerLink &link)
{
    constexpr std::uint32_t kAcquiring = 0x800; // status1: the first poll runs
    // Checks every 100 ms for up to 8000 ms. It stops early when the link fails, because waiting
    // longer would change nothing, or when a complete CurrentStatus no longer has the acquiring
    // bit set in its second word. On timeout it returns without a signal, and the reads that
    // follow see whatever the monitor has.
    Clock::system().pollUntil(Milliseconds(8000), Milliseconds(100), [&] {
        const StatusItem current = ReadStatusItem(link, QStringLiteral("CurrentStatus"), 24);
        // An incomplete item keeps the wait going, since its words cannot be trusted yet.
        return current.linkFailed || (current.complete() && (current.word(1) & kAcquiring) == 0);
    });
}

PrinterStatusReport ReadStatusReport(StatusManagerLink &link, const QString &printerName)
{
    PrinterStatusReport report;
    report.printerName = printerName;
    // A poll already running is as fresh as the one we would ask for.
    RefreshStatusItems(link,
                       QString::fromUtf16(StatusRefresher::kRefreshItems).split(u';') +
                           QStringList{QStringLiteral("TonerRemain"), QStringLiteral("ErrSupplies"),
                                       QStringLiteral("ErrHWError")});
    // The refresh returns at once while the monitor polls, its first poll among them.
    WaitForFirstPoll(link);
    // ReadPrinterStatus fills the firmware status through an atomic and fills `words`; only the
    // firmware status is kept.
    std::atomic<int> fwStatus{0};
    StatusWords words{};
    report.statusTextId = ReadPrinterStatus(link, printerName, fwStatus, words);
    report.status = statusWithoutPrefix(report.statusTextId);
    // An unknown status means the monitor has no current data, so nothing else is read and `read`
    // stays false.
    if (report.statusTextId == statustext::kUnknown) {
        report.problem = QStringLiteral("the status monitor has no current status of the printer");
        return report;
    }
    report.read = true;
    report.firmwareStatus = fwStatus.load();

    const StatusItem levels = ReadStatusItem(link, QStringLiteral("TonerRemain"), 4);
    const StatusItem supplies = ReadStatusItem(link, QStringLiteral("ErrSupplies"), 4);
    // Each of the four cartridges takes its byte at its own index, in the order of kTonerNames. An
    // incomplete item leaves the level empty and the supply code at 0 ("ok"), so a missing
    // ErrSupplies never raises attention on its own.
    for (int cartridge = 0; cartridge < 4; ++cartridge) {
        TonerState &state = report.toner[std::size_t(cartridge)];
        if (levels.complete()) {
            const auto level = std::uint8_t(levels.bytes[std::size_t(cartridge)]);
            if (level <= kUnknownLevel)
                state.level = level;
        }
        if (supplies.complete())
            state.supplyCode = std::uint8_t(supplies.bytes[std::size_t(cartridge)]);
    }
    const StatusItem error = ReadStatusItem(link, QStringLiteral("ErrHWError"), 4);
    const StatusItem detail = ReadStatusItem(link, QStringLiteral("ErrHWErrorDetail"), 4);
    // Only the first 32-bit word of each item is used; a detail read that failed gives 0 and so
    // adds no suffix.
    report.errorCode = errorCodeText(error.word(0), detail.word(0));
    report.panelText =
        utf16Text(ReadStatusItem(link, QStringLiteral("PrinterDisplay"), kPanelTextBytes));
    return report;
}

QString formatStatusText(const PrinterStatusReport &report)
{
    QStringList lines;
    // An unread report is a single line, such as "office: status not available (the status monitor
    // has no current status of the printer)".
    if (!report.read) {
        lines << QStringLiteral("%1: status not available (%2)")
                     .arg(report.printerName, report.problem);
        return lines.join(u'\n') + u'\n';
    }
    lines << QStringLiteral("%1: %2").arg(report.printerName, report.status);
    QStringList toner;
    for (std::size_t cartridge = 0; cartridge < report.toner.size(); ++cartridge) {
        const TonerState &state = report.toner[cartridge];
        // Each cartridge becomes, for example, "black 4% (low)". A fine supply code adds no
        // parentheses, and an unknown level reads "unknown".
        QString entry =
            QString::fromLatin1(kTonerNames[cartridge]) + u' ' +
            (state.level ? QStringLiteral("%1%").arg(*state.level) : QStringLiteral("unknown"));
        if (state.supplyCode != 0)
            entry += QStringLiteral(" (%1)").arg(supplyStateName(state.supplyCode));
        toner << entry;
    }
    lines << QStringLiteral("  toner: ") + toner.join(QStringLiteral(", "));
    // The error and panel lines appear only when they have text, so a healthy printer prints two
    // lines.
    if (!report.errorCode.isEmpty())
        lines << QStringLiteral("  error: ") + report.errorCode;
    if (!report.panelText.isEmpty())
        lines << QStringLiteral("  panel: ") + report.panelText;
    // The output always ends with a newline, so several printers' reports can be concatenated.
    return lines.join(u'\n') + u'\n';
}

QJsonObject statusJson(const PrinterStatusReport &report)
{
    // "attention" is present even for an unread report, and there it is always true.
    QJsonObject object{{QStringLiteral("printer"), report.printerName},
                       {QStringLiteral("read"), report.read},
                       {QStringLiteral("attention"), report.needsAttention()}};
    if (!report.read) {
        object.insert(QStringLiteral("problem"), report.problem);
        return object;
    }
    object.insert(QStringLiteral("status"), report.status);
    object.insert(QStringLiteral("statusId"), report.statusTextId);
    object.insert(QStringLiteral("firmwareStatus"), report.firmwareStatus);
    // No error becomes JSON null rather than an empty string, so scripts can test for null.
    object.insert(QStringLiteral("error"),
                  report.errorCode.isEmpty() ? QJsonValue() : QJsonValue(report.errorCode));
    object.insert(QStringLiteral("panel"), report.panelText);
    QJsonObject toner;
    for (std::size_t cartridge = 0; cartridge < report.toner.size(); ++cartridge) {
        const TonerState &state = report.toner[cartridge];
        // Each cartridge is keyed by its colour name. "level" is null when unknown, and "state" is
        // always named, "ok" included, unlike the text form.
        toner.insert(QString::fromLatin1(kTonerNames[cartridge]),
                     QJsonObject{{QStringLiteral("level"),
                                  state.level ? QJsonValue(*state.level) : QJsonValue()},
                                 {QStringLiteral("state"), supplyStateName(state.supplyCode)}});
    }
    object.insert(QStringLiteral("toner"), toner);
    return object;
}

} // namespace vn::cli
