/*
 * Moves setting values between a page's controls and the printer's commands. The Set/Fill/Select
 * functions put a printer value into a control and fall back to a default when the value is empty.
 * The Build*Command functions read a control, compare its value with the InfoCache slot, and
 * return one filled-in command or an empty string. All the Build*Command functions share the
 * `changed` flag. The request helpers wrap a query table or command text into a PjlRequest for
 * PjlExchange. SettingControls offers each of these by control id: it finds the control on m_host
 * and uses *m_cache, so m_cache must be set before any builder or StoreOrVerify is called.
 */
#include "toolbox/pagekit/SettingControls.h"

#include "platform/Registry.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/pjl/PrintfFormat.h"
#include "toolbox/pjl/SettingChecks.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>

namespace vn {

Q_LOGGING_CATEGORY(lcSettingControls, "vn.toolbox.settings", QtWarningMsg)

namespace {

constexpr unsigned kToolBoxCaptionId = 5551;       // "Tool Box"
constexpr unsigned kCannotFindFileId = 5658;       // "Cannot find file."
constexpr std::size_t kDirectoryBufferBytes = 520; // 260 UTF-16 units with the terminator
constexpr std::size_t kMessageBufferChars = 260;   // at most 259 characters

// A line break (or any other control character) in a value would end the command line early
// and let the rest travel as a command of its own.
bool hasControlCharacter(QStringView value)
{
    // Every character below a space, plus DEL (0x7F), counts as a control character.
    for (const QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The format with its one "%s" replaced by the value and "%%" by "%"; empty when the format
// holds anything but one "%s".
QString fillFormat(QStringView format, QStringView value)
{
    // Any format that does not hold exactly one text conversion is refused, so a value can never
    // be read as a second format argument.
    const std::optional<PrintfConversion> conversion = SingleConversion(format, kTextFormat);
    if (!conversion) {
        qCWarning(lcSettingControls) << "command format refused:" << format;
        return QString();
    }
    const auto unescaped = [](QStringView part) {
        return part.toString().replace(QStringLiteral("%%"), QStringLiteral("%"));
    };
    // For the format "A=%s\r\n" the conversion spans indices 2 to 4, so the value "5" gives
    // "A=5\r\n". A "%%" on either side becomes one "%".
    return unescaped(format.first(conversion->begin)) + value.toString() +
           unescaped(format.sliced(conversion->end));
}

// The rule every builder shares: send when the flag is set or the value differs from the
// slot; the slot takes what is sent.
QString buildCommand(InfoCache &cache, const QString &slot, QStringView format, int &changed,
                     const QString &slotValue, const QString &commandValue,
                     Qt::CaseSensitivity comparison)
{
    // Both values are checked because the slot value is cached and the command value is sent, and
    // the two can differ.
    if (hasControlCharacter(commandValue) || hasControlCharacter(slotValue)) {
        qCWarning(lcSettingControls) << "value for" << slot << "holds a control character";
        return QString();
    }
    // A missing slot compares against an empty value, so a first non-empty value always counts as
    // different.
    const bool differs = slotValue.compare(cache.value(slot), comparison) != 0;
    // `changed` goes both in and out. Once any builder in a sequence has sent, every later builder
    // sends too, even an unchanged value. For example, if a combo differs, `changed` becomes 1 and
    // a following unchanged check box is still sent.
    if (changed == 0 && !differs)
        return QString();
    const QString command = fillFormat(format, commandValue);
    if (command.isEmpty())
        return QString();
    changed = 1;
    // The cache is updated as soon as the command is built, before it goes out, and it takes the
    // slot value rather than the command value.
    cache.setValue(slot, slotValue);
    return command;
}

QString buildAddressCommand(const IpAddressEdit *control, InfoCache &cache, const QString &slot,
                            QStringView format, int &changed, int &invalid, int force,
                            bool (*isAcceptable)(QStringView))
{
    if (control == nullptr)
        return QString();
    const QString dotted = GetIpAddressText(control);
    const QString hex = DottedIpToHex(dotted);
    // The hex text is compared case-insensitively, and a non-zero `force` counts as a difference.
    const bool differs = hex.compare(cache.value(slot), Qt::CaseInsensitive) != 0 || force != 0;
    if (!differs && changed == 0)
        return QString();
    // An address is judged only when it would be sent. A bad one sets `invalid`, leaves `changed`
    // and the cache untouched, and gives no command.
    if (hex.isEmpty() || !isAcceptable(dotted)) {
        invalid = 1;
        return QString();
    }
    const QString command = fillFormat(format, hex);
    if (command.isEmpty())
        return QString();
    changed = 1;
    cache.setValue(slot, hex);
    return command;
}

bool isBinaryNumber(QStringView text)
{
    // The limit of 32 digits keeps the value within a 32-bit unsigned for toUInt in base 2.
    if (text.isEmpty() || text.size() > 32)
        return false;
    for (const QChar c : text)
        if (c != u'0' && c != u'1')
            return false;
    return true;
}

} // namespace

QString FillCommandFormat(QStringView format, QStringView value)
{
    // Only the value is checked for control characters; the format itself is passed through as
    // given.
    return hasControlCharacter(value) ? QString() : fillFormat(format, value);
}

bool SelectComboValue(QComboBox *box, QStringView value, QStringView defaultText, int matchMode)
{
    if (box == nullptr)
        return false;
    int index = -1;
    if (!value.isEmpty()) {
        // kMatchItemText matches the shown item text. Any other mode compares each item's value
        // case-insensitively and takes the first match, skipping items without a value.
        if (matchMode == kMatchItemText) {
            index = FindItemExact(box, value);
        } else {
            for (int i = 0; i < box->count() && index < 0; ++i) {
                const QString itemValue = ItemValueText(box, i);
                if (!itemValue.isNull() && itemValue.compare(value, Qt::CaseInsensitive) == 0)
                    index = i;
            }
        }
    }
    // An empty or unmatched value falls back to the default text. If that is missing too, the
    // index -1 clears the selection and the result is false.
    if (index < 0)
        index = FindItemExact(box, defaultText);
    box->setCurrentIndex(index);
    return index >= 0;
}

bool SelectComboValueById(QComboBox *box, QStringView value, unsigned defaultId, int matchMode,
                          const LanguageResources &resources)
{
    if (box == nullptr)
        return false;
    return SelectComboValue(box, value, resources.Text(defaultId), matchMode);
}

bool SelectComboValueById(QComboBox *box, QStringView value, unsigned defaultId, int matchMode)
{
    return SelectComboValueById(box, value, defaultId, matchMode, LanguageResources());
}

bool SetCheckFromValue(QAbstractButton *check, QStringView value, int defaultState)
{
    if (check == nullptr)
        return false;
    // An empty value uses the default. Otherwise only "ON", in any case, checks the box, and every
    // other text unchecks it.
    if (value.isEmpty())
        check->setChecked(defaultState != 0);
    else
        check->setChecked(value.compare(u"ON", Qt::CaseInsensitive) == 0);
    return true;
}

bool SetValueText(QWidget *control, QStringView value, QStringView defaultText)
{
    // The empty check falls on the value, so an empty value with an empty default gives empty
    // text.
    const QString text = (value.isEmpty() ? defaultText : value).toString();
    // The widget kinds are tried in order. A non-editable combo and any other widget get nothing
    // and return false.
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
        return true;
    }
    if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
        return true;
    }
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        plain->setPlainText(text);
        return true;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
        return true;
    }
    if (auto *box = qobject_cast<QComboBox *>(control); box != nullptr && box->isEditable()) {
        box->setEditText(text);
        return true;
    }
    return false;
}

