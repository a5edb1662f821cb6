// The printer selection dialog and the usability test against a real status monitor and
// simulated printers.

#include "platform/NamedObjects.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/app/PrinterSelectionDialog.h"
#include "toolbox/app/PrinterUsability.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/AccessibilityWalk.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vn::test {
namespace {

// Records the message boxes shown and answers them with OK.
class MessageBoxRecorder
{
public:
    // Installs a hook so no message box blocks the test: each request's text is appended to texts
    // and answered with OK.
    MessageBoxRecorder()
    {
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            texts << request.text;
            return MessageAnswer::Ok;
        });
    }
    // The hook captures this, so it is cleared here; otherwise a box shown after the recorder is
    // gone would write into freed memory.
    ~MessageBoxRecorder() { setMessageBoxHook({}); }
    QStringList texts;
};

// Expected both when no queue of the requested model exists and when the only queue of it is
// unusable.
const QString kNoPrinters = QStringLiteral("Supported printers are not installed in the system.");

// Reads the six CurrentStatus words and returns the one at index, which must be 0 to 5. A failing
// call, or a reply whose size is not 24 bytes (six 4-byte words), gives 0, so a caller testing
// bits sees none set.
std::uint32_t statusWord(StatusManagerLink &link, int index)
{
    std::uint32_t words[6] = {};
    std::uint32_t got = 0;
    if (link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), words, sizeof words, &got) != 0)
        return 0;
    return got == sizeof words ? words[index] : 0;
}

// Raises status1 0x400 ("not supported") on the printer and waits until the monitor shows it.
bool markUnsupported(ToolBoxWorld &world, int index)
{
    // Returns false if the simulated printer refuses the control command, if the queue cannot be
    // opened on the monitor, or if the bit does not show within 20 s.
    if (!world.printer(index).control(QStringLiteral("raise status1:0x400")))
        return false;
    StatusManagerLink link;
    if (link.Open(world.queueName(index)) != 0)
        return false;
    // Word 1 of CurrentStatus carries status1, where the raised 0x400 bit is expected to appear.
    return waitUntil([&] { return (statusWord(link, 1) & 0x400) != 0; }, 20s);
}

TEST(PrinterUsabilityE2eTest, APolledPrinterIsUsableAndAnUnsupportedOneIsNot)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    // A freshly started world has been polled by the monitor, so its one queue counts as usable
    // before anything is raised.
    EXPECT_TRUE(IsPrinterUsable(world.queueName()));

    ASSERT_TRUE(markUnsupported(world, 0));
    EXPECT_FALSE(IsPrinterUsable(world.queueName()));
}

TEST(PrinterUsabilityE2eTest, APrinterTheMonitorNeverReachedIsNotUsable)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    // A queue of the range on a port where no printer answers: the monitor never gets complete
    // data, and the fresh poll the test asks for does not change that.
    PortInfo port;
    port.portName = QStringLiteral("IP_nowhere");
    port.monitorName = kStandardTcpIpMonitor.toString();
    port.address = QStringLiteral("127.0.0.1");
    // Port 1 on the loopback address, where no simulated printer listens.
    port.deviceUri = QStringLiteral("socket://127.0.0.1:1");
    ASSERT_TRUE(world.addPort(port, &error)) << error.toStdString();
    ASSERT_TRUE(world.addQueue(QStringLiteral("Nobody Home"), world.setup().driverName,
                               port.portName, PrinterAttribute::Local, &error))
        << error.toStdString();
    // The queue exists and belongs to the range, yet it is judged not usable because the monitor
    // holds no complete data for it.
    EXPECT_FALSE(IsPrinterUsable(QStringLiteral("Nobody Home")));
    // A name the monitor does not know at all.
    EXPECT_FALSE(IsPrinterUsable(QStringLiteral("No Such Queue")));
}

TEST(StatusRefreshE2eTest, RefreshesOnlyWhenThePollingMutexIsFree)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    StatusManagerLink link;
    ASSERT_EQ(link.Open(world.queueName()), 0);

    // Starts at 99 so the check below proves the call writes 0 on success rather than leaving the
    // value untouched.
    int refusal = 99;
    EXPECT_EQ(
        RefreshStatusItems(
            link, {QStringLiteral("CurrentStatus"), QStringLiteral("PrinterDisplay")}, &refusal),
        StatusRefreshResult::Refreshed);
    EXPECT_EQ(refusal, 0);

    // Someone polls: the request is not even made. The holder is another handle, as the
    // monitor's would be.
    NamedMutex polling;
    ASSERT_TRUE(polling.create(QString::fromUtf16(kPollingMutexName)));
    // Zero timeout: the mutex must be free right now; if the monitor held it, the assertion fails
    // instead of the test waiting.
    ASSERT_EQ(polling.tryLock(Milliseconds::zero()), WaitResult::Signaled);
    // With the mutex held elsewhere, the call returns MonitorPolling without sending the request.
    EXPECT_EQ(RefreshStatusItem(link, QStringLiteral("PrinterExtStatus")),
              StatusRefreshResult::MonitorPolling);
    polling.unlock();
    // Once the mutex is released, the same item refreshes again on the same link.
    EXPECT_EQ(RefreshStatusItem(link, QStringLiteral("PrinterExtStatus")),
              StatusRefreshResult::Refreshed);
}

