/*
 * Builds and reads the PJL text exchanged with printers: unique echo tokens, commands framed by
 * UEL and @PJL ECHO lines, and answers split into blocks that end in a form feed. A block's first
 * line, starting at its first '@', names it, and the text after that line up to the form feed is
 * its body. isEchoOf and EchoFramedAnswer use this to keep only the blocks between an opening and
 * a closing echo. The parsers turn the bodies of status, configuration and ID answers into
 * StandardReport, StandardConfig and text, and mapStandardStatus turns a status code and online
 * flag into status words, firmware status and supply levels.
 */
#include "monitor/vnstatmon/PjlWire.h"

#include "printerwire/StatusModel.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>
#include <unistd.h>

namespace vn::monitor {
namespace {

// Compares ASCII letters without case by upper-casing each byte as unsigned char, so bytes above
// 127 do not reach toupper as negative values.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Drops everything before the first '@'; text with no '@' becomes empty.
std::string_view trimLeft(std::string_view text)
{
    // Stale bytes before an echo line (a UEL, a NUL, line ends) do not hide it.
    while (!text.empty() && text.front() != '@')
        text.remove_prefix(1);
    return text;
}

} // namespace

std::string makeEchoToken()
{
    // The token joins the process id, a salt drawn once per process and an atomic counter, all in
    // hex, so no two calls in one process repeat. At most 4+24+2 characters, well within the
    // 48-byte buffer.
    static std::atomic<std::uint32_t> counter{0};
    static const std::uint32_t salt = std::random_device{}();
    char token[48];
    std::snprintf(token, sizeof token, "VNSM%X-%X-%X", static_cast<unsigned>(::getpid()), salt,
                  counter.fetch_add(1) + 1);
    return token;
}

std::string wrapExchange(std::string_view commands, std::string_view tokenBefore,
                         std::string_view tokenAfter)
{
    // The commands sit between two echoes inside a pair of UELs. The opening echo marks where
    // stale output ends and the closing echo marks where the answer ends.
    std::string text;
    text.append(kUel);
    text.append("@PJL ECHO ").append(tokenBefore).append("\r\n");
    text.append(commands);
    text.append("@PJL ECHO ").append(tokenAfter).append("\r\n");
    text.append(kUel);
    return text;
}

std::string echoTail(std::string_view token)
{
    std::string text;
    text.append(kUel);
    text.append("@PJL ECHO ").append(token).append("\r\n");
    text.append(kUel);
    return text;
}

// For the buffer "A\fB\fC" this returns "A\f" and "B\f" and leaves "C" in the buffer for the next
// read; each block keeps its form feed.
std::vector<std::string> takeBlocks(std::string &buffer)
{
    std::vector<std::string> blocks;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = buffer.find('\f', start);
        if (end == std::string::npos)
            break;
        blocks.emplace_back(buffer.substr(start, end + 1 - start));
        start = end + 1;
    }
    buffer.erase(0, start);
    return blocks;
}

std::string_view blockEcho(std::string_view block)
{
    block = trimLeft(block);
    // The name line runs from the '@' up to the first CR, LF or form feed, or to the end of the
    // block.
    const std::size_t end = block.find_first_of("\r\n\f");
    return end == std::string_view::npos ? block : block.substr(0, end);
}

// The body starts after the first CRLF and ends before the last form feed, less one trailing CRLF.
// "@PJL INFO ID\r\n\"X\"\r\n\f" gives "\"X\"", while a block whose name line ends in a bare LF has
// no body.
std::string_view blockBody(std::string_view block)
{
    block = trimLeft(block);
    std::size_t start = block.find("\r\n");
    if (start == std::string_view::npos)
        return {};
    start += 2;
    std::size_t end = block.rfind('\f');
    if (end == std::string_view::npos || end < start)
        end = block.size();
    std::string_view body = block.substr(start, end - start);
    if (body.size() >= 2 && body.substr(body.size() - 2) == "\r\n")
        body.remove_suffix(2);
    return body;
}

// The name line must start with "@PJL ECHO" in any case, and the rest, without surrounding spaces
// or tabs, must equal the token exactly. "@pjl echo  T1 " matches "T1".
bool isEchoOf(std::string_view block, std::string_view token)
{
    const std::string_view echo = blockEcho(block);
    if (!startsWithNoCase(echo, "@PJL ECHO"))
        return false;
    std::string_view rest = echo.substr(9);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    return rest == token;
}

EchoFramedAnswer::EchoFramedAnswer(std::string before, std::string after)
    : m_before(std::move(before))
    , m_after(std::move(after))
{}

