#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "Tray Settings" (page 115): paper type and size of both trays, tray 1's custom size and the
// panel's tray pop-up. Long-edge-first Monarch and DL are list items of their own but reach the
// printer as a size and a feed direction; the custom size shows in the unit of the printer's
// IWALENGTHUNIT and travels in printer length units.
class TraySettingsPage : public SettingsPage
{
public:
    static constexpr int kPageId = 115;
    static constexpr int kTray1Size = 2621;
    static constexpr int kHeight = 2622;
    static constexpr int kWidth = 2623;

    explicit TraySettingsPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void initialisePage() override;
    void fillSpecial() override;
    void showSpecial() override;
    QString buildSpecial(const SettingRow &row) override;

private:
    bool inches() const;
    void enableCustomSize();
    QString buildTray1Size();
    QString buildCustomLength(const SettingRow &row);
};

} // namespace vn
