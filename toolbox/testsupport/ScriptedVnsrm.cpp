// A status-manager library whose answers the tests script: items to hand out, how refresh
// requests end, and a record of what it was asked. Loaded through StatusManagerLink like the
// real one; the tests reach its Script* controls with dlsym (StatusTestSupport.h).

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/NamedObjects.h"

#include <QString>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One refresh request: the id handed back (0 when none), the event to set, and whether it has been
// set.
struct Request
{
    std::uint32_t id = 0;
    std::u16string eventName;
    bool signalled = false;
};

// The single shared state behind every export, both controls and library calls; every access holds
// `mutex`.
struct Script
{
    std::mutex mutex;
    std::map<std::u16string, std::string> items;
    std::map<std::u16string, int> reads;
    // What OpenManagerExW returns; anything other than VNSRM_OK makes the open fail without
    // counting it.
    std::int32_t openResult = VNSRM_OK;
    std::u16string openedName;
    std::uint32_t openedMode = 0;
    int opens = 0;
    int closes = 0;
    // Refresh requests: 0 fresh at once, 1 refused (-38), 2 pending until ScriptCompleteRefreshes,
    // 3 accepted without an id, 4 refused later (event set, ResSet answers -38).
    int refreshMode = 0;
    std::vector<Request> requests;
    // Last id handed out; ScriptReset leaves it, so ids keep rising across resets.
    std::uint32_t nextRequest = 0;
    int released = 0;
    std::u16string lastRequest;
    std::u16string lastRefreshItems;
    std::uint32_t lastRefreshBytes = 0;
    std::u16string lastNotifyItems;
    std::uint32_t lastNotifyCount = 0;
    std::vector<std::uint32_t> lastNotifyMessages;
    VnsrmWindow lastNotifyWindow{};
    std::int32_t notifyResult = VNSRM_OK;
    int notifies = 0;
    int kills = 0;
};

// A function-local static, built on first use by whichever export runs first.
Script &script()
{
    static Script s;
    return s;
}

// The only handle this library hands out or accepts.
const VnsrmManager *kHandle = reinterpret_cast<VnsrmManager *>(std::uintptr_t(0x7B));

std::u16string text(const VNSRM_WCHAR *value)
{
    return value ? std::u16string(value) : std::u16string();
}

// Copies at most chars - 1 units and always ends with 0; for chars 4 and "abcdef" the buffer gets
// "abc". Two bytes are copied for each UTF-16 unit.
void copyOut(const std::u16string &value, VNSRM_WCHAR *buffer, std::uint32_t chars)
{
    if (!buffer || chars == 0)
        return;
    const std::size_t n = std::min<std::size_t>(value.size(), chars - 1);
    std::memcpy(buffer, value.data(), n * 2);
    buffer[n] = 0;
}

void signal(const std::u16string &eventName)
{
    vn::NamedEvent event;
    // An event that cannot be opened is skipped without error.
    if (event.open(QString::fromStdU16String(eventName)))
        event.set();
}

// Any other handle makes the calls below fail before they touch the script, so no counter moves.
bool valid(VNSRM_HANDLE handle)
{
    return handle == kHandle;
}

} // namespace

extern "C" {

// ---- Controls -------------------------------------------------------------------------------

VNSRM_API void ScriptReset()
{
    // Restores every field except nextRequest to its starting value.
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.items.clear();
    s.reads.clear();
    s.openResult = VNSRM_OK;
    s.openedName.clear();
    s.openedMode = 0;
    s.opens = s.closes = 0;
    s.refreshMode = 0;
    s.requests.clear();
    s.released = 0;
    s.lastRequest.clear();
    s.lastRefreshItems.clear();
    s.lastRefreshBytes = 0;
    s.lastNotifyItems.clear();
    s.lastNotifyCount = 0;
    s.lastNotifyMessages.clear();
    s.lastNotifyWindow = {};
    s.notifyResult = VNSRM_OK;
    s.notifies = s.kills = 0;
}

// A null `data` removes the item.
VNSRM_API void ScriptSetItem(const VNSRM_WCHAR *name, const void *data, std::uint32_t size)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // A null name is stored or erased under the empty key.
    if (!data)
        s.items.erase(text(name));
    else
        s.items[text(name)] = std::string(static_cast<const char *>(data), size);
}

VNSRM_API int ScriptReadCount(const VNSRM_WCHAR *name)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Items never read count 0.
    const auto it = s.reads.find(text(name));
    return it == s.reads.end() ? 0 : it->second;
}

VNSRM_API void ScriptSetOpenResult(std::int32_t result)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.openResult = result;
}

