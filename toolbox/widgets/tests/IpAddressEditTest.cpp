#include "toolbox/widgets/IpAddressEdit.h"

#include "toolbox/widgets/tests/WidgetTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

class IpAddressEditTest : public test::WidgetTest
{
protected:
    void SetUp() override
    {
        m_edit = new IpAddressEdit(&m_window);
        m_edit->setGeometry(10, 10, 160, 24);
        m_window.resize(200, 60);
    }

    // Types like a user: every key goes to whichever field has the focus now.
    void type(const QString &keys)
    {
        for (QChar c : keys) {
            QWidget *target = m_window.focusWidget();
            ASSERT_NE(target, nullptr);
            QTest::keyClick(target, c.toLatin1());
        }
    }
    void press(Qt::Key key)
    {
        QWidget *target = m_window.focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    int focusedField() const
    {
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            if (m_window.focusWidget() == m_edit->fieldEdit(i))
                return i;
        }
        return -1;
    }

    QWidget m_window;
    IpAddressEdit *m_edit = nullptr;
};

TEST_F(IpAddressEditTest, BlankControlReadsAsZeroesAndSaysItIsBlank)
{
    EXPECT_TRUE(m_edit->isBlank());
    EXPECT_EQ(m_edit->text(), u"0.0.0.0"_s);
    EXPECT_EQ(m_edit->address(), 0u);
    EXPECT_EQ(m_edit->filledFieldCount(), 0);

    // An address of zeroes is not blank; clearing makes it blank again.
    m_edit->setAddress(0);
    EXPECT_FALSE(m_edit->isBlank());
    EXPECT_EQ(m_edit->filledFieldCount(), 4);
    EXPECT_EQ(m_edit->fieldEdit(2)->text(), u"0"_s);
    m_edit->clear();
    EXPECT_TRUE(m_edit->isBlank());
    EXPECT_TRUE(m_edit->fieldEdit(2)->text().isEmpty());

    // One field filled: the others still read as 0.
    m_edit->setFieldFocus(2);
    type(u"7"_s);
    EXPECT_FALSE(m_edit->isBlank());
    EXPECT_EQ(m_edit->filledFieldCount(), 1);
    EXPECT_EQ(m_edit->text(), u"0.0.7.0"_s);
    EXPECT_EQ(m_edit->address(), 0x00000700u);
}

