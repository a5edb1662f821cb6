/*
 * Drives one PJL session, and optionally the control channel, with fuzz input; the first byte
 * picks the mode and the rest is the data. Each session writes to a Sink that only counts bytes.
 * Connections live in a list that the printer's restart hook walks to end every open session. Each
 * run ends by advancing simulated time two minutes, finishing all sessions as disconnected and
 * draining the scheduler.
 */
#include "printersim/fuzz/SessionFuzzEntry.h"

#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/PjlSession.h"
#include "printersim/core/Printer.h"
#include "printersim/core/Scheduler.h"

#include <QByteArray>
#include <QString>

#include <list>
#include <memory>

namespace vn::printersim::fuzz {
namespace {

struct Sink final : PjlSession::Transport
{
    qsizetype written = 0;
    bool closed = false;
    void write(const QByteArray &bytes) override { written += bytes.size(); }
    void close() override { closed = true; }
};

} // namespace

void runOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return;
    // Mode bits: the low four set the chunk size, 0x10 a 50 ms answer delay, 0x20 a 700 ms step
    // after each chunk and 0x40 a second connection; 0xFF also replays the data on the control
    // channel.
    const std::uint8_t mode = data[0];
    const QByteArrayView input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    ManualScheduler scheduler;
    PrinterModel model;
    model.timing.answerDelay = Milliseconds(mode & 0x10 ? 50 : 0);
    Printer printer(std::move(model), scheduler);
    printer.setPanelKey("KEY1");

    // sink is declared before session so that it exists when the session is built with a reference
    // to it.
    struct Connection
    {
        explicit Connection(Printer &p)
            : session(p, sink)
        {}
        Sink sink;
        PjlSession session;
    };
    // Each connection is heap-allocated, so a session keeps its address while the list grows and
    // the restart hook can reach it.
    std::list<std::unique_ptr<Connection>> connections;
    printer.onRestart = [&connections]() {
        for (auto &c : connections)
            c->session.finish(RecordedJob::End::Restart);
    };

    if (mode == 0xFF) {
        // The control channel: one command per line.
        ControlInterpreter control(printer);
        for (const QByteArray &line : input.toByteArray().split('\n'))
            control.execute(QString::fromUtf8(line.left(4096)));
    }

    connections.push_back(std::make_unique<Connection>(printer));
    PjlSession &session = connections.back()->session;
    // Example: mode 0x23 feeds 9-byte chunks (3 × 3) and advances 700 ms after each. Low bits of 0
    // feed the whole input at once, and the max with 1 keeps the step positive when the input is
    // empty.
    const qsizetype chunk = (mode & 0x0F) == 0 ? input.size() : (mode & 0x0F) * 3;
    for (qsizetype offset = 0; offset < input.size() && !session.closed();
         offset += std::max<qsizetype>(chunk, 1)) {
        session.feed(input.sliced(
            offset, std::min<qsizetype>(std::max<qsizetype>(chunk, 1), input.size() - offset)));
        if (mode & 0x20)
            scheduler.advance(Milliseconds(700));
    }
    // A second connection after the first one, as after a reconnect.
    if (mode & 0x40) {
        connections.push_back(std::make_unique<Connection>(printer));
        // The second connection sends a fixed status query, exercising a session opened after the
        // first one's traffic.
        connections.back()->session.feed("\x1B%-12345X@PJL INFO IWASTATUS\r\n\x1B%-12345X");
    }
    scheduler.advance(Milliseconds(120000));
    for (auto &c : connections)
        c->session.finish(RecordedJob::End::Disconnect);
    scheduler.runAll(10000);
    // Sessions are destroyed here while the printer and scheduler they refer to still exist.
    connections.clear();
}

} // namespace vn::printersim::fuzz
