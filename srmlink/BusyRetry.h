#pragma once

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Clock.h"

#include <functional>

namespace vn {

// The status manager's busy rule, kept in this one place: a call that does not answer 0 is made
// again a second later, seven tries at most; when the last answer is still busy (VNSRM_BUSY,
// VNSRM_BUSY_PRINTING) the status monitor was busy, any other last answer is a failure. A lost
// link to the monitor (VNSRM_LINK_LOST) is a failure at once.
inline constexpr int kStatusCallTries = 7;
inline constexpr Milliseconds kStatusRetryPause{1000};

// True for the answers that mean "busy, try again".
[[nodiscard]] constexpr bool isBusyCode(int code)
{
    return code == VNSRM_BUSY || code == VNSRM_BUSY_PRINTING;
}

// How a retried call ended.
enum class RetryEnd
{
    Succeeded, // a try answered 0
    Busy,      // the last try answered busy
    Failed,    // the last try answered another failure
    Cancelled, // the cancel check stopped the tries first
};

struct [[nodiscard]] RetryOutcome
{
    RetryEnd end = RetryEnd::Failed;
    int lastCode = VNSRM_FAILURE; // the last try's answer; VNSRM_FAILURE when none was made
    int tries = 0;

    [[nodiscard]] bool succeeded() const { return end == RetryEnd::Succeeded; }
    [[nodiscard]] bool endedBusy() const { return end == RetryEnd::Busy; }
};

// Makes `call` (a status-manager call answering 0 for done) under the busy rule, pausing on
// `clock`. `cancelled`, when given, is asked before every try; true ends the tries at once.
[[nodiscard]] RetryOutcome callWithBusyRetry(const std::function<int()> &call,
                                             const std::function<bool()> &cancelled, Clock &clock);

} // namespace vn
