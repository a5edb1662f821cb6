#pragma once

// What the status tests share: a scripted status-manager library behind a real
// StatusManagerLink, a private spooler with the printer's queue, and a window that records the
// messages posted to it.

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/SpoolerLocal.h"
#include "platform/Window.h"
#include "srmlink/StatusManagerLink.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vn::test::status {

// A QApplication for the windows and message queues of the tests (made once).
void ensureApplication();
// Runs `condition` with Qt events processed in between, for at most `timeout`.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

// The scripted library (ScriptedVnsrm.cpp) and a link that loaded it.
class ScriptedStatusManager
{
public:
    ScriptedStatusManager();
    ~ScriptedStatusManager();

    // A link bound to the scripted library (not opened).
    StatusManagerLink &link() { return *m_link; }
    // Opens the link for `printer`; false when the library did not load.
    bool open(const QString &printer);

    void reset();
    void setItem(const QString &name, const QByteArray &bytes);
    void removeItem(const QString &name);
    // "PrinterExtStatus", "CurrentStatus", "FWStatus", "ErrSupplies" of a printer.
    void setExtStatus(std::uint32_t value);
    void setWords(const std::array<std::uint32_t, 6> &words);
    void setFwStatus(std::uint32_t value);
    void setSupplies(std::array<std::uint8_t, 4> codes);
    void setPrinterName(const QString &name);
    int readCount(const QString &item) const;

    void setOpenResult(int result);
    void setNotifyResult(int result);
    struct Opened
    {
        QString name;
        std::uint32_t mode = 0;
        int opens = 0;
        int closes = 0;
    };
    Opened opened() const;

    // 0 fresh at once, 1 refused (-38), 2 pending until completeRefreshes(), 3 accepted without
    // a request id, 4 refused after acceptance.
    void setRefreshMode(int mode);
    struct Refreshes
    {
        int count = 0;
        QString request;
        QString items;
        std::uint32_t itemsBytes = 0;
        int released = 0;
    };
    Refreshes refreshes() const;
    int completeRefreshes();

    struct Notifications
    {
        int count = 0;
        QString items;
        std::uint32_t itemCount = 0;
        std::vector<std::uint32_t> messages;
        VnsrmWindow window{};
        int kills = 0;
    };
    Notifications notifications() const;

private:
    struct Controls;
    void *m_handle = nullptr;
    std::unique_ptr<Controls> m_controls;
    std::unique_ptr<StatusManagerLink> m_link;
};

// A spooler database of its own with one queue on a USB port.
class TestSpooler
{
public:
    static constexpr const char16_t *kPrinter = u"Varnel CL500 Status";

    TestSpooler();
    LocalSpooler &spooler() { return *m_spooler; }
    QString printer() const { return QString::fromUtf16(kPrinter); }
    bool setWorkOffline(bool offline);
    bool removePrinter();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LocalSpooler> m_spooler;
};

// A published window that records what reaches it.
class MessageRecorder : public QObject
{
public:
    explicit MessageRecorder(const QString &className = QStringLiteral("VNToolBoxTestSink"));
    ~MessageRecorder() override;
    WindowHandle handle() const { return m_registration.handle(); }
    int count(MessageId message) const;
    std::vector<WindowMessage> messages() const;

private:
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
    WindowRegistration m_registration;
};

} // namespace vn::test::status
