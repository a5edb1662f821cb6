// The status window against the real status monitor and the simulated printer: changes of the
// printer reach the window within one poll. With VN_STATWIN_TOUR_DIR set, it also writes a
// picture of both tabs in every state it visits (statwin-<state>-<tab>.png).

#include "monitor/tests/E2eSupport.h"
#include "statwin/tests/StatusWindowHost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace vn::statwin::test {
namespace {

constexpr int kPollMs = 400;
// One poll, the notification and a little room for a loaded machine.
constexpr int kOnePollMs = 4 * kPollMs + 2000;

QWidget *widget(VNSW_HWND window)
{
    return reinterpret_cast<QWidget *>(window);
}

QString messageText(VNSW_HWND window)
{
    for (QWidget *child : widget(window)->findChildren<QWidget *>())
        if (child->property("vnDialogId").toInt() == 153)
            if (auto *label = child->findChild<QLabel *>(QStringLiteral("ctl201")))
                return label->text();
    return {};
}

QWidget *statusPicture(VNSW_HWND window)
{
    for (QWidget *child : widget(window)->findChildren<QWidget *>())
        if (child->property("vnStatusPicture").toBool())
            return child;
    return nullptr;
}

void takePictures(VNSW_HWND window, const QString &state)
{
    const QString folder = qEnvironmentVariable("VN_STATWIN_TOUR_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    auto *tabs = widget(window)->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    const char *names[] = {"status", "consumables"};
    for (int tab : {0, 1}) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        const QString path = QDir(folder).filePath(
            QStringLiteral("statwin-%1-%2.png").arg(state, QLatin1String(names[tab])));
        EXPECT_TRUE(widget(window)->grab().save(path)) << path.toStdString();
    }
    tabs->setCurrentIndex(0);
}

class StatusWindowE2eTest : public ::testing::Test
{
protected:
    // `scenario`: the simulated printer's (none when empty).
    explicit StatusWindowE2eTest(QByteArray scenario = {})
        : m_world(kPollMs, std::move(scenario))
    {}

    void SetUp() override
    {
        ensureApplication();
        QString error;
        ASSERT_TRUE(m_world.setUp(&error)) << error.toStdString();
        m_host = std::make_unique<StatusWindowHost>(nullptr);
        ASSERT_TRUE(m_host->loaded());
    }

    void TearDown() override
    {
        if (m_window) {
            EXPECT_EQ(m_host->destroy(m_window), 0);
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The window of the world's printer, made hidden as the monitor makes it.
    void openWindow()
    {
        const QByteArray printerName =
            QString::fromUtf16(vn::test::MonitorWorld::kPrinter).toLatin1();
        std::uint32_t error = 0;
        ASSERT_EQ(m_host->initialize(printerName.constData(), &m_pair, nullptr, nullptr, &error), 0)
            << error;
        m_window = m_pair.mainWindow;
        ASSERT_NE(m_window, nullptr);
    }
    bool printer(const QString &command) { return m_world.printer().control(command).has_value(); }
    // Several control commands separated by ";".
    bool printerAll(const QString &commands)
    {
        for (const QString &command : commands.split(u';'))
            if (!printer(command))
                return false;
        return true;
    }

    bool waitForMessage(const QString &start, int timeoutMs = kOnePollMs)
    {
        return waitFor([&] { return messageText(m_window).startsWith(start); }, timeoutMs);
    }

    vn::test::MonitorWorld m_world;
    std::unique_ptr<StatusWindowHost> m_host;
    VnswWindowPair m_pair{};
    VNSW_HWND m_window = nullptr;
};

TEST_F(StatusWindowE2eTest, CoverOpenedAndClosedShowsWithinOnePoll)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());

    // The monitor's first poll makes the status complete; then the user can open the window.
    ASSERT_TRUE(waitForMessage(QStringLiteral("Ready to print."), 10000))
        << messageText(m_window).toStdString();
    EXPECT_EQ(m_host->display(m_window, 1), 0);
    ASSERT_TRUE(waitFor([&] { return widget(m_window)->isVisible(); }));
    takePictures(m_window, QStringLiteral("ready"));
    if (const QString folder = qEnvironmentVariable("VN_STATWIN_TOUR_DIR"); !folder.isEmpty()) {
        // The toner alert, as it would open.
        QWidget *alert = widget(m_pair.tonerAlert);
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(
            alert->grab().save(QDir(folder).filePath(QStringLiteral("statwin-toner-alert.png"))));
    }

    ASSERT_TRUE(printer(QStringLiteral("cover open front")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("The Front Cover is open.")))
        << messageText(m_window).toStdString();
    takePictures(m_window, QStringLiteral("cover-open"));

    // The picture follows the printer's configuration: without tray 2 its foot's place (left of
    // the picture's middle, near the bottom) shows the background, as the picture's edge does.
    QWidget *picture = statusPicture(m_window);
    ASSERT_NE(picture, nullptr);
    const auto footShowsBackground = [picture] {
        const QImage shown = picture->grab().toImage();
        return shown.pixel(35 + 13, 80 + 28) == shown.pixel(5, 80 + 28);
    };
    EXPECT_FALSE(footShowsBackground()) << "the simulated printer has tray 2";
    ASSERT_TRUE(printer(QStringLiteral("option remove TRAY2")));
    EXPECT_TRUE(waitFor(footShowsBackground, kOnePollMs));
    takePictures(m_window, QStringLiteral("cover-open-tray1"));
    ASSERT_TRUE(printer(QStringLiteral("option add TRAY2")));
    EXPECT_TRUE(waitFor([&] { return !footShowsBackground(); }, kOnePollMs));

