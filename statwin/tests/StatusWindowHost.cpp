/*
 * Loads the status-window library and a status-manager library with dlopen, then reaches their
 * functions by name. The constructor picks the manager's folder: a scripted variant under a
 * build-time folder, or the program folder for the real library. It exports that folder in
 * VN_SRM_DIR before the window library is opened. The scripted controls pack values into byte
 * strings for the manager's Script* functions, and the export wrappers call the window library's
 * entry points. Free helpers prepare the spooler, the single QApplication and a polling wait.
 */
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace vn::statwin::test {

StatusWindowHost::StatusWindowHost(const char *srmVariant)
{
    // With VN_BIN_DIR unset, both the real manager and the window library are looked for in the
    // current directory.
    const char *bin = std::getenv("VN_BIN_DIR");
    // For example, the default variant "scripted" gives VN_STATWIN_SRM_DIR + "/srm-scripted".
    const std::string srmDir = srmVariant ? std::string(VN_STATWIN_SRM_DIR) + "/srm-" + srmVariant
                                          : std::string(bin ? bin : ".");
    ::setenv("VN_SRM_DIR", srmDir.c_str(), 1);
    // A failed open leaves m_srm null, which loaded() reports. RTLD_LOCAL keeps its symbols out of
    // the global scope, so they are reached only through this handle.
    m_srm = ::dlopen((srmDir + "/libvnsrm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    m_scripted = srmVariant != nullptr;
    // VNSW_LIBRARY_NAME is a string literal, joined to "/" by literal concatenation.
    const std::string library = std::string(bin ? bin : ".") + "/" VNSW_LIBRARY_NAME;
    // Opened after VN_SRM_DIR is set, so the window library finds the manager chosen above.
    m_library = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Only a scripted variant that actually loaded is reset, so each scripted host starts from the
    // script's reset state.
    if (m_srm && m_scripted)
        reset();
}

// Neither handle is closed. Only the variable is cleared, so the next host sets its own folder.
StatusWindowHost::~StatusWindowHost()
{
    // The library keeps threads and windows of the process; it stays loaded like the real one.
    ::unsetenv("VN_SRM_DIR");
}

void *StatusWindowHost::symbol(void *library, const char *name)
{
    // A null handle from a failed dlopen yields nullptr instead of a dlsym call on it.
    return library ? ::dlsym(library, name) : nullptr;
}

void StatusWindowHost::reset()
{
    control<void (*)()>("ScriptReset")();
}

void StatusWindowHost::setItem(const char *name, const std::string &bytes)
{
    control<void (*)(const char *, const void *, std::uint32_t)>("ScriptSetItem")(
        name, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void StatusWindowHost::setWord(const char *name, std::uint32_t value)
{
    // The four bytes of `value`, in the host's byte order, become the item.
    setItem(name, std::string(reinterpret_cast<const char *>(&value), 4));
}

void StatusWindowHost::setStatusWords(std::uint32_t w1, std::uint32_t w2, std::uint32_t w3,
                                      std::uint32_t w4, std::uint32_t w5, std::uint32_t w6)
{
    // Six words, 24 bytes, go under "CurrentStatus". Callers passing four words get zeros for w5
    // and w6.
    const std::uint32_t words[6] = {w1, w2, w3, w4, w5, w6};
    setItem("CurrentStatus", std::string(reinterpret_cast<const char *>(words), sizeof words));
}

void StatusWindowHost::setPort(const QString &portName)
{
    // The item is 516 bytes. The first 4 stay zero, and the name is copied as UTF-16 from offset
    // 4, capped at 510 bytes so the last two bytes stay zero. For example, "USB001" fills offsets
    // 4 to 15.
    std::string bytes(516, '\0');
    std::memcpy(bytes.data() + 4, portName.utf16(),
                std::min<std::size_t>(static_cast<std::size_t>(portName.size()) * 2, 510));
    setItem("Port", bytes);
}

void StatusWindowHost::setReadyPrinter()
{
    // Tests that need another port call setPort again after this, as the links tests do.
    setPort(QStringLiteral("IP_192.168.0.20"));
    setWord("PrinterExtStatus", 0x7);
    setWord("UserAuthority", 1);
    setWord("DualLM", 0);
    setStatusWords(0, 0, 0x1, 0);
}

bool StatusWindowHost::notify(const char *name)
{
    // A nonzero result from ScriptNotify counts as delivered.
    return control<int (*)(const char *)>("ScriptNotify")(name) != 0;
}

int StatusWindowHost::refreshes(std::string *items, int *released)
{
    // The buffer is zeroed, so `items` gets the text up to the first NUL. Both outputs are
    // optional.
    char buffer[512] = {};
    int freed = 0;
    const int count = control<int (*)(char *, std::uint32_t, int *)>("ScriptRefreshes")(
        buffer, sizeof buffer, &freed);
    if (items)
        *items = buffer;
    if (released)
        *released = freed;
    return count;
}

int StatusWindowHost::completeRefreshes()
{
    return control<int (*)()>("ScriptCompleteRefreshes")();
}

std::int32_t StatusWindowHost::initialize(const char *printer, VnswWindowPair *pair,
                                          VNSW_HWND *main,
                                          const VnswAcceleratorTable **accelerators,
                                          std::uint32_t *error, std::int32_t enable)
{
    // The wrapper's parameter order differs from the export's, which takes the printer, 0, enable,
    // main, pair, accelerators, error.
    return exported<decltype(&InitializeStatusWindowEx)>("InitializeStatusWindowEx")(
        printer, 0, enable, main, pair, accelerators, error);
}

std::int32_t StatusWindowHost::display(VNSW_HWND window, int how)
{
    return exported<decltype(&DisplayStatusWindow)>("DisplayStatusWindow")(window, how);
}

std::int32_t StatusWindowHost::close(VNSW_HWND window, int byUser)
{
    return exported<decltype(&CloseStatusWindow)>("CloseStatusWindow")(window, byUser);
}

std::int32_t StatusWindowHost::destroy(VNSW_HWND window)
{
    return exported<decltype(&DestroyStatusWindow)>("DestroyStatusWindow")(window);
}

std::int64_t StatusWindowHost::mainWndProc(VNSW_HWND window, std::uint32_t message,
                                           std::uint64_t wParam)
{
    // The export's fourth argument is always passed as 0.
    return exported<decltype(&MainWndProc)>("MainWndProc")(window, message, wParam, 0);
}

void useTestSpooler()
{
    // Falls back to the system temporary folder when VN_TEST_SANDBOX is unset.
    const QString sandbox = qEnvironmentVariable("VN_TEST_SANDBOX", QDir::tempPath());
    ::setenv("VN_SPOOLER", "local", 1);
    ::setenv("VN_SPOOLER_DB",
             QFile::encodeName(sandbox + QStringLiteral("/statwin-spooler.json")).constData(), 1);
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static, because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "vnstatwin_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // `done` is checked before the deadline, so a condition that is already true returns true at
    // once. A timeout of 0 still checks once. Each round handles events for up to 20 ms and then
    // sleeps 5 ms.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace vn::statwin::test
