// 200 simulated printers polled every 5 s by a real vnstatmon: the monitor's CPU share and
// memory, and the delay from the poll that sees a change to the subscriber's message.

#include "bench/monitor/PrinterFarm.h"
#include "monitor/libvnsrm/SrmWindow.h"
#include "monitor/libvnsrm/vnsrm.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "platform/Window.h"
#include "printerwire/StatusModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// One simulated printer, listening port and spooler queue is created for each of these, and each
// printer gets its own notification message.
constexpr int kPrinters = 200;
constexpr int kPollMs = 5000;
constexpr int kMeasureSeconds = 30;
// Each round flips this many printers, taking consecutive indices modulo kPrinters: round 0
// changes printers 0 to 19, round 1 changes 20 to 39, and round 10 returns to printer 0 and flips
// it back.
constexpr int kChangesPerRound = 20;
// Printer i subscribes with message kFirstMessage + i, so with 200 printers the sink accepts 2000
// to 2199 and maps each back to its index.
constexpr std::uint32_t kFirstMessage = 2000;

// VN_BIN_DIR wins when set; otherwise the tools are looked up next to this benchmark's executable.
// The benchmark also exports the result so vnstatmon sees the same folder.
QString binDir()
{
    const QString configured = qEnvironmentVariable("VN_BIN_DIR");
    return configured.isEmpty() ? QCoreApplication::applicationDirPath() : configured;
}

// CPU ticks (user + system) and resident memory of a process.
struct Usage
{
    // Total user plus system CPU time since the process started; callers subtract two samples to
    // get the time spent in between.
    double cpuSeconds = 0;
    // VmRSS and VmHWM from /proc/<pid>/status, divided by 1024 to turn kB into MB; each stays 0
    // when its line is absent.
    double rssMb = 0;
    double peakRssMb = 0;
};

// Reads the Linux /proc files of the process; anything that cannot be read leaves the zero
// defaults.
Usage usageOf(qint64 pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may contain spaces or ')' itself, so fields are counted from
    // the last ')'; skipping it and the following space leaves the text starting at field 3, the
    // state.
    const auto close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // Field numbers follow /proc/<pid>/stat: 14 is utime and 15 is stime, both in clock ticks,
        // which is why the loop stops at 15.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        // Ticks become seconds through the kernel's tick rate: with 100 ticks per second, 250
        // ticks of utime and 50 of stime give 3.0 s.
        usage.cpuSeconds = double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        // rfind at position 0 can only match at the start of the line, so it works as a prefix
        // test; the text after the 6-character label is parsed as a kB count, and stod skips the
        // leading spaces.
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssMb = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0)
            usage.peakRssMb = std::stod(line.substr(6)) / 1024.0;
    }
    return usage;
}

// Runs this thread's Qt event processing for the given wall time so the subscriber window's
// callbacks fire here. Each pass handles events for at most 5 ms and then sleeps 1 ms to avoid
// spinning, so the end can overshoot by a few ms.
void pump(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(1000);
    }
}

