/*
 * Exercises LinkListView, a one-column list whose rows carry a text and an integer item data,
 * through its row editing, lookup, selection veto, link drawing, signals and sizing. The fixture
 * fills three rows with the page ids 103 to 105 and installs a veto that records every row it is
 * asked about and answers with m_allow. Tests flip m_allow and read m_asked to prove when the veto
 * is consulted, and how often. Mouse, keyboard and pixel tests first show the view, because events
 * and grabs need an exposed, laid-out window.
 */
#include "toolbox/widgets/LinkListView.h"

#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

class LinkListViewTest : public test::WidgetTest
{
protected:
    // Column 0 is made 160 wide, the figure FitsItsContentsWithoutScrolling builds its expected
    // width from.
    void SetUp() override
    {
        m_view.setHeaderHidden(true);
        m_view.setColumnWidth(0, 160);
        m_view.resize(200, 200);
        // Page ids as item data, as the page list has them.
        for (const auto &[text, page] :
             {std::pair{u"Printer Information"_s, 103}, std::pair{u"Menu Settings"_s, 104},
              std::pair{u"Reports"_s, 105}})
            m_view.appendRow(text, page);
        // The veto runs before a move, with the row that would be selected; returning false keeps
        // the current selection.
        m_view.setSelectionVeto([this](int row) {
            m_asked.push_back(row);
            return m_allow;
        });
    }

    // Gathers rowText of every row in order so a whole list can be checked in one comparison.
    QStringList texts() const
    {
        QStringList out;
        for (int row = 0; row < m_view.rowCount(); ++row)
            out << m_view.rowText(row);
        return out;
    }
    // Viewport coordinates of a row's middle, the point mouse events are aimed at; only meaningful
    // after show().
    QPoint rowCentre(int row) const
    {
        return m_view.visualItemRect(m_view.topLevelItem(row)).center();
    }
    // Waits for exposure so clicks, key presses and grabs hit a mapped window with real geometry.
    void show()
    {
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    LinkListView m_view;
    // Rows the veto was asked about, oldest first; a test clears it to count only later moves.
    std::vector<int> m_asked;
    // The answer the veto gives at the moment it is called.
    bool m_allow = true;
};

// insertRow returns the row the entry landed on. Out-of-range indexes are clamped: with four rows,
// 99 goes to row 4 and -3 to row 0, giving six rows.
TEST_F(LinkListViewTest, RowsAreInsertedRemovedAndFoundByTextOrData)
{
    EXPECT_EQ(m_view.insertRow(1, u"TCP/IP Settings"_s, 106), 1);
    EXPECT_EQ(m_view.insertRow(99, u"Last"_s), 4); // clamped to the end
    EXPECT_EQ(m_view.insertRow(-3, u"First"_s, 7), 0);
    EXPECT_EQ(texts(), (QStringList{u"First"_s, u"Printer Information"_s, u"TCP/IP Settings"_s,
                                    u"Menu Settings"_s, u"Reports"_s, u"Last"_s}));
    EXPECT_EQ(m_view.rowData(2), 106);
    // "Last" was inserted without data and reads 0, the same as a row that does not exist, so 0
    // cannot tell the two apart.
    EXPECT_EQ(m_view.rowData(5), 0);
    EXPECT_EQ(m_view.rowData(42), 0);

    // findRow matches case-insensitively unless told otherwise; the second argument is the row to
    // start at.
    EXPECT_EQ(m_view.findRow(u"tcp/ip settings"_s), 2);
    EXPECT_EQ(m_view.findRow(u"tcp/ip settings"_s, 0, Qt::CaseSensitive), -1);
    EXPECT_EQ(m_view.findRow(u"TCP/IP"_s), -1); // whole texts only
    EXPECT_EQ(m_view.findRowByData(105), 4);
    EXPECT_EQ(m_view.findRowByData(999), -1);

    EXPECT_TRUE(m_view.removeRow(2));
    // After row 2 is gone five rows remain, so 5 is one past the end.
    EXPECT_FALSE(m_view.removeRow(5));
    EXPECT_FALSE(m_view.removeRow(-1));
    EXPECT_EQ(m_view.findRow(u"TCP/IP Settings"_s), -1);
    EXPECT_EQ(m_view.rowCount(), 5);
    // Columns beyond columnCount are refused until the count is raised.
    EXPECT_FALSE(m_view.setRowText(0, 1, u"x"_s)); // one column only
    m_view.setColumnCount(2);
    EXPECT_TRUE(m_view.setRowText(0, 1, u"--"_s));
    EXPECT_EQ(m_view.rowText(0, 1), u"--"_s);
}

// Program moves through selectRow consult the veto once per real move; a refused move returns
// false, keeps both the selection and the current index, and sends no selectedRowChanged.
TEST_F(LinkListViewTest, TheVetoDecidesEverySelectionMoveByProgram)
{
    QSignalSpy moved(&m_view, &LinkListView::selectedRowChanged);
    EXPECT_TRUE(m_view.selectRow(0));
    EXPECT_EQ(m_asked, std::vector<int>{0});
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toInt(), 0);

