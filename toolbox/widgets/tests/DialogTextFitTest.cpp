/*
 * Tests the check that finds control texts too large for their rectangles in a dialog's font. A
 * baseline dialog holds one control of each measured kind with short texts that must all fit. A
 * parametrised test lengthens one control at a time and expects exactly that control to be
 * reported. Further checks cover a single unbreakable word in a narrow centred label and the
 * report over every Tool Box dialog in every language.
 */
#include "toolbox/widgets/DialogTextFit.h"

#include "resources/DialogScript.h"
#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

class DialogTextFitTest : public ::testing::Test
{
protected:
    void SetUp() override { test::widgetApplication(); }
};

// Uses EXPECT rather than ASSERT so it can still return a value; a parse error is recorded as a
// failure and the partly filled template is returned.
DialogTemplate parsed(const QString &source)
{
    DialogTemplate dialog;
    ScriptError error;
    EXPECT_TRUE(DialogScript::parse(source, dialog, error)) << error.message.toStdString();
    return dialog;
}

// One control of each kind the check measures, every text short enough for its rectangle;
// %1 is the text of the control under test, `id` in the case.
QString dialogWith(int id, const QString &text)
{
    // Gives the tested text only to the control whose id matches `id`. Calling with id 0 matches
    // none and yields the baseline dialog.
    const auto t = [&](int controlId, const char *fallback) {
        return controlId == id ? text : QString::fromLatin1(fallback);
    };
    // The eight arguments fill %1 to %8 in order, one per control from id 11 to 18.
    return uR"(100 DIALOGEX 0, 0, 300, 200
FONT 8, "MS Shell Dlg"
BEGIN
    LTEXT           "%1", 11, 10, 10, 100, 20
    LTEXT           "%2", 12, 10, 35, 100, 8, SS_LEFTNOWORDWRAP
    CTEXT           "%3", 13, 10, 50, 40, 10
    PUSHBUTTON      "%4", 14, 10, 70, 50, 14
    AUTOCHECKBOX    "%5", 15, 10, 90, 100, 10
    AUTOCHECKBOX    "%6", 16, 10, 105, 100, 20, BS_MULTILINE
    AUTORADIOBUTTON "%7", 17, 10, 130, 100, 10
    GROUPBOX        "%8", 18, 150, 10, 100, 60
END
)"_s.arg(t(11, "Two short lines, wrapped."), t(12, "One line"), t(13, "Black"), t(14, "&Refresh"),
         t(15, "&Enable"), t(16, "&I have already ordered."), t(17, "&On"), t(18, "Source"));
}

// `what` names the control kind in the failure message.
struct LengthenedCase
{
    int controlId;
    const char *what;
};

class DialogTextFitLengthened : public DialogTextFitTest,
                                public ::testing::WithParamInterface<LengthenedCase>
{};

TEST_F(DialogTextFitTest, ShortTextsOfEveryKindFit)
{
    // Any entry at all is reported as a failure with its control id and text.
    const std::vector<ClippedText> clipped = clippedTexts(parsed(dialogWith(0, QString())));
    for (const ClippedText &c : clipped)
        ADD_FAILURE() << "control " << c.controlId << " \"" << c.text.toStdString() << "\"";
}

TEST_P(DialogTextFitLengthened, ALongerTextIsReportedWithItsControl)
{
    const QString longer = u"&Much longer than this control could ever show, even when wrapped "
                           u"over every line its rectangle has room for"_s;
    const std::vector<ClippedText> clipped =
        clippedTexts(parsed(dialogWith(GetParam().controlId, longer)));
    // Exactly one entry shows that lengthening one control does not affect the fit of the others.
    ASSERT_EQ(clipped.size(), 1u) << GetParam().what;
    EXPECT_EQ(clipped[0].controlId, GetParam().controlId);
    // A text is clipped when its needed size exceeds the available size in width or in height.
    EXPECT_TRUE(clipped[0].needed.width() > clipped[0].available.width() ||
                clipped[0].needed.height() > clipped[0].available.height());
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, DialogTextFitLengthened,
    ::testing::Values(LengthenedCase{11, "wrapping label"},
                      LengthenedCase{12, "label without wrapping"},
                      LengthenedCase{13, "centred label"}, LengthenedCase{14, "push button"},
                      LengthenedCase{15, "check box"}, LengthenedCase{16, "multi-line check box"},
                      LengthenedCase{17, "radio button"}, LengthenedCase{18, "group box"}));

TEST_F(DialogTextFitTest, AWordWiderThanAWrappingLabelIsCut)
{
    // Wrapping cannot help a single word: "Druckerwarteschlangenverwaltung" in 40 units.
    const std::vector<ClippedText> clipped =
        clippedTexts(parsed(dialogWith(13, u"Druckerwarteschlangenverwaltung"_s)));
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].controlId, 13);
}

TEST_F(DialogTextFitTest, EveryToolBoxDialogFitsInEveryLanguage)
{
    // The report has one line per clipped text; an empty report means every dialog fits.
    const QStringList report = clippedTextReport(toolBoxResources());
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

} // namespace
} // namespace vn
