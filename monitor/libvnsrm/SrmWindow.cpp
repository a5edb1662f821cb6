/*
 * Converts between a WindowHandle and the process and id pair the library posts to. A local window
 * slot or a remote window yields its process and id, and any other handle yields {0, 0}. The
 * reverse direction builds a remote handle aimed at the process's socket in the window socket
 * directory.
 */
#include "monitor/libvnsrm/SrmWindow.h"

#include "platform/WindowServer_p.h"
#include "platform/Window_p.h"

namespace vn {

VnsrmWindow srmWindowOf(const WindowHandle &window)
{
    VnsrmWindow named{0, 0};
    if (const detail::WindowSlot *slot = WindowAccess::slotOf(window)) {
        named.processId = window.processId();
        named.windowId = slot->id;
    } else if (const detail::RemoteWindow *remote = WindowAccess::remoteOf(window)) {
        named.processId = remote->processId;
        named.windowId = remote->id;
    }
    return named;
}

WindowHandle windowFromSrm(const VnsrmWindow &window)
{
    // An unset pair or no window socket directory gives an empty handle; otherwise the endpoint is
    // "<folder>/<processId>.sock".
    if (window.processId <= 0 || window.windowId == 0)
        return {};
    const QString folder = detail::windowSocketDirectory();
    if (folder.isEmpty())
        return {};
    detail::RemoteWindow remote;
    remote.endpoint = QStringLiteral("%1/%2.sock").arg(folder).arg(window.processId);
    remote.processId = window.processId;
    remote.id = window.windowId;
    return WindowAccess::remote(std::move(remote));
}

} // namespace vn