    m_allow = false;
    EXPECT_FALSE(m_view.selectRow(2));
    EXPECT_EQ(m_view.selectedRow(), 0);
    EXPECT_EQ(m_view.currentIndex().row(), 0);
    EXPECT_EQ(m_asked, (std::vector<int>{0, 2}));
    EXPECT_EQ(moved.count(), 1);

    // Staying on the same row asks nobody; the owner may also move without asking.
    EXPECT_TRUE(m_view.selectRow(0));
    EXPECT_EQ(m_asked.size(), 2u);
    // Passing false skips the veto, so m_asked does not grow, yet the move still signals.
    EXPECT_TRUE(m_view.selectRow(2, false));
    EXPECT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(m_view.selectedRow(), 2);
    EXPECT_EQ(moved.count(), 2);
    // Only rows 0 to 2 exist.
    EXPECT_FALSE(m_view.selectRow(3));
}

// A click or arrow key asks the veto exactly once per move, and a refused move leaves the view
// where it was.
TEST_F(LinkListViewTest, TheVetoDecidesMouseAndKeyboardMovesOnce)
{
    show();
    ASSERT_TRUE(m_view.selectRow(0));
    m_asked.clear();
    m_allow = false;

    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(m_asked, std::vector<int>{2});
    EXPECT_EQ(m_view.selectedRow(), 0);
    EXPECT_EQ(m_view.currentIndex().row(), 0); // the press took its current row back

    // The keyboard starts from the kept row.
    QTest::keyClick(&m_view, Qt::Key_Down);
    // Down is taken from the kept row 0, so the veto is asked about row 1, not row 3.
    EXPECT_EQ(m_asked, (std::vector<int>{2, 1}));
    EXPECT_EQ(m_view.selectedRow(), 0);

    m_allow = true;
    QTest::keyClick(&m_view, Qt::Key_Down);
    EXPECT_EQ(m_view.selectedRow(), 1);
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(m_view.selectedRow(), 2);
    // Trace: 2 for the refused click, 1 for the refused Down, 1 for the allowed Down, 2 for the
    // allowed click.
    EXPECT_EQ(m_asked, (std::vector<int>{2, 1, 1, 2}));
}

// Removing the selected row moves the selection to whatever takes its place without consulting the
// veto, even while it refuses everything.
TEST_F(LinkListViewTest, RemovingTheSelectedRowSelectsTheOneInItsPlaceUnasked)
{
    ASSERT_TRUE(m_view.selectRow(1));
    m_allow = false;
    m_asked.clear();
    QSignalSpy moved(&m_view, &LinkListView::selectedRowChanged);
    // Rows were Printer Information, Menu Settings, Reports; after removing row 1, Reports sits at
    // row 1 and is selected.
    ASSERT_TRUE(m_view.removeRow(1));
    EXPECT_EQ(m_view.selectedRow(), 1);
    EXPECT_EQ(m_view.rowText(1), u"Reports"_s);
    // Only Printer Information and Reports remain, so removing row 1 leaves row 0 selected.
    ASSERT_TRUE(m_view.removeRow(1)); // the last row: the new last one takes over
    EXPECT_EQ(m_view.selectedRow(), 0);
    EXPECT_TRUE(m_asked.empty());
    EXPECT_GE(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 0);
    // Rows inserted before the selection keep the same entry selected.
    m_view.insertRow(0, u"New"_s, 1);
    // Inserting above shifts the selected index from 0 to 1 so the same entry stays selected.
    EXPECT_EQ(m_view.selectedRow(), 1);
    EXPECT_EQ(m_view.rowText(m_view.selectedRow()), u"Printer Information"_s);
}

