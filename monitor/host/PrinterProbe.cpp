/*
 * Runs one PJL exchange over a raw TCP connection. start makes a fresh socket and a single-shot
 * timer. onConnected sends the ID and IWASTATUS inquiries between two fresh echo tokens, and
 * onReadyRead collects bytes into blocks for EchoFramedAnswer until it is done. The answer, the
 * timeout and a socket error each end through finish, which takes the callback out, tears down
 * with cancel and only then calls it, so a second ending finds no callback.
 */
#include "monitor/host/PrinterProbe.h"

#include "monitor/vnstatmon/PjlWire.h"

#include <QTcpSocket>
#include <QTimer>

namespace vn::monitor {

namespace {

constexpr std::string_view kInquiryEcho = "@PJL INFO IWASTATUS";
constexpr std::string_view kIdEcho = "@PJL INFO ID";
constexpr std::string_view kInquiryVersion = "IWASTATUSVERSION=";

// Example: `"C210 Series"` becomes `C210 Series`. A lone `"` has size 1 and is kept as is. "?"
// means the printer names no model, so it gives an empty string.
QString modelFromId(const std::string &body)
{
    QString model = QString::fromLatin1(body).trimmed();
    if (model.size() >= 2 && model.startsWith(u'"') && model.endsWith(u'"'))
        model = model.mid(1, model.size() - 2).trimmed();
    return model == u"?" ? QString() : model;
}

} // namespace

PrinterProbe::PrinterProbe() = default;

PrinterProbe::~PrinterProbe()
{
    cancel();
}

void PrinterProbe::start(const QString &host, int port, Done done,
                         std::chrono::milliseconds timeout)
{
    // A probe already running is torn down without calling its callback.
    cancel();
    m_done = std::move(done);
    m_endpoint = QStringLiteral("%1 port %2").arg(host).arg(port);
    m_buffer.clear();
    m_connected = false;
    m_answer.reset();
    m_socket = new QTcpSocket(this);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // The timeout tells the two failures apart by m_connected: connected but no complete answer is
    // NoPjlAnswer.
    QObject::connect(m_timer, &QTimer::timeout, this, [this] {
        ProbeResult result;
        result.outcome =
            m_connected ? ProbeResult::Outcome::NoPjlAnswer : ProbeResult::Outcome::Unreachable;
        result.message =
            m_connected ? QStringLiteral("The device at %1 gave no PJL answer.").arg(m_endpoint)
                        : QStringLiteral("No printer answers at %1 (no connection in time).")
                              .arg(m_endpoint);
        finish(result);
    });
    QObject::connect(m_socket, &QTcpSocket::connected, this, [this] { onConnected(); });
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // Bytes the printer sent before closing may still be unread. If they complete the answer,
        // finish has already cleared m_socket and the check below returns.
        if (m_connected && m_socket->error() == QAbstractSocket::RemoteHostClosedError)
            onReadyRead(); // what came before the close still counts
        if (!m_socket)
            return;
        ProbeResult result;
        result.outcome =
            m_connected ? ProbeResult::Outcome::NoPjlAnswer : ProbeResult::Outcome::Unreachable;
        result.message =
            QStringLiteral("No printer answers at %1: %2").arg(m_endpoint, m_socket->errorString());
        finish(result);
    });
    m_timer->start(timeout);
    m_socket->connectToHost(host, static_cast<quint16>(port));
}

void PrinterProbe::cancel()
{
    m_done = nullptr;
    if (m_socket) {
        // Signals are disconnected before abort so the abort's own error cannot re-enter the
        // handlers. deleteLater is used because cancel can run inside one of this socket's signal
        // handlers.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void PrinterProbe::onConnected()
{
    m_connected = true;
    // Fresh tokens for each connection, one opening and one closing the exchange, so that echoes
    // from another exchange do not match.
    const std::string tokens[2] = {makeEchoToken(), makeEchoToken()};
    m_answer = std::make_unique<EchoFramedAnswer>(tokens[0], tokens[1]);
    const std::string job = wrapExchange(
        std::string(kIdEcho) + "\r\n" + std::string(kInquiryEcho) + "\r\n", tokens[0], tokens[1]);
    m_socket->write(job.data(), static_cast<qint64>(job.size()));
}

void PrinterProbe::onReadyRead()
{
    // Data can arrive before onConnected has made m_answer, or after finish has cleared the
    // socket.
    if (!m_socket || !m_answer)
        return;
    const QByteArray data = m_socket->readAll();
    m_buffer.append(data.constData(), static_cast<std::size_t>(data.size()));
    for (std::string &block : takeBlocks(m_buffer))
        m_answer->add(std::move(block));
    if (!m_answer->done())
        return;
    ProbeResult result;
    result.outcome = ProbeResult::Outcome::Answered;
    if (const auto id = m_answer->bodyOf(kIdEcho))
        result.model = modelFromId(*id);
    if (const auto inquiry = m_answer->bodyOf(kInquiryEcho))
        result.ofTheRange = inquiry->rfind(kInquiryVersion, 0) == 0;
    const QString model = result.model.isEmpty()
                              ? QStringLiteral("a printer that does not name its model")
                              : result.model;
    result.message = result.ofTheRange
                         ? QStringLiteral("%1 answers at %2 (a printer of the Varnel range).")
                               .arg(model, m_endpoint)
                         : QStringLiteral("%1 answers at %2 (a PJL printer not of the Varnel "
                                          "range: status only).")
                               .arg(model, m_endpoint);
    finish(result);
}

void PrinterProbe::finish(ProbeResult result)
{
    // Moved out before cancel, which clears m_done; the callback may then start a new probe on
    // this object.
    Done done = std::move(m_done);
    cancel();
    if (done)
        done(result);
}

} // namespace vn::monitor
