/*
 * Puts a selection veto and link drawing onto a single-selection QTreeWidget. LinkSelectionModel
 * replaces the view's own selection model and sends every selecting change through
 * approveSelection, which asks the owner's SelectionVeto. InputScope marks one key or mouse press
 * so that a move refused during it is not asked about again. m_vetoSuspended lets program-driven
 * changes through unasked. LinkDelegate paints link cells from isLinkCell and the hot row that
 * mouse tracking keeps in m_hotRow, and cellTextRect and linkRowAt reuse the delegate's text
 * geometry through textRectIn.
 */
#include "toolbox/widgets/LinkListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace vn {

namespace {

// Item data sits under this role in column 0 only, stored as qlonglong.
constexpr int kDataRole = Qt::UserRole;

// Where a cell's text goes: inside the cell's left margin, as wide as the text (or the cell).
QRect textRectIn(const QRect &cell, const QString &text, const QFont &font, const QWidget *widget)
{
    if (text.isEmpty())
        return {};
    // Example: with a focus-frame margin of 2, margin is 3. Text 50 pixels wide in a 40-pixel cell
    // gets width min(51, 34) = 34 and starts 3 pixels in. A cell narrower than two margins yields
    // width 0, never negative.
    const int margin =
        widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int width =
        std::min(QFontMetrics(font).horizontalAdvance(text) + 1, cell.width() - 2 * margin);
    return QRect(cell.left() + margin, cell.top(), std::max(width, 0), cell.height());
}

} // namespace

// Every selection change passes the view's veto first; a refused one leaves selection and
// current row where they were.
class LinkSelectionModel : public QItemSelectionModel
{
public:
    explicit LinkSelectionModel(LinkListView *view)
        : QItemSelectionModel(view->model(), view)
        , m_view(view)
    {}

    using QItemSelectionModel::select;

    // The view is going: whatever its base class still clears needs no approval.
    void detach() { m_view = nullptr; }

    void setCurrentIndex(const QModelIndex &index, SelectionFlags command) override
    {
        // NoUpdate only moves the current index. While m_approved is set, the base call's own
        // select() passes without asking again. After detach no view is left to ask.
        if (command == NoUpdate || m_approved || !m_view) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        // A refused change returns before the base call, so neither the current index nor the
        // selection moves.
        if (!m_view->approveSelection(targetRow(QItemSelection(index, index), command))) {
            keepCurrent();
            return;
        }
        // The base setCurrentIndex selects through the virtual select(); m_approved lets that
        // inner call pass instead of asking the veto a second time.
        m_approved = true;
        QItemSelectionModel::setCurrentIndex(index, command);
        m_approved = false;
    }

    void select(const QItemSelection &selection, SelectionFlags command) override
    {
        if (!m_approved && m_view && !m_view->approveSelection(targetRow(selection, command))) {
            keepCurrent();
            return;
        }
        QItemSelectionModel::select(selection, command);
    }

private:
    // The row a change would select; -1 when it selects nothing.
    static int targetRow(const QItemSelection &selection, SelectionFlags command)
    {
        // Deselect or clear commands, and empty selections, map to -1, which approveSelection
        // always allows.
        if (!(command & (Select | Toggle)) || selection.isEmpty())
            return -1;
        const QModelIndex first = selection.first().topLeft();
        return first.isValid() ? first.row() : -1;
    }

    // A mouse press makes the pressed row current before it selects it; a refused selection
    // takes that back.
    void keepCurrent()
    {
        // Resets the current index to the still-selected row (or to none) with NoUpdate, so the
        // selection stays as it was.
        const int row = m_view->selectedRow();
        const QModelIndex index = row >= 0 ? model()->index(row, 0) : QModelIndex();
        if (index != currentIndex())
            QItemSelectionModel::setCurrentIndex(index, NoUpdate);
    }

    LinkListView *m_view;
    bool m_approved = false;
};

