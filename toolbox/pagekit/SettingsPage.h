#pragma once

#include "toolbox/pagekit/SettingRow.h"
#include "toolbox/pagekit/ToolPage.h"

#include <QString>

#include <vector>

namespace vn {

// A page that shows printer settings and changes them, driven by its SettingsPageSpec. From the
// rows it sets the labels, fills the lists, enables the apply buttons when the user changes a
// control, files each answer value in its cache slot (or, in the read-back after an apply,
// checks it: the first setting that does not read back as sent ends the exchange with
// PageAnswer::ReadBackFailed and keeps every changed flag), shows the values, and builds one
// command per changed setting in row order.
//
// A page subclass keeps only what no row can say, in the hooks below.
class SettingsPage : public ToolPage
{
public:
    SettingsPage(const SettingsPageSpec &spec, PrinterContext &context, QWidget *parent = nullptr);

    const SettingsPageSpec &spec() const { return m_spec; }

    // The changed flag of the row with `variable` (0 not sent since the last fill, 1 sent);
    // a dummy for an unknown variable.
    int &changedFlag(std::u16string_view variable);
    // The cached value of a setting.
    QString slotValue(std::u16string_view variable) const;
    void setSlotValue(std::u16string_view variable, const QString &value);

    // The command of the row with `variable` carrying `value` (a command a page builds by its
    // own rule); empty for an unknown variable or a value that cannot be sent.
    QString commandFor(std::u16string_view variable, QStringView value) const;
    // The PJL value of the item selected in a value list; empty without a selection.
    QString selectedValue(int control) const;
    // Whether the options text the printer reported holds `option` (case kept).
    bool hasOption(std::u16string_view option) const;

protected:
    void initialisePage() override;
    PjlQueryTable queryTable() const override;
    void onQuery() override;
    PageAnswer storeAnswer(const PjlResponse &pair, LParam marker) override;
    PageAnswer answerFiled(LParam marker) override;
    void showValues() override;
    void applySettings(int restartAfter) override;

    // Hooks. Before the rows are shown (refill lists whose items depend on answers).
    virtual void fillSpecial() {}
    // After the rows are shown: Custom rows and selections that depend on several values.
    virtual void showSpecial() {}
    // The command of a Custom row (empty: nothing to send); it sets its changed flags itself.
    virtual QString buildSpecial(const SettingRow &row);
    // Before the commands go out: the page may add forced commands or set restartPrompt.
    // Returns false to send nothing (the page has told the user why).
    virtual bool beforeSend(QString &commands, int restartAfter);
    // The option of the apply's exchange; the spec's by default.
    virtual ExchangeOption applyOption(int restartAfter) const;
    // An address row counts as changed whatever its control shows.
    virtual bool forceAddress(const SettingRow &row) const;
    // An address the checks refused; the apply sends nothing. The page shows its message.
    virtual void addressRefused(const SettingRow &row);

    // The page's controls that the query enables and a failed query disables.
    std::vector<int> pageControls() const;

    // Empties a list (before a page refills it by an answer); false without such a combo box.
    bool clearList(int control);
    // Empties a value list and fills it with `rows` (a list whose items depend on an answer).
    bool refillTextValues(int control, std::span<const TextValueRow> rows, unsigned defaultId);
    // Enables or disables the controls that exist among `controls` (0 entries are skipped).
    void setControlsEnabled(std::span<const int> controls, bool enabled);
    // Whether a control is usable as far as the page is concerned (its own state and that of
    // the controls it sits in, not the page's or the window's).
    bool isControlEnabled(int control) const;

private:
    void bindChangeSignals();
    void showRow(const SettingRow &row);
    QString shownText(const SettingRow &row) const;
    QString buildCommand(const SettingRow &row, int &changed, int &invalid);
    void applyOptionGates();

    const SettingsPageSpec &m_spec;
    std::vector<int> m_changed; // one per row of m_spec.settings
    int m_unknownFlag = 0;
};

} // namespace vn
