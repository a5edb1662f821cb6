// The Tool Box's start against a real status monitor that has polled the simulated printer once:
//   StartProgram     `vntoolbox /P:<queue>` until its main window answers another process, which
//                    it does once its event loop runs: the window is shown and its status line
//                    was filled from the monitor's items before that. Peak memory of the program
//                    (VmHWM) is reported with it.
//   OpenMainWindow   the same main window built and shown in this process, until its status line
//                    shows the printer's state (no process start, no dynamic loading).
// Goals: under 400 ms to the window, under 80 MB peak memory.

#include "toolbox/app/PageList.h"
#include "toolbox/app/SingleInstance.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Steady = std::chrono::steady_clock;

// The one world of the run: a simulated printer, its queue, and the monitor, polled once.
vn::test::ToolBoxWorld *world()
{
    static std::unique_ptr<vn::test::ToolBoxWorld> instance = [] {
        vn::test::toolBoxApplication();
        auto created = std::make_unique<vn::test::ToolBoxWorld>();
        QString error;
        if (!created->start(&error)) {
            std::fprintf(stderr, "toolbox_bench: no world: %s\n", qPrintable(error));
            return std::unique_ptr<vn::test::ToolBoxWorld>();
        }
        return created;
    }();
    return instance.get();
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Peak resident memory of a process in MB (VmHWM); 0 when it cannot be read.
double peakMemoryMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void StartProgram(benchmark::State &state)
{
    vn::test::ToolBoxWorld *w = world();
    if (!w) {
        state.SkipWithError("the simulated printer and monitor did not start");
        return;
    }
    double peakMb = 0;
    double worstMs = 0;
    for (auto _ : state) {
        const auto started = Steady::now();
        QProcess *program = w->startToolBox({QStringLiteral("/P:") + w->queueName()});
        vn::WindowHandle window;
        while (window.isNull() && program->state() != QProcess::NotRunning) {
            window = vn::findInstanceWindow(w->queueName());
            if (window.isNull())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        if (window.isNull()) {
            state.SkipWithError("the Tool Box ended without showing its window");
            return;
        }
        state.SetIterationTime(seconds);
        worstMs = std::max(worstMs, seconds * 1000);
        peakMb = std::max(peakMb, peakMemoryMb(program->processId()));
        // Its first page reads the printer: let that end, then close the program as for a
        // removed queue (no question).
        state.PauseTiming();
        pump(3000);
        vn::sendMessage(window, vn::WM_TB_PRINTER_GONE);
        if (!program->waitForFinished(15000))
            program->kill();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["peak_rss_MB"] = peakMb;
}

void OpenMainWindow(benchmark::State &state)
{
    vn::test::ToolBoxWorld *w = world();
    if (!w) {
        state.SkipWithError("the simulated printer and monitor did not start");
        return;
    }
    for (auto _ : state) {
        const auto started = Steady::now();
        auto window = vn::test::openToolBoxDialog(*w, w->queueName());
        const bool filled =
            window && window->isInitialized() && !window->pageList()->statusLineText().isEmpty();
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        if (!filled) {
            state.SkipWithError("the main window did not fill its status line");
            return;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        window.reset(); // before its first page's query runs
        pump(200);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(StartProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
