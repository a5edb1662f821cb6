// A status-manager library whose items the status window's tests script. It is built as
// libvnsrm.so in a folder of its own (VN_SRM_DIR points there), once complete and once without
// UpdatePrinterStatusW. Changes and finished refreshes are posted to the subscribed window as
// the real library does, through the window's process socket.

#include "monitor/libvnsrm/SrmWindow.h"
#include "monitor/libvnsrm/vnsrm.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// All state of the scripted library. It is shared between the test controls and the library
// functions and guarded by mutex.
struct Script
{
    std::mutex mutex;
    // Item name to the raw bytes GetPrinterStatusW hands back.
    std::map<std::u16string, std::string> items;
    std::int32_t openResult = VNSRM_OK;
    int opens = 0;
    int closes = 0;
    // Recorded on every open call, including ones that fail.
    std::uint32_t openedMode = 0;
    // Subscription of the window.
    std::vector<std::u16string> names;
    // Parallel to names: messages[i] is posted for names[i].
    std::vector<std::uint32_t> messages;
    VnsrmWindow window{};
    std::uint32_t subscription = 0;
    int kills = 0;
    // Refresh requests: the last one's items and how many; pending until completed.
    int refreshes = 0;
    bool refuseRefresh = false;
    std::u16string lastRefreshItems;
    // Refresh requests not yet completed: the request id and the message to post.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending; // id, message
    VnsrmWindow refreshWindow{};
    // Counts ResSetPrinterStatus calls.
    int released = 0;
};

// Function-local static, created on first use by either a control or a library function.
Script &script()
{
    static Script s;
    return s;
}

// A fixed non-null value handed out as the manager handle; every function here ignores the handle
// it receives.
const VnsrmManager *kHandle = reinterpret_cast<VnsrmManager *>(std::uintptr_t(0x5A));

// A null item list or name reads as empty.
std::u16string text(const VNSRM_WCHAR *value)
{
    return value ? std::u16string(value) : std::u16string();
}

// Empty parts are kept: "" gives one empty part, "a;;b" gives "a", "" and "b", and "a;" gives "a"
// and "".
std::vector<std::u16string> split(const std::u16string &joined)
{
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const std::size_t end = joined.find(u';', start);
        parts.push_back(
            joined.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

void post(const VnsrmWindow &window, std::uint32_t message, std::uint64_t wParam,
          std::int64_t lParam)
{
    // Converts the library's window handle and posts the message to that window.
    vn::postMessage(vn::windowFromSrm(window), vn::WindowMessage{message, wParam, lParam, {}});
}

// The last RegSetValueHKLM call: key, value name and text data, joined by '|'.
std::string &lastRegistryWrite()
{
    static std::string write;
    return write;
}

} // namespace

extern "C" {

// ---- Controls -------------------------------------------------------------------------------

VNSRM_API void ScriptReset()
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.items.clear();
    s.openResult = VNSRM_OK;
    s.opens = s.closes = 0;
    s.openedMode = 0;
    s.names.clear();
    s.messages.clear();
    s.window = {};
    s.kills = 0;
    s.refreshes = 0;
    s.refuseRefresh = false;
    s.lastRefreshItems.clear();
    s.pending.clear();
    s.released = 0;
}

VNSRM_API void ScriptSetItem(const char *name, const void *data, std::uint32_t size)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Widens byte by byte, which is faithful only for ASCII names.
    const std::u16string key(name, name + std::strlen(name));
    s.items[key] = std::string(static_cast<const char *>(data), size);
}

