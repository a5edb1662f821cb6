#pragma once

// What the end-to-end suites of the Diagnosis tab's pages share: a simulated printer behind a
// real status monitor, the main window as start-up builds it on one of the tab's pages, the
// message boxes it showed and the jobs the printer received.

#include "resources/LanguageResources.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vn::diagtest {

using namespace Qt::StringLiterals;

inline constexpr int kWaitMs = 90000;
inline constexpr int kDiagnosisTab = 2;

inline QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

class DiagnosisE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::toolBoxApplication();
        registerToolPages();
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(request.text);
            return MessageAnswer::Ok;
        });
        QString error;
        test::PrinterSetup printer;
        ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
        // Engine checks report quickly, so that a whole check fits a test.
        ASSERT_TRUE(world.printer().control(u"timing diag 300"_s));
        ASSERT_TRUE(world.printer().control(u"timing maintenance 500"_s));
    }

    void TearDown() override
    {
        if (dialog) {
            dialog->context().testRunning = 0;
            dialog->closeForGonePrinter();
            dialog.reset();
        }
        EXPECT_TRUE(WaitForSessionWorkers(std::chrono::milliseconds(30000)));
        setMessageBoxHook({});
    }

    // The main window on `pageId` of the Diagnosis tab, its query answered.
    template<typename Page>
    Page *open(int pageId)
    {
        dialog = test::openToolBoxDialog(world, world.queueName(), kDiagnosisTab, pageId);
        if (!dialog)
            return nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                auto *page = dynamic_cast<Page *>(dialog->pageList()->currentPage());
                return page && page->dataValid && !dialog->context().progressShown;
            },
            kWaitMs);
        if (!shown)
            return nullptr;
        clearBoxes();
        return dynamic_cast<Page *>(dialog->pageList()->currentPage());
    }

    // The bytes of every job the printer received, oldest first.
    std::vector<QByteArray> jobs()
    {
        std::vector<QByteArray> all;
        const std::optional<QStringList> list = world.printer().control(u"jobs"_s);
        if (!list)
            return all;
        for (const QString &line : *list) {
            const std::optional<QStringList> bytes =
                world.printer().control(u"job "_s + line.section(u' ', 0, 0));
            if (bytes && !bytes->isEmpty())
                all.push_back(QByteArray::fromBase64(bytes->front().toLatin1()));
        }
        return all;
    }
    bool printerReceived(const QByteArray &bytes)
    {
        for (const QByteArray &job : jobs()) {
            if (job.contains(bytes))
                return true;
        }
        return false;
    }

    std::vector<QString> boxes() const
    {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    void clearBoxes()
    {
        std::lock_guard lock(m_mutex);
        m_boxes.clear();
    }

    // Waits for the monitor to have read what the printer changed.
    void settle() { QTest::qWait(1500); }

    test::ToolBoxWorld world;
    std::unique_ptr<ToolBoxDialog> dialog;

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_boxes;
};

} // namespace vn::diagtest
