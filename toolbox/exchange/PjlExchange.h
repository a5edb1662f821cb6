#pragma once

#include "platform/Clock.h"
#include "platform/Window.h"
#include "toolbox/exchange/PjlRequest.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <concepts>

namespace vn {

struct PrinterContext;

// The one road from a page to the printer.
//
// A page hands PjlExchange a PjlRequest. The engine checks that the printer's state allows the
// exchange, hands the commands to the status monitor (StatusManagerLink of the PrinterContext),
// reads the answers back and sends them to the page as WM_TB_PJL_RESULT:
//   wParam  a `const PjlResponseList *` (may be 0), valid only while the page handles the message;
//   lParam  0, or kVerifyAnswers for the read-back after a Set;
//   answer  a PageAnswer as LResult: Accepted, NeedMore (read on), anything else stops.
// A Session exchange also posts WM_TB_PJL_DONE (wParam: the ExchangeResult) when it ends.
//
// Every mode but Session runs under the modal progress dialog (one per printer): PjlExchange
// returns when the dialog has closed. While it is open, the main window and the page are
// disabled. The engine's waits all go through Clock::system().

// Who an exchange serves.
struct ExchangeTarget
{
    WindowHandle window;      // the page: receives WM_TB_PJL_RESULT and WM_TB_PJL_DONE
    QPointer<QWidget> widget; // disabled while the progress dialog is open; the dialogs' parent
    PrinterContext *context = nullptr;
    PageExchange *fields = nullptr; // the page's exchange fields (may be null)
};

// A page that can run exchanges: a widget with a message window, the printer context and its
// exchange fields (ToolPage).
template<typename Page>
concept ExchangePage = std::derived_from<Page, QWidget> && requires(Page &page)
{
    {
        page.handle()
        } -> std::convertible_to<WindowHandle>;
    {
        page.context()
        } -> std::convertible_to<PrinterContext &>;
    {
        page.exchange()
        } -> std::convertible_to<PageExchange &>;
};

template<ExchangePage Page>
ExchangeTarget exchangeTargetOf(Page &page)
{
    return ExchangeTarget{page.handle(), &page, &page.context(), &page.exchange()};
}

// Runs `request` for the target; UI thread only. Returns true when the exchange was started
// (Session), ended with the dialog closed by success, or was refused because a progress dialog
// for this printer is open already (the running exchange then gives up at its next check);
// false when the dialog ended with a failure (its message was shown; a failed Query also
// empties the printer values cached in the context) or could not be built.
[[nodiscard]] bool PjlExchange(const ExchangeTarget &target, const PjlRequest &request);
template<ExchangePage Page>
[[nodiscard]] bool PjlExchange(Page &page, const PjlRequest &request)
{
    return PjlExchange(exchangeTargetOf(page), request);
}

// A Data exchange of a byte block the page built (option None); true when the dialog ended with
// success.
[[nodiscard]] bool SendData(const ExchangeTarget &target, const QByteArray &data, int statusGroup);
template<ExchangePage Page>
[[nodiscard]] bool SendData(Page &page, const QByteArray &data, int statusGroup)
{
    return SendData(exchangeTargetOf(page), data, statusGroup);
}

// Runs a Session exchange to its end before returning (the panel-lock dialog's inquiries). On
// the UI thread the worker runs on a thread of its own while the caller's events are processed,
// so that the answers and status messages it sends are handled; WM_TB_PJL_DONE is posted as
// usual. Returns the session's result.
[[nodiscard]] ExchangeResult RunSessionToEnd(const ExchangeTarget &target,
                                             const PjlRequest &request);

// Waits (real time, at most `timeout`) until every Session worker started by PjlExchange has
// ended. True when none is left.
[[nodiscard]] bool WaitForSessionWorkers(Milliseconds timeout);

// Names of the per-printer kernel objects: the progress dialog is open / a relay session is open.
QString progressEventName(const QString &printerName);
QString sessionEventName(const QString &printerName);

} // namespace vn
