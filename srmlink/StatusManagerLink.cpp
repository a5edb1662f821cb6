/*
 * Loads the status-manager shared library with dlopen, binds its exports to typed function
 * pointers and forwards each call to the one manager handle this object keeps open. The
 * constructor tries candidate paths in order, then binds twenty required exports from a table. If
 * any of them is missing, isBound() stays false and the bind error names the library or the first
 * missing export. Each call method checks ready() or isBound() first and returns kFailure
 * otherwise, turning QString arguments into UTF-16 pointers and byte counts. Destruction closes
 * the manager, then drops the function pointers, then unloads the library.
 */
#include "srmlink/StatusManagerLink.h"

#include "monitor/libvnsrm/SrmWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcStatusLink, "vn.pjl.statuslink", QtWarningMsg)

namespace vn {

// Owns the dlopen handle.
struct StatusManagerLink::Library
{
    // Null until a dlopen succeeds; the link's other members read it to tell a loaded library from
    // a failed load.
    void *handle = nullptr;
    // The candidate that loaded, named in the missing-export message.
    QString path;
    // dlclose invalidates every pointer dlsym returned from this handle.
    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
    // Returns null both for an unloaded library and for a missing symbol, so callers treat the two
    // alike.
    void *symbol(const char *name) const { return handle ? ::dlsym(handle, name) : nullptr; }
};

// Each pointer takes its type from the matching declaration in vnsrm.h, so a bound export is
// called with the header's exact signature; all stay null until bound.
struct StatusManagerLink::Exports
{
    decltype(&::OpenManagerExW) openManagerEx = nullptr;
    decltype(&::OpenManagerW) openManager = nullptr;
    decltype(&::CloseManager) closeManager = nullptr;
    decltype(&::GetPrinterStatusW) getW = nullptr;
    decltype(&::GetPrinterStatusA) getA = nullptr;
    decltype(&::GetPrinterStatusDirectW) getDirectW = nullptr;
    decltype(&::GetPrinterStatusDirectA) getDirectA = nullptr;
    decltype(&::SetPrinterStatusW) setW = nullptr;
    decltype(&::SetPrinterStatusA) setA = nullptr;
    decltype(&::SetPrinterStatusDirectW) setDirectW = nullptr;
    decltype(&::SetPrinterStatusDirectA) setDirectA = nullptr;
    decltype(&::SetReqPrinterStatusEventW) reqEventW = nullptr;
    decltype(&::SetReqPrinterStatusEventA) reqEventA = nullptr;
    decltype(&::SetReqPrinterStatusMsgW) reqMsgW = nullptr;
    decltype(&::ResSetPrinterStatus) resSet = nullptr;
    decltype(&::UpdatePrinterStatusW) update = nullptr;
    decltype(&::SetNotificationMsgW) notify = nullptr;
    decltype(&::SetNotificationMsgExW) notifyEx = nullptr;
    decltype(&::KillNotificationMsg) kill = nullptr;
    decltype(&::GetLastManagerErrorW) lastError = nullptr;
    decltype(&::RegSetValueHKLM) regSet = nullptr;       // bound when first used
    decltype(&::WaitForResponse) waitResponse = nullptr; // optional: older libraries lack it
    // True only when all twenty table exports bound; isBound() reads it.
    bool complete = false;
};

// A pointer whose value is the integer 1, for the session keys whose data argument is the number 1
// rather than an address.
const void *const StatusManagerLink::kSessionFlag =
    reinterpret_cast<const void *>(std::uintptr_t(1));

namespace {

// Resolves the running executable through the Linux /proc/self/exe link and returns its folder,
// one of the library candidates.
QString programFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

// Casts a dlsym result to the export's function-pointer type. A missing symbol stores null into
// target, which also clears any earlier binding.
template<typename F>
bool bind(void *symbol, F &target)
{
    target = reinterpret_cast<F>(symbol);
    return target != nullptr;
}

// Points into the string's own zero-terminated UTF-16 buffer, so it is valid only while that
// QString lives unchanged; each use passes it straight into a library call.
const char16_t *wide(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.utf16());
}

} // namespace

