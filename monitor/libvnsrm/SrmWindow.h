#pragma once

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Window.h"

namespace vn {

// The status-manager library posts to windows across its own copy of the platform layer, so it
// names a window by process and id rather than by a WindowHandle. The window must be a
// top-level (published) window: registered with a class name.
VnsrmWindow srmWindowOf(const WindowHandle &window);
// The handle the library posts to: the window reached through its process's window socket.
WindowHandle windowFromSrm(const VnsrmWindow &window);

} // namespace vn
