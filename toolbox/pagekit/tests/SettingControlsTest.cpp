/*
 * Tests the functions that move printer values between the info cache and page controls. One group
 * picks a combo item, sets a check box or fills a text from a cached value. Another builds a PJL
 * command from a control only when its value differs from the cache slot or its changed flag is
 * set, and then stores the sent value and raises the flag. Further tests cover unit conversion,
 * binary and address checks, the answer-storing rule, request assembly from query tables, and the
 * registry lookup of a printer file. ApplyTest follows a page's order: fill from the cache, clear
 * the flags, edit, then apply.
 */
#include "toolbox/pagekit/SettingControls.h"

#include "platform/Registry.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/testsupport/ControlsTestSupport.h"
#include "toolbox/widgets/IpAddressEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

class SettingControlsTest : public testing::Test
{
protected:
    // Before any member or derived fixture builds a widget.
    SettingControlsTest() { test::controls::application(); }

    // String ids 3 to 6 stand in for the labels used by the value list and its defaults.
    test::controls::StringBundle m_strings{{
        {3, u"Off"_s},
        {4, u"On"_s},
        {5, u"Auto"_s},
        {6, u"Never"_s},
    }};
    // Declared after m_strings, so the bundle exists when the resources are built from it.
    LanguageResources m_resources{m_strings.bundle(), kEnglishLanguage};
};

// A value list Off/On/Auto whose PJL values are "OFF", "ON", "AUTO".
void fillSwitchList(QComboBox &box, const LanguageResources &resources)
{
    // Each label id is paired with the PJL value stored as the item's data. Default id 5 ("Auto")
    // is selected after the fill.
    static const TextValueRow rows[] = {{3, u"OFF"}, {4, u"ON"}, {5, u"AUTO"}};
    FillTextValues(&box, rows, 5, resources);
}

