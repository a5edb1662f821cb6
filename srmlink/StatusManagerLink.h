#pragma once

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace vn {

// The Tool Box's link to the status-manager library: loads libvnsrm by name at run time, binds
// its exports and keeps one manager open for one printer. When the library, any of the 20 exports
// bound at construction, or an open manager is missing, every operation returns -1
// (RegSetValueHKLM is bound when first used and needs no manager; WaitForResponse is bound when
// the library has it, and a library without it still binds). The library is freed when the link
// is destroyed.
//
// Where the library is looked for: the folder in VN_SRM_DIR, the program's own folder, then the
// system's library path.
class StatusManagerLink
{
public:
    static constexpr const char *kLibraryName = "libvnsrm.so";
    static constexpr int kFailure = -1;

    explicit StatusManagerLink(const QString &libraryName = QString::fromLatin1(kLibraryName));
    ~StatusManagerLink();
    StatusManagerLink(const StatusManagerLink &) = delete;
    StatusManagerLink &operator=(const StatusManagerLink &) = delete;

    // The library loaded and all 20 exports bound.
    [[nodiscard]] bool isBound() const;
    // The library itself loaded, whatever it exports.
    [[nodiscard]] bool isLoaded() const;
    // The loaded library exports `name` (callers with a binding order of their own check it).
    [[nodiscard]] bool hasExport(const char *name) const;
    // Why binding failed (the library or the first missing export); empty when bound.
    QString bindError() const { return m_bindError; }
    [[nodiscard]] bool isOpen() const { return m_manager != nullptr; }

    // Closes an open manager first; opens only for a non-empty name. Mode: Tool Box 8.
    [[nodiscard]] int Open(const QString &printerName, std::uint32_t mode = VNSRM_MODE_TOOL_BOX);
    [[nodiscard]] int Close();

    // Returns 0 whatever the library answers: callers judge by *outSize.
    [[nodiscard]] int GetPrinterStatusW(const QString &item, void *buffer, std::uint32_t size,
                                        std::uint32_t *outSize);
    [[nodiscard]] int GetPrinterStatusA(const QByteArray &item, void *buffer, std::uint32_t size,
                                        std::uint32_t *outSize);
    [[nodiscard]] int GetPrinterStatusDirectW(const QString &item, void *buffer, std::uint32_t size,
                                              std::uint32_t *outSize);
    [[nodiscard]] int GetPrinterStatusDirectA(const QByteArray &item, void *buffer,
                                              std::uint32_t size, std::uint32_t *outSize);
    [[nodiscard]] int SetPrinterStatusW(const QString &item, const void *data, std::uint32_t size);
    [[nodiscard]] int SetPrinterStatusA(const QByteArray &item, const void *data,
                                        std::uint32_t size);
    // Keys "ToolBoxUstatusStart_Send" ... (vnsrm.h). Start and End take the number 1 in place of
    // the data pointer; pass kSessionFlag.
    [[nodiscard]] int SetPrinterStatusDirectW(const QString &key, const void *data,
                                              std::uint32_t size);
    [[nodiscard]] int SetPrinterStatusDirectA(const QByteArray &key, const void *data,
                                              std::uint32_t size);
    static const void *const kSessionFlag;

    // "RefreshStatus" of `items` (joined by ";"); the event is a NamedEvent the caller created.
    [[nodiscard]] int SetReqPrinterStatusEventW(const QString &request, const QString &items,
                                                const QString &eventName, std::uint32_t *requestId);
    [[nodiscard]] int SetReqPrinterStatusEventA(const QByteArray &request, const QByteArray &items,
                                                const QByteArray &eventName,
                                                std::uint32_t *requestId);
    [[nodiscard]] int SetReqPrinterStatusMsgW(const QString &request, const QString &items,
                                              const WindowHandle &window, std::uint32_t message,
                                              std::uint32_t *requestId);
    [[nodiscard]] int ResSetPrinterStatus(std::uint32_t requestId, std::int32_t *outValue);
    [[nodiscard]] int UpdatePrinterStatusW(const QString &items);

    // `window` must be a published (top-level, named) window.
    [[nodiscard]] int SetNotificationMsgW(const QString &item, const WindowHandle &window,
                                          std::uint32_t message, std::uint32_t *notificationId);
    [[nodiscard]] int SetNotificationMsgExW(const QStringList &items, const WindowHandle &window,
                                            const std::vector<std::uint32_t> &messages,
                                            std::uint32_t *notificationId);
    [[nodiscard]] int KillNotificationMsg(std::uint32_t notificationId);

    // The library can wait for a relay answer (WaitForResponse); older ones cannot, and their
    // callers ask with "GetResponse" instead.
    [[nodiscard]] bool canWaitForResponse() const;
    // "GetResponse" that waits up to `timeout` for the answer; -1 without the export.
    [[nodiscard]] int WaitForResponse(Milliseconds timeout);

    [[nodiscard]] int RegSetValueHKLM(const QByteArray &key, const QByteArray &valueName,
                                      std::uint32_t type, const void *data, std::uint32_t size);

    // The library's reason for its last failure on this thread (empty when none or unbound).
    QString lastError() const;

private:
    struct Library;
    struct Exports;

    [[nodiscard]] bool ready() const { return isBound() && m_manager != nullptr; }
    // Close for the paths that only tidy up: a failure is logged.
    void closeOpenManager();

    std::unique_ptr<Library> m_library;
    std::unique_ptr<Exports> m_exports;
    QString m_bindError;
    VNSRM_HANDLE m_manager = nullptr;
};

} // namespace vn