// With a bare name the search runs the VN_SRM_DIR folder, the program folder, the private library
// folder when built with one, and last the bare name for dlopen's own search. A name containing a
// slash is tried only as given.
StatusManagerLink::StatusManagerLink(const QString &libraryName)
    : m_library(std::make_unique<Library>())
    , m_exports(std::make_unique<Exports>())
{
    QStringList candidates;
    if (!libraryName.contains(u'/')) {
        const QString configured = qEnvironmentVariable("VN_SRM_DIR");
        if (!configured.isEmpty())
            candidates << QDir(configured).filePath(libraryName);
        candidates << QDir(programFolder()).filePath(libraryName);
#ifdef VN_PRIVATE_LIBRARY_DIR
        // Installed: the suite's private library folder. The loader's own search (the caller's
        // RUNPATH) finds it too, but not where dlopen is intercepted (AddressSanitizer).
        candidates << QDir(programFolder())
                          .filePath(QStringLiteral(VN_PRIVATE_LIBRARY_DIR "/") + libraryName);
#endif
    }
    candidates << libraryName; // the system's library path, or the path given
    QString errors;
    for (const QString &candidate : candidates) {
        // Missing files are skipped, so dlerror text is gathered only for files really tried; a
        // bare name has no slash and always reaches dlopen.
        if (candidate.contains(u'/') && !QFileInfo::exists(candidate))
            continue;
        // RTLD_NOW resolves the library's own dependencies at load, so unmet ones fail here and
        // not at a first call; RTLD_LOCAL keeps its symbols out of lookups by libraries loaded
        // later.
        m_library->handle =
            ::dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (m_library->handle) {
            m_library->path = candidate;
            break;
        }
        // One reason per failed candidate, joined into the final message.
        errors += QString::fromLocal8Bit(::dlerror()) + u' ';
    }
    if (!m_library->handle) {
        // The object stays constructed with no handle: isLoaded() and isBound() answer false and
        // every call returns kFailure.
        m_bindError = QStringLiteral("cannot load %1: %2").arg(libraryName, errors.trimmed());
        qCWarning(lcStatusLink) << m_bindError;
        return;
    }
    Exports &e = *m_exports;
    // Every entry is bound even after an earlier one fails, so the exports that exist are still
    // filled in; only the ok flags decide completeness.
    const struct
    {
        const char *name;
        bool ok;
    } bound[] = {
        {"OpenManagerExW", bind(m_library->symbol("OpenManagerExW"), e.openManagerEx)},
        {"OpenManagerW", bind(m_library->symbol("OpenManagerW"), e.openManager)},
        {"CloseManager", bind(m_library->symbol("CloseManager"), e.closeManager)},
        {"GetPrinterStatusW", bind(m_library->symbol("GetPrinterStatusW"), e.getW)},
        {"GetPrinterStatusA", bind(m_library->symbol("GetPrinterStatusA"), e.getA)},
        {"GetPrinterStatusDirectW",
         bind(m_library->symbol("GetPrinterStatusDirectW"), e.getDirectW)},
        {"GetPrinterStatusDirectA",
         bind(m_library->symbol("GetPrinterStatusDirectA"), e.getDirectA)},
        {"SetPrinterStatusW", bind(m_library->symbol("SetPrinterStatusW"), e.setW)},
        {"SetPrinterStatusA", bind(m_library->symbol("SetPrinterStatusA"), e.setA)},
        {"SetPrinterStatusDirectW",
         bind(m_library->symbol("SetPrinterStatusDirectW"), e.setDirectW)},
        {"SetPrinterStatusDirectA",
         bind(m_library->symbol("SetPrinterStatusDirectA"), e.setDirectA)},
        {"SetReqPrinterStatusEventW",
         bind(m_library->symbol("SetReqPrinterStatusEventW"), e.reqEventW)},
        {"SetReqPrinterStatusEventA",
         bind(m_library->symbol("SetReqPrinterStatusEventA"), e.reqEventA)},
        {"SetReqPrinterStatusMsgW", bind(m_library->symbol("SetReqPrinterStatusMsgW"), e.reqMsgW)},
        {"ResSetPrinterStatus", bind(m_library->symbol("ResSetPrinterStatus"), e.resSet)},
        {"UpdatePrinterStatusW", bind(m_library->symbol("UpdatePrinterStatusW"), e.update)},
        {"SetNotificationMsgW", bind(m_library->symbol("SetNotificationMsgW"), e.notify)},
        {"SetNotificationMsgExW", bind(m_library->symbol("SetNotificationMsgExW"), e.notifyEx)},
        {"KillNotificationMsg", bind(m_library->symbol("KillNotificationMsg"), e.kill)},
        {"GetLastManagerErrorW", bind(m_library->symbol("GetLastManagerErrorW"), e.lastError)},
    };
    // Outside the table, so a library without WaitForResponse still counts as complete;
    // canWaitForResponse() reports the difference.
    bind(m_library->symbol("WaitForResponse"), e.waitResponse);
    e.complete = true;
    // Only the first missing export is named; a library lacking both CloseManager and
    // KillNotificationMsg reports CloseManager, the earlier table entry.
    for (const auto &entry : bound) {
        if (!entry.ok) {
            e.complete = false;
            if (m_bindError.isEmpty())
                m_bindError = QStringLiteral("%1 lacks the export %2")
                                  .arg(m_library->path, QLatin1String(entry.name));
        }
    }
    if (!e.complete)
        qCWarning(lcStatusLink) << m_bindError;
}

