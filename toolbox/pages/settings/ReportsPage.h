#pragma once

#include "toolbox/pagekit/CommandPage.h"

namespace vn {

// "Reports" (page 105): six buttons, each asking the printer to print one of its built-in
// reports. The engine's progress dialog covers each request; the page shows nothing of its own.
class ReportsPage : public CommandPage
{
public:
    static constexpr int kPageId = 105;
    static constexpr int kPrinterSettings = 1500;
    static constexpr int kPanelSettings = 1501;
    static constexpr int kJobHistory = 1502;
    static constexpr int kErrorHistory = 1503;
    static constexpr int kPrintMeter = 1504;
    static constexpr int kColorTestPage = 1505;

    explicit ReportsPage(PrinterContext &context, QWidget *parent = nullptr);
};

} // namespace vn
