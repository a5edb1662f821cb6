#pragma once

// A fixture for end-to-end tests of one settings page: a simulated printer started from a
// scenario, the real status monitor, and the main window opened on the page, in this process.
// The page's requests go through the real exchange engine; what the printer received and stored
// is read from its control channel. Message boxes are answered by `yesNoAnswer` (Yes/No
// questions) or OK, and recorded.

#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/pagekit/SettingsPage.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

namespace vn::test {

class SettingsPageE2e : public ::testing::Test
{
protected:
    void TearDown() override;

    // Starts the world with `scenario` and opens the main window on page `pageId` of the
    // Printer Maintenance tab, waiting for the page's first fill. Fails the test otherwise.
    void openPage(const QByteArray &scenario, int pageId);
    // The page shown; null when another one (or none) is.
    SettingsPage *page() const;

    // Asks the page list to read the printer again and waits until the page was filled from a
    // new answer and `filled` holds. False when that does not happen in time.
    bool requery(const std::function<bool()> &filled);
    // Presses a button of the page; the exchange it starts has ended when this returns.
    void press(int button);

    // A setting the printer holds now ("settings" of the control channel); empty when unknown.
    QString setting(const QString &name);
    // The printer's whole state ("show" of the control channel); empty when it did not answer.
    QJsonObject printerState();
    // Whether a job the printer received holds `bytes` (commands in the order given).
    bool printerReceived(const QByteArray &bytes);

    // The texts of the message boxes shown so far.
    std::vector<QString> boxes() const;
    void clearBoxes();

    MessageAnswer yesNoAnswer = MessageAnswer::No;
    ToolBoxWorld world;
    std::unique_ptr<ToolBoxDialog> dialog;

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_boxes;
};

} // namespace vn::test
