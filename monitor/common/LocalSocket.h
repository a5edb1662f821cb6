#pragma once

// The per-user Unix socket of the status monitor and its checks.

#include "platform/FileDescriptor.h"

#include <string>
#include <sys/types.h>

namespace vn::monitor {

// The user's runtime folder, as the named objects use it: VN_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/varnel, else /tmp/varnel-<uid>. Created mode 0700 when missing; refused
// (empty, with `error`) when another user owns it or others may write into it.
std::string runtimeDirectory(std::string *error = nullptr);
// <runtime>/vnstatmon.sock; empty when the folder cannot be used.
std::string monitorSocketPath(std::string *error = nullptr);

// The peer of a connected Unix socket runs as this process's user. `pid` receives its process.
[[nodiscard]] bool peerIsSameUser(int fd, pid_t *pid = nullptr, std::string *error = nullptr);

// Connects to the Unix socket at `path` (blocking, close-on-exec). None with `error`; `absent`
// tells that nobody listens there (no socket file, or connection refused).
[[nodiscard]] FileDescriptor connectUnixSocket(const std::string &path, bool *absent,
                                               std::string *error);

// Writes all of `data` to a blocking socket without raising SIGPIPE.
[[nodiscard]] bool sendAll(int fd, const char *data, std::size_t size);

std::string errnoText(int error);

} // namespace vn::monitor
