/*
 * Drives the Registration Adjustment page on top of SettingsPage: one check setting for automatic
 * registration, six lists of step corrections, and two buttons that each send a one-off command.
 * The check's state decides which controls are usable, and enableManualControls applies that again
 * after every user change and every display. On apply, the check's command comes from the base
 * helpers. The lists are turned into one lateral and one process command by correctionCommand,
 * CorrectionPart and fillParts, and after a successful send they return to 0. Auto correct and the
 * chart go through runExchange as Send requests with no read-back.
 */
#include "toolbox/pages/settings/RegistrationAdjustmentPage.h"

#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pjl/PageQueryTables.h"

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>

namespace vn {

namespace {

using Page = RegistrationAdjustmentPage;

// One name shared by the check row, the changedFlag lookup in applySettings and the command built
// from kAutoRegistrationFormat.
constexpr std::u16string_view kAutoRegistrationVariable = u"IWAAUTOREG";

// Only the check is a setting row. The correction lists are not rows, so the base never reads them
// back or builds commands for them.
constexpr SettingRow kRows[] = {
    {.kind = SettingKind::Check,
     .control = Page::kAutoRegistration,
     .variable = kAutoRegistrationVariable,
     .defaultText = u"ON"},
};

// -9 to +9 steps; the printer takes the signed number without "+".
constexpr TextValueRow kCorrections[] = {
    {5550, u"-9"}, {5549, u"-8"}, {5548, u"-7"}, {5547, u"-6"}, {5546, u"-5"},
    {5545, u"-4"}, {5544, u"-3"}, {5543, u"-2"}, {5542, u"-1"}, {5532, u"0"},
    {5533, u"1"},  {5534, u"2"},  {5535, u"3"},  {5536, u"4"},  {5537, u"5"},
    {5538, u"6"},  {5539, u"7"},  {5540, u"8"},  {5541, u"9"},
};
// The default for every list, and the item resetCorrections selects; its value "0" makes
// CorrectionPart return nothing.
constexpr unsigned kNoCorrection = 5532; // "0"

// Both arrays run yellow, magenta, cyan, the same order as kPartFormats, so index 0 always gets
// ADJY.
constexpr int kLateral[3] = {Page::kLateralYellow, Page::kLateralMagenta, Page::kLateralCyan};
constexpr int kProcess[3] = {Page::kProcessYellow, Page::kProcessMagenta, Page::kProcessCyan};

constexpr ValueListFill kLists[] = {
    {Page::kLateralYellow, kCorrections, kNoCorrection},
    {Page::kLateralMagenta, kCorrections, kNoCorrection},
    {Page::kLateralCyan, kCorrections, kNoCorrection},
    {Page::kProcessYellow, kCorrections, kNoCorrection},
    {Page::kProcessMagenta, kCorrections, kNoCorrection},
    {Page::kProcessCyan, kCorrections, kNoCorrection},
};

// enableManualControls walks this table, so a control missing from it is never enabled or disabled
// with the check.
constexpr LabelRow kLabels[] = {
    {1900, 5135, false},                   // "Auto Registration Adjustment" (group)
    {1904, 5136, true},                    // "Auto Registration Adjustment"
    {Page::kAutoRegistration, 5484, true}, // "&On"
    {1901, 5139, false},                   // "Color Registration Adjustments"
    {1905, 5137, false},                   // "Auto Correct"
    {Page::kAutoCorrect, 5487, false},     // "&Start"
    {1906, 5138, false},                   // "Color Regi Chart"
    {Page::kChart, 5144, false},           // "S&tart"
    {1902, 5140, false},                   // "Color Registration Adjustment 1 (Lateral)"
    {1908, 5141, false},                   // "&Yellow"
    {Page::kLateralYellow, -1, false},
    {1909, 5142, false}, // "&Magenta"
    {Page::kLateralMagenta, -1, false},
    {1910, 5143, false}, // "&Cyan"
    {Page::kLateralCyan, -1, false},
    {1903, 5599, false}, // "Color Registration Adjustment 2 (Process)"
    {1912, 5600, false}, // "Y&ellow"
    {Page::kProcessYellow, -1, false},
    {1913, 5601, false}, // "Ma&genta"
    {Page::kProcessMagenta, -1, false},
    {1914, 5602, false}, // "Cya&n"
    {Page::kProcessCyan, -1, false},
    {kApplyButton, 5485, false},        // "&Apply New Settings"
    {kApplyButtonBottom, 5485, false},  // "&Apply New Settings"
    {kRestartApplyButton, 5486, false}, // "&Restart printer to apply new settings"
    {kRestartApplyBottom, 5486, false}, // "&Restart printer to apply new settings"
};

// The controls the automatic registration leaves alone: the group boxes, its own label and box.
constexpr int kAlwaysUsable[] = {1900, 1901, 1904, Page::kAutoRegistration};

constexpr SettingsPageSpec kSpec{
    .pageId = Page::kPageId,
    .query = &PageQueryTables::registrationAdjustment,
    .settings = kRows,
    .labels = kLabels,
    .valueLists = kLists,
};

constexpr std::u16string_view kAutoRegistrationFormat = u"@PJL DEFAULT IWAAUTOREG=%s\r\n";
// Four slots: the three colour parts and one that correctionCommand always leaves empty.
constexpr std::u16string_view kLateralFormat = u"@PJL REGIADJUSTMENT DIRECTION=LATERAL%s%s%s%s\r\n";
constexpr std::u16string_view kProcessFormat = u"@PJL REGIADJUSTMENT DIRECTION=PROCESS%s%s%s\r\n";
// "%02s" pads the hexadecimal byte on the left with "0" to two characters.
constexpr std::u16string_view kPartFormats[3] = {u" ADJY=0x%02s", u" ADJM=0x%02s", u" ADJC=0x%02s"};
// Sent as the read-back only when the check's setting changed.
const QString kReadBack = QStringLiteral("@PJL DINQUIRE IWAAUTOREG\r\n@PJL INFO IWADEVICE\r\n");
const QString kAutoCorrectCommand = QStringLiteral("@PJL REGIADJUSTMENT DIRECTION=LATERAL\r\n");
const QString kChartCommand = QStringLiteral("@PJL REPORTPRINT COLORREGI\r\n");

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// The format with each "%s" (or "%0Ns", padded on the left with "0" to N characters) replaced
// by the next value, and "%%" by "%". The formats are the page's own constants.
QString fillParts(QStringView format, const QStringList &values)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" as the last character of the format is copied unchanged.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == u'%') {
            result += u'%';
            ++i;
            continue;
        }
        // Digits after "%" give the width. For "%02s" the width is 2, so "5" becomes "05".
        // rightJustified never shortens a longer value. Values past the end of the list fill as
        // empty strings.
        qsizetype end = i + 1;
        while (end < format.size() && format[end].isDigit())
            ++end;
        const int width = format.mid(i + 1, end - i - 1).toInt();
        const QString value = next < values.size() ? values[next] : QString();
        ++next;
        result += value.rightJustified(width, u'0');
        // i now points at the character after the digits, and the loop's ++i steps past it, so
        // whatever character stands there is consumed, not only "s".
        i = end; // the "s"
    }
    return result;
}

} // namespace

