#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QTcpSocket;
class QTimer;

namespace vn::monitor {

class EchoFramedAnswer;

// What a printer said about itself on its raw port.
struct ProbeResult
{
    enum class Outcome
    {
        Answered,    // it answered in PJL
        NoPjlAnswer, // it took the connection but gave no PJL answer in time
        Unreachable, // no connection
    };
    Outcome outcome = Outcome::Unreachable;
    QString model;           // "@PJL INFO ID", without its quotes; empty when it gave none
    bool ofTheRange = false; // it answered the range's status inquiry
    QString message;         // for the user: what was found or why nothing was
};

// Asks a printer for its model with "@PJL INFO ID" and whether it is of the range with
// "@PJL INFO IWASTATUS", in one exchange framed by two echoes (what came before the first is
// stale and dropped; unsolicited reports in between are skipped). Runs on the event loop of the
// calling thread; `done` is called once, unless the probe is cancelled or destroyed first.
class PrinterProbe : public QObject
{
public:
    using Done = std::function<void(const ProbeResult &)>;

    PrinterProbe();
    ~PrinterProbe() override;

    void start(const QString &host, int port, Done done,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    void cancel();
    bool isRunning() const { return m_socket != nullptr; }

private:
    void onConnected();
    void onReadyRead();
    void finish(ProbeResult result);

    QTcpSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    Done m_done;
    QString m_endpoint;
    std::string m_buffer;
    std::unique_ptr<EchoFramedAnswer> m_answer;
    bool m_connected = false;
};

} // namespace vn::monitor
