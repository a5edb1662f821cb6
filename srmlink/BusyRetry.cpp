#include "srmlink/BusyRetry.h"

#include <QLoggingCategory>

namespace vn {

namespace {
Q_LOGGING_CATEGORY(lcBusyRetry, "vn.srmlink.retry", QtWarningMsg)
} // namespace

RetryOutcome callWithBusyRetry(const std::function<int()> &call,
                               const std::function<bool()> &cancelled, Clock &clock)
{
    RetryOutcome outcome;
    for (int i = 0; i < kStatusCallTries; ++i) {
        if (cancelled && cancelled()) {
            outcome.end = RetryEnd::Cancelled;
            return outcome;
        }
        outcome.lastCode = call();
        ++outcome.tries;
        if (outcome.lastCode == VNSRM_OK) {
            outcome.end = RetryEnd::Succeeded;
            return outcome;
        }
        if (outcome.lastCode == VNSRM_LINK_LOST) {
            // The session died with the monitor; later tries would only meet a new monitor's
            // busy answers and report a lost link as "busy".
            outcome.end = RetryEnd::Failed;
            return outcome;
        }
        qCDebug(lcBusyRetry) << "try" << i << "answered" << outcome.lastCode;
        if (i + 1 < kStatusCallTries)
            clock.sleep(kStatusRetryPause);
    }
    outcome.end = isBusyCode(outcome.lastCode) ? RetryEnd::Busy : RetryEnd::Failed;
    return outcome;
}

} // namespace vn
