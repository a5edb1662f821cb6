#pragma once

#include "platform/Clock.h"

#include <QString>

#include <optional>

namespace vn {

// Watches the title of the browser's new window until the page has most likely loaded.
//
// A title that contains the URL's host part (or " - ") starts the watch. After that each change
// to a title without the host part counts one step and a change back to one with it starts the
// count again; the watch ends after the second step. While the title shows the host part and the
// browser runs, the watch goes on up to the title limit; otherwise it ends once the search limit
// has passed since the watch began. It ends at once when the window is gone.
class BrowserTitleWatch
{
public:
    BrowserTitleWatch(QString hostPart, Milliseconds searchLimit, Milliseconds titleLimit,
                      Milliseconds startedAt);

    // One look at the window: its title now (nothing: the window is gone). True when the watch
    // is over.
    bool poll(const std::optional<QString> &title, bool browserRunning, Milliseconds now);

    bool started() const { return m_started; }
    int steps() const { return m_steps; }

private:
    QString m_hostPart;
    Milliseconds m_searchLimit;
    Milliseconds m_titleLimit;
    Milliseconds m_startedAt;
    bool m_started = false;
    int m_steps = 0;
    QString m_lastTitle;
};

} // namespace vn