void BM_Monitor200Printers(benchmark::State &state)
{
    for (auto _ : state) {
        // A fresh temporary root for each iteration holds the runtime folder, the registry hive
        // and the spooler database; it is removed when the iteration's scope ends.
        QTemporaryDir root;
        const QDir dir(root.path());
        dir.mkpath(QStringLiteral("run"));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // These are set before the registry key is written and before vnstatmon starts. QProcess
        // hands this process's environment to the child, so the monitor and the benchmark share
        // the temporary folders and the poll interval.
        qputenv("VN_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("run"))));
        qputenv("VN_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        qputenv("VN_SPOOLER", "local");
        qputenv("VN_SPOOLER_DB", QFile::encodeName(dir.filePath(QStringLiteral("spooler.json"))));
        qputenv("VN_MONITOR_POLL_MS", QByteArray::number(kPollMs));
        qputenv("VN_BIN_DIR", QFile::encodeName(binDir()));

        // The farm must be listening before the ports are added, because each port's device URI
        // carries the port number the farm chose.
        vn::bench::PrinterFarm farm(kPrinters);
        if (!farm.start()) {
            state.SkipWithError("the printer farm cannot listen");
            return;
        }
        vn::RegistryKey key;
        if (const vn::RegistryStatus status = vn::RegistryKey::create(
                vn::RegistryHive::LocalMachine,
                QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\Bench"), {}, key);
            !status) {
            state.SkipWithError(qPrintable(status.message));
            return;
        }
        if (const vn::RegistryStatus status =
                key.writeString(QStringLiteral("PrinterModel"), QStringLiteral("CL500"));
            !status) {
            state.SkipWithError(qPrintable(status.message));
            return;
        }
        vn::LocalSpooler spooler(dir.filePath(QStringLiteral("spooler.json")));
        // Each simulated printer becomes a standard TCP/IP port pointing at its loopback port,
        // plus a queue named "Bench i" on that port. Any failure ends the iteration through
        // SkipWithError.
        for (int i = 0; i < kPrinters; ++i) {
            vn::PortInfo port;
            port.portName = QStringLiteral("IP_bench_%1").arg(i);
            port.monitorName = vn::kStandardTcpIpMonitor.toString();
            port.address = QStringLiteral("127.0.0.1");
            port.deviceUri = QStringLiteral("socket://127.0.0.1:%1").arg(farm.port(i));
            if (const vn::SpoolerStatus status = spooler.addPort(port); !status) {
                state.SkipWithError(qPrintable(status.message));
                return;
            }
            vn::PrinterQueueInfo queue;
            queue.printerName = QStringLiteral("Bench %1").arg(i);
            queue.driverName = QStringLiteral("Bench");
            queue.portName = port.portName;
            if (const vn::SpoolerStatus status = spooler.addQueue(queue); !status) {
                state.SkipWithError(qPrintable(status.message));
                return;
            }
        }

        QProcess monitor;
        monitor.setProgram(QDir(binDir()).filePath(QStringLiteral("vnstatmon")));
        monitor.setProcessChannelMode(QProcess::ForwardedChannels);
        monitor.start();
        if (!monitor.waitForStarted(10000)) {
            state.SkipWithError("vnstatmon does not start");
            return;
        }
        // Half a second of event processing gives the monitor time to come up before the
        // subscriptions are made.
        pump(std::chrono::milliseconds(500));

        // One subscriber window; printer i's change posts message 2000 + i.
        std::vector<Clock::time_point> received(kPrinters);
        std::vector<int> counts(kPrinters, 0);
        // A plain QObject serves as the window. The lambda records the latest arrival time and a
        // count per printer, and it returns 0 for every message, including those outside the
        // range.
        QObject window;
        auto registration = vn::registerWindow(
            &window,
            [&](const vn::WindowMessage &m) -> vn::LResult {
                const int i = int(m.message) - int(kFirstMessage);
                if (i >= 0 && i < kPrinters) {
                    received[std::size_t(i)] = Clock::now();
                    ++counts[std::size_t(i)];
                }
                return 0;
            },
            QStringLiteral("VNMonitorBenchSink"));
        // The registration handle is converted to the library's window form. Each printer's
        // CurrentStatus notification is then pointed at it with that printer's message, and the
        // managers stay open until the measurement ends.
        const VnsrmWindow named = vn::srmWindowOf(registration.handle());
        std::vector<VNSRM_HANDLE> managers;
        for (int i = 0; i < kPrinters; ++i) {
            const QString name = QStringLiteral("Bench %1").arg(i);
            VNSRM_HANDLE h = nullptr;
            // A nonzero return is treated as failure, and one failing printer aborts the whole
            // iteration.
            if (OpenManagerExW(reinterpret_cast<const char16_t *>(name.utf16()), 0, 3, &h) != 0) {
                state.SkipWithError("cannot open a manager");
                return;
            }
            const std::uint32_t message = kFirstMessage + std::uint32_t(i);
            std::uint32_t id = 0;
            SetNotificationMsgW(h, u"CurrentStatus", &named, message, &id);
            managers.push_back(h);
        }
        pump(std::chrono::milliseconds(kPollMs + 1000)); // every printer polled once

        // The first CPU sample is taken after the warm-up poll, so startup and first-poll work are
        // excluded. The counts are reset for the same reason.
        const qint64 pid = monitor.processId();
        const Usage before = usageOf(pid);
        const auto started = Clock::now();
        std::vector<double> delays;
        std::fill(counts.begin(), counts.end(), 0);
        int round = 0;
        int changes = 0;
        std::vector<bool> coverOpen(kPrinters, false);
        // With 5.5 s per round, a 30 s window fits roughly six rounds. That is about 120 changes
        // on printers 0 to 119, so no printer is flipped twice in one run.
        while (Clock::now() - started < std::chrono::seconds(kMeasureSeconds)) {
            // A change on a few printers, then one poll interval for the monitor to see it.
            std::vector<int> changed;
            for (int k = 0; k < kChangesPerRound; ++k) {
                const int i = (round * kChangesPerRound + k) % kPrinters;
                // Each change flips the printer between ready and cover open.
                coverOpen[std::size_t(i)] = !coverOpen[std::size_t(i)];
                // The words start as ready. A printer whose flag is now set reports cover open in
                // word 2 instead.
                vn::status::StatusWords words{0, 0, vn::status::status2::kReady, 0, 0, 0};
                if (coverOpen[std::size_t(i)])
                    words[2] = vn::status::status2::kCoverOpen;
                farm.setWords(i, words);
                changed.push_back(i);
                ++changes;
            }
            // The counts are copied before the wait, so only messages arriving during this round
            // count as the reaction to this round's change.
            const std::vector<int> seenBefore = counts;
            // Half a second beyond one poll interval lets every changed printer be polled once
            // more.
            pump(std::chrono::milliseconds(kPollMs + 500));
            // A delay is kept only if the farm served the new status and at least one message for
            // that printer arrived during the round. The value is the latest arrival time minus
            // the time the changed status was first served. Changes missing either part are not
            // counted as delivered.
            for (int i : changed) {
                const auto served = farm.served(i);
                if (served && counts[std::size_t(i)] > seenBefore[std::size_t(i)])
                    delays.push_back(std::chrono::duration<double, std::milli>(
                                         received[std::size_t(i)] - *served)
                                         .count());
            }
            ++round;
        }
        // Wall time runs to the end of the last round, which can pass kMeasureSeconds by up to one
        // round.
        const double wall = std::chrono::duration<double>(Clock::now() - started).count();
        const Usage after = usageOf(pid);
        // Subscriptions are closed before the monitor is stopped. terminate asks the process to
        // end, and the benchmark waits up to 5 s for it.
        for (VNSRM_HANDLE h : managers)
            CloseManager(h);
        monitor.terminate();
        monitor.waitForFinished(5000);

        std::sort(delays.begin(), delays.end());
        // Picks index floor(p * n), capped at n - 1. For 120 delays, p = 0.5 picks index 60; an
        // empty list yields -1 as a marker.
        const auto percentile = [&delays](double p) {
            return delays.empty() ? -1.0
                                  : delays[std::min(delays.size() - 1,
                                                    std::size_t(p * double(delays.size())))];
        };
        // This is the share of one core: 0.6 s of extra CPU over 30 s of wall time gives 2.0.
        const double cpu = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
        state.counters["printers"] = kPrinters;
        state.counters["cpu_percent"] = cpu;
        state.counters["rss_mb"] = after.rssMb;
        state.counters["peak_rss_mb"] = after.peakRssMb;
        state.counters["delay_p50_ms"] = percentile(0.5);
        state.counters["delay_max_ms"] = delays.empty() ? -1.0 : delays.back();
        state.counters["changes"] = changes;
        // The message count equals the number of delays kept, that is, the changes counted as
        // delivered.
        state.counters["messages"] = double(delays.size());
        std::printf("monitor with %d printers polled every %d ms, %.0f s measured:\n"
                    "  CPU %.2f %% of one core (goal < 5 %%)\n"
                    "  memory %.1f MB resident, peak %.1f MB (goal < 100 MB)\n"
                    "  change seen by a poll -> subscriber's message: median %.1f ms, max %.1f ms "
                    "(goal < 200 ms); %zu of %d changes delivered\n"
                    "  status inquiries answered: %lld\n",
                    kPrinters, kPollMs, wall, cpu, after.rssMb, after.peakRssMb, percentile(0.5),
                    delays.empty() ? -1.0 : delays.back(), delays.size(), changes,
                    farm.inquiries());
    }
}

} // namespace

// A single iteration is enough because each one lasts over half a minute. UseRealTime reports wall
// time, because the measured work happens in other processes and threads.
BENCHMARK(BM_Monitor200Printers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Google Benchmark's main, with the Qt application the subscriber window needs.
int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs, so the event processing and window
    // registration inside it have an application to work with.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
