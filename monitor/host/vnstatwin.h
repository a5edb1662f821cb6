/*
 * libvnstatwin: the Printer Status Window library. The status monitor loads it by name, once per
 * monitored printer, and drives it from its user-interface thread: the library's windows are Qt
 * widgets of the host's QApplication, so the host only runs its event loop and hands key presses
 * to the accelerator table below.
 *
 * Return codes of the exports: 0 success; InitializeStatusWindowEx 1 (disabled, no printer name,
 * a window could not be made, the status-manager library did not load), 2 to 11 (the first
 * missing export of the status-manager library, in the order OpenManagerExW, CloseManager,
 * GetPrinterStatusW, SetPrinterStatusDirectW, SetReqPrinterStatusMsgW, ResSetPrinterStatus,
 * UpdatePrinterStatusW, SetNotificationMsgW, SetNotificationMsgExW, KillNotificationMsg), 16
 * (the manager could not be opened); the others 1 for a null window.
 */
#ifndef VNSTATWIN_H
#define VNSTATWIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t VNSW_WCHAR;
#else
typedef uint_least16_t VNSW_WCHAR;
#endif

#if defined(__GNUC__)
#define VNSW_API __attribute__((visibility("default")))
#else
#define VNSW_API
#endif

#define VNSW_LIBRARY_NAME "libvnstatwin.so"

/* A window of the library (a QWidget inside). Valid until DestroyStatusWindow. */
typedef struct VnswWindowObject *VNSW_HWND;

/* InitializeStatusWindowEx fills this pair: the main window and the toner alert dialog. */
typedef struct VnswWindowPair
{
    VNSW_HWND mainWindow;
    VNSW_HWND tonerAlert;
} VnswWindowPair;

/* Accelerators: a key (Qt::Key value) with its modifiers (Qt::KeyboardModifiers bits) gives a
 * command, which the host delivers as WM_COMMAND (VNSW_WM_COMMAND, wParam = command) through
 * MainWndProc. */
typedef struct VnswAccelerator
{
    uint32_t key;
    uint32_t modifiers;
    uint32_t command;
} VnswAccelerator;

typedef struct VnswAcceleratorTable
{
    uint32_t id;
    uint32_t count;
    const VnswAccelerator *entries;
} VnswAcceleratorTable;

#define VNSW_WM_COMMAND 0x0111u

/* One error code of a status code's detail list (40 bytes): "ddd-ddd", its message and recovery
 * text ids (recovery 1000: none). A list ends with a row whose code is empty; that row's ids
 * stand for codes not in the list. */
typedef struct VnswErrorDetail
{
    VNSW_WCHAR code[16];
    uint32_t messageId;
    uint32_t recoveryId;
} VnswErrorDetail;

/* One overlay of the status picture (28 bytes): bitmap `bitmapId` drawn over the printer at
 * (x, y) of the printer drawing, when one of its configuration triples (tray, feeder, option)
 * matches the printer; up to five triples, ended by a zero triple. */
typedef struct VnswPictureOverlay
{
    uint16_t bitmapId;
    uint16_t reserved;
    int32_t x;
    int32_t y;
    uint8_t triples[16];
} VnswPictureOverlay;

/* One row of the status code table (56 bytes; the layout is part of the interface). */
typedef struct VnswStatusCodeEntry
{
    uint16_t code; /* equal to the row number */
    uint16_t reserved0;
    uint32_t mask; /* tested against word `word` of "CurrentStatus" */
    uint16_t word; /* 1 to 6; 0 in row 0 */
    uint16_t reserved1;
    uint32_t hasDetails; /* 1: `details` holds the list */
    uint16_t messageId;  /* without a list */
    uint16_t reserved2[3];
    const VnswErrorDetail *details;
    uint16_t severity; /* 0 error, 1 warning, 2 information, 3 normal */
    uint16_t overlayCount;
    uint32_t reserved3;
    const void *overlays; /* VnswPictureOverlay list of `overlayCount` rows, or null */
    uint64_t reserved4;
} VnswStatusCodeEntry;

VNSW_API int32_t InitializeStatusWindowEx(const char *printerName, uint32_t reserved,
                                          int32_t enable, VNSW_HWND *mainWindow,
                                          VnswWindowPair *windows,
                                          const VnswAcceleratorTable **accelerators,
                                          uint32_t *error);
/* how: 0 the library's own pop-up logic, 1 and 2 asked for by the user. */
VNSW_API int32_t DisplayStatusWindow(VNSW_HWND window, int32_t how);
VNSW_API int32_t CloseStatusWindow(VNSW_HWND window, int32_t byUser);
VNSW_API int32_t DestroyStatusWindow(VNSW_HWND window);
/* Stores the module handle, the table, its row count (38) and 0. */
VNSW_API int32_t GetPSWStatusTable(void **module, const VnswStatusCodeEntry **table,
                                   uint32_t *count, uint32_t *reserved);

/* The message maps of the library's windows and dialogs: each handles one message for `window`
 * (synchronously, on the window's thread) and returns its answer. */
typedef int64_t (*VNSW_WNDPROC)(VNSW_HWND window, uint32_t message, uint64_t wParam,
                                int64_t lParam);
VNSW_API int64_t MainWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t StsBmpWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t LogoBmpWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam,
                                int64_t lParam);
VNSW_API int64_t LinkBtnWndProc(VNSW_HWND window, uint32_t message, uint64_t wParam,
                                int64_t lParam);
VNSW_API int64_t BaseDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t StsDlgProc01(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t StsDlgProc02(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t StsDlgProc03(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t StsDlgProc04(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t CsmDlgProc01(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t BtnDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam, int64_t lParam);
VNSW_API int64_t TonerAlertDlgProc(VNSW_HWND window, uint32_t message, uint64_t wParam,
                                   int64_t lParam);

#ifdef __cplusplus
}
static_assert(sizeof(VnswErrorDetail) == 40);
static_assert(sizeof(VnswStatusCodeEntry) == 56);
static_assert(sizeof(VnswPictureOverlay) == 28);
static_assert(offsetof(VnswPictureOverlay, x) == 4);
static_assert(offsetof(VnswPictureOverlay, triples) == 12);
static_assert(offsetof(VnswStatusCodeEntry, mask) == 4);
static_assert(offsetof(VnswStatusCodeEntry, word) == 8);
static_assert(offsetof(VnswStatusCodeEntry, hasDetails) == 12);
static_assert(offsetof(VnswStatusCodeEntry, messageId) == 16);
static_assert(offsetof(VnswStatusCodeEntry, details) == 24);
static_assert(offsetof(VnswStatusCodeEntry, severity) == 32);
static_assert(offsetof(VnswStatusCodeEntry, overlayCount) == 34);
static_assert(offsetof(VnswStatusCodeEntry, overlays) == 40);
static_assert(offsetof(VnswStatusCodeEntry, reserved4) == 48);
#endif

#endif /* VNSTATWIN_H */
