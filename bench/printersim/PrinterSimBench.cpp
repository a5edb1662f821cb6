// How fast the simulated printer answers the largest page query, the Menu Settings page's 39
// commands (goal: under 5 ms): in process, and over TCP from the real vnprintersim.

#include "printersim/core/PjlSession.h"
#include "printersim/core/Printer.h"
#include "printersim/core/Scheduler.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

namespace {

using namespace vn;
using namespace vn::printersim;

// The PJL job for the 39 Menu Settings commands is built and turned into Latin-1 bytes, the form
// both the in-process session and the socket take.
QByteArray menuSettingsJob()
{
    PjlJob job;
    return job.Build(PageQueryTables::menuSettings().joinedCommands()).toLatin1();
}

// Collects everything the session writes. close does nothing, because the output is read after the
// session is gone.
struct Sink final : PjlSession::Transport
{
    QByteArray output;
    void write(const QByteArray &bytes) override { output += bytes; }
    void close() override {}
};

// The printer's own work: parse the job, run 39 commands, format the answer.
void BM_MenuSettingsAnswerInProcess(benchmark::State &state)
{
    // The printer and its scheduler live across iterations, so journal_jobs reports what all
    // iterations together left in the journal.
    ManualScheduler scheduler;
    Printer printer(PrinterModel{}, scheduler);
    const QByteArray job = menuSettingsJob();
    std::size_t answerBytes = 0;
    for (auto _ : state) {
        Sink sink;
        {
            // The session lives in its own scope, so it is destroyed before the output size is
            // taken.
            PjlSession session(printer, sink);
            session.feed(job);
        }
        answerBytes = std::size_t(sink.output.size());
        benchmark::DoNotOptimize(sink.output.data());
    }
    state.counters["answer_bytes"] = double(answerBytes);
    state.counters["journal_jobs"] = double(printer.journal().jobs().size());
}
BENCHMARK(BM_MenuSettingsAnswerInProcess)->Unit(benchmark::kMicrosecond);

// The whole round trip as a client sees it: connect, send, read all 39 answers, parse and check
// them with the Tool Box's own code, disconnect.
void BM_MenuSettingsRoundTripTcp(benchmark::State &state)
{
    // vnprintersim is expected next to this benchmark's executable, which is found through
    // /proc/self/exe.
    const QString bin = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    QProcess sim;
    // Port 0 lets the simulator choose the port. The chosen port is then read from its first
    // output line.
    sim.start(QDir(bin).filePath(QStringLiteral("vnprintersim")),
              {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    if (!sim.waitForStarted(10000) || !sim.waitForReadyRead(10000)) {
        state.SkipWithError("vnprintersim did not start");
        return;
    }
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromLatin1(sim.readLine()));
    if (!match.hasMatch()) {
        state.SkipWithError("no \"listening on\" line");
        return;
    }
    const quint16 port = static_cast<quint16>(match.captured(1).toUInt());
    const PjlQueryTable table = PageQueryTables::menuSettings();
    const QByteArray job = menuSettingsJob();
    const int blocks = int(table.size());
    for (auto _ : state) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(5000)) {
            state.SkipWithError("cannot connect");
            break;
        }
        socket.write(job);
        QByteArray answer;
        // One form feed ends each answer block, so reading stops after one per table row, or after
        // 5 s without data.
        while (answer.count('\f') < blocks && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        PjlJob reply;
        if (!reply.SetResponse(QString::fromLatin1(answer), true) ||
            !ValidateResponses(reply.Responses(), table)) {
            state.SkipWithError("incomplete or invalid answer");
            break;
        }
        socket.disconnectFromHost();
        // Waits only when the disconnect has not already completed.
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(5000);
    }
    sim.terminate();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_MenuSettingsRoundTripTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