namespace {

class LinkDelegate : public QStyledItemDelegate
{
public:
    explicit LinkDelegate(LinkListView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The style draws the cell with its text removed and without focus or hover state; the
        // text, link look and focus rectangle are drawn below by hand.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        // The background and selection come from the style; text, hot look and focus are ours.
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        m_view->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_view);

        const int row = index.row();
        const bool link = m_view->isLinkCell(row, index.column());
        const bool selected = opt.state & QStyle::State_Selected;
        const bool enabled = opt.state & QStyle::State_Enabled;
        // Disabled wins over active/inactive, so a disabled view never shows link colours, since
        // links need enabled as well.
        const QPalette::ColorGroup group = !enabled ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)
                                               ? QPalette::Active
                                               : QPalette::Inactive;
        QColor color = opt.palette.color(group, QPalette::Text);
        // Selected text always uses HighlightedText, even in a link cell; the hover colour shows
        // only on the hot row.
        if (selected)
            color = opt.palette.color(group, QPalette::HighlightedText);
        else if (link && enabled)
            color =
                row == m_view->hotRow() ? LinkListView::hoverColor() : LinkListView::linkColor();
        QFont font = opt.font;
        font.setUnderline(link);
        const QRect textRect = textRectIn(opt.rect, text, font, m_view);
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width()));
        // With no link column (-1), the focus rectangle goes around column 0.
        const int focusColumn = std::max(m_view->linkColumn(), 0);
        // An empty cell text gives an empty rectangle, so no focus frame is drawn for it.
        if (selected && index.column() == focusColumn && !textRect.isEmpty()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(m_view);
            focus.rect = textRect.adjusted(-1, 1, 1, -1);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group, QPalette::Highlight);
            m_view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_view);
        }
        painter->restore();
    }

private:
    LinkListView *m_view;
};

} // namespace

LinkListView::LinkListView(QWidget *parent)
    : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns keep the widths they are given, so that sizing to the contents is stable.
    header()->setStretchLastSection(false);
    // One column with an empty title.
    setHeaderLabels({QString()}); // no made-up column titles
    setMouseTracking(true);
    // Tracking on the viewport delivers moves without a button held, which mouseMoveEvent needs to
    // keep the hot row and cursor current.
    viewport()->setMouseTracking(true);
    setItemDelegate(new LinkDelegate(this));
    QItemSelectionModel *standard = selectionModel();
    setSelectionModel(new LinkSelectionModel(this));
    // The replaced model is deleted here because the view keeps no further use for it.
    delete standard;
}

LinkListView::~LinkListView()
{
    // Detaching first keeps the selection model, while the base view is torn down, from calling
    // approveSelection on a view that is being destroyed.
    if (auto *model = dynamic_cast<LinkSelectionModel *>(selectionModel()))
        model->detach();
}

void LinkListView::setLinkColumn(int column)
{
    // Any negative column counts as -1, which also drops the hot row and the hand cursor.
    m_linkColumn = column < 0 ? -1 : column;
    if (m_linkColumn < 0) {
        setHotRow(-1);
        viewport()->unsetCursor();
    }
    viewport()->update();
}

QColor LinkListView::linkColor()
{
    return QColor(0x1A, 0x5F, 0xB4);
}

QColor LinkListView::hoverColor()
{
    return QColor(0xD3, 0x5A, 0x00);
}

int LinkListView::rowCount() const
{
    return topLevelItemCount();
}

int LinkListView::insertRow(int row, const QString &text, qintptr itemData)
{
    // Example: row 99 in a three-row list becomes 3, an append; row -5 becomes 0.
    row = std::clamp(row, 0, rowCount());
    auto *item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setText(0, text);
    item->setData(0, kDataRole, QVariant::fromValue(qlonglong(itemData)));
    insertTopLevelItem(row, item);
    return row;
}