StatusManagerLink::~StatusManagerLink()
{
    // Closing calls through an export, so it must come before the resets below.
    closeOpenManager();
    // The exports point into the library: forget them before it goes.
    m_exports.reset();
    m_library.reset();
}

bool StatusManagerLink::isLoaded() const
{
    return m_library->handle != nullptr;
}

// Looks the symbol up afresh instead of reading the table, so it also answers for exports this
// class never binds.
bool StatusManagerLink::hasExport(const char *name) const
{
    return m_library->symbol(name) != nullptr;
}

// Also checks both owning pointers, which the destructor resets one after the other.
bool StatusManagerLink::isBound() const
{
    return m_library && m_library->handle && m_exports && m_exports->complete;
}

// The previous manager is closed before the name is checked, so an empty name leaves no manager
// open and returns kFailure. A non-OK library answer is passed back as is, while VNSRM_OK with a
// null handle becomes kFailure, so m_manager only ever holds a handle the library accepted.
int StatusManagerLink::Open(const QString &printerName, std::uint32_t mode)
{
    if (!isBound())
        return kFailure;
    closeOpenManager();
    if (printerName.isEmpty())
        return kFailure;
    VNSRM_HANDLE handle = nullptr;
    const int result = m_exports->openManagerEx(wide(printerName), 0, mode, &handle);
    if (result != VNSRM_OK || !handle)
        return result != VNSRM_OK ? result : kFailure;
    m_manager = handle;
    return VNSRM_OK;
}

void StatusManagerLink::closeOpenManager()
{
    if (!m_manager)
        return;
    if (const int closed = Close(); closed != VNSRM_OK)
        qCWarning(lcStatusLink) << "closing the status manager answered" << closed;
}

int StatusManagerLink::Close()
{
    if (!isBound() || !m_manager)
        return kFailure;
    // m_manager is cleared whatever this answers, so a failed close is not tried again and
    // isOpen() turns false.
    const int result = m_exports->closeManager(m_manager);
    m_manager = nullptr;
    return result;
}

int StatusManagerLink::GetPrinterStatusW(const QString &item, void *buffer, std::uint32_t size,
                                         std::uint32_t *outSize)
{
    if (!ready())
        return kFailure;
    // The library's answer is discarded once a manager is open, so the outcome must be read from
    // *outSize; the other getters pass their answer through.
    m_exports->getW(m_manager, wide(item), buffer, size, outSize);
    return VNSRM_OK;
}

int StatusManagerLink::GetPrinterStatusA(const QByteArray &item, void *buffer, std::uint32_t size,
                                         std::uint32_t *outSize)
{
    return ready() ? m_exports->getA(m_manager, item.constData(), buffer, size, outSize) : kFailure;
}

int StatusManagerLink::GetPrinterStatusDirectW(const QString &item, void *buffer,
                                               std::uint32_t size, std::uint32_t *outSize)
{
    return ready() ? m_exports->getDirectW(m_manager, wide(item), buffer, size, outSize) : kFailure;
}

int StatusManagerLink::GetPrinterStatusDirectA(const QByteArray &item, void *buffer,
                                               std::uint32_t size, std::uint32_t *outSize)
{
    return ready() ? m_exports->getDirectA(m_manager, item.constData(), buffer, size, outSize)
                   : kFailure;
}

int StatusManagerLink::SetPrinterStatusW(const QString &item, const void *data, std::uint32_t size)
{
    return ready() ? m_exports->setW(m_manager, wide(item), data, size) : kFailure;
}

int StatusManagerLink::SetPrinterStatusA(const QByteArray &item, const void *data,
                                         std::uint32_t size)
{
    return ready() ? m_exports->setA(m_manager, item.constData(), data, size) : kFailure;
}

int StatusManagerLink::SetPrinterStatusDirectW(const QString &key, const void *data,
                                               std::uint32_t size)
{
    return ready() ? m_exports->setDirectW(m_manager, wide(key), data, size) : kFailure;
}

int StatusManagerLink::SetPrinterStatusDirectA(const QByteArray &key, const void *data,
                                               std::uint32_t size)
{
    return ready() ? m_exports->setDirectA(m_manager, key.constData(), data, size) : kFailure;
}

int StatusManagerLink::SetReqPrinterStatusEventW(const QString &request, const QString &items,
                                                 const QString &eventName, std::uint32_t *requestId)
{
    if (!ready())
        return kFailure;
    // Counts the UTF-16 text plus its terminator in bytes: QString::size counts 16-bit units, so
    // "a;b" gives (3 + 1) * 2 = 8.
    const auto bytes = static_cast<std::uint32_t>((items.size() + 1) * 2);
    return m_exports->reqEventW(m_manager, wide(request), wide(items), bytes, wide(eventName),
                                requestId);
}

