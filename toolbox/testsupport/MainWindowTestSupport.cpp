/*
 * Helpers for the main-window tests. ensureApplication makes the one QApplication and gets its
 * event loop working again after an earlier exit; pump and waitFor then drive that loop.
 * MessageBoxRecorder installs the process-wide message-box hook for its own lifetime.
 * RecordingPages registers a RecordingPage factory for every page id of each tab and removes them
 * on destruction. RecordingWindow registers a window that logs every message it receives.
 */
#include "toolbox/testsupport/MainWindowTestSupport.h"

#include "resources/DialogScript.h"
#include "resources/LanguageResources.h"
#include "toolbox/app/PageList.h"
#include "toolbox/pagekit/PageRegistry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace vn::mwtest {

void ensureApplication()
{
    if (!qApp) {
        // Static because QApplication keeps using argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "vntoolboxapp_tests";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // never destroyed: Qt's teardown at exit crashes
    }
    // A test before may have ended the application (QCoreApplication::exit, as a signal does),
    // after which every event loop returns at once without handling anything. One application
    // loop run to its end clears that.
    QEventLoop probe;
    // On a working loop the timer makes exec return 1. A return of -1 means the loop refused to
    // run because the application is still marked as quitting.
    QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
    if (probe.exec() == -1) {
        // The exit is queued before exec starts, so this full application run ends at once and
        // clears the quitting state for later loops.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

// Always runs for the full `ms`, delivering queued events and timers in the meantime.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before any pumping, so one that already holds returns true without
    // running the loop. It is checked again before each expiry test, so a condition met on the
    // last poll still counts. Polls come about every 10 ms, which is roughly 300 for the default
    // 3000 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        pump(10);
    }
    return true;
}

QString text(unsigned stringId)
{
    return LanguageResources().Text(stringId);
}

MessageBoxRecorder::MessageBoxRecorder(MessageAnswer answer)
    : m_answer(answer)
{
    // The hook captures `this`, so the recorder must outlive every box shown while it is
    // installed. m_answer is read at each box, so setAnswer affects only later boxes.
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        m_boxes.push_back(request);
        return m_answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Clears the hook outright; any hook installed before this recorder is not restored.
    setMessageBoxHook({});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList all;
    for (const auto &box : m_boxes)
        all << box.text;
    return all;
}

ToolBoxStartInfo startInfo(PortKind kind, int firstTab, int firstFunction)
{
    ToolBoxStartInfo info;
    info.printerName = QStringLiteral("Varnel C210 Test");
    // TCP/IP gets a network address and every other port kind the USB port name. -1 for tab and
    // function is passed through unchanged.
    info.portAddress =
        kind == PortKind::TcpIp ? QStringLiteral("10.0.0.5") : QStringLiteral("USB001");
    info.portKind = kind;
    info.firstTab = firstTab;
    info.firstFunction = firstFunction;
    return info;
}

RecordingPage::RecordingPage(int pageId, PrinterContext &context, QWidget *parent, bool queries,
                             bool withApply)
    : ToolPage(pageId, context, parent)
    , m_queries(queries)
{
    if (withApply) {
        // A page of one setting and its Apply button.
        DialogTemplate dialog;
        ScriptError error;
        // A dialog with setting checkbox 400 and Apply button 50 (kApplyButton is looked up
        // below).
        const bool parsed =
            DialogScript::parse(u"900 DIALOGEX 0, 0, 200, 80\n"
                                u"STYLE DS_SETFONT | DS_CONTROL | WS_CHILD\n"
                                u"FONT 8, \"MS Shell Dlg\"\n"
                                u"BEGIN\n"
                                u"    AUTOCHECKBOX \"Setting\", 400, 10, 10, 100, 10\n"
                                u"    PUSHBUTTON \"&Apply New Settings\", 50, 10, 40, 100, 14\n"
                                u"END\n",
                                dialog, error);
        // If parsing or page creation fails, m_apply stays null: markChanged then does nothing and
        // applyEnabled returns false.
        if (parsed && CreatePage(dialog))
            m_apply = control(kApplyButton);
    }
}

void RecordingPage::markChanged()
{
    if (m_apply)
        m_apply->setEnabled(true);
}

bool RecordingPage::applyEnabled() const
{
    return m_apply && m_apply->isEnabled();
}

// Records every message and answers 0 to each.
LResult RecordingPage::handleMessage(const WindowMessage &message)
{
    messages.push_back(message);
    return 0;
}

RecordingPages::RecordingPages(std::vector<int> queryingPages, std::vector<int> applyPages)
{
    for (int tab = 0; tab < kTabCount; ++tab) {
        for (const FunctionEntry &entry : tabFunctions(tab)) {
            const int id = entry.pageId;
            const bool queries =
                std::find(queryingPages.begin(), queryingPages.end(), id) != queryingPages.end();
            const bool apply =
                std::find(applyPages.begin(), applyPages.end(), id) != applyPages.end();
            // The flags are captured by value, so each page created later gets the choices made
            // here.
            registerPage(id, [id, queries, apply](PrinterContext &context, QWidget *parent) {
                return std::unique_ptr<ToolPage>(
                    new RecordingPage(id, context, parent, queries, apply));
            });
        }
    }
}

RecordingPages::~RecordingPages()
{
    for (int tab = 0; tab < kTabCount; ++tab) {
        for (const FunctionEntry &entry : tabFunctions(tab))
            registerPage(entry.pageId, {});
    }
}

RecordingWindow::RecordingWindow(const QString &className)
{
    // Registered under the given class name, so tests can reach it by its handle; it records each
    // message and answers 0.
    m_registration = registerWindow(
        this,
        [this](const WindowMessage &message) {
            messages.push_back(message);
            return LResult(0);
        },
        className);
}

int RecordingWindow::count(MessageId id) const
{
    return int(std::count_if(messages.begin(), messages.end(),
                             [id](const WindowMessage &m) { return m.message == id; }));
}

} // namespace vn::mwtest
