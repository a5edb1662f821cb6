#pragma once

// Inside the status monitor: what it keeps of each client and each printer, and the helpers that
// its parts share (Monitor.cpp: lifetime and items; MonitorClients.cpp: client requests;
// MonitorDiscovery.cpp: printers from the spooler and the registry; MonitorPolling.cpp: polling;
// MonitorRelay.cpp: relay sessions and jobs).

#include "monitor/vnstatmon/Monitor.h"
#include "platform/FileDescriptor.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <optional>
#include <set>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcMonitor)

namespace vn::monitor {

namespace st = vn::status;

inline std::string fold(const std::string &name)
{
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

inline std::string bytes(const QByteArray &array)
{
    return std::string(array.constData(), static_cast<std::size_t>(array.size()));
}

inline std::string word(std::uint32_t value)
{
    return bytes(st::encodeWord(value));
}

// The items the printer reports in its answer to the status inquiry.
inline const std::set<std::string> &printerItems()
{
    static const std::set<std::string> names = {
        st::kCurrentStatus,    st::kFWStatus,         st::kErrSupplies,       st::kTonerRemain,
        st::kErrCoverOpen,     st::kErrPaperJam,      st::kErrPeriodicChange, st::kCurrentFeeder,
        st::kErrNoPaper2,      st::kServiceTag,       st::kDisplayLang,       st::kErrHWError,
        st::kErrHWErrorDetail, st::kPrinterBinConfig, st::kPrinterOptConfig,  st::kPrinterDisplay,
        st::kPrinterQueue};
    return names;
}

struct Monitor::Client
{
    std::uint64_t id = 0;
    FileDescriptor socket;
    pid_t pid = 0;
    FrameDecoder decoder;
    std::string output;
    std::string agentKey; // empty until opened
    std::uint32_t mode = 0;
    std::map<std::uint32_t, Subscription> subscriptions;
    std::string tbValue;
    bool sessionFailed = false;
    // An AwaitResponse not answered yet (one at a time).
    struct ResponseWait
    {
        std::uint32_t request = 0;
        Milliseconds deadline{0};
        EventLoop::TimerId timer = 0;
    };
    std::optional<ResponseWait> responseWait;
};

struct Monitor::Agent
{
    std::string name;
    QString driver;
    QString portName;
    std::uint32_t portKind = st::portkind::kOther;
    std::string host;
    int port = 0;
    bool gone = false;

    std::map<std::string, Item> items;
    st::StatusWords printerWords{};
    std::uint32_t spoolerWord3 = 0;
    std::uint32_t spoolerWord5 = 0;
    std::uint32_t extStatus = 0;
    // Until the first poll ended, values are placeholders: subscribers hear of changes only
    // from then on (a restarted monitor must not report its placeholders as changes).
    bool firstPollDone = false;
    bool standardPjl = false;
    bool spoolerPrinting = false;

    Channel channel = Channel::Idle;
    std::unique_ptr<PrinterLink> link;
    EventLoop::TimerId replyTimer = 0;
    Milliseconds nextDue{0};
    bool inRound = false;

    // Poll.
    std::unique_ptr<EchoFramedAnswer> answer;
    bool answerStarted = false;
    std::vector<Waiter> waiters;      // satisfied by the poll running now
    std::vector<Waiter> laterWaiters; // need a poll that starts after the running one
    bool pollAgain = false;

    // Session.
    std::uint64_t sessionOwner = 0;
    bool sessionReady = false;
    std::uint32_t startRequest = 0;
    std::string sessionToken; // the echo the printer still owes
    Milliseconds tokenSentAt{0};
    std::string openingToken;
    std::vector<std::string> sessionBlocks;

    // A job without a session.
    std::uint64_t jobOwner = 0;
    std::uint32_t jobRequest = 0;
    bool jobReplied = false;
};

} // namespace vn::monitor
