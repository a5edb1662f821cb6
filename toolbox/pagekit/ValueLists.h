#pragma once

#include "toolbox/pjl/TextValueRow.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <span>

class QComboBox;

namespace vn {

class LanguageResources;

// The value lists of the setting pages. A page never fills a combo box by hand: it describes the
// values in a constant table and hands it to one of the four fill operations below. Items are
// appended in table order (pages build their combo boxes unsorted, so the table order is the
// display order), and the value the printer uses for an item travels as the item's data.

// Item data role of a value list item: the PJL value text (QString) for text value rows, the
// number (int) for number value rows. Range items carry no data.
inline constexpr int kValueListRole = Qt::UserRole;

// One numeric list: the control, the range, the value selected after the fill, the step, and
// whether positive values show a leading "+".
struct IntegerRangeRow
{
    std::int32_t controlId = 0;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t select = 0;
    std::int32_t step = 1;
    std::int32_t signFlag = 0;
};

// The same with one decimal; the items always go in tenths.
struct DecimalRangeRow
{
    std::int32_t controlId = 0;
    double first = 0.0;
    double last = 0.0;
    double select = 0.0;
    double step = 0.1;
    std::int32_t signFlag = 0;
};

// A label and the number a page works with for it.
struct NumberValueRow
{
    std::uint32_t stringId = 0;
    std::int32_t value = 0;
};

// The four fill operations. Each appends to what the combo box holds (pages empty it first when
// they refill), never stops early, and returns true only when every item was added and the
// selection matched; otherwise the combo box is left without a selection.

// Items first, first + step, ... up to last, each printed with `format` (one integer
// conversion; pages pass "%d"), positive ones with a leading "+" when signFlag is non-zero.
// Selects the first item whose text begins with the printed `select`. A format with anything
// but one integer conversion (and "%%") adds nothing.
bool FillIntegerRange(QComboBox *box, int first, int last, int select, int step, int signFlag,
                      QStringView format = u"%d");
// Items first to last in tenths, printed "%.1f" ("+%.1f" for positive values with signFlag).
bool FillDecimalRange(QComboBox *box, double first, double last, double select, double step,
                      int signFlag);
// One item per row with the row's label in the chosen language; the item data is the row's PJL
// value (the English label when the row has none, as the printer knows it by that text).
// Selects the first item whose text begins with the label of `defaultId`.
bool FillTextValues(QComboBox *box, std::span<const TextValueRow> rows, unsigned defaultId,
                    const LanguageResources &resources);
bool FillTextValues(QComboBox *box, std::span<const TextValueRow> rows, unsigned defaultId);
// The same with number rows; the item data is the row's value.
bool FillNumberValues(QComboBox *box, std::span<const NumberValueRow> rows, unsigned defaultId,
                      const LanguageResources &resources);
bool FillNumberValues(QComboBox *box, std::span<const NumberValueRow> rows, unsigned defaultId);

// The range fills by a page's table row: the combo box is the host's control of the row's id
// (false when the host has no such combo box).
bool FillIntegerRange(QWidget *host, const IntegerRangeRow &row, QStringView format = u"%d");
bool FillDecimalRange(QWidget *host, const DecimalRangeRow &row);

// List semantics the fills and the setting controls share (the combo box's own rules, case
// ignored, searched from the first item):
// index of the first item whose text begins with `prefix`; -1 when none or `prefix` is empty.
int FindItemByPrefix(const QComboBox *box, QStringView prefix);
// index of the first item whose text equals `text`; -1 when none.
int FindItemExact(const QComboBox *box, QStringView text);
// The PJL value text of an item: its text data, or its number data in decimal; a null string
// for an item without data (range items) or an index out of range.
QString ItemValueText(const QComboBox *box, int index);

// The host's control `controlId` as laid out from its dialog template; nullptr when it has none
// or it is not a T.
QWidget *findControl(const QWidget *host, int controlId);
template<typename T>
T *findControl(const QWidget *host, int controlId)
{
    return qobject_cast<T *>(findControl(host, controlId));
}

} // namespace vn
