/*
 * Tests the helpers that fill a QComboBox from integer ranges, decimal ranges and text or number
 * value rows, checking the item texts, which item is current and the returned bool. Every fixture
 * derives from ValueListsTest, whose constructor makes sure the application object exists before
 * any widget is created. Integer cases are table-driven through a parameterized suite named after
 * each case. TextValuesTest resolves row string ids to labels through a LanguageResources built
 * over a small in-memory bundle.
 */
#include "toolbox/pagekit/ValueLists.h"

#include "resources/LanguageResources.h"
#include "toolbox/testsupport/ControlsTestSupport.h"

#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include <climits>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// Item texts in index order, so a whole list can be compared in one EXPECT; an empty box gives an
// empty list.
QStringList items(const QComboBox &box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

class ValueListsTest : public testing::Test
{
protected:
    // Before any member or derived fixture builds a widget.
    ValueListsTest() { test::controls::application(); }
};

// Fields up to format are passed to FillIntegerRange in this order, and expectedResult is its
// return value.
struct IntegerCase
{
    const char *name;
    int first, last, select, step, sign;
    const char16_t *format;
    QStringList expectedItems;
    QString expectedSelection; // empty: no selection
    bool expectedResult;
};

// gtest prints only the case name in failure messages instead of dumping the raw bytes of the
// struct.
void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << c.name;
}

class IntegerRangeTest : public ValueListsTest, public testing::WithParamInterface<IntegerCase>
{};

// A current index of -1 is turned into a null QString, so a case whose expectedSelection is
// QString() checks that nothing was selected.
TEST_P(IntegerRangeTest, ItemsAndSelection)
{
    const IntegerCase &c = GetParam();
    QComboBox box;
    const bool result =
        FillIntegerRange(&box, c.first, c.last, c.select, c.step, c.sign, QStringView(c.format));
    EXPECT_EQ(items(box), c.expectedItems);
    EXPECT_EQ(box.currentIndex() >= 0 ? box.currentText() : QString(), c.expectedSelection);
    EXPECT_EQ(result, c.expectedResult);
}

// Other cases show the edge rules. With 0..10 step 5 the items are 0, 5 and 10; 7 is not among
// them, so the items stay but nothing is selected and the call returns false. With 5..17 step 5
// the last item is 15. Step 0 adds nothing, INT_MAX-1..INT_MAX stops at INT_MAX, and a format with
// no integer conversion or with two adds nothing and returns false. The lambda turns each case
// name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IntegerRangeTest,
    testing::Values(
        IntegerCase{
            "plain", 1, 5, 3, 1, 0, u"%d", {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}, u"3"_s, true},
        // 0 keeps no sign, positive values get "+", negative ones keep their own "-".
        IntegerCase{"signed",
                    -2,
                    3,
                    3,
                    1,
                    1,
                    u"%d",
                    {u"-2"_s, u"-1"_s, u"0"_s, u"+1"_s, u"+2"_s, u"+3"_s},
                    u"+3"_s,
                    true},
        IntegerCase{
            "signedZeroSelected", -1, 1, 0, 1, 1, u"%d", {u"-1"_s, u"0"_s, u"+1"_s}, u"0"_s, true},
        IntegerCase{"firstAboveLast", 5, 1, 3, 1, 0, u"%d", {}, QString(), false},
        // The selection matches the beginning of an item's text: "1" finds "10".
        IntegerCase{
            "prefixSelection", 10, 12, 1, 1, 0, u"%d", {u"10"_s, u"11"_s, u"12"_s}, u"10"_s, true},
        IntegerCase{"selectionNotInSteps",
                    0,
                    10,
                    7,
                    5,
                    0,
                    u"%d",
                    {u"0"_s, u"5"_s, u"10"_s},
                    QString(),
                    false},
        IntegerCase{
            "lastNotOnStep", 5, 17, 15, 5, 0, u"%d", {u"5"_s, u"10"_s, u"15"_s}, u"15"_s, true},
        IntegerCase{"zeroStepEnds", 1, 3, 1, 0, 0, u"%d", {}, QString(), false},
        IntegerCase{"topOfIntEnds",
                    INT_MAX - 1,
                    INT_MAX,
                    INT_MAX,
                    1,
                    0,
                    u"%d",
                    {QString::number(INT_MAX - 1), QString::number(INT_MAX)},
                    QString::number(INT_MAX),
                    true},
        IntegerCase{"paddedFormat",
                    8,
                    10,
                    9,
                    1,
                    0,
                    u"%02d min",
                    {u"08 min"_s, u"09 min"_s, u"10 min"_s},
                    u"09 min"_s,
                    true},
        IntegerCase{"formatWithoutInteger", 1, 3, 1, 1, 0, u"%s", {}, QString(), false},
        IntegerCase{"formatWithTwoConversions", 1, 3, 1, 1, 0, u"%d%d", {}, QString(), false}),
    [](const testing::TestParamInfo<IntegerCase> &param) { return std::string(param.param.name); });

// Item counts follow (last - first) * 10 + 1, giving (14.0 - 5.0) * 10 + 1 = 91 and (8.5 - 3.0) *
// 10 + 1 = 56.
TEST_F(ValueListsTest, InchRangesHoldEveryTenth)
{
    struct Case
    {
        double first, last, select;
        int count;
        QString firstText, lastText, selected;
    };
    const Case cases[] = {
        {5.0, 14.0, 11.0, 91, u"5.0"_s, u"14.0"_s, u"11.0"_s},
        {3.0, 8.5, 8.5, 56, u"3.0"_s, u"8.5"_s, u"8.5"_s},
    };
    for (const Case &c : cases) {
        QComboBox box;
        EXPECT_TRUE(FillDecimalRange(&box, c.first, c.last, c.select, 0.1, 0));
        // Stops this test on a wrong count so the per-item loop below does not report a cascade of
        // mismatches.
        ASSERT_EQ(box.count(), c.count);
        EXPECT_EQ(box.itemText(0), c.firstText);
        EXPECT_EQ(box.itemText(box.count() - 1), c.lastText);
        EXPECT_EQ(box.currentText(), c.selected);
        // No item is lost or doubled to rounding on the way.
        for (int i = 0; i < box.count(); ++i)
            EXPECT_EQ(box.itemText(i), QString::asprintf("%.1f", c.first + i / 10.0));
    }
}