// Posts the subscribed message of `name`, as a change of its value does.
VNSRM_API int ScriptNotify(const char *name)
{
    Script &s = script();
    VnsrmWindow window;
    std::uint32_t message = 0;
    {
        std::lock_guard lock(s.mutex);
        const std::u16string key(name, name + std::strlen(name));
        // The loop stops at the shorter of the two vectors, and the last matching name wins.
        for (std::size_t i = 0; i < s.names.size() && i < s.messages.size(); ++i)
            if (s.names[i] == key)
                message = s.messages[i];
        window = s.window;
    }
    // 0 means the name is not subscribed, and nothing is posted.
    if (message == 0)
        return 0;
    // The window and message are copied under the lock, and the post is made after the lock is
    // released.
    post(window, message, 1, 0);
    return 1;
}

VNSRM_API void ScriptSetOpenResult(std::int32_t result)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.openResult = result;
}

VNSRM_API void ScriptRefuseRefresh(int refuse)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    s.refuseRefresh = refuse != 0;
}

// Refresh requests made, released, and the last one's item names (UTF-8 not needed: ASCII).
VNSRM_API int ScriptRefreshes(char *items, std::uint32_t size, int *released)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // Narrows each UTF-16 unit by truncation, matching the ASCII-only note above.
    std::string narrow(s.lastRefreshItems.begin(), s.lastRefreshItems.end());
    // Copies at most size - 1 bytes and always terminates the buffer.
    std::strncpy(items, narrow.c_str(), size - 1);
    items[size - 1] = 0;
    *released = s.released;
    return s.refreshes;
}

// Posts the completion of every pending refresh; returns how many.
VNSRM_API int ScriptCompleteRefreshes()
{
    Script &s = script();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> done;
    VnsrmWindow window;
    {
        std::lock_guard lock(s.mutex);
        // Swapping empties pending under the lock, so a second call posts nothing until new
        // refreshes arrive.
        done.swap(s.pending);
        window = s.refreshWindow;
    }
    for (const auto &[id, message] : done)
        post(window, message, id, 0);
    return static_cast<int>(done.size());
}

// The subscription: its item names joined by ";", the number of messages and kills.
VNSRM_API int ScriptSubscription(char *names, std::uint32_t size, std::uint32_t *messages,
                                 std::uint32_t maxMessages, int *kills)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    std::string joined;
    for (std::size_t i = 0; i < s.names.size(); ++i) {
        if (i)
            joined += ';';
        joined += std::string(s.names[i].begin(), s.names[i].end());
    }
    std::strncpy(names, joined.c_str(), size - 1);
    names[size - 1] = 0;
    // Copies at most maxMessages entries, while the return value gives the full count so a caller
    // can see truncation.
    for (std::uint32_t i = 0; i < maxMessages && i < s.messages.size(); ++i)
        messages[i] = s.messages[i];
    *kills = s.kills;
    return static_cast<int>(s.messages.size());
}

VNSRM_API int ScriptManager(int *opens, int *closes)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    *opens = s.opens;
    *closes = s.closes;
    // The mode of the last open attempt, successful or not.
    return static_cast<int>(s.openedMode);
}

// ---- The library's interface ----------------------------------------------------------------

