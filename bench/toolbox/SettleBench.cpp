// What a user waits for, side by side in one run, with the Tool Box's main window in this process
// against a simulated printer behind a real status monitor (no waits tallied away: real time):
//   MainWindowMapped    from building the main window until it is shown with its status line
//                       filled from the monitor's items
//   MainWindowSettled   the same, until its first page, Printer Information, shows the values it
//                       read from the printer
//   OpenPage            on an open, settled window: from selecting a page in the list until its
//                       values are shown. Menu Settings (104) when it is built, else the heaviest
//                       page there is (the label names the page)
//   ApplySettings       on System Settings (107): from pressing "Apply New Settings" with one
//                       time-out changed until the apply, with its read-back, has ended and the
//                       printer holds the new value (no restart)
// Settled and OpenPage also report `bar_full_ms`: when the values were in and the progress
// dialog began to show its full bar (its closing pause, the only wait of the user-interface
// thread in an exchange), so the pause itself can be told apart.
// Goals: settled under 400 ms, a page under 150 ms, an apply under 500 ms.

#include "platform/Clock.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/SettingsPage.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/pages/settings/SystemSettingsPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace vn {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kPrinterInformation = 103;
constexpr int kMenuSettings = 104;
constexpr int kReports = 105;
constexpr int kMaintenanceTab = 1;
constexpr int kPowerSaveTime = 1729;

// The real clock, noting when the user-interface thread last began to wait.
class UiWaitClock final : public Clock
{
public:
    Milliseconds now() const override { return m_real.now(); }
    void sleep(Milliseconds duration) override
    {
        if (QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread())
            m_uiWaitStart.store(Steady::now().time_since_epoch().count());
        m_real.sleep(duration);
    }
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds realBudget)> &blockingWait) override
    {
        return m_real.waitFor(timeout, blockingWait);
    }
    void clear() { m_uiWaitStart.store(0); }
    // Milliseconds from `from` to the last wait of the UI thread; 0 when there was none.
    double uiWaitAfter(Steady::time_point from) const
    {
        const auto at = m_uiWaitStart.load();
        if (at == 0)
            return 0;
        const Steady::time_point start{Steady::duration(at)};
        return std::chrono::duration<double, std::milli>(start - from).count();
    }

private:
    RealClock m_real{1.0};
    std::atomic<Steady::rep> m_uiWaitStart{0};
};

UiWaitClock &uiWaitClock()
{
    static UiWaitClock clock;
    static ScopedSystemClock installed(clock);
    return clock;
}

// The one world of the run: a simulated printer, its queue, and the monitor, polled once.
test::ToolBoxWorld *world()
{
    static std::unique_ptr<test::ToolBoxWorld> instance = [] {
        test::toolBoxApplication();
        uiWaitClock();
        registerToolPages();
        // A message box would wait for a click: count it and go on.
        setMessageBoxHook([](const MessageBoxRequest &request) {
            std::fprintf(stderr, "toolbox_settle_bench: message: %s\n", qPrintable(request.text));
            return MessageAnswer::Ok;
        });
        auto created = std::make_unique<test::ToolBoxWorld>();
        QString error;
        if (!created->start(&error)) {
            std::fprintf(stderr, "toolbox_settle_bench: no world: %s\n", qPrintable(error));
            return std::unique_ptr<test::ToolBoxWorld>();
        }
        return created;
    }();
    return instance.get();
}

