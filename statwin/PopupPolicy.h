#pragma once

#include "statwin/JobCounts.h"

#include <cstdint>

namespace vn::statwin {

// The user's pop-up settings, "PopUpCondition" (PC) and "PopUpConditionEx" (PCX).
struct PopupSettings
{
    std::uint32_t own = 4;    // PC: pop-ups for the user's own jobs
    std::uint32_t others = 8; // PCX: pop-ups for other users' jobs
};

// Reads both from the user's status-monitor key; a missing key or value gives the default.
PopupSettings readPopupSettings();
// Whether the settings are to be read again: a count went between zero and non-zero, or the
// printer is in error.
bool popupSettingsDue(const JobCountState &jobs, bool error);

// Suppression bits, set when the user closed a window that had popped up by itself.
inline constexpr int kSuppressOwn = 0x1;
inline constexpr int kSuppressOthers = 0x2;

// What the decisions look at besides the settings.
struct JobFacts
{
    JobCountState jobs;
    bool error = false;      // the current code's severity is 0
    bool pollingBit = false; // bit 0 of "LMStatus" or "CompulsivePolling"
    bool printerWide = true; // the current code concerns the whole printer
    int suppression = 0;
};

struct PopupDecision
{
    bool show = false;
    bool minimized = false;
    bool tonerCheck = false; // not shown: run the toner alert check instead
};

// For a hidden window: whether it pops up, and how.
PopupDecision decidePopup(const PopupSettings &settings, const JobFacts &facts);

enum class CloseDecision
{
    Close, // closed as the program
    Keep   // stays; the toner alert check runs
};

// For a window that popped up by itself: whether it closes again.
CloseDecision decideAutoClose(const PopupSettings &settings, const JobFacts &facts);

// The suppression bits after a queue change: all go when no job is left, the own bit when the
// user has none left.
int suppressionAfterQueueChange(int suppression, const JobCounts &now);

} // namespace vn::statwin
