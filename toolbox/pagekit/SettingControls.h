#pragma once

#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PjlRequest.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pjl/PjlQueryTable.h"
#include "toolbox/widgets/MessageBox.h"

#include <QString>
#include <QStringView>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace vn {

class InfoCache;
class IpAddressEdit;
class LanguageResources;

// What settings pages do with one control at a time: put a value the printer reported into it,
// turn it back into a PJL command when it no longer shows that value, and file or check the
// printer's answers.
//
// Cache slots are the `InfoCache` entries named after the PJL variable that fills them. A
// changed flag is the page's int per setting: 0 = not sent since the page was last filled, 1 = a
// command for it was built since; pages clear their flags at the end of every fill, so a changed
// setting is sent again on every apply until the printer's answer has been shown.
//
// The functions take the control itself; a null control (the page has no such control, or one
// of another kind) makes them do nothing and report failure. `SettingControls` below offers them
// by control id for a page.

// Marker that comes with the answers of the read-back after an apply (lParam of
// WM_TB_PJL_RESULT).
inline constexpr int kVerifyPass = int(kVerifyAnswers);

// Match modes of SelectComboValue.
inline constexpr int kMatchItemText = 1;  // numeric lists: the item text equals the value
inline constexpr int kMatchItemValue = 0; // value lists: the item's PJL value equals the value

// Selects the item for `value` (case ignored, exact): by item text in mode 1, otherwise by the
// PJL value of the first item that has one. An empty value, or one no item matches, selects the
// item whose text is `defaultText`; when that fails too the box has no selection and the
// result is false.
bool SelectComboValue(QComboBox *box, QStringView value, QStringView defaultText, int matchMode);
// The same with the label of string `defaultId` in the chosen language as the default text.
bool SelectComboValueById(QComboBox *box, QStringView value, unsigned defaultId, int matchMode,
                          const LanguageResources &resources);
bool SelectComboValueById(QComboBox *box, QStringView value, unsigned defaultId, int matchMode);

// Checked when the value is "ON" (case ignored); an empty value gives `defaultState` (0 or 1).
bool SetCheckFromValue(QAbstractButton *check, QStringView value, int defaultState);

// The control's text becomes the value, or `defaultText` when the value is empty. Edit boxes,
// labels, buttons and editable combo boxes have a text; for other kinds the result is false.
bool SetValueText(QWidget *control, QStringView value, QStringView defaultText);
// The control's text as the page would send it: an edit box's or label's text, a combo box's
// current text (empty without a selection).
QString ControlText(const QWidget *control);

// Puts the printer's address form (eight hexadecimal digits, first octet most significant) into
// an IP address control as dotted text, or `defaultDotted` when the value is empty. True when
// the control exists.
bool SetIpAddressFromHex(IpAddressEdit *control, QStringView value, QStringView defaultDotted);
// The control's address as "a.b.c.d" (blank fields read 0); "0.0.0.0" without a control.
QString GetIpAddressText(const IpAddressEdit *control);

// Command builders. `format` holds one "%s" that takes the value ("%%" gives "%"), e.g.
// "@PJL DEFAULT POWERSAVETIME=%s\r\n". The result is the command, or empty when nothing is to be
// sent. A value is sent when the changed flag is already 1, or when it differs from the slot
// (then the flag becomes 1); the slot takes every value sent. Values that hold a control
// character (a line break would start a command of its own) are never sent.

// The format filled with `value` as the builders fill it; empty when the format holds anything
// but one "%s" or the value holds a control character. For commands a page builds by its own rule.
QString FillCommandFormat(QStringView format, QStringView value);

// The PJL value of the selected item; no selection or an item without a value sends nothing.
QString BuildComboCommand(const QComboBox *box, InfoCache &cache, const QString &slot,
                          QStringView format, int &changed);
// The control's text (ControlText), compared case-sensitively.
QString BuildTextCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                         QStringView format, int &changed);
// "ON" when checked, else "OFF".
QString BuildCheckCommand(const QAbstractButton *check, InfoCache &cache, const QString &slot,
                          QStringView format, int &changed);
// The control's text in printer length units (ConvertToPrinterUnits, unit modes 0-3); the slot
// holds and is compared with the converted value. A text that has no printer form sends nothing.
QString BuildLengthCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                           QStringView format, int &changed, int unitMode);
// The control's text is a binary number (up to 32 binary digits, nothing else); the command
// carries it in decimal, the slot holds the binary text.
QString BuildBinaryCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                           QStringView format, int &changed);

// The control's address in the printer's form (DottedIpToHex). It counts as changed when it
// differs from the slot (case ignored) or `force` is non-zero. A changed address, or any address
// while the changed flag is 1, is checked first (IsValidHostAddress for hosts and gateways,
// IsValidSubnetMask for masks): a refused one sets `invalid` to 1 and sends nothing, leaving
// the slot and the flag alone; the caller shows its message. `invalid` is only ever set.
QString BuildHostAddressCommand(const IpAddressEdit *control, InfoCache &cache, const QString &slot,
                                QStringView format, int &changed, int &invalid, int force);
QString BuildMaskAddressCommand(const IpAddressEdit *control, InfoCache &cache, const QString &slot,
                                QStringView format, int &changed, int &invalid, int force);

