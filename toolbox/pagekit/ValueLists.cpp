/*
 * Fills combo boxes with value lists, either counted from a numeric range or taken from a constant
 * table, and looks items up by their text. Every fill turns off repaints and signals while it
 * appends items. It then selects the first item whose text begins with the printed default, and it
 * returns false if any append did not grow the list or if nothing matched. Table items carry the
 * printer's value as item data under kValueListRole, and ItemValueText turns that data back into
 * text. Range items carry no data. The host overloads first look the combo box up by control id
 * through findControl.
 */
#include "toolbox/pagekit/ValueLists.h"

#include "resources/LanguageResources.h"
#include "resources/ResourceBundle.h"
#include "toolbox/pjl/PrintfFormat.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <QSignalBlocker>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vn {

// The QtWarningMsg threshold drops debug and info messages from this category by default.
Q_LOGGING_CATEGORY(lcValueLists, "vn.toolbox.valuelists", QtWarningMsg)

namespace {

// Only a positive value gets the "+", and only when signFlag is non-zero. Zero stays unsigned, and
// a negative value already prints its own "-".
QString signedText(const QString &printed, bool positive, int signFlag)
{
    return signFlag != 0 && positive ? QLatin1Char('+') + printed : printed;
}

// Selects the item whose text begins with `selection`, or none.
bool selectByPrefix(QComboBox *box, QStringView selection)
{
    // When nothing matches, index is -1, so setCurrentIndex clears any selection left from before
    // rather than keeping it.
    const int index = FindItemByPrefix(box, selection);
    box->setCurrentIndex(index);
    return index >= 0;
}

// Shows a decimal item from its value in tenths, so that no rounding residue turns 0 into
// "-0.0" or "+0.0".
QString decimalText(std::int64_t tenths, int signFlag)
{
    // For example, tenths -5 prints "-0.5". Tenths 0 divides to exactly 0.0 and is not positive,
    // so it prints "0.0" with no sign.
    const QString printed = QString::asprintf("%.1f", double(tenths) / 10.0);
    return signedText(printed, tenths > 0, signFlag);
}

std::int64_t toTenths(double value)
{
    // For example, 2.3 scales to 23. A value such as 0.1 * 3 that lands a hair off a tenth is
    // pulled back to the whole tenth here.
    const double scaled = std::round(value * 10.0);
    // Values far outside any list are clamped so that the conversion stays defined.
    constexpr double kLimit = 1e15;
    // The negated comparisons also catch NaN, which fails every comparison and so comes back as
    // the lower limit.
    if (!(scaled > -kLimit))
        return std::int64_t(-kLimit);
    if (!(scaled < kLimit))
        return std::int64_t(kLimit);
    return std::int64_t(scaled);
}

// dataOf maps one row to the QVariant stored as the item's data. Row must have a stringId for the
// label.
template<typename Row, typename DataOf>
bool fillRows(QComboBox *box, std::span<const Row> rows, unsigned defaultId,
              const LanguageResources &resources, DataOf dataOf)
{
    if (box == nullptr)
        return false;
    // The default's label is read in the same language as the items, so the prefix match after the
    // fill compares like with like.
    const QString selection = resources.Text(defaultId);
    bool ok = true;
    box->setUpdatesEnabled(false);
    {
        // Without the blocker, the first addItem on an empty box would make item 0 current and
        // emit the change signals. The blocker's scope closes before the selection, so listeners
        // see only the final choice.
        const QSignalBlocker quiet(box);
        for (const Row &row : rows) {
            const int before = box->count();
            box->addItem(resources.Text(row.stringId), dataOf(row));
            // A failed append marks the result false but does not stop the loop, so the rest of
            // the table is still added.
            if (box->count() != before + 1)
                ok = false;
        }
    }
    box->setUpdatesEnabled(true);
    if (!selectByPrefix(box, selection))
        ok = false;
    return ok;
}

} // namespace

int FindItemByPrefix(const QComboBox *box, QStringView prefix)
{
    // An empty prefix is refused because every text begins with it, and item 0 would always win.
    if (box == nullptr || prefix.isEmpty())
        return -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(prefix, Qt::CaseInsensitive))
            return i;
    return -1;
}

