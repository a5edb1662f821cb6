#pragma once

#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// "Registration Adjustment" (page 109): the printer's automatic colour registration setting,
// an automatic correction now, the registration chart, and one-shot manual corrections of -9 to
// +9 steps per colour across (lateral) and along (process) the paper. Manual corrections are
// commands, not settings: they are never read back and the lists return to 0 once sent. They
// are usable only while the automatic registration is off.
class RegistrationAdjustmentPage : public SettingsPage
{
public:
    static constexpr int kPageId = 109;
    static constexpr int kAutoRegistration = 1915;
    static constexpr int kAutoCorrect = 1916;
    static constexpr int kChart = 1917;
    static constexpr int kLateralYellow = 1918;
    static constexpr int kLateralMagenta = 1919;
    static constexpr int kLateralCyan = 1920;
    static constexpr int kProcessYellow = 1921;
    static constexpr int kProcessMagenta = 1922;
    static constexpr int kProcessCyan = 1923;

    explicit RegistrationAdjustmentPage(PrinterContext &context, QWidget *parent = nullptr);

    // The correction part of a list showing `steps` ("-9" ... "9"; "+3" as shown) for the
    // part's format (" ADJY=0x%02s"): empty for 0, else the step count as one two's-complement
    // byte in lower-case hexadecimal.
    static QString CorrectionPart(QStringView steps, QStringView format);

protected:
    void initialisePage() override;
    void showSpecial() override;
    void applySettings(int restartAfter) override;

private:
    void enableManualControls();
    void resetCorrections();
    QString correctionCommand(QStringView format, const int (&lists)[3]) const;
    [[nodiscard]] bool runAutoCorrect();
    [[nodiscard]] bool runChart();
};

} // namespace vn
