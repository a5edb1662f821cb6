// The C exports of libvnsrm (vnsrm.h).

#include "monitor/libvnsrm/SrmClient_p.h"
#include "monitor/libvnsrm/vnsrm.h"
#include "platform/AnsiText.h"
#include "platform/Registry.h"

#include <QString>

#include <cstring>
#include <string>

using vn::srm::Manager;

namespace {

// Item names and keys travel as UTF-8.
std::string fromWide(const VNSRM_WCHAR *text)
{
    // A null pointer gives an empty string, which getItem and setDirect then refuse as a missing
    // item name or key.
    return text ? QString::fromUtf16(text).toStdString() : std::string();
}

// The text is read in the system ANSI code page and carried through QString to UTF-8. A null
// pointer gives an empty string.
std::string fromAnsi(const char *text)
{
    return text ? vn::AnsiCodePage::system().toQString(text).toStdString() : std::string();
}

// A ";"-joined list of `bytes` bytes (with or without its terminator).
std::vector<std::string> wideList(const VNSRM_WCHAR *items, std::uint32_t bytes)
{
    // A null list gives no names, so an update or refresh then names no items.
    if (!items)
        return {};
    // `bytes` counts bytes, so it is halved into UTF-16 units and an odd last byte is dropped. For
    // example, 13 bytes give 6 units.
    std::u16string_view view(items, bytes / 2);
    // Cutting at the first terminator makes a size with or without it give the same list. Anything
    // after that terminator is ignored.
    if (const auto zero = view.find(u'\0'); zero != std::u16string_view::npos)
        view = view.substr(0, zero);
    return vn::monitor::splitNames(
        QString::fromUtf16(view.data(), qsizetype(view.size())).toStdString());
}

// This is the ANSI form of wideList: `bytes` counts chars, and the cut text is converted from the
// system code page before it is split.
std::vector<std::string> ansiList(const char *items, std::uint32_t bytes)
{
    if (!items)
        return {};
    std::string_view view(items, bytes);
    if (const auto zero = view.find('\0'); zero != std::string_view::npos)
        view = view.substr(0, zero);
    return vn::monitor::splitNames(vn::AnsiCodePage::system().toQString(view).toStdString());
}

// Records the reason as the last error and returns VNSRM_FAILURE, so callers can write `return
// fail(...)`.
std::int32_t fail(const std::string &why)
{
    vn::srm::setLastError(why);
    return VNSRM_FAILURE;
}

// The last error is cleared first, so a call that then succeeds leaves no stale message. An
// unknown handle gives null, and every caller returns VNSRM_FAILURE on it.
std::shared_ptr<Manager> manager(VNSRM_HANDLE handle)
{
    vn::srm::setLastError({});
    auto found = vn::srm::findManager(handle);
    if (!found)
        vn::srm::setLastError("no such manager handle");
    return found;
}

// `direct` is passed on in the request. `wide` changes only how the answer item is returned; every
// other item comes back as the monitor's bytes.
std::int32_t getItem(VNSRM_HANDLE handle, const std::string &item, bool direct, bool wide,
                     void *buffer, std::uint32_t size, std::uint32_t *outSize)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    if (item.empty())
        return fail("no item name");
    std::string data;
    const std::int32_t code = m->call(vn::monitor::GetRequest{0, item, direct}, &data);
    // A code other than VNSRM_OK is passed through as it stands, with neither `outSize` nor the
    // buffer touched.
    if (code != VNSRM_OK)
        return code;
    if (item == VNSRM_ITEM_ANSWER && wide) {
        // The printer's answer is ANSI text as it came; the wide form gives it in UTF-16. Neither
        // is terminated: the size tells its length.
        const std::u16string text = vn::AnsiCodePage::system().toUtf16(data);
        data.assign(reinterpret_cast<const char *>(text.data()), text.size() * 2);
    }
    // The size is in bytes. For example, a 5-char ANSI answer whose chars each map to one UTF-16
    // unit becomes 10 bytes in the wide form.
    const auto needed = static_cast<std::uint32_t>(data.size());
    // The size is reported before the buffer check, so a caller can pass a null buffer, learn the
    // size, and ask again. Each ask queries the monitor anew.
    if (outSize)
        *outSize = needed;
    // A buffer of exactly `needed` bytes is enough, because nothing is terminated.
    if (!buffer || size < needed)
        return VNSRM_BUFFER_TOO_SMALL;
    std::memcpy(buffer, data.data(), data.size());
    return VNSRM_OK;
}