    ASSERT_TRUE(printer(QStringLiteral("cover close")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("Ready to print.")))
        << messageText(m_window).toStdString();

    // The other states of the tour.
    struct Step
    {
        const char *state;
        const char *on;
        const char *off;
        const char *message;
    };
    const Step steps[] = {
        {"jam", "jam fuser", "jam clear", "Paper Jam has occurred"},
        {"toner-low", "toner black 5", "toner black 100", ""},
        {"offline", "offline on", "offline off", "Printer is offline."},
        {"gauges", "toner black 95;toner cyan 55;toner magenta 25;toner yellow unknown",
         "toner black 100;toner cyan 100;toner magenta 100;toner yellow 100", ""},
        {"side-cover-open", "cover open side", "cover close", "The Side Cover is open."},
        {"jam-tray2", "jam tray2", "jam clear", "Paper Jam has occurred"},
        {"toner-empty", "toner black 0", "toner black 100", "The Black Cartridge need"},
        {"no-paper", "paper no-paper tray1 A4 NORMAL", "paper clear", "No paper detected."},
        {"supply-missing", "supply yellow missing", "supply yellow auto",
         "The Yellow Cartridge is either missing"},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(printerAll(QString::fromLatin1(step.on))) << step.on;
        const QString expected = QString::fromLatin1(step.message);
        if (!expected.isEmpty()) {
            EXPECT_TRUE(waitForMessage(expected))
                << step.state << ": " << messageText(m_window).toStdString();
        } else {
            waitFor([] { return false; }, kOnePollMs);
        }
        takePictures(m_window, QString::fromLatin1(step.state));
        ASSERT_TRUE(printerAll(QString::fromLatin1(step.off))) << step.off;
        EXPECT_TRUE(waitForMessage(QStringLiteral("Ready to print."))) << step.state;
    }
}

} // namespace
} // namespace vn::statwin::test

namespace vn::statwin::test {
namespace {

// The user the window compares job owners with, for one test.
class ScopedUser
{
public:
    explicit ScopedUser(const char *name)
        : m_old(qgetenv("USER"))
        , m_had(qEnvironmentVariableIsSet("USER"))
    {
        qputenv("USER", name);
    }
    ~ScopedUser()
    {
        if (m_had)
            qputenv("USER", m_old);
        else
            qunsetenv("USER");
    }

private:
    QByteArray m_old;
    bool m_had;
};

// The pop-up policy with the real monitor: a job of the user's in the printer and an error
// bring the window up by itself; the error cleared takes it away again.
TEST_F(StatusWindowE2eTest, OwnJobAndAnErrorPopTheWindowUpAndClearingItClosesIt)
{
    const ScopedUser user("alice");
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitForMessage(QStringLiteral("Ready to print."), 10000));

    ASSERT_TRUE(printer(QStringLiteral("queue add alice Report.pdf")));
    ASSERT_TRUE(printer(QStringLiteral("cover open front")));
    EXPECT_TRUE(waitFor([&] { return widget(m_window)->isVisible(); }, kOnePollMs))
        << messageText(m_window).toStdString();

    ASSERT_TRUE(printer(QStringLiteral("cover close")));
    EXPECT_TRUE(waitFor([&] { return !widget(m_window)->isVisible(); }, kOnePollMs));
}

TEST_F(StatusWindowE2eTest, OthersJobsDoNotPopTheWindowUp)
{
    const ScopedUser user("alice");
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitForMessage(QStringLiteral("Ready to print."), 10000));

    ASSERT_TRUE(printer(QStringLiteral("queue add bob Other.pdf")));
    ASSERT_TRUE(printer(QStringLiteral("cover open front")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("The Front Cover is open.")));
    // One more poll for the queue to arrive too.
    waitFor([] { return false; }, kOnePollMs);
    EXPECT_FALSE(widget(m_window)->isVisible());
}

// A PJL printer of another maker: the window shows its state without vendor data.
class GenericPrinterStatusWindowE2eTest : public StatusWindowE2eTest
{
protected:
    GenericPrinterStatusWindowE2eTest()
        : StatusWindowE2eTest(R"({"device": {"generic": true},
            "faults": {"staleReplies": true, "interleaveDeviceStatus": true}})")
    {}
};

TEST_F(GenericPrinterStatusWindowE2eTest, ShowsTheStateWithUnknownTonerLevels)
{
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_TRUE(waitForMessage(QStringLiteral("Ready to print."), 10000))
        << "its state, not \"not supported\": " << messageText(m_window).toStdString();
    EXPECT_EQ(m_host->display(m_window, 1), 0);
    ASSERT_TRUE(waitFor([&] { return widget(m_window)->isVisible(); }));
    takePictures(m_window, QStringLiteral("generic-ready"));
    // No levels from such a printer: every gauge tells "unknown", none a percentage.
    int unknown = 0;
    for (QWidget *child : widget(m_window)->findChildren<QWidget *>()) {
        const QString level = child->accessibleDescription();
        EXPECT_FALSE(level.endsWith(u'%')) << level.toStdString();
        if (level == QStringLiteral("Unknown"))
            ++unknown;
    }
    EXPECT_GE(unknown, 4) << "one gauge per toner at least";

    ASSERT_TRUE(printer(QStringLiteral("cover open front")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("The cover is open.")))
        << messageText(m_window).toStdString();
    takePictures(m_window, QStringLiteral("generic-cover-open"));
    ASSERT_TRUE(printer(QStringLiteral("cover close")));
    EXPECT_TRUE(waitForMessage(QStringLiteral("Ready to print.")))
        << messageText(m_window).toStdString();
}

} // namespace
} // namespace vn::statwin::test