TEST_F(SettingControlsTest, SelectComboValueByValueOrByText)
{
    struct Case
    {
        const char *name;
        bool numeric; // numeric list, match mode 1; else the value list
        QString value;
        QString defaultText;
        QString expectedText; // empty: no selection
        bool expectedResult;
    };
    // With kMatchItemValue, the value is compared with each item's data, case ignored. When
    // nothing matches, the default text must equal an item's text in full. "Auto " with its
    // trailing space matches no data, so the default "On" is taken. "O" is only a prefix, so
    // nothing is selected and the result is false.
    const Case cases[] = {
        {"valueIgnoresCase", false, u"off"_s, u"Auto"_s, u"Off"_s, true},
        {"valueMatchesDataNotLabel", false, u"Off"_s, u"Auto"_s, u"Off"_s, true},
        {"labelIsNoValue", false, u"Auto "_s, u"On"_s, u"On"_s, true},
        {"unknownValueGivesDefault", false, u"SLEEP"_s, u"Auto"_s, u"Auto"_s, true},
        {"emptyValueGivesDefault", false, QString(), u"On"_s, u"On"_s, true},
        {"defaultIsExactNotPrefix", false, QString(), u"O"_s, QString(), false},
        {"noDefaultNoSelection", false, u"SLEEP"_s, u"Never"_s, QString(), false},
        // Numeric lists match whole item texts: "30" is not "300".
        {"thirtyNotThreeHundred", true, u"30"_s, u"5"_s, u"30"_s, true},
        {"threeNotThirty", true, u"3"_s, u"5"_s, u"3"_s, true},
        {"numberNotInList", true, u"31"_s, u"5"_s, u"5"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox box;
        if (c.numeric)
            box.addItems({u"300"_s, u"30"_s, u"5"_s, u"3"_s});
        else
            fillSwitchList(box, m_resources);
        // Presetting item 0 means a case that expects no selection proves the call cleared it.
        box.setCurrentIndex(0);
        EXPECT_EQ(SelectComboValue(&box, c.value, c.defaultText,
                                   c.numeric ? kMatchItemText : kMatchItemValue),
                  c.expectedResult);
        EXPECT_EQ(box.currentIndex() >= 0 ? box.currentText() : QString(), c.expectedText);
    }
}

TEST_F(SettingControlsTest, SelectComboValueSkipsItemsWithoutValue)
{
    // A range item "OFF" has no PJL value and must not be taken for one.
    QComboBox box;
    box.addItem(u"OFF"_s);
    // The first item has the text "OFF" but no data, so value matching has to pass it over and
    // pick index 1.
    box.addItem(u"Off"_s, u"OFF"_s);
    EXPECT_TRUE(SelectComboValue(&box, u"off", u"", kMatchItemValue));
    EXPECT_EQ(box.currentIndex(), 1);
    // A null box returns false before any lookup.
    EXPECT_FALSE(SelectComboValue(nullptr, u"off", u"Off", kMatchItemValue));
}

TEST_F(SettingControlsTest, CheckBoxFromValue)
{
    struct Case
    {
        QString value;
        int defaultState;
        bool expected;
    };
    // "ON" in any case checks the box and "OFF" clears it. An empty value takes defaultState. "1"
    // is not "ON", so it clears the box even with default 1.
    const Case cases[] = {
        {u"ON"_s, 0, true},   {u"on"_s, 0, true},    {u"OFF"_s, 1, false},
        {QString(), 1, true}, {QString(), 0, false}, {u"1"_s, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " default " + std::to_string(c.defaultState));
        QCheckBox check;
        // Starting from the opposite state shows that each call actually set the box.
        check.setChecked(!c.expected);
        EXPECT_TRUE(SetCheckFromValue(&check, c.value, c.defaultState));
        EXPECT_EQ(check.isChecked(), c.expected);
    }
}

// A page with one value list, one check box and one numeric text, filled from the cache the
// way settings pages do it: put the values in, then clear the changed flags.
class ApplyTest : public SettingControlsTest
{
protected:
    void SetUp() override
    {
        // The "ctl" plus number names are the ids that apply() passes to SettingControls.
        m_list = new QComboBox(&m_page);
        m_list->setObjectName(u"ctl1733"_s);
        fillSwitchList(*m_list, m_resources);
        m_check = new QCheckBox(&m_page);
        m_check->setObjectName(u"ctl1742"_s);
        m_text = new QLineEdit(&m_page);
        m_text->setObjectName(u"ctl1729"_s);
        // Lowercase "off" checks that the value list matches cached values case-insensitively.
        m_cache.setValue(u"IWAIDPRINT"_s, u"off"_s);
        m_cache.setValue(u"BEEP_NORMALLYOP"_s, u"ON"_s);
        m_cache.setValue(u"POWERSAVETIME"_s, u"30"_s);
        fill();
    }

    void fill()
    {
        SelectComboValue(m_list, m_cache.value(u"IWAIDPRINT"_s), u"Auto", kMatchItemValue);
        SetCheckFromValue(m_check, m_cache.value(u"BEEP_NORMALLYOP"_s), 0);
        SetValueText(m_text, m_cache.value(u"POWERSAVETIME"_s), u"5");
        // As on a real page, the flags are cleared only after the controls hold the cached values.
        m_changed = {0, 0, 0};
    }

    QString apply()
    {
        // Each Build call compares its control with the cache slot. On a difference, or with its
        // flag already set, it returns the format with the value and also updates the slot and
        // sets the flag through the int reference.
        return m_controls.BuildComboCommand(1733, u"IWAIDPRINT"_s,
                                            u"@PJL DEFAULT IWAIDPRINT=%s\r\n", m_changed[0]) +
               m_controls.BuildCheckCommand(1742, u"BEEP_NORMALLYOP"_s,
                                            u"@PJL DEFAULT BEEP_NORMALLYOP=%s\r\n", m_changed[1]) +
               m_controls.BuildTextCommand(1729, u"POWERSAVETIME"_s,
                                           u"@PJL DEFAULT POWERSAVETIME=%s\r\n", m_changed[2]);
    }

    QWidget m_page;
    InfoCache m_cache;
    SettingControls m_controls{&m_page, m_cache};
    QComboBox *m_list = nullptr;
    QCheckBox *m_check = nullptr;
    QLineEdit *m_text = nullptr;
    // The flags survive between apply() calls and are reset only by fill().
    std::vector<int> m_changed{0, 0, 0};
};

TEST_F(ApplyTest, UnchangedPageSendsNothing)
{
    // "off" from the printer selected the item "OFF": no difference, whatever the case.
    EXPECT_EQ(m_list->currentText(), u"Off"_s);
    // The list item "Off" has the data "OFF", which equals the cached "off" when case is ignored,
    // so nothing is sent.
    EXPECT_EQ(apply(), QString());
    EXPECT_EQ(m_changed, (std::vector<int>{0, 0, 0}));
}

TEST_F(ApplyTest, ChangedSettingsAreSentOnEveryApplyUntilRefilled)
{
    m_list->setCurrentIndex(2); // Auto
    m_check->setChecked(false);
    const QString expected =
        u"@PJL DEFAULT IWAIDPRINT=AUTO\r\n@PJL DEFAULT BEEP_NORMALLYOP=OFF\r\n"_s;

    EXPECT_EQ(apply(), expected);
    EXPECT_EQ(m_changed, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(m_cache.value(u"IWAIDPRINT"_s), u"AUTO"_s);
    EXPECT_EQ(m_cache.value(u"BEEP_NORMALLYOP"_s), u"OFF"_s);

    // The slots now hold what was sent, yet the second apply sends the same again.
    EXPECT_EQ(apply(), expected);
    EXPECT_EQ(m_changed, (std::vector<int>{1, 1, 0}));

    // A changed flag also sends a value the user turned back.
    m_check->setChecked(true);
    EXPECT_EQ(apply(), u"@PJL DEFAULT IWAIDPRINT=AUTO\r\n@PJL DEFAULT BEEP_NORMALLYOP=ON\r\n"_s);

    // After the page was refilled from the printer's answer nothing is left to send.
    fill();
    EXPECT_EQ(apply(), QString());
}

TEST_F(ApplyTest, TextComparesCaseSensitively)
{
    // Unlike the value list, the text is compared with its case, so "ABC" differs from "abc" and
    // is sent.
    m_cache.setValue(u"POWERSAVETIME"_s, u"abc"_s);
    m_text->setText(u"ABC"_s);
    EXPECT_EQ(apply(), u"@PJL DEFAULT POWERSAVETIME=ABC\r\n"_s);
    EXPECT_EQ(m_changed[2], 1);
}

TEST_F(ApplyTest, LineBreakInAValueNeverReachesThePrinter)
{
    // A value holding CR LF is refused outright: no command, no flag, and the slot keeps its old
    // value.
    m_text->setText(u"5\r\n@PJL DEFAULT PASSWORD=0"_s);
    EXPECT_EQ(apply(), QString());
    EXPECT_EQ(m_changed[2], 0);
    EXPECT_EQ(m_cache.value(u"POWERSAVETIME"_s), u"30"_s);
}

TEST_F(ApplyTest, ListWithoutSelectionSendsNothing)
{
    // With no item selected there is no value to send, even though the flag is set, and the slot
    // keeps "off".
    m_list->setCurrentIndex(-1);
    m_changed[0] = 1;
    EXPECT_EQ(apply(), QString());
    EXPECT_EQ(m_cache.value(u"IWAIDPRINT"_s), u"off"_s);
}

TEST_F(ApplyTest, MissingControlsSendNothing)
{
    int changed = 1;
    // Id 9999 names no control. Id 1729 is a QLineEdit, so the check box lookup fails too, and
    // slot "X" is never written.
    EXPECT_EQ(m_controls.BuildComboCommand(9999, u"X"_s, u"%s", changed), QString());
    // A check box id that is an edit box is no check box.
    EXPECT_EQ(m_controls.BuildCheckCommand(1729, u"X"_s, u"%s", changed), QString());
    EXPECT_TRUE(m_cache.isEmpty(u"X"_s));
}

TEST_F(SettingControlsTest, LengthCommandsCompareInPrinterUnits)
{
    struct Case
    {
        const char *name;
        QString text;
        int unitMode;
        QString slot;
        QString expectedCommand;
        QString expectedSlot;
    };
    const auto format = u"@PJL DEFAULT IWAINTRAY1SIZE_HEIGHT=%s\r\n";
    // The text is converted to the printer's number before it is compared with the slot. 210 mm at
    // 600 per inch is 210 / 25.4 * 600 ≈ 4960.6, which rounds to 4961. 8.5 in mode 2 gives 8.5 *
    // 600 = 5100, and mode 0 gives ten times that. An empty text or unit mode 7 sends nothing.
    const Case cases[] = {
        {"millimetres", u"210"_s, 3, u"3000"_s, u"@PJL DEFAULT IWAINTRAY1SIZE_HEIGHT=4961\r\n"_s,
         u"4961"_s},
        {"sameLengthInUnits", u"210"_s, 3, u"4961"_s, QString(), u"4961"_s},
        {"inches", u"8.5"_s, 2, u"6600"_s, u"@PJL DEFAULT IWAINTRAY1SIZE_HEIGHT=5100\r\n"_s,
         u"5100"_s},
        {"finerInches", u"8.5"_s, 0, u"5100"_s, u"@PJL DEFAULT IWAINTRAY1SIZE_HEIGHT=51000\r\n"_s,
         u"51000"_s},
        {"emptyText", QString(), 3, u"4961"_s, QString(), u"4961"_s},
        {"unknownUnit", u"210"_s, 7, u"4961"_s, QString(), u"4961"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit(c.text);
        InfoCache cache;
        cache.setValue(u"IWAINTRAY1SIZE_HEIGHT"_s, c.slot);
        int changed = 0;
        EXPECT_EQ(BuildLengthCommand(&edit, cache, u"IWAINTRAY1SIZE_HEIGHT"_s, format, changed,
                                     c.unitMode),
                  c.expectedCommand);
        // The flag is raised only when a command comes out. It starts at 0 in every case.
        EXPECT_EQ(changed, c.expectedCommand.isEmpty() ? 0 : 1);
        EXPECT_EQ(cache.value(u"IWAINTRAY1SIZE_HEIGHT"_s), c.expectedSlot);
    }
}

TEST_F(SettingControlsTest, BinaryCommandSendsDecimalKeepsBinary)
{
    struct Case
    {
        const char *name;
        QString text;
        QString slot;
        int changedBefore;
        QString expectedCommand;
        QString expectedSlot;
    };
    // The bits are sent in decimal: 00101100 is 32 + 8 + 4 = 44. The slot keeps the binary text,
    // so the next comparison is bits against bits. "0012" is refused even with the flag set, and
    // the slot is left as it was.
    const Case cases[] = {
        {"changed", u"00101100"_s, u"00000101"_s, 0, u"@PJL IWAMODE VALUE=44\r\n"_s, u"00101100"_s},
        {"sameBits", u"00101100"_s, u"00101100"_s, 0, QString(), u"00101100"_s},
        {"sameBitsFlagged", u"00101100"_s, u"00101100"_s, 1, u"@PJL IWAMODE VALUE=44\r\n"_s,
         u"00101100"_s},
        {"notBinary", u"0012"_s, u"00000101"_s, 1, QString(), u"00000101"_s},
        {"empty", QString(), u"00000101"_s, 0, QString(), u"00000101"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit edit(c.text);
        InfoCache cache;
        cache.setValue(u"IWAMODE"_s, c.slot);
        int changed = c.changedBefore;
        EXPECT_EQ(
            BuildBinaryCommand(&edit, cache, u"IWAMODE"_s, u"@PJL IWAMODE VALUE=%s\r\n", changed),
            c.expectedCommand);
        // A refused or unchanged text leaves the flag as it was before the call.
        EXPECT_EQ(changed, c.expectedCommand.isEmpty() ? c.changedBefore : 1);
        EXPECT_EQ(cache.value(u"IWAMODE"_s), c.expectedSlot);
    }
}

TEST_F(SettingControlsTest, StoreOrVerify)
{
    struct Case
    {
        const char *name;
        int flags;
        QString answer;
        int expectedResult;
        QString expectedSlot;
    };
    // The slot holds "AUTO" (what was sent) before each answer.
    const Case cases[] = {
        {"ordinaryAnswerStores", 0, u"OFF"_s, 0, u"OFF"_s},
        {"verifyChangedEqual", kVerifyPass | 1, u"auto"_s, 0, u"AUTO"_s},
        {"verifyChangedDiffers", kVerifyPass | 1, u"OFF"_s, 1, u"AUTO"_s},
        {"verifyUnchanged", kVerifyPass, u"OFF"_s, 0, u"AUTO"_s},
        {"ordinaryAnswerWhileChanged", 1, u"OFF"_s, 0, u"AUTO"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoCache cache;
        cache.setValue(u"IWAIDPRINT"_s, u"AUTO"_s);
        const int result = StoreOrVerify(cache, u"IWAIDPRINT"_s, c.answer, c.flags);
        EXPECT_EQ(result != 0, c.expectedResult != 0);
        EXPECT_EQ(cache.value(u"IWAIDPRINT"_s), c.expectedSlot);
    }
}

TEST_F(SettingControlsTest, PageRequestsCarryTheTableCommands)
{
    // An empty command ends the table, so the row after it is never sent.
    static constexpr PjlQueryEntry rows[] = {
        {u"@PJL DEFAULT POWERSAVETIME\r\n", {}},
        {u"@PJL INFO IWADEVICE\r\n", {u"SERVICETAG="}},
        answerOnly(u"@PJL INFO IWAOPTIONS\r\n"),
        answerOnly(u""), // the end of the table
        answerOnly(u"@PJL INFO NEVERSENT\r\n"),
    };
    const PjlQueryTable table(rows);
    const QString joined =
        u"@PJL DEFAULT POWERSAVETIME\r\n@PJL INFO IWADEVICE\r\n@PJL INFO IWAOPTIONS\r\n"_s;

    // A query request sends the joined table as its commands and carries nothing extra.
    const PjlRequest query =
        PageQueryRequest(ExchangeMode::Query, 0, false, ExchangeOption::None, table);
    EXPECT_EQ(query.mode, ExchangeMode::Query);
    EXPECT_EQ(query.commands, joined);
    EXPECT_TRUE(query.extra.isEmpty());

    const QString commands = u"@PJL DEFAULT POWERSAVETIME=15\r\n"_s;
    // A commands request sends the page's commands and carries the joined table as extra.
    const PjlRequest set = PageCommandsRequest(ExchangeMode::Set, 3, true,
                                               ExchangeOption::NoPassword, &table, commands);
    EXPECT_EQ(set.mode, ExchangeMode::Set);
    EXPECT_EQ(set.statusGroup, 3);
    EXPECT_TRUE(set.restartAfter);
    EXPECT_EQ(set.option, ExchangeOption::NoPassword);
    EXPECT_EQ(set.commands, commands);
    EXPECT_EQ(set.extra, joined);

    // With no table, the extra part is empty.
    const PjlRequest send =
        PageCommandsRequest(ExchangeMode::Send, 0, false, ExchangeOption::None, nullptr, commands);
    EXPECT_EQ(send.commands, commands);
    EXPECT_TRUE(send.extra.isEmpty());
}

TEST_F(SettingControlsTest, AddressControlFromPrinterForm)
{
    IpAddressEdit edit;
    // Each pair of hex digits is one group: C0 is 192 and A8 is 168. An empty hex value falls back
    // to the default text.
    EXPECT_TRUE(SetIpAddressFromHex(&edit, u"C0A80001", u"0.0.0.0"));
    EXPECT_EQ(GetIpAddressText(&edit), u"192.168.0.1"_s);
    EXPECT_TRUE(SetIpAddressFromHex(&edit, u"", u"10.0.0.2"));
    EXPECT_EQ(GetIpAddressText(&edit), u"10.0.0.2"_s);
    edit.clear();
    EXPECT_EQ(GetIpAddressText(&edit), u"0.0.0.0"_s);
    EXPECT_FALSE(SetIpAddressFromHex(nullptr, u"C0A80001", u"0.0.0.0"));
    EXPECT_EQ(GetIpAddressText(nullptr), u"0.0.0.0"_s);
}

TEST_F(SettingControlsTest, AddressCommands)
{
    struct Case
    {
        const char *name;
        bool mask;
        QString address; // empty: the control is blank
        QString slot;
        int changedBefore;
        int force;
        QString expectedCommand;
        int expectedInvalid;
        QString expectedSlot;
    };
    const auto format = u"@PJL DEFAULT IWAIPADDRESS=%s\r\n";
    const QString sent = u"@PJL DEFAULT IWAIPADDRESS=%1\r\n"_s;
    const Case cases[] = {
        {"hostChanged", false, u"192.168.0.10"_s, u"c0a80001"_s, 0, 0, sent.arg(u"c0a8000a"), 0,
         u"c0a8000a"_s},
        {"hostSameIgnoringCase", false, u"192.168.0.10"_s, u"C0A8000A"_s, 0, 0, QString(), 0,
         u"C0A8000A"_s},
        {"hostForced", false, u"192.168.0.10"_s, u"c0a8000a"_s, 0, 1, sent.arg(u"c0a8000a"), 0,
         u"c0a8000a"_s},
        {"hostFlagged", false, u"192.168.0.10"_s, u"c0a8000a"_s, 1, 0, sent.arg(u"c0a8000a"), 0,
         u"c0a8000a"_s},
        {"loopbackRefused", false, u"127.0.0.1"_s, u"c0a80001"_s, 0, 0, QString(), 1,
         u"c0a80001"_s},
        {"loopbackRefusedWhileFlagged", false, u"127.0.0.1"_s, u"7f000001"_s, 1, 0, QString(), 1,
         u"7f000001"_s},
        {"unchangedLoopbackNotChecked", false, u"127.0.0.1"_s, u"7f000001"_s, 0, 0, QString(), 0,
         u"7f000001"_s},
        {"blankIsZeroAndAccepted", false, QString(), u"c0a80001"_s, 0, 0, sent.arg(u"00000000"), 0,
         u"00000000"_s},
        {"maskContiguous", true, u"255.255.254.0"_s, u"ffffff00"_s, 0, 0, sent.arg(u"fffffe00"), 0,
         u"fffffe00"_s},
        {"maskZero", true, QString(), u"ffffff00"_s, 0, 0, sent.arg(u"00000000"), 0, u"00000000"_s},
        {"maskWithGap", true, u"255.0.255.0"_s, u"ffffff00"_s, 0, 0, QString(), 1, u"ffffff00"_s},
        {"maskAllOnes", true, u"255.255.255.255"_s, u"ffffff00"_s, 0, 0, QString(), 1,
         u"ffffff00"_s},
        {"maskBadGroup", true, u"255.255.253.0"_s, u"ffffff00"_s, 0, 0, QString(), 1,
         u"ffffff00"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IpAddressEdit edit;
        // A blank case leaves the control empty instead of setting an empty text.
        if (!c.address.isEmpty()) {
            ASSERT_TRUE(edit.setText(c.address));
        }
        InfoCache cache;
        cache.setValue(u"IWAIPADDRESS"_s, c.slot);
        int changed = c.changedBefore;
        int invalid = 0;
        const QString command = c.mask ? BuildMaskAddressCommand(&edit, cache, u"IWAIPADDRESS"_s,
                                                                 format, changed, invalid, c.force)
                                       : BuildHostAddressCommand(&edit, cache, u"IWAIPADDRESS"_s,
                                                                 format, changed, invalid, c.force);
        EXPECT_EQ(command, c.expectedCommand);
        EXPECT_EQ(invalid, c.expectedInvalid);
        // A refused address leaves the flag and the slot as they were before the call.
        EXPECT_EQ(changed, c.expectedCommand.isEmpty() ? c.changedBefore : 1);
        EXPECT_EQ(cache.value(u"IWAIPADDRESS"_s), c.expectedSlot);
    }
}

TEST_F(SettingControlsTest, AddressControlsById)
{
    QWidget page;
    auto *edit = new IpAddressEdit(&page);
    edit->setObjectName(u"ctl2505"_s);
    InfoCache cache;
    const SettingControls controls(&page, cache);
    // The id overloads find the IpAddressEdit by its "ctl2505" name, as the page finds other
    // controls.
    EXPECT_TRUE(controls.SetIpAddressFromHex(2505, u"0a000001", u"0.0.0.0"));
    EXPECT_EQ(controls.GetIpAddressText(2505), u"10.0.0.1"_s);
    edit->setText(u"10.0.0.2"_s);
    int changed = 0;
    int invalid = 0;
    EXPECT_EQ(controls.BuildHostAddressCommand(2505, u"IWAGATEWAY"_s, u"G=%s", changed, invalid, 0),
              u"G=0a000002"_s);
    EXPECT_EQ(cache.value(u"IWAGATEWAY"_s), u"0a000002"_s);
    // Id 2506 has no control. Even with force 1, the mask command is empty and invalid stays 0.
    EXPECT_FALSE(controls.SetIpAddressFromHex(2506, u"0a000001", u"0.0.0.0"));
    EXPECT_EQ(controls.BuildMaskAddressCommand(2506, u"M"_s, u"M=%s", changed, invalid, 1),
              QString());
    EXPECT_EQ(invalid, 0);
}

class FindPrinterFileTest : public SettingControlsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The local machine hive is read from a file in the temporary folder, so the test never
        // touches the real registry.
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                      m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
        // The hook records every message box and answers Ok, so no dialog blocks the test.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            m_messages.push_back(request);
            return MessageAnswer::Ok;
        });
        QDir(m_dir.path()).mkdir(u"charts"_s);
        QFile chart(m_dir.filePath(u"charts/CONF_A4.PRN"_s));
        // Opening for writing creates the empty chart file that FindPrinterFile looks for.
        ASSERT_TRUE(chart.open(QIODevice::WriteOnly));
    }

    void TearDown() override
    {
        // Resetting the hook and the hive keeps this setup from leaking into later tests.
        setMessageBoxHook({});
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
    }

    // Writes one string value under the key named after the driver.
    void writePath(const QString &driver, const QString &name, const QString &value)
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                        u"SOFTWARE\\Varnel\\Status Monitor\\Printers\\"_s + driver,
                                        QString(), key)
                        .ok());
        ASSERT_TRUE(key.writeString(name, value).ok());
    }

    QTemporaryDir m_dir;
    std::vector<MessageBoxRequest> m_messages;
};