VNSRM_API void ScriptSetNotifyResult(std::int32_t result)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.notifyResult = result;
}

VNSRM_API std::uint32_t ScriptOpened(VNSRM_WCHAR *name, std::uint32_t chars, int *opens,
                                     int *closes)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Name and mode come from the last open attempt, whether it succeeded or not.
    copyOut(s.openedName, name, chars);
    *opens = s.opens;
    *closes = s.closes;
    return s.openedMode;
}

VNSRM_API void ScriptSetRefreshMode(int mode)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.refreshMode = mode;
}

// Number of refresh requests; the last one's request name, items and byte length.
VNSRM_API int ScriptRefreshes(VNSRM_WCHAR *request, VNSRM_WCHAR *items, std::uint32_t chars,
                              std::uint32_t *itemsBytes, int *released)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    copyOut(s.lastRequest, request, chars);
    copyOut(s.lastRefreshItems, items, chars);
    *itemsBytes = s.lastRefreshBytes;
    *released = s.released;
    return static_cast<int>(s.requests.size());
}

// Signals the events of the refreshes still pending; returns how many.
VNSRM_API int ScriptCompleteRefreshes()
{
    Script &s = script();
    std::vector<std::u16string> names;
    {
        std::lock_guard lock(s.mutex);
        // Each pending request is marked under the lock and its event set afterwards, outside it;
        // a second call therefore returns 0.
        for (Request &request : s.requests) {
            if (!request.signalled) {
                request.signalled = true;
                names.push_back(request.eventName);
            }
        }
    }
    for (const auto &name : names)
        signal(name);
    return static_cast<int>(names.size());
}

VNSRM_API int ScriptNotifications(VNSRM_WCHAR *items, std::uint32_t chars, std::uint32_t *count,
                                  std::uint32_t *messages, std::uint32_t maxMessages,
                                  VnsrmWindow *window, int *kills)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    copyOut(s.lastNotifyItems, items, chars);
    *count = s.lastNotifyCount;
    // At most maxMessages entries are written, even when more were recorded.
    for (std::uint32_t i = 0; i < maxMessages && i < s.lastNotifyMessages.size(); ++i)
        messages[i] = s.lastNotifyMessages[i];
    *window = s.lastNotifyWindow;
    *kills = s.kills;
    return s.notifies;
}

// ---- The library's interface ----------------------------------------------------------------

int32_t OpenManagerExW(const VNSRM_WCHAR *printerName, uint32_t, uint32_t mode,
                       VNSRM_HANDLE *manager)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Recorded before the result check, so a scripted failure still shows the name and mode asked
    // for.
    s.openedName = text(printerName);
    s.openedMode = mode;
    if (s.openResult != VNSRM_OK)
        return s.openResult;
    ++s.opens;
    *manager = const_cast<VNSRM_HANDLE>(kHandle);
    return VNSRM_OK;
}

int32_t OpenManagerW(const VNSRM_WCHAR *printerName, VNSRM_HANDLE *manager)
{
    // The short form is the Ex form with mode VNSRM_MODE_STATUS_WINDOW.
    return OpenManagerExW(printerName, 0, VNSRM_MODE_STATUS_WINDOW, manager);
}

int32_t CloseManager(VNSRM_HANDLE manager)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    std::lock_guard lock(s.mutex);
    ++s.closes;
    return VNSRM_OK;
}

int32_t GetPrinterStatusW(VNSRM_HANDLE manager, const VNSRM_WCHAR *item, void *buffer,
                          uint32_t size, uint32_t *outSize)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Every call counts as a read, including calls for unknown items and size queries that get
    // VNSRM_BUFFER_TOO_SMALL.
    ++s.reads[text(item)];
    const auto it = s.items.find(text(item));
    if (it == s.items.end())
        return VNSRM_FAILURE;
    const auto needed = static_cast<std::uint32_t>(it->second.size());
    // The size is reported before the buffer check, so a caller can ask with a null buffer first
    // and call again with `needed` bytes.
    if (outSize)
        *outSize = needed;
    if (!buffer || size < needed)
        return VNSRM_BUFFER_TOO_SMALL;
    std::memcpy(buffer, it->second.data(), needed);
    return VNSRM_OK;
}

