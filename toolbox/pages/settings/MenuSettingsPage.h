#pragma once

#include "toolbox/pagekit/SettingsPage.h"

#include <span>
#include <string_view>

namespace vn {

struct TextValueRow;

// "Menu Settings" (page 104): a read-only summary of every setting the maintenance pages change,
// read in one query and shown in six two-column lists (setting name, value in words), laid out
// top to bottom. Its answers land in the shared cache, so they refresh the maintenance pages too.
class MenuSettingsPage : public SettingsPage
{
public:
    static constexpr int kPageId = 104;
    static constexpr int kSystemList = 1406;
    static constexpr int kDensityList = 1413;
    static constexpr int kRegistrationList = 1407;
    static constexpr int kAltitudeList = 1408;
    static constexpr int kTonerList = 1409;
    static constexpr int kTrayList = 1410;

    explicit MenuSettingsPage(PrinterContext &context, QWidget *parent = nullptr);

    // How a row's value text comes from the cache.
    enum class ValueText
    {
        Minutes,      // the number and "minutes"
        Seconds,      // "0": the off text; else the number and "seconds"
        OnOff,        // "ON" / "OFF": the row's on and off texts
        Label,        // the label of the value in the row's list
        RamDisk,      // the size while the RAM disk is on, "Disable" while off, "--" without one
        Tray1Size,    // the size label; Monarch and DL by their feed direction
        CustomHeight, // the custom size in the printer's unit of length, while it is in use
        CustomWidth,
    };
    struct MenuRow
    {
        int list = 0;
        unsigned label = 0; // the setting's name (string id)
        std::u16string_view variable{};
        ValueText kind = ValueText::Label;
        std::span<const TextValueRow> values{}; // Label
        unsigned onText = 0;                    // OnOff
        unsigned offText = 0;                   // OnOff, Seconds
        std::u16string_view option{};           // only with this printer option, else "--"
    };

protected:
    void initialisePage() override;
    void showSpecial() override;

private:
    void layOutLists();
    int nameColumnOffset() const;
    QString valueText(const MenuRow &row) const;
};

} // namespace vn
