#pragma once

// A fixture for end-to-end tests of the Tool Box's pages: a simulated printer started from a
// scenario, the real status monitor, and the main window as start-up builds it, opened on one
// page, in this process. The page's requests go through the real exchange engine; what the
// printer received and stored is read from its control channel. Message boxes are answered by a
// hook (Yes/No questions as answerYesNo() says, the others OK) and recorded.

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace vn::test {

inline constexpr int kPageE2eWaitMs = 90000;
inline constexpr int kReportTab = 0;
inline constexpr int kMaintenanceTab = 1;
inline constexpr int kDiagnosisTab = 2;

class PageE2e : public ::testing::Test
{
protected:
    void TearDown() override;

    // Starts the world with `scenario` (JSON) behind the printer.
    void startWorld(const QByteArray &scenario);
    void startWorld(const PrinterSetup &printer);

    // Opens the main window on page `pageId` of `tab` and waits until the page shows the
    // printer's answer and no exchange runs. Fails the test otherwise.
    void openPage(int tab, int pageId);
    // Waits until the current page has filed an answer of the printer and no exchange runs.
    void waitForAnswer();
    // Waits until no exchange dialog is open any more (after a button started one).
    bool waitForExchangeEnd();
    // Asks the page list to read the printer again and waits until the page was filled from a
    // new answer and `filled` holds. False when that does not happen in time.
    bool requery(const std::function<bool()> &filled);
    // Presses an enabled button of the page; the exchange it starts has ended when this returns.
    void press(int button);

    ToolPage *currentPage() const;
    template<typename Page>
    Page *page() const
    {
        return dynamic_cast<Page *>(currentPage());
    }

    // The bytes of every job the printer received after the last mark, oldest first.
    std::vector<QByteArray> jobs();
    // Whether a job the printer received holds `bytes` (commands in the order given).
    bool printerReceived(const QByteArray &bytes);
    // Every PJL line ("@PJL ...", without its line end) of those jobs, in order; without the
    // exchange engine's own panel-lock inquiry, which goes before every send whatever the page
    // asks.
    QStringList receivedLines();
    // The received lines that start with `prefix` (case ignored).
    QStringList receivedLines(const QString &prefix);
    // Forgets what the printer received so far: jobs() and receivedLines() start after it.
    void markJournal();

    // A setting the printer holds now ("settings" of the control channel); empty when unknown.
    QString printerSetting(const QString &name);
    // The printer's whole state ("show" of the control channel); empty when it did not answer.
    QJsonObject printerState();

    // The texts of the message boxes shown so far.
    std::vector<QString> boxes() const;
    void clearBoxes();
    // What the hook answers to a Yes/No question (a restart question among them).
    void answerYesNo(MessageAnswer answer);

    ToolBoxWorld world;
    std::unique_ptr<ToolBoxDialog> dialog;

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_boxes;
    MessageAnswer m_yesNoAnswer = MessageAnswer::No;
    int m_markedJob = 0;
};

} // namespace vn::test

namespace vn {
class SettingsPage;
}

namespace vn::test {

// A settings page of the Printer Maintenance tab.
class SettingsPageE2e : public PageE2e
{
protected:
    // Starts the world with `scenario` and opens the main window on page `pageId`.
    void openPage(const QByteArray &scenario, int pageId);
    SettingsPage *page() const;
};

} // namespace vn::test
