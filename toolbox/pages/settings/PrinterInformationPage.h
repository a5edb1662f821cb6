#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "Printer Information" (page 103): the printer's identity read with two vendor queries and
// shown as eleven label/value rows. The values it files (service tag, option list, ...) are the
// ones the rest of the program shows.
class PrinterInformationPage : public SettingsPage
{
public:
    static constexpr int kPageId = 103;
    static constexpr int kValueList = 1300;

    explicit PrinterInformationPage(PrinterContext &context, QWidget *parent = nullptr);
};

} // namespace vn
