#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vn {

// The desktop's top-level windows as the browser launcher needs them: to find the window a
// started browser opened, watch its title and bring it to the front. Where the desktop offers
// no way to do this (no X11 display), nothing is listed and nothing is raised.
class BrowserWindows
{
public:
    struct Window
    {
        std::uint64_t id = 0;
        std::int64_t processId = 0; // 0 when the window does not tell
        QString title;
    };

    virtual ~BrowserWindows() = default;

    // Visible top-level windows with a title that are neither pop-ups nor owned by another
    // window, in the desktop's enumeration order.
    virtual std::vector<Window> topLevelWindows() = 0;
    // The window's title now; nothing when the window no longer exists.
    [[nodiscard]] virtual std::optional<QString> title(std::uint64_t window) = 0;
    // Makes the window the foreground window when it is not already, is shown, and has no
    // pop-up of its own in front of it. True when it asked the desktop to do so.
    [[nodiscard]] virtual bool bringToFront(std::uint64_t window) = 0;

    // The desktop's windows: X11 when a display can be opened, else a list that is always
    // empty.
    static std::unique_ptr<BrowserWindows> create();
};

} // namespace vn
