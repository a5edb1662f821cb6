/*
 * Test doubles for the exchange code. A fake main window and a fake page are registered as message
 * targets; they record what they receive and answer from scripts or stored state. A typist answers
 * panel-lock dialogs from a list of inputs. When the scripted status-manager library is available,
 * the ExchangeTest fixture opens a link on it under a per-test printer name, wires both fakes into
 * one PrinterContext, and installs recording hooks for the library's clock and for message boxes.
 * On destruction it waits for session workers before removing those hooks.
 */
#include "toolbox/testsupport/ExchangeTestSupport.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/ToolBoxMessages.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <dlfcn.h>
#include <stdexcept>

namespace vn::test::exchange {

// argc and argv are static because QApplication keeps references to them for its whole life.
QApplication &application()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "vntoolboxapp_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing a QApplication down among the static objects at exit
        // crashes in Qt's own input devices.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

FakeMainWindow::FakeMainWindow(PrinterContext &context)
    : m_context(context)
{
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

void FakeMainWindow::setState(const PrinterState &state)
{
    m_state = state;
}

// Every message is answered with 0. On a refresh, onRefresh sees the count before the increment,
// so the first call gets 0. A read takes its state from script(reads), again 0-based, or from
// setState, copies it into the context and records the time. A bin-config message stores binConfig
// in the context.
LResult FakeMainWindow::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    case WM_TB_STATUS_REFRESH:
        if (onRefresh)
            onRefresh(refreshes);
        ++refreshes;
        return 0;
    case WM_TB_STATUS_READ: {
        const PrinterState state = script ? script(reads) : m_state;
        // Copies as many entries as state.status holds, so context.status must be at least that
        // long.
        for (std::size_t i = 0; i < state.status.size(); ++i)
            m_context.status[i] = state.status[i];
        m_context.fwStatus = state.fwStatus;
        readTimes.push_back(Clock::system().now());
        ++reads;
        return 0;
    }
    case WM_TB_BIN_CONFIG:
        m_context.binConfig.set(binConfig);
        return 0;
    default:
        return 0;
    }
}

FakePage::FakePage(PrinterContext &context)
    : m_context(context)
{
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

// A done message records wParam. A result message carries a PjlResponseList pointer in wParam; its
// pairs are copied into a Delivery along with lParam. A null list is still recorded, then answered
// with Stop. Otherwise `answer` decides, defaulting to Accepted. Any other message returns 0.
LResult FakePage::handleMessage(const WindowMessage &message)
{
    if (message.message == WM_TB_PJL_DONE) {
        doneResults.push_back(int(message.wParam));
        return 0;
    }
    if (message.message != WM_TB_PJL_RESULT)
        return 0;
    const auto *list = reinterpret_cast<const PjlResponseList *>(std::uintptr_t(message.wParam));
    Delivery delivery{{}, message.lParam};
    if (list)
        delivery.pairs.assign(list->begin(), list->end());
    deliveries.push_back(delivery);
    if (!list)
        return LResult(PageAnswer::Stop);
    return LResult(answer ? answer(*list, message.lParam) : PageAnswer::Accepted);
}

PanelLockTypist::PanelLockTypist(std::vector<QString> inputs)
    : m_inputs(std::move(inputs))
{
    // Each show of a panel-lock dialog is counted and answered with the next input. The hook
    // captures this, which is why the destructor clears it.
    PanelLockDialog::setShowHook([this](PanelLockDialog &dialog) {
        ++shows;
        m_dialog = &dialog;
        typeNext();
    });
}

PanelLockTypist::~PanelLockTypist()
{
    PanelLockDialog::setShowHook({});
}

void PanelLockTypist::typeNext()
{
    // The QPointer, and the dialog passed as the timer's context, drop the pending step if the
    // dialog is destroyed before the timer fires.
    QPointer<PanelLockDialog> dialog = m_dialog;
    if (!dialog)
        return;
    // Once every input is used, each further show is rejected, which ends the retries.
    if (m_next >= m_inputs.size()) {
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return;
    }
    const QString input = m_inputs[m_next++];
    // Runs from the event loop after the show returns. It records the dialog's failures and
    // auto-attempt state as they were at that moment, puts the input into the first QLineEdit it
    // finds, then accepts. The lambda uses this, so the typist must outlive the pending timer.
    QTimer::singleShot(0, dialog, [this, dialog, input] {
        failuresWhenTyped.push_back(dialog->failures());
        autoAttemptWhenTyped.push_back(dialog->autoAttempt());
        if (auto *edit = dialog->findChild<QLineEdit *>())
            edit->setText(input);
        dialog->accept();
    });
}

// For example, "X" and "Y" give "X\r\nY\r\n\f", the command echoed, its body, and a form feed that
// closes the block.
QByteArray answerBlock(const QByteArray &command, const QByteArray &body)
{
    return command + "\r\n" + body + "\r\n\f";
}

// The fixture below needs the scripted status-manager library, which only the unit suite has.
#ifdef VN_FAKE_SRM_PATH

namespace {

// Built from the suite and test names so each test gets its own printer. '/' is replaced because
// parameterized test names contain it.
QString uniquePrinterName()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("Exchange %1 %2")
        .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
        .replace(u'/', u'_');
}

} // namespace

