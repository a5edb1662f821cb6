// The Printer Information page shown in the main window and filled through the exchange engine,
// the status monitor and a simulated printer, all real. The exchange rules prescribe waits (the
// readiness passes, 1,500 ms before reading the answer, 1,000 ms before the progress dialog
// closes, ...); every wait goes through the process clock, which here tallies them, and the
// figure is the time from creating the page until the exchange has returned and the window is
// painted, minus those waits. What is left is our own work (page, engine, progress dialog,
// status reading) plus the status monitor's and the simulated printer's answer times, so it is
// an upper bound of our own overhead; toolbox_page's showPrinterInformation is the page's share.
// Goal: under 30 ms.

#include "platform/Clock.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/pages/settings/PrinterInformationPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <mutex>
#include <vector>

namespace vn {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The real clock, recording when each wait began and ended.
class WaitTallyClock final : public Clock
{
public:
    Milliseconds now() const override { return m_real.now(); }
    void sleep(Milliseconds duration) override
    {
        const SteadyTime begin = std::chrono::steady_clock::now();
        m_real.sleep(duration);
        record(begin);
    }
    bool waitFor(Milliseconds timeout,
                 const std::function<bool(Milliseconds realBudget)> &blockingWait) override
    {
        const SteadyTime begin = std::chrono::steady_clock::now();
        const bool met = m_real.waitFor(timeout, blockingWait);
        record(begin);
        return met;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_waits.clear();
    }
    // Time spent waiting between `from` and `to`; overlapping waits of several threads count
    // once.
    std::chrono::nanoseconds waited(SteadyTime from, SteadyTime to) const
    {
        std::vector<std::pair<SteadyTime, SteadyTime>> waits;
        {
            std::lock_guard lock(m_mutex);
            waits = m_waits;
        }
        std::sort(waits.begin(), waits.end());
        std::chrono::nanoseconds total{0};
        SteadyTime coveredTo = from;
        for (auto [begin, end] : waits) {
            begin = std::max(begin, coveredTo);
            end = std::min(end, to);
            if (end > begin) {
                total += end - begin;
                coveredTo = end;
            }
        }
        return total;
    }

private:
    void record(SteadyTime begin)
    {
        std::lock_guard lock(m_mutex);
        m_waits.emplace_back(begin, std::chrono::steady_clock::now());
    }

    RealClock m_real{1.0};
    mutable std::mutex m_mutex;
    std::vector<std::pair<SteadyTime, SteadyTime>> m_waits;
};

void showPrinterInformationThroughThePrinter(benchmark::State &state)
{
    test::toolBoxApplication();
    static WaitTallyClock clock;
    ScopedSystemClock installed(clock);
    int messages = 0;
    setMessageBoxHook([&messages](const MessageBoxRequest &) {
        ++messages;
        return MessageAnswer::Ok;
    });

    test::ToolBoxWorld world;
    QString error;
    if (!world.start(&error)) {
        state.SkipWithError(qPrintable(QStringLiteral("no printer world: ") + error));
        return;
    }
    registerToolPages();
    std::unique_ptr<ToolBoxDialog> dialog = test::openToolBoxDialog(world, world.queueName());
    if (!dialog || !dialog->isInitialized()) {
        state.SkipWithError("the main window did not start");
        return;
    }
    PageList *pageList = dialog->pageList();
    // The main window's own first page reads the printer first; one exchange at a time.
    const SteadyTime firstLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(pageList->currentPage() && pageList->currentPage()->dataValid) && messages == 0 &&
           std::chrono::steady_clock::now() < firstLimit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (messages != 0 || !pageList->currentPage() || !pageList->currentPage()->dataValid) {
        state.SkipWithError("the main window's first page did not read the printer");
        return;
    }
    QImage screen(dialog->size(), QImage::Format_ARGB32_Premultiplied);

    for (auto _ : state) {
        clock.clear();
        dialog->context().infoCache.clear();
        const SteadyTime begin = std::chrono::steady_clock::now();

        std::unique_ptr<ToolPage> page =
            createRegisteredPage(PrinterInformationPage::kPageId, dialog->context(), pageList);
        if (!page) {
            state.SkipWithError("page 103 could not be built");
            break;
        }
        page->setParentWindow(pageList->handle());
        page->setGeometry(pageList->currentPage() ? pageList->currentPage()->geometry()
                                                  : QRect(180, 40, 500, 420));
        page->show();
        postMessage(page->handle(), WM_TB_PJL_QUERY);
        const SteadyTime limit = begin + std::chrono::seconds(60);
        while (!page->dataValid && messages == 0 && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QPainter painter(&screen);
        dialog->render(&painter);
        painter.end();

        const SteadyTime end = std::chrono::steady_clock::now();
        const auto *list = page->control<LinkListView>(PrinterInformationPage::kValueList);
        if (!page->dataValid || !list || list->rowText(0, 1).isEmpty()) {
            state.SkipWithError("the page did not show the printer's values");
            break;
        }
        const auto own = (end - begin) - clock.waited(begin, end);
        state.SetIterationTime(std::chrono::duration<double>(own).count());
        state.counters["waited_ms"] =
            std::chrono::duration<double, std::milli>(clock.waited(begin, end)).count();
        page.reset();
    }
    dialog->closeForGonePrinter();
    dialog.reset();
    setMessageBoxHook({});
}
BENCHMARK(showPrinterInformationThroughThePrinter)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vn