TEST(StatusRefreshE2eTest, ARefusedRequestReleasesTheWaitAtOnce)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    // A relay session holds the printer's channel: the monitor refuses refreshes meanwhile.
    StatusManagerLink session;
    ASSERT_EQ(session.Open(world.queueName()), 0);
    // A second link opens the session, so the refresh below comes from a different handle than the
    // session holder.
    ASSERT_EQ(session.SetPrinterStatusDirectW(QStringLiteral("ToolBoxUstatusStart_Send"),
                                              StatusManagerLink::kSessionFlag, 4),
              0);
    StatusManagerLink link;
    ASSERT_EQ(link.Open(world.queueName()), 0);
    int refusal = 0;
    // The result is still Refreshed. The refusal shows only through the non-zero out value, and
    // the call returns at once instead of waiting for the session to end.
    EXPECT_EQ(RefreshStatusItem(link, QStringLiteral("CurrentStatus"), &refusal),
              StatusRefreshResult::Refreshed);
    EXPECT_NE(refusal, 0);
    // Ends the session opened above; zero means the monitor accepted the end.
    EXPECT_EQ(session.SetPrinterStatusDirectW(QStringLiteral("ToolBoxUstatusEnd"),
                                              StatusManagerLink::kSessionFlag, 4),
              0);
}

TEST(PrinterSelectionE2eTest, ListsQueuesOfTheModelIgnoringCaseWithTheirAddresses)
{
    ToolBoxWorld world;
    QString error;
    PrinterSetup first;
    first.queueName = QStringLiteral("b second office");
    first.model = QStringLiteral("c210"); // the entry's spelling differs from the request
    ASSERT_TRUE(world.start(&error, first)) << error.toStdString();
    PrinterSetup second;
    second.queueName = QStringLiteral("A First Office");
    // Same model as the first queue through a different driver name, so both must be listed.
    second.driverName = QStringLiteral("Varnel C210 Color Laser PS");
    second.model = QStringLiteral("C210");
    ASSERT_GE(world.addPrinter(second, &error), 0) << error.toStdString();
    // A queue of another model, which the C210 dialog must leave out.
    PrinterSetup otherModel;
    otherModel.queueName = QStringLiteral("Another Model");
    otherModel.driverName = QStringLiteral("Varnel C300 Color Laser PCL6");
    otherModel.model = QStringLiteral("C300");
    ASSERT_GE(world.addPrinter(otherModel, &error), 0) << error.toStdString();
    // Waits until the monitor knows the second queue, so its usability is judged on polled status
    // and not on missing data.
    ASSERT_TRUE(world.waitForMonitor(second.queueName));

    MessageBoxRecorder boxes;
    PrinterSelectionDialog dialog(QStringLiteral("C210"));
    ASSERT_TRUE(dialog.prepare());
    // Rows were found, so no warning box is expected during prepare.
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select Printer"));
    const auto rows = dialog.rows();
    // Only the two C210 queues. The first matches although its model is spelled c210, so the model
    // comparison ignores case.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].printerName, second.queueName); // sorted without regard to case
    EXPECT_EQ(rows[1].printerName, first.queueName);
    EXPECT_EQ(rows[0].connectedTo, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(rows[0].usable);
    EXPECT_TRUE(rows[1].usable);
    ASSERT_NE(dialog.list(), nullptr);
    EXPECT_EQ(dialog.list()->headerItem()->text(0), QStringLiteral("Printer Name"));
    EXPECT_EQ(dialog.list()->headerItem()->text(1), QStringLiteral("Connected To"));
    // A screen reader hears a name for the list, its column headers and the buttons.
    dialog.show();
    // Lists the objects under the shown dialog that give a screen reader no name; the list must be
    // empty.
    const QStringList unnamed = unnamedAccessibleObjects(&dialog);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString();
    // The first row is selected: OK takes it.
    EXPECT_TRUE(dialog.takeSelection());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenPrinter(), second.queueName);
    EXPECT_TRUE(dialog.chosenUsable());
}

