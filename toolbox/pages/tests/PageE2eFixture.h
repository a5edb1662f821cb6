#pragma once

// A fixture for end-to-end tests of one function page: a simulated printer from a scenario, the
// real status monitor, and the main window as start-up builds it, opened on the page. Message
// boxes are answered by a hook and recorded; the printer's job journal is read back as the PJL
// lines it received.

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/pages/ToolPages.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QTest>

#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace vn::pagetest {

inline constexpr int kE2eWaitMs = 90000;
inline constexpr int kReportTab = 0;
inline constexpr int kMaintenanceTab = 1;

class PageE2eFixture : public ::testing::Test
{
protected:
    // Starts the world with `scenario` (JSON) behind the printer.
    void startWorld(const QByteArray &scenario)
    {
        test::PrinterSetup printer;
        printer.scenario = scenario;
        startWorld(printer);
    }
    void startWorld(const test::PrinterSetup &printer)
    {
        test::toolBoxApplication();
        registerToolPages();
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(request.text);
            return request.buttons == MessageButtons::YesNo ? m_yesNoAnswer : MessageAnswer::Ok;
        });
        QString error;
        ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
    }

    void TearDown() override
    {
        if (dialog) {
            dialog->closeForGonePrinter();
            dialog.reset();
        }
        setMessageBoxHook({});
    }

    // Opens the main window on page `pageId` of `tab` and waits until the page shows the
    // printer's answer.
    void openPage(int tab, int pageId)
    {
        dialog = test::openToolBoxDialog(world, world.queueName(), tab, pageId);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isInitialized());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return currentPage() && currentPage()->pageId() == pageId; }, kE2eWaitMs))
            << "page " << pageId << " never opened";
        waitForAnswer();
    }

    // Waits until the current page has filed an answer of the printer and no exchange runs.
    void waitForAnswer()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return currentPage()->dataValid && !dialog->pageList()->modalWindowOpen(); },
            kE2eWaitMs))
            << "the page never showed the printer's answer";
    }

    ToolPage *currentPage() const { return dialog ? dialog->pageList()->currentPage() : nullptr; }
    template<typename Page>
    Page *page() const
    {
        return dynamic_cast<Page *>(currentPage());
    }

    // Waits until no exchange dialog is open any more (after a button started one).
    bool waitForExchangeEnd()
    {
        // The exchange's dialog opens after the press; give it the chance to show first.
        QTest::qWait(200);
        return QTest::qWaitFor([&] { return !dialog->pageList()->modalWindowOpen(); }, kE2eWaitMs);
    }

    // Every PJL line ("@PJL ...", without its line end) the printer received in its jobs since
    // the last mark, in order; without the exchange engine's own panel-lock inquiry, which goes
    // before every send whatever the page asks.
    QStringList receivedLines()
    {
        QStringList lines;
        const std::optional<QStringList> jobs = world.printer().control(QStringLiteral("jobs"));
        if (!jobs)
            return lines;
        for (const QString &job : *jobs) {
            const int id = job.section(u' ', 0, 0).toInt();
            if (id <= m_markedJob)
                continue;
            const std::optional<QStringList> bytes =
                world.printer().control(QStringLiteral("job %1").arg(id));
            if (!bytes || bytes->isEmpty())
                continue;
            const QByteArray data = QByteArray::fromBase64(bytes->front().toLatin1());
            for (QByteArray line : data.split('\n')) {
                line = line.trimmed();
                // A UEL may precede the first command of a job.
                const qsizetype at = line.indexOf("@PJL");
                if (at >= 0 && !line.contains("DINQUIRE IWAPANELLOCK"))
                    lines.append(QString::fromLatin1(line.mid(at)));
            }
        }
        return lines;
    }
    // The received lines that start with `prefix` (case ignored).
    QStringList receivedLines(const QString &prefix)
    {
        QStringList found;
        for (const QString &line : receivedLines()) {
            if (line.startsWith(prefix, Qt::CaseInsensitive))
                found.append(line);
        }
        return found;
    }
    // Forgets what the printer received so far: receivedLines() starts after it.
    void markJournal()
    {
        const std::optional<QStringList> jobs = world.printer().control(QStringLiteral("jobs"));
        if (jobs && !jobs->isEmpty())
            m_markedJob = jobs->back().section(u' ', 0, 0).toInt();
    }

    // The printer's stored value of a setting ("settings" of its control interface).
    QString printerSetting(const QString &name)
    {
        const std::optional<QStringList> settings =
            world.printer().control(QStringLiteral("settings"));
        for (const QString &line : settings.value_or(QStringList())) {
            if (line.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
                return line.section(u'=', 1);
        }
        return {};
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
    // What the hook answers to a Yes/No question (a restart question among them).
    void answerYesNo(MessageAnswer answer)
    {
        std::lock_guard lock(m_mutex);
        m_yesNoAnswer = answer;
    }

    test::ToolBoxWorld world;
    std::unique_ptr<ToolBoxDialog> dialog;

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_boxes;
    MessageAnswer m_yesNoAnswer = MessageAnswer::No;
    int m_markedJob = 0;
};

} // namespace vn::pagetest
