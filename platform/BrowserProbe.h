#pragma once

#include "platform/Clock.h"

#include <QUrl>

namespace vn {

// Probes a URL once over HTTP before the browser opens it, so that a printer's web server is
// awake when the browser asks. Nothing is cached and no user interface is shown.
class BrowserProbe
{
public:
    enum class Result
    {
        Answered,
        Failed,
        TimedOut
    };

    static constexpr Milliseconds kDefaultLimit{3000};

    // Asks on a thread of its own and waits at most `limit` on `clock`; when the wait runs out
    // the connection is closed. Any HTTP answer, an error status included, counts as answered.
    // Needs the Qt application object; without it the probe fails at once.
    static Result probe(const QUrl &url, Milliseconds limit = kDefaultLimit,
                        Clock &clock = Clock::system());
};

} // namespace vn
