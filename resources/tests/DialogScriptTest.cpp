/*
 * Checks DialogScript::parse against resource-script dialog text. Each parameterised control case
 * wraps one control statement in a minimal DIALOGEX block and compares the single resulting
 * DialogControl field by field. The header tests cover the dialog's own statements and its default
 * style bits. The error cases feed faulty scripts and check the reported line and a piece of the
 * message. Expected styles are written as whole numbers, so the bits the parser implies for each
 * statement kind are pinned down along with the ones the script names.
 */
#include "resources/DialogScript.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// Windows values the cases are written against.
constexpr std::uint32_t kChildVisible = 0x50000000; // WS_CHILD | WS_VISIBLE

QString wrap(const QString &statements)
{
    return u"7 DIALOGEX 0, 0, 100, 50\nBEGIN\n"_s + statements + u"\nEND\n"_s;
}

// One expected parse of a single control statement: the parsed control must carry exactly this
// kind, class name, id, rectangle, style, extended style and text.
struct ControlCase
{
    // A raw UTF-16 literal rather than a QString, so the case table can be built from plain
    // literals; it may span several lines.
    const char16_t *statement;
    QString kind;
    QString className;
    int id;
    QRect rect;
    std::uint32_t style;
    std::uint32_t exStyle;
    QString text;
};

// GoogleTest finds PrintTo by argument-dependent lookup in the type's namespace, so a failing
// parameter is shown as its script statement instead of as raw bytes.
void PrintTo(const ControlCase &c, std::ostream *out)
{
    *out << QStringView(c.statement).toString().toStdString();
}

class DialogControlTest : public testing::TestWithParam<ControlCase>
{};

TEST_P(DialogControlTest, ParsesStatementWithImpliedStyles)
{
    const ControlCase &c = GetParam();
    DialogTemplate dialog;
    ScriptError error;
    // On failure this prints the parser's line and reason, and ASSERT stops the test before
    // controls.front() could be read from an empty list.
    ASSERT_TRUE(DialogScript::parse(wrap(QString::fromUtf16(c.statement)), dialog, error))
        << error.line << ": " << error.message.toStdString();
    ASSERT_EQ(dialog.controls.size(), 1u);
    const DialogControl &control = dialog.controls.front();
    EXPECT_EQ(control.kind, c.kind);
    EXPECT_EQ(control.className, c.className);
    EXPECT_EQ(control.id, c.id);
    EXPECT_EQ(control.rect, c.rect);
    // std::hex prints the actual style in hexadecimal, to match the hex literals in the table.
    EXPECT_EQ(control.style, c.style) << std::hex << control.style;
    EXPECT_EQ(control.exStyle, c.exStyle) << std::hex << control.exStyle;
    EXPECT_EQ(control.text, c.text);
}

