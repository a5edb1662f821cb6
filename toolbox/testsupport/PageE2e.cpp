/*
 * A base for end-to-end page tests against a simulated printer world. startWorld answers message
 * boxes (Yes/No boxes with a settable answer, all others with Ok) and starts the world. openPage
 * opens the tool-box dialog on one page and waits for the printer's first answer. press, requery
 * and waitForExchangeEnd drive the page afterwards. jobs, receivedLines, printerSetting and
 * printerState read back what the printer got through its text control commands, and markJournal
 * sets a cut-off so that only later jobs count. The box texts and the Yes/No answer are shared
 * between the hook and the accessors under m_mutex.
 */
#include "toolbox/testsupport/PageE2e.h"

#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/SettingsPage.h"
#include "toolbox/pages/ToolPages.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTest>

#include <chrono>
#include <optional>

namespace vn::test {

void PageE2e::startWorld(const QByteArray &scenario)
{
    PrinterSetup printer;
    printer.scenario = scenario;
    startWorld(printer);
}

void PageE2e::startWorld(const PrinterSetup &printer)
{
    toolBoxApplication();
    registerToolPages();
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(request.text);
        return request.buttons == MessageButtons::YesNo ? m_yesNoAnswer : MessageAnswer::Ok;
    });
    QString error;
    // An ASSERT here returns only from this function, so callers must check HasFatalFailure before
    // going on.
    ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
}

void PageE2e::TearDown()
{
    // The dialog is closed and released before the worker wait. The hook is removed only after
    // that wait, so boxes shown while closing are still answered.
    if (dialog) {
        dialog->context().testRunning = 0;
        dialog->closeForGonePrinter();
        dialog.reset();
    }
    EXPECT_TRUE(WaitForSessionWorkers(std::chrono::milliseconds(30000)));
    setMessageBoxHook({});
}

void PageE2e::openPage(int tab, int pageId)
{
    dialog = openToolBoxDialog(world, world.queueName(), tab, pageId);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isInitialized());
    // First waits for the requested page to become current, then for its answer to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentPage() && currentPage()->pageId() == pageId; },
                                kPageE2eWaitMs))
        << "page " << pageId << " never opened";
    waitForAnswer();
}

void PageE2e::waitForAnswer()
{
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Ready means the page holds valid data, no modal window is open, and no progress is
            // showing.
            return currentPage() && currentPage()->dataValid &&
                   !dialog->pageList()->modalWindowOpen() && !dialog->context().progressShown;
        },
        kPageE2eWaitMs))
        << "the page never showed the printer's answer";
}

bool PageE2e::waitForExchangeEnd()
{
    // The exchange's dialog opens after the press; give it the chance to show first.
    QTest::qWait(200);
    // Without the 200 ms wait above, this check could pass before the exchange's dialog had even
    // opened.
    return QTest::qWaitFor([&] { return !dialog->pageList()->modalWindowOpen(); }, kPageE2eWaitMs);
}

bool PageE2e::requery(const std::function<bool()> &filled)
{
    if (!currentPage())
        return false;
    // Cleared before the request is posted, so the wait below cannot succeed on the old data.
    // `filled` lets the test also wait for particular content.
    currentPage()->dataValid = false; // set again by the answer's fill
    postMessage(dialog->pageList()->handle(), WM_TB_REQUERY);
    return QTest::qWaitFor([&] { return currentPage() && currentPage()->dataValid && filled(); },
                           kPageE2eWaitMs);
}

void PageE2e::press(int button)
{
    auto *control = currentPage() ? currentPage()->control<QAbstractButton>(button) : nullptr;
    ASSERT_NE(control, nullptr) << button;
    // The button must exist and be enabled; otherwise the test fails before clicking.
    ASSERT_TRUE(control->isEnabled()) << button;
    control->click();
}

ToolPage *PageE2e::currentPage() const
{
    return dialog ? dialog->pageList()->currentPage() : nullptr;
}

std::vector<QByteArray> PageE2e::jobs()
{
    std::vector<QByteArray> all;
    const std::optional<QStringList> list = world.printer().control(QStringLiteral("jobs"));
    for (const QString &line : list.value_or(QStringList())) {
        // Each line of the job list starts with the job id, and only ids above the mark count. For
        // example, with the mark at 7, only job 8 is returned. Jobs whose byte query comes back
        // empty are skipped.
        const int id = line.section(u' ', 0, 0).toInt();
        if (id <= m_markedJob)
            continue;
        const std::optional<QStringList> bytes =
            world.printer().control(QStringLiteral("job %1").arg(id));
        if (bytes && !bytes->isEmpty())
            all.push_back(QByteArray::fromBase64(bytes->front().toLatin1()));
    }
    return all;
}

bool PageE2e::printerReceived(const QByteArray &bytes)
{
    for (const QByteArray &job : jobs()) {
        if (job.contains(bytes))
            return true;
    }
    return false;
}

QStringList PageE2e::receivedLines()
{
    QStringList lines;
    for (const QByteArray &job : jobs()) {
        // Each line is trimmed and cut from "@PJL" onward. Lines without "@PJL" and panel-lock
        // inquiries are dropped.
        for (QByteArray line : job.split('\n')) {
            line = line.trimmed();
            // A UEL may precede the first command of a job.
            const qsizetype at = line.indexOf("@PJL");
            if (at >= 0 && !line.contains("DINQUIRE IWAPANELLOCK"))
                lines.append(QString::fromLatin1(line.mid(at)));
        }
    }
    return lines;
}

QStringList PageE2e::receivedLines(const QString &prefix)
{
    QStringList found;
    for (const QString &line : receivedLines()) {
        // The prefix is matched without regard to case.
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            found.append(line);
    }
    return found;
}

void PageE2e::markJournal()
{
    const std::optional<QStringList> list = world.printer().control(QStringLiteral("jobs"));
    // Takes the id of the last listed job. An empty or missing list leaves the earlier mark as it
    // was.
    if (list && !list->isEmpty())
        m_markedJob = list->back().section(u' ', 0, 0).toInt();
}

QString PageE2e::printerSetting(const QString &name)
{
    const std::optional<QStringList> settings = world.printer().control(QStringLiteral("settings"));
    for (const QString &line : settings.value_or(QStringList())) {
        // Names are matched without regard to case. The value is everything after the first '=',
        // so "A=b=c" gives "b=c". A name that is not found gives an empty string.
        if (line.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return line.section(u'=', 1);
    }
    return {};
}

QJsonObject PageE2e::printerState()
{
    const std::optional<QStringList> lines = world.printer().control(QStringLiteral("show"));
    if (!lines || lines->isEmpty())
        return {};
    // Text that is not a valid JSON object gives an empty object.
    return QJsonDocument::fromJson(lines->join(u'\n').toUtf8()).object();
}

std::vector<QString> PageE2e::boxes() const
{
    // A copy taken under the lock, since the hook appends under the same mutex.
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void PageE2e::clearBoxes()
{
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
}

void PageE2e::answerYesNo(MessageAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_yesNoAnswer = answer;
}

} // namespace vn::test

namespace vn::test {

void SettingsPageE2e::openPage(const QByteArray &scenario, int pageId)
{
    startWorld(scenario);
    // The page is opened on the maintenance tab, and only when starting the world raised no fatal
    // failure.
    if (!HasFatalFailure())
        PageE2e::openPage(kMaintenanceTab, pageId);
}

SettingsPage *SettingsPageE2e::page() const
{
    return PageE2e::page<SettingsPage>();
}

} // namespace vn::test
