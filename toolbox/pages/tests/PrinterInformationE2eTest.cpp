// The Printer Information page against a simulated printer, a real status monitor and the main
// window as start-up builds it.

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/pages/settings/PrinterInformationPage.h"
#include "resources/LanguageResources.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QTest>

#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace vn {
namespace {

using namespace std::chrono_literals;

// A long limit, because these waits cover dialog start-up and a full query to the simulated
// printer.
constexpr int kWaitMs = 90000;

// The simulated printer's state. The expected rows in StartUpShowsThePrintersIdentity come from
// these values: MONO becomes a label text, and 512, 600, 20 and 24 gain their unit texts.
const QByteArray kScenario = R"({
  "device": {"serviceTag": "7XK2Q4J", "serialNumber": "VN2104C00381", "printerType": "MONO",
             "assetNumber": "ASSET-42", "memoryMB": 512, "processorMHz": 600,
             "firmwareVersion": "201.10", "nicVersion": "5.12", "mcuVersion": "1.04",
             "colorSpeed": "20", "monoSpeed": "24"},
  "options": ["TRAY2", "DUPLEX"]
})";

// Reads the label text by resource id, so the tests compare against the same strings the page
// shows instead of fixed text.
QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

class PrinterInformationE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::toolBoxApplication();
        registerToolPages();
        // Every box is recorded instead of shown and is answered at once, No for yes/no questions
        // and Ok otherwise, so no test blocks on a dialog. The lock guards m_boxes, which boxes()
        // also reads.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(request.text);
            return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        });
        QString error;
        test::PrinterSetup printer;
        printer.scenario = kScenario;
        // A printer that fails to start stops the test and prints the error text.
        ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
    }

    void TearDown() override
    {
        // The dialog is closed through closeForGonePrinter before it is destroyed.
        if (dialog) {
            dialog->closeForGonePrinter();
            dialog.reset();
        }
        // The hook captures this, so it is cleared before the fixture is destroyed.
        setMessageBoxHook({});
    }

    void openToolBox()
    {
        dialog = test::openToolBoxDialog(world, world.queueName());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isInitialized());
    }

    // Null until the dialog exists, and also while its current page is a different page.
    PrinterInformationPage *page() const
    {
        return dialog ? dynamic_cast<PrinterInformationPage *>(dialog->pageList()->currentPage())
                      : nullptr;
    }

    QString shown(unsigned labelId) const
    {
        const auto *list = page()->control<LinkListView>(PrinterInformationPage::kValueList);
        const int row = list->findRow(text(labelId));
        // A missing label yields "<no row>", so the failed comparison prints a readable value.
        return row < 0 ? QStringLiteral("<no row>") : list->rowText(row, 1);
    }

    // Whether a job the printer received holds `command`.
    bool printerReceived(const QByteArray &command)
    {
        // The printer's "jobs" control lists one job per line with its id first, and "job <id>"
        // returns the job's bytes in Base64 as its first line. Any control that fails counts as
        // not received.
        const std::optional<QStringList> jobs = world.printer().control(QStringLiteral("jobs"));
        if (!jobs)
            return false;
        for (const QString &line : *jobs) {
            const QString id = line.section(u' ', 0, 0);
            const std::optional<QStringList> bytes =
                world.printer().control(QStringLiteral("job ") + id);
            if (bytes && !bytes->isEmpty() &&
                QByteArray::fromBase64(bytes->front().toLatin1()).contains(command))
                return true;
        }
        return false;
    }

    std::vector<QString> boxes() const
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

    test::ToolBoxWorld world;
    std::unique_ptr<ToolBoxDialog> dialog;

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_boxes;
};

TEST_F(PrinterInformationE2eTest, StartUpShowsThePrintersIdentity)
{
    openToolBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() && page()->dataValid; }, kWaitMs))
        << "the first page never showed the printer's answer";

    const std::pair<unsigned, QString> expected[] = {
        {5033, QStringLiteral("7XK2Q4J")},
        {5034, QStringLiteral("VN2104C00381")},
        {5035, text(5045)}, // "Monochrome Laser"
        {5036, QStringLiteral("ASSET-42")},
        {5037, QStringLiteral("512 ") + text(5046)},
        {5038, QStringLiteral("600 ") + text(5047)},
        {5039, QStringLiteral("201.10")},
        {5040, QStringLiteral("5.12")},
        {5041, QStringLiteral("1.04")},
        {5042, QStringLiteral("20 ") + text(5048)},
        {5043, QStringLiteral("24 ") + text(5048)},
    };
    for (const auto &[label, value] : expected)
        EXPECT_EQ(shown(label), value) << label;
    // The page list shows the service tag on its own, so the test waits for it separately.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog->pageList()->serviceTagText() == QStringLiteral("7XK2Q4J"); }, 5000));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PrinterInformationE2eTest, AChangedServiceTagUpdatesTheTextUnderThePicture)
{
    openToolBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page() && page()->dataValid; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->pageList()->serviceTagText() == QStringLiteral("7XK2Q4J"); }, 5000));

    // Changes only the simulated printer; nothing on screen changes until the requery below.
    ASSERT_TRUE(world.printer().control(QStringLiteral("device serviceTag 9NEWTAG")));
    // The message is posted, not sent, so the wait below runs the event loop that handles it.
    postMessage(dialog->pageList()->handle(), WM_TB_REQUERY);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return dialog->pageList()->serviceTagText() == QStringLiteral("9NEWTAG"); },
        kWaitMs));
    // The page's row updates along with the text under the picture.
    EXPECT_EQ(shown(5033), QStringLiteral("9NEWTAG"));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PrinterInformationE2eTest, ADeviceAnswerWithoutTheAssetNumberFails)
{
    // The printer answers the device inquiry with "?": none of its keys, ASSETNUM= among them.
    ASSERT_TRUE(world.printer().control(QStringLiteral("refuse INFO IWADEVICE")));
    openToolBox();
    // The failure is reported through a message box, which the hook records.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }, kWaitMs)) << "no failure message";
    EXPECT_EQ(boxes().front(), text(5556)); // "Failed to acquire the information."
    // It was the answer that failed: the query reached the printer.
    EXPECT_TRUE(printerReceived("@PJL INFO IWADEVICE"));
    ASSERT_NE(page(), nullptr);
    // After the message the page shows what the failed query left: nothing.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !page()->control(PrinterInformationPage::kValueList)->isEnabled(); }, 10000));
    // Every row from 5033 to 5043 falls back to text(5517), the value the rows start with.
    EXPECT_FALSE(page()->dataValid);
    for (unsigned label = 5033; label <= 5043; ++label)
        EXPECT_EQ(shown(label), text(5517)) << label;
}

} // namespace
} // namespace vn
