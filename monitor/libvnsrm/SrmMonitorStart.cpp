// Starting vnstatmon when no monitor answers.

#include "monitor/common/LocalSocket.h"
#include "monitor/libvnsrm/SrmClient_p.h"
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vn::srm {

using namespace vn::monitor;

namespace {

// Where vnstatmon lives: beside this library, in VN_BIN_DIR, or on the PATH.
std::string findMonitorProgram()
{
    // A candidate counts only when it is non-empty and the caller may execute it.
    const auto executable = [](const std::string &path) {
        return !path.empty() && ::access(path.c_str(), X_OK) == 0;
    };
    Dl_info info{};
    // Looks beside this library's own file: /a/b/libvnsrm.so gives /a/b/vnstatmon.
    if (::dladdr(reinterpret_cast<void *>(&OpenManagerExW), &info) && info.dli_fname) {
        std::string own = info.dli_fname;
        const auto slash = own.rfind('/');
        if (slash != std::string::npos) {
            const std::string candidate = own.substr(0, slash) + "/vnstatmon";
            if (executable(candidate))
                return candidate;
        }
    }
    if (const char *bin = std::getenv("VN_BIN_DIR"); bin && *bin) {
        const std::string candidate = std::string(bin) + "/vnstatmon";
        if (executable(candidate))
            return candidate;
    }
    if (const char *path = std::getenv("PATH")) {
        std::string list = path;
        std::size_t start = 0;
        // The <= also visits the entry after the last colon; empty entries are skipped by end >
        // start and relative ones by the leading-slash check, so "/usr/bin::bin" tries only
        // /usr/bin/vnstatmon.
        while (start <= list.size()) {
            std::size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start) {
                const std::string candidate = list.substr(start, end - start) + "/vnstatmon";
                if (candidate.front() == '/' && executable(candidate))
                    return candidate;
            }
            start = end + 1;
        }
    }
    return {};
}

} // namespace

// Starts the monitor detached from this process (its own session; standard input and output
// on /dev/null, errors appended to <runtime>/vnstatmon.log). An argument list, never a shell.
bool startMonitor(std::string *error)
{
    const std::string program = findMonitorProgram();
    if (program.empty()) {
        *error = "no status monitor answers and vnstatmon cannot be found (beside libvnsrm, in "
                 "VN_BIN_DIR or on the PATH)";
        return false;
    }
    const std::string folder = runtimeDirectory(error);
    if (folder.empty())
        return false;
    const std::string log = folder + "/vnstatmon.log";
    // Both files are opened before the fork, so after it the child only duplicates descriptors,
    // execs or exits; O_CLOEXEC closes the originals at exec, leaving only the copies on 0, 1 and
    // 2.
    const FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const FileDescriptor logFile(
        ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    const int nullFd = null.get();
    const int logFd = logFile.get();
    char *const argv[] = {const_cast<char *>(program.c_str()), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        *error = "cannot start vnstatmon: " + errnoText(errno);
        return false;
    }
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        if (nullFd >= 0) {
            ::dup2(nullFd, 0);
            ::dup2(nullFd, 1);
        }
        ::dup2(logFd >= 0 ? logFd : nullFd, 2);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    // Reaps the first child, which exits right away, retrying when interrupted; true means only
    // that the fork succeeded, not that the monitor is running.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

} // namespace vn::srm