// In Stale, blocks are dropped until the opening echo; in Answer, blocks are kept until the
// closing echo; in Done, everything is ignored. Neither echo is stored.
void EchoFramedAnswer::add(std::string block)
{
    switch (m_state) {
    case State::Stale:
        if (isEchoOf(block, m_before))
            m_state = State::Answer;
        break;
    case State::Answer:
        if (isEchoOf(block, m_after))
            m_state = State::Done;
        else
            m_blocks.push_back(std::move(block));
        break;
    case State::Done:
        break;
    }
}

std::optional<std::string> EchoFramedAnswer::bodyOf(std::string_view echoPrefix) const
{
    // Returns the body of the first kept block whose name line starts with the prefix, in any
    // case.
    for (const auto &block : m_blocks) {
        if (startsWithNoCase(blockEcho(block), echoPrefix))
            return std::string(blockBody(block));
    }
    return std::nullopt;
}

// Takes the first line that starts, after leading spaces, with "CODE=" and reads the digits up to
// the first non-digit. "CODE=10001" gives 10001, "CODE=" gives nothing, and more than six digits
// give nothing, so the value always fits an int.
std::optional<int> parseStatusCode(std::string_view body)
{
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (startsWithNoCase(line, "CODE=")) {
            int code = 0;
            std::size_t digits = 0;
            for (char c : line.substr(5)) {
                if (c < '0' || c > '9')
                    break;
                code = code * 10 + (c - '0');
                if (++digits > 6)
                    return std::nullopt;
            }
            if (digits == 0)
                return std::nullopt;
            return code;
        }
        pos = end + 1;
    }
    return std::nullopt;
}

