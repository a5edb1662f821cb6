// The System Settings page on the scripted exchange: the lists that depend on the printer's
// answers and the RAM disk's own command rules.

#include "toolbox/pages/settings/SystemSettingsPage.h"

#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/ValueLists.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::ScriptedPageExchange;
using pagetest::text;

// The page runs on a scripted exchange whose printer answers with factory values; setDevice
// rewrites the device answer, and query asserts that the page accepted the answer.
class SystemSettingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The page is created before any answers are scripted; nothing is read until query() is
        // called.
        ASSERT_TRUE(page.CreatePage());
        // Every inquiry answered with the printer's factory values.
        const std::pair<QString, QString> values[] = {
            {u"IWADEEPSLEEPTIME"_s, u"10"_s},
            {u"POWERSAVETIME"_s, u"5"_s},
            {u"BEEP_NORMALLYOP"_s, u"ON"_s},
            {u"BEEP_ABNORMALLYOP"_s, u"ON"_s},
            {u"BEEP_READY"_s, u"OFF"_s},
            {u"BEEP_NORMALLYJOBEND"_s, u"OFF"_s},
            {u"BEEP_ABNORMALLYJOBEND"_s, u"ON"_s},
            {u"BEEP_WARNING"_s, u"ON"_s},
            {u"BEEP_PAPEREMPTY"_s, u"ON"_s},
            {u"BEEP_TONEREMPTY"_s, u"ON"_s},
            {u"BEEP_BASEPOINT"_s, u"OFF"_s},
            {u"IWAERRTIMEOUT"_s, u"60"_s},
            {u"TIMEOUT"_s, u"30"_s},
            {u"LANG"_s, u"ENGLISH"_s},
            {u"IWAAUTOLOG"_s, u"OFF"_s},
            {u"IWAIDPRINT"_s, u"IDPRNOFF"_s},
            {u"IWATEXTPRINT"_s, u"OFF"_s},
            {u"IWACBANNER"_s, u"OFF"_s},
            {u"IWABANNERTRAY"_s, u"TRAY1"_s},
            {u"IWAMEMFS_SIZE"_s, u"100"_s},
            {u"IWASPSE"_s, u"OFF"_s},
            {u"IWALENGTHUNIT"_s, u"MILLIMETER"_s},
            {u"IWAODDPAGE2SIDED"_s, u"1SIDED"_s},
            {u"IWAMEMFSSW"_s, u"OFF"_s},
            {u"INFO IWAOPTIONS"_s, u"TRAY2\r\nDUPLEX"_s},
        };
        for (const auto &[name, value] : values)
            exchange.printer.values.insert(name, value);
        // The default device has RAM disk kind 100 and an empty language list.
        setDevice(u"100"_s, {});
    }

    // Builds the INFO IWADEVICE answer from SERVICETAG, RAMDISKDEF and LANGLIST lines and replaces
    // the earlier answer; an empty argument leaves that value empty.
    void setDevice(const QString &ramDiskKind, const QString &languages)
    {
        exchange.printer.values.insert(u"INFO IWADEVICE"_s, u"SERVICETAG=7XK2Q4J\r\nRAMDISKDEF="_s +
                                                                ramDiskKind + u"\r\nLANGLIST="_s +
                                                                languages);
    }
    void query()
    {
        sendMessage(page.handle(), WM_TB_PJL_QUERY);
        // Every test that reads the page after a query relies on this assertion that the answer
        // was accepted.
        ASSERT_EQ(exchange.lastAnswer, PageAnswer::Accepted);
    }
    QComboBox *box(int id) const { return page.control<QComboBox>(id); }
    QStringList items(int id) const
    {
        QStringList texts;
        for (int i = 0; i < box(id)->count(); ++i)
            texts.append(box(id)->itemText(i));
        return texts;
    }
    // Chooses only by the PJL value in kValueListRole, with no text fallback; activated is emitted
    // by hand because setCurrentIndex does not emit it.
    void choose(int id, const QString &value)
    {
        const int index = box(id)->findData(value, kValueListRole);
        ASSERT_GE(index, 0) << value.toStdString();
        box(id)->setCurrentIndex(index);
        Q_EMIT box(id)->activated(index);
    }
    // Clicks kApplyButton unless another button id is given, such as kRestartApplyButton.
    void apply(int button = kApplyButton) { page.control<QPushButton>(button)->click(); }

    // Declared first so that the QApplication exists before page is constructed; exchange binds to
    // page, which is declared before it.
    QApplication &app = pagetest::application();
    PrinterContext context;
    SystemSettingsPage page{context};
    ScriptedPageExchange exchange{page};
};

