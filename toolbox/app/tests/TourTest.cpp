#include "toolbox/app/Tour.h"

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/testsupport/MainWindowTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace mwtest;

// A page whose query runs like an exchange: a modal progress dialog for a moment, then a
// failure message.
class ExchangingPage : public ToolPage
{
public:
    // Builds page 103 for the tour. The registration at the start of the second test installs it
    // in place of whatever page 103 would otherwise be.
    ExchangingPage(int pageId, PrinterContext &context, QWidget *parent)
        : ToolPage(pageId, context, parent)
    {}
    // Returning true makes the page be queried when it is shown. The test's expectation of exactly
    // one query relies on this.
    bool queriesOnShow() const override { return true; }
    // Static, so the test can read the count without holding the page instance. The test resets it
    // before the run.
    static int queries;

protected:
    LResult handleMessage(const WindowMessage &message) override
    {
        // Only the query message does anything; every other message is answered with 0.
        if (message.message != WM_TB_PJL_QUERY)
            return 0;
        // Counted before the dialog opens, so the count holds even if the dialog run misbehaves.
        ++queries;
        QDialog progress(window());
        progress.setWindowTitle(QStringLiteral("Tool Box"));
        auto *label = new QLabel(QStringLiteral("Reading the printer..."), &progress);
        label->move(20, 20);
        progress.resize(300, 90);
        // Giving the dialog a registered window handle, and publishing it through progressWindow
        // and progressShown, lets the tour find and capture it. That capture is the 300 by 90
        // progress.png the test checks.
        WindowRegistration registration =
            registerWindow(&progress, [](const WindowMessage &) { return LResult(0); });
        context().progressWindow.set(registration.handle());
        context().progressShown = 1;
        // Accepting after 400 ms ends the modal exec, so the query finishes without a user.
        QTimer::singleShot(400, &progress, &QDialog::accept);
        progress.exec();
        // Both context fields are cleared after exec returns, so nothing points at the dialog once
        // it is destroyed at the end of this scope.
        context().progressShown = 0;
        context().progressWindow.clear();
        // The warning after the dialog is what the tour captures as messagebox.png.
        showMessageById(this, 5556, MessageIcon::Warning);
        return 0;
    }
};
int ExchangingPage::queries = 0;

TEST(TourTest, PictureNamesAreShortAndPlain)
{
    // The name is "tab", the tab number, the page id and the title lower-cased, joined by hyphens.
    // Runs of other characters become one hyphen, so "TCP/IP Settings" gives "tcp-ip-settings". A
    // trailing space is dropped rather than giving a trailing hyphen.
    EXPECT_EQ(tourPictureName(1, 107, QStringLiteral("System Settings")),
              QStringLiteral("tab1-107-system-settings.png"));
    EXPECT_EQ(tourPictureName(0, 106, QStringLiteral("TCP/IP Settings")),
              QStringLiteral("tab0-106-tcp-ip-settings.png"));
    EXPECT_EQ(tourPictureName(2, 129, QStringLiteral("Environment Sensor Info ")),
              QStringLiteral("tab2-129-environment-sensor-info.png"));
    // A title with no plain Latin letters gives the fixed word "page" in place of the title.
    EXPECT_EQ(tourPictureName(2, 130, QString::fromUtf8("Проверка")),
              QStringLiteral("tab2-130-page.png"));
}

TEST(TourTest, VisitsEveryPageAndClosesTheWindow)
{
    ensureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("tour"));
    registerPage(103, [](PrinterContext &context, QWidget *parent) {
        return std::unique_ptr<ToolPage>(new ExchangingPage(103, context, parent));
    });
    ExchangingPage::queries = 0;

    // A TcpIp start info with both connection flags off. The dialog must report itself initialized
    // before the tour can walk its pages.
    ToolBoxDialog window(startInfo(PortKind::TcpIp), ToolBoxConnections{false, false, {}});
    ASSERT_TRUE(window.isInitialized());
    // Started before exec: the tour runs inside the dialog's event loop and closes the window
    // itself when done, which is what ends exec.
    startTour(window, out);
    window.exec();
    registerPage(103, {});

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ExchangingPage::queries, 1);
    const QStringList files = QDir(out).entryList({QStringLiteral("*.png")}, QDir::Files);
    // 4 + 10 + 6 pages, the progress dialog and the message box.
    EXPECT_EQ(files.size(), 22) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("tab0-103-printer-information.png")));
    EXPECT_TRUE(files.contains(QStringLiteral("tab1-116-network-settings.png")));
    EXPECT_TRUE(files.contains(QStringLiteral("tab2-133-refresh-mode.png")));
    EXPECT_TRUE(files.contains(QStringLiteral("progress.png")));
    EXPECT_TRUE(files.contains(QStringLiteral("messagebox.png")));

    const QImage page(QDir(out).filePath(QStringLiteral("tab1-107-system-settings.png")));
    // Page pictures are taken of the whole window, so they match its width and height exactly.
    EXPECT_EQ(page.width(), window.width());
    EXPECT_EQ(page.height(), window.height());
    const QImage progress(QDir(out).filePath(QStringLiteral("progress.png")));
    EXPECT_EQ(progress.size(), QSize(300, 90));
}

} // namespace
} // namespace vn
