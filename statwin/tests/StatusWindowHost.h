#pragma once

#include "monitor/host/vnstatwin.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vn::statwin::test {

// The tests' host: loads libvnstatwin.so by name from the build's program folder, as the status
// monitor does, and the scripted status-manager library the window will load (its variant named
// by folder: "scripted" or "noupdate"), whose Script* controls it binds.
class StatusWindowHost
{
public:
    // `srmVariant` nullptr: the real libvnsrm.so of the build, talking to a real monitor.
    explicit StatusWindowHost(const char *srmVariant = "scripted");
    ~StatusWindowHost();

    bool loaded() const { return m_library && m_srm; }
    template<typename F>
    F exported(const char *name) const
    {
        return reinterpret_cast<F>(symbol(m_library, name));
    }
    template<typename F>
    F control(const char *name) const
    {
        return reinterpret_cast<F>(symbol(m_srm, name));
    }

    // The scripted library's controls.
    void reset();
    void setItem(const char *name, const std::string &bytes);
    void setWord(const char *name, std::uint32_t value);
    void setStatusWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4,
                        std::uint32_t w5 = 0, std::uint32_t w6 = 0);
    void setPort(const QString &portName);
    // A printer whose status is complete, on a TCP/IP port, ready.
    void setReadyPrinter();
    bool notify(const char *name);
    int refreshes(std::string *items = nullptr, int *released = nullptr);
    int completeRefreshes();

    // The exports.
    std::int32_t initialize(const char *printer, VnswWindowPair *pair, VNSW_HWND *main = nullptr,
                            const VnswAcceleratorTable **accelerators = nullptr,
                            std::uint32_t *error = nullptr, std::int32_t enable = 1);
    std::int32_t display(VNSW_HWND window, int how);
    std::int32_t close(VNSW_HWND window, int byUser);
    std::int32_t destroy(VNSW_HWND window);
    std::int64_t mainWndProc(VNSW_HWND window, std::uint32_t message, std::uint64_t wParam);

private:
    static void *symbol(void *library, const char *name);
    void *m_library = nullptr;
    void *m_srm = nullptr;
    bool m_scripted = true;
};

// Points this process at a local spooler database in the test's sandbox (before the library
// first asks the spooler).
void useTestSpooler();

// The process's QApplication, made once and never destroyed: Qt's teardown at exit crashes.
void ensureApplication();

// Runs the event loop until `done` or `timeoutMs` passed (window messages cross a socket).
bool waitFor(const std::function<bool()> &done, int timeoutMs = 3000);

} // namespace vn::statwin::test
