// A stand-in status-manager library for the link's tests: answers every call with fixed codes and
// counts what it was asked. Built twice: complete, and without UpdatePrinterStatusW.

#include "monitor/libvnsrm/vnsrm.h"

#include <cstring>

namespace {
// The counters are static data of this library, so each loaded copy keeps its own. The link test
// reads them through the exported Stub functions via dlsym on that copy.
int g_opened = 0;
int g_closed = 0;
// Stays -1 until the first successful open.
int g_lastMode = -1;
} // namespace

extern "C" {

// Exported with C names so that a test can find them with dlsym.
VNSRM_API int StubOpenCount()
{
    return g_opened;
}
VNSRM_API int StubCloseCount()
{
    return g_closed;
}
VNSRM_API int StubLastMode()
{
    return g_lastMode;
}

// Refuses a null or empty name without counting it. Otherwise it counts the open, keeps the mode
// and hands out the same non-null handle every time.
int32_t OpenManagerExW(const VNSRM_WCHAR *printerName, uint32_t, uint32_t mode, VNSRM_HANDLE *h)
{
    if (!printerName || !*printerName)
        return VNSRM_FAILURE;
    ++g_opened;
    g_lastMode = static_cast<int>(mode);
    *h = reinterpret_cast<VNSRM_HANDLE>(static_cast<uintptr_t>(0x51));
    return VNSRM_OK;
}
// Opens through the Ex form in VNSRM_MODE_STATUS_WINDOW, so StubLastMode reports that mode for
// this form too.
int32_t OpenManagerW(const VNSRM_WCHAR *printerName, VNSRM_HANDLE *h)
{
    return OpenManagerExW(printerName, 0, VNSRM_MODE_STATUS_WINDOW, h);
}
// Counts every close, whatever the handle, so a test can see that reopening closed the old
// manager.
int32_t CloseManager(VNSRM_HANDLE)
{
    ++g_closed;
    return VNSRM_OK;
}
// Too small whatever the buffer: the link still answers 0 and the caller reads the size.
int32_t GetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, void *, uint32_t, uint32_t *outSize)
{
    if (outSize)
        *outSize = 24;
    return VNSRM_BUFFER_TOO_SMALL;
}
// Reports 7 where the wide form reports 24, so a test can see which entry point was reached.
int32_t GetPrinterStatusA(VNSRM_HANDLE, const char *, void *, uint32_t, uint32_t *outSize)
{
    if (outSize)
        *outSize = 7;
    return VNSRM_BUFFER_TOO_SMALL;
}
// The direct reads answer VNSRM_NO_ANSWER and leave the size untouched.
int32_t GetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *, void *, uint32_t, uint32_t *)
{
    return VNSRM_NO_ANSWER;
}
int32_t GetPrinterStatusDirectA(VNSRM_HANDLE, const char *, void *, uint32_t, uint32_t *)
{
    return VNSRM_NO_ANSWER;
}
int32_t SetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, const void *, uint32_t)
{
    return VNSRM_OK;
}
int32_t SetPrinterStatusA(VNSRM_HANDLE, const char *, const void *, uint32_t)
{
    return VNSRM_OK;
}
// The two direct writes answer the two busy codes: VNSRM_BUSY for the wide form and
// VNSRM_BUSY_PRINTING for the narrow one. This lets a test check that the link passes each code
// through.
int32_t SetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *, const void *, uint32_t)
{
    return VNSRM_BUSY;
}
int32_t SetPrinterStatusDirectA(VNSRM_HANDLE, const char *, const void *, uint32_t)
{
    return VNSRM_BUSY_PRINTING;
}
// Request ids are fixed: 9 for event requests, 10 for message requests, and 3 and 4 for the two
// notification calls.
int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                  const VNSRM_WCHAR *, uint32_t *id)
{
    *id = 9;
    return VNSRM_OK;
}
int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE, const char *, const char *, uint32_t, const char *,
                                  uint32_t *id)
{
    *id = 9;
    return VNSRM_OK;
}
int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                const VnsrmWindow *, uint32_t, uint32_t *id)
{
    *id = 10;
    return VNSRM_OK;
}
// Reports a result of 0 for any request id.
int32_t ResSetPrinterStatus(VNSRM_HANDLE, uint32_t, int32_t *out)
{
    *out = 0;
    return VNSRM_OK;
}
#ifndef VN_STUB_INCOMPLETE
int32_t UpdatePrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, uint32_t)
{
    return VNSRM_OK;
}
#endif
int32_t SetNotificationMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VnsrmWindow *, uint32_t,
                            uint32_t *id)
{
    *id = 3;
    return VNSRM_OK;
}
int32_t SetNotificationMsgExW(VNSRM_HANDLE, uint32_t, const VNSRM_WCHAR *, const VnsrmWindow *,
                              const uint32_t *, uint32_t *id)
{
    *id = 4;
    return VNSRM_OK;
}
int32_t KillNotificationMsg(VNSRM_HANDLE, uint32_t)
{
    return VNSRM_OK;
}
int32_t RegSetValueHKLM(const char *, const char *, uint32_t, const void *, uint32_t)
{
    return VNSRM_OK;
}
// Needs 5 characters, the four of "stub" plus the terminator. A null or shorter buffer gets
// VNSRM_BUFFER_TOO_SMALL, with the need still set.
int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *needed)
{
    static const char16_t text[] = u"stub";
    *needed = 5;
    if (!buffer || chars < 5)
        return VNSRM_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text, sizeof text);
    return VNSRM_OK;
}

} // extern "C"
