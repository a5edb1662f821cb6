// From showing the Printer Information page to its values on screen, without the waits the
// exchange rules prescribe (the 1,500 ms before reading, the readiness passes, ...): the page is
// built from its template in the page list's place, receives WM_TB_PJL_QUERY, its query runs
// the exchange's own work on the printer's answer (job text, parsing, validation, the answer
// message to the page), the page files and shows the values, and it is painted. Goal: under
// 30 ms of our own overhead.

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pages/settings/PrinterInformationPage.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"
#include "toolbox/pjl/tests/PjlAnswerText.h"
#include "toolbox/widgets/LinkListView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <memory>

namespace vn {
namespace {

QApplication &application()
{
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "toolbox_page_bench";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

// The page with the exchange's work done in place: the printer's answer is the one a printer of
// the range sends; the relay and the prescribed waits are left out.
class BenchInformationPage : public PrinterInformationPage
{
public:
    BenchInformationPage(PrinterContext &context, QWidget *parent, const QString &answer)
        : PrinterInformationPage(context, parent)
        , m_answer(answer)
    {}

protected:
    bool runPageQuery() override
    {
        PjlJob job;
        job.Build(queryTable().joinedCommands());
        if (!job.SetResponse(m_answer, true))
            return false;
        const LResult answer =
            sendMessage(handle(), WM_TB_PJL_RESULT, reinterpret_cast<WParam>(&job.Responses()), 0);
        return answer == LResult(PageAnswer::Accepted);
    }

private:
    QString m_answer;
};

void showPrinterInformation(benchmark::State &state)
{
    application();
    const QString answer = testing_pjl::answerFor(PageQueryTables::printerInformation());
    PrinterContext context;
    QWidget pageList;
    pageList.resize(700, 500);
    QImage screen(700, 500, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        context.infoCache.clear();
        auto page = std::make_unique<BenchInformationPage>(context, &pageList, answer);
        if (!page->CreatePage()) {
            state.SkipWithError("page 103 could not be built");
            break;
        }
        page->setGeometry(180, 40, 500, 420);
        page->show();
        sendMessage(page->handle(), WM_TB_PJL_QUERY);
        QPainter painter(&screen);
        pageList.render(&painter);
        painter.end();
        const auto *list = page->control<LinkListView>(PrinterInformationPage::kValueList);
        if (!page->dataValid || !list || list->rowText(0, 1) != QStringLiteral("7QX2K41")) {
            state.SkipWithError("the page did not show the printer's values");
            break;
        }
        benchmark::DoNotOptimize(screen.constBits());
    }
}
BENCHMARK(showPrinterInformation)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vn