// These are the keys whose data argument setDirect never reads, so they always send an empty
// payload.
bool isSessionKey(const std::string &key)
{
    return key == VNSRM_KEY_START_MC || key == VNSRM_KEY_START_SEND || key == VNSRM_KEY_END;
}

std::int32_t setDirect(VNSRM_HANDLE handle, const std::string &key, const void *data,
                       std::uint32_t size, bool wide)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    if (key.empty())
        return fail("no key");
    std::string payload;
    // Start and End carry a number in place of a pointer: it is never read.
    if (!isSessionKey(key)) {
        // Only a size above 0 needs data: null data with size 0 sends an empty payload.
        if (size > 0 && !data)
            return fail("no data");
        // Wide data is cut at its first terminator and converted to the system ANSI code page. For
        // example, L"AB\0" with size 6 gives 3 units, cut to "AB", and sent as 2 bytes.
        if (wide) {
            std::u16string_view text(static_cast<const char16_t *>(data), size / 2);
            if (const auto zero = text.find(u'\0'); zero != std::u16string_view::npos)
                text = text.substr(0, zero);
            payload = vn::AnsiCodePage::system().fromUtf16(text);
        } else if (size > 0) {
            payload.assign(static_cast<const char *>(data), size);
        }
    }
    // For relay keys, Manager::call may turn the monitor's code into VNSRM_LINK_LOST through
    // channelOutcomeLocked.
    return m->call(vn::monitor::SetDirectRequest{0, key, payload});
}

// The data bytes go to the monitor as given by both the W and A exports; only the item name is
// converted. An empty item name is not refused here.
std::int32_t setItem(VNSRM_HANDLE handle, const std::string &item, const void *data,
                     std::uint32_t size)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    if (!data && size > 0)
        return fail("no data");
    std::string payload(static_cast<const char *>(data), size);
    return m->call(vn::monitor::SetItemRequest{0, item, payload});
}

std::int32_t refresh(VNSRM_HANDLE handle, const std::string &request,
                     const std::vector<std::string> &items, Manager::RefreshTarget target,
                     std::uint32_t *requestId)
{
    // Zeroed first, so that every failure below leaves the caller's id at 0.
    if (requestId)
        *requestId = 0;
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    // The request is compared after conversion to UTF-8; only the refresh request is known.
    if (request != VNSRM_REQUEST_REFRESH)
        return fail("unknown request \"" + request + "\"");
    if (!requestId)
        return fail("no place for the request id");
    return m->requestRefresh(items, std::move(target), requestId);
}

} // namespace