// Links are cells in the link column whose row has item data. They turn hot only over their text,
// report presses after the press is handled, and are drawn in linkColor except on the selected
// row.
TEST_F(LinkListViewTest, LinksAreDrawnHotTrackedAndReportPresses)
{
    m_view.insertRow(3, u"Plain"_s, 0); // no item data: never a link
    show();
    QSignalSpy pressed(&m_view, &LinkListView::linkPressed);

    // No link column: a plain list.
    EXPECT_FALSE(m_view.isLinkCell(0, 0));
    QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, rowCentre(1));
    QApplication::processEvents();
    EXPECT_EQ(pressed.count(), 0);

    // Column 0 becomes the link column: row 0 (data 103) is a link, row 3 (data 0) is not.
    m_view.setLinkColumn(0);
    EXPECT_TRUE(m_view.isLinkCell(0, 0));
    EXPECT_FALSE(m_view.isLinkCell(3, 0));

    // Over the text a link is hot; right of its text, or on a plain row, nothing is.
    const QRect text = m_view.cellTextRect(0, 0);
    // The text rectangle is narrower than the cell, which lets the next moves test a point to the
    // right of the text.
    ASSERT_FALSE(text.isEmpty());
    QTest::mouseMove(m_view.viewport(), text.center());
    EXPECT_EQ(m_view.hotRow(), 0);
    EXPECT_EQ(m_view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(m_view.viewport(), QPoint(text.right() + 10, text.center().y()));
    EXPECT_EQ(m_view.hotRow(), -1);
    EXPECT_NE(m_view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(m_view.viewport(), m_view.cellTextRect(3, 0).center());
    EXPECT_EQ(m_view.hotRow(), -1);

    // A press is reported after the control has handled it, as a posted message is.
    QTest::mousePress(m_view.viewport(), Qt::LeftButton, {}, rowCentre(2));
    // The press has already selected row 2, but linkPressed has not been emitted yet; it arrives
    // once queued events run.
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(m_view.selectedRow(), 2);
    QApplication::processEvents();
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 2);
    // Releases the button so the view is not left mid-press for the later grabs.
    QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, rowCentre(2));

    // The link rows carry the link colour (their underline is a solid line of it); the plain
    // row and the selected row do not.
    m_view.clearSelection();
    // Parks the pointer in the bottom-right corner, away from every row, so no row is hot in the
    // grab.
    QTest::mouseMove(m_view.viewport(), QPoint(190, 190));
    const QImage image = m_view.viewport()->grab().toImage();
    // Counts pixels in a row's rectangle that exactly equal linkColor; antialiased glyph edges
    // seldom match, so the underline supplies most hits.
    auto linkPixels = [&](int row) {
        const QRect area = m_view.visualItemRect(m_view.topLevelItem(row));
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                count += QColor(image.pixel(x, y)) == LinkListView::linkColor();
        }
        return count;
    };
    // More than 10 exact matches shows an underline is present, while a plain row has none.
    EXPECT_GT(linkPixels(0), 10);
    EXPECT_EQ(linkPixels(3), 0);
    // Once selected, row 0 must lose the link colour, checked by counting again on a fresh grab.
    ASSERT_TRUE(m_view.selectRow(0));
    const QImage selected = m_view.viewport()->grab().toImage();
    const QRect first = m_view.visualItemRect(m_view.topLevelItem(0));
    int stillLink = 0;
    for (int x = first.left(); x <= first.right(); ++x) {
        for (int y = first.top(); y <= first.bottom(); ++y)
            stillLink += QColor(selected.pixel(x, y)) == LinkListView::linkColor();
    }
    EXPECT_EQ(stillLink, 0);
}

// keyDown is emitted while the old row is still selected, before the view moves in response to the
// key.
TEST_F(LinkListViewTest, KeyDownComesBeforeTheControlMoves)
{
    show();
    ASSERT_TRUE(m_view.selectRow(0));
    std::vector<std::pair<int, int>> seen; // key, selected row at that moment
    // The lambda records the key and the selected row at the moment of emission.
    QObject::connect(&m_view, &LinkListView::keyDown, &m_view, [&](int key, Qt::KeyboardModifiers) {
        seen.emplace_back(key, m_view.selectedRow());
    });
    QTest::keyClick(&m_view, Qt::Key_Down);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(int(Qt::Key_Down), 0));
    EXPECT_EQ(m_view.selectedRow(), 1);
}

// Fifteen rows (three from SetUp, twelve here) in a view too small for them: fitToContents(5) sets
// the width to column width plus frame plus 5 and the height to fifteen rows plus frame. With a
// 1-pixel frame and 20-pixel rows that is 167 by 302.
TEST_F(LinkListViewTest, FitsItsContentsWithoutScrolling)
{
    for (int i = 0; i < 12; ++i)
        m_view.appendRow(u"Entry %1"_s.arg(i), 200 + i);
    m_view.resize(60, 40);
    show();
    m_view.fitToContents(5);
    const int frame = 2 * m_view.frameWidth();
    const int rowHeight = m_view.visualItemRect(m_view.topLevelItem(0)).height();
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(m_view.size(), QSize(160 + frame + 5, 15 * rowHeight + frame));
    // Lets the layout settle so scroll bar visibility reflects the new size.
    QApplication::processEvents();
    EXPECT_FALSE(m_view.verticalScrollBar()->isVisible());
    // The last row, index 14, must end inside the viewport.
    EXPECT_LE(m_view.visualItemRect(m_view.topLevelItem(14)).bottom(),
              m_view.viewport()->height() - 1);
    // Sizing again does not grow it.
    m_view.fitToContents(5);
    // Fitting again keeps the same width; the 5-pixel margin is not added a second time.
    EXPECT_EQ(m_view.width(), 160 + frame + 5);
}

} // namespace
} // namespace vn
