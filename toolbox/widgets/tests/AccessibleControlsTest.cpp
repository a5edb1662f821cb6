/*
 * Checks the accessibility rules applied to controls built from dialog templates. Labels name the
 * control that follows them and become its buddy only when their text has a mnemonic. A heading
 * describes a check box, lines are separators, and the quiet focus target is never announced.
 * Labels and plain widgets can become links that can be pressed. The accessibility walk reports
 * controls whose names are empty or only a number. The fixture builds kPage into host before each
 * test; the second test builds its own page from kUnits.
 */
#include "toolbox/widgets/AccessibleControls.h"

#include "toolbox/testsupport/AccessibilityWalk.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// Label/control pairs as pages have them: labels whose text comes later from a string table, a
// heading over a check box, a line, and the page's invisible focus target.
const QString kPage = uR"(
200 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT           "", 10, 5, 5, 60, 8
    COMBOBOX        11, 70, 5, 60, 50, CBS_DROPDOWNLIST | WS_TABSTOP
    LTEXT           "", 12, 5, 20, 60, 8
    EDITTEXT        13, 70, 20, 60, 12, WS_TABSTOP
    LTEXT           "Tones", 14, 5, 35, 60, 8
    AUTOCHECKBOX    "On", 15, 70, 35, 60, 10, WS_TABSTOP
    CONTROL         "", 16, "Static", SS_ETCHEDHORZ, 5, 50, 190, 1
    LTEXT           "", 54, 0, 0, 0, 0
END
)"_s;

// A field with its unit after it, the next field, and a check box under a heading.
const QString kUnits = uR"(
201 DIALOGEX 0, 0, 200, 60
STYLE DS_SETFONT | DS_CONTROL | WS_CHILD
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT           "", 10, 5, 5, 60, 8
    EDITTEXT        11, 70, 5, 40, 12, WS_TABSTOP
    LTEXT           "", 12, 115, 5, 40, 8
    LTEXT           "", 13, 5, 20, 60, 8
    EDITTEXT        14, 70, 20, 40, 12, WS_TABSTOP
    LTEXT           "Auto Log", 15, 5, 35, 60, 8
    AUTOCHECKBOX    "On", 16, 70, 35, 60, 10, WS_TABSTOP
END
)"_s;

// Returns Qt's accessible interface for the widget, through which each name, role, state and
// action below is read.
QAccessibleInterface *accessible(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

class AccessibleControlsTest : public test::WidgetTest
{
protected:
    void SetUp() override { ASSERT_TRUE(DialogBuilder::build(&host, test::parseTemplate(kPage))); }

    QWidget host;
};

// The name is the label's text with the mnemonic ampersand removed and runs of spaces collapsed.
// The label becomes the control's buddy only while its text has a mnemonic.
TEST_F(AccessibleControlsTest, ALabelNamesItsControlAndIsItsBuddyOnlyWithAMnemonic)
{
    struct Case
    {
        int label;
        int control;
        QString text;
        QString name;
        bool buddy;
    };
    const Case cases[] = {
        {10, 11, u"Power &Saver Time:"_s, u"Power Saver Time:"_s, true},
        {12, 13, u"Asset Tag"_s, u"Asset Tag"_s, false},
        {10, 11, u"Panel  Language"_s, u"Panel Language"_s, false}, // relabelled
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        auto *label = dialogItem<QLabel>(&host, c.label);
        QWidget *control = dialogItem(&host, c.control);
        ASSERT_TRUE(setControlText(label, c.text));
        EXPECT_EQ(label->buddy(), c.buddy ? control : nullptr);
        // The name tracks the label's current text, so this is checked right after each
        // setControlText.
        EXPECT_EQ(accessible(control)->text(QAccessible::Name), c.name);
    }
    // A combo box keeps its label's name whatever it shows; what it shows is its value.
    auto *box = dialogItem<QComboBox>(&host, 11);
    box->addItems({u"0"_s, u"+1"_s});
    // Label 10 last got "Panel  Language", so the combo box's name stays that, while the selected
    // item becomes its value.
    EXPECT_EQ(accessible(box)->text(QAccessible::Name), u"Panel Language"_s);
    EXPECT_EQ(accessible(box)->text(QAccessible::Value), u"0"_s);
    // A control that carries its own text keeps it; its label stays a plain text.
    auto *tones = dialogItem<QLabel>(&host, 14);
    // Label 14 has no mnemonic and its check box has its own text "On", so no buddy link is made.
    EXPECT_EQ(tones->buddy(), nullptr);
    EXPECT_EQ(accessible(dialogItem(&host, 15))->text(QAccessible::Name), u"On"_s);
    // A name the program gave stays.
    auto *edit = dialogItem(&host, 13);
    edit->setAccessibleName(u"Asset number"_s);
    // Relabelling after the program set its own name must not overwrite that name.
    ASSERT_TRUE(setControlText(dialogItem(&host, 12), u"Asset"_s));
    EXPECT_EQ(edit->accessibleName(), u"Asset number"_s);
}

// Label 12 is the unit after edit 11 and comes before edit 14. Edit 14 must still take its name
// from label 13, the label nearest before it. Check box 16 keeps its own text as name, and the
// heading in front of it becomes its description.
TEST_F(AccessibleControlsTest, OnlyTheNearestLabelNamesAFieldAndACheckBoxIsDescribedByItsLabel)
{
    QWidget page;
    ASSERT_TRUE(DialogBuilder::build(&page, test::parseTemplate(kUnits)));
    ASSERT_TRUE(setControlText(dialogItem(&page, 10), u"Width"_s));
    ASSERT_TRUE(setControlText(dialogItem(&page, 13), u"Height"_s));
    ASSERT_TRUE(setControlText(dialogItem(&page, 12), u"millimeter (mm)"_s));
    EXPECT_EQ(accessible(dialogItem(&page, 11))->text(QAccessible::Name), u"Width"_s);
    EXPECT_EQ(accessible(dialogItem(&page, 14))->text(QAccessible::Name), u"Height"_s);
    QAccessibleInterface *check = accessible(dialogItem(&page, 16));
    EXPECT_EQ(check->text(QAccessible::Name), u"On"_s);
    EXPECT_EQ(check->text(QAccessible::Description), u"Auto Log"_s);
}

TEST_F(AccessibleControlsTest, LinesAreSeparatorsAndTheFocusTargetIsNeverAnnounced)
{
    // Control 16 is the SS_ETCHEDHORZ line.
    EXPECT_EQ(accessible(dialogItem(&host, 16))->role(), QAccessible::Separator);

    // Control 54 is the zero-sized label that serves as the page's invisible focus target.
    QWidget *sink = dialogItem(&host, 54);
    makeQuietFocusTarget(sink);
    host.show();
    host.activateWindow();
    // setFocus only gives real focus in an active window, so the test waits for activation before
    // checking hasFocus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    sink->setFocus();
    EXPECT_TRUE(sink->hasFocus());
    const QAccessible::State state = accessible(sink)->state();
    // Even while it holds focus, the target reports itself invisible and not focusable, and has an
    // empty name.
    EXPECT_TRUE(state.invisible);
    EXPECT_FALSE(state.focusable);
    EXPECT_TRUE(accessible(sink)->text(QAccessible::Name).isEmpty());
}

// Label 14 becomes a link whose callback counts activations. Making it a link must still leave
// check box 15 named by its own text.
TEST_F(AccessibleControlsTest, ALabelLinkFollowsByKeyboardAndByItsPressAction)
{
    auto *link = dialogItem<QLabel>(&host, 14); // labelled the check box before
    int followed = 0;
    makeLabelLink(link, [&followed] { ++followed; });
    EXPECT_EQ(link->buddy(), nullptr);
    EXPECT_EQ(accessible(dialogItem(&host, 15))->text(QAccessible::Name), u"On"_s);

    host.show();
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Return);
    QTest::keyClick(link, Qt::Key_Space);
    QTest::keyClick(link, Qt::Key_A);
    // Return and Space each follow the link, and the letter A does not, so the count is 2.
    EXPECT_EQ(followed, 2);
    QTest::mouseClick(link, Qt::LeftButton);
    // A left click follows it once more, giving 3; the accessible press action below gives 4.
    EXPECT_EQ(followed, 3);

    QAccessibleInterface *iface = accessible(link);
    EXPECT_EQ(iface->role(), QAccessible::Link);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Tones"_s);
    EXPECT_TRUE(iface->state().focusable);
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(followed, 4);
}

