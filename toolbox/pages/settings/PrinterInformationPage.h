#pragma once

#include "toolbox/pagekit/ToolPage.h"

namespace vn {

// "Printer Information" (page 103): the printer's identity read with two vendor queries and
// shown as eleven label/value rows. The values it files (service tag, option list, ...) are the
// ones the rest of the program shows.
class PrinterInformationPage : public ToolPage
{
public:
    static constexpr int kPageId = 103;
    static constexpr int kValueList = 1300;

    explicit PrinterInformationPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void initialisePage() override;
    PjlQueryTable queryTable() const override;
    void onQuery() override;
    void storeAnswer(const PjlResponse &pair, LParam marker) override;
    void showValues() override;
};

} // namespace vn
