// The main window and the Tool Box's dialogs as a screen reader meets them.

#include "toolbox/app/PageList.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/exchange/ExchangeProgressDialog.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/testsupport/AccessibilityWalk.h"
#include "toolbox/testsupport/MainWindowTestSupport.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>
#include <iostream>

namespace vn {
namespace {

using namespace mwtest;

// Both connections off and the system's status library: the window starts with neither the
// status-manager link nor the printer watcher.
const ToolBoxConnections kAlone{false, false, {}};

// The accessible name a screen reader would read for `widget`; the interface Qt returns is used
// without a check.
QString nameOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Whatever unnamedAccessibleObjects reports under `root` fails the check, one entry per line in
// the failure message.
void expectAllNamed(QWidget *root)
{
    const QStringList faults = test::unnamedAccessibleObjects(root);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Prints each line test::announcements gives for `root` to standard output, under `title` and
// indented two spaces; it checks nothing.
void print(const char *title, QWidget *root)
{
    std::cout << title << ":\n";
    for (const QString &line : test::announcements(root))
        std::cout << "  " << line.toStdString() << '\n';
}

class AccessibleWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }
};

// Walks every function of each tab and checks after each one that the whole window is named and
// that the page's accessible name equals the text of its list entry.
TEST_F(AccessibleWindowTest, EveryTabAndFunctionOfTheMainWindowIsNamed)
{
    RecordingPages pages;
    ToolBoxStartInfo info = startInfo();
    ToolBoxDialog window(info, kAlone);
    ASSERT_TRUE(window.isInitialized());
    window.show();
    pump(20);

    // requestTab refuses while a test runs or a page keeps changed settings, so a false here stops
    // the test.
    for (int tab = 0; tab < 3; ++tab) {
        ASSERT_TRUE(window.requestTab(tab));
        const LinkListView *functions = window.pageList()->functionList();
        for (int row = 0; row < functions->rowCount(); ++row) {
            const int pageId = int(functions->rowData(row));
            SCOPED_TRACE(pageId);
            ASSERT_TRUE(window.pageList()->selectFunction(pageId));
            pump(5);
            expectAllNamed(&window);
            EXPECT_EQ(nameOf(window.pageList()->currentPage()), functions->rowText(row));
        }
    }

    // The function list's own name is checked once, after the walk, against string 5700.
    EXPECT_EQ(nameOf(window.pageList()->functionList()), text(5700));
    // The tab control is no longer taken for the help link's buddy.
    EXPECT_NE(nameOf(window.tabs()), text(5000));
    // Control 1102 is the help link: it must have no buddy, the Link role and string 5000 as its
    // name.
    auto *help = dialogItem<QLabel>(&window, 1102);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->buddy(), nullptr);
    QAccessibleInterface *link = QAccessible::queryAccessibleInterface(help);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), text(5000));
    // Control 1202 of the page list must be named 5703, carry the printer's name in its
    // description and take focus by Tab.
    auto *picture = dialogItem<QPushButton>(window.pageList(), 1202);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(nameOf(picture), text(5703));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(picture)
                    ->text(QAccessible::Description)
                    .contains(info.printerName));
    EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialogItem(window.pageList(), 1205))->role(),
              QAccessible::Separator);
    print("Main window", &window);
    // Marked as closing before it is destroyed, as the tour also does before its reject().
    window.context().closing = 1;
}

TEST_F(AccessibleWindowTest, DialogsAreNamed)
{
    PrinterContext context;
    context.printerName = QStringLiteral("Office");

    // A progress dialog with an empty request and no owner window, only built, never run.
    ExchangeProgressDialog progress(context, PjlRequest{}, WindowHandle{}, false);
    ASSERT_TRUE(progress.build());
    expectAllNamed(&progress);

    PanelLockDialog lock(context);
    ASSERT_TRUE(lock.build());
    expectAllNamed(&lock);
    auto *password = lock.findChild<QLineEdit *>();
    ASSERT_NE(password, nullptr);
    // The password field's name is string 5586 with its '&' mnemonic marks removed.
    EXPECT_EQ(nameOf(password), text(5586).remove(u'&'));

    // The exit question is built as a message box of its own and shown before its objects are
    // walked.
    const auto box = createMessageBox({QStringLiteral("Tool Box"), ToolBoxDialog::exitQuestion(),
                                       MessageIcon::Question, MessageButtons::OkCancel},
                                      nullptr);
    box->show();
    expectAllNamed(box.get());
    print("Exit question", box.get());
}

} // namespace
} // namespace vn