QString ControlText(const QWidget *control)
{
    // A combo gives its current text whether or not it is editable; an unknown widget or null
    // gives a null string.
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *box = qobject_cast<const QComboBox *>(control))
        return box->currentText();
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(control))
        return plain->toPlainText();
    if (const auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    return QString();
}

bool SetIpAddressFromHex(IpAddressEdit *control, QStringView value, QStringView defaultDotted)
{
    if (control == nullptr)
        return false;
    const QString dotted = value.isEmpty() ? defaultDotted.toString() : HexToDottedIp(value);
    // A dotted text the control refuses clears all fields, and the call still reports success
    // because the control existed.
    if (!control->setText(dotted))
        control->clear();
    return true;
}

QString GetIpAddressText(const IpAddressEdit *control)
{
    // A missing control reads as all zeros.
    if (control == nullptr)
        return QStringLiteral("0.0.0.0");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(control->fieldValue(0))
        .arg(control->fieldValue(1))
        .arg(control->fieldValue(2))
        .arg(control->fieldValue(3));
}

QString BuildHostAddressCommand(const IpAddressEdit *control, InfoCache &cache, const QString &slot,
                                QStringView format, int &changed, int &invalid, int force)
{
    return buildAddressCommand(control, cache, slot, format, changed, invalid, force,
                               &IsValidHostAddress);
}

