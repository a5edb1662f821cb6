// The main window against a real status monitor and simulated printer: the status line it
// shows, a second start for its printer, and the requests of other Tool Box processes.

#include "resources/LanguageResources.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/SingleInstance.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace vn::test {
namespace {

void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pumpFor(20);
    }
    return true;
}

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

class MainWindowE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolBoxApplication();
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages << request.text;
            return MessageAnswer::Ok;
        });
        QString error;
        ASSERT_TRUE(world.start(&error)) << error.toStdString();
    }
    void TearDown() override { setMessageBoxHook({}); }

    ToolBoxWorld world;
    QStringList messages;
};

TEST_F(MainWindowE2eTest, ShowsThePrinterStatusOnceOpened)
{
    auto window = openToolBoxDialog(world, world.queueName());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isInitialized()) << messages.join(u'|').toStdString();
    EXPECT_EQ(window->pageList()->statusLineText(), text(5489));
    EXPECT_TRUE(window->windowTitle().startsWith(world.queueName() + QStringLiteral(" - ")));
    // A printer behind a standard TCP/IP port: its maintenance tab offers the print server.
    ASSERT_TRUE(window->requestTab(1));
    EXPECT_TRUE(window->pageList()->entryTexts().contains(text(5008)));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(MainWindowE2eTest, StatusLineFollowsThePrinterAndARemovedQueueClosesTheWindow)
{
    auto window = openToolBoxDialog(world, world.queueName());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isInitialized());
    ASSERT_TRUE(world.printer().control(QStringLiteral("cover open front")));
    EXPECT_TRUE(
        pumpUntil([&] { return window->pageList()->statusLineText() == text(5511); }, 30000))
        << window->pageList()->statusLineText().toStdString();
    ASSERT_TRUE(world.printer().control(QStringLiteral("cover close")));
    EXPECT_TRUE(
        pumpUntil([&] { return window->pageList()->statusLineText() == text(5489); }, 30000))
        << window->pageList()->statusLineText().toStdString();

    // The queue is deleted: the window closes without a question.
    ASSERT_TRUE(world.removeQueue(world.queueName()));
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }, 30000));
    EXPECT_EQ(window->context().closing, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(MainWindowE2eTest, NoStatusManagerForTheQueueTellsAndCloses)
{
    ToolBoxStartInfo info = world.startInfo(world.queueName()).value();
    info.printerName = QStringLiteral("No Such Queue");
    ToolBoxDialog window(info);
    EXPECT_FALSE(window.isInitialized());
    EXPECT_EQ(window.exec(), int(QDialog::Rejected));
    EXPECT_EQ(messages, QStringList{text(5561)});
}

TEST_F(MainWindowE2eTest, SecondStartWithAModelSwitchesTheRunningWindow)
{
    // This process serves the printer: it holds the instance mutex and shows the window.
    SingleInstance instance;
    ASSERT_TRUE(instance.check(world.queueName()));
    auto window = openToolBoxDialog(world, world.queueName());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isInitialized());
    ASSERT_EQ(window->currentTab(), 0);

    QProcess *second = world.startToolBox(
        {QStringLiteral("/G:C210"), QStringLiteral("/T:2"), QStringLiteral("/D:130")});
    ASSERT_NE(second, nullptr);
    // Our window must answer while the second instance asks it.
    ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }, 60000))
        << second->readAllStandardError().toStdString();
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(pumpUntil([&] { return window->pageList()->currentPageId() == 130; }, 5000));
    EXPECT_EQ(window->currentTab(), 2);
    EXPECT_EQ(window->pageList()->titleText(), text(5019));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowE2eTest, RunningToolBoxAnswersForItsPrinterAndClosesWhenItIsGone)
{
    // On a page that does not read the printer, so that no exchange is under way.
    QProcess *program = world.startToolBox(
        {QStringLiteral("/G:C210"), QStringLiteral("/T:2"), QStringLiteral("/D:128")});
    ASSERT_NE(program, nullptr);
    WindowHandle found;
    ASSERT_TRUE(pumpUntil(
        [&] {
            found = findInstanceWindow(world.queueName().toUpper());
            return !found.isNull() || program->state() == QProcess::NotRunning;
        },
        60000))
        << program->readAllStandardError().toStdString();
    ASSERT_FALSE(found.isNull()) << program->readAllStandardError().toStdString();
    EXPECT_TRUE(findInstanceWindow(QStringLiteral("Another Printer")).isNull());

    // The queue is gone: the program ends without asking.
    sendMessage(found, WM_TB_PRINTER_GONE);
    ASSERT_TRUE(pumpUntil([&] { return program->state() == QProcess::NotRunning; }, 30000))
        << program->readAllStandardError().toStdString();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

} // namespace
} // namespace vn::test