// The cases expect IDOK, IDCLOSE and IDC_STATIC to resolve to 1, 8 and -1. An ICON keeps a numeric
// first argument as the text "20005", and one given only x and y gets a 0 by 0 rectangle. CONTROL
// takes its class and style before the rectangle and an optional extended style after it. Styles
// differ only by bits: the SS_NOPREFIX case is 0x4080 above the plain LTEXT's kChildVisible |
// 0x00020000, and NOT WS_VISIBLE drops one of kChildVisible's bits, turning the leading 5 into 4.
INSTANTIATE_TEST_SUITE_P(
    Statements, DialogControlTest,
    testing::Values(
        ControlCase{u"LTEXT \"Printing Status:\", 121, 10, 15, 125, 10", u"LTEXT"_s, u"Static"_s,
                    121, QRect(10, 15, 125, 10), kChildVisible | 0x00020000, 0,
                    u"Printing Status:"_s},
        // SS_NOPREFIX | SS_ENDELLIPSIS added to SS_LEFT | WS_GROUP.
        ControlCase{u"LTEXT \"\", 202, 10, 90, 125, 10, SS_NOPREFIX | SS_ENDELLIPSIS", u"LTEXT"_s,
                    u"Static"_s, 202, QRect(10, 90, 125, 10), 0x50024080, 0, QString()},
        ControlCase{u"CTEXT \"Black\", 207, 145, 81, 34, 10", u"CTEXT"_s, u"Static"_s, 207,
                    QRect(145, 81, 34, 10), 0x50020001, 0, u"Black"_s},
        ControlCase{u"RTEXT \"%\", 5, 1, 2, 3, 4", u"RTEXT"_s, u"Static"_s, 5, QRect(1, 2, 3, 4),
                    0x50020002, 0, u"%"_s},
        ControlCase{u"PUSHBUTTON \"&Refresh\", 301, 120, 10, 50, 16", u"PUSHBUTTON"_s, u"Button"_s,
                    301, QRect(120, 10, 50, 16), 0x50010000, 0, u"&Refresh"_s},
        ControlCase{u"DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4", u"DEFPUSHBUTTON"_s, u"Button"_s, 1,
                    QRect(1, 2, 3, 4), 0x50010001, 0, u"OK"_s},
        ControlCase{u"PUSHBUTTON \"Close\", IDCLOSE, 176, 10, 50, 16", u"PUSHBUTTON"_s, u"Button"_s,
                    8, QRect(176, 10, 50, 16), 0x50010000, 0, u"Close"_s},
        ControlCase{u"CHECKBOX \"c\", 9, 1, 2, 3, 4", u"CHECKBOX"_s, u"Button"_s, 9,
                    QRect(1, 2, 3, 4), 0x50010002, 0, u"c"_s},
        // A statement may go on over several lines.
        ControlCase{u"AUTOCHECKBOX \"&I have already ordered.\",\n    352, 25, 172, 245, 20,\n"
                    u"    BS_MULTILINE",
                    u"AUTOCHECKBOX"_s, u"Button"_s, 352, QRect(25, 172, 245, 20), 0x50012003, 0,
                    u"&I have already ordered."_s},
        ControlCase{u"AUTORADIOBUTTON \"r\", 10, 1, 2, 3, 4, WS_GROUP", u"AUTORADIOBUTTON"_s,
                    u"Button"_s, 10, QRect(1, 2, 3, 4), 0x50020009, 0, u"r"_s},
        ControlCase{u"GROUPBOX \"\", IDC_STATIC, 10, 10, 125, 60, BS_FLAT", u"GROUPBOX"_s,
                    u"Button"_s, -1, QRect(10, 10, 125, 60), 0x50008007, 0, QString()},
        // NOT clears an implied bit; the extended style is the last argument.
        ControlCase{u"EDITTEXT 2701, 10, 140, 60, 12, ES_AUTOHSCROLL | NOT WS_BORDER, "
                    u"WS_EX_CLIENTEDGE",
                    u"EDITTEXT"_s, u"Edit"_s, 2701, QRect(10, 140, 60, 12), 0x50010080, 0x200,
                    QString()},
        ControlCase{u"COMBOBOX 132, 45, 120, 235, 80, CBS_DROPDOWNLIST | WS_VSCROLL", u"COMBOBOX"_s,
                    u"ComboBox"_s, 132, QRect(45, 120, 235, 80), 0x50210003, 0, QString()},
        // The explicit kind of a combo box replaces the simple default; none keeps it.
        ControlCase{u"COMBOBOX 133, 1, 2, 3, 4, CBS_DROPDOWN | WS_VSCROLL", u"COMBOBOX"_s,
                    u"ComboBox"_s, 133, QRect(1, 2, 3, 4), 0x50210002, 0, QString()},
        ControlCase{u"COMBOBOX 134, 1, 2, 3, 4, WS_VSCROLL", u"COMBOBOX"_s, u"ComboBox"_s, 134,
                    QRect(1, 2, 3, 4), 0x50210001, 0, QString()},
        ControlCase{u"LISTBOX 150, 1, 2, 3, 4", u"LISTBOX"_s, u"ListBox"_s, 150, QRect(1, 2, 3, 4),
                    0x50800001, 0, QString()},
        ControlCase{u"ICON 20005, 139, 10, 41, 30, 30", u"ICON"_s, u"Static"_s, 139,
                    QRect(10, 41, 30, 30), 0x50000003, 0, u"20005"_s},
        ControlCase{u"ICON \"\", 140, 10, 94", u"ICON"_s, u"Static"_s, 140, QRect(10, 94, 0, 0),
                    0x50000003, 0, QString()},
        ControlCase{u"CONTROL \"\", 203, \"Button\", BS_OWNERDRAW | WS_DISABLED, 150, 25, 30, 55",
                    u"CONTROL"_s, u"Button"_s, 203, QRect(150, 25, 30, 55), 0x5800000B, 0,
                    QString()},
        // Class names compare without case and come out in their usual spelling.
        ControlCase{u"CONTROL \"\", -1, \"static\", SS_ETCHEDHORZ | SS_SUNKEN, 5, 20, 280, 1",
                    u"CONTROL"_s, u"Static"_s, -1, QRect(5, 20, 280, 1), 0x50001010, 0, QString()},
        ControlCase{u"CONTROL \"\", 159, \"SysTabControl32\", 0x0, 5, 5, 50, 50, WS_EX_STATICEDGE",
                    u"CONTROL"_s, u"SysTabControl32"_s, 159, QRect(5, 5, 50, 50), kChildVisible,
                    0x20000, QString()},
        ControlCase{u"CONTROL \"\", 2702, \"SysIPAddress32\", WS_TABSTOP | NOT WS_VISIBLE, "
                    u"1, 2, 3, 4",
                    u"CONTROL"_s, u"SysIPAddress32"_s, 2702, QRect(1, 2, 3, 4), 0x40010000, 0,
                    QString()},
        ControlCase{u"LTEXT \"A\\tB \\\"q\\\" \\u00e9\\r\\n\", 5, 1, 2, 3, 4", u"LTEXT"_s,
                    u"Static"_s, 5, QRect(1, 2, 3, 4), 0x50020000, 0, u"A\tB \"q\" \u00e9\r\n"_s}));