// The A forms, the direct reads and all the writes return VNSRM_FAILURE and record nothing.
int32_t GetPrinterStatusA(VNSRM_HANDLE, const char *, void *, uint32_t, uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t GetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *, void *, uint32_t, uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t GetPrinterStatusDirectA(VNSRM_HANDLE, const char *, void *, uint32_t, uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t SetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, const void *, uint32_t)
{
    return VNSRM_FAILURE;
}
int32_t SetPrinterStatusA(VNSRM_HANDLE, const char *, const void *, uint32_t)
{
    return VNSRM_FAILURE;
}
int32_t SetPrinterStatusDirectW(VNSRM_HANDLE, const VNSRM_WCHAR *, const void *, uint32_t)
{
    return VNSRM_FAILURE;
}
int32_t SetPrinterStatusDirectA(VNSRM_HANDLE, const char *, const void *, uint32_t)
{
    return VNSRM_FAILURE;
}

int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE manager, const VNSRM_WCHAR *request,
                                  const VNSRM_WCHAR *items, uint32_t itemsBytes,
                                  const VNSRM_WCHAR *eventName, uint32_t *requestId)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    // The event name to set after the lock is released; it stays empty in modes that do not signal
    // at once.
    std::u16string toSignal;
    int32_t result = VNSRM_OK;
    {
        std::lock_guard lock(s.mutex);
        s.lastRequest = text(request);
        s.lastRefreshItems = text(items);
        s.lastRefreshBytes = itemsBytes;
        Request entry;
        entry.eventName = text(eventName);
        // Mode 1 still records the request with id 0 and returns VNSRM_BUSY; mode 2 gets an id and
        // is set later by ScriptCompleteRefreshes.
        switch (s.refreshMode) {
        case 1:
            result = VNSRM_BUSY;
            break;
        case 3:
            entry.id = 0;
            break;
        default:
            entry.id = ++s.nextRequest;
            break;
        }
        // Modes 0 and 4 set the event before returning; mode 4 then refuses in
        // ResSetPrinterStatus.
        if (s.refreshMode == 0 || s.refreshMode == 4) {
            entry.signalled = true;
            toSignal = entry.eventName;
        }
        if (requestId)
            *requestId = entry.id;
        // Every request is kept, refused ones included, so ScriptRefreshes counts them all.
        s.requests.push_back(entry);
    }
    if (!toSignal.empty())
        signal(toSignal);
    return result;
}

int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE, const char *, const char *, uint32_t, const char *,
                                  uint32_t *)
{
    return VNSRM_FAILURE;
}

int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                const VnsrmWindow *, uint32_t, uint32_t *)
{
    return VNSRM_FAILURE;
}

int32_t ResSetPrinterStatus(VNSRM_HANDLE manager, uint32_t requestId, int32_t *outValue)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    std::lock_guard lock(s.mutex);
    for (const Request &request : s.requests) {
        // Id 0 never matches, so requests accepted without an id (mode 3) or refused (mode 1)
        // cannot be released.
        if (request.id == requestId && requestId != 0) {
            ++s.released;
            if (outValue)
                *outValue = s.refreshMode == 4 ? VNSRM_BUSY : (request.signalled ? 0 : 1);
            return VNSRM_OK;
        }
    }
    return VNSRM_FAILURE;
}

// Succeeds without recording anything.
int32_t UpdatePrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, uint32_t)
{
    return VNSRM_OK;
}

// Only the Ex form is scripted; this form fails.
int32_t SetNotificationMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VnsrmWindow *, uint32_t,
                            uint32_t *)
{
    return VNSRM_FAILURE;
}

int32_t SetNotificationMsgExW(VNSRM_HANDLE manager, uint32_t count, const VNSRM_WCHAR *items,
                              const VnsrmWindow *window, const uint32_t *messages,
                              uint32_t *notificationId)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Everything is recorded before the scripted result is applied, so a failing call can still be
    // inspected; `messages` must hold `count` entries.
    ++s.notifies;
    s.lastNotifyItems = text(items);
    s.lastNotifyCount = count;
    s.lastNotifyMessages.assign(messages, messages + count);
    s.lastNotifyWindow = window ? *window : VnsrmWindow{};
    if (s.notifyResult != VNSRM_OK)
        return s.notifyResult;
    // The id is written only on success and is always 41.
    if (notificationId)
        *notificationId = 41;
    return VNSRM_OK;
}

int32_t KillNotificationMsg(VNSRM_HANDLE manager, uint32_t)
{
    if (!valid(manager))
        return VNSRM_FAILURE;
    Script &s = script();
    std::lock_guard lock(s.mutex);
    ++s.kills;
    return VNSRM_OK;
}

int32_t RegSetValueHKLM(const char *, const char *, uint32_t, const void *, uint32_t)
{
    return VNSRM_FAILURE;
}

int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *neededChars)
{
    copyOut(u"scripted failure", buffer, chars);
    // 17 is the length of "scripted failure" with its terminating 0.
    if (neededChars)
        *neededChars = 17;
    return VNSRM_OK;
}

} // extern "C"
