/*
 * libvnsrm: the status-manager library. Programs load it by name at run time and reach the
 * resident status monitor (vnstatmon) through it: the status items of a printer, refresh
 * requests, change notifications, and the printer channel for relay sessions. The library talks
 * to the monitor over the user's own socket and starts the monitor when none answers.
 *
 * Return codes of every call:
 *    0  VNSRM_OK                done
 *    1  VNSRM_NO_ANSWER         nothing yet ("TBValue" without an answer; "GetResponse" that
 *                               found nothing new)
 *   -1  VNSRM_FAILURE           failed (GetLastManagerErrorW tells why)
 *   -2  VNSRM_LINK_LOST         the connection to the status monitor broke while the caller's
 *                               relay session was open or a channel call waited for its reply:
 *                               the session is gone with it (not busy: trying again cannot
 *                               finish it). Calls on the channel answer this until the caller
 *                               starts or ends a session.
 *  -19  VNSRM_BUSY_PRINTING     busy: a print job holds the printer's channel; try again
 *  -36  VNSRM_BUFFER_TOO_SMALL  the buffer is too small; *outSize holds the size needed
 *  -38  VNSRM_BUSY              busy: a relay session or a poll holds the channel; try again
 *
 * Texts: VNSRM_WCHAR strings are UTF-16 and zero-terminated; char strings are in the system's
 * ANSI code page (VN_CODEPAGE, default windows-1252).
 *
 * Windows: notifications and refresh completions are posted as window messages to a top-level
 * (published) window of the platform layer, named by its process and window id (VnsrmWindow;
 * C++ callers build it with vn::srmWindowOf, monitor/libvnsrm/SrmWindow.h). A posted message
 * carries wParam = the notification or request id and lParam = the index of the item that
 * changed (0 for refresh completions).
 *
 * Events: refresh requests signal a named event of the platform layer (vn::NamedEvent) that the
 * caller created, given by its name.
 *
 * Thread safety: every call may come from any thread; calls on one handle are serialized.
 */
#ifndef VNSRM_H
#define VNSRM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t VNSRM_WCHAR;
#else
typedef uint_least16_t VNSRM_WCHAR;
#endif

#if defined(__GNUC__)
#define VNSRM_API __attribute__((visibility("default")))
#else
#define VNSRM_API
#endif

#define VNSRM_OK 0
#define VNSRM_NO_ANSWER 1
#define VNSRM_FAILURE (-1)
#define VNSRM_LINK_LOST (-2)
#define VNSRM_BUSY_PRINTING (-19)
#define VNSRM_BUFFER_TOO_SMALL (-36)
#define VNSRM_BUSY (-38)

/* Open modes. Every mode reads items, refreshes and subscribes; only a mode with
 * VNSRM_MODE_CHANNEL may use the printer's channel (relay sessions, "TBValue2"). */
#define VNSRM_MODE_STATUS_WINDOW 3u
#define VNSRM_MODE_CHANNEL 8u
#define VNSRM_MODE_TOOL_BOX 8u

/* Keys of SetPrinterStatusDirect*. Start and End take the number 1 in place of the data pointer
 * and the size 4; the pointer is never read. "ToolBoxUstatusRead" takes a PJL job, or the text
 * "GetResponse" (without terminator), which moves the answer received so far into "TBValue":
 * 0 when there is one, 1 when nothing new came (or the printer has not finished answering the
 * last job). "TBValue2" sends a job outside a session (on the caller's own session when it has
 * one). */
#define VNSRM_KEY_START_MC "ToolBoxUstatusStart_MC"
#define VNSRM_KEY_START_SEND "ToolBoxUstatusStart_Send"
#define VNSRM_KEY_READ "ToolBoxUstatusRead"
#define VNSRM_KEY_END "ToolBoxUstatusEnd"
#define VNSRM_KEY_JOB "TBValue2"
#define VNSRM_ITEM_ANSWER "TBValue"
#define VNSRM_REQUEST_REFRESH "RefreshStatus"

typedef struct VnsrmManager *VNSRM_HANDLE;

typedef struct VnsrmWindow
{
    int64_t processId; /* the process that owns the window */
    uint64_t windowId; /* the window's id in that process */
} VnsrmWindow;

/* 1. Opens a manager for the printer queue `printerName` (a monitored printer). `reserved` must
 * be 0. Fails when the printer is not monitored or no monitor can be reached or started. */
VNSRM_API int32_t OpenManagerExW(const VNSRM_WCHAR *printerName, uint32_t reserved, uint32_t mode,
                                 VNSRM_HANDLE *manager);
/* 2. OpenManagerExW with mode VNSRM_MODE_STATUS_WINDOW. */
VNSRM_API int32_t OpenManagerW(const VNSRM_WCHAR *printerName, VNSRM_HANDLE *manager);
/* 3. Ends the manager: its subscriptions stop, its relay session ends, pending refresh requests
 * are dropped. The handle is invalid afterwards (a stale handle fails with -1). */
VNSRM_API int32_t CloseManager(VNSRM_HANDLE manager);

/* 4-7. Reads the item `item` into `buffer` (`size` bytes). With a null buffer or a buffer too
 * small: -36 and *outSize = the size needed. Else 0 and *outSize = the bytes written. "TBValue"
 * is the caller's relay answer: 1 while there is none; the A form gives the printer's bytes, the
 * W form UTF-16, neither terminated (*outSize is the length). The Direct forms first poll the
 * printer for the items it reports (-38 while another client's session holds the channel). */
VNSRM_API int32_t GetPrinterStatusW(VNSRM_HANDLE manager, const VNSRM_WCHAR *item, void *buffer,
                                    uint32_t size, uint32_t *outSize);
