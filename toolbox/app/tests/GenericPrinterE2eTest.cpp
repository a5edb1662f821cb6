// The Tool Box for a PJL printer of another maker (the simulated printer in its generic mode,
// with stale answers and device reports mixed into its answers): the status line shows the
// printer's state, Printer Information what the printer told, and every page that needs the
// range's vendor commands says it is not available, at once, without an exchange.

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"
#include "toolbox/widgets/WidgetCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using pagetest::text;

// The value shown beside the label `labelId` in a page's value list; nothing without that row.
std::optional<QString> shownValue(ToolPage *page, int listId, unsigned labelId)
{
    auto *list = page ? page->control<LinkListView>(listId) : nullptr;
    if (!list)
        return std::nullopt;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->rowText(row, 0) == text(labelId))
            return list->rowText(row, 1);
    }
    return std::nullopt;
}

// Saves a picture of `widget` when VN_SCREENSHOT_DIR names a folder.
void screenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QString error;
    EXPECT_TRUE(grabWidgetToPng(widget, QDir(folder).filePath(name), &error))
        << error.toStdString();
}

class GenericPrinterE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        toolBoxApplication();
        registerToolPages();
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages << request.text;
            return MessageAnswer::Ok;
        });
        PrinterSetup printer;
        printer.queueName = QStringLiteral("Office PJL Printer");
        printer.driverName = QStringLiteral("Generic PJL Printer");
        printer.model = QStringLiteral("PJL");
        printer.scenario = R"({"device": {"generic": true},
            "faults": {"staleReplies": true, "interleaveDeviceStatus": true}})";
        QString error;
        ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
    }
    void TearDown() override { setMessageBoxHook({}); }

    // The main window on the first tab, shown at a size that fits every page.
    void openWindow(std::unique_ptr<ToolBoxDialog> &window)
    {
        window = openToolBoxDialog(world, world.queueName(), 0);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isInitialized()) << messages.join(u'|').toStdString();
        window->resize(760, 560);
        window->show();
    }

    ToolBoxWorld world;
    QStringList messages;
};

TEST_F(GenericPrinterE2eTest, StatusLineAndPrinterInformationShowWhatThePrinterReports)
{
    std::unique_ptr<ToolBoxDialog> window;
    openWindow(window);
    ASSERT_FALSE(HasFatalFailure());
    PageList *pages = window->pageList();
    EXPECT_EQ(pages->statusLineText(), text(5489)) << "Ready, not \"Not Supported\"";

    ASSERT_EQ(pages->currentPageId(), 103);
    ToolPage *information = pages->currentPage();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shownValue(information, 1300, 5721).has_value(); }, 5000));
    EXPECT_EQ(shownValue(information, 1300, 5721), QStringLiteral("Generic PJL Laser Printer"));
    EXPECT_EQ(shownValue(information, 1300, 5037), QStringLiteral("512 ") + text(5046));
    EXPECT_EQ(shownValue(information, 1300, 5722), QStringLiteral("2"));
    EXPECT_EQ(shownValue(information, 1300, 5723), text(5092)) << "duplex unit fitted";
    EXPECT_FALSE(shownValue(information, 1300, 5033)) << "no service tag row";
    QTest::qWait(100);
    screenshot(window.get(), QStringLiteral("generic-printer-information.png"));

    ASSERT_TRUE(world.printer().control(QStringLiteral("cover open front")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages->statusLineText() == text(5511); }, 10000))
        << pages->statusLineText().toStdString();
    ASSERT_TRUE(world.printer().control(QStringLiteral("cover close")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pages->statusLineText() == text(5489); }, 10000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(GenericPrinterE2eTest, PagesThatNeedVendorCommandsSayTheyAreNotAvailable)
{
    std::unique_ptr<ToolBoxDialog> window;
    openWindow(window);
    ASSERT_FALSE(HasFatalFailure());
    PageList *pages = window->pageList();
    EXPECT_EQ(window->context().standardPjl.load(), 1) << "told by the status monitor";
    bool pictured = false;
    for (int tab = 0; tab < kTabCount; ++tab) {
        ASSERT_TRUE(window->requestTab(tab));
        for (const FunctionEntry &function : tabFunctions(tab)) {
            if (function.pageId == 103)
                continue;
            SCOPED_TRACE(text(function.stringId).toStdString());
            QElapsedTimer took;
            took.start();
            if (!pages->selectFunction(function.pageId))
                continue; // not offered for this port
            QTest::qWait(50);
            ToolPage *page = pages->currentPage();
            ASSERT_NE(page, nullptr);
            auto *notice = page->findChild<QLabel *>(QStringLiteral("notAvailable"));
            ASSERT_NE(notice, nullptr) << "page " << page->pageId() << " of " << function.pageId;
            EXPECT_TRUE(notice->isVisible());
            EXPECT_EQ(notice->text(), text(5720));
            EXPECT_FALSE(page->content()->isVisible()) << "no controls that would only fail";
            EXPECT_LT(took.elapsed(), 3000) << "no exchange was waited for";
            if (!pictured) {
                screenshot(window.get(), QStringLiteral("generic-printer-not-available.png"));
                pictured = true;
            }
        }
    }
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(messages.isEmpty()) << "no exchange failed: " << messages.join(u'|').toStdString();
    // The printer got no vendor command from the Tool Box.
    const auto events = world.printer().control(QStringLiteral("events"));
    ASSERT_TRUE(events);
    EXPECT_FALSE(events->join(u'\n').contains(QStringLiteral("unknown command")))
        << events->join(u'\n').toStdString();
}

} // namespace
} // namespace vn::test
