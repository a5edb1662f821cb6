/*
 * Finds and vets the per-user runtime folder, then opens and checks client connections to the
 * monitor's Unix socket. runtimeDirectory picks the folder from the environment, creates it when
 * missing, and refuses it unless it is a real folder owned by the effective user that others
 * cannot write into. monitorSocketPath builds on it. connectUnixSocket, peerIsSameUser and sendAll
 * work on raw descriptors, and each failing call reports its reason through an optional error
 * string.
 */
#include "monitor/common/LocalSocket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vn::monitor {
namespace {

// Every error parameter in this file may be null, and the message is then dropped.
void setError(std::string *error, std::string message)
{
    if (error)
        *error = std::move(message);
}

bool makeFolders(const std::string &path)
{
    // The parents as ordinary folders; the last one private.
    std::size_t pos = 1;
    while ((pos = path.find('/', pos)) != std::string::npos) {
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        ++pos;
    }
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string errnoText(int error)
{
    return std::strerror(error);
}

std::string runtimeDirectory(std::string *error)
{
    std::string folder;
    if (const char *own = std::getenv("VN_RUNTIME_DIR"); own && *own)
        folder = own;
    else if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/')
        folder = std::string(xdg) + "/varnel";
    else
        folder = "/tmp/varnel-" + std::to_string(::geteuid());
    // Trailing slashes are dropped so the checks and the socket path see one spelling, while "/"
    // alone is kept. Only VN_RUNTIME_DIR can be relative, and it is then resolved against the
    // working folder.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || folder.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            setError(error, "cannot resolve the runtime folder " + folder);
            return {};
        }
        folder = std::string(cwd) + "/" + folder;
    }

    struct stat st;
    // lstat does not follow a symlink, so a link standing where the folder should be fails the
    // folder test below. Only a missing folder is created.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || !makeFolders(folder) || ::lstat(folder.c_str(), &st) != 0) {
            setError(error, "cannot create the runtime folder " + folder + ": " + errnoText(errno));
            return {};
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        setError(error, "the runtime folder " + folder + " is not a folder");
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, "the runtime folder " + folder + " belongs to another user");
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        setError(error, "others may write into the runtime folder " + folder);
        return {};
    }
    return folder;
}

std::string monitorSocketPath(std::string *error)
{
    const std::string folder = runtimeDirectory(error);
    return folder.empty() ? std::string() : folder + "/vnstatmon.sock";
}

bool peerIsSameUser(int fd, pid_t *pid, std::string *error)
{
    struct ucred credentials
    {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        setError(error, "cannot read the peer's credentials: " + errnoText(errno));
        return false;
    }
    if (credentials.uid != ::geteuid()) {
        setError(error, "the peer runs as user " + std::to_string(credentials.uid));
        return false;
    }
    if (pid)
        *pid = credentials.pid;
    return true;
}

FileDescriptor connectUnixSocket(const std::string &path, bool *absent, std::string *error)
{
    if (absent)
        *absent = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, which the memcpy copies along with the path.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        setError(error, "socket path too long: " + path);
        return {};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        setError(error, "socket: " + errnoText(errno));
        return {};
    }
    int result = 0;
    do {
        result =
            ::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved first because building the error text calls other functions.
        const int why = errno;
        if (absent)
            *absent = why == ENOENT || why == ECONNREFUSED;
        setError(error, "cannot connect to " + path + ": " + errnoText(why));
        return {};
    }
    return socket;
}

bool sendAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. After a partial
        // send the pointer moves on and the rest is sent.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace vn::monitor
