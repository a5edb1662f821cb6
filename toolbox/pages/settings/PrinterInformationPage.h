#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "Printer Information" (page 103): the printer's identity read with two vendor queries and
// shown as eleven label/value rows. The values it files (service tag, option list, ...) are the
// ones the rest of the program shows. For a PJL printer of another maker it shows what the
// status monitor read with the standard commands instead: model, memory, trays, duplex unit.
class PrinterInformationPage : public SettingsPage
{
public:
    static constexpr int kPageId = 103;
    static constexpr int kValueList = 1300;

    explicit PrinterInformationPage(PrinterContext &context, QWidget *parent = nullptr);

    bool worksWithStandardPjl() const override { return true; }

protected:
    void initialisePage() override;

private:
    // Files the standard identity the status monitor holds into the page's slots.
    void fileStandardIdentity();

    bool m_standard;
};

} // namespace vn
