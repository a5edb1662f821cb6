// A printer that takes its time over every answer, behind the real status monitor: the waits for
// its answer end when the answer is in, and the page gets the whole answer, as with a quick
// printer.

#include "resources/LanguageResources.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/pages/settings/PrinterInformationPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QTest>

#include <gtest/gtest.h>
#include <mutex>

namespace vn {
namespace {

constexpr int kWaitMs = 90000;

// Every answer, the echoes that frame it included, 600 ms late: the monitor's polls (three
// answers) stay within its 3 s limit, the query's answer is in after about 1.2 s.
const QByteArray kScenario = R"({
  "device": {"serviceTag": "SLOW600", "serialNumber": "VN2104C00600"},
  "timing": {"answerDelayMs": 600}
})";

TEST(SlowPrinterE2eTest, TheFirstPageShowsTheWholeAnswerOfASlowPrinter)
{
    test::toolBoxApplication();
    registerToolPages();
    std::mutex mutex;
    std::vector<QString> boxes;
    setMessageBoxHook([&](const MessageBoxRequest &request) {
        std::lock_guard lock(mutex);
        boxes.push_back(request.text);
        return MessageAnswer::Ok;
    });
    // Polls of a slow printer hold its channel for 1.8 s: rare ones, so that the exchange is
    // not told "busy" by the monitor's own polling.
    test::WorldOptions options;
    options.pollMs = 60000;
    test::ToolBoxWorld world(options);
    QString error;
    test::PrinterSetup printer;
    printer.scenario = kScenario;
    ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();

    std::unique_ptr<ToolBoxDialog> dialog = test::openToolBoxDialog(world, world.queueName());
    ASSERT_NE(dialog, nullptr);
    auto page = [&] {
        return dynamic_cast<PrinterInformationPage *>(dialog->pageList()->currentPage());
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(mutex);
            return (page() && page()->dataValid) || !boxes.empty();
        },
        kWaitMs));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    }
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->dataValid);
    const auto *list = page()->control<LinkListView>(PrinterInformationPage::kValueList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowText(list->findRow(LanguageResources().Text(5033)), 1),
              QStringLiteral("SLOW600"));
    EXPECT_EQ(list->rowText(list->findRow(LanguageResources().Text(5034)), 1),
              QStringLiteral("VN2104C00600"));

    dialog->closeForGonePrinter();
    dialog.reset();
    setMessageBoxHook({});
}

} // namespace
} // namespace vn