TEST_F(FindPrinterFileTest, FileInTheDriversFolder)
{
    const QString driver = u"Varnel C210 Color Laser PCL6"_s;
    const QString folder = m_dir.filePath(u"charts"_s) + u'/';
    writePath(driver, u"CHARTPATH"_s, folder);
    writePath(driver, u"WAVPATH"_s, m_dir.filePath(u"charts"_s)); // no trailing separator

    struct Case
    {
        const char *name;
        QString driver, value, file;
        bool expected;
    };
    // The path is the registry value with the file name appended as it stands. A missing key,
    // value or file, or an empty name that leaves only the folder, gives false.
    const Case cases[] = {
        {"found", driver, u"CHARTPATH"_s, u"CONF_A4.PRN"_s, true},
        {"fileMissing", driver, u"CHARTPATH"_s, u"CONF_LT.PRN"_s, false},
        {"valueMissing", driver, u"HELPPATH"_s, u"CONF_A4.PRN"_s, false},
        {"keyMissing", u"Other Driver"_s, u"CHARTPATH"_s, u"CONF_A4.PRN"_s, false},
        // The name is appended as it stands: without a separator it names another file.
        {"noSeparatorInserted", driver, u"WAVPATH"_s, u"CONF_A4.PRN"_s, false},
        {"folderIsNoFile", driver, u"CHARTPATH"_s, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        QString path = u"unchanged"_s;
        // On failure the path argument stays untouched, and exactly one warning box reports it.
        EXPECT_EQ(FindPrinterFile(nullptr, c.driver, c.value, c.file, path), c.expected);
        if (c.expected) {
            EXPECT_EQ(path, folder + c.file);
            EXPECT_TRUE(m_messages.empty());
        } else {
            EXPECT_EQ(path, u"unchanged"_s);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0].text, u"Cannot find file."_s);
            EXPECT_EQ(m_messages[0].caption, u"Tool Box"_s);
            EXPECT_EQ(m_messages[0].icon, MessageIcon::Warning);
        }
    }
}

} // namespace
} // namespace vn
