#pragma once

#include "platform/Window.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/PjlRequest.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

namespace vn {

struct PrinterContext;

// The panel-lock prompt (template 126). Before it shows, it asks the printer whether its panel
// is locked and, when it is, tries the password the printer accepted earlier in the run; it only
// becomes visible when the user has to type the password. The password travels only in its
// encoded form and is remembered (encoded) in the PrinterContext once the printer accepted it.
class PanelLockDialog : public QDialog
{
public:
    static constexpr int kTemplateId = 126;
    static constexpr int kPasswordLabel = 2700;
    static constexpr int kPasswordEdit = 2701;
    static constexpr int kPromptText = 2702;
    static constexpr int kMaxFailures = 3;

    // lockAnswer values.
    enum LockAnswer
    {
        NoAnswer = -1,
        PasswordRefused = 0,
        PasswordAccepted = 1,
        PanelLocked = 2,
        PanelNotLocked = 3,
    };

    explicit PanelLockDialog(PrinterContext &context, QWidget *parent = nullptr);
    ~PanelLockDialog() override;

    // Builds the controls from template 126 in the chosen language; false when it is missing.
    [[nodiscard]] bool build();
    // Asks the printer, and runs the dialog modally when the user must type the password.
    // QDialog::Accepted when the panel is not locked or the password was accepted.
    [[nodiscard]] int run();

    [[nodiscard]] int lockAnswer() const { return m_lockAnswer; }
    [[nodiscard]] int failures() const { return m_failures; }
    [[nodiscard]] bool autoAttempt() const { return m_autoAttempt; }
    WindowHandle handle() const { return m_registration.handle(); }

    // Called with the dialog when it becomes visible (tests and the tour type into it from here).
    using ShowHook = std::function<void(PanelLockDialog &)>;
    static void setShowHook(ShowHook hook);

    void accept() override; // OK
    void reject() override; // Cancel and Escape
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] LResult handleMessage(const WindowMessage &message);
    [[nodiscard]] LResult onResult(const WindowMessage &message);
    void onDone(ExchangeResult result);
    void setWaiting(bool waiting);
    void countFailureAndMaybeGiveUp();
    void focusEdit();
    ExchangeTarget target();

    PrinterContext &m_context;
    PageExchange m_exchange;
    QLineEdit *m_edit = nullptr;
    int m_lockAnswer = NoAnswer;
    int m_failures = 0;
    bool m_waiting = false;
    QString m_encodedPassword;
    bool m_autoAttempt = false;
    bool m_finished = false;           // closed, possibly before it was ever shown
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

// The panel-lock prompt for an exchange on the context's printer; UI thread. True when the
// exchange may go on (panel not locked, or the password accepted: panelLockState becomes 1 and
// no prompt is shown again in this run); false when it was cancelled or failed (panelLockState
// tells why: 0 cancelled or no answer, 2 status monitor busy, 3 authentication failed).
[[nodiscard]] bool AskPanelLockPassword(PrinterContext &context, QWidget *parent = nullptr);

} // namespace vn