extern "C" {

int32_t OpenManagerExW(const VNSRM_WCHAR *printerName, uint32_t reserved, uint32_t mode,
                       VNSRM_HANDLE *handle)
{
    vn::srm::setLastError({});
    // Cleared first, so that every failure leaves a null handle.
    if (handle)
        *handle = nullptr;
    if (!handle || !printerName || !*printerName)
        return fail("no printer name or no place for the handle");
    // The mode must fit in 8 bits: 0xFF passes and 0x100 is refused.
    if (reserved != 0 || mode > 0xFF)
        return fail("unsupported open mode");
    return vn::srm::openManager(fromWide(printerName), mode, handle) ? VNSRM_OK : VNSRM_FAILURE;
}

int32_t OpenManagerW(const VNSRM_WCHAR *printerName, VNSRM_HANDLE *handle)
{
    // The short form opens with the status-window mode and reserved 0.
    return OpenManagerExW(printerName, 0, VNSRM_MODE_STATUS_WINDOW, handle);
}

int32_t CloseManager(VNSRM_HANDLE handle)
{
    vn::srm::setLastError({});
    return vn::srm::closeManager(handle) ? VNSRM_OK : fail("no such manager handle");
}

int32_t GetPrinterStatusW(VNSRM_HANDLE handle, const VNSRM_WCHAR *item, void *buffer, uint32_t size,
                          uint32_t *outSize)
{
    // The W form also returns the answer item in UTF-16.
    return getItem(handle, fromWide(item), false, true, buffer, size, outSize);
}

int32_t GetPrinterStatusA(VNSRM_HANDLE handle, const char *item, void *buffer, uint32_t size,
                          uint32_t *outSize)
{
    // The A form returns the answer item as the ANSI bytes that came.
    return getItem(handle, fromAnsi(item), false, false, buffer, size, outSize);
}

int32_t GetPrinterStatusDirectW(VNSRM_HANDLE handle, const VNSRM_WCHAR *item, void *buffer,
                                uint32_t size, uint32_t *outSize)
{
    // The Direct forms differ from GetPrinterStatusW/A only in setting the `direct` flag of the
    // request.
    return getItem(handle, fromWide(item), true, true, buffer, size, outSize);
}

int32_t GetPrinterStatusDirectA(VNSRM_HANDLE handle, const char *item, void *buffer, uint32_t size,
                                uint32_t *outSize)
{
    return getItem(handle, fromAnsi(item), true, false, buffer, size, outSize);
}

int32_t SetPrinterStatusW(VNSRM_HANDLE handle, const VNSRM_WCHAR *item, const void *data,
                          uint32_t size)
{
    return setItem(handle, fromWide(item), data, size);
}

int32_t SetPrinterStatusA(VNSRM_HANDLE handle, const char *item, const void *data, uint32_t size)
{
    return setItem(handle, fromAnsi(item), data, size);
}

int32_t SetPrinterStatusDirectW(VNSRM_HANDLE handle, const VNSRM_WCHAR *key, const void *data,
                                uint32_t size)
{
    // With `wide`, the data is read as UTF-16 and sent in ANSI; the A form sends it unchanged.
    return setDirect(handle, fromWide(key), data, size, true);
}

int32_t SetPrinterStatusDirectA(VNSRM_HANDLE handle, const char *key, const void *data,
                                uint32_t size)
{
    return setDirect(handle, fromAnsi(key), data, size, false);
}

int32_t SetReqPrinterStatusEventW(VNSRM_HANDLE handle, const VNSRM_WCHAR *request,
                                  const VNSRM_WCHAR *items, uint32_t itemsBytes,
                                  const VNSRM_WCHAR *eventName, uint32_t *requestId)
{
    // The event name is checked before the handle, so this failure zeroes the id itself, since
    // refresh is never reached.
    if (!eventName || !*eventName) {
        if (requestId)
            *requestId = 0;
        return fail("no event name");
    }
    Manager::RefreshTarget target;
    target.eventName = std::u16string(eventName);
    return refresh(handle, fromWide(request), wideList(items, itemsBytes), std::move(target),
                   requestId);
}

int32_t SetReqPrinterStatusEventA(VNSRM_HANDLE handle, const char *request, const char *items,
                                  uint32_t itemsBytes, const char *eventName, uint32_t *requestId)
{
    if (!eventName || !*eventName) {
        if (requestId)
            *requestId = 0;
        return fail("no event name");
    }
    Manager::RefreshTarget target;
    // The ANSI name is turned into UTF-16 so that finishing a refresh opens both kinds of event
    // the same way.
    target.eventName = vn::AnsiCodePage::system().toUtf16(eventName);
    return refresh(handle, fromAnsi(request), ansiList(items, itemsBytes), std::move(target),
                   requestId);
}

int32_t SetReqPrinterStatusMsgW(VNSRM_HANDLE handle, const VNSRM_WCHAR *request,
                                const VNSRM_WCHAR *items, uint32_t itemsBytes,
                                const VnsrmWindow *window, uint32_t message, uint32_t *requestId)
{
    // A window id of 0 counts as no window.
    if (!window || window->windowId == 0) {
        if (requestId)
            *requestId = 0;
        return fail("no window");
    }
    Manager::RefreshTarget target;
    // On completion the message is posted with the request id as wParam and 0 as lParam.
    target.window = *window;
    target.message = message;
    return refresh(handle, fromWide(request), wideList(items, itemsBytes), std::move(target),
                   requestId);
}

int32_t ResSetPrinterStatus(VNSRM_HANDLE handle, uint32_t requestId, int32_t *outValue)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    // Gives the refresh's outcome and forgets the id; a refresh still running is cancelled at the
    // monitor.
    return m->releaseRefresh(requestId, outValue);
}

int32_t UpdatePrinterStatusW(VNSRM_HANDLE handle, const VNSRM_WCHAR *items, uint32_t itemsBytes)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    return m->call(vn::monitor::UpdateRequest{0, wideList(items, itemsBytes)});
}

int32_t SetNotificationMsgW(VNSRM_HANDLE handle, const VNSRM_WCHAR *item, const VnsrmWindow *window,
                            uint32_t message, uint32_t *notificationId)
{
    // This is checked before the handle, and unlike the Ex form it does not zero `notificationId`
    // on failure.
    if (!item)
        return fail("no item name");
    const uint32_t messages[] = {message};
    // The single name goes through the Ex form with count 1. A name holding ';' splits into more
    // parts than that, so it is refused.
    const std::u16string joined(item);
    return SetNotificationMsgExW(handle, 1, joined.c_str(), window, messages, notificationId);
}

