#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "System Settings" (page 107): power saver timers, audio tones, time-outs, panel language,
// job log, print ID and text, banner sheets, RAM disk, substitute tray, unit of length and odd
// page duplexing. Rows for all of them; the page's own code is the RAM disk (its list depends on
// the printer's RAM disk kind, and one choice is sent as up to two variables) and the panel
// language list the printer offers.
class SystemSettingsPage : public SettingsPage
{
public:
    static constexpr int kPageId = 107;
    static constexpr int kRamDisk = 1736;
    static constexpr int kLanguage = 1740;

    explicit SystemSettingsPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void fillSpecial() override;
    void showSpecial() override;
    QString buildSpecial(const SettingRow &row) override;

private:
    void fillRamDiskList();
    void fillLanguageList();
    QString buildRamDiskCommands();
};

} // namespace vn
