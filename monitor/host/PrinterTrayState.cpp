/*
 * Reduces the status words read for one printer to a single tray state, then to a display text and
 * a severity. trayStateFromStatus rejects unreadable readings and those without the status flag,
 * handles the cases where words 0 and 2 are both zero, and then scans kRules in order, so that the
 * more urgent condition wins when several bits are set. When no rule matches, the printer is
 * Ready. The two switches fall back to "Unknown" for values outside the enum.
 */
#include "monitor/host/PrinterTrayState.h"

#include "printerwire/StatusModel.h"

namespace vn::monitor {

namespace {

namespace st = vn::status;
using State = TrayPrinterState;

// Word 0's error bits are joined into one mask so that a single rule covers them all;
// kPrinterErrors1 does the same for word 1.
constexpr std::uint32_t kPrinterErrors0 =
    st::status0::kFeedError | st::status0::kControllerError | st::status0::kCtdSensorError |
    st::status0::kEngineFailure | st::status0::kOverTemperature | st::status0::kDiskFull |
    st::status0::kPdlError | st::status0::kRibbonsLeft | st::status0::kUnsupportedConsumable;
constexpr std::uint32_t kPrinterErrors1 =
    st::status1::kNvramError | st::status1::kDuplexError | st::status1::kPrinterError |
    st::status1::kInterfaceError | st::status1::kReplaceNow | st::status1::kWirelessError |
    st::status1::kOptionError | st::status1::kEngineLinkError;

// A rule matches when any bit of `bits` is set in status word `word`.
struct StateRule
{
    // Index into TrayStatusWords::words; the rules use indexes 0 to 5.
    int word;
    std::uint32_t bits;
    State state;
};

// Searched in this order; the first rule with a bit set decides.
constexpr StateRule kRules[] = {
    {2, st::status2::kCoverOpen, State::CoverOpen},
    {2, st::status2::kPaperJam, State::PaperJam},
    {0, kPrinterErrors0, State::Error},
    {1, kPrinterErrors1, State::Error},
    {2,
     st::status2::kConsumableMissing | st::status2::kOptionMisinstalled |
         st::status2::kFirmwareDownloadError | st::status2::kTrayOut,
     State::Error},
    {2, st::status2::kTonerEmpty | st::status2::kColorTonerEmpty, State::OutOfToner},
    {2, st::status2::kNoPaper | st::status2::kAllSourcesEmpty, State::OutOfPaper},
    {2, st::status2::kOutputBinFull, State::OutputBinFull},
    {2, st::status2::kPageOverrun | st::status2::kMemoryFull | st::status2::kCollationFull,
     State::OutOfMemory},
    {1, st::status1::kPaperTypeMismatch, State::PaperProblem},
    {2, st::status2::kPaperSizeMismatch | st::status2::kPaperNotLoaded, State::PaperProblem},
    {2, st::status2::kOffline, State::Offline},
    {3, st::status3::kQueuePaused, State::Paused},
    {5, st::status5::kJobPaused, State::Paused},
    {2, st::status2::kInitializing, State::Initializing},
    {2, st::status2::kPrinting, State::Printing},
    {2, st::status2::kProcessing | st::status2::kReceiving | st::status2::kMaintenance,
     State::Busy},
    {2, st::status2::kWarmingUp, State::WarmingUp},
    {1, st::status1::kFuserWarmingUp, State::WarmingUp},
    {2, st::status2::kTonerLow, State::TonerLow},
    {2, st::status2::kPowerSave, State::PowerSave},
};

} // namespace

TrayPrinterState trayStateFromStatus(const TrayStatusWords &status)
{
    // A reading that is unreadable, or whose extStatus lacks the kStatus bit, says nothing about
    // the printer.
    if (!status.readable || (status.extStatus & st::extstatus::kStatus) == 0)
        return State::Unknown;
    const auto &w = status.words;
    // Words 0 and 2 both zero means no printer condition was reported, so word 1's flags about the
    // link decide before any rule is tried.
    const bool noPrinterWords = w[0] == 0 && w[2] == 0;
    if (noPrinterWords && (w[1] & st::status1::kNotAnswering) != 0)
        return State::PowerOff;
    if (noPrinterWords && (w[1] & (st::status1::kStatusUnavailable | st::status1::kAcquiring)) != 0)
        return State::Unknown;
    // Example: cover open and toner empty both set in word 2 give CoverOpen, because its rule
    // comes first.
    for (const StateRule &rule : kRules)
        if ((w[static_cast<std::size_t>(rule.word)] & rule.bits) != 0)
            return rule.state;
    // No rule bit is set in any word.
    return State::Ready;
}

QString trayStateText(TrayPrinterState state)
{
    switch (state) {
    case State::Unknown:
        return QStringLiteral("Unknown");
    case State::Ready:
        return QStringLiteral("Ready");
    case State::Printing:
        return QStringLiteral("Printing");
    case State::Busy:
        return QStringLiteral("Busy");
    case State::Initializing:
        return QStringLiteral("Initializing");
    case State::WarmingUp:
        return QStringLiteral("Warming Up");
    case State::PowerSave:
        return QStringLiteral("Power Save mode");
    case State::Paused:
        return QStringLiteral("Pause");
    case State::Offline:
        return QStringLiteral("Offline");
    case State::PowerOff:
        return QStringLiteral("Power Off");
    case State::CoverOpen:
        return QStringLiteral("Cover is Open");
    case State::PaperJam:
        return QStringLiteral("Paper Jam");
    case State::OutOfPaper:
        return QStringLiteral("Out of Paper");
    case State::PaperProblem:
        return QStringLiteral("Paper Problem");
    case State::OutOfToner:
        return QStringLiteral("Out of Toner");
    case State::TonerLow:
        return QStringLiteral("Toner Low");
    case State::OutputBinFull:
        return QStringLiteral("Output Bin Full");
    case State::OutOfMemory:
        return QStringLiteral("Out of Memory");
    case State::Error:
        return QStringLiteral("Error");
    }
    // Reached only for values outside the enum.
    return QStringLiteral("Unknown");
}

// Idle and working states are Normal. States the user may need to check are Warning, and states
// that stop printing are Error. The tray icon shows the worst severity across its printers.
TraySeverity traySeverity(TrayPrinterState state)
{
    switch (state) {
    case State::Unknown:
        return TraySeverity::Unknown;
    case State::Ready:
    case State::Printing:
    case State::Busy:
    case State::Initializing:
    case State::WarmingUp:
    case State::PowerSave:
        return TraySeverity::Normal;
    case State::Paused:
    case State::TonerLow:
    case State::PaperProblem:
    case State::Offline:
    case State::PowerOff:
        return TraySeverity::Warning;
    case State::CoverOpen:
    case State::PaperJam:
    case State::OutOfPaper:
    case State::OutOfToner:
    case State::OutputBinFull:
    case State::OutOfMemory:
    case State::Error:
        return TraySeverity::Error;
    }
    return TraySeverity::Unknown;
}

} // namespace vn::monitor