QString BuildMaskAddressCommand(const IpAddressEdit *control, InfoCache &cache, const QString &slot,
                                QStringView format, int &changed, int &invalid, int force)
{
    return buildAddressCommand(control, cache, slot, format, changed, invalid, force,
                               &IsValidSubnetMask);
}

QString BuildComboCommand(const QComboBox *box, InfoCache &cache, const QString &slot,
                          QStringView format, int &changed)
{
    if (box == nullptr)
        return QString();
    // No current item, or an item without a value, gives a null value and so no command.
    const QString value = ItemValueText(box, box->currentIndex());
    if (value.isNull())
        return QString();
    return buildCommand(cache, slot, format, changed, value, value, Qt::CaseInsensitive);
}

QString BuildTextCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                         QStringView format, int &changed)
{
    if (control == nullptr)
        return QString();
    // A list without a selection shows nothing the user chose.
    if (const auto *box = qobject_cast<const QComboBox *>(control);
        box != nullptr && !box->isEditable() && box->currentIndex() < 0)
        return QString();
    const QString value = ControlText(control);
    // Free text is compared case-sensitively, unlike the other builders, so a change of case alone
    // is sent.
    return buildCommand(cache, slot, format, changed, value, value, Qt::CaseSensitive);
}

QString BuildCheckCommand(const QAbstractButton *check, InfoCache &cache, const QString &slot,
                          QStringView format, int &changed)
{
    if (check == nullptr)
        return QString();
    const QString value = check->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF");
    return buildCommand(cache, slot, format, changed, value, value, Qt::CaseInsensitive);
}

QString BuildLengthCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                           QStringView format, int &changed, int unitMode)
{
    if (control == nullptr)
        return QString();
    const QString units = ConvertToPrinterUnits(ControlText(control), unitMode);
    // Text that cannot be converted to printer units gives no command and leaves `changed` as it
    // was.
    if (units.isEmpty())
        return QString();
    return buildCommand(cache, slot, format, changed, units, units, Qt::CaseInsensitive);
}

QString BuildBinaryCommand(const QWidget *control, InfoCache &cache, const QString &slot,
                           QStringView format, int &changed)
{
    if (control == nullptr)
        return QString();
    const QString binary = ControlText(control);
    // Anything but binary digits would be sent as a number the control does not show.
    if (!isBinaryNumber(binary))
        return QString();
    // The slot keeps the binary text the control shows, while the command gets its decimal value.
    // For example, "101" is sent as "5", and "101" is what the next comparison uses.
    const QString decimal = QString::number(binary.toUInt(nullptr, 2));
    return buildCommand(cache, slot, format, changed, binary, decimal, Qt::CaseInsensitive);
}

int StoreOrVerify(InfoCache &cache, const QString &slot, QStringView value, int flags)
{
    // Flags of 0 store the value and never report a mismatch.
    if (flags == 0) {
        cache.setValue(slot, value.toString());
        return 0;
    }
    // A comparison happens only when kVerifyPass and bit 1 are both set; it returns 1 on a
    // case-insensitive mismatch. Any other flags return 0 without touching the cache.
    if ((flags & kVerifyPass) != 0 && (flags & 1) != 0)
        return QStringView(cache.value(slot)).compare(value, Qt::CaseInsensitive) == 0 ? 0 : 1;
    return 0;
}