int32_t SetNotificationMsgExW(VNSRM_HANDLE handle, uint32_t count, const VNSRM_WCHAR *items,
                              const VnsrmWindow *window, const uint32_t *messages,
                              uint32_t *notificationId)
{
    if (notificationId)
        *notificationId = 0;
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    if (!notificationId || !window || window->windowId == 0 || !messages || !items)
        return fail("missing window, messages, names or id");
    // Every name keeps its place (its index is its message's), so empty names are refused.
    const QString joined = QString::fromUtf16(items);
    const QStringList parts = joined.split(u';');
    // For example, "Ink;;Paper" with count 3 passes this check with three parts, but is then
    // refused for its empty middle name.
    if (count == 0 || count > vn::monitor::kMaxItemsPerRequest ||
        static_cast<std::uint32_t>(parts.size()) != count)
        return fail("the count does not match the names");
    std::vector<std::string> names;
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (parts[qsizetype(i)].isEmpty())
            return fail("an empty item name");
        names.push_back(parts[qsizetype(i)].toStdString());
        // `messages` is read for `count` entries, one per name in the same order.
        numbers.push_back(messages[i]);
    }
    std::int32_t result = VNSRM_FAILURE;
    *notificationId = m->subscribe(names, *window, numbers, &result);
    return result;
}

int32_t KillNotificationMsg(VNSRM_HANDLE handle, uint32_t notificationId)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    return m->unsubscribe(notificationId);
}

int32_t RegSetValueHKLM(const char *key, const char *valueName, uint32_t type, const void *data,
                        uint32_t size)
{
    vn::srm::setLastError({});
    // No handle is needed: the value is written directly, not through the monitor.
    if (!key || !valueName || (!data && size > 0))
        return fail("missing key, value name or data");
    const vn::AnsiCodePage &ansi = vn::AnsiCodePage::system();
    const QString path = ansi.toQString(key);
    // Only the maker's branch: the library writes settings of the status monitor, nothing else.
    static const QString branch = QStringLiteral("SOFTWARE\\Varnel");
    // The prefix is matched without case, and the next char must be a backslash. For example, the
    // branch plus "\\Foo" passes, the branch alone passes, and the branch plus "Foo" is refused.
    if (!path.startsWith(branch, Qt::CaseInsensitive) ||
        (path.size() > branch.size() && path.at(branch.size()) != u'\\'))
        return fail("only keys under HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnel may be written");
    vn::RegistryKey handle;
    vn::RegistryStatus status = vn::RegistryKey::create(vn::RegistryHive::LocalMachine, path,
                                                        QStringLiteral("REG_SZ"), handle);
    if (!status)
        return fail(status.message.toStdString());
    const QString name = ansi.toQString(valueName);
    switch (type) {
    // Type 1 is taken as ANSI text, cut at its first zero, and written as a string.
    case 1: {
        std::string_view text(static_cast<const char *>(data), size);
        if (const auto zero = text.find('\0'); zero != std::string_view::npos)
            text = text.substr(0, zero);
        status = handle.writeString(name, ansi.toQString(text));
        break;
    }
    // Type 3 bytes are written as they are.
    case 3:
        status =
            handle.writeBinary(name, QByteArray(static_cast<const char *>(data), qsizetype(size)));
        break;
    // Type 4 needs exactly 4 bytes, which are copied in host byte order.
    case 4: {
        if (size != 4)
            return fail("a DWORD value takes 4 bytes");
        std::uint32_t value = 0;
        std::memcpy(&value, data, 4);
        status = handle.writeDword(name, value);
        break;
    }
    default:
        return fail("unsupported value type " + std::to_string(type));
    }
    return status ? VNSRM_OK : fail(status.message.toStdString());
}

int32_t WaitForResponse(VNSRM_HANDLE handle, uint32_t timeoutMs)
{
    auto m = manager(handle);
    if (!m)
        return VNSRM_FAILURE;
    return m->awaitResponse(vn::Milliseconds(timeoutMs));
}

int32_t GetLastManagerErrorW(VNSRM_WCHAR *buffer, uint32_t chars, uint32_t *neededChars)
{
    const std::u16string text = QString::fromStdString(vn::srm::lastError()).toStdU16String();
    // `needed` counts the terminator, so an empty last error still needs 1 char.
    const auto needed = static_cast<uint32_t>(text.size() + 1);
    if (neededChars)
        *neededChars = needed;
    if (!buffer || chars < needed)
        return VNSRM_BUFFER_TOO_SMALL;
    // The copy includes the terminator, which c_str() provides.
    std::memcpy(buffer, text.c_str(), needed * sizeof(VNSRM_WCHAR));
    return VNSRM_OK;
}

} // extern "C"