// A full dialog with a line comment before the id, a block comment among the controls, and braces
// in place of BEGIN and END. FONT carries weight, italic and charset arguments after the name,
// which parse accepts. control(id) must find the control with id 8 and return nullptr for 9, an id
// no control has.
TEST(DialogScriptTest, ReadsHeaderStatementsAndTheirImpliedBits)
{
    const QString source = uR"(// The toner alert.
351 DIALOGEX 10, 20, 280, 220
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_SYSMENU
EXSTYLE WS_EX_CONTROLPARENT
CAPTION "Toner \u00e9"
FONT 9, "MS Shell Dlg", 400, 0, 0x1
{
    /* a block
       comment */
    LTEXT "Varnel", 134, 45, 10, 225, 30
    PUSHBUTTON "Close", 8, 195, 197, 75, 16
}
)"_s;
    DialogTemplate dialog;
    ScriptError error;
    ASSERT_TRUE(DialogScript::parse(source, dialog, error)) << error.message.toStdString();
    EXPECT_EQ(dialog.id, 351);
    EXPECT_EQ(dialog.rect, QRect(10, 20, 280, 220));
    // The caption brings WS_CAPTION with it.
    EXPECT_EQ(dialog.style, 0x80C800C0u);
    EXPECT_EQ(dialog.exStyle, 0x10000u);
    EXPECT_EQ(dialog.caption, u"Toner \u00e9"_s);
    EXPECT_EQ(dialog.fontName, u"MS Shell Dlg"_s);
    EXPECT_EQ(dialog.fontPointSize, 9);
    ASSERT_EQ(dialog.controls.size(), 2u);
    // control() returns a pointer, so this ASSERT keeps the next line from dereferencing null.
    ASSERT_NE(dialog.control(8), nullptr);
    EXPECT_EQ(dialog.control(8)->text, u"Close"_s);
    EXPECT_EQ(dialog.control(9), nullptr);
}

