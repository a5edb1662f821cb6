/*
 * Tests DialogBuilder, which turns dialog templates into Qt widgets. It converts dialog units to
 * pixels through the font's base units and falls back to an installed font face. It builds the
 * fixture template with every control kind at its place, and looks controls up by id, type and
 * direct parent. It maps template styles to widget state, forms radio groups and tab order, and
 * refuses empty or missing input. Each test gets the shared widget application in SetUp before it
 * makes any widget.
 */
#include "toolbox/widgets/DialogBuilder.h"

#include "resources/LanguageResources.h"
#include "toolbox/resources/tests/FixtureResources.h"
#include "toolbox/widgets/IpAddressEdit.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QValidator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

class DialogBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { test::widgetApplication(); }
};

// One horizontal dialog unit is a quarter of the base width and one vertical unit an eighth of the
// base height.
TEST_F(DialogBuilderTest, DialogUnitsFollowTheFontsBaseUnitsEdgeByEdge)
{
    QFont font(u"DejaVu Sans"_s);
    font.setPointSize(8);
    const QSize base = DialogBuilder::baseUnits(font);
    ASSERT_GT(base.width(), 2);
    ASSERT_GT(base.height(), 6);
    // Four horizontal and eight vertical units are one base unit.
    EXPECT_EQ(DialogBuilder::toPixels(QRect(4, 8, 40, 80), font),
              QRect(base.width(), base.height(), 10 * base.width(), 10 * base.height()));
    // Edges are converted one by one, so touching controls keep touching whatever the rounding.
    for (int x = 0; x < 9; ++x) {
        const QRect left = DialogBuilder::toPixels(QRect(x, x, 3, 5), font);
        const QRect right = DialogBuilder::toPixels(QRect(x + 3, x + 5, 7, 7), font);
        EXPECT_EQ(left.right() + 1, right.left()) << x;
        EXPECT_EQ(left.bottom() + 1, right.top()) << x;
    }
    // A bigger font makes bigger dialogs.
    QFont big = font;
    big.setPointSize(16);
    EXPECT_GT(DialogBuilder::baseUnits(big).width(), base.width());
    EXPECT_GT(DialogBuilder::baseUnits(big).height(), base.height());
}

// The template's face is asserted to be absent here. The result must keep the template's 9 points,
// be a family the font database has, and be DejaVu Sans when that face is installed.
TEST_F(DialogBuilderTest, AMissingFontFaceFallsBackAtTheTemplatesSize)
{
    DialogTemplate dialog;
    dialog.fontName = u"MS Shell Dlg"_s;
    dialog.fontPointSize = 9;
    const QFont font = DialogBuilder::dialogFont(dialog);
    EXPECT_EQ(font.pointSize(), 9);
    ASSERT_FALSE(QFontDatabase::hasFamily(u"MS Shell Dlg"_s));
    if (QFontDatabase::hasFamily(u"DejaVu Sans"_s)) {
        EXPECT_EQ(font.family(), u"DejaVu Sans"_s);
    }
    EXPECT_TRUE(QFontDatabase::hasFamily(font.family()));
}

