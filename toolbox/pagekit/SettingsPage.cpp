/*
 * Runs a settings page described by a SettingsPageSpec table. initialisePage fills labels and
 * value lists, binds change signals and shows the cached values. storeAnswer files or checks each
 * printer answer by the row whose answer command it matches. applySettings builds one command per
 * row in spec order and sends them with the page query as the read-back. m_changed holds one flag
 * per row, at the row's index: command building sets it, the read-back checks it, and showValues
 * clears it. Pages adjust the flow through the virtual hooks at the end.
 */
#include "toolbox/pagekit/SettingsPage.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace vn {

namespace {

// String id of the text each Shown row starts with in the value list, before any value has
// arrived.
constexpr unsigned kNoValueText = 5517; // "--"

QString toQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Strips exactly one trailing "\r\n": "12\r\n" becomes "12", while "12\n" stays unchanged.
QString withoutLineEnd(QString value)
{
    if (value.endsWith(u"\r\n"))
        value.chop(2);
    return value;
}

// Custom rows count as having a control, so they get change signals and join the page's control
// list even though the page's hooks show and send them.
bool hasControl(SettingKind kind)
{
    return kind != SettingKind::Shown && kind != SettingKind::Stored;
}

} // namespace

// For variable POWERSAVE this gives "@PJL DEFAULT POWERSAVE=%s\r\n". arg() replaces only the "%1",
// so the "%s" is left for FillCommandFormat.
QString SettingCommandFormat(const SettingRow &row)
{
    if (!row.setFormat.empty())
        return toQString(row.setFormat);
    return QStringLiteral("@PJL DEFAULT %1=%s\r\n").arg(toQString(row.variable));
}

// storeAnswer matches each response's command against this text, ignoring case.
QString SettingAnswerCommand(const SettingRow &row)
{
    if (!row.answerCommand.empty())
        return toQString(row.answerCommand);
    return QStringLiteral("@PJL DINQUIRE %1\r\n").arg(toQString(row.variable));
}

// Custom is false here, so applySettings sends Custom rows through buildSpecial rather than
// buildCommand.
bool IsEditableSetting(const SettingRow &row)
{
    switch (row.kind) {
    case SettingKind::NumberList:
    case SettingKind::ValueList:
    case SettingKind::Check:
    case SettingKind::Text:
    case SettingKind::Length:
    case SettingKind::Binary:
    case SettingKind::HostAddress:
    case SettingKind::Mask:
        return true;
    case SettingKind::Shown:
    case SettingKind::Stored:
    case SettingKind::Custom:
        return false;
    }
    return false;
}

// One changed flag per spec row, all starting at 0, kept at the same index as the row.
SettingsPage::SettingsPage(const SettingsPageSpec &spec, PrinterContext &context, QWidget *parent)
    : ToolPage(spec.pageId, context, parent)
    , m_spec(spec)
    , m_changed(spec.settings.size(), 0)
{}

// Only the first row with this variable gives its flag. An unknown variable gets a shared dummy
// that is reset to 0 on every call, so anything written to it is lost.
int &SettingsPage::changedFlag(std::u16string_view variable)
{
    for (std::size_t i = 0; i < m_spec.settings.size(); ++i) {
        if (m_spec.settings[i].variable == variable)
            return m_changed[i];
    }
    m_unknownFlag = 0;
    return m_unknownFlag;
}

QString SettingsPage::slotValue(std::u16string_view variable) const
{
    return cache().value(toQString(variable));
}

void SettingsPage::setSlotValue(std::u16string_view variable, const QString &value)
{
    cache().setValue(toQString(variable), value);
}

// Empty when no row has this variable or when FillCommandFormat refuses the value.
QString SettingsPage::commandFor(std::u16string_view variable, QStringView value) const
{
    for (const SettingRow &row : m_spec.settings) {
        if (row.variable == variable)
            return FillCommandFormat(SettingCommandFormat(row), value);
    }
    return {};
}

// Empty when the control is missing or is not a combo box.
QString SettingsPage::selectedValue(int control) const
{
    const auto *box = qobject_cast<const QComboBox *>(this->control(control));
    return box ? ItemValueText(box, box->currentIndex()) : QString();
}

