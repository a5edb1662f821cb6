#pragma once

#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pjl/PjlQueryTable.h"
#include "toolbox/pjl/TextValueRow.h"

#include <QString>

#include <array>
#include <span>
#include <string_view>

namespace vn {

struct LabelRow;

// What kind of control shows a setting, and so how its value goes in and out.
enum class SettingKind
{
    NumberList,  // combo box of numbers: selected by item text, sent as its text
    ValueList,   // combo box of labels: selected and sent by the items' PJL values
    Check,       // check box: "ON" / "OFF"
    Text,        // edit box or editable combo box: its text, compared case-sensitively
    Length,      // a length in mm or inches; the printer holds 1/6000 or 1/600 inch units
    Binary,      // eight "0"/"1" digits; sent in decimal
    HostAddress, // IP address control: a host or gateway address, sent as eight hex digits
    Mask,        // IP address control: a subnet mask, sent as eight hex digits
    Shown,       // a row of the page's value list (no control of its own); never sent
    Stored,      // only kept in the cache for the page's hooks; never shown or sent by the kit
    Custom,      // read-back and changed flag by the kit; shown and sent by the page's hooks
};

// How a Length setting reads back into its control.
struct LengthFormat
{
    double minimum = 0.0;
    double maximum = 0.0;
    std::u16string_view format = u"%.1f";
};

// One setting of a page, said once. The PJL variable names its cache slot, its query
// ("@PJL DINQUIRE <variable>\r\n", answered with the bare value) and its command
// ("@PJL DEFAULT <variable>=%s\r\n"); the optional fields say where either differs.
struct SettingRow
{
    SettingKind kind = SettingKind::Custom;
    int control = 0; // the control's id; Shown: the label string id of its value-list row
    std::u16string_view variable{};

    // What shows when the printer gave no value: the item text (NumberList), the text (Text,
    // HostAddress, Mask, dotted), "ON" for a checked box (Check). Custom and Stored rows: a
    // value the printer may report that the page shows as it is (the row walk answers with it).
    std::u16string_view defaultText = {};
    // ValueList: the label of the item selected when the value matches none (also the default).
    unsigned defaultLabel = 0;

    // The command with one "%s" for the value; empty: "@PJL DEFAULT <variable>=%s\r\n".
    std::u16string_view setFormat = {};
    // The value is taken from the answer to this command by `answerKey` (up to its line end)
    // rather than from the variable's own DINQUIRE answer; an empty key takes the whole answer.
    std::u16string_view answerCommand = {};
    std::u16string_view answerKey = {};

    int unitMode = 0;                     // Length: ConvertToPrinterUnits' mode
    const LengthFormat *length = nullptr; // Length: how the printer's value shows

    // Shown: the value's text through this table (MapValueToText) and a unit after it.
    std::span<const TextValueRow> valueTexts = {};
    unsigned unitLabel = 0;

    // A changed value takes effect only after a printer restart: the apply asks about one.
    bool needsRestart = false;
};

// A value list a page fills when it is built.
struct ValueListFill
{
    int control = 0;
    std::span<const TextValueRow> rows{};
    unsigned defaultLabel = 0;
};

// Controls usable only when the printer's option list holds `option` (a substring, case kept).
struct OptionGate
{
    std::u16string_view option{};
    std::array<int, 4> controls{}; // 0: no control
};

// Everything about a settings page that a table can say.
struct SettingsPageSpec
{
    int pageId = 0;
    PjlQueryTable (*query)() = nullptr;
    std::span<const SettingRow> settings{}; // in the order the apply sends them
    std::span<const LabelRow> labels{};
    std::span<const IntegerRangeRow> numberLists{};
    std::span<const ValueListFill> valueLists{};
    std::span<const OptionGate> optionGates{};

    // The two-column value list that shows Shown rows (0: none), its width offset and the
    // margin the page keeps below it.
    int valueList = 0;
    int valueListWidthOffset = 0;
    int valueListMargin = 0;

    // The apply's exchange.
    int statusGroup = 0;
    ExchangeOption applyOption = ExchangeOption::None;
};

// The command line of a setting for `value`.
QString SettingCommandFormat(const SettingRow &row);
// The query command whose answer holds the setting.
QString SettingAnswerCommand(const SettingRow &row);
// True for rows whose control the user can change (and that the apply sends).
bool IsEditableSetting(const SettingRow &row);

} // namespace vn
