/*
 * Decides whether an exchange may go on when the printer's panel may be locked. run() first sends
 * a PJL inquiry through RunSessionToEnd. When the panel is locked it tries the context's
 * remembered encoded password, and shows the dialog modally only when neither settles the
 * question. The worker's answers come back as window messages: onResult turns the first response
 * into m_lockAnswer, and onDone combines that answer with the ExchangeResult to close, reset or
 * count a failure. AskPanelLockPassword wraps the dialog and records the outcome in
 * PrinterContext::panelLockState.
 */
#include "toolbox/exchange/PanelLockDialog.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pjl/PanelPassword.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcExchange)

namespace vn {

namespace {

// This text is both the command sent and the key onResult compares a response's command against,
// to tell an inquiry answer from a password answer.
constexpr char16_t kInquiry[] = u"@PJL DINQUIRE IWAPANELLOCK\r\n";

// The password check; the encoded text is Base64, so it cannot break out of the quotes.
QString passwordCommand(const QString &encoded)
{
    return QStringLiteral("@PJL IWAPWD PNLENCRYPTPWD=\"%1\"\r\n").arg(encoded);
}

// A function-local static, so one hook serves every dialog and outlives each of them; setShowHook
// replaces it.
PanelLockDialog::ShowHook &showHook()
{
    static PanelLockDialog::ShowHook hook;
    return hook;
}

} // namespace

PanelLockDialog::PanelLockDialog(PrinterContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    // Each exchange this dialog starts stops after 5 answer polls; run and accept set the limit
    // again before each one.
    m_exchange.pollLimit = 5;
    // The registration gives the dialog the window handle that target() passes on, so the worker's
    // WM_TB_PJL_RESULT and WM_TB_PJL_DONE reach handleMessage.
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

PanelLockDialog::~PanelLockDialog()
{
    // Unregistering first means no message reaches handleMessage while the members it uses are
    // being destroyed.
    m_registration.unregister();
}

void PanelLockDialog::setShowHook(ShowHook hook)
{
    showHook() = std::move(hook);
}

bool PanelLockDialog::build()
{
    const LanguageResources resources;
    if (!DialogBuilder::build(this, resources, kTemplateId))
        return false;
    setWindowTitle(resources.Text(5585)); // "Password"
    const struct
    {
        int control;
        unsigned text;
    } labels[] = {
        {kPromptText, 5653},    // "Please input the Panel Lock Password."
        {kPasswordLabel, 5586}, // "&Password:"
        {1, 5594},              // "OK"
        {2, 5595},              // "Cancel"
    };
    // Controls 1 and 2 get their texts here and are wired below as the OK and Cancel buttons.
    for (const auto &label : labels) {
        setControlText(dialogItem(this, label.control), resources.Text(label.text));
    }
    m_edit = dialogItem<QLineEdit>(this, kPasswordEdit);
    if (m_edit) {
        // accept() only encodes input of exactly 4 characters, so the edit never takes more.
        m_edit->setMaxLength(4);
        m_edit->setEchoMode(QLineEdit::Password);
    }
    if (auto *ok = dialogItem<QAbstractButton>(this, 1))
        connect(ok, &QAbstractButton::clicked, this, &PanelLockDialog::accept);
    if (auto *cancel = dialogItem<QAbstractButton>(this, 2))
        connect(cancel, &QAbstractButton::clicked, this, &PanelLockDialog::reject);
    return true;
}

ExchangeTarget PanelLockDialog::target()
{
    return ExchangeTarget{handle(), this, &m_context, &m_exchange};
}

int PanelLockDialog::run()
{
    PjlRequest inquiry;
    inquiry.mode = ExchangeMode::Session;
    inquiry.commands = QString::fromUtf16(kInquiry);
    m_exchange.pollLimit = 5;
    // onResult sets m_lockAnswer while this call processes the worker's answers, so it is current
    // when the call returns.
    const ExchangeResult asked = RunSessionToEnd(target(), inquiry);
    if (m_lockAnswer == PanelNotLocked)
        return QDialog::Accepted;
    // Any inquiry answer yields PanelLocked or PanelNotLocked, so reaching here means none
    // arrived. Only Busy records state 2; otherwise AskPanelLockPassword turns -1 into 0.
    if (m_lockAnswer != PanelLocked) {
        if (asked == ExchangeResult::Busy)
            m_context.panelLockState = 2;
        qCInfo(lcExchange) << "panel lock inquiry unanswered:" << int(asked);
        return QDialog::Rejected;
    }
    // The remembered password is already encoded, so it is sent without prompting.
    if (!m_context.rememberedPassword.isEmpty()) {
        m_encodedPassword = m_context.rememberedPassword;
        PjlRequest attempt = inquiry;
        attempt.commands = passwordCommand(m_encodedPassword);
        attempt.option = ExchangeOption::SessionSend;
        postMessage(m_context.progressWindow.get(), WM_TB_PROGRESS_STEP, 5);
        // This flag makes onDone treat a refusal of the remembered password as a reset rather than
        // a counted failure.
        m_autoAttempt = true;
        m_exchange.pollLimit = 5;
        // The answer itself arrives as WM_TB_PJL_RESULT and WM_TB_PJL_DONE.
        if (const ExchangeResult tried = RunSessionToEnd(target(), attempt);
            tried != ExchangeResult::Done)
            qCInfo(lcExchange) << "the remembered password was not checked:" << int(tried);
        // Accepted: nothing for the user to do, so the dialog is never shown.
        if (m_finished)
            return result();
        if (m_lockAnswer == PasswordAccepted)
            return QDialog::Accepted;
    }
    // Reached when no password is remembered or the remembered one was not accepted.
    return exec();
}

void PanelLockDialog::done(int result)
{
    // This flag lets run() notice that a handler closed the dialog during the automatic attempt,
    // before exec() was reached.
    m_finished = true;
    QDialog::done(result);
}

void PanelLockDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (showHook())
        showHook()(*this);
}

void PanelLockDialog::accept()
{
    // Input of any length but 4, or input EncodePanelPassword rejects, counts as a failure without
    // contacting the printer.
    const QString input = m_edit ? m_edit->text() : QString();
    const std::optional<QString> encoded =
        input.size() == 4 ? EncodePanelPassword(input) : std::nullopt;
    if (!encoded) {
        showMessageById(this, 5558, MessageIcon::Warning); // "Invalid Password."
        ++m_failures;
        // With kMaxFailures 3, m_failures goes 1, 2, 3, and the third bad entry rejects with state
        // 3.
        if (m_failures >= kMaxFailures) {
            m_context.panelLockState = 3;
            done(Rejected);
        }
        return;
    }
    m_encodedPassword = *encoded;
    setWaiting(true);
    if (auto *ok = dialogItem(this, 1))
        ok->setFocus();
    setEnabled(false);
    PjlRequest check;
    check.mode = ExchangeMode::Session;
    check.option = ExchangeOption::SessionSend;
    check.commands = passwordCommand(m_encodedPassword);
    m_exchange.pollLimit = 5;
    // For a Session request this only starts a worker; the answer arrives later through
    // handleMessage, which re-enables the dialog.
    if (!PjlExchange(target(), check)) {
        // Nothing will answer: the user may try again.
        qCWarning(lcExchange) << "the password check could not start";
        setWaiting(false);
        setEnabled(true);
        focusEdit();
    }
}

void PanelLockDialog::reject()
{
    // Cancel and Escape record the same failed state as running out of tries.
    m_context.panelLockState = 3;
    done(Rejected);
}

void PanelLockDialog::setWaiting(bool waiting)
{
    // The early return keeps setCursor and unsetCursor paired.
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    if (waiting)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void PanelLockDialog::focusEdit()
{
    if (m_edit)
        m_edit->setFocus();
}

LResult PanelLockDialog::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    case WM_TB_PJL_RESULT:
        return onResult(message);
    case WM_TB_PJL_DONE:
        onDone(ExchangeResult(int(message.wParam)));
        return 0;
    default:
        return 0;
    }
}

