// The tray against real processes: the simulated printer asked on its raw port, a printer added
// by address that the status monitor then polls, and the states the tray reads from the monitor.

#include "monitor/host/AddPrinterDialog.h"
#include "monitor/host/MonitorTray.h"
#include "monitor/host/PrinterProbe.h"
#include "monitor/host/TrayStatusReader.h"
#include "monitor/tests/E2eSupport.h"
#include "platform/SpoolerLocal.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace vn::monitor {
namespace {

using namespace std::chrono_literals;
using test::MonitorWorld;
using test::waitUntil;

void ensureApplication()
{
    // QApplication keeps the argc and argv it is given, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "vnmonitor_tray_e2e_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // never destroyed: Qt's teardown at exit crashes
}

// Saves a picture only when VN_SCREENSHOT_DIR names a folder; it creates the folder if needed.
void saveShot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

std::unique_ptr<MonitorWorld> startWorld(int pollMs, QByteArray scenario = {})
{
    ensureApplication();
    // pollMs is the monitor's polling interval in milliseconds, and scenario configures the
    // simulated printer.
    auto world = std::make_unique<MonitorWorld>(pollMs, std::move(scenario));
    QString error;
    // EXPECT instead of ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; a failed setup is reported and the world is still returned.
    EXPECT_TRUE(world->setUp(&error)) << error.toStdString();
    return world;
}

std::optional<ProbeResult> runProbe(int port)
{
    PrinterProbe probe;
    std::optional<ProbeResult> result;
    // The callback writes into the local result, so the probe must stay alive until the wait below
    // returns; it is destroyed only when runProbe returns.
    probe.start(QStringLiteral("127.0.0.1"), port, [&](const ProbeResult &r) { result = r; });
    // Returns an empty optional when no answer arrived within 10 seconds.
    waitUntil([&] { return result.has_value(); }, 10s);
    return result;
}

TEST(TrayE2eTest, TheProbeTellsTheSimulatedPrinterOfTheRangeFromAnyPjlPrinter)
{
    struct Case
    {
        QByteArray scenario;
        bool ofTheRange;
    };
    for (const Case &c :
         {Case{{}, true}, Case{R"({"device": {"vendorStatusInquiry": false}})", false}}) {
        // A 600000 ms (ten minute) poll interval keeps the monitor's polls far apart while the
        // probe asks the printer.
        auto world = startWorld(600000, c.scenario);
        const auto result = runProbe(world->printer().port());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, ProbeResult::Outcome::Answered) << result->message.toStdString();
        EXPECT_EQ(result->model, QStringLiteral("Varnel C2300 Color Laser"));
        EXPECT_EQ(result->ofTheRange, c.ofTheRange);
    }
}

TEST(TrayE2eTest, TheTrayReadsEachPrintersStateFromTheMonitor)
{
    auto world = startWorld(300);
    const QString printer = QString::fromUtf16(MonitorWorld::kPrinter);
    TrayStatusReader reader;
    // Up to 20 seconds for the monitor's first polls to report the printer as Ready.
    EXPECT_TRUE(waitUntil([&] { return reader.read(printer) == TrayPrinterState::Ready; }, 20s));
    ASSERT_TRUE(world->printer().control(QStringLiteral("cover open front")));
    EXPECT_TRUE(
        waitUntil([&] { return reader.read(printer) == TrayPrinterState::CoverOpen; }, 10s));
    // A printer the monitor does not know reads as Unknown.
    EXPECT_EQ(reader.read(QStringLiteral("No such printer")), TrayPrinterState::Unknown);

    MonitorTray::Host host;
    // Only the printer list is supplied to the host; the states come from the tray's own reading.
    host.printers = [&] { return QStringList{printer, QStringLiteral("No such printer")}; };
    MonitorTray tray(host);
    tray.refresh();
    // Four entries: the two printers, a separator and "Add printer by address…". The unknown
    // printer's entry comes first.
    ASSERT_EQ(tray.menu()->actions().size(), 4);
    EXPECT_EQ(tray.menu()->actions().at(1)->text(), printer + QStringLiteral(": Cover is Open"));
    EXPECT_EQ(tray.menu()->actions().at(0)->text(), QStringLiteral("No such printer: Unknown"));
    tray.menu()->adjustSize();
    saveShot(*tray.menu(), QStringLiteral("tray-menu-live"));
}

TEST(TrayE2eTest, APrinterAddedByAddressIsPolledByTheMonitor)
{
    auto world = startWorld(300);
    // VN_SPOOLER_DB names the local spooler's database.
    LocalSpooler spooler(qEnvironmentVariable("VN_SPOOLER_DB"));
    AddPrinterDialog dialog(spooler);
    // No PPD folders, so adding the printer does not look for a PPD file.
    dialog.setPpdFolders({});
    dialog.show();
    dialog.findChild<QLineEdit *>(QStringLiteral("address"))->setText(QStringLiteral("127.0.0.1"));
    dialog.findChild<QSpinBox *>(QStringLiteral("port"))->setValue(world->printer().port());
    dialog.findChild<QPushButton *>(QStringLiteral("probe"))->click();
    auto *result = dialog.findChild<QLabel *>(QStringLiteral("probeResult"));
    // The probe result text mentions "range" once the printer has answered.
    ASSERT_TRUE(waitUntil([&] { return result->text().contains(QStringLiteral("range")); }, 10s))
        << result->text().toStdString();
    // The world registered one driver only; the printer's model does not name it.
    auto *driver = dialog.findChild<QComboBox *>(QStringLiteral("driver"));
    EXPECT_EQ(driver->currentIndex(), -1);
    driver->setCurrentText(QString::fromLatin1(MonitorWorld::kDriver));
    // The queue name is proposed from the model the probe reported, with spaces turned into
    // underscores.
    EXPECT_EQ(dialog.findChild<QLineEdit *>(QStringLiteral("queueName"))->text(),
              QStringLiteral("Varnel_C2300_Color_Laser"));
    dialog.findChild<QPushButton *>(QStringLiteral("add"))->click();
    // A successful add closes the dialog.
    EXPECT_FALSE(dialog.isVisible());

    TrayStatusReader reader;
    // The new queue is picked up and polled by the running monitor until it reads Ready, within 20
    // seconds.
    EXPECT_TRUE(waitUntil(
        [&] {
            return reader.read(QStringLiteral("Varnel_C2300_Color_Laser")) ==
                   TrayPrinterState::Ready;
        },
        20s));
}

} // namespace
} // namespace vn::monitor
