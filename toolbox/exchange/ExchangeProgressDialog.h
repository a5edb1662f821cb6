#pragma once

#include "platform/Clock.h"
#include "platform/Window.h"
#include "toolbox/exchange/PjlRequest.h"

#include <QByteArray>
#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class QLabel;
class QProgressBar;

namespace vn {

class ExchangeWorker;
struct PrinterContext;

// The modal progress dialog (template 100) under which the Query, Set, Send and Data exchanges
// run. When first shown it starts the mode's worker on a thread of its own; the worker reports
// with WM_TB_PROGRESS_INIT/STEP (sent) and ends with WM_TB_PROGRESS_END (posted), on which the
// dialog shows the failure message, if any, and closes: Accepted on success.
class ExchangeProgressDialog : public QDialog
{
public:
    // Control ids of the template.
    static constexpr int kTextControl = 1000;
    static constexpr int kProgressBar = 1001;
    static constexpr int kTemplateId = 100;

    ExchangeProgressDialog(PrinterContext &context, const PjlRequest &request,
                           const WindowHandle &page, bool restartPrompt, QByteArray dataBlock = {},
                           QWidget *parent = nullptr);
    ~ExchangeProgressDialog() override; // waits for the worker

    // Builds the controls from template 100 in the chosen language; false when it is missing.
    [[nodiscard]] bool build();
    WindowHandle handle() const { return m_registration.handle(); }
    // The restart question was answered Yes: the page's restartPrompt is spent.
    [[nodiscard]] bool restartPromptCleared() const;

    // What the progress bar shows (tests, the tour).
    [[nodiscard]] int progressMinimum() const { return m_minimum; }
    [[nodiscard]] int progressMaximum() const { return m_maximum; }
    [[nodiscard]] int progressCount() const { return m_count; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    [[nodiscard]] LResult handleMessage(const WindowMessage &message);
    void onInit(int minimum, int maximum);
    [[nodiscard]] LResult onStep(int kind);
    void onEnd(int result);
    void startWorker();
    void setText(unsigned stringId);
    void finish(DialogCode code);
    // Waits for the worker while this thread keeps handling messages, so that a worker blocked
    // sending to one of its windows gets its answer. No budget: until it ends.
    [[nodiscard]] bool waitForWorker(std::optional<Milliseconds> realBudget);
    [[nodiscard]] unsigned failureTextId(int result) const;

    PrinterContext &m_context;
    PjlRequest m_request;
    WindowHandle m_page;
    bool m_restartPrompt;
    QByteArray m_data;
    Clock &m_clock;
    QLabel *m_text = nullptr;
    QProgressBar *m_bar = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_count = 0;
    bool m_started = false;
    bool m_ending = false;
    std::unique_ptr<ExchangeWorker> m_worker;
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_workerDone;
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

} // namespace vn