// Every statement of the fixture template, and what it must become.
TEST_F(DialogBuilderTest, FixtureTemplateBuildsEveryControlKindAtItsPlace)
{
    // Template 100 comes from the fixture resources in English; building by id loads the same
    // template read back below.
    const LanguageResources resources(test::fixtureResources(), kEnglishLanguage);
    QWidget host;
    ASSERT_TRUE(DialogBuilder::build(&host, resources, 100));
    const auto dialog = resources.LoadDialogTemplate(100);
    ASSERT_TRUE(dialog);
    const QFont font = DialogBuilder::dialogFont(*dialog);
    EXPECT_EQ(host.font(), font);
    // The host takes the template's font, its 280 by 220 units converted to pixels, and its
    // caption as window title.
    EXPECT_EQ(host.size(), DialogBuilder::toPixels(QRect(0, 0, 280, 220), font).size());
    EXPECT_EQ(host.windowTitle(), u"Fixture Dialog"_s);

    struct Case
    {
        int id;
        const char *className;
        QRect units;
    };
    // Each control's id, expected widget class and rectangle in dialog units, all compared after
    // conversion with the dialog's font.
    const Case cases[] = {
        {121, "QLabel", {10, 15, 125, 10}},        {207, "QLabel", {145, 81, 34, 10}},
        {208, "QLabel", {180, 81, 34, 10}},        {203, "QPushButton", {150, 25, 30, 55}},
        {139, "QLabel", {10, 41, 30, 30}},         {2701, "QLineEdit", {10, 140, 60, 12}},
        {150, "QListWidget", {80, 140, 60, 24}},   {151, "QCheckBox", {150, 140, 60, 10}},
        {152, "QRadioButton", {150, 152, 60, 10}}, {352, "QCheckBox", {25, 172, 245, 20}},
        {159, "QTabWidget", {5, 5, 50, 50}},       {160, "QTreeWidget", {150, 90, 120, 40}},
        {1, "QPushButton", {110, 197, 75, 16}},    {8, "QPushButton", {195, 197, 75, 16}},
    };
    for (const Case &c : cases) {
        QWidget *w = dialogItem(&host, c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_TRUE(w->inherits(c.className)) << c.id << " is " << w->metaObject()->className();
        EXPECT_EQ(w->geometry(), DialogBuilder::toPixels(c.units, font)) << c.id;
        // controlId gives back the template id stored on the widget.
        EXPECT_EQ(controlId(w), c.id);
    }
    // The combo box is placed by the template but keeps its own height (the template's is the
    // drop-down's).
    auto *combo = dialogItem<QComboBox>(&host, 132);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->pos(), DialogBuilder::toPixels(QRect(45, 120, 225, 80), font).topLeft());
    EXPECT_LT(combo->height(), DialogBuilder::toPixels(QRect(45, 120, 225, 80), font).height());

    // Only the horizontal part of the alignment is compared, since the vertical flags are not what
    // the template styles set here.
    EXPECT_EQ(dialogItem<QLabel>(&host, 207)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(dialogItem<QLabel>(&host, 208)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(dialogItem<QLabel>(&host, 121)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    // The icon label keeps the resource id from its template statement as the vnResourceId
    // property.
    EXPECT_EQ(dialogItem<QLabel>(&host, 139)->property("vnResourceId").toInt(), 20005);
    EXPECT_FALSE(dialogItem(&host, 203)->isEnabled());
    EXPECT_TRUE(dialogItem<QPushButton>(&host, 1)->isDefault());
    EXPECT_FALSE(dialogItem<QPushButton>(&host, 8)->isDefault());
    // NOT WS_BORDER with a client edge keeps the frame.
    EXPECT_TRUE(dialogItem<QLineEdit>(&host, 2701)->hasFrame());
    auto *list = dialogItem<QTreeWidget>(&host, 160);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list->isHeaderHidden());
    // Overlaps stack as in the template (the tab control lies under the text and the icon), and
    // a group box never takes a click from what it frames.
    QWidget *status = dialogItem(&host, 121);
    QWidget *icon = dialogItem(&host, 139);
    EXPECT_EQ(host.childAt(status->geometry().topLeft() + QPoint(1, 1)), status);
    EXPECT_EQ(host.childAt(icon->geometry().center()), icon);
    // The two IDC_STATIC controls exist but cannot be looked up.
    EXPECT_EQ(dialogItem(&host, -1), nullptr);
    EXPECT_EQ(host.findChildren<QGroupBox *>().size(), 1);
}

// dialogItem needs the id and the requested type to match, and it searches only the direct
// children of the given widget.
TEST_F(DialogBuilderTest, LookupIsByIdTypeAndDirectChildOnly)
{
    QWidget host;
    ASSERT_TRUE(DialogBuilder::build(&host, test::parseTemplate(uR"(
        1 DIALOGEX 0, 0, 100, 50
        BEGIN
            LTEXT "Name", 10, 2, 2, 40, 8
            EDITTEXT 11, 2, 12, 40, 12
        END)"_s)));
    EXPECT_NE(dialogItem<QLineEdit>(&host, 11), nullptr);
    EXPECT_EQ(dialogItem<QLineEdit>(&host, 10), nullptr); // a label, not an edit
    EXPECT_EQ(dialogItem(&host, 12), nullptr);
    // The host is not a control, so it has no id.
    EXPECT_EQ(controlId(&host), -1);

    // A child dialog's controls belong to it, not to the dialog it sits in.
    QWidget *child = new QWidget(&host);
    ASSERT_TRUE(DialogBuilder::build(child, test::parseTemplate(uR"(
        2 DIALOGEX 0, 0, 50, 20
        BEGIN
            PUSHBUTTON "Go", 20, 2, 2, 40, 12
            PUSHBUTTON "Stop", 10, 2, 2, 40, 12
        END)"_s)));
    // The child dialog reuses id 10. The host still finds its own label and the child its own
    // button, so lookups never descend into a nested dialog.
    EXPECT_EQ(dialogItem(&host, 20), nullptr);
    EXPECT_NE(dialogItem<QPushButton>(child, 20), nullptr);
    EXPECT_NE(dialogItem<QLabel>(&host, 10), nullptr);
    EXPECT_NE(dialogItem<QPushButton>(child, 10), nullptr);
}

// Each statement sets one or two styles, and each check below tests the widget state or class that
// style must give.
TEST_F(DialogBuilderTest, StylesDecideStateAndBehaviour)
{
    QWidget host;
    ASSERT_TRUE(DialogBuilder::build(&host, test::parseTemplate(uR"(
        1 DIALOGEX 0, 0, 200, 200
        FONT 8, "MS Shell Dlg"
        BEGIN
            EDITTEXT 1, 0, 0, 50, 12, ES_READONLY
            EDITTEXT 2, 0, 14, 50, 12, ES_NUMBER | WS_DISABLED
            EDITTEXT 3, 0, 28, 50, 12, ES_PASSWORD | NOT WS_VISIBLE
            EDITTEXT 4, 0, 42, 50, 40, ES_MULTILINE | ES_READONLY | WS_VSCROLL
            CONTROL "", 5, "ComboBox", CBS_DROPDOWN | WS_TABSTOP, 0, 84, 50, 60
            COMBOBOX 6, 0, 98, 50, 60, CBS_DROPDOWNLIST
            CONTROL "", 7, "msctls_progress32", PBS_SMOOTH, 0, 112, 50, 8
            LTEXT "&Name:", 8, 60, 0, 40, 8
            LTEXT "A & B", 9, 60, 10, 40, 8, SS_NOPREFIX
            LISTBOX 10, 60, 20, 40, 30, LBS_NOSEL
            CONTROL "Hidden", 11, "Button", BS_AUTOCHECKBOX, 60, 52, 40, 10
            CONTROL "", 12, "SysIPAddress32", WS_TABSTOP, 60, 64, 80, 12
            CONTROL "", 13, "SysListView32", LVS_REPORT | LVS_NOCOLUMNHEADER, 60, 80, 80, 40
        END)"_s)));
    // Our own controls are found by their own types, and only where they are.
    EXPECT_NE(dialogItem<IpAddressEdit>(&host, 12), nullptr);
    EXPECT_EQ(dialogItem<IpAddressEdit>(&host, 11), nullptr);
    auto *links = dialogItem<LinkListView>(&host, 13);
    ASSERT_NE(links, nullptr);
    // LVS_NOCOLUMNHEADER hides the header. Without a single-selection style the list allows
    // extended selection, and no link column is set.
    EXPECT_TRUE(links->isHeaderHidden());
    EXPECT_EQ(links->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(links->linkColumn(), -1);
    EXPECT_EQ(dialogItem<LinkListView>(&host, 10), nullptr);
    auto *readOnly = dialogItem<QLineEdit>(&host, 1);
    auto *number = dialogItem<QLineEdit>(&host, 2);
    auto *password = dialogItem<QLineEdit>(&host, 3);
    auto *multi = dialogItem<QPlainTextEdit>(&host, 4);
    ASSERT_TRUE(readOnly && number && password && multi);
    EXPECT_TRUE(readOnly->isReadOnly());
    EXPECT_TRUE(readOnly->isEnabled());
    EXPECT_FALSE(number->isEnabled());
    EXPECT_FALSE(number->isHidden());
    // ES_NUMBER installs a validator that accepts "123" and rejects "12a".
    ASSERT_NE(number->validator(), nullptr);
    QString digits = u"123"_s, letters = u"12a"_s;
    int pos = 0;
    EXPECT_EQ(number->validator()->validate(digits, pos), QValidator::Acceptable);
    EXPECT_EQ(number->validator()->validate(letters, pos), QValidator::Invalid);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->isHidden());
    EXPECT_TRUE(multi->isReadOnly());
    // CBS_DROPDOWN makes an editable combo box and CBS_DROPDOWNLIST a fixed one.
    EXPECT_TRUE(dialogItem<QComboBox>(&host, 5)->isEditable());
    EXPECT_FALSE(dialogItem<QComboBox>(&host, 6)->isEditable());
    auto *progress = dialogItem<QProgressBar>(&host, 7);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->maximum(), 100);
    // A mnemonic hands the focus to the next tab stop (past the list box and check box, which
    // are none); SS_NOPREFIX shows the ampersand.
    EXPECT_EQ(dialogItem<QLabel>(&host, 8)->buddy(), dialogItem(&host, 12));
    EXPECT_EQ(dialogItem<QLabel>(&host, 9)->buddy(), nullptr);
    EXPECT_EQ(dialogItem<QLabel>(&host, 9)->text(), u"A & B"_s);
    EXPECT_EQ(dialogItem<QListWidget>(&host, 10)->selectionMode(), QAbstractItemView::NoSelection);
    // Visible controls show with their dialog; hidden ones stay hidden.
    host.show();
    EXPECT_TRUE(dialogItem(&host, 11)->isVisible());
    EXPECT_FALSE(password->isVisible());
}

// WS_GROUP starts a new radio group that lasts until the next WS_GROUP. WS_TABSTOP gives strong
// focus, and a control without it takes focus only by click.
TEST_F(DialogBuilderTest, RadioGroupsFollowWsGroupAndTabStopsTheTemplate)
{
    QWidget host;
    ASSERT_TRUE(DialogBuilder::build(&host, test::parseTemplate(uR"(
        1 DIALOGEX 0, 0, 200, 100
        BEGIN
            AUTORADIOBUTTON "A1", 1, 0, 0, 50, 10, WS_GROUP | WS_TABSTOP
            AUTORADIOBUTTON "A2", 2, 0, 10, 50, 10
            AUTORADIOBUTTON "B1", 3, 0, 20, 50, 10, WS_GROUP | WS_TABSTOP
            AUTORADIOBUTTON "B2", 4, 0, 30, 50, 10, BS_MULTILINE
            EDITTEXT 5, 60, 0, 50, 12
            PUSHBUTTON "Go", 6, 60, 20, 50, 14
            EDITTEXT 7, 60, 40, 50, 12, NOT WS_TABSTOP
        END)"_s)));
    // Indexed by control id, so element 0 stays unused and null.
    QRadioButton *r[5] = {};
    for (int id = 1; id <= 4; ++id) {
        r[id] = dialogItem<QRadioButton>(&host, id);
        ASSERT_NE(r[id], nullptr) << id;
    }
    r[1]->click();
    r[3]->click();
    EXPECT_TRUE(r[1]->isChecked());
    // A1 and B1 are in different groups, so checking B1 leaves A1 checked.
    EXPECT_TRUE(r[3]->isChecked()); // another group: A1 stays checked
    r[2]->click();
    EXPECT_FALSE(r[1]->isChecked());
    EXPECT_TRUE(r[2]->isChecked());
    EXPECT_TRUE(r[3]->isChecked());
    r[2]->click(); // clicking a checked radio button keeps it checked
    EXPECT_TRUE(r[2]->isChecked());
    r[4]->click();
    EXPECT_FALSE(r[3]->isChecked());
    // The program may clear a group, as it can with any radio button.
    r[4]->setChecked(false);
    EXPECT_FALSE(r[3]->isChecked() || r[4]->isChecked());

    EXPECT_EQ(r[1]->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(r[2]->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(dialogItem(&host, 7)->focusPolicy(), Qt::ClickFocus);
    // Tab order is template order.
    EXPECT_EQ(dialogItem(&host, 5)->nextInFocusChain(), dialogItem(&host, 6));
    EXPECT_EQ(dialogItem(&host, 6)->nextInFocusChain(), dialogItem(&host, 7));
}

// An empty template, a null host and an id missing from the resources must each make build return
// false.
TEST_F(DialogBuilderTest, EmptyOrMissingTemplatesAreRefused)
{
    QWidget host;
    EXPECT_FALSE(DialogBuilder::build(&host, DialogTemplate{}));
    EXPECT_FALSE(
        DialogBuilder::build(nullptr, test::parseTemplate(u"1 DIALOGEX 0,0,10,10 BEGIN END"_s)));
    const LanguageResources resources(test::fixtureResources(), kEnglishLanguage);
    EXPECT_FALSE(DialogBuilder::build(&host, resources, 4242));
}

} // namespace
} // namespace vn