int32_t OpenManagerExW(const VNSRM_WCHAR *, uint32_t, uint32_t mode, VNSRM_HANDLE *manager)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // The mode is stored before the result check, so a scripted failure still records it.
    s.openedMode = mode;
    if (s.openResult != VNSRM_OK)
        return s.openResult;
    ++s.opens;
    *manager = const_cast<VNSRM_HANDLE>(kHandle);
    return VNSRM_OK;
}
int32_t OpenManagerW(const VNSRM_WCHAR *name, VNSRM_HANDLE *manager)
{
    // The plain open is the extended open with the status-window mode.
    return OpenManagerExW(name, 0, VNSRM_MODE_STATUS_WINDOW, manager);
}
int32_t CloseManager(VNSRM_HANDLE)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    ++s.closes;
    return VNSRM_OK;
}
int32_t GetPrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *item, void *buffer, uint32_t size,
                          uint32_t *outSize)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    const auto it = s.items.find(text(item));
    if (it == s.items.end())
        return VNSRM_FAILURE;
    const auto needed = static_cast<std::uint32_t>(it->second.size());
    // The size is reported before the buffer check, so a call with a null buffer works as a size
    // query.
    if (outSize)
        *outSize = needed;
    if (!buffer || size < needed)
        return VNSRM_BUFFER_TOO_SMALL;
    std::memcpy(buffer, it->second.data(), needed);
    return VNSRM_OK;
}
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
int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *, uint32_t,
                                  const VNSRM_WCHAR *, uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE, const char *, const char *, uint32_t, const char *,
                                  uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VNSRM_WCHAR *items,
                                uint32_t, const VnsrmWindow *window, uint32_t message,
                                uint32_t *requestId)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // The request is counted and its items kept even when it is refused.
    ++s.refreshes;
    s.lastRefreshItems = text(items);
    if (s.refuseRefresh)
        return VNSRM_BUSY;
    // Ids follow the request count, so the first accepted request gets 1; refused requests still
    // use up a number.
    const std::uint32_t id = static_cast<std::uint32_t>(s.refreshes);
    s.pending.emplace_back(id, message);
    // Only the last accepted request's window is kept, and all pending completions are posted to
    // it.
    s.refreshWindow = *window;
    *requestId = id;
    return VNSRM_OK;
}
int32_t ResSetPrinterStatus(VNSRM_HANDLE, uint32_t, int32_t *outValue)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    ++s.released;
    if (outValue)
        *outValue = 0;
    return VNSRM_OK;
}
#ifndef VN_SCRIPT_WITHOUT_UPDATE
// Present unless VN_SCRIPT_WITHOUT_UPDATE is defined, which gives the library build without this
// function.
int32_t UpdatePrinterStatusW(VNSRM_HANDLE, const VNSRM_WCHAR *, uint32_t)
{
    return VNSRM_OK;
}
#endif
int32_t SetNotificationMsgW(VNSRM_HANDLE, const VNSRM_WCHAR *, const VnsrmWindow *, uint32_t,
                            uint32_t *)
{
    return VNSRM_FAILURE;
}
int32_t SetNotificationMsgExW(VNSRM_HANDLE, uint32_t count, const VNSRM_WCHAR *items,
                              const VnsrmWindow *window, const uint32_t *messages,
                              uint32_t *notificationId)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // A new subscription replaces the previous names and messages instead of adding to them.
    s.names = split(text(items));
    s.messages.assign(messages, messages + count);
    s.window = *window;
    *notificationId = ++s.subscription;
    return VNSRM_OK;
}
int32_t KillNotificationMsg(VNSRM_HANDLE, uint32_t)
{
    Script &s = script();
    std::lock_guard lock(s.mutex);
    // A kill is only counted; the stored subscription stays, so ScriptNotify still posts for it.
    ++s.kills;
    return VNSRM_OK;
}
int32_t RegSetValueHKLM(const char *key, const char *valueName, uint32_t type, const void *data,
                        uint32_t size)
{
    // Only type 1 with non-empty data is accepted; size includes a terminator, which size - 1
    // drops.
    if (!key || !valueName || !data || type != 1 || size == 0)
        return VNSRM_FAILURE;
    std::lock_guard lock(script().mutex);
    lastRegistryWrite() = std::string(key) + '|' + valueName + '|' +
                          std::string(static_cast<const char *>(data), size - 1);
    return VNSRM_OK;
}

VNSRM_API int ScriptRegistryWrite(char *text, std::uint32_t size)
{
    std::lock_guard lock(script().mutex);
    std::strncpy(text, lastRegistryWrite().c_str(), size - 1);
    text[size - 1] = 0;
    // Returns the full length, so a caller can see whether the copy was cut.
    return static_cast<int>(lastRegistryWrite().size());
}
int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *)
{
    // Always reports an empty error text when there is room for one character.
    if (buffer && chars > 0)
        buffer[0] = 0;
    return VNSRM_OK;
}

} // extern "C"
