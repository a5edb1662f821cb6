#pragma once

// A scripted PJL printer on 127.0.0.1 for the tray's probe: answers the echo, "INFO ID" and
// "INFO IWASTATUS" lines of each exchange, with a stale answer in front and an unsolicited
// status report in the middle, the way real printers muddle their answers.

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace vn::test {

class FakePjlPrinter
{
public:
    enum class Mode
    {
        Answer, // answers every exchange
        Silent, // takes the connection and says nothing
    };

    explicit FakePjlPrinter(QByteArray model, bool ofTheRange, Mode mode = Mode::Answer)
        : m_model(std::move(model))
        , m_ofTheRange(ofTheRange)
        , m_mode(mode)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_buffers.push_back({socket, {}});
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onData(socket); });
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    int port() const { return m_server.serverPort(); }
    int exchanges() const { return m_exchanges; }

private:
    struct Connection
    {
        QTcpSocket *socket;
        QByteArray buffer;
    };

    static QByteArray block(const QByteArray &echo, const QByteArray &body)
    {
        return echo + "\r\n" + body + "\r\n\f";
    }

    void onData(QTcpSocket *socket)
    {
        for (Connection &connection : m_buffers) {
            if (connection.socket != socket)
                continue;
            connection.buffer += socket->readAll();
            // An exchange ends with the UEL after its second echo.
            if (m_mode == Mode::Silent || connection.buffer.count("@PJL ECHO") < 2 ||
                !connection.buffer.endsWith("\x1b%-12345X"))
                return;
            ++m_exchanges;
            QByteArray reply = block("@PJL INFO STATUS", "CODE=10001"); // left from before
            for (QByteArray line : connection.buffer.split('\n')) {
                line = line.trimmed();
                if (line.startsWith("\x1b%-12345X"))
                    line = line.mid(9);
                if (line.startsWith("@PJL ECHO")) {
                    reply += block(line, {});
                } else if (line == "@PJL INFO ID") {
                    reply += block(line, '"' + m_model + '"');
                    reply += block("@PJL USTATUS DEVICE", "CODE=10023\r\nONLINE=TRUE");
                } else if (line == "@PJL INFO IWASTATUS") {
                    reply +=
                        block(line, m_ofTheRange ? "IWASTATUSVERSION=1\r\nFWStatus=04100000" : "?");
                }
            }
            connection.buffer.clear();
            socket->write(reply);
        }
    }

    QTcpServer m_server;
    QByteArray m_model;
    bool m_ofTheRange;
    Mode m_mode;
    std::vector<Connection> m_buffers;
    int m_exchanges = 0;
};

} // namespace vn::test