bool LinkListView::removeRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // A hot row at or after the removed one would now point at a different row, so hot tracking
    // restarts.
    if (m_hotRow >= row)
        setHotRow(-1);
    // The base class may move the selection off the removed row; that move passes the veto
    // unasked.
    ++m_vetoSuspended;
    delete takeTopLevelItem(row);
    --m_vetoSuspended;
    return true;
}

void LinkListView::clearRows()
{
    setHotRow(-1);
    ++m_vetoSuspended;
    clear();
    --m_vetoSuspended;
}

QString LinkListView::rowText(int row, int column) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool LinkListView::setRowText(int row, int column, const QString &text)
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    return true;
}

qintptr LinkListView::rowData(int row) const
{
    const QTreeWidgetItem *item = topLevelItem(row);
    return item ? qintptr(item->data(0, kDataRole).toLongLong()) : 0;
}

bool LinkListView::setRowData(int row, qintptr itemData)
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item)
        return false;
    item->setData(0, kDataRole, QVariant::fromValue(qlonglong(itemData)));
    viewport()->update();
    return true;
}

int LinkListView::findRow(const QString &text, int column, Qt::CaseSensitivity sensitivity) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (topLevelItem(row)->text(column).compare(text, sensitivity) == 0)
            return row;
    }
    return -1;
}

int LinkListView::findRowByData(qintptr itemData) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (rowData(row) == itemData)
            return row;
    }
    return -1;
}

int LinkListView::selectedRow() const
{
    // Returns the top of the first valid top-level range; with SingleSelection that is the only
    // row.
    const QItemSelection selection = selectionModel()->selection();
    for (const QItemSelectionRange &range : selection) {
        if (range.isValid() && !range.parent().isValid())
            return range.top();
    }
    return -1;
}

bool LinkListView::selectRow(int row, bool askVeto)
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item)
        return false;
    if (!askVeto)
        ++m_vetoSuspended;
    // The veto may refuse this, so the result is read back from selectedRow() instead of being
    // assumed.
    selectionModel()->setCurrentIndex(indexFromItem(item, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    if (!askVeto)
        --m_vetoSuspended;
    if (selectedRow() != row)
        return false;
    // Scrolls only after a successful selection.
    scrollToItem(item);
    return true;
}

QSize LinkListView::contentsSize() const
{
    int width = 0;
    // Hidden columns add no width; the header adds height only when shown, and the frame counts on
    // both sides.
    for (int column = 0; column < columnCount(); ++column) {
        if (!isColumnHidden(column))
            width += columnWidth(column);
    }
    int height = 0;
    for (int row = 0; row < rowCount(); ++row)
        height += rowHeight(indexFromItem(topLevelItem(row), 0));
    if (!isHeaderHidden())
        height += header()->sizeHint().height();
    const int frame = 2 * frameWidth();
    return QSize(width + frame, height + frame);
}

void LinkListView::fitToContents(int extraWidth)
{
    // Scroll bars shown while the control was small would keep each other visible (each one
    // takes the room the contents need from the other direction): start over without them.
    verticalScrollBar()->setRange(0, 0);
    // Without resetting both ranges, scroll bars left from a smaller size would each take room and
    // keep the other one visible.
    horizontalScrollBar()->setRange(0, 0);
    resize(contentsSize() + QSize(extraWidth, 0));
    updateGeometries();
}

QRect LinkListView::cellTextRect(int row, int column) const
{
    QTreeWidgetItem *item = topLevelItem(row);
    if (!item || column < 0 || column >= columnCount())
        return {};
    // The cell rectangle is in viewport coordinates, so the result is too; an unscrolled-away row
    // still gives a rectangle outside the view.
    const QRect cell = visualRect(indexFromItem(item, column));
    // The underline matters only to the font passed to textRectIn, which the delegate builds the
    // same way.
    QFont linkFont = font();
    linkFont.setUnderline(isLinkCell(row, column));
    return textRectIn(cell, item->text(column), linkFont, this);
}

int LinkListView::linkRowAt(const QPoint &viewportPos) const
{
    if (m_linkColumn < 0)
        return -1;
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.parent().isValid() || !isLinkCell(index.row(), m_linkColumn))
        return -1;
    // The point must lie on the link text itself, not just anywhere in the link cell.
    return cellTextRect(index.row(), m_linkColumn).contains(viewportPos) ? index.row() : -1;
}

