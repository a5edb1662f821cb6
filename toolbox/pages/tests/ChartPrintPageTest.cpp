/*
 * Tests the chart print page with no printer attached. Each fixture points the local-machine
 * registry hive at a file in a temporary directory, sets the driver name and writes that driver's
 * CHARTPATH value as the temporary charts folder. It then builds the page over a fresh
 * PrinterContext. A message-box hook records every box's text, and a ScriptedPageExchange attached
 * to the page collects each request the page would send. Tests drop chart files into the folder,
 * click a button and check either the one recorded request or the one recorded message.
 */
#include "toolbox/pages/diag/ChartPrintPage.h"

#include "platform/Registry.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

const QString kDriver = u"Varnel C210 Color Laser PCL6"_s;

class ChartPrintPageTest : public ::testing::Test
{
protected:
    // The hive file, driver name, message hook, charts folder and CHARTPATH value are all in place
    // before CreatePage runs.
    void SetUp() override
    {
        pagetest::application();
        ASSERT_TRUE(m_dir.isValid());
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                      m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
        // The driver name is set through a static call, so the previous one is kept for TearDown
        // to put back.
        m_previousDriver = LanguageResources::driverName();
        LanguageResources::setDriverName(kDriver);
        // Answering Ok at once means any box the page raises is recorded and never waits for a
        // user.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages.push_back(request.text);
            return MessageAnswer::Ok;
        });
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"charts"_s));
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                        u"SOFTWARE\\Varnel\\Status Monitor\\Printers\\"_s + kDriver,
                                        QString(), key)
                        .ok());
        // The value is the folder with a trailing '/', so the page gets a prefix it can append a
        // file name to.
        ASSERT_TRUE(key.writeString(u"CHARTPATH"_s, chartFolder() + u'/').ok());
        ASSERT_TRUE(page.CreatePage());
    }

    // Undoes SetUp in reverse and detaches the hive file (empty path) before m_dir is destroyed
    // with its contents.
    void TearDown() override
    {
        setMessageBoxHook({});
        LanguageResources::setDriverName(m_previousDriver);
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
    }

    QString chartFolder() const { return m_dir.filePath(u"charts"_s); }
    // Only the file's existence matters to these tests; its few bytes are never checked.
    void install(const QString &name)
    {
        QFile file(QDir(chartFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("chart");
    }

    QTemporaryDir m_dir;
    QString m_previousDriver;
    std::vector<QString> messages;
    // Members initialise in declaration order, so the QApplication exists before the page builds
    // any widget.
    QApplication &app = pagetest::application();
    PrinterContext context;
    ChartPrintPage page{context};
    // Declared after page, so it is built from a finished page and destroyed before it.
    pagetest::ScriptedPageExchange exchange{page};
};

TEST_F(ChartPrintPageTest, EachButtonPrintsItsChartWhenBothFilesAreInstalled)
{
    struct Case
    {
        int button;
        unsigned label;
        QString prefix;
        unsigned name;
    };
    // Each row holds a button id, the resource id of its label, the chart file prefix and the
    // resource id of the chart name the page passes along.
    const Case cases[] = {
        {4000, 5166, u"CONF"_s, 5172},  {4001, 5167, u"GHOST"_s, 5173},
        {4002, 5168, u"COLOR"_s, 5174}, {4003, 5169, u"MQ"_s, 5175},
        {4004, 5170, u"ALIGN"_s, 5176}, {4005, 5171, u"PHD"_s, 5177},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        // Every case installs both paper variants; files from earlier cases stay in the folder.
        install(c.prefix + u"_A4.PRN"_s);
        install(c.prefix + u"_LT.PRN"_s);
        auto *button = page.control<QAbstractButton>(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), text(c.label));
        // The request list grows across cases, so the count before the click shows that one click
        // adds exactly one request.
        const std::size_t before = exchange.requests.size();
        button->click();
        ASSERT_EQ(exchange.requests.size(), before + 1);
        const PjlRequest &sent = exchange.requests.back();
        EXPECT_EQ(sent.mode, ExchangeMode::Data);
        EXPECT_EQ(sent.statusGroup, 0);
        EXPECT_EQ(sent.option, ExchangeOption::PrintFileByPaper);
        EXPECT_FALSE(sent.restartAfter);
        // commands carries a pattern, not a file: "%s" takes the place of the paper suffix, e.g.
        // CONF gives <charts>/CONF_%s.PRN, and PrintFileByPaper tells the exchange to pick the
        // paper.
        EXPECT_EQ(sent.commands, QDir(chartFolder()).filePath(c.prefix + u"_%s.PRN"_s));
        EXPECT_EQ(sent.extra, text(c.name));
    }
    // Pins the resource text behind id 5172 so the table above cannot drift from it silently.
    EXPECT_EQ(text(5172), u"Pitch Configuration Chart"_s);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChartPrintPageTest, AMissingFileOfEitherPaperShowsCannotFindFileAndSendsNothing)
{
    struct Case
    {
        const char *name;
        QStringList installed;
    };
    const Case cases[] = {
        {"onlyA4", {u"CONF_A4.PRN"_s}},
        {"onlyLetter", {u"CONF_LT.PRN"_s}},
        {"neither", {}},
    };
    // The folder is emptied first so that a file installed by an earlier case cannot make the
    // check pass.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &old : QDir(chartFolder()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(QDir(chartFolder()).filePath(old)));
        for (const QString &file : c.installed)
            install(file);
        messages.clear();
        // Button 4000 is the CONF chart in the first test's table.
        page.control<QAbstractButton>(4000)->click();
        EXPECT_TRUE(exchange.requests.empty());
        ASSERT_EQ(messages.size(), 1u);          // one message, not one per missing file
        EXPECT_EQ(messages.front(), text(5658)); // "Cannot find file."
    }
}

} // namespace
} // namespace vn