RegistrationAdjustmentPage::RegistrationAdjustmentPage(PrinterContext &context, QWidget *parent)
    : SettingsPage(kSpec, context, parent)
{}

QString RegistrationAdjustmentPage::CorrectionPart(QStringView steps, QStringView format)
{
    // An unchanged list ("0") or an empty one adds no part, so that colour is left out of the
    // command.
    if (steps == u"0" || steps.isEmpty())
        return {};
    QString number = steps.toString();
    number.remove(u'+');
    bool ok = false;
    const int value = number.toInt(&ok);
    // Text that is not a number gives no part rather than a wrong byte.
    if (!ok)
        return {};
    // A negative count goes as its two's complement; only the last byte is sent.
    const QString hex = QString::number(quint32(value), 16).right(2).rightJustified(2, u'0');
    return fillParts(format, {hex});
}

void RegistrationAdjustmentPage::initialisePage()
{
    // Every user change gates the manual controls again and enables the apply buttons.
    const auto changed = [this] {
        enableManualControls();
        SetApplyButtons(true);
    };
    for (const int id : kLateral) {
        if (auto *box = control<QComboBox>(id))
            connect(box, &QComboBox::activated, this, changed);
    }
    for (const int id : kProcess) {
        if (auto *box = control<QComboBox>(id))
            connect(box, &QComboBox::activated, this, changed);
    }
    if (auto *check = control<QAbstractButton>(kAutoRegistration))
        connect(check, &QAbstractButton::clicked, this, changed);
    if (auto *button = control<QAbstractButton>(kAutoCorrect))
        // The engine's progress dialog reports a failure or the paper in the feeder.
        connect(button, &QAbstractButton::clicked, this,
                [this] { [[maybe_unused]] const bool done = runAutoCorrect(); });
    if (auto *button = control<QAbstractButton>(kChart))
        connect(button, &QAbstractButton::clicked, this,
                [this] { [[maybe_unused]] const bool done = runChart(); });
    SettingsPage::initialisePage();
}

void RegistrationAdjustmentPage::showSpecial()
{
    // The lists keep what they show: a failed request leaves the corrections to send again.
    enableManualControls();
}