bool LinkListView::isLinkCell(int row, int column) const
{
    // Item data 0 or empty text turns a cell in the link column back into plain text.
    return m_linkColumn >= 0 && column == m_linkColumn && rowData(row) != 0 &&
           !rowText(row, column).isEmpty();
}

LinkListView::InputScope::InputScope(LinkListView &view)
    : m_view(view)
{
    // Only the outermost scope clears the refused row, so nested presses share one answer.
    if (m_view.m_handlingInput++ == 0)
        m_view.m_refusedInInput = -1;
}

LinkListView::InputScope::~InputScope()
{
    if (--m_view.m_handlingInput == 0)
        m_view.m_refusedInInput = -1;
}

bool LinkListView::approveSelection(int newRow)
{
    // Clearing, staying on the same row, suspended program changes and the absence of a veto all
    // pass without asking.
    if (newRow < 0 || newRow == selectedRow() || m_vetoSuspended > 0 || !m_veto)
        return true;
    // A question box of the veto runs its own event loop; nothing else may move the selection
    // meanwhile.
    if (m_asking)
        return false;
    // One key press or click may try the same move more than once; the answer stands for all.
    if (m_handlingInput > 0 && newRow == m_refusedInInput)
        return false;
    m_asking = true;
    // m_asking stays set while the veto runs, so any selection change started during a nested
    // event loop is refused.
    const bool allowed = m_veto(newRow);
    m_asking = false;
    // Remembered only inside a press; outside one, each try asks again.
    if (!allowed && m_handlingInput > 0)
        m_refusedInInput = newRow;
    return allowed;
}

void LinkListView::setHotRow(int row)
{
    if (row == m_hotRow)
        return;
    m_hotRow = row;
    viewport()->update();
}

void LinkListView::selectionChanged(const QItemSelection &selected,
                                    const QItemSelection &deselected)
{
    QTreeWidget::selectionChanged(selected, deselected);
    const int row = selectedRow();
    // Signals only a real change of row, not every selection event, e.g. not a reselect of the
    // same row.
    if (row != m_lastSelected) {
        m_lastSelected = row;
        Q_EMIT selectedRowChanged(row);
    }
}

void LinkListView::mousePressEvent(QMouseEvent *event)
{
    if (m_linkColumn >= 0 && event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        const int row = index.isValid() ? index.row() : -1;
        // The signal is queued so that it arrives after the base press handling below, including
        // any selection change and veto.
        QMetaObject::invokeMethod(
            this, [this, row] { Q_EMIT linkPressed(row); }, Qt::QueuedConnection);
    }
    // The scope covers the base handler, where the press may try the same selection several times.
    InputScope scope(*this);
    QTreeWidget::mousePressEvent(event);
}

void LinkListView::mouseMoveEvent(QMouseEvent *event)
{
    const int row = linkRowAt(event->position().toPoint());
    setHotRow(row);
    if (row >= 0)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    // Dragging with the button down selects nothing further, as in the system's list view.
    if (event->buttons() & Qt::LeftButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

bool LinkListView::viewportEvent(QEvent *event)
{
    // The mouse has left, so no row stays hot and the hand cursor is dropped.
    if (event->type() == QEvent::Leave) {
        setHotRow(-1);
        viewport()->unsetCursor();
    }
    return QTreeWidget::viewportEvent(event);
}

void LinkListView::keyPressEvent(QKeyEvent *event)
{
    // keyDown is emitted before the scope opens, so a handler sees the old selection.
    Q_EMIT keyDown(event->key(), event->modifiers());
    InputScope scope(*this);
    QTreeWidget::keyPressEvent(event);
}

} // namespace vn