// A plain widget made into a link takes its name from the given text without the ampersand, and
// its press action runs the callback once.
TEST_F(AccessibleControlsTest, AWidgetLinkIsNamedAndPressedThroughItsAction)
{
    QWidget link(&host);
    link.setFocusPolicy(Qt::StrongFocus);
    int pressed = 0;
    makeAccessibleLink(&link, u"&Order online"_s, [&pressed] { ++pressed; });

    QAccessibleInterface *iface = accessible(&link);
    EXPECT_EQ(iface->role(), QAccessible::Link);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Order online"_s);
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

// Once labels 10 and 12 have real text, the walk over kPage reports nothing. That means the line,
// the focus target and the check box named by its own text all count as named.
TEST_F(AccessibleControlsTest, TheTreeWalkFindsControlsWithoutAMeaningfulName)
{
    ASSERT_TRUE(setControlText(dialogItem(&host, 10), u"Paper &Size"_s));
    ASSERT_TRUE(setControlText(dialogItem(&host, 12), u"Asset Tag"_s));
    const QStringList none = test::unnamedAccessibleObjects(&host);
    EXPECT_TRUE(none.isEmpty()) << none.join(u'\n').toStdString();

    // A control added with no label, and one whose label reads as a bare number.
    auto *unlabelled = new QComboBox(&host);
    unlabelled->setObjectName(u"unlabelled"_s);
    // Label 12's text "2 " is a bare number, so edit 13 ends up with a meaningless name.
    ASSERT_TRUE(setControlText(dialogItem(&host, 12), u"2 "_s));
    const QStringList faults = test::unnamedAccessibleObjects(&host);
    ASSERT_EQ(faults.size(), 2) << faults.join(u'\n').toStdString();
    // Edit 13 is reported through its "ctl13" object name and comes before the combo box added
    // after the template was built.
    EXPECT_TRUE(faults[0].contains(u"ctl13"_s)) << faults[0].toStdString();
    EXPECT_TRUE(faults[1].contains(u"unlabelled"_s)) << faults[1].toStdString();
}

// Empty text and text made only of digits, with or without surrounding spaces, count as
// meaningless. Any letter, or punctuation such as "--", makes a name meaningful.
TEST(AccessibleNames, MeaninglessNames)
{
    EXPECT_TRUE(isMeaninglessAccessibleName(QString()));
    EXPECT_TRUE(isMeaninglessAccessibleName(u" 2 "_s));
    EXPECT_TRUE(isMeaninglessAccessibleName(u"1203"_s));
    EXPECT_FALSE(isMeaninglessAccessibleName(u"Tray 2"_s));
    EXPECT_FALSE(isMeaninglessAccessibleName(u"--"_s));
}

} // namespace
} // namespace vn