// A substring match in the cached option list, with case kept.
bool SettingsPage::hasOption(std::u16string_view option) const
{
    return cache().value(slot::OptionList).contains(toQString(option), Qt::CaseSensitive);
}

// The result tells whether a combo box was there. refillTextValues fills only after a successful
// clear, because && stops early.
bool SettingsPage::clearList(int control)
{
    auto *box = this->control<QComboBox>(control);
    if (box)
        box->clear();
    return box != nullptr;
}

bool SettingsPage::refillTextValues(int control, std::span<const TextValueRow> rows,
                                    unsigned defaultId)
{
    return clearList(control) && FillTextValues(control, rows, defaultId);
}

// Ids of 0 and ids with no control are skipped.
void SettingsPage::setControlsEnabled(std::span<const int> controls, bool enabled)
{
    for (const int id : controls) {
        if (QWidget *widget = id != 0 ? control(id) : nullptr)
            widget->setEnabled(enabled);
    }
}

// The enabled state is judged relative to the page content, so widgets above the content are
// ignored.
bool SettingsPage::isControlEnabled(int control) const
{
    const QWidget *widget = this->control(control);
    return widget && widget->isEnabledTo(content());
}

// An empty table when the spec has no query function.
PjlQueryTable SettingsPage::queryTable() const
{
    return m_spec.query ? m_spec.query() : PjlQueryTable();
}

// Labels and value lists are filled first so that showValues can select items in them. dataValid
// starts false until a query has answered.
void SettingsPage::initialisePage()
{
    queryOnShow = m_spec.query != nullptr;
    dataValid = false;
    SetLabels(m_spec.labels);
    for (const IntegerRangeRow &row : m_spec.numberLists)
        FillIntegerRange(row);
    for (const ValueListFill &fill : m_spec.valueLists)
        FillTextValues(fill.control, fill.rows, fill.defaultLabel);
    if (m_spec.valueList != 0) {
        // Each Shown row's control field is its label id, and the rows keep spec order.
        std::vector<ValueRow> rows;
        for (const SettingRow &row : m_spec.settings) {
            if (row.kind == SettingKind::Shown)
                rows.push_back({unsigned(row.control), kNoValueText});
        }
        FillValueList(m_spec.valueList, rows, QPoint(-1, -1), m_spec.valueListWidthOffset);
        // The content ends margin pixels below the list, but only when a positive margin is given.
        if (QWidget *list = control(m_spec.valueList); list && m_spec.valueListMargin > 0)
            setContentHeight(list->y() + list->height() + m_spec.valueListMargin);
    }
    bindChangeSignals();
    showValues();
    ToolPage::initialisePage();
}

// Only user-driven signals are bound (activated, clicked, textEdited). Programmatic filling in
// showValues therefore never enables the apply buttons.
void SettingsPage::bindChangeSignals()
{
    const auto changed = [this] { SetApplyButtons(true); };
    for (const SettingRow &row : m_spec.settings) {
        if (!hasControl(row.kind) || row.control == 0)
            continue;
        QWidget *widget = control(row.control);
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            connect(box, &QComboBox::activated, this, changed);
            if (QLineEdit *edit = box->lineEdit())
                connect(edit, &QLineEdit::textEdited, this, changed);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            connect(button, &QAbstractButton::clicked, this, changed);
        } else if (auto *address = qobject_cast<IpAddressEdit *>(widget)) {
            // Each field of an address control has its own edit box, so each one is bound.
            for (int field = 0; field < IpAddressEdit::kFieldCount; ++field) {
                if (QLineEdit *edit = address->fieldEdit(field))
                    connect(edit, &QLineEdit::textEdited, this, changed);
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            connect(edit, &QLineEdit::textEdited, this, changed);
        }
    }
}