int FindItemExact(const QComboBox *box, QStringView text)
{
    if (box == nullptr)
        return -1;
    for (int i = 0; i < box->count(); ++i)
        if (QStringView(box->itemText(i)).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ItemValueText(const QComboBox *box, int index)
{
    if (box == nullptr || index < 0 || index >= box->count())
        return QString();
    // Items without data, such as range items, give an invalid QVariant. That falls into the
    // default branch, so they read as a null string, not "0".
    const QVariant data = box->itemData(index, kValueListRole);
    switch (data.typeId()) {
    case QMetaType::QString:
        return data.toString();
    case QMetaType::Int:
        return QString::number(data.toInt());
    default:
        return QString();
    }
}

bool FillIntegerRange(QComboBox *box, int first, int last, int select, int step, int signFlag,
                      QStringView format)
{
    if (box == nullptr)
        return false;
    // The format is checked before anything is touched, so a refused format leaves the box exactly
    // as it was.
    if (!SingleConversion(format, kIntegerFormat)) {
        qCWarning(lcValueLists) << "integer list format refused:" << format;
        return false;
    }
    // asprintf takes a byte pattern. The lambda captures pattern by reference, so the bytes stay
    // alive for every call below.
    const QByteArray pattern = format.toUtf8();
    auto print = [&pattern](int value) { return QString::asprintf(pattern.constData(), value); };

    bool ok = true;
    // A list that would never end has no items.
    if (step <= 0 && first <= last) {
        qCWarning(lcValueLists) << "integer list with step" << step << "refused";
        ok = false;
    }
    box->setUpdatesEnabled(false);
    {
        const QSignalBlocker quiet(box);
        if (step > 0) {
            // 64-bit, so that a last value near the top of int cannot wrap the loop around.
            for (std::int64_t value = first; value <= last; value += step) {
                const int before = box->count();
                box->addItem(signedText(print(int(value)), value > 0, signFlag));
                if (box->count() != before + 1)
                    ok = false;
            }
        }
    }
    box->setUpdatesEnabled(true);
    // The select value is printed and signed exactly like the items. With first -2, last 2 and
    // signFlag 1, a select of 1 prints "+1" and matches item "+1".
    if (!selectByPrefix(box, signedText(print(select), select > 0, signFlag)))
        ok = false;
    return ok;
}

bool FillDecimalRange(QComboBox *box, double first, double last, double select, double step,
                      int signFlag)
{
    if (box == nullptr)
        return false;
    const std::int64_t firstTenths = toTenths(first);
    const std::int64_t lastTenths = toTenths(last);
    bool ok = true;
    box->setUpdatesEnabled(false);
    {
        const QSignalBlocker quiet(box);
        // The item count comes from first and last in tenths alone: -1.0 to 1.0 gives k = 0..20,
        // so 21 items. Each value is computed afresh as first + k * step and rounded, so errors do
        // not pile up as they would with a running sum.
        for (std::int64_t k = 0; k <= lastTenths - firstTenths; ++k) {
            const int before = box->count();
            box->addItem(decimalText(toTenths(first + double(k) * step), signFlag));
            if (box->count() != before + 1)
                ok = false;
        }
    }
    box->setUpdatesEnabled(true);
    // The select value is rounded the same way, so 0.04 becomes tenths 0 and selects "0.0".
    if (!selectByPrefix(box, decimalText(toTenths(select), signFlag)))
        ok = false;
    return ok;
}

bool FillTextValues(QComboBox *box, std::span<const TextValueRow> rows, unsigned defaultId,
                    const LanguageResources &resources)
{
    return fillRows(box, rows, defaultId, resources, [&resources](const TextValueRow &row) {
        // A non-empty PJL value is copied from its UTF-16 data with an explicit length, so it need
        // not end in a null.
        if (!row.pjlValue.empty())
            return QVariant(
                QString::fromUtf16(row.pjlValue.data(), qsizetype(row.pjlValue.size())));
        // Without a PJL value, the English label is stored whatever the display language, so the
        // data the printer gets does not change with the language.
        return QVariant(resources.Text(row.stringId, int(kEnglishLanguage)));
    });
}

bool FillTextValues(QComboBox *box, std::span<const TextValueRow> rows, unsigned defaultId)
{
    return FillTextValues(box, rows, defaultId, LanguageResources());
}

bool FillNumberValues(QComboBox *box, std::span<const NumberValueRow> rows, unsigned defaultId,
                      const LanguageResources &resources)
{
    // Storing the value as an int lets ItemValueText print it in decimal.
    return fillRows(box, rows, defaultId, resources,
                    [](const NumberValueRow &row) { return QVariant(int(row.value)); });
}

bool FillNumberValues(QComboBox *box, std::span<const NumberValueRow> rows, unsigned defaultId)
{
    return FillNumberValues(box, rows, defaultId, LanguageResources());
}

bool FillIntegerRange(QWidget *host, const IntegerRangeRow &row, QStringView format)
{
    // A missing control, or one that is not a combo box, becomes nullptr here, and the inner fill
    // then returns false.
    return FillIntegerRange(findControl<QComboBox>(host, row.controlId), row.first, row.last,
                            row.select, row.step, row.signFlag, format);
}

bool FillDecimalRange(QWidget *host, const DecimalRangeRow &row)
{
    return FillDecimalRange(findControl<QComboBox>(host, row.controlId), row.first, row.last,
                            row.select, row.step, row.signFlag);
}

QWidget *findControl(const QWidget *host, int controlId)
{
    return dialogItem(host, controlId);
}

} // namespace vn
