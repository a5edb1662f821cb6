#pragma once

#include <QColor>
#include <QString>
#include <QTreeWidget>

#include <functional>

namespace vn {

// The link-list control: a report-style list view whose entries can be drawn as links. The page
// list's function list and the pages' value lists are this control.
//
// Created from templates: DialogBuilder makes every CONTROL of class "SysListView32" a
// LinkListView (it is a QTreeWidget, so dialogItem<QTreeWidget> finds it too). It draws no links
// until its owner names a link column with setLinkColumn(); until then it is a plain report list.
// For the page list's single column without a header, give the template
//   LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER
//
// Rows are top-level items; a row has a text per column and one item data value (the page id in
// the page list). A cell is drawn as a link when its column is the link column, its row's item
// data is not 0 and its text is not empty: underlined, in the link colour, in the hover colour
// while the mouse is over its text (the cursor then is a pointing hand). The selected row gets a
// focus rectangle around its text.
class LinkListView : public QTreeWidget
{
    Q_OBJECT

public:
    // Asked before the selection moves to `newRow` (by mouse, keyboard or selectRow); false keeps
    // the old selection. Not asked when the row stays the same, when the selection is only
    // cleared, or when removeRow() moves it off a removed row.
    using SelectionVeto = std::function<bool(int newRow)>;

    explicit LinkListView(QWidget *parent = nullptr);
    ~LinkListView() override;

    // The column whose cells may be links; -1 (the default): no links, no click notification.
    void setLinkColumn(int column);
    int linkColumn() const { return m_linkColumn; }
    static QColor linkColor();
    static QColor hoverColor();

    int rowCount() const;
    // Inserts a row before `row` (clamped to 0..rowCount()) with `text` in column 0 and returns
    // its index.
    int insertRow(int row, const QString &text, qintptr itemData = 0);
    int appendRow(const QString &text, qintptr itemData = 0)
    {
        return insertRow(rowCount(), text, itemData);
    }
    // Removes a row; false when it does not exist. When it was selected, the row that takes its
    // place (or the new last row) becomes selected without asking the veto.
    bool removeRow(int row);
    void clearRows();

    QString rowText(int row, int column = 0) const;
    bool setRowText(int row, int column, const QString &text);
    // The row's item data; 0 for a row that does not exist.
    qintptr rowData(int row) const;
    bool setRowData(int row, qintptr itemData);
    // The first row whose text in `column` equals `text` (by default ignoring case, as the
    // system's list view finds items); -1 when none does.
    int findRow(const QString &text, int column = 0,
                Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive) const;
    int findRowByData(qintptr itemData) const;

    // The selected row; -1 when none is.
    int selectedRow() const;
    // Selects `row` (and makes it current), asking the veto first unless `askVeto` is false.
    // True when `row` is selected afterwards.
    bool selectRow(int row, bool askVeto = true);
    void setSelectionVeto(SelectionVeto veto) { m_veto = std::move(veto); }

    // The size that shows every row and the full width of every column without scrolling.
    QSize contentsSize() const;
    // Resizes the control to contentsSize() plus `extraWidth` pixels of width, keeping its
    // position.
    void fitToContents(int extraWidth = 5);

    // Where the text of a cell is drawn (viewport coordinates); empty for no cell.
    QRect cellTextRect(int row, int column) const;
    // The row whose link text is under `viewportPos`; -1 when there is none.
    int linkRowAt(const QPoint &viewportPos) const;
    // The row hot-tracked now (mouse over its link text); -1 when none.
    int hotRow() const { return m_hotRow; }
    // Whether the cell is drawn as a link.
    bool isLinkCell(int row, int column) const;

Q_SIGNALS:
    // The selection moved to `row` (-1: nothing selected).
    void selectedRowChanged(int row);
    // The left button went down in the control (on `row`, -1 when on no row). Only with a link
    // column; delivered after the press has been handled, like a posted message.
    void linkPressed(int row);
    // A key went down in the control; sent before the control handles it.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class LinkSelectionModel;
    // Whether the selection may move to `newRow`.
    bool approveSelection(int newRow);
    void setHotRow(int row);
    // Marks the handling of one key press or mouse press.
    class InputScope
    {
    public:
        explicit InputScope(LinkListView &view);
        ~InputScope();
        InputScope(const InputScope &) = delete;
        InputScope &operator=(const InputScope &) = delete;

    private:
        LinkListView &m_view;
    };

    int m_linkColumn = -1;
    int m_hotRow = -1;
    int m_lastSelected = -1;
    SelectionVeto m_veto;
    bool m_asking = false;     // the veto is running
    int m_vetoSuspended = 0;   // > 0: changes pass unasked
    int m_handlingInput = 0;   // > 0: inside a key or mouse press
    int m_refusedInInput = -1; // the row the veto refused during that press
};

} // namespace vn