MessageAnswer ShowMessageById(QWidget *owner, unsigned textId, unsigned captionId, MessageIcon icon,
                              MessageButtons buttons)
{
    const LanguageResources resources;
    // Both texts are fetched in the chosen language through a 260-character buffer, so longer
    // texts come back cut short.
    const QString text =
        resources.Text(textId, LanguageResources::kChosenLanguage, kMessageBufferChars);
    const QString caption =
        resources.Text(captionId, LanguageResources::kChosenLanguage, kMessageBufferChars);
    return showMessage(owner, caption, text, icon, buttons);
}

bool FindPrinterFile(QWidget *owner, const QString &driverName, const QString &valueName,
                     const QString &fileName, QString &path)
{
    const QString keyPath =
        QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") + driverName;
    RegistryKey key;
    QString directory;
    // Each step runs only if the one before succeeded; the status of the first failure is the one
    // logged.
    RegistryStatus status =
        RegistryKey::open(RegistryHive::LocalMachine, keyPath, RegistryKey::Access::Read, key);
    if (status)
        status = key.readString(valueName, directory, kDirectoryBufferBytes);
    if (status) {
        // The directory is joined to the file name without a separator, so the stored value has to
        // end in one for the path to resolve.
        const QString candidate = directory + fileName;
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            return true;
        }
        qCInfo(lcSettingControls) << "printer file missing:" << candidate;
    } else {
        qCInfo(lcSettingControls) << "no" << valueName << "for" << driverName << status.message;
    }
    // Every failure path shows the same warning, and `path` is left untouched.
    ShowMessageById(owner, kCannotFindFileId, kToolBoxCaptionId, MessageIcon::Warning);
    return false;
}

bool FindPrinterFile(QWidget *owner, const QString &valueName, const QString &fileName,
                     QString &path)
{
    // The driver name comes from LanguageResources, so callers without one of their own get the
    // running driver's key.
    return FindPrinterFile(owner, LanguageResources::driverName(), valueName, fileName, path);
}

PjlRequest PageQueryRequest(ExchangeMode mode, int statusGroup, bool restartAfter,
                            ExchangeOption option, const PjlQueryTable &table)
{
    // The table's joined commands fill the field that PageCommandsRequest gives to its command
    // text, and the last field stays empty.
    return PjlRequest{mode, statusGroup, restartAfter, option, table.joinedCommands(), QString()};
}

PjlRequest PageCommandsRequest(ExchangeMode mode, int statusGroup, bool restartAfter,
                               ExchangeOption option, const PjlQueryTable *table,
                               const QString &commands)
{
    // The command text is sent as given, and the joined table goes into the last field. A null
    // table leaves that field empty.
    return PjlRequest{mode,   statusGroup, restartAfter,
                      option, commands,    table != nullptr ? table->joinedCommands() : QString()};
}

bool RunPageQuery(const ExchangeTarget &target, ExchangeMode mode, int statusGroup,
                  bool restartAfter, ExchangeOption option, const PjlQueryTable &table)
{
    return PjlExchange(target, PageQueryRequest(mode, statusGroup, restartAfter, option, table));
}

bool SendPageCommands(const ExchangeTarget &target, ExchangeMode mode, int statusGroup,
                      bool restartAfter, ExchangeOption option, const PjlQueryTable *table,
                      const QString &commands)
{
    return PjlExchange(
        target, PageCommandsRequest(mode, statusGroup, restartAfter, option, table, commands));
}

// By control id.

bool SettingControls::FillIntegerRange(const IntegerRangeRow &row, QStringView format) const
{
    // Unlike the wrappers below, this one hands over the host itself, so the row names its own
    // control.
    return vn::FillIntegerRange(m_host, row, format);
}

bool SettingControls::FillDecimalRange(const DecimalRangeRow &row) const
{
    return vn::FillDecimalRange(m_host, row);
}

bool SettingControls::FillTextValues(int control, std::span<const TextValueRow> rows,
                                     unsigned defaultId) const
{
    // findControl may find nothing; the free functions take a null control and return false or an
    // empty command.
    return vn::FillTextValues(findControl<QComboBox>(m_host, control), rows, defaultId);
}

bool SettingControls::FillNumberValues(int control, std::span<const NumberValueRow> rows,
                                       unsigned defaultId) const
{
    return vn::FillNumberValues(findControl<QComboBox>(m_host, control), rows, defaultId);
}

