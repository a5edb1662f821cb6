#pragma once

#include "platform/Window.h"

namespace vn {

// Window messages of the Tool Box. The numbers are part of the main window's interface towards
// other programs and instances; never renumber them.
inline constexpr MessageId WM_TB_OPEN_QUEUE = 1126;    // reopen the printer queue
inline constexpr MessageId WM_TB_PRINTER_GONE = 1127;  // the printer queue was removed
inline constexpr MessageId WM_TB_STATUS_NOTIFY = 1125; // a status refresh request finished
inline constexpr MessageId WM_TB_STATUS_READ = 1224;
inline constexpr MessageId WM_TB_PRINTER_RENAMED = 1225; // the monitor reports a new name
inline constexpr MessageId WM_TB_PORT_CHANGED = 1226;
inline constexpr MessageId WM_TB_STATUS_IGNORED = 1227;
inline constexpr MessageId WM_TB_BIN_CONFIG = 1228;
inline constexpr MessageId WM_TB_PJL_RESULT = 1324;
inline constexpr MessageId WM_TB_PJL_QUERY = 1325;
inline constexpr MessageId WM_TB_PROGRESS_INIT = 1326;
inline constexpr MessageId WM_TB_PROGRESS_STEP = 1327;
inline constexpr MessageId WM_TB_PROGRESS_END = 1328;
inline constexpr MessageId WM_TB_FORWARD_TO_PAGE = 1329; // wParam: message for the page on show
inline constexpr MessageId WM_TB_SCROLL_TO_FOCUS = 1330;
inline constexpr MessageId WM_TB_REQUERY = 1332;
inline constexpr MessageId WM_TB_STATUS_REFRESH = 1333;
inline constexpr MessageId WM_TB_STATUS_LINE = 1424;
inline constexpr MessageId WM_TB_PJL_DONE = 1425;
inline constexpr MessageId WM_TB_INSTANCE_QUERY = 1524; // second instance: show tab/function
inline constexpr MessageId WM_TB_INSTANCE_NAME = 1525;  // second instance: which printer?
inline constexpr MessageId WM_TB_SELECT_PRINTER = 1624; // selection dialog: take the row
inline constexpr MessageId WM_TB_PAGE_HIDE = 1625;
inline constexpr MessageId WM_TB_PAGE_SHOW = 1626;

// Window class of the main window, looked for by a second instance.
inline constexpr const char16_t *kToolBoxWindowClass = u"VNToolBoxWndClass";

} // namespace vn
