/*
 * Runs one settings page end to end: openPage makes the shared application, starts a ToolBoxWorld
 * with the scenario's simulated printer, opens the dialog on the requested page and waits for that
 * page's first fill. Tests then drive the page with press and requery and check the printer
 * through its control channel: setting reads "settings" lines, printerState parses "show" as JSON,
 * and printerReceived searches the received jobs. Message boxes go through a hook that records
 * each text under m_mutex and answers from yesNoAnswer. The page helpers need openPage first, and
 * TearDown closes the dialog and removes the hook.
 */
#include "toolbox/testsupport/SettingsPageE2e.h"

#include "toolbox/app/PageList.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pages/ToolPages.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTest>

#include <optional>

namespace vn::test {

namespace {

// Upper bound, 90 s, for each wait on the page in openPage and requery.
constexpr int kWaitMs = 90000;
// Passed as firstTab to openToolBoxDialog.
constexpr int kMaintenanceTab = 1;

} // namespace

void SettingsPageE2e::openPage(const QByteArray &scenario, int pageId)
{
    toolBoxApplication();
    registerToolPages();
    // The lock pairs with boxes() and clearBoxes(), which read the same vector; Yes/No questions
    // get yesNoAnswer (No unless the test changes it), every other box gets Ok.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(request.text);
        return request.buttons == MessageButtons::YesNo ? yesNoAnswer : MessageAnswer::Ok;
    });
    QString error;
    PrinterSetup printer;
    printer.scenario = scenario;
    // A failed ASSERT returns from openPage only, so a caller that goes on must check
    // HasFatalFailure().
    ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
    dialog = openToolBoxDialog(world, world.queueName(), kMaintenanceTab, pageId);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isInitialized());
    // dataValid is set by a fill from the printer's answer, so this waits for real data on the
    // requested page, not just for the page to exist.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page() && page()->pageId() == pageId && page()->dataValid; }, kWaitMs))
        << "page " << pageId << " never showed the printer's answer";
}

void SettingsPageE2e::TearDown()
{
    // The dialog is closed before it is released, and the hook is cleared last, so boxes shown
    // while closing are still recorded and answered.
    if (dialog) {
        dialog->closeForGonePrinter();
        dialog.reset();
    }
    setMessageBoxHook({});
}

SettingsPage *SettingsPageE2e::page() const
{
    // dynamic_cast gives null when the current page is not a SettingsPage.
    return dialog ? dynamic_cast<SettingsPage *>(dialog->pageList()->currentPage()) : nullptr;
}

bool SettingsPageE2e::requery(const std::function<bool()> &filled)
{
    if (!page())
        return false;
    // Clearing first keeps the wait below from succeeding on the fill that was already there.
    page()->dataValid = false; // set again by the answer's fill
    postMessage(dialog->pageList()->handle(), WM_TB_REQUERY);
    return QTest::qWaitFor([&] { return page() && page()->dataValid && filled(); }, kWaitMs);
}

void SettingsPageE2e::press(int button)
{
    // A missing or disabled control fails the test before any click.
    auto *control = page() ? page()->control<QAbstractButton>(button) : nullptr;
    ASSERT_NE(control, nullptr) << button;
    ASSERT_TRUE(control->isEnabled()) << button;
    control->click();
}

QString SettingsPageE2e::setting(const QString &name)
{
    // Lines come as "name=value" and the first exact key match wins: name "Copies" with line
    // "Copies=2" gives "2". No answer gives an empty list and so an empty string.
    const std::optional<QStringList> lines = world.printer().control(QStringLiteral("settings"));
    for (const QString &line : lines.value_or(QStringList())) {
        if (line.startsWith(name + u'='))
            return line.mid(name.size() + 1);
    }
    return {};
}

QJsonObject SettingsPageE2e::printerState()
{
    const std::optional<QStringList> lines = world.printer().control(QStringLiteral("show"));
    if (!lines || lines->isEmpty())
        return {};
    // The lines are joined with newlines before parsing; invalid JSON or a non-object gives an
    // empty object.
    return QJsonDocument::fromJson(lines->join(u'\n').toUtf8()).object();
}

bool SettingsPageE2e::printerReceived(const QByteArray &bytes)
{
    const QStringList jobs =
        world.printer().control(QStringLiteral("jobs")).value_or(QStringList());
    // Newest first: the status monitor's polls are jobs too.
    for (auto line = jobs.crbegin(); line != jobs.crend(); ++line) {
        // Each "jobs" line starts with a job id before its first space; "job <id>" returns the
        // job's bytes as Base64 in its first line, which is decoded and searched as a byte
        // substring.
        const std::optional<QStringList> job =
            world.printer().control(QStringLiteral("job ") + line->section(u' ', 0, 0));
        if (job && !job->isEmpty() &&
            QByteArray::fromBase64(job->front().toLatin1()).contains(bytes))
            return true;
    }
    return false;
}

std::vector<QString> SettingsPageE2e::boxes() const
{
    // Returns a copy taken under the lock, so the caller never reads the vector while the hook
    // appends.
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void SettingsPageE2e::clearBoxes()
{
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
}

} // namespace vn::test