LResult PanelLockDialog::onResult(const WindowMessage &message)
{
    setWaiting(false);
    setEnabled(true);
    // The list is valid only while this message is handled, so only copied strings and
    // m_lockAnswer survive it.
    const auto *list = reinterpret_cast<const PjlResponseList *>(std::uintptr_t(message.wParam));
    if (!list || list->isEmpty())
        return LResult(PageAnswer::Stop);
    const PjlResponse &first = list->at(0);
    const QString response = first.response.trimmed();
    // Any inquiry response other than ON, including an empty one, counts as not locked.
    if (first.command.compare(QString::fromUtf16(kInquiry), Qt::CaseInsensitive) == 0) {
        m_lockAnswer =
            response.compare(u"ON", Qt::CaseInsensitive) == 0 ? PanelLocked : PanelNotLocked;
    } else if (response.compare(u"RESULT=OK", Qt::CaseInsensitive) == 0) {
        // The only place the context learns a password: the encoded text that was just accepted.
        m_context.rememberedPassword = m_encodedPassword;
        m_lockAnswer = PasswordAccepted;
    } else {
        m_lockAnswer = PasswordRefused;
        // A refusal is counted here; onDone then skips its own increment because m_lockAnswer is
        // no longer NoAnswer.
        ++m_failures;
    }
    return LResult(PageAnswer::Accepted);
}

