#pragma once

// How the monitor talks PJL on a printer's raw port. A printer answers on the same connection,
// may still hold replies meant for an earlier client and mixes unsolicited status into its
// answers, so every exchange is wrapped in the Universal Exit Language and framed by two unique
// "@PJL ECHO" tokens: what comes before the first echo is stale and dropped, what comes between
// the echoes is the answer. Answers are blocks that end with a form feed.

#include "printerwire/StatusItems.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vn::monitor {

inline constexpr std::string_view kUel = "\x1b%-12345X";

// A token no earlier exchange used: "VNSM" with the process id and a counter.
std::string makeEchoToken();

// UEL, "@PJL ECHO <before>", the commands (lines ending CR LF), "@PJL ECHO <after>", UEL.
std::string wrapExchange(std::string_view commands, std::string_view tokenBefore,
                         std::string_view tokenAfter);
// The tail sent after a relayed job: UEL, "@PJL ECHO <token>", UEL.
std::string echoTail(std::string_view token);

// Removes the complete blocks (each up to and including its form feed) from the front of
// `buffer` and returns them; an unfinished block stays.
std::vector<std::string> takeBlocks(std::string &buffer);
// The block is the printer's echo of `token`.
[[nodiscard]] bool isEchoOf(std::string_view block, std::string_view token);
// The first line of a block without its line end, and its body (the lines after it, without the
// CR LF before the form feed).
std::string_view blockEcho(std::string_view block);
std::string_view blockBody(std::string_view block);

// Keeps the blocks between the echo of `before` and the echo of `after`. Feed it the blocks as
// they arrive; done() once the second echo came.
class EchoFramedAnswer
{
public:
    EchoFramedAnswer(std::string before, std::string after);
    void add(std::string block);
    bool done() const { return m_state == State::Done; }
    bool started() const { return m_state != State::Stale; }
    const std::vector<std::string> &blocks() const { return m_blocks; }
    // The body of the first block whose echo line begins with `echoPrefix` (case ignored).
    [[nodiscard]] std::optional<std::string> bodyOf(std::string_view echoPrefix) const;

private:
    enum class State
    {
        Stale,
        Answer,
        Done
    };
    std::string m_before;
    std::string m_after;
    State m_state = State::Stale;
    std::vector<std::string> m_blocks;
};

// The printer's status as the monitor's items hold it, for a printer that is not of the range:
// an "@PJL INFO STATUS" or "@PJL USTATUS DEVICE" answer (CODE=, ONLINE=) mapped onto the bits of
// the range's status words (docs/status-items.md, "Standard PJL printers").
struct StandardStatus
{
    status::StatusWords words{};
    std::uint32_t fwStatus = 0;
    std::array<std::uint8_t, 4> supplies{};
};
[[nodiscard]] std::optional<int> parseStatusCode(std::string_view body);
StandardStatus mapStandardStatus(int code, bool online);

// One status report of such a printer: the answer to "@PJL INFO STATUS" or an unsolicited
// "@PJL USTATUS DEVICE" block.
struct StandardReport
{
    int code = 0;
    bool online = true;
    std::string display; // DISPLAY="...", without the quotes
};
[[nodiscard]] std::optional<StandardReport> parseStandardReport(std::string_view body);
// The latest report among `blocks` (in arrival order): the last INFO STATUS answer or USTATUS
// DEVICE block that carries a code.
[[nodiscard]] std::optional<StandardReport>
latestStandardReport(const std::vector<std::string> &blocks);
// A USTATUS DEVICE block (an unsolicited report, not an answer).
[[nodiscard]] bool isDeviceReport(std::string_view block);

// What "@PJL INFO CONFIG" tells: the input trays (INTRAYn, n from 1), a duplex unit, the memory.
struct StandardConfig
{
    std::vector<int> trays;
    bool duplex = false;
    std::uint64_t memoryBytes = 0; // 0: not told
};
[[nodiscard]] StandardConfig parseStandardConfig(std::string_view body);
// The model of an "@PJL INFO ID" answer: the body's first line without its quotes.
[[nodiscard]] std::string parseIdText(std::string_view body);

} // namespace vn::monitor