// A child panel with a FONT but no CAPTION shows FONT implying DS_SETFONT without caption bits; a
// dialog with no STYLE at all shows the default a DIALOGEX gets.
TEST(DialogScriptTest, ChildPanelAndDefaultStyles)
{
    DialogTemplate panel;
    ScriptError error;
    ASSERT_TRUE(DialogScript::parse(u"153 DIALOGEX 0, 0, 290, 110\nSTYLE DS_CONTROL | WS_CHILD\n"
                                    u"FONT 8, \"MS Shell Dlg\"\nBEGIN\nEND\n"_s,
                                    panel, error));
    EXPECT_EQ(panel.style, 0x40000440u); // the font adds DS_SETFONT, no caption bits
    EXPECT_TRUE(panel.caption.isEmpty());
    EXPECT_TRUE(panel.controls.empty());

    DialogTemplate plain;
    // Header, BEGIN and END all on one line: statements need not start on new lines.
    ASSERT_TRUE(DialogScript::parse(u"5 DIALOGEX 0, 0, 10, 10 BEGIN END"_s, plain, error));
    EXPECT_EQ(plain.style, 0x80880000u); // WS_POPUP | WS_BORDER | WS_SYSMENU
    EXPECT_TRUE(plain.fontName.isEmpty());
}

// A faulty script, the line the parser must report, and a piece of the message; only that piece
// has to appear in the reason.
struct ErrorCase
{
    const char16_t *source;
    int line;
    const char *message;
};

void PrintTo(const ErrorCase &c, std::ostream *out)
{
    *out << "line " << c.line << ": " << c.message;
}

class DialogErrorTest : public testing::TestWithParam<ErrorCase>
{};

// parse must answer false, and the reported line and reason must match the case.
TEST_P(DialogErrorTest, ReportsLineAndReason)
{
    const ErrorCase &c = GetParam();
    DialogTemplate dialog;
    ScriptError error;
    EXPECT_FALSE(DialogScript::parse(QString::fromUtf16(c.source), dialog, error));
    EXPECT_EQ(error.line, c.line) << error.message.toStdString();
    EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.message)))
        << error.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DialogErrorTest,
    testing::Values(
        ErrorCase{u"", 1, "expected the dialog id"},
        ErrorCase{u"100 DIALOG 0, 0, 1, 1\nBEGIN\nEND", 1, "expected DIALOGEX"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1\nBEGIN\nEND", 2, "expected a comma before the height"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nMENU 5\nBEGIN\nEND", 2, "expected STYLE"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nSTYLE WS_CHILD | WS_FANCY\nBEGIN\nEND", 2,
                  "unknown style name \"WS_FANCY\""},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nCAPTION \"a\"\nCAPTION \"b\"\nBEGIN\nEND", 3,
                  "a second CAPTION"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 2, 3, 4, 5\n"
                  u"  LTEXT \"b\" 2, 2, 3, 4, 5\nEND",
                  4, "expected a comma before the control id"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  SLIDER \"a\", 1, 2, 3, 4, 5\nEND", 3,
                  "unknown control statement \"SLIDER\""},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 4, 2, 3, 4, 5\n"
                  u"  PUSHBUTTON \"b\", 4, 2, 3, 4, 5\nEND",
                  4, "control id 4 is used twice"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  CONTROL \"\", 1,\n  \"FancyWidget\", 0, 1, "
                  u"2, 3, 4\nEND",
                  4, "unsupported window class \"FancyWidget\""},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 2, 3, 4, 5\n", 4,
                  "ends without END"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\nLTEXT", 4, "after END"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nCAPTION \"open\nBEGIN\nEND", 2, "not closed"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nCAPTION \"a\\qb\"\nBEGIN\nEND", 2,
                  "unknown escape \\q"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 40000, 3, 4, 5\nEND", 3,
                  "x 40000 is out of range"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\n/* never closed\nBEGIN\nEND", 2, "is not closed"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  PUSHBUTTON \"a\", IDC_FOO, 1, 2, 3, 4\nEND",
                  3, "unknown control id name \"IDC_FOO\""},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 2, 3, 4, 5 6\nEND", 3,
                  "expected a control statement or END"},
        ErrorCase{u"100 DIALOGEX 0, 0, 1, 1\nBEGIN\n  LTEXT \"\\ud800\", 1, 2, 3, 4, 5\nEND", 3,
                  "unpaired surrogate"}));

} // namespace
} // namespace vn