// Order matters. The application exists and the library is reset before the link opens, and the
// context holds the link and the main window's handle before any exchange runs. A message box with
// no boxAnswer gets No for Yes/No questions and Ok otherwise.
ExchangeTest::ExchangeTest()
    : link(QStringLiteral(VN_FAKE_SRM_PATH))
{
    application();
    fakesrm::reset();
    fakesrm::setClock([this] { return std::int64_t(clock.now().count()); });
    context.printerName = uniquePrinterName();
    EXPECT_EQ(link.Open(context.printerName), 0);
    context.statusLink = &link;
    main = std::make_unique<FakeMainWindow>(context);
    page = std::make_unique<FakePage>(context);
    context.mainWindow.set(main->handle());
    setMessageBoxHook([this](const MessageBoxRequest &request) {
        boxes.push_back(request);
        if (boxAnswer)
            return boxAnswer(request);
        return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    });
}

ExchangeTest::~ExchangeTest()
{
    // Waits up to 10 seconds so that no session worker is still running when the hooks and the
    // window handle are removed.
    EXPECT_TRUE(WaitForSessionWorkers(Milliseconds(10000)));
    setMessageBoxHook({});
    context.mainWindow.clear();
    fakesrm::setClock({});
    fakesrm::reset();
}

void ExchangeTest::answerCommands(const std::map<QByteArray, QByteArray> &bodies)
{
    // For each CRLF-separated line of a job, the text from "@PJL" on must equal a key exactly. The
    // matched answers are joined in job order into one chunk, and a job with no match produces no
    // chunks.
    fakesrm::setPrinter([bodies](const QString &job) {
        QByteArray answer;
        for (const QString &line : job.split(QStringLiteral("\r\n"))) {
            const QString command = line.mid(line.indexOf(QStringLiteral("@PJL")));
            const auto found = bodies.find(command.toLatin1());
            if (found != bodies.end())
                answer += answerBlock(found->first, found->second);
        }
        return answer.isEmpty() ? std::vector<QByteArray>{} : std::vector<QByteArray>{answer};
    });
}

std::vector<QString> ExchangeTest::messages() const
{
    std::vector<QString> texts;
    for (const MessageBoxRequest &box : boxes)
        texts.push_back(box.text);
    return texts;
}

QString ExchangeTest::text(unsigned id) const
{
    return LanguageResources().Text(id);
}

// Returns the clock times recorded for the library's calls to `function` with `key`.
std::vector<std::int64_t> ExchangeTest::times(const std::string &function,
                                              const std::string &key) const
{
    std::vector<std::int64_t> found;
    for (const fakesrm::Call &call : fakesrm::calls(function, key))
        found.push_back(call.at);
    return found;
}

// Counts the clock's recorded sleeps that lasted exactly ms milliseconds.
int ExchangeTest::sleepsOf(int ms) const
{
    int count = 0;
    for (const Milliseconds sleep : clock.sleeps())
        count += sleep == Milliseconds(ms) ? 1 : 0;
    return count;
}

bool ExchangeTest::runQuery(const QString &commands, ExchangeOption option)
{
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.option = option;
    request.commands = commands;
    return PjlExchange(*page, request);
}

#endif // VN_FAKE_SRM_PATH

} // namespace vn::test::exchange

#ifdef VN_FAKE_SRM_PATH
namespace vn::fakesrm {

// Loads the library once, on first use; C++ makes this static initialization thread-safe. A load
// failure throws runtime_error carrying dlerror's text, and because the initialization then did
// not complete, the next call tries again. The library is never closed.
Control &control()
{
    static Control *loaded = [] {
        void *library = ::dlopen(VN_FAKE_SRM_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(::dlerror());
        auto *entry = reinterpret_cast<Control *(*)()>(::dlsym(library, "VnFakeSrmControl"));
        if (!entry)
            throw std::runtime_error("VnFakeSrmControl missing");
        return entry();
    }();
    return *loaded;
}

} // namespace vn::fakesrm
#endif