int StatusManagerLink::SetReqPrinterStatusEventA(const QByteArray &request, const QByteArray &items,
                                                 const QByteArray &eventName,
                                                 std::uint32_t *requestId)
{
    if (!ready())
        return kFailure;
    // The narrow form counts bytes plus one terminator byte, so "a;b" gives 4.
    return m_exports->reqEventA(m_manager, request.constData(), items.constData(),
                                static_cast<std::uint32_t>(items.size() + 1), eventName.constData(),
                                requestId);
}

int StatusManagerLink::SetReqPrinterStatusMsgW(const QString &request, const QString &items,
                                               const WindowHandle &window, std::uint32_t message,
                                               std::uint32_t *requestId)
{
    if (!ready())
        return kFailure;
    // The converted window is a local that lives through the call; the library receives its
    // address.
    const VnsrmWindow named = srmWindowOf(window);
    const auto bytes = static_cast<std::uint32_t>((items.size() + 1) * 2);
    return m_exports->reqMsgW(m_manager, wide(request), wide(items), bytes, &named, message,
                              requestId);
}

int StatusManagerLink::ResSetPrinterStatus(std::uint32_t requestId, std::int32_t *outValue)
{
    return ready() ? m_exports->resSet(m_manager, requestId, outValue) : kFailure;
}

int StatusManagerLink::UpdatePrinterStatusW(const QString &items)
{
    if (!ready())
        return kFailure;
    return m_exports->update(m_manager, wide(items),
                             static_cast<std::uint32_t>((items.size() + 1) * 2));
}

int StatusManagerLink::SetNotificationMsgW(const QString &item, const WindowHandle &window,
                                           std::uint32_t message, std::uint32_t *notificationId)
{
    if (!ready())
        return kFailure;
    const VnsrmWindow named = srmWindowOf(window);
    return m_exports->notify(m_manager, wide(item), &named, message, notificationId);
}

int StatusManagerLink::SetNotificationMsgExW(const QStringList &items, const WindowHandle &window,
                                             const std::vector<std::uint32_t> &messages,
                                             std::uint32_t *notificationId)
{
    if (!ready())
        return kFailure;
    // Messages must match the items one for one; 2 items with 3 messages returns kFailure without
    // calling the library.
    if (messages.size() != static_cast<std::size_t>(items.size()))
        return kFailure;
    const VnsrmWindow named = srmWindowOf(window);
    // The items travel as one ';'-joined string plus their count; joined is a named local, so the
    // pointer from wide() stays valid through the call.
    const QString joined = items.join(u';');
    return m_exports->notifyEx(m_manager, static_cast<std::uint32_t>(items.size()), wide(joined),
                               &named, messages.data(), notificationId);
}

int StatusManagerLink::KillNotificationMsg(std::uint32_t notificationId)
{
    return ready() ? m_exports->kill(m_manager, notificationId) : kFailure;
}

bool StatusManagerLink::canWaitForResponse() const
{
    return isBound() && m_exports->waitResponse != nullptr;
}

int StatusManagerLink::WaitForResponse(Milliseconds timeout)
{
    if (!ready() || !m_exports->waitResponse)
        return kFailure;
    // Clamped to the export's 32-bit range: a negative timeout becomes 0, and one beyond
    // UINT32_MAX milliseconds becomes UINT32_MAX instead of wrapping.
    const auto ms = std::clamp<Milliseconds::rep>(timeout.count(), 0, UINT32_MAX);
    return m_exports->waitResponse(m_manager, static_cast<std::uint32_t>(ms));
}

// Needs a bound library but no open manager. The export is looked up on first use and kept; if the
// library lacks it, each call looks again and returns kFailure.
int StatusManagerLink::RegSetValueHKLM(const QByteArray &key, const QByteArray &valueName,
                                       std::uint32_t type, const void *data, std::uint32_t size)
{
    if (!isBound())
        return kFailure;
    if (!m_exports->regSet)
        bind(m_library->symbol("RegSetValueHKLM"), m_exports->regSet);
    if (!m_exports->regSet)
        return kFailure;
    return m_exports->regSet(key.constData(), valueName.constData(), type, data, size);
}

// Before binding succeeds, the stored bind error is the answer. Once bound, the library writes its
// message into a zeroed 1024-unit buffer that is read up to its terminator; any answer other than
// VNSRM_OK yields an empty string.
QString StatusManagerLink::lastError() const
{
    if (!isBound())
        return m_bindError;
    char16_t buffer[1024] = {};
    std::uint32_t needed = 0;
    if (m_exports->lastError(buffer, 1024, &needed) != VNSRM_OK)
        return {};
    return QString::fromUtf16(buffer);
}

} // namespace vn
