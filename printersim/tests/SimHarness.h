#pragma once

// The simulated printer in the test's own process: a manual clock, a printer and connections
// whose output is collected.

#include "printersim/core/PjlSession.h"
#include "printersim/core/Printer.h"
#include "printersim/core/Scheduler.h"
#include "printerwire/PanelKey.h"

#include <QByteArray>

#include <list>
#include <memory>

namespace vn::printersim::testing {

inline constexpr char kUel[] = "\x1B%-12345X";

inline QByteArray job(const QByteArray &commands)
{
    return QByteArray(kUel) + commands + QByteArray(kUel);
}

struct FakeTransport final : PjlSession::Transport
{
    QByteArray output;
    bool closed = false;
    void write(const QByteArray &bytes) override { output += bytes; }
    void close() override { closed = true; }
};

struct Connection
{
    explicit Connection(Printer &printer)
        : session(printer, transport)
    {}
    FakeTransport transport;
    PjlSession session;

    // The output so far, and forgets it.
    QByteArray take()
    {
        QByteArray out = transport.output;
        transport.output.clear();
        return out;
    }
};

class Harness
{
public:
    explicit Harness(PrinterModel model = {})
        : printer(std::move(model), scheduler)
    {
        const PanelKey key = DefaultPanelKey();
        printer.setPanelKey(QByteArray(reinterpret_cast<const char *>(key.data()), 4));
        // A restart drops every connection, as the server does.
        printer.onRestart = [this]() {
            for (auto &connection : connections) {
                connection->session.finish(RecordedJob::End::Restart);
                connection->transport.closed = true;
            }
        };
    }

    Connection &connect()
    {
        connections.push_back(std::make_unique<Connection>(printer));
        return *connections.back();
    }

    // Sends `bytes` on a new connection, lets due work run and returns the answer.
    QByteArray exchange(const QByteArray &bytes)
    {
        Connection &connection = connect();
        connection.session.feed(bytes);
        scheduler.advance(Milliseconds::zero());
        return connection.take();
    }

    ManualScheduler scheduler;
    Printer printer;
    std::list<std::unique_ptr<Connection>> connections;
};

} // namespace vn::printersim::testing