TEST_F(IpAddressEditTest, DottedTextRoundTripsAndBadTextIsRefused)
{
    struct Good
    {
        const char16_t *text;
        std::uint32_t address;
        const char16_t *readBack;
    };
    const Good good[] = {
        {u"255.255.255.0", 0xFFFFFF00u, u"255.255.255.0"},
        {u"192.168.1.20", 0xC0A80114u, u"192.168.1.20"},
        {u"0.0.0.0", 0u, u"0.0.0.0"},
        {u"010.001.000.255", 0x0A0100FFu, u"10.1.0.255"},
    };
    for (const Good &g : good) {
        ASSERT_TRUE(m_edit->setText(QString::fromUtf16(g.text)))
            << QString::fromUtf16(g.text).toStdString();
        EXPECT_EQ(m_edit->address(), g.address);
        EXPECT_EQ(m_edit->text(), QString::fromUtf16(g.readBack));
        IpAddressEdit other;
        other.setAddress(g.address);
        EXPECT_EQ(other.text(), QString::fromUtf16(g.readBack));
    }

    m_edit->setText(u"10.20.30.40"_s);
    const char16_t *bad[] = {u"256.1.1.1",  u"1.2.3",     u"1.2.3.4.5", u"a.b.c.d",  u"",
                             u"1..2.3",     u" 1.2.3.4",  u"1.2.3.4 ",  u"+1.2.3.4", u"-1.2.3.4",
                             u"1000.1.1.1", u"1.2.3.0x1", u"1.2.3.",    u"١.2.3.4"};
    QSignalSpy changed(m_edit, &IpAddressEdit::changed);
    for (const char16_t *text : bad) {
        EXPECT_FALSE(m_edit->setText(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(m_edit->text(), u"10.20.30.40"_s);
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(IpAddressEditTest, RangesPerFieldPullValuesIn)
{
    m_edit->setText(u"250.5.6.7"_s);
    // Narrowing a range pulls the value in at once.
    ASSERT_TRUE(m_edit->setRange(0, 0, 223));
    EXPECT_EQ(m_edit->text(), u"223.5.6.7"_s);
    ASSERT_TRUE(m_edit->setRange(1, 10, 20));
    EXPECT_EQ(m_edit->text(), u"223.10.6.7"_s);
    // Values set later are pulled in too; the other fields keep 0-255.
    m_edit->setAddress(0xFFFFFFFFu);
    EXPECT_EQ(m_edit->text(), u"223.20.255.255"_s);
    ASSERT_TRUE(m_edit->setText(u"1.1.1.1"_s));
    EXPECT_EQ(m_edit->text(), u"1.10.1.1"_s);
    // A blank field stays blank whatever its range.
    m_edit->clear();
    ASSERT_TRUE(m_edit->setRange(1, 30, 40));
    EXPECT_TRUE(m_edit->isBlank());

    struct Bad
    {
        int field, low, high;
    };
    for (const Bad &b :
         {Bad{4, 0, 1}, Bad{-1, 0, 1}, Bad{0, 5, 4}, Bad{0, 0, 256}, Bad{0, -1, 9}}) {
        EXPECT_FALSE(m_edit->setRange(b.field, b.low, b.high)) << b.field << " " << b.low;
    }
    EXPECT_EQ(m_edit->rangeLow(0), 0);
    EXPECT_EQ(m_edit->rangeHigh(0), 223);

    // What the user types is pulled in when the field is complete.
    m_edit->setFieldFocus(0);
    type(u"250"_s);
    EXPECT_EQ(m_edit->fieldEdit(0)->text(), u"223"_s);
    EXPECT_EQ(focusedField(), 1);
}

TEST_F(IpAddressEditTest, KeyboardMovesBetweenFieldsLikeTheSystemControl)
{
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_edit->setFieldFocus(0);
    QSignalSpy fieldChanged(m_edit, &IpAddressEdit::fieldChanged);
    // The third digit moves on; a '.' right after that is swallowed; '.' after 1 digit moves on.
    type(u"192.168.1.20"_s);
    EXPECT_EQ(m_edit->text(), u"192.168.1.20"_s);
    EXPECT_EQ(focusedField(), 3);
    ASSERT_GE(fieldChanged.count(), 3);
    EXPECT_EQ(fieldChanged.at(0).at(0).toInt(), 0);
    EXPECT_EQ(fieldChanged.at(0).at(1).toInt(), 192);

    // Left at the start of a field goes to the end of the previous one.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(focusedField(), 3);
    press(Qt::Key_Left);
    EXPECT_EQ(focusedField(), 2);
    EXPECT_EQ(m_edit->fieldEdit(2)->cursorPosition(), 1);
    // Right at the end crosses back.
    press(Qt::Key_Right);
    EXPECT_EQ(focusedField(), 3);
    EXPECT_EQ(m_edit->fieldEdit(3)->cursorPosition(), 0);
    // Backspace at the start goes back without deleting anything.
    press(Qt::Key_Backspace);
    EXPECT_EQ(focusedField(), 2);
    EXPECT_EQ(m_edit->text(), u"192.168.1.20"_s);
    // '.' in an empty field does nothing; letters are never taken.
    m_edit->clear();
    m_edit->setFieldFocus(0);
    type(u".x"_s);
    EXPECT_EQ(focusedField(), 0);
    EXPECT_TRUE(m_edit->isBlank());
    // Any number other than a field focuses the first blank field.
    m_edit->setText(u"1.2.3.4"_s);
    m_edit->fieldEdit(1)->clear();
    m_edit->setFieldFocus(99);
    EXPECT_EQ(focusedField(), 1);
}

TEST_F(IpAddressEditTest, ChangedIsReportedOncePerProgramChangeAndPerUserKey)
{
    QSignalSpy changed(m_edit, &IpAddressEdit::changed);
    m_edit->setAddress(0x01020304u);
    EXPECT_EQ(changed.count(), 1);
    m_edit->setAddress(0x01020304u); // the same address changes nothing
    EXPECT_EQ(changed.count(), 1);
    m_edit->clear();
    EXPECT_EQ(changed.count(), 2);
    m_edit->setFieldFocus(3);
    type(u"42"_s);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(m_edit->text(), u"0.0.0.42"_s);
}

} // namespace
} // namespace vn
