#pragma once

#include "toolbox/pagekit/CommandPage.h"

#include <string_view>

namespace vn {

// "Chart Print" (page 128): prints the service charts the status monitor's installation provides
// as ready-made print files, one for A4 and one for Letter paper each. Both files must exist;
// the exchange engine picks the one for the paper in the trays and prints it under the chart's
// name.
class ChartPrintPage : public CommandPage
{
public:
    static constexpr int kPageId = 128;

    struct Chart
    {
        int button;
        unsigned nameId; // the chart's name: the print job's document name
        std::u16string_view pattern;
        std::u16string_view a4File;
        std::u16string_view letterFile;
    };

    explicit ChartPrintPage(PrinterContext &context, QWidget *parent = nullptr);

    // What a press of the chart's button does: false when a file is missing ("Cannot find
    // file." was shown and nothing was sent) or the exchange failed.
    [[nodiscard]] bool printChart(const Chart &chart);

protected:
    void initialisePage() override;
};

} // namespace vn
