#include "toolbox/pages/diag/ChartPrintPage.h"

#include "resources/LanguageResources.h"
#include "toolbox/pjl/PageQueryTables.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>

namespace vn {

namespace {

constexpr LabelRow kLabels[] = {
    {4000, 5166, false}, // "P&itch Configuration Chart"
    {4001, 5167, false}, // "&Ghost Configuration Chart"
    {4002, 5168, false}, // "4 &Colors Configuration Chart"
    {4003, 5169, false}, // "&MQ Chart"
    {4004, 5170, false}, // "&Alignment Chart"
    {4005, 5171, false}, // "&PHD Refresh Configuration Chart"
};

constexpr ChartPrintPage::Chart kCharts[] = {
    {4000, 5172, u"CONF_%s.PRN", u"CONF_A4.PRN", u"CONF_LT.PRN"},
    {4001, 5173, u"GHOST_%s.PRN", u"GHOST_A4.PRN", u"GHOST_LT.PRN"},
    {4002, 5174, u"COLOR_%s.PRN", u"COLOR_A4.PRN", u"COLOR_LT.PRN"},
    {4003, 5175, u"MQ_%s.PRN", u"MQ_A4.PRN", u"MQ_LT.PRN"},
    {4004, 5176, u"ALIGN_%s.PRN", u"ALIGN_A4.PRN", u"ALIGN_LT.PRN"},
    {4005, 5177, u"PHD_%s.PRN", u"PHD_A4.PRN", u"PHD_LT.PRN"},
};

const QString kChartFolder = QStringLiteral("CHARTPATH");
constexpr qsizetype kMaxName = 259; // the chart name's buffer holds 260 units with its end

QString qs(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

constexpr CommandPageSpec kSpec{
    .pageId = ChartPrintPage::kPageId, .query = &PageQueryTables::chartPrint, .labels = kLabels};

} // namespace

ChartPrintPage::ChartPrintPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kSpec, context, parent)
{}

void ChartPrintPage::initialisePage()
{
    for (const Chart &chart : kCharts) {
        if (auto *button = control<QAbstractButton>(chart.button))
            // A missing file or a failed exchange has shown its message already.
            connect(button, &QAbstractButton::clicked, this,
                    [this, &chart] { [[maybe_unused]] const bool printed = printChart(chart); });
    }
    CommandPage::initialisePage();
}

bool ChartPrintPage::printChart(const Chart &chart)
{
    const QString name = LanguageResources().Text(chart.nameId).left(kMaxName);
    QString a4Path;
    if (!FindPrinterFile(kChartFolder, qs(chart.a4File), a4Path))
        return false;
    QString letterPath;
    if (!FindPrinterFile(kChartFolder, qs(chart.letterFile), letterPath))
        return false;
    // The engine fills "%s" with the paper's size name; the folder is the Letter file's.
    const QString folder = QFileInfo(letterPath).absolutePath();
    const QString pattern = QDir(folder).filePath(qs(chart.pattern));
    return runExchange(
        PjlRequest{ExchangeMode::Data, 0, false, ExchangeOption::PrintFileByPaper, pattern, name});
}

} // namespace vn
