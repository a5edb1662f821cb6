// The status window as a screen reader meets it: every object the keyboard reaches on either tab
// and in the toner alert has a name; the gauges and the picture say what they show.

#include "statwin/tests/StatusWindowHost.h"
#include "toolbox/testsupport/AccessibilityWalk.h"

#include <QAccessible>
#include <QApplication>
#include <QTabWidget>

#include <gtest/gtest.h>
#include <iostream>

namespace vn::statwin::test {
namespace {

QWidget *widget(VNSW_HWND window)
{
    return reinterpret_cast<QWidget *>(window);
}

void expectAllNamed(QWidget *root)
{
    const QStringList faults = vn::test::unnamedAccessibleObjects(root);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

void print(const QString &title, QWidget *root)
{
    std::cout << title.toStdString() << ":\n";
    for (const QString &line : vn::test::announcements(root))
        std::cout << "  " << line.toStdString() << '\n';
}

// The widgets under `root` that assistive technology reads as `role`.
QList<QAccessibleInterface *> withRole(QWidget *root, QAccessible::Role role)
{
    QList<QAccessibleInterface *> found;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == role && child->isVisible())
            found << iface;
    }
    return found;
}

TEST(StatusWindowAccessibleTest, EveryTabAndTheTonerAlertAreNamed)
{
    useTestSpooler();
    ensureApplication();
    StatusWindowHost host;
    ASSERT_TRUE(host.loaded());
    host.reset();
    host.setReadyPrinter();
    host.setPort(QStringLiteral("USB001")); // a local printer: the ordering panel shows too
    host.setItem("TonerRemain", std::string("\x50\x28\x0A\x04", 4));

    VnswWindowPair pair{};
    std::uint32_t error = 99;
    ASSERT_EQ(host.initialize("Office C210", &pair, nullptr, nullptr, &error), 0);
    QWidget *window = widget(pair.mainWindow);
    host.display(pair.mainWindow, 1);
    ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));

    auto *tabs = window->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        SCOPED_TRACE(tab);
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        expectAllNamed(window);
        // Pictures that carry information say it.
        for (QAccessibleInterface *gauge : withRole(window, QAccessible::ProgressBar)) {
            EXPECT_FALSE(gauge->text(QAccessible::Name).isEmpty());
            EXPECT_FALSE(gauge->text(QAccessible::Description).isEmpty());
        }
        for (QAccessibleInterface *picture : withRole(window, QAccessible::Graphic))
            EXPECT_FALSE(picture->text(QAccessible::Name).isEmpty());
        print(QStringLiteral("Status window, tab ") + tabs->tabText(tab), window);
    }
    EXPECT_EQ(withRole(window, QAccessible::ProgressBar).size(), 4) << "the gauges of one tab";

    QWidget *alert = widget(pair.tonerAlert);
    ASSERT_NE(alert, nullptr);
    alert->show();
    QApplication::processEvents();
    expectAllNamed(alert);
    print(QStringLiteral("Toner alert"), alert);
    alert->hide();
    EXPECT_EQ(host.destroy(pair.mainWindow), 0);
}

} // namespace
} // namespace vn::statwin::test
