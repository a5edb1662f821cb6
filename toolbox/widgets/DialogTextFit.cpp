/*
 * Finds the controls of a built dialog whose text would be cut off by their size.
 * clippedTexts(host) walks the host's direct children and hands each to a per-kind check, which
 * works out the size the shown text needs from the widget's font metrics and style metrics. It
 * compares that with the room the widget has and returns a ClippedText when either dimension is
 * short. clippedTexts(template) builds a template into a temporary host first. clippedTextReport
 * does this for every dialog of every language in a bundle and formats one line per clipped
 * control.
 */
#include "toolbox/widgets/DialogTextFit.h"

#include "resources/LanguageResources.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// Template style bit, tested against the "vnStyle" property that DialogBuilder stores on each
// control.
constexpr std::uint32_t BS_MULTILINE = 0x2000;

// The size `text` takes in `font`, wrapped at `width` when `wraps` (a word longer than the
// width shows as a needed width beyond it).
QSize textSize(const QFontMetrics &metrics, const QString &text, int width, bool wraps)
{
    // Unwrapped text is measured on one line, and `width` is ignored.
    if (!wraps)
        return metrics.size(Qt::TextSingleLine, text);
    // The rectangle is tall enough that its height never limits wrapping, so only `width` shapes
    // the lines. Half of INT_MAX keeps coordinate sums within int.
    return metrics.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, text).size();
}

// Both dimensions must fit; an exact match counts as fitting.
bool fits(const QSize &needed, const QSize &available)
{
    return needed.width() <= available.width() && needed.height() <= available.height();
}

std::optional<ClippedText> checkLabel(const QLabel *label)
{
    // Pictures and etched lines have no text to cut.
    if (label->text().isEmpty() || label->frameShape() == QFrame::HLine ||
        label->frameShape() == QFrame::VLine)
        return std::nullopt;
    // A label with a buddy shows its mnemonic ampersands as underlines, so they take no width.
    // Without a buddy they are drawn literally and stay in the measured text.
    const QString shown = label->buddy() ? withoutMnemonics(label->text()) : label->text();
    // contentsRect leaves out the label's frame and margins, which the text cannot use.
    const QRect room = label->contentsRect();
    const QSize needed = textSize(label->fontMetrics(), shown, room.width(), label->wordWrap());
    if (fits(needed, room.size()))
        return std::nullopt;
    return ClippedText{controlId(label), shown, needed, room.size()};
}

std::optional<ClippedText> checkPushButton(const QPushButton *button)
{
    if (button->text().isEmpty())
        return std::nullopt;
    const QString shown = withoutMnemonics(button->text());
    const QStyle *style = button->style();
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // Push-button text never wraps here, so it is measured on one line.
    const QSize text = textSize(button->fontMetrics(), shown, 0, false);
    // Example: text 60x14 with a margin of 6 and a frame of 2 needs 60+2*(6+2)=76 wide and 14+4=18
    // tall.
    const QSize needed(text.width() + 2 * (margin + frame), text.height() + 2 * frame);
    if (fits(needed, button->size()))
        return std::nullopt;
    return ClippedText{controlId(button), shown, needed, button->size()};
}

std::optional<ClippedText> checkIndicatorButton(const QAbstractButton *button, bool radio)
{
    if (button->text().isEmpty())
        return std::nullopt;
    const QString shown = withoutMnemonics(button->text());
    const QStyle *style = button->style();
    const int indicator = style->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, button);
    const int spacing = style->pixelMetric(radio ? QStyle::PM_RadioButtonLabelSpacing
                                                 : QStyle::PM_CheckBoxLabelSpacing,
                                           nullptr, button);
    // Text wraps within the width left beside the indicator. Example: width 100, indicator 13,
    // spacing 4 gives room 83.
    const int room = button->width() - indicator - spacing;
    const bool wraps = button->property("vnStyle").toUInt() & BS_MULTILINE;
    const QSize text = textSize(button->fontMetrics(), shown, room, wraps);
    // The indicator and spacing are added back, so the result can be compared with the button's
    // full size.
    const QSize needed(text.width() + indicator + spacing, text.height());
    if (fits(needed, button->size()))
        return std::nullopt;
    return ClippedText{controlId(button), shown, needed, button->size()};
}

std::optional<ClippedText> checkGroupBox(const QGroupBox *group)
{
    if (group->title().isEmpty())
        return std::nullopt;
    const QString shown = withoutMnemonics(group->title());
    // The title sits inside the frame, with a little room at both ends.
    const int inset = group->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, group);
    const QSize text = textSize(group->fontMetrics(), shown, 0, false);
    // Example: frame width 2 and a 50-pixel title need 58 pixels. The height is checked against
    // the whole group box.
    const QSize needed(text.width() + 4 * inset, text.height());
    if (fits(needed, group->size()))
        return std::nullopt;
    return ClippedText{controlId(group), shown, needed, group->size()};
}

