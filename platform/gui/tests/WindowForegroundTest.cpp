#include "platform/gui/WindowForeground.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// Fontconfig keeps caches for the life of the process, which the leak checker would report.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace vn {
namespace {

using namespace Qt::StringLiterals;

QApplication &application()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "vnplatform_gui_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing a QApplication down among the other static objects at exit
        // crashes in Qt's own input devices.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

constexpr MessageId kScrollToFocus = 1329;
constexpr WParam kScrollToFocusParameter = 1330;

class WindowForegroundTest : public ::testing::Test
{
protected:
    void SetUp() override { application(); }
};

TEST_F(WindowForegroundTest, KeyPressesInsideTheWindowPostOneMessageEach)
{
    QWidget main;
    auto *layout = new QVBoxLayout(&main);
    auto *edit = new QLineEdit(&main);
    layout->addWidget(edit);
    std::vector<WindowMessage> seen;
    auto registration = registerWindow(&main, [&](const WindowMessage &message) {
        seen.push_back(message);
        return LResult{0};
    });
    gui::installKeyMessageFilter(&main, registration.handle(), kScrollToFocus,
                                 kScrollToFocusParameter);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_F, Qt::AltModifier); // a system character
    // A key nobody takes travels from the line edit up to the window: still one message.
    QTest::keyClick(edit, Qt::Key_F13);
    QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto &message : seen) {
        EXPECT_EQ(message.message, kScrollToFocus);
        EXPECT_EQ(message.wParam, kScrollToFocusParameter);
    }

    // Keys in another window do not count.
    QWidget other;
    auto *otherEdit = new QLineEdit(&other);
    other.show();
    QTest::keyClick(otherEdit, Qt::Key_B);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(WindowForegroundTest, TheLastActivePopupIsTheModalDialogOfTheWindow)
{
    QWidget main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    EXPECT_EQ(gui::lastActivePopup(&main), &main);

    QDialog progress(&main);
    progress.setModal(true);
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    EXPECT_EQ(gui::lastActivePopup(&main), &progress);

    QWidget stranger;
    EXPECT_EQ(gui::lastActivePopup(&stranger), &stranger);
    progress.hide();
    EXPECT_EQ(gui::lastActivePopup(&main), &main);
}

TEST_F(WindowForegroundTest, AForegroundRequestRestoresAndActivatesTheWindow)
{
    gui::installForegroundHandler();
    QWidget main;
    auto registration = registerWindow(
        &main, [](const WindowMessage &) { return LResult{0}; }, u"VNToolBoxWndClass"_s);
    QWidget other;
    other.show();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    main.showMinimized();
    QCoreApplication::processEvents();

    EXPECT_TRUE(setForegroundWindow(registration.handle()));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_FALSE(main.isMinimized());

    // A hidden window is not brought forward.
    main.hide();
    EXPECT_FALSE(setForegroundWindow(registration.handle()));
    setForegroundHandler({});
}

} // namespace
} // namespace vn