TEST(PrinterSelectionE2eTest, RowsThatCannotBeChosenKeepTheDialogOpen)
{
    ToolBoxWorld world;
    QString error;
    PrinterSetup unresolved;
    unresolved.queueName = QStringLiteral("Behind A Lost Name");
    // A host name that cannot resolve, so this queue's row has no address and is not usable.
    unresolved.portAddress = QStringLiteral("printer.nonexistent.invalid");
    ASSERT_TRUE(world.start(&error, unresolved)) << error.toStdString();
    PrinterSetup unsupported;
    unsupported.queueName = QStringLiteral("Not Supported");
    ASSERT_GE(world.addPrinter(unsupported, &error), 0) << error.toStdString();
    PrinterSetup good;
    good.queueName = QStringLiteral("Works Fine");
    ASSERT_GE(world.addPrinter(good, &error), 0) << error.toStdString();
    ASSERT_TRUE(world.waitForMonitor(good.queueName));
    ASSERT_TRUE(world.waitForMonitor(unsupported.queueName));
    // Index 1 is the second printer added, Not Supported; its queue was first checked to be known
    // to the monitor.
    ASSERT_TRUE(markUnsupported(world, 1));

    MessageBoxRecorder boxes;
    PrinterSelectionDialog dialog(QStringLiteral("C210"));
    ASSERT_TRUE(dialog.prepare());
    const auto rows = dialog.rows();
    // Rows come sorted by name: Behind A Lost Name, Not Supported, Works Fine.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].printerName, unresolved.queueName);
    EXPECT_EQ(rows[0].connectedTo, QString()); // the host name has no numeric address
    EXPECT_FALSE(rows[0].usable);
    EXPECT_EQ(rows[1].printerName, unsupported.queueName);
    EXPECT_FALSE(rows[1].usable);
    EXPECT_EQ(rows[2].printerName, good.queueName);
    EXPECT_TRUE(rows[2].usable);

    dialog.show();
    // For each unusable row, takeSelection still returns true, but the dialog stays visible and
    // chosenUsable stays false.
    for (int row : {0, 1}) {
        dialog.list()->setCurrentItem(dialog.list()->topLevelItem(row));
        EXPECT_TRUE(dialog.takeSelection());
        EXPECT_TRUE(dialog.isVisible()) << "row " << row;
        EXPECT_FALSE(dialog.chosenUsable());
    }
    // Message 1624 takes the selected row as OK does.
    dialog.list()->setCurrentItem(dialog.list()->topLevelItem(2));
    // The message acts on the current row, here the usable third one, returns 1, and closes the
    // dialog.
    EXPECT_EQ(sendMessage(dialog.handle(), WM_TB_SELECT_PRINTER), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.chosenPrinter(), good.queueName);
    // Choosing unusable rows shows no warning box either.
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(PrinterSelectionE2eTest, ASingleUnusableQueueEndsWithTheWarning)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();
    ASSERT_TRUE(markUnsupported(world, 0));

    MessageBoxRecorder boxes;
    PrinterSelectionDialog dialog(QStringLiteral("C210"));
    // With one queue of the model and it unusable, exec returns Rejected without showing the list,
    // still records that queue as chosen, and shows the warning once.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.chosenPrinter(), world.queueName());
    EXPECT_FALSE(dialog.chosenUsable());
    EXPECT_EQ(boxes.texts, QStringList{kNoPrinters});
}

TEST(PrinterSelectionE2eTest, ASingleUsableQueueIsChosenWithoutShowingTheDialog)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();

    MessageBoxRecorder boxes;
    PrinterSelectionDialog dialog(QStringLiteral("C210"));
    // With one usable queue, exec also returns Rejected, yet the queue is chosen as usable and no
    // box appears: the caller reads chosenPrinter rather than the dialog result.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.chosenPrinter(), world.queueName());
    EXPECT_TRUE(dialog.chosenUsable());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST(PrinterSelectionE2eTest, NoQueueOfTheModelShowsTheWarning)
{
    ToolBoxWorld world;
    QString error;
    ASSERT_TRUE(world.start(&error)) << error.toStdString();

    MessageBoxRecorder boxes;
    PrinterSelectionDialog dialog(QStringLiteral("C999"));
    // No queue has model C999, so nothing is chosen and the warning is shown once.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.chosenPrinter().isEmpty());
    EXPECT_EQ(boxes.texts, QStringList{kNoPrinters});
}

} // namespace
} // namespace vn::test