// The first item of a drop-down whose text is wider than the box shows it.
std::optional<ClippedText> checkComboBox(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    // The edit field's width, taken from the style, excludes the arrow and frame, so it is the
    // room any item's text gets.
    const int room =
        combo->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            .width();
    const QFontMetrics metrics = combo->fontMetrics();
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // A little room at the left edge, as the box draws its current text.
        const int needed = metrics.horizontalAdvance(text) + 4;
        // Only the first item that is too wide is reported. Both sizes share the font height, so
        // only the width decides.
        if (needed > room)
            return ClippedText{controlId(combo), text, QSize(needed, metrics.height()),
                               QSize(room, metrics.height())};
    }
    return std::nullopt;
}

// The first cell of a list view (a link list, a value list) whose text is wider than its
// column.
std::optional<ClippedText> checkTree(const QTreeWidget *tree)
{
    const QFontMetrics metrics = tree->fontMetrics();
    // Room for the focus frame on both sides of a cell, plus one pixel each.
    const int margin =
        2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (tree->isColumnHidden(column))
                continue;
            int room = tree->columnWidth(column);
            // With a decorated root, the first column loses the branch indentation to the text.
            if (column == 0 && tree->rootIsDecorated())
                room -= tree->indentation();
            // The last column may run on to the view's right edge.
            if (column == tree->columnCount() - 1)
                room = std::max(room,
                                tree->viewport()->width() - tree->columnViewportPosition(column));
            const QString text = item->text(column);
            const int needed = metrics.horizontalAdvance(text) + margin;
            // Empty cells are skipped. Only top-level items are checked; their children are not
            // visited.
            if (!text.isEmpty() && needed > room)
                return ClippedText{controlId(tree), text, QSize(needed, metrics.height()),
                                   QSize(room, metrics.height())};
        }
    }
    return std::nullopt;
}

// Widgets of any other type, such as line edits, sliders or plain placeholder widgets, report
// nothing.
std::optional<ClippedText> checkControl(const QWidget *w)
{
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return checkComboBox(combo);
    if (auto *tree = qobject_cast<const QTreeWidget *>(w))
        return checkTree(tree);
    if (auto *label = qobject_cast<const QLabel *>(w))
        return checkLabel(label);
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return checkPushButton(button);
    if (auto *box = qobject_cast<const QCheckBox *>(w))
        return checkIndicatorButton(box, false);
    if (auto *radio = qobject_cast<const QRadioButton *>(w))
        return checkIndicatorButton(radio, true);
    if (auto *group = qobject_cast<const QGroupBox *>(w))
        return checkGroupBox(group);
    return std::nullopt;
}

} // namespace

std::vector<ClippedText> clippedTexts(const QWidget *host)
{
    std::vector<ClippedText> clipped;
    // Only direct children are examined, because DialogBuilder parents every control, even those
    // inside a group box, to the host.
    for (const QWidget *w : host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (std::optional<ClippedText> c = checkControl(w))
            clipped.push_back(*c);
    }
    return clipped;
}

std::vector<ClippedText> clippedTexts(const DialogTemplate &dialog)
{
    // A temporary host that is never shown; its controls die with it, after the results have been
    // copied out.
    QWidget host;
    // An empty template builds nothing and yields no entries.
    if (!DialogBuilder::build(&host, dialog))
        return {};
    return clippedTexts(&host);
}

QStringList clippedTextReport(const ResourceBundle &bundle)
{
    QStringList report;
    for (std::size_t l = 0; l < bundle.languageCount; ++l) {
        const LanguageTable &table = bundle.languages[l];
        const LanguageResources resources(bundle, table.language);
        for (std::size_t d = 0; d < table.dialogCount; ++d) {
            const std::optional<DialogTemplate> dialog =
                resources.LoadDialogTemplate(table.dialogs[d].id);
            // Dialogs whose template cannot be loaded in this language are skipped.
            if (!dialog)
                continue;
            for (const ClippedText &c : clippedTexts(*dialog)) {
                // One line per clipped control, for example "needs 76x18, has 70x18", with the
                // text shown without mnemonics.
                report.append(u"language %1, dialog %2, control %3 \"%4\": needs %5x%6, has %7x%8"_s
                                  .arg(table.language)
                                  .arg(dialog->id)
                                  .arg(c.controlId)
                                  .arg(c.text)
                                  .arg(c.needed.width())
                                  .arg(c.needed.height())
                                  .arg(c.available.width())
                                  .arg(c.available.height()));
            }
        }
    }
    return report;
}

} // namespace vn