// Processes events until `done` or 60 s; whether it came true.
bool processUntil(const std::function<bool()> &done)
{
    const auto limit = Steady::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Steady::now() >= limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

bool pageFilled(const ToolBoxDialog &dialog, int pageId)
{
    const ToolPage *page = dialog.pageList()->currentPage();
    return page && page->pageId() == pageId && page->dataValid;
}

void close(std::unique_ptr<ToolBoxDialog> &dialog)
{
    dialog->closeForGonePrinter();
    dialog.reset();
    QCoreApplication::processEvents();
}

// Opens the main window, times it until `ready`, and lets it settle before closing it.
void openMainWindowUntil(benchmark::State &state,
                         const std::function<bool(const ToolBoxDialog &)> &ready)
{
    test::ToolBoxWorld *w = world();
    if (!w) {
        state.SkipWithError("the simulated printer and monitor did not start");
        return;
    }
    for (auto _ : state) {
        uiWaitClock().clear();
        const auto started = Steady::now();
        std::unique_ptr<ToolBoxDialog> dialog = test::openToolBoxDialog(*w, w->queueName());
        const bool reached = dialog && processUntil([&] { return ready(*dialog); });
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        if (!reached) {
            state.SkipWithError("the main window did not get there");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["bar_full_ms"] = uiWaitClock().uiWaitAfter(started);
        state.PauseTiming();
        // One exchange per printer at a time: the first page's ends before the next window.
        if (!processUntil([&] { return pageFilled(*dialog, kPrinterInformation); }))
            state.SkipWithError("the first page did not fill");
        close(dialog);
        state.ResumeTiming();
    }
}

void MainWindowMapped(benchmark::State &state)
{
    openMainWindowUntil(state, [](const ToolBoxDialog &dialog) {
        return dialog.isVisible() && dialog.isInitialized() &&
               !dialog.pageList()->statusLineText().isEmpty();
    });
}

void MainWindowSettled(benchmark::State &state)
{
    openMainWindowUntil(
        state, [](const ToolBoxDialog &dialog) { return pageFilled(dialog, kPrinterInformation); });
}

void OpenPage(benchmark::State &state)
{
    test::ToolBoxWorld *w = world();
    if (!w) {
        state.SkipWithError("the simulated printer and monitor did not start");
        return;
    }
    const int target = isPageRegistered(kMenuSettings) ? kMenuSettings : kPrinterInformation;
    state.SetLabel(target == kMenuSettings ? "Menu Settings (104)"
                                           : "Printer Information (103); Menu Settings not built");
    std::unique_ptr<ToolBoxDialog> dialog = test::openToolBoxDialog(*w, w->queueName());
    if (!dialog || !processUntil([&] { return pageFilled(*dialog, kPrinterInformation); })) {
        state.SkipWithError("the main window did not settle");
        return;
    }
    PageList *list = dialog->pageList();
    for (auto _ : state) {
        state.PauseTiming();
        // Away to a page that reads nothing from the printer, and let its status refresh end.
        if (!list->selectFunction(kReports)) {
            state.SkipWithError("no other page to leave for");
            break;
        }
        const auto away = Steady::now() + std::chrono::milliseconds(100);
        processUntil([&] { return Steady::now() >= away; });
        state.ResumeTiming();

        uiWaitClock().clear();
        const auto started = Steady::now();
        const bool selected = list->selectFunction(target);
        const bool filled = selected && processUntil([&] { return pageFilled(*dialog, target); });
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        if (!filled) {
            state.SkipWithError("the page did not show the printer's values");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["bar_full_ms"] = uiWaitClock().uiWaitAfter(started);
    }
    close(dialog);
}

// The value the printer holds for `name` now; empty when it did not say.
QString printerSetting(test::ToolBoxWorld &w, const QString &name)
{
    const QStringList lines =
        w.printer().control(QStringLiteral("settings")).value_or(QStringList());
    for (const QString &line : lines) {
        if (line.startsWith(name + u'='))
            return line.mid(name.size() + 1);
    }
    return {};
}

void ApplySettings(benchmark::State &state)
{
    test::ToolBoxWorld *w = world();
    if (!w || !isPageRegistered(SystemSettingsPage::kPageId)) {
        state.SkipWithError("no simulated printer or no System Settings page");
        return;
    }
    std::unique_ptr<ToolBoxDialog> dialog =
        test::openToolBoxDialog(*w, w->queueName(), kMaintenanceTab, SystemSettingsPage::kPageId);
    if (!dialog ||
        !processUntil([&] { return pageFilled(*dialog, SystemSettingsPage::kPageId); })) {
        state.SkipWithError("System Settings did not fill");
        return;
    }
    auto *page = dynamic_cast<SettingsPage *>(dialog->pageList()->currentPage());
    auto *timeOut = page ? page->control<QComboBox>(kPowerSaveTime) : nullptr;
    auto *apply = page ? page->control<QAbstractButton>(kApplyButton) : nullptr;
    if (!timeOut || !apply) {
        state.SkipWithError("the page lacks its time-out list or its apply button");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Always a change: each repetition comes here with a new window.
        const QString value =
            printerSetting(*w, QStringLiteral("POWERSAVETIME")) == QLatin1String("12")
                ? QStringLiteral("5")
                : QStringLiteral("12");
        const int index = timeOut->findText(value);
        timeOut->setCurrentIndex(index);
        Q_EMIT timeOut->activated(index);
        state.ResumeTiming();

        uiWaitClock().clear();
        const auto started = Steady::now();
        apply->click(); // the apply's exchange, read-back included, runs inside
        const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
        if (index < 0 || printerSetting(*w, QStringLiteral("POWERSAVETIME")) != value) {
            state.SkipWithError("the printer does not hold the applied value");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["bar_full_ms"] = uiWaitClock().uiWaitAfter(started);
    }
    close(dialog);
}

} // namespace
} // namespace vn

// Five runs of one each, warm (the world is up before the first): mean, median and spread.
BENCHMARK(vn::MainWindowMapped)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(vn::MainWindowSettled)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(vn::OpenPage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(vn::ApplySettings)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
