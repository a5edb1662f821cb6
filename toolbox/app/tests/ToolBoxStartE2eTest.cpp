// Start-up with "/G:" against a real status monitor and simulated printers: the printer chosen
// (by the dialog or at once), the tab and function handed on, the sibling queue's support, and
// the program's own ending on command lines it cannot use.

#include "srmlink/StatusManagerLink.h"
#include "toolbox/app/PrinterSelectionDialog.h"
#include "toolbox/app/ToolBoxApp.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <gtest/gtest.h>

namespace vn::test {
namespace {

// Queue attribute bits. A sibling created with both bits but seen with only kLocal while the
// window runs shows its bidirectional support was taken for the run.
constexpr std::uint32_t kBidi = PrinterAttribute::EnableBidi;
constexpr std::uint32_t kLocal = PrinterAttribute::Local;

// Each test gets a fresh ToolBoxWorld. Message boxes are hooked so their texts are collected
// instead of shown.
class ToolBoxStartE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every message box is answered Ok and its text recorded, so tests can check which
        // warnings appeared without a user.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages << request.text;
            return MessageAnswer::Ok;
        });
    }
    // Clearing the hook keeps later code from writing into this fixture's `messages` after the
    // fixture is gone.
    void TearDown() override { setMessageBoxHook({}); }

    // Runs the application; the main window records what it got and how the sibling queue
    // looked meanwhile.
    int run(const QString &commandLine)
    {
        // ToolBoxApp runs inside the test process. The runner takes the place of the main window,
        // so the test gets the start info at the moment the window would open.
        ToolBoxApp app(commandLine);
        app.setMainWindowRunner([this](const ToolBoxStartInfo &info) {
            shown = info;
            // The sibling is read only when a test named one. value_or(0) records 0 when its
            // attributes cannot be read.
            if (!sibling.isEmpty())
                siblingWhileRunning = world.queueAttributes(sibling).value_or(0);
        });
        return app.run();
    }

    // Acts on the selection dialog once it runs modally.
    void whenTheDialogShows(std::function<void(PrinterSelectionDialog &)> act)
    {
        // The dialog's exec blocks inside run, so a timer set up beforehand polls every 20 ms from
        // within the modal loop until the dialog is the active modal widget.
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            auto *dialog =
                dynamic_cast<PrinterSelectionDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before `act` so `act` runs only once. deleteLater defers deleting the timer
            // until control is back in the event loop, out of its own timeout slot.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        });
        timer->start();
    }

    ToolBoxWorld world;
    QStringList messages;
    // Stays empty when the run never reached the main window, for example after a cancel or a
    // warning.
    std::optional<ToolBoxStartInfo> shown;
    QString sibling;
    std::uint32_t siblingWhileRunning = 0;
};

TEST_F(ToolBoxStartE2eTest, ASingleQueueOfTheModelIsServedWithTheTabAndFunctionAsked)
{
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    sibling = QStringLiteral("Varnel C210 Test PS");
    ASSERT_TRUE(world.addQueue(sibling, QStringLiteral("Generic PostScript"), world.portName(),
                               kLocal | kBidi, &error))
        << error.toStdString();

    // Lower-case switches: the model, tab and function are accepted in any letter case. With a
    // single queue of the model, no selection dialog appears.
    EXPECT_EQ(run(QStringLiteral("/g:c210 /t:2 /d:130")), ToolBoxApp::Done);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->printerName, world.queueName());
    EXPECT_EQ(shown->portAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(shown->portKind, PortKind::TcpIp);
    EXPECT_EQ(shown->firstTab, 2);
    EXPECT_EQ(shown->firstFunction, 130);
    EXPECT_EQ(siblingWhileRunning, kLocal);
    // Read after run returns: the sibling has both bits back.
    EXPECT_EQ(world.queueAttributes(sibling), kLocal | kBidi);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ToolBoxStartE2eTest, ASingleUnusableQueueEndsAfterTheWarning)
{
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    // Raises a status bit on the simulated printer. The loop below then waits until the monitor
    // reports that bit in word 1, so the app sees the queue's state when it starts.
    ASSERT_TRUE(world.printer().control(QStringLiteral("raise status1:0x400")));
    StatusManagerLink link;
    ASSERT_EQ(link.Open(world.queueName()), 0);
    ASSERT_TRUE(waitUntil(
        [&] {
            // Six words; `sizeof words` passes their size in bytes.
            std::uint32_t words[6] = {};
            std::uint32_t got = 0;
            return link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), words, sizeof words,
                                          &got) == 0 &&
                   (words[1] & 0x400) != 0;
        },
        20s));

    EXPECT_EQ(run(QStringLiteral("/G:C210")), ToolBoxApp::Done);
    EXPECT_FALSE(shown);
    // Exactly one message, and the main window was never reached.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Supported printers are not installed in the system.")});
}

TEST_F(ToolBoxStartE2eTest, TheUserChoosesAmongSeveralQueues)
{
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    PrinterSetup second;
    second.queueName = QStringLiteral("Varnel C210 Upstairs");
    ASSERT_GE(world.addPrinter(second, &error), 0) << error.toStdString();
    ASSERT_TRUE(world.waitForMonitor(second.queueName));

    whenTheDialogShows([](PrinterSelectionDialog &dialog) {
        // Selects the second row (index 1) and clicks ctl1. As the checks below show, this serves
        // the second queue.
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(1));
        dialog.findChild<QPushButton *>(QStringLiteral("ctl1"))->click();
    });
    EXPECT_EQ(run(QStringLiteral("/G:C210 /D:116")), ToolBoxApp::Done);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->printerName, second.queueName);
    // -1 is what the start info holds when no /T: was given.
    EXPECT_EQ(shown->firstTab, -1);
    EXPECT_EQ(shown->firstFunction, 116);
}

TEST_F(ToolBoxStartE2eTest, CancellingTheChoiceEndsQuietly)
{
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    PrinterSetup second;
    second.queueName = QStringLiteral("Varnel C210 Upstairs");
    ASSERT_GE(world.addPrinter(second, &error), 0) << error.toStdString();
    ASSERT_TRUE(world.waitForMonitor(second.queueName));

    whenTheDialogShows([](PrinterSelectionDialog &dialog) {
        // ctl2 ends the run with no window and no message, as the checks below show.
        dialog.findChild<QPushButton *>(QStringLiteral("ctl2"))->click();
    });
    EXPECT_EQ(run(QStringLiteral("/G:C210")), ToolBoxApp::Done);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ToolBoxStartE2eTest, TheProgramEndsAtOnceOnACommandLineWithoutASwitch)
{
    QString error;
    ASSERT_TRUE(world.setUp(&error)) << error.toStdString();
    // Three command lines with neither /P: nor /G:: empty, a bare word, and /T: and /D: alone.
    // Each must exit normally with NoCommand.
    for (const QStringList &arguments :
         {QStringList{}, QStringList{QStringLiteral("Office")},
          QStringList{QStringLiteral("/T:2"), QStringLiteral("/D:130")}}) {
        QProcess *process = world.startToolBox(arguments);
        ASSERT_TRUE(process->waitForFinished(20000)) << arguments.join(u' ').toStdString();
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), ToolBoxApp::NoCommand);
    }
}

} // namespace
} // namespace vn::test
