#pragma once

#include "platform/Window.h"

class QWidget;

namespace vn::gui {

// The widget side of the window messages: raising a window on request of another process, and
// the key filter that tells a window about key presses inside it.

// The top-level window owned by `window` that was active last and is still shown (a dialog, a
// message box): the modal one when there is one, else `window` itself.
QWidget *lastActivePopup(QWidget *window);

// Restores `window` when minimized and brings its last active pop-up (or the window itself) to
// the foreground. False when `window` is not shown.
[[nodiscard]] bool bringToForeground(QWidget *window);

// Makes bringToForeground the process's ForegroundHandler, so that setForegroundWindow() from
// this or another process raises widgets. Call it once the QApplication exists.
void installForegroundHandler();

// Posts `message` with `wParam` to `target` for every key press (plain or with Alt; the Alt key
// itself does not count) that goes to `window` or any widget inside it, once per key press.
// Lives as long as `window`.
void installKeyMessageFilter(QWidget *window, const WindowHandle &target, MessageId message,
                             WParam wParam);

} // namespace vn::gui