TEST_F(ValueListsTest, SignedDecimalsAroundZero)
{
    QComboBox box;
    // With sign 1, positive values get "+", zero is shown as "0.0" and negatives keep "-".
    EXPECT_TRUE(FillDecimalRange(&box, -0.3, 0.3, 0.2, 0.1, 1));
    EXPECT_EQ(items(box), (QStringList{u"-0.3"_s, u"-0.2"_s, u"-0.1"_s, u"0.0"_s, u"+0.1"_s,
                                       u"+0.2"_s, u"+0.3"_s}));
    EXPECT_EQ(box.currentText(), u"+0.2"_s);

    QComboBox empty;
    // First above last adds no items, returns false and leaves no current index.
    EXPECT_FALSE(FillDecimalRange(&empty, 2.0, 1.0, 1.5, 0.1, 0));
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.currentIndex(), -1);
}

// Labels the real tables do not have: lists where one label begins another.
class TextValuesTest : public ValueListsTest
{
protected:
    // Ids 1 and 2 map to "10" and "1", so one label is a prefix of another, which is what the
    // selection tests need.
    test::controls::StringBundle m_strings{{
        {1, u"10"_s},
        {2, u"1"_s},
        {3, u"Off"_s},
        {4, u"On"_s},
        {5, u"Auto"_s},
        {20, u"Letter"_s},
        {21, u"A4"_s},
    }};
    LanguageResources m_resources{m_strings.bundle(), kEnglishLanguage};
};

TEST_F(TextValuesTest, RowsInTableOrderWithTheirValues)
{
    // An empty PJL value means the printer knows the value by its English label.
    const TextValueRow rows[] = {{3, u"OFF"}, {4, u"ON"}, {5, u""}};
    QComboBox box;
    // The default id 4 is the string id of the "On" row, which puts the selection at index 1.
    // ItemValueText gives a row's PJL value, falls back to the label when that value is empty, and
    // is null for an index past the end.
    EXPECT_TRUE(FillTextValues(&box, rows, 4, m_resources));
    EXPECT_EQ(items(box), (QStringList{u"Off"_s, u"On"_s, u"Auto"_s}));
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(ItemValueText(&box, 0), u"OFF"_s);
    EXPECT_EQ(ItemValueText(&box, 1), u"ON"_s);
    EXPECT_EQ(ItemValueText(&box, 2), u"Auto"_s);
    EXPECT_TRUE(ItemValueText(&box, 3).isNull());
}

TEST_F(TextValuesTest, SelectionByBeginningOfLabel)
{
    struct Case
    {
        const char *name;
        unsigned defaultId;
        int expectedIndex;
        bool expectedResult;
    };
    // "10" comes first, so the label "1" selects it.
    const TextValueRow rows[] = {{1, u"10"}, {2, u"1"}};
    // Default 2 resolves to "1", which first matches "10" at index 0. Id 99 has no string, so both
    // items are still added but nothing is selected and the call returns false.
    const Case cases[] = {
        {"oneFindsTen", 2, 0, true},
        {"ten", 1, 0, true},
        {"missingDefaultLabel", 99, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox box;
        EXPECT_EQ(FillTextValues(&box, rows, c.defaultId, m_resources), c.expectedResult);
        EXPECT_EQ(box.count(), 2);
        EXPECT_EQ(box.currentIndex(), c.expectedIndex);
    }
}

TEST_F(TextValuesTest, NumberRowsCarryTheirNumbers)
{
    // Each row is a string id and a number; the number is stored as an int under kValueListRole
    // and is read back as text by ItemValueText.
    const NumberValueRow rows[] = {{20, 1}, {21, 9}};
    QComboBox box;
    EXPECT_TRUE(FillNumberValues(&box, rows, 21, m_resources));
    EXPECT_EQ(items(box), (QStringList{u"Letter"_s, u"A4"_s}));
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(box.itemData(0, kValueListRole).toInt(), 1);
    EXPECT_EQ(ItemValueText(&box, 1), u"9"_s);
}

// The row overloads look up the page's child combo box named "ctl" followed by the row id. The
// decimal row adds 1.0, 1.1 and 1.2 after the three integers and moves the selection to 1.1. Id
// 1730 has no such child, so the call returns false.
TEST_F(ValueListsTest, RangeRowsFindTheirControl)
{
    QWidget page;
    // The page owns the box and deletes it when it goes out of scope.
    auto *box = new QComboBox(&page);
    box->setObjectName(u"ctl1729"_s);
    EXPECT_TRUE(FillIntegerRange(&page, IntegerRangeRow{1729, 1, 3, 2, 1, 0}));
    EXPECT_EQ(box->currentText(), u"2"_s);
    EXPECT_TRUE(FillDecimalRange(&page, DecimalRangeRow{1729, 1.0, 1.2, 1.1, 0.1, 0}));
    EXPECT_EQ(box->count(), 6); // appended after the integers
    EXPECT_EQ(box->currentText(), u"1.1"_s);
    EXPECT_FALSE(FillIntegerRange(&page, IntegerRangeRow{1730, 1, 3, 2, 1, 0}));
}

} // namespace
} // namespace vn