// Files an answer value or checks it in the read-back. `flags` is the setting's changed flag
// or-ed with the pass marker of the answers (0 or kVerifyPass).
//   0: the slot takes the value; 0.
//   kVerifyPass | 1: 0 when the value equals the slot (case ignored), else 1; the slot stays.
//   anything else: nothing happens; 0.
int StoreOrVerify(InfoCache &cache, const QString &slot, QStringView value, int flags);

// A message box owned by `owner` with text and caption from the string table of the chosen
// language.
MessageAnswer ShowMessageById(QWidget *owner, unsigned textId, unsigned captionId, MessageIcon icon,
                              MessageButtons buttons = MessageButtons::Ok);

// The path of a file the printer's status-monitor installation provides: the directory in value
// `valueName` ("CHARTPATH", "WAVPATH") of HKLM "SOFTWARE\Varnel\Status Monitor\Printers\<driver>"
// followed directly by `fileName` (the stored directory ends with its separator). When the key,
// the value or the file is missing, shows "Cannot find file." and returns false.
bool FindPrinterFile(QWidget *owner, const QString &driverName, const QString &valueName,
                     const QString &fileName, QString &path);
// The same for the process's printer driver (LanguageResources::driverName()).
bool FindPrinterFile(QWidget *owner, const QString &valueName, const QString &fileName,
                     QString &path);

// A page's query: the commands of every row of `table`, in order and without separators (each
// ends in "\r\n" already); no extra text. Pages query with {Query, 0, false, None}.
PjlRequest PageQueryRequest(ExchangeMode mode, int statusGroup, bool restartAfter,
                            ExchangeOption option, const PjlQueryTable &table);
// A page's commands, with the joined commands of `table` (none when null) as the follow-up
// query that reads the new values back after a Set.
PjlRequest PageCommandsRequest(ExchangeMode mode, int statusGroup, bool restartAfter,
                               ExchangeOption option, const PjlQueryTable *table,
                               const QString &commands);

// Hand those requests to the exchange engine; the result is PjlExchange's.
bool RunPageQuery(const ExchangeTarget &target, ExchangeMode mode, int statusGroup,
                  bool restartAfter, ExchangeOption option, const PjlQueryTable &table);
bool SendPageCommands(const ExchangeTarget &target, ExchangeMode mode, int statusGroup,
                      bool restartAfter, ExchangeOption option, const PjlQueryTable *table,
                      const QString &commands);
template<ExchangePage Page>
bool RunPageQuery(Page &page, ExchangeMode mode, int statusGroup, bool restartAfter,
                  ExchangeOption option, const PjlQueryTable &table)
{
    return RunPageQuery(exchangeTargetOf(page), mode, statusGroup, restartAfter, option, table);
}
template<ExchangePage Page>
bool SendPageCommands(Page &page, ExchangeMode mode, int statusGroup, bool restartAfter,
                      ExchangeOption option, const PjlQueryTable *table, const QString &commands)
{
    return SendPageCommands(exchangeTargetOf(page), mode, statusGroup, restartAfter, option, table,
                            commands);
}

// The operations by control id on a page laid out from its dialog template, with the page's
// printer cache. A page (ToolPage) holds one or derives from it.
class SettingControls
{
public:
    SettingControls(QWidget *host, InfoCache &cache)
        : m_host(host)
        , m_cache(&cache)
    {}

    QWidget *host() const { return m_host; }
    InfoCache &cache() const { return *m_cache; }

    // The value list fills of ValueLists.h for the page's combo box `control`.
    bool FillIntegerRange(const IntegerRangeRow &row, QStringView format = u"%d") const;
    bool FillDecimalRange(const DecimalRangeRow &row) const;
    bool FillTextValues(int control, std::span<const TextValueRow> rows, unsigned defaultId) const;
    bool FillNumberValues(int control, std::span<const NumberValueRow> rows,
                          unsigned defaultId) const;

    bool SelectComboValue(int control, QStringView value, QStringView defaultText,
                          int matchMode) const;
    bool SelectComboValueById(int control, QStringView value, unsigned defaultId,
                              int matchMode) const;
    bool SetCheckFromValue(int control, QStringView value, int defaultState) const;
    bool SetValueText(int control, QStringView value, QStringView defaultText) const;
    bool SetIpAddressFromHex(int control, QStringView value, QStringView defaultDotted) const;
    QString GetIpAddressText(int control) const;

    QString BuildComboCommand(int control, const QString &slot, QStringView format,
                              int &changed) const;
    QString BuildTextCommand(int control, const QString &slot, QStringView format,
                             int &changed) const;
    QString BuildCheckCommand(int control, const QString &slot, QStringView format,
                              int &changed) const;
    QString BuildLengthCommand(int control, const QString &slot, QStringView format, int &changed,
                               int unitMode) const;
    QString BuildBinaryCommand(int control, const QString &slot, QStringView format,
                               int &changed) const;
    QString BuildHostAddressCommand(int control, const QString &slot, QStringView format,
                                    int &changed, int &invalid, int force) const;
    QString BuildMaskAddressCommand(int control, const QString &slot, QStringView format,
                                    int &changed, int &invalid, int force) const;

    int StoreOrVerify(const QString &slot, QStringView value, int flags) const;
    MessageAnswer ShowMessageById(unsigned textId, unsigned captionId, MessageIcon icon,
                                  MessageButtons buttons = MessageButtons::Ok) const;
    bool FindPrinterFile(const QString &valueName, const QString &fileName, QString &path) const;

private:
    QWidget *m_host;
    InfoCache *m_cache;
};

} // namespace vn
