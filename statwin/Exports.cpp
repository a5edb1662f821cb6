// The library's C interface (monitor/host/vnstatwin.h).

#include "monitor/host/vnstatwin.h"
#include "platform/AnsiText.h"
#include "platform/gui/WindowForeground.h"
#include "statwin/StatusCodeTable.h"
#include "statwin/StatusWindow.h"
#include "statwin/StatusWindowMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <dlfcn.h>

using namespace vn;
using namespace vn::statwin;

namespace {

// The error code handed back when no window pair is given.
constexpr std::uint32_t kErrorNoWindowPair = 2;

// The exported handle is the widget pointer itself, and widgetOf casts it back.
VNSW_HWND exported(QWidget *widget)
{
    return reinterpret_cast<VNSW_HWND>(widget);
}

QWidget *widgetOf(VNSW_HWND window)
{
    return reinterpret_cast<QWidget *>(window);
}

// The library's own folder becomes the current one, so that its files are found by name.
void enterLibraryFolder()
{
    Dl_info info{};
    // dladdr on one of this library's own functions gives the file it was loaded from. If the call
    // fails, the current folder stays as it was.
    if (::dladdr(reinterpret_cast<void *>(&InitializeStatusWindowEx), &info) && info.dli_fname)
        QDir::setCurrent(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath());
}

// Child windows hand their commands to the main window, as dialog procedures do.
std::int64_t childProcedure(VNSW_HWND window, std::uint32_t message, std::uint64_t wParam,
                            std::int64_t lParam)
{
    // A message other than WM_COMMAND, or a window with no owning status window, answers 0 without
    // being handled.
    StatusWindow *owner = ownerOf(window);
    if (!owner || message != statwin::WM_COMMAND)
        return 0;
    return owner->handleMessage({message, wParam, lParam, {}});
}

} // namespace

extern "C" {

VNSW_API int32_t InitializeStatusWindowEx(const char *printerName, uint32_t, int32_t enable,
                                          VNSW_HWND *mainWindow, VnswWindowPair *windows,
                                          const VnswAcceleratorTable **accelerators,
                                          uint32_t *error)
{
    // Checks run in this order: disabled answers 1; a null windows gives 0 with error set to
    // kErrorNoWindowPair; a null name answers 1. A failed creation returns its StartResult, and
    // success returns 0.
    if (enable == 0)
        return 1;
    if (!windows) {
        if (error)
            *error = kErrorNoWindowPair;
        return 0;
    }
    if (!printerName)
        return 1;
    gui::installForegroundHandler();
    StartResult result = StartResult::Failed;
    StatusWindow *window =
        StatusWindow::create(AnsiCodePage::system().toQString(printerName), result);
    if (!window)
        return static_cast<int32_t>(result);
    // Both handles are widget pointers cast to handles, which the message procedures below take
    // back.
    windows->mainWindow = exported(window);
    windows->tonerAlert = exported(window->tonerAlert());
    if (mainWindow)
        *mainWindow = exported(window);
    if (accelerators)
        *accelerators = &acceleratorTable();
    if (error)
        *error = 0;
    // The current folder changes only after a window was created, so a failed start leaves it
    // alone.
    enterLibraryFolder();
    // The created window is handed back hidden.
    window->hide();
    return 0;
}

VNSW_API int32_t DisplayStatusWindow(VNSW_HWND window, int32_t how)
{
    // This entry point and the two that follow answer 1 when the handle is not a status window.
    StatusWindow *status = statusWindowOf(window);
    if (!status)
        return 1;
    status->display(how);
    return 0;
}

VNSW_API int32_t CloseStatusWindow(VNSW_HWND window, int32_t byUser)
{
    StatusWindow *status = statusWindowOf(window);
    if (!status)
        return 1;
    // Only a byUser of exactly 1 counts as a close by the user; other non-zero values do not.
    status->closeWindow(byUser == 1);
    return 0;
}

VNSW_API int32_t DestroyStatusWindow(VNSW_HWND window)
{
    StatusWindow *status = statusWindowOf(window);
    if (!status)
        return 1;
    status->destroyWindow();
    // deleteLater frees the object once control returns to the event loop, after destroyWindow has
    // run.
    status->deleteLater();
    return 0;
}

VNSW_API int32_t GetPSWStatusTable(void **module, const VnswStatusCodeEntry **table,
                                   uint32_t *count, uint32_t *reserved)
{
    Dl_info info{};
    // module receives the base address this library was loaded at, or null when dladdr fails.
    // Every out pointer may be null and is then skipped.
    if (module)
        *module = ::dladdr(reinterpret_cast<void *>(&GetPSWStatusTable), &info) ? info.dli_fbase
                                                                                : nullptr;
    if (table)
        *table = statusCodeTable().data();
    if (count)
        *count = kStatusCodeCount;
    if (reserved)
        *reserved = 0;
    return 0;
}

VNSW_API int64_t MainWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    StatusWindow *status = statusWindowOf(window);
    // Forwards the message with an empty fourth field; an unknown handle answers 0.
    return status ? status->handleMessage({message, wParam, lParam, {}}) : 0;
}

// Each child procedure goes through childProcedure, which forwards only WM_COMMAND to the owner.
VNSW_API int64_t StsBmpWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t LogoBmpWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t LinkBtnWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t BaseDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t StsDlgProc01(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t StsDlgProc02(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t StsDlgProc03(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t StsDlgProc04(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t CsmDlgProc01(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t BtnDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    return childProcedure(window, message, wParam, lParam);
}
VNSW_API int64_t TonerAlertDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t)
{
    StatusWindow *owner = ownerOf(window);
    // Acts only for the owner's current toner-alert window.
    if (!owner || owner->tonerAlert() != widgetOf(window) || message != statwin::WM_COMMAND)
        return 0;
    // The low 16 bits of wParam carry the command id. Only close and cancel act, and every path
    // answers 0.
    const int command = static_cast<int>(wParam & 0xFFFF);
    if (command == kCmdClose || command == kCmdCancel)
        owner->closeTonerAlert();
    return 0;
}

} // extern "C"
