#pragma once

#include "toolbox/pagekit/CommandPage.h"
#include "toolbox/pagekit/SettingsPage.h"

namespace vn {

// The small pages of the maintenance tab, all one pattern told by their tables: three edit one
// or two printer settings (their rows, value lists and apply request), two run one printer
// function when "Start" is pressed (their button's request).

// "Paper Density" (page 108): toner density for plain paper and for labels.
class PaperDensityPage : public SettingsPage
{
public:
    static constexpr int kPageId = 108;
    static constexpr int kPlain = 1802;
    static constexpr int kLabel = 1803;

    explicit PaperDensityPage(PrinterContext &context, QWidget *parent = nullptr);
};

// "Adjust Altitude" (page 110): the altitude the printer is used at.
class AdjustAltitudePage : public SettingsPage
{
public:
    static constexpr int kPageId = 110;
    static constexpr int kAltitude = 2001;

    explicit AdjustAltitudePage(PrinterContext &context, QWidget *parent = nullptr);
};

// "Non-Varnel Toner" (page 112): whether the printer accepts other brands' toner cartridges,
// under a caution text. A change takes effect after a printer restart.
class NonVarnelTonerPage : public SettingsPage
{
public:
    static constexpr int kPageId = 112;
    static constexpr int kOn = 2203;
    static constexpr int kCaution = 2202;

    explicit NonVarnelTonerPage(PrinterContext &context, QWidget *parent = nullptr);

protected:
    void initialisePage() override;
};

// "Reset Defaults" (page 111): restores the factory settings and restarts the printer.
class ResetDefaultsPage : public CommandPage
{
public:
    static constexpr int kPageId = 111;
    static constexpr int kStart = 2100;

    explicit ResetDefaultsPage(PrinterContext &context, QWidget *parent = nullptr);
};

// "Initialize PrintMeter" (page 113): resets the printer's page counters.
class InitializePrintMeterPage : public CommandPage
{
public:
    static constexpr int kPageId = 113;
    static constexpr int kStart = 2301;

    explicit InitializePrintMeterPage(PrinterContext &context, QWidget *parent = nullptr);
};

} // namespace vn