VNSRM_API int32_t GetPrinterStatusA(VNSRM_HANDLE manager, const char *item, void *buffer,
                                    uint32_t size, uint32_t *outSize);
VNSRM_API int32_t GetPrinterStatusDirectW(VNSRM_HANDLE manager, const VNSRM_WCHAR *item,
                                          void *buffer, uint32_t size, uint32_t *outSize);
VNSRM_API int32_t GetPrinterStatusDirectA(VNSRM_HANDLE manager, const char *item, void *buffer,
                                          uint32_t size, uint32_t *outSize);

/* 8-9. Writes one of the items a client may set, 4 bytes each: "CompulsivePolling" (bit 0: poll
 * this printer every second; "LMStatus" bit 0 follows it), "UserAuthority", "DualLM". */
VNSRM_API int32_t SetPrinterStatusW(VNSRM_HANDLE manager, const VNSRM_WCHAR *item, const void *data,
                                    uint32_t size);
VNSRM_API int32_t SetPrinterStatusA(VNSRM_HANDLE manager, const char *item, const void *data,
                                    uint32_t size);

/* 10-11. The printer channel (keys above). The W form takes "ToolBoxUstatusRead" and "TBValue2"
 * data as UTF-16 text (converted to the ANSI code page); the A form passes the bytes as they
 * are. Busy: -38 (another session, a poll) or -19 (a print job). */
VNSRM_API int32_t SetPrinterStatusDirectW(VNSRM_HANDLE manager, const VNSRM_WCHAR *key,
                                          const void *data, uint32_t size);
VNSRM_API int32_t SetPrinterStatusDirectA(VNSRM_HANDLE manager, const char *key, const void *data,
                                          uint32_t size);

/* 12-13. Asks for a fresh poll ("RefreshStatus") of the items named in `items` (joined by ";",
 * `itemsBytes` long with its terminator). 0 and *requestId != 0: the event `eventName` is set
 * when the items are fresh. A refused request (the channel is held by a relay session, the
 * monitor cannot be reached) returns non-zero, or sets the event at once when the refusal comes
 * later. Release the request with ResSetPrinterStatus. */
VNSRM_API int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE manager, const VNSRM_WCHAR *request,
                                            const VNSRM_WCHAR *items, uint32_t itemsBytes,
                                            const VNSRM_WCHAR *eventName, uint32_t *requestId);
VNSRM_API int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE manager, const char *request,
                                            const char *items, uint32_t itemsBytes,
                                            const char *eventName, uint32_t *requestId);
/* 14. As above, but posts `message` to `window` when done (refused or fresh). */
VNSRM_API int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE manager, const VNSRM_WCHAR *request,
                                          const VNSRM_WCHAR *items, uint32_t itemsBytes,
                                          const VnsrmWindow *window, uint32_t message,
                                          uint32_t *requestId);
/* 15. Frees a refresh request. *outValue: 0 the refresh completed, 1 still running, else the
 * refusal's code (-38, -19, -1). */
VNSRM_API int32_t ResSetPrinterStatus(VNSRM_HANDLE manager, uint32_t requestId, int32_t *outValue);
/* 16. Asks for a poll soon, without any completion notice. */
VNSRM_API int32_t UpdatePrinterStatusW(VNSRM_HANDLE manager, const VNSRM_WCHAR *items,
                                       uint32_t itemsBytes);

/* 17-19. Change notifications: `message` (the Ex form: messages[i] for the i-th of `count` names
 * joined by ";") is posted to `window` once for every change of the item's value. The id stops
 * them with KillNotificationMsg. */
VNSRM_API int32_t SetNotificationMsgW(VNSRM_HANDLE manager, const VNSRM_WCHAR *item,
                                      const VnsrmWindow *window, uint32_t message,
                                      uint32_t *notificationId);
VNSRM_API int32_t SetNotificationMsgExW(VNSRM_HANDLE manager, uint32_t count,
                                        const VNSRM_WCHAR *items, const VnsrmWindow *window,
                                        const uint32_t *messages, uint32_t *notificationId);
VNSRM_API int32_t KillNotificationMsg(VNSRM_HANDLE manager, uint32_t notificationId);

/* 20. Writes a value under HKEY_LOCAL_MACHINE `key` (created when missing; only keys of the
 * "SOFTWARE\Varnel" branch). `type`: 1 REG_SZ (ANSI text, `size` with or without its
 * terminator), 3 REG_BINARY, 4 REG_DWORD (size 4). */
VNSRM_API int32_t RegSetValueHKLM(const char *key, const char *valueName, uint32_t type,
                                  const void *data, uint32_t size);

/* 22. "GetResponse" that waits: blocks for at most `timeoutMs` (clock time, as VN_TIME_SCALE
 * scales it; at most 10,000) until the printer's answer to the caller's last "ToolBoxUstatusRead"
 * job is in, and then moves it into "TBValue" as "GetResponse" does: 0 when "TBValue" holds an
 * answer, 1 when none came in time, -1 or -2 as "GetResponse" fails. The answer is in when the
 * printer echoed the job's end (every block the printer sent for it, whole), or when it stayed
 * silent past the monitor's reply time-out. A caller that finds this export missing asks with
 * "GetResponse" instead. */
VNSRM_API int32_t WaitForResponse(VNSRM_HANDLE manager, uint32_t timeoutMs);

/* 21. Why the last call of this thread failed (UTF-16, terminated). -36 with *neededChars when
 * `buffer` is too small; an empty text after a success. */
VNSRM_API int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *neededChars);

#ifdef __cplusplus
}
#endif

#endif /* VNSRM_H */
