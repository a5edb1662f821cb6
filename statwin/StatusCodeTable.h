#pragma once

#include "monitor/host/vnstatwin.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace vn::statwin {

inline constexpr int kStatusCodeCount = 38;
inline constexpr int kCodeDeletingJobs = 4;
inline constexpr int kCodePrinterError = 7;
inline constexpr int kCodePrinting = 28;
inline constexpr int kCodeUnknown = 37;
inline constexpr std::uint32_t kNoRecovery = 1000;

enum class Severity : std::uint16_t
{
    Error = 0,
    Warning = 1,
    Information = 2,
    Normal = 3
};

// The exported table, in code order.
const std::array<VnswStatusCodeEntry, kStatusCodeCount> &statusCodeTable();
// Whether the code concerns the whole printer (the pop-up policy's flag).
bool isPrinterWide(int code);

// The code of the six words of "CurrentStatus": the first row whose mask shares a bit with its
// word; the deleting-jobs row only while the user has jobs of their own; kCodeUnknown when no
// row matches.
int chooseStatusCode(const std::array<std::uint32_t, 6> &words, bool userHasOwnJobs);

// What the window shows for a code.
struct StatusMessage
{
    QString message;  // status panel, control 201
    QString recovery; // error recovery panel, control 211; empty: the panel's texts hidden
};

// Everything the message depends on besides the code.
struct StatusFacts
{
    std::uint32_t hwError = 0;       // "ErrHWError": error code, high and low half
    std::uint32_t hwErrorDetail = 0; // "ErrHWErrorDetail"
    std::uint16_t paperSize = 0;     // "ErrNoPaper2" 16-bit at byte 2
    std::uint8_t paperType = 0;      // "ErrNoPaper2" byte 4
    bool colourToner = false;        // the colour-toner flag
};

using TextLoader = std::function<QString(unsigned stringId)>;

// The error code text "%03d-%03d" of E's high and low 16 bits.
QString errorCodeText(std::uint32_t hwError);
// The names of a paper size and type value; "Unknown" (1201) for one not listed.
QString paperSizeName(std::uint16_t value, const TextLoader &text);
QString paperTypeName(std::uint8_t value, const TextLoader &text);

StatusMessage composeStatusMessage(int code, const StatusFacts &facts, const TextLoader &text);

} // namespace vn::statwin