void PanelLockDialog::countFailureAndMaybeGiveUp()
{
    // Only checks the count; the callers do the incrementing.
    if (m_failures >= kMaxFailures) {
        m_context.panelLockState = 3;
        done(Rejected);
    }
}

void PanelLockDialog::onDone(ExchangeResult result)
{
    // A check that ended without an answer leaves no wait cursor behind.
    setWaiting(false);
    // Busy counts a failure only when no answer arrived for this check, then resets m_lockAnswer
    // for the next try.
    if (result == ExchangeResult::Busy) {
        setEnabled(true);
        showMessageById(this, 5569, MessageIcon::Warning);
        if (m_lockAnswer == NoAnswer)
            ++m_failures;
        m_lockAnswer = NoAnswer;
        focusEdit();
        countFailureAndMaybeGiveUp();
        return;
    }
    // A finished session whose answer was an acceptance closes the dialog; inquiry answers need
    // nothing here because run() reads them.
    if (result == ExchangeResult::Done && m_lockAnswer != PasswordRefused) {
        if (m_lockAnswer == PasswordAccepted)
            done(QDialog::Accepted);
        return;
    }
    // Reached for a Failed session or a refused password.
    setEnabled(true);
    if (m_autoAttempt) {
        // The remembered password no longer works: let the user type one, without a warning.
        m_lockAnswer = NoAnswer;
        m_autoAttempt = false;
        // Clearing the state and the count gives the user a full kMaxFailures tries in the dialog
        // that run() then shows.
        m_context.panelLockState = 0;
        m_failures = 0;
        return;
    }
    showMessageById(this, 5558, MessageIcon::Warning); // "Invalid Password."
    // Each failed check adds exactly one: here when nothing answered, or in onResult when the
    // password was refused.
    if (m_lockAnswer == NoAnswer)
        ++m_failures;
    m_lockAnswer = NoAnswer;
    focusEdit();
    countFailureAndMaybeGiveUp();
}

bool AskPanelLockPassword(PrinterContext &context, QWidget *parent)
{
    // State 1 means accepted or unlocked earlier in this run, so no inquiry is sent.
    if (context.panelLockState == 1)
        return true;
    PanelLockDialog dialog(context, parent);
    if (!dialog.build()) {
        qCWarning(lcExchange) << "panel lock dialog template missing";
        // Only "not asked" becomes 0; a 2 or 3 set by the dialog stays, so the caller can tell why
        // it failed.
        if (context.panelLockState == -1)
            context.panelLockState = 0;
        return false;
    }
    if (dialog.run() == QDialog::Accepted) {
        context.panelLockState = 1;
        return true;
    }
    if (context.panelLockState == -1)
        context.panelLockState = 0;
    return false;
}

} // namespace vn
