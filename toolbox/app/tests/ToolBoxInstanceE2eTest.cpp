// The vntoolbox program against a real status monitor and simulated printers: one Tool Box per
// printer, a second start handing its request to the first, two printers side by side, and the
// sibling queue's bidirectional support given back when the program ends.

#include "platform/NamedObjects.h"
#include "platform/gui/WindowForeground.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/SingleInstance.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"

#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace vn::test {
namespace {

constexpr std::uint32_t kBidi = PrinterAttribute::EnableBidi;
constexpr std::uint32_t kLocal = PrinterAttribute::Local;

// Waits until a Tool Box process serves `printer` (its main window answers for it).
WindowHandle waitForInstance(const QString &printer)
{
    WindowHandle window;
    waitUntil(
        [&] {
            window = findInstanceWindow(printer);
            return !window.isNull();
        },
        30s);
    return window;
}

TEST(ToolBoxInstanceE2eTest, ASecondStartHandsTheTabAndFunctionToTheFirst)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    gui::installForegroundHandler();

    // The first Tool Box runs in this process: it holds the printer's mutex, its main window
    // is published.
    SingleInstance first;
    ASSERT_TRUE(first.check(world.queueName()));
    auto window = openToolBoxDialog(world, world.queueName());
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isInitialized());
    ASSERT_TRUE(waitUntil([&] { return window->pageList() && window->currentTab() == 0; }, 20s));

    // A plain second start only brings it forward.
    QProcess *plain = world.startToolBox({QStringLiteral("/P:") + world.queueName()});
    ASSERT_TRUE(waitUntil([&] { return plain->state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(plain->exitCode(), 0);
    EXPECT_EQ(window->currentTab(), 0);

    // With "/G:" it passes its command line on: the third tab, function 130.
    QProcess *second = world.startToolBox(
        {QStringLiteral("/G:C210"), QStringLiteral("/T:2"), QStringLiteral("/D:130")});
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil(
        [&] { return window->currentTab() == 2 && window->pageList()->currentPageId() == 130; },
        20s))
        << "tab " << window->currentTab() << " page " << window->pageList()->currentPageId();

    // A function that is not on the tab asked for: the tab's first function.
    QProcess *third = world.startToolBox(
        {QStringLiteral("/G:C210"), QStringLiteral("/T:1"), QStringLiteral("/D:130")});
    ASSERT_TRUE(waitUntil([&] { return third->state() == QProcess::NotRunning; }, 30s));
    EXPECT_TRUE(waitUntil(
        [&] { return window->currentTab() == 1 && window->pageList()->currentPageId() == 107; },
        20s))
        << "tab " << window->currentTab() << " page " << window->pageList()->currentPageId();
    window->closeForGonePrinter();
}

TEST(ToolBoxInstanceE2eTest, TwoPrintersAreServedSideBySide)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    PrinterSetup second;
    second.queueName = QStringLiteral("Varnel C210 Upstairs");
    ASSERT_GE(world.addPrinter(second, &error), 0) << error.toStdString();
    ASSERT_TRUE(world.waitForMonitor(second.queueName));

    QProcess *a = world.startToolBox({QStringLiteral("/P:") + world.queueName()});
    QProcess *b = world.startToolBox({QStringLiteral("/P:") + second.queueName});
    const WindowHandle windowA = waitForInstance(world.queueName());
    const WindowHandle windowB = waitForInstance(second.queueName);
    ASSERT_FALSE(windowA.isNull());
    ASSERT_FALSE(windowB.isNull());
    EXPECT_EQ(windowA.processId(), a->processId());
    EXPECT_EQ(windowB.processId(), b->processId());
    EXPECT_EQ(a->state(), QProcess::Running);
    EXPECT_EQ(b->state(), QProcess::Running);

    // Each holds its own printer's mutex.
    for (const QString &printer : {world.queueName(), second.queueName}) {
        NamedMutex probe;
        bool existed = false;
        ASSERT_TRUE(probe.create(SingleInstance::mutexName(printer), &existed));
        EXPECT_TRUE(existed) << printer.toStdString();
    }
    a->kill();
    b->kill();
}

// The tour closes the main window itself when it has visited every page: a normal end.
TEST(ToolBoxInstanceE2eTest, TheSiblingGetsItsSupportBackWhenTheToolBoxEnds)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    const QString sibling = QStringLiteral("Varnel C210 Test PS");
    ASSERT_TRUE(world.addQueue(sibling, QStringLiteral("Generic PostScript"), world.portName(),
                               kLocal | kBidi, &error))
        << error.toStdString();

    const QString tour = QDir(world.root()).filePath(QStringLiteral("tour"));
    QProcess *toolBox = world.startToolBox(
        {QStringLiteral("/P:") + world.queueName(), QStringLiteral("--tour"), tour});
    const WindowHandle window = waitForInstance(world.queueName());
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(world.queueAttributes(sibling), kLocal);
    EXPECT_EQ(world.queueAttributes(world.queueName()), kLocal | kBidi);

    ASSERT_TRUE(toolBox->waitForFinished(240000));
    EXPECT_EQ(toolBox->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(toolBox->exitCode(), 0);
    EXPECT_EQ(world.queueAttributes(sibling), kLocal | kBidi);

    // The printer is free for the next Tool Box.
    SingleInstance next;
    EXPECT_TRUE(next.check(world.queueName()));
}

TEST(ToolBoxInstanceE2eTest, ASignalClosesTheToolBoxAndTheSiblingGetsItsSupportBack)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    const QString sibling = QStringLiteral("Varnel C210 Test PS");
    ASSERT_TRUE(world.addQueue(sibling, QStringLiteral("Generic PostScript"), world.portName(),
                               kLocal | kBidi, &error))
        << error.toStdString();

    QProcess *toolBox = world.startToolBox({QStringLiteral("/P:") + world.queueName()});
    ASSERT_FALSE(waitForInstance(world.queueName()).isNull());
    EXPECT_EQ(world.queueAttributes(sibling), kLocal);
    // At once, while the first page may still be reading the printer: the exchange is asked to
    // stop and the window closes after it.
    toolBox->terminate();
    ASSERT_TRUE(toolBox->waitForFinished(60000));
    EXPECT_EQ(toolBox->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(toolBox->exitCode(), 0);
    EXPECT_EQ(world.queueAttributes(sibling), kLocal | kBidi);
}

} // namespace
} // namespace vn::test