namespace {

// Calls `line` for each line of `body`, without its line end.
template<typename Fn>
void forEachLine(std::string_view body, Fn line)
{
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find('\n', pos);
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view text = body.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        line(text);
        pos = end + 1;
    }
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string unquoted(std::string_view text)
{
    text = trimmed(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Accepts 1 to 15 digits only, so the value stays below 10^15 and cannot overflow 64 bits; any
// other character, or empty text, gives nothing.
std::optional<std::uint64_t> decimal(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

std::optional<StandardReport> parseStandardReport(std::string_view body)
{
    // A body without a CODE line is no report.
    const auto code = parseStatusCode(body);
    if (!code)
        return std::nullopt;
    StandardReport report;
    report.code = *code;
    forEachLine(body, [&report](std::string_view line) {
        line = trimmed(line);
        // ONLINE counts as false only when its value starts with FALSE; DISPLAY has one pair of
        // surrounding quotes removed.
        if (startsWithNoCase(line, "ONLINE="))
            report.online = !startsWithNoCase(trimmed(line.substr(7)), "FALSE");
        else if (startsWithNoCase(line, "DISPLAY="))
            report.display = unquoted(line.substr(8));
    });
    return report;
}

bool isDeviceReport(std::string_view block)
{
    return startsWithNoCase(blockEcho(block), "@PJL USTATUS DEVICE");
}

std::optional<StandardReport> latestStandardReport(const std::vector<std::string> &blocks)
{
    std::optional<StandardReport> latest;
    for (const std::string &block : blocks) {
        // Only USTATUS DEVICE and INFO STATUS blocks count, and of those the last one that parses
        // wins.
        if (!isDeviceReport(block) && !startsWithNoCase(blockEcho(block), "@PJL INFO STATUS"))
            continue;
        if (auto report = parseStandardReport(blockBody(block)))
            latest = std::move(report);
    }
    return latest;
}

StandardConfig parseStandardConfig(std::string_view body)
{
    StandardConfig config;
    bool inTrays = false;
    int announced = 0;
    // Lines that are not indented are section heads and reset inTrays; indented lines matter only
    // under IN TRAYS, where each distinct INTRAY number above zero is kept once in order.
    forEachLine(body, [&](std::string_view line) {
        const bool indented = !line.empty() && (line.front() == '\t' || line.front() == ' ');
        const std::string_view text = trimmed(line);
        if (text.empty())
            return;
        if (indented) {
            if (inTrays && startsWithNoCase(text, "INTRAY")) {
                int number = 0;
                for (char c : text.substr(6)) {
                    // Digits stop once the number passes 99, so at most three are read.
                    if (c < '0' || c > '9' || number > 99)
                        break;
                    number = number * 10 + (c - '0');
                }
                if (number > 0 && std::find(config.trays.begin(), config.trays.end(), number) ==
                                      config.trays.end())
                    config.trays.push_back(number);
            }
            return;
        }
        inTrays = startsWithNoCase(text, "IN TRAYS");
        if (inTrays) {
            // "IN TRAYS [2 ENUMERATED]": the count, for a printer that does not list them.
            if (const std::size_t open = text.find('['); open != std::string_view::npos)
                announced = static_cast<int>(
                    decimal(text.substr(open + 1, text.find(' ', open) - open - 1)).value_or(0));
        } else if (startsWithNoCase(text, "DUPLEX")) {
            config.duplex = true;
        } else if (startsWithNoCase(text, "MEMORY=")) {
            config.memoryBytes = decimal(text.substr(7)).value_or(0);
        }
    });
    // Without listed trays, the announced count gives trays 1 to that count, at most four; a count
    // of 2 gives trays 1 and 2.
    if (config.trays.empty())
        for (int tray = 1; tray <= std::min(announced, 4); ++tray)
            config.trays.push_back(tray);
    return config;
}

std::string parseIdText(std::string_view body)
{
    // Takes only the first line of the body, with its quotes removed.
    const std::size_t end = body.find_first_of("\r\n");
    return unquoted(end == std::string_view::npos ? body : body.substr(0, end));
}

StandardStatus mapStandardStatus(int code, bool online)
{
    namespace s0 = status::status0;
    namespace s1 = status::status1;
    namespace s2 = status::status2;
    namespace fw = status::fw;
    StandardStatus st;
    auto &w = st.words;
    // Each branch calls set once, ORing bits into one word and setting the firmware status.
    const auto set = [&](int word, std::uint32_t bits, std::uint32_t firmware) {
        w[static_cast<std::size_t>(word)] |= bits;
        st.fwStatus = firmware;
    };
    // Exact codes are tested before the groups of a thousand, so 40021 maps to cover open rather
    // than to group 40's printer error, and 10050 falls to group 10 as ready.
    const int group = code / 1000;
    if (code == 10001 || code == 10000) {
        set(2, s2::kReady, fw::kReady);
    } else if (code == 10002 || code == 40079) {
        set(2, s2::kOffline, fw::kOffline);
    } else if (code == 10003) {
        set(2, s2::kWarmingUp, fw::kWarmingUp);
    } else if (code == 10004 || code == 10005) {
        set(2, s2::kInitializing, fw::kInitializing);
    } else if (code == 10006) {
        set(2, s2::kReady | s2::kTonerLow, fw::kReadyWarning);
        st.supplies[3] = status::supply::kLow; // the colour is not told: black
    } else if (code == 10023) {
        set(2, s2::kPrinting, fw::kPrinting);
    } else if (code == 10024) {
        set(2, s2::kProcessing, fw::kProcessing);
    } else if (group == 10) {
        set(2, s2::kReady, fw::kReady);
    } else if (group == 11) {
        set(2, s2::kReady | s2::kPaperLow, fw::kPaperLow);
    } else if (code == 35078) {
        set(2, s2::kPowerSave, fw::kPowerSave1);
    } else if (group == 30 || group == 32 || group == 35) {
        set(2, s2::kReady, fw::kReadyWarning);
    } else if (code == 40021) {
        set(2, s2::kCoverOpen, fw::kErrorCoverOpen);
    } else if (code == 40022 || group == 42 || group == 44) {
        set(2, s2::kPaperJam, fw::kErrorPaperJam);
    } else if (code == 40038) {
        set(2, s2::kTonerEmpty, fw::kErrorConsumable);
        st.supplies[3] = status::supply::kEmpty;
    } else if (group == 41) {
        set(2, s2::kNoPaper, fw::kErrorPaper);
    } else if (group == 40) {
        set(1, s1::kPrinterError, fw::kErrorPrinter);
    } else if (group == 50) {
        set(0, s0::kEngineFailure, fw::kErrorPrinter);
    } else {
        // A code outside the known groups: the printer answers, its state is not known.
        set(1, s1::kNoInformation, fw::kUnknown);
    }
    // Offline wins over any non-offline code: 10001 with online false ends with kOffline set,
    // kReady cleared and firmware kOffline. An error firmware status such as cover open is left as
    // it is.
    if (!online && (w[2] & s2::kOffline) == 0) {
        w[2] |= s2::kOffline;
        w[2] &= ~s2::kReady;
        if (st.fwStatus == fw::kReady || st.fwStatus == fw::kReadyWarning)
            st.fwStatus = fw::kOffline;
    }
    return st;
}

} // namespace vn::monitor