TEST_F(SystemSettingsPageTest, TheRamDiskListFollowsThePrintersKind)
{
    struct Case
    {
        QString kind;
        int sizes; // items after "Disable"
        bool enabled;
        QString shownWhenOff; // the item shown with the RAM disk switched off
    };
    // The factory IWAMEMFSSW is OFF, so every kind shows "Disable". Kinds 300 and 500 give 10 and
    // 20 sizes; 100, an empty kind and 0 give 5. Only kind 0 disables the list, and control 1724
    // with it.
    const Case cases[] = {
        {u"300"_s, 10, true, text(5418)}, {u"500"_s, 20, true, text(5418)},
        {u"100"_s, 5, true, text(5418)},  {u""_s, 5, true, text(5418)},
        {u"0"_s, 5, false, text(5418)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        setDevice(c.kind, {});
        query();
        const QStringList sizes = items(SystemSettingsPage::kRamDisk);
        ASSERT_EQ(sizes.size(), c.sizes + 1);
        EXPECT_EQ(sizes.front(), text(5418));
        // The last size is 50 times the number of sizes: 10 sizes end at 500MBytes.
        EXPECT_EQ(sizes.back(), QString::number(50 * c.sizes) + u"MBytes"_s);
        EXPECT_EQ(page.control(SystemSettingsPage::kRamDisk)->isEnabled(), c.enabled);
        EXPECT_EQ(page.control(1724)->isEnabled(), c.enabled);
        EXPECT_EQ(box(SystemSettingsPage::kRamDisk)->currentText(), c.shownWhenOff);
    }
    // Switched on, the size shows; without a RAM disk it never does.
    exchange.printer.values.insert(u"IWAMEMFSSW"_s, u"ON"_s);
    // With IWAMEMFSSW ON, the stored size of 100 is shown for kind 300; kind 0 still shows
    // "Disable".
    setDevice(u"300"_s, {});
    query();
    EXPECT_EQ(box(SystemSettingsPage::kRamDisk)->currentText(), text(5420)); // "100MBytes"
    setDevice(u"0"_s, {});
    query();
    EXPECT_EQ(box(SystemSettingsPage::kRamDisk)->currentText(), text(5418));
}

TEST_F(SystemSettingsPageTest, TheLanguageListIsThePrintersOwn)
{
    // An empty LANGLIST gives the full list of nine items; a listed name with no entry is dropped,
    // so three names yield two items.
    const std::pair<QString, QStringList> cases[] = {
        {u"ENGLISH,RUSSIAN"_s, {text(5408), text(5656)}},
        {u"french, klingon,BRAZILIAN"_s, {text(5409), text(5657)}},
        {u""_s,
         {text(5408), text(5409), text(5412), text(5410), text(5411), text(5413), text(5414),
          text(5415), text(5416)}},
    };
    for (const auto &[list, expected] : cases) {
        SCOPED_TRACE(list.toStdString());
        setDevice(u"100"_s, list);
        query();
        EXPECT_EQ(items(SystemSettingsPage::kLanguage), expected);
    }
}

TEST_F(SystemSettingsPageTest, TheTimeOutsOfferOffBeforeTheirRange)
{
    const QStringList fault = items(1731);
    const QStringList job = items(1732);
    // Off comes first as "0", then the fault range starts at 3 and the job range at 5. Both end at
    // 300, and no value between 0 and the range start appears.
    ASSERT_EQ(fault.mid(0, 3), (QStringList{u"0"_s, u"3"_s, u"4"_s}));
    ASSERT_EQ(job.mid(0, 3), (QStringList{u"0"_s, u"5"_s, u"6"_s}));
    EXPECT_EQ(fault.back(), u"300"_s);
    EXPECT_EQ(job.back(), u"300"_s);
    for (const QString &missing : {u"1"_s, u"2"_s})
        EXPECT_FALSE(fault.contains(missing));
    for (const QString &missing : {u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        EXPECT_FALSE(job.contains(missing));
    // List 1729 has 30 items, and list 1730 starts at 5.
    EXPECT_EQ(items(1729).size(), 30);
    EXPECT_EQ(items(1730).front(), u"5"_s);
}

TEST_F(SystemSettingsPageTest, RamDiskChoicesAndTheirCommands)
{
    struct Case
    {
        QString kind, switchValue, size, choice;
        QString commands;
    };
    // Going from ON to OFF sends only the switch, and an ON disk given a new size sends only the
    // size. Going from OFF to a size sends both lines, even when the size chosen is the stored
    // one. Every case prompts a restart.
    const Case cases[] = {
        {u"300"_s, u"ON"_s, u"100"_s, u"OFF"_s, u"@PJL DEFAULT IWAMEMFSSW=OFF\r\n"_s},
        {u"300"_s, u"OFF"_s, u"100"_s, u"300"_s,
         u"@PJL DEFAULT IWAMEMFSSW=ON\r\n@PJL DEFAULT IWAMEMFS_SIZE=300\r\n"_s},
        {u"500"_s, u"ON"_s, u"100"_s, u"1000"_s, u"@PJL DEFAULT IWAMEMFS_SIZE=1000\r\n"_s},
        // Switched off, its size shown as "Disable": choosing the stored size switches it on.
        {u"100"_s, u"OFF"_s, u"100"_s, u"100"_s,
         u"@PJL DEFAULT IWAMEMFSSW=ON\r\n@PJL DEFAULT IWAMEMFS_SIZE=100\r\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.switchValue + u' ' + c.choice).toStdString());
        // Each case scripts the printer's state before querying, so the choice is compared against
        // these values.
        setDevice(c.kind, {});
        exchange.printer.values.insert(u"IWAMEMFSSW"_s, c.switchValue);
        exchange.printer.values.insert(u"IWAMEMFS_SIZE"_s, c.size);
        query();
        const std::size_t before = exchange.requests.size();
        choose(SystemSettingsPage::kRamDisk, c.choice);
        apply();
        // The apply must add exactly one request.
        ASSERT_EQ(exchange.requests.size(), before + 1);
        EXPECT_EQ(exchange.lastCommands(), c.commands);
        EXPECT_TRUE(exchange.restartPrompted.back());
    }
}

TEST_F(SystemSettingsPageTest, WithoutARamDiskNoRamDiskCommandIsSent)
{
    setDevice(u"0"_s, {});
    query();
    // The list is disabled; a choice made anyway (by a program) sends nothing for it.
    choose(SystemSettingsPage::kRamDisk, u"200"_s);
    // Toggling 1744 turns the factory OFF into ON, which gives the apply one command to send.
    page.control<QAbstractButton>(1744)->click(); // "Machine Ready Tone"
    apply();
    EXPECT_EQ(exchange.lastCommands(), u"@PJL DEFAULT BEEP_READY=ON\r\n"_s);
    // BEEP_READY alone needs no restart.
    EXPECT_FALSE(exchange.restartPrompted.back());
}

TEST_F(SystemSettingsPageTest, TheOptionsGateDuplexAndBannerTray)
{
    // Each row holds the options answer, whether the duplex controls 1739 and 1727 are enabled,
    // and whether the tray controls 1735 and 1723 are enabled.
    const std::tuple<QString, bool, bool> cases[] = {
        {u"TRAY2\r\nDUPLEX"_s, true, true},
        {u"TRAY2"_s, false, true},
        {u"DUPLEX"_s, true, false},
        {u""_s, false, false},
    };
    for (const auto &[options, duplex, tray2] : cases) {
        SCOPED_TRACE(options.toStdString());
        exchange.printer.values.insert(u"INFO IWAOPTIONS"_s, options);
        query();
        EXPECT_EQ(page.control(1739)->isEnabled(), duplex);
        EXPECT_EQ(page.control(1727)->isEnabled(), duplex);
        EXPECT_EQ(page.control(1735)->isEnabled(), tray2);
        EXPECT_EQ(page.control(1723)->isEnabled(), tray2);
    }
}

TEST_F(SystemSettingsPageTest, ApplySendsInTheSetOrder)
{
    query();
    // The changes are made in the reverse of the send order, to show that the page orders its
    // commands itself and not by the order of clicks.
    page.control<QAbstractButton>(1752)->click();             // IWATEXTPRINT
    choose(1737, u"NEAR2"_s);                                 // IWASPSE
    choose(1733, u"IDPRNLR"_s);                               // IWAIDPRINT
    page.control<QAbstractButton>(1742)->click();             // BEEP_NORMALLYOP
    // The index is set without emitting activated, yet the value is still sent, so apply picks it
    // up from the list's current index.
    box(1729)->setCurrentIndex(box(1729)->findText(u"12"_s)); // POWERSAVETIME
    apply();
    EXPECT_EQ(exchange.lastCommands(), u"@PJL DEFAULT POWERSAVETIME=12\r\n"
                                       "@PJL DEFAULT BEEP_NORMALLYOP=OFF\r\n"
                                       "@PJL DEFAULT IWAIDPRINT=IDPRNLR\r\n"
                                       "@PJL DEFAULT IWASPSE=NEAR2\r\n"
                                       "@PJL DEFAULT IWATEXTPRINT=ON\r\n"_s);
    // Nothing here takes a restart to work.
    EXPECT_FALSE(exchange.restartPrompted.back());
}

TEST_F(SystemSettingsPageTest, TheAutoLogAsksForARestartAndTheRestartButtonAlwaysSends)
{
    query();
    // The factory IWAAUTOLOG is OFF; the click turns it on.
    page.control<QAbstractButton>(1751)->click();
    apply();
    EXPECT_EQ(exchange.lastCommands(), u"@PJL DEFAULT IWAAUTOLOG=ON\r\n"_s);
    EXPECT_TRUE(exchange.restartPrompted.back());

    // The printer now holds ON, so after the query the checkbox matches it.
    exchange.printer.values.insert(u"IWAAUTOLOG"_s, u"ON"_s);
    query();
    const std::size_t before = exchange.requests.size();
    // A change taken back: the buttons are on, nothing differs from the printer.
    page.control<QAbstractButton>(1751)->click();
    page.control<QAbstractButton>(1751)->click();
    // The restart button sends one request with no commands and restartAfter set.
    apply(kRestartApplyButton);
    ASSERT_EQ(exchange.requests.size(), before + 1);
    EXPECT_TRUE(exchange.requests.back().restartAfter);
    EXPECT_TRUE(exchange.requests.back().commands.isEmpty());
    // Without a restart and without a change nothing goes out.
    page.control<QAbstractButton>(1751)->click();
    page.control<QAbstractButton>(1751)->click();
    // A plain apply with nothing changed sends nothing, so the request count stays the same.
    apply();
    EXPECT_EQ(exchange.requests.size(), before + 1);
}

TEST_F(SystemSettingsPageTest, CheckBoxesShowTheirWholeLabelInsideThePage)
{
    for (const int id : {1742, 1743, 1744, 1745, 1746, 1747, 1748, 1749, 1750, 1751, 1752}) {
        auto *box = page.control<QAbstractButton>(id);
        ASSERT_NE(box, nullptr) << id;
        // Each checkbox must be at least as wide as its size hint, so its label is not cut, and
        // its right edge must stay inside the page's content.
        EXPECT_GE(box->width(), box->sizeHint().width()) << id;
        EXPECT_LE(box->geometry().right(), page.content()->width()) << id;
    }
}

} // namespace
} // namespace vn
