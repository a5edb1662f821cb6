#pragma once

// Real processes for the end-to-end tests: a simulated printer (vnprintersim), a private
// registry, a local spooler database and runtime folder, the monitor that libvnsrm starts, and
// a published window that collects the messages the library posts.

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Window.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vn::test {

// The folder of the built programs.
QString binDir();

// Runs `condition` with Qt events processed in between, for at most `timeout`.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

class SimulatedPrinter
{
public:
    SimulatedPrinter() = default;
    ~SimulatedPrinter();
    // `scenario`: a JSON scenario for the printer to start with (none when empty).
    bool start(const QString &folder, QString *error, const QByteArray &scenario = {});
    void stop();
    int port() const { return m_port; }
    // One control command; the reply lines, or nothing when it was refused.
    std::optional<QStringList> control(const QString &command);

private:
    std::unique_ptr<QProcess> m_process;
    QString m_controlPath;
    int m_port = 0;
};

// A published window that records what reaches it.
class MessageSink : public QObject
{
public:
    MessageSink();
    ~MessageSink() override;
    VnsrmWindow srmWindow() const;
    std::vector<WindowMessage> messages() const;
    int count(MessageId message) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<WindowMessage> m_messages;
    WindowRegistration m_registration;
};

// A temporary world: registry, spooler, runtime folder, one simulated printer behind a standard
// TCP/IP port, and its queue under a monitored driver.
class MonitorWorld
{
public:
    static constexpr const char16_t *kPrinter = u"Varnel CL500 Test";
    static constexpr const char *kDriver = "Varnel CL500 PCL";

    explicit MonitorWorld(int pollMs, QByteArray scenario = {});
    ~MonitorWorld();
    bool setUp(QString *error);
    SimulatedPrinter &printer() { return m_printer; }
    QString root() const { return m_root.path(); }
    // The monitor's process, from its lock file; 0 when none runs.
    qint64 monitorPid() const;
    void killMonitor(int signal);

private:
    QTemporaryDir m_root;
    int m_pollMs;
    QByteArray m_scenario;
    SimulatedPrinter m_printer;
};

// Opens a manager, 0 on failure.
VNSRM_HANDLE open(const char16_t *printer, std::uint32_t mode);
std::vector<char> read(VNSRM_HANDLE manager, const char16_t *item, std::int32_t *result = nullptr);
std::uint32_t word(const std::vector<char> &bytes, int index);
std::string lastError();

} // namespace vn::test
