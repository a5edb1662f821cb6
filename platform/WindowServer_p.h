#pragma once

#include "platform/RuntimeFolder_p.h"
#include "platform/Window_p.h"

#include <QString>

#include <optional>
#include <vector>

namespace vn::detail {

// Where this process's peers publish their windows: <runtime>/windows/<pid>.sock.
QString windowSocketDirectory(QString *error = nullptr);

enum class PeerOp : std::uint8_t
{
    List = 1,
    Send = 2,
    Post = 3,
    Foreground = 4
};

struct PeerAnswer
{
    bool reached = false;   // the peer answered at all
    bool delivered = false; // the window existed and handled (or queued) the request
    LResult result = 0;
    std::vector<RemoteWindow> windows; // List only
};

// Asks one peer process. Blocks the calling thread for at most `timeout`.
PeerAnswer askPeer(const QString &endpoint, std::int64_t processId, PeerOp op,
                   std::uint64_t windowId, const WindowMessage &message, Milliseconds timeout);

// The published windows of every other process of the user; stale sockets are removed.
std::vector<RemoteWindow> listPeerWindows(Milliseconds timeout);

// Starts this process's server when the first published window registers and stops it when
// the last one goes.
void publishedWindowsChanged();

} // namespace vn::detail