void RegistrationAdjustmentPage::enableManualControls()
{
    const auto *check = control<QAbstractButton>(kAutoRegistration);
    // A missing check counts as not manual, so every gated control is disabled.
    const bool manual = check && !check->isChecked();
    for (const LabelRow &row : kLabels) {
        const int id = row.controlId;
        // The apply and restart buttons are left to SetApplyButtons; this skip relies on their ids
        // lying in one range.
        if (id >= kApplyButton && id <= kRestartApplyBottom)
            continue;
        if (std::find(std::begin(kAlwaysUsable), std::end(kAlwaysUsable), id) !=
            std::end(kAlwaysUsable))
            continue;
        if (QWidget *widget = control(id))
            widget->setEnabled(manual);
    }
}

void RegistrationAdjustmentPage::resetCorrections()
{
    // Selects "0" in every list, so the next apply sends no correction unless the user picks one
    // again.
    for (const int id : kLateral)
        SelectComboValueById(id, u"0", kNoCorrection, kMatchItemValue);
    for (const int id : kProcess)
        SelectComboValueById(id, u"0", kNoCorrection, kMatchItemValue);
}

QString RegistrationAdjustmentPage::correctionCommand(QStringView format,
                                                      const int (&lists)[3]) const
{
    QStringList parts;
    bool any = false;
    for (int colour = 0; colour < 3; ++colour) {
        const auto *box = control<QComboBox>(lists[colour]);
        const QString steps = box ? ItemValueText(box, box->currentIndex()) : QString();
        parts.append(CorrectionPart(steps, toQString(kPartFormats[colour])));
        // If all three colours are empty, no command is built at all.
        any = any || !parts.back().isEmpty();
    }
    if (!any)
        return {};
    // The lateral command has a fourth part the page never fills.
    parts.append(QString());
    return fillParts(format, parts);
}

void RegistrationAdjustmentPage::applySettings(int restartAfter)
{
    // BuildCheckCommand receives this flag and returns the check's command, empty when there is
    // nothing to send. The flag is tested again below to decide on the read-back.
    int &changed = changedFlag(kAutoRegistrationVariable);
    const QString autoRegistration =
        BuildCheckCommand(kAutoRegistration, toQString(kAutoRegistrationVariable),
                          toQString(kAutoRegistrationFormat), changed);
    const PjlQueryTable table = queryTable();
    const auto *check = control<QAbstractButton>(kAutoRegistration);
    // Corrections are neither built nor reset in this branch. A send happens only if the check has
    // a command or a restart was asked for, and a failed send returns with the apply buttons still
    // enabled.
    if (check && check->isChecked()) {
        // The manual corrections are not in use while the printer corrects by itself.
        if ((!autoRegistration.isEmpty() || restartAfter != 0) &&
            !SendPageCommands(ExchangeMode::Set, 0, restartAfter != 0, ExchangeOption::None, &table,
                              autoRegistration))
            return;
        SetApplyButtons(false);
        return;
    }

    const QString lateral = correctionCommand(toQString(kLateralFormat), kLateral);
    const QString process = correctionCommand(toQString(kProcessFormat), kProcess);
    const bool corrections = !lateral.isEmpty() || !process.isEmpty();
    // Nothing to send: the lists are put back to 0 and apply is disabled without an exchange.
    if (changed == 0 && !corrections && restartAfter == 0) {
        resetCorrections();
        SetApplyButtons(false);
        return;
    }
    // Only a changed setting is read back; corrections are commands, never read back.
    const PjlRequest request{ExchangeMode::Set,
                             corrections ? 2 : 0,
                             restartAfter != 0,
                             ExchangeOption::None,
                             autoRegistration + lateral + process,
                             changed != 0 ? kReadBack : QString()};
    // On failure the lists keep their choices and the apply buttons stay on, so the same
    // corrections can be sent again.
    if (!runExchange(request))
        return;
    resetCorrections();
    SetApplyButtons(false);
}

bool RegistrationAdjustmentPage::runAutoCorrect()
{
    // Sends the lateral command with no values, with the CheckSsfRegistration option, and returns
    // whether the exchange succeeded.
    return runExchange(PjlRequest{ExchangeMode::Send,
                                  1,
                                  false,
                                  ExchangeOption::CheckSsfRegistration,
                                  kAutoCorrectCommand,
                                  {}});
}

bool RegistrationAdjustmentPage::runChart()
{
    // Asks for the registration chart; nothing is read back and the page state is untouched.
    return runExchange(
        PjlRequest{ExchangeMode::Send, 0, false, ExchangeOption::None, kChartCommand, {}});
}

} // namespace vn