// Ids come in the order labels, setting controls, value list, then the apply-button range, without
// duplicates. Ids of 0 and ids with no control are dropped.
std::vector<int> SettingsPage::pageControls() const
{
    std::vector<int> ids;
    const auto add = [&](int id) {
        if (id != 0 && control(id) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const LabelRow &row : m_spec.labels)
        add(row.controlId);
    for (const SettingRow &row : m_spec.settings) {
        if (hasControl(row.kind))
            add(row.control);
    }
    add(m_spec.valueList);
    for (int id = kApplyButton; id <= kRestartApplyBottom; ++id)
        add(id);
    return ids;
}

// When the query cannot be started, the cached values are shown as not valid and the page's
// controls are disabled again.
void SettingsPage::onQuery()
{
    const std::vector<int> controls = pageControls();
    EnableControls(controls, true);
    if (runPageQuery())
        return;
    dataValid = false;
    showValues();
    EnableControls(controls, false);
}

// Several rows may share one answer command and differ in their answerKey. Shown and Stored rows
// always take the value, even during the read-back. For example, with flag 1 and the kVerifyPass
// marker, a slot holding "30" and an answer of "15" make StoreOrVerify return 1. That stops the
// walk at once with ReadBackFailed, and later rows are left unhandled.
PageAnswer SettingsPage::storeAnswer(const PjlResponse &pair, LParam marker)
{
    for (std::size_t i = 0; i < m_spec.settings.size(); ++i) {
        const SettingRow &row = m_spec.settings[i];
        if (pair.command.compare(SettingAnswerCommand(row), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = row.answerKey.empty()
                                  ? pair.response
                                  : ExtractValue(pair.response, row.answerKey, u"\r\n");
        const QString slot = toQString(row.variable);
        if (row.kind == SettingKind::Shown || row.kind == SettingKind::Stored) {
            cache().setValue(slot, value);
            continue;
        }
        if (StoreOrVerify(slot, value, m_changed[i] | int(marker)) != 0)
            return PageAnswer::ReadBackFailed;
    }
    return PageAnswer::Accepted;
}

// The base class files the answer first; the apply buttons are disabled afterwards.
PageAnswer SettingsPage::answerFiled(LParam marker)
{
    const PageAnswer answer = ToolPage::answerFiled(marker);
    SetApplyButtons(false);
    return answer;
}

// A control listed in two gates ends with the state set by the later gate.
void SettingsPage::applyOptionGates()
{
    for (const OptionGate &gate : m_spec.optionGates)
        setControlsEnabled(gate.controls, hasOption(gate.option));
}

// Flags are cleared last, so the next apply sends only values that differ from what was just
// shown.
void SettingsPage::showValues()
{
    fillSpecial();
    applyOptionGates();
    for (const SettingRow &row : m_spec.settings)
        showRow(row);
    showSpecial();
    std::fill(m_changed.begin(), m_changed.end(), 0);
}

// For example, a slot "10\r\n" with a unit label gives "10 " followed by the unit text. The value
// table is applied before the unit, and an empty value gets no unit.
QString SettingsPage::shownText(const SettingRow &row) const
{
    QString value = withoutLineEnd(slotValue(row.variable));
    if (!row.valueTexts.empty())
        value = MapValueToText(row.valueTexts.data(), value, row.valueTexts.size());
    if (!value.isEmpty() && row.unitLabel != 0)
        value = QStringLiteral("%1 %2").arg(value, LanguageResources().Text(row.unitLabel));
    return value;
}

// Check rows start checked only when defaultText is "ON" in any case. A Length row without a
// LengthFormat uses the defaults (0, 0, "%.1f").
void SettingsPage::showRow(const SettingRow &row)
{
    const QString value = slotValue(row.variable);
    const QStringView fallback = row.defaultText;
    switch (row.kind) {
    case SettingKind::NumberList:
        SelectComboValue(row.control, value, fallback, kMatchItemText);
        break;
    case SettingKind::ValueList:
        SelectComboValueById(row.control, value, row.defaultLabel, kMatchItemValue);
        break;
    case SettingKind::Check:
        SetCheckFromValue(row.control, value, fallback.compare(u"ON", Qt::CaseInsensitive) == 0);
        break;
    case SettingKind::Text:
    case SettingKind::Binary:
        SetValueText(row.control, value, fallback);
        break;
    case SettingKind::Length: {
        const LengthFormat format = row.length ? *row.length : LengthFormat{};
        SetValueText(row.control,
                     FormatFromPrinterUnits(value, row.unitMode, format.minimum, format.maximum,
                                            format.format),
                     fallback);
        break;
    }
    case SettingKind::HostAddress:
    case SettingKind::Mask:
        SetIpAddressFromHex(row.control, value, fallback);
        break;
    case SettingKind::Shown:
        SetRowValue(m_spec.valueList, unsigned(row.control), shownText(row), dataValid);
        break;
    case SettingKind::Stored:
    case SettingKind::Custom:
        break;
    }
}

// A NumberList item's text is its value, so it is sent through the text builder, just as Text is.
QString SettingsPage::buildCommand(const SettingRow &row, int &changed, int &invalid)
{
    const QString slot = toQString(row.variable);
    const QString format = SettingCommandFormat(row);
    switch (row.kind) {
    case SettingKind::NumberList:
    case SettingKind::Text:
        return BuildTextCommand(row.control, slot, format, changed);
    case SettingKind::ValueList:
        return BuildComboCommand(row.control, slot, format, changed);
    case SettingKind::Check:
        return BuildCheckCommand(row.control, slot, format, changed);
    case SettingKind::Length:
        return BuildLengthCommand(row.control, slot, format, changed, row.unitMode);
    case SettingKind::Binary:
        return BuildBinaryCommand(row.control, slot, format, changed);
    case SettingKind::HostAddress:
        return BuildHostAddressCommand(row.control, slot, format, changed, invalid,
                                       forceAddress(row) ? 1 : 0);
    case SettingKind::Mask:
        return BuildMaskAddressCommand(row.control, slot, format, changed, invalid,
                                       forceAddress(row) ? 1 : 0);
    case SettingKind::Shown:
    case SettingKind::Stored:
    case SettingKind::Custom:
        break;
    }
    return {};
}

// Commands build up in spec order. A refused address stops the apply before anything is sent, but
// flags that earlier rows set to 1 stay at 1, so those rows are sent again on the next apply.
// beforeSend may edit the commands or cancel the send.
void SettingsPage::applySettings(int restartAfter)
{
    QString commands;
    for (std::size_t i = 0; i < m_spec.settings.size(); ++i) {
        const SettingRow &row = m_spec.settings[i];
        if (row.kind == SettingKind::Custom) {
            commands += buildSpecial(row);
        } else if (IsEditableSetting(row)) {
            int invalid = 0;
            commands += buildCommand(row, m_changed[i], invalid);
            if (invalid != 0) {
                addressRefused(row);
                return;
            }
        }
        // A restart the user asked for needs no question.
        if (row.needsRestart && m_changed[i] != 0 && restartAfter == 0)
            exchange().restartPrompt = true;
    }
    if (!beforeSend(commands, restartAfter))
        return;
    // The apply buttons are turned off even when nothing is left to send.
    SetApplyButtons(false);
    if (commands.isEmpty() && restartAfter == 0)
        return;
    // A failed exchange shows its own message; the changed flags stay for the next apply.
    const PjlQueryTable table = queryTable();
    // The table lives in a local so that its address stays valid for the call. It is passed as the
    // follow-up query that reads the new values back.
    [[maybe_unused]] const bool sent =
        SendPageCommands(ExchangeMode::Set, m_spec.statusGroup, restartAfter != 0,
                         applyOption(restartAfter), &table, commands);
}

// By default a Custom row sends nothing.
QString SettingsPage::buildSpecial(const SettingRow &)
{
    return {};
}

// By default the commands pass through unchanged and the send goes ahead.
bool SettingsPage::beforeSend(QString &, int)
{
    return true;
}

// By default the spec's option is used, whatever restart was asked for.
ExchangeOption SettingsPage::applyOption(int) const
{
    return m_spec.applyOption;
}

// By default an address counts as changed only when it differs from its slot.
bool SettingsPage::forceAddress(const SettingRow &) const
{
    return false;
}

// By default a refused address shows no message, and the apply simply stops.
void SettingsPage::addressRefused(const SettingRow &) {}

} // namespace vn