bool SettingControls::SelectComboValue(int control, QStringView value, QStringView defaultText,
                                       int matchMode) const
{
    return vn::SelectComboValue(findControl<QComboBox>(m_host, control), value, defaultText,
                                matchMode);
}

bool SettingControls::SelectComboValueById(int control, QStringView value, unsigned defaultId,
                                           int matchMode) const
{
    return vn::SelectComboValueById(findControl<QComboBox>(m_host, control), value, defaultId,
                                    matchMode);
}

bool SettingControls::SetCheckFromValue(int control, QStringView value, int defaultState) const
{
    return vn::SetCheckFromValue(findControl<QAbstractButton>(m_host, control), value,
                                 defaultState);
}

bool SettingControls::SetValueText(int control, QStringView value, QStringView defaultText) const
{
    // Looked up untyped, because SetValueText decides the widget kind itself.
    return vn::SetValueText(findControl(m_host, control), value, defaultText);
}

bool SettingControls::SetIpAddressFromHex(int control, QStringView value,
                                          QStringView defaultDotted) const
{
    return vn::SetIpAddressFromHex(findControl<IpAddressEdit>(m_host, control), value,
                                   defaultDotted);
}

QString SettingControls::GetIpAddressText(int control) const
{
    return vn::GetIpAddressText(findControl<IpAddressEdit>(m_host, control));
}

QString SettingControls::BuildHostAddressCommand(int control, const QString &slot,
                                                 QStringView format, int &changed, int &invalid,
                                                 int force) const
{
    // m_cache is dereferenced without a check.
    return vn::BuildHostAddressCommand(findControl<IpAddressEdit>(m_host, control), *m_cache, slot,
                                       format, changed, invalid, force);
}

QString SettingControls::BuildMaskAddressCommand(int control, const QString &slot,
                                                 QStringView format, int &changed, int &invalid,
                                                 int force) const
{
    return vn::BuildMaskAddressCommand(findControl<IpAddressEdit>(m_host, control), *m_cache, slot,
                                       format, changed, invalid, force);
}

QString SettingControls::BuildComboCommand(int control, const QString &slot, QStringView format,
                                           int &changed) const
{
    return vn::BuildComboCommand(findControl<QComboBox>(m_host, control), *m_cache, slot, format,
                                 changed);
}

QString SettingControls::BuildTextCommand(int control, const QString &slot, QStringView format,
                                          int &changed) const
{
    // Untyped lookup, since BuildTextCommand reads edits, combos, labels, plain edits and buttons
    // alike.
    return vn::BuildTextCommand(findControl(m_host, control), *m_cache, slot, format, changed);
}

QString SettingControls::BuildCheckCommand(int control, const QString &slot, QStringView format,
                                           int &changed) const
{
    return vn::BuildCheckCommand(findControl<QAbstractButton>(m_host, control), *m_cache, slot,
                                 format, changed);
}

QString SettingControls::BuildLengthCommand(int control, const QString &slot, QStringView format,
                                            int &changed, int unitMode) const
{
    return vn::BuildLengthCommand(findControl(m_host, control), *m_cache, slot, format, changed,
                                  unitMode);
}

QString SettingControls::BuildBinaryCommand(int control, const QString &slot, QStringView format,
                                            int &changed) const
{
    return vn::BuildBinaryCommand(findControl(m_host, control), *m_cache, slot, format, changed);
}

int SettingControls::StoreOrVerify(const QString &slot, QStringView value, int flags) const
{
    // Uses the same cache as the builders, so values stored here affect the next comparisons.
    return vn::StoreOrVerify(*m_cache, slot, value, flags);
}

MessageAnswer SettingControls::ShowMessageById(unsigned textId, unsigned captionId,
                                               MessageIcon icon, MessageButtons buttons) const
{
    return vn::ShowMessageById(m_host, textId, captionId, icon, buttons);
}

bool SettingControls::FindPrinterFile(const QString &valueName, const QString &fileName,
                                      QString &path) const
{
    // The dialog's host window owns the warning shown when the file is not found.
    return vn::FindPrinterFile(m_host, valueName, fileName, path);
}

} // namespace vn
