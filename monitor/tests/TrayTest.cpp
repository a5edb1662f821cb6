// The status monitor's tray: printer states from the status words, the menu built from them and
// following changes, the Tool Box started for a printer, the probe of a printer's raw port and
// "Add printer by address…" (its logic and its dialog).

#include "monitor/host/AddPrinter.h"
#include "monitor/host/AddPrinterDialog.h"
#include "monitor/host/MonitorTray.h"
#include "monitor/host/PrinterProbe.h"
#include "monitor/host/ToolBoxStarter.h"
#include "monitor/host/TrayMenu.h"
#include "monitor/tests/E2eSupport.h"
#include "monitor/tests/FakePjlPrinter.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/SpoolerLocal.h"
#include "printerwire/StatusModel.h"
#include "statwin/tests/ScopedRegistry.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <gtest/gtest.h>

namespace vn::monitor {
namespace {

using namespace std::chrono_literals;
namespace st = vn::status;
using State = TrayPrinterState;

const QString kC210Driver = QStringLiteral("Varnel C210 Color Laser PCL6");
const QString kGenericDriver = QStringLiteral("Generic PJL Printer");

void ensureApplication()
{
    // QApplication keeps the argc and argv it is given, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "vnmonitor_tray_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // never destroyed: Qt's teardown at exit crashes
}

using test::waitUntil;

// Pictures for people to look at, when VN_SCREENSHOT_DIR names a folder.
void saveShot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("VN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Pending layout requests first: a grown minimum size resizes the window only then.
    QCoreApplication::processEvents();
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Builds status words that read as readable and completely polled, so only the words decide the
// state. s3 and s5 default to 0.
TrayStatusWords words(std::uint32_t s0, std::uint32_t s1, std::uint32_t s2, std::uint32_t s3 = 0,
                      std::uint32_t s5 = 0)
{
    TrayStatusWords status;
    status.readable = true;
    status.extStatus = st::extstatus::kComplete;
    // Slot 4 stays 0; the sixth slot holds s5.
    status.words = {s0, s1, s2, s3, 0, s5};
    return status;
}

// ---- states ----------------------------------------------------------------------------------

TEST(TrayStateTest, StatusWordsGiveTheStateTheMenuShows)
{
    namespace s1 = st::status1;
    namespace s2 = st::status2;
    struct Case
    {
        TrayStatusWords status;
        State state;
        const char *text;
    };
    // Words that say Ready still give Unknown when the status is marked unreadable.
    TrayStatusWords unreadable = words(0, 0, s2::kReady);
    unreadable.readable = false;
    TrayStatusWords notPolledYet = words(0, 0, s2::kReady);
    // An extStatus other than kComplete also gives Unknown.
    notPolledYet.extStatus = 0;
    // Several cases combine bits to fix precedence. Cover open outranks toner low, a paper jam
    // outranks printing, and error bits outrank ready. A paused queue (status3) or a paused job
    // (status5) shows Pause even while ready or printing.
    const Case cases[] = {
        {words(0, 0, s2::kReady), State::Ready, "Ready"},
        {words(0, 0, s2::kReady | s2::kPrinting), State::Printing, "Printing"},
        {words(0, s1::kNotAnswering, 0), State::PowerOff, "Power Off"},
        {words(0, s1::kStatusUnavailable | s1::kAcquiring, 0), State::Unknown, "Unknown"},
        {unreadable, State::Unknown, "Unknown"},
        {notPolledYet, State::Unknown, "Unknown"},
        {words(0, 0, s2::kCoverOpen | s2::kTonerLow), State::CoverOpen, "Cover is Open"},
        {words(0, 0, s2::kPaperJam | s2::kPrinting), State::PaperJam, "Paper Jam"},
        {words(st::status0::kEngineFailure, 0, s2::kReady), State::Error, "Error"},
        {words(0, s1::kPrinterError, s2::kReady), State::Error, "Error"},
        {words(0, 0, s2::kTonerEmpty), State::OutOfToner, "Out of Toner"},
        {words(0, 0, s2::kNoPaper), State::OutOfPaper, "Out of Paper"},
        {words(0, 0, s2::kOffline), State::Offline, "Offline"},
        {words(0, 0, s2::kReady, st::status3::kQueuePaused), State::Paused, "Pause"},
        {words(0, 0, s2::kReady | s2::kPrinting, 0, st::status5::kJobPaused), State::Paused,
         "Pause"},
        {words(0, 0, s2::kWarmingUp), State::WarmingUp, "Warming Up"},
        {words(0, 0, s2::kReady | s2::kTonerLow), State::TonerLow, "Toner Low"},
        {words(0, 0, s2::kPowerSave), State::PowerSave, "Power Save mode"},
        {words(0, 0, s2::kProcessing), State::Busy, "Busy"},
        // A printer not of the range is marked "not supported": its own state still shows.
        {words(0, s1::kNotSupported, s2::kReady), State::Ready, "Ready"},
    };
    // Each case checks both the state and the text the menu shows for it.
    for (const Case &c : cases) {
        const State state = trayStateFromStatus(c.status);
        EXPECT_EQ(state, c.state) << c.text;
        EXPECT_EQ(trayStateText(state), QString::fromUtf8(c.text));
    }
}

// ---- the menu --------------------------------------------------------------------------------

struct Recorded
{
    // Records each triggered action as text ("status P", "toolbox P", "add") in the order of
    // triggering.
    QStringList calls;
    TrayMenuActions actions()
    {
        TrayMenuActions actions;
        actions.showStatus = [this](const QString &p) { calls << QStringLiteral("status ") + p; };
        actions.openToolBox = [this](const QString &p) { calls << QStringLiteral("toolbox ") + p; };
        actions.addPrinter = [this] { calls << QStringLiteral("add"); };
        return actions;
    }
};

// Menu entry texts in order, with each separator shown as "--".
QStringList texts(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return result;
}

TEST(TrayMenuTest, ListsEachPrinterWithItsStateAndItsTwoActionsThenAddPrinter)
{
    ensureApplication();
    QMenu menu;
    Recorded recorded;
    // The printers are given in the order Office, Lab.
    fillTrayMenu(menu,
                 {{QStringLiteral("Office_C210"), State::CoverOpen},
                  {QStringLiteral("Lab C210"), State::Ready}},
                 recorded.actions());
    // The menu sorts the printers by name, so "Lab C210" comes before "Office_C210" whatever order
    // they were given in.
    EXPECT_EQ(texts(menu),
              (QStringList{QStringLiteral("Lab C210: Ready"),
                           QStringLiteral("Office_C210: Cover is Open"), QStringLiteral("--"),
                           QStringLiteral("Add printer by address\u2026")}));
    // Entry 1 is Office_C210. Each printer entry carries a submenu with its two actions.
    QMenu *office = menu.actions().at(1)->menu();
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(texts(*office),
              (QStringList{QStringLiteral("Show status"), QStringLiteral("Open Tool Box")}));
    EXPECT_FALSE(menu.actions().at(0)->icon().isNull());

    office->actions().at(0)->trigger();
    office->actions().at(1)->trigger();
    // Entry 3 is "Add printer by address…", after the two printers (0, 1) and the separator (2).
    menu.actions().at(3)->trigger();
    EXPECT_EQ(recorded.calls,
              (QStringList{QStringLiteral("status Office_C210"),
                           QStringLiteral("toolbox Office_C210"), QStringLiteral("add")}));

    // The tooltip is a heading line, then one "name: state" line per printer.
    EXPECT_EQ(trayToolTip({{QStringLiteral("Lab C210"), State::Ready}}),
              QStringLiteral("Varnel Status Monitor\nLab C210: Ready"));
    // The worst state wins: a paper jam (Error) outranks toner low.
    EXPECT_EQ(worstSeverity({{QStringLiteral("a"), State::Ready},
                             {QStringLiteral("b"), State::PaperJam},
                             {QStringLiteral("c"), State::TonerLow}}),
              TraySeverity::Error);
    EXPECT_FALSE(trayIcon(TraySeverity::Warning).pixmap(22, 22).isNull());
    QLabel icons;
    // Four 64-pixel icons at 72-pixel steps, on a strip 4 × 72 = 288 pixels wide.
    QPixmap strip(4 * 72, 64);
    strip.fill(Qt::white);
    {
        QPainter painter(&strip);
        int x = 0;
        for (TraySeverity severity : {TraySeverity::Normal, TraySeverity::Warning,
                                      TraySeverity::Error, TraySeverity::Unknown}) {
            painter.drawPixmap(x, 0, trayIcon(severity).pixmap(64, 64));
            x += 72;
        }
    }
    icons.setPixmap(strip);
    icons.adjustSize();
    saveShot(icons, QStringLiteral("tray-icons"));

    menu.adjustSize();
    saveShot(menu, QStringLiteral("tray-menu"));
    office->adjustSize();
    saveShot(*office, QStringLiteral("tray-menu-printer"));
}

TEST(TrayMenuTest, WithoutPrintersItSaysSoAndStillOffersAddPrinter)
{
    ensureApplication();
    QMenu menu;
    Recorded recorded;
    // With an empty printer list the menu still offers the add entry.
    fillTrayMenu(menu, {}, recorded.actions());
    ASSERT_EQ(texts(menu),
              (QStringList{QStringLiteral("No printers monitored"), QStringLiteral("--"),
                           QStringLiteral("Add printer by address\u2026")}));
    // The placeholder entry is shown but cannot be chosen.
    EXPECT_FALSE(menu.actions().at(0)->isEnabled());
}

TEST(TrayMenuTest, TheMenuFollowsPrintersComingGoingAndChangingState)
{
    ensureApplication();
    QStringList printers{QStringLiteral("A")};
    std::map<QString, State> states{{QStringLiteral("A"), State::Ready},
                                    {QStringLiteral("B"), State::Printing}};
    // Counts readState calls, to show how many reads each refresh makes.
    int reads = 0;
    MonitorTray::Host host;
    host.printers = [&] { return printers; };
    host.readState = [&](const QString &printer) {
        ++reads;
        // States are looked up by printer name, so a test step can change what the next refresh
        // reads.
        return states[printer];
    };
    MonitorTray tray(host);
    tray.refresh();
    ASSERT_NE(tray.menu(), nullptr);
    EXPECT_EQ(texts(*tray.menu()).first(), QStringLiteral("A: Ready"));

    printers << QStringLiteral("B");
    tray.refresh();
    EXPECT_EQ(texts(*tray.menu()).mid(0, 2),
              (QStringList{QStringLiteral("A: Ready"), QStringLiteral("B: Printing")}));

    states[QStringLiteral("A")] = State::PaperJam;
    tray.refresh();
    EXPECT_EQ(texts(*tray.menu()).first(), QStringLiteral("A: Paper Jam"));

    // Nothing changed: the menu (and whatever the user has open) stays as it is.
    const QAction *before = tray.menu()->actions().first();
    tray.refresh();
    // The same QAction object means the menu was not rebuilt.
    EXPECT_EQ(tray.menu()->actions().first(), before);

    printers.removeFirst();
    tray.refresh();
    EXPECT_EQ(texts(*tray.menu()).first(), QStringLiteral("B: Printing"));
    // B is the only printer left, so the tray now keeps one.
    EXPECT_EQ(tray.printers().size(), 1);
    // Every refresh reads each listed printer once, even when nothing changed. That gives 1 (A) +
    // 2 + 2 + 2 (A, B) + 1 (B) = 8.
    EXPECT_EQ(reads, 8);
}

// ---- the Tool Box ----------------------------------------------------------------------------

class RecordingLauncher : public ProcessLauncher
{
public:
    // Records every start request. When fail is set, it reports an error text and returns false.
    bool startDetached(const QString &program, const QStringList &arguments, std::int64_t *,
                       QString *error) override
    {
        programs << program;
        argumentLists << arguments;
        if (fail && error)
            *error = QStringLiteral("no such file");
        return !fail;
    }
    QStringList programs;
    QList<QStringList> argumentLists;
    bool fail = false;
};

TEST(ToolBoxStarterTest, StartsTheToolBoxForThePrinterWithOneArgument)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // An executable shell script named vntoolbox stands for the Tool Box program.
    const QString fake = bin.filePath(QStringLiteral("vntoolbox"));
    {
        QFile file(fake);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(findToolBox(bin.path()), fake);
    // Not beside this test: found through VN_BIN_DIR.
    const QByteArray previous = qgetenv("VN_BIN_DIR");
    qputenv("VN_BIN_DIR", QFile::encodeName(bin.path()));
    // Restores the previous VN_BIN_DIR when the test ends, whichever way it ends.
    const auto restore = qScopeGuard([&] { qputenv("VN_BIN_DIR", previous); });

    RecordingLauncher launcher;
    QString error;
    // A printer name with shell characters in it.
    const QString printer = QStringLiteral("Office C210; rm -rf ~");
    ASSERT_TRUE(startToolBox(printer, launcher, &error)) << error.toStdString();
    ASSERT_EQ(launcher.programs.size(), 1);
    EXPECT_TRUE(launcher.programs.first().endsWith(QStringLiteral("/vntoolbox")));
    // The name reaches the launcher unchanged, inside one "/P:" argument.
    EXPECT_EQ(launcher.argumentLists.first(), QStringList{QStringLiteral("/P:") + printer});

    launcher.fail = true;
    EXPECT_FALSE(startToolBox(printer, launcher, &error));
    // A failed start passes the launcher's error text on to the caller.
    EXPECT_TRUE(error.contains(QStringLiteral("no such file"))) << error.toStdString();
}

// ---- the probe -------------------------------------------------------------------------------

std::optional<ProbeResult> runProbe(int port, std::chrono::milliseconds timeout = 3000ms)
{
    PrinterProbe probe;
    std::optional<ProbeResult> result;
    probe.start(
        QStringLiteral("127.0.0.1"), port, [&](const ProbeResult &r) { result = r; }, timeout);
    waitUntil([&] { return result.has_value(); }, timeout + 2000ms);
    return result;
}

TEST(PrinterProbeTest, TellsTheModelAndTheRangeThroughStaleAndUnsolicitedAnswers)
{
    ensureApplication();
    struct Case
    {
        QByteArray model;
        bool ofTheRange;
    };
    for (const Case &c :
         {Case{"Varnel C210 Color Laser", true}, Case{"Acme LaserWriter 9", false}}) {
        // The fake printer answers with the given model and reports whether it is of the range.
        test::FakePjlPrinter printer(c.model, c.ofTheRange);
        ASSERT_TRUE(printer.listen());
        const auto result = runProbe(printer.port());
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->outcome, ProbeResult::Outcome::Answered) << result->message.toStdString();
        EXPECT_EQ(result->model, QString::fromLatin1(c.model));
        EXPECT_EQ(result->ofTheRange, c.ofTheRange);
        EXPECT_TRUE(result->message.contains(QString::fromLatin1(c.model)));
        // Exactly one exchange with the printer for each probe.
        EXPECT_EQ(printer.exchanges(), 1);
    }
}

TEST(PrinterProbeTest, SilentDevicesAndClosedPortsAreToldApart)
{
    ensureApplication();
    test::FakePjlPrinter silent("x", false, test::FakePjlPrinter::Mode::Silent);
    ASSERT_TRUE(silent.listen());
    // The silent device accepts the connection and never answers, so after the 300 ms timeout the
    // outcome is NoPjlAnswer.
    auto result = runProbe(silent.port(), 300ms);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, ProbeResult::Outcome::NoPjlAnswer);
    EXPECT_FALSE(result->message.isEmpty());

    QTcpServer closed;
    // Listening and then closing yields a local port with nothing behind it. Connecting there
    // gives Unreachable, which is told apart from the silent case, and the message names the port.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    result = runProbe(port);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->outcome, ProbeResult::Outcome::Unreachable);
    EXPECT_TRUE(result->message.contains(QString::number(port))) << result->message.toStdString();
}

// ---- adding a printer: the logic -------------------------------------------------------------

TEST(AddPrinterTest, TheDriverComesFromTheModelTheQueueNameFromItsWords)
{
    // Index 0 is the generic driver with an empty model; indexes 1 and 2 are the C2300 and C210
    // drivers.
    const QList<RegisteredDriver> drivers{
        {kGenericDriver, {}},
        {QStringLiteral("Varnel C2300 Color Laser PCL6"), QStringLiteral("C2300")},
        {kC210Driver, QStringLiteral("C210")}};
    struct Case
    {
        QString model;
        bool ofTheRange;
        int driver;
    };
    const Case cases[] = {
        {QStringLiteral("Varnel C2300 Color Laser"), true, 1}, // the driver's name begins so
        {QStringLiteral("VARNEL C210"), true, 2},              // the model is a word of it
        {QStringLiteral("Varnel C2100"), true, -1},            // "C210" is not a word of it
        {QStringLiteral("Acme LaserWriter 9"), false, 0},      // any PJL printer
        {QString(), false, 0},
        {QString(), true, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseDriver(drivers, c.model, c.ofTheRange), c.driver) << c.model.toStdString();

    EXPECT_EQ(proposeQueueName(QStringLiteral("Varnel C2300 Color Laser"), {}),
              QStringLiteral("Varnel_C2300_Color_Laser"));
    // Taken names are compared ignoring case, and the numeric suffix counts past _2 to _3.
    EXPECT_EQ(proposeQueueName(QStringLiteral("Varnel C210"),
                               {QStringLiteral("varnel_c210"), QStringLiteral("Varnel_C210_2")}),
              QStringLiteral("Varnel_C210_3"));
    // Leading spaces are dropped, quotes, slash and parentheses are removed, and spaces become
    // underscores.
    EXPECT_EQ(proposeQueueName(QStringLiteral("  \"HP\" LaserJet/4 (PS)"), {}),
              QStringLiteral("HP_LaserJet4_PS"));
    // An empty model gives "Printer".
    EXPECT_EQ(proposeQueueName(QString(), {}), QStringLiteral("Printer"));
    // Non-ASCII letters and a 300-character model must still yield a valid queue name.
    for (const QString &model : {QStringLiteral("Ünïcode Prïnter"), QString(300, u'x')})
        EXPECT_TRUE(isValidQueueName(proposeQueueName(model, {}))) << model.toStdString();
}

TEST(AddPrinterTest, TheDriversPpdIsFoundByItsNickName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString &name, const QByteArray &nick) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("*PPD-Adobe: \"4.3\"\n*NickName: \"" + nick + "\"\n");
    };
    write(QStringLiteral("a.ppd"), "Varnel C2300 Color Laser PCL6");
    write(QStringLiteral("b.ppd"), kC210Driver.toUtf8());
    // The PPD is matched by its NickName line, and a folder that does not exist is skipped.
    EXPECT_EQ(findDriverPpd(kC210Driver, {QStringLiteral("/nonexistent"), folder.path()}),
              folder.filePath(QStringLiteral("b.ppd")));
    // A name that is only the start of a NickName finds nothing.
    EXPECT_TRUE(findDriverPpd(QStringLiteral("Varnel C210"), {folder.path()}).isEmpty());
}

// A spooler that lets nobody add printers, as CUPS answers a user who may not administer it.
class RefusingSpooler final : public Spooler
{
public:
    QString backendName() const override { return QStringLiteral("cups"); }
    QString location() const override { return QStringLiteral("localhost:631"); }
    // Listing queues and ports succeeds with empty lists, while the other calls fail with
    // NotFound.
    SpoolerStatus enumQueues(QList<PrinterQueueInfo> &) override { return {}; }
    SpoolerStatus enumPorts(QList<PortInfo> &) override { return {}; }
    SpoolerStatus queueInfo(const QString &, PrinterQueueInfo &) override { return none(); }
    SpoolerStatus setQueueAttributes(const QString &, std::uint32_t) override { return none(); }
    SpoolerStatus enumJobs(const QString &, QList<JobInfo> &) override { return none(); }
    SpoolerStatus startDocument(const QString &, const QString &, const QString &,
                                std::unique_ptr<SpoolerDocument> &) override
    {
        return none();
    }
    SpoolerStatus addSocketQueue(const QString &, const QString &, int, const QString &,
                                 const QString &ppd) override
    {
        // Keeps the PPD path it was given, so the test can check which file the add used.
        ppdGiven = ppd;
        return SpoolerStatus::failure(SpoolerError::AccessDenied,
                                      QStringLiteral("CUPS (localhost:631): Forbidden"));
    }
    QString ppdGiven;

private:
    static SpoolerStatus none() { return SpoolerStatus::failure(SpoolerError::NotFound, {}); }
};

// The driver registered for a queue, or an empty string when the key cannot be opened or has no
// Driver value.
QString registeredDriverOf(const QString &queue)
{
    RegistryKey key;
    QString driver;
    if (RegistryKey::open(RegistryHive::LocalMachine,
                          QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Queues\\") + queue,
                          RegistryKey::Access::Read, key))
        static_cast<void>(key.readString(QStringLiteral("Driver"), driver));
    return driver;
}

TEST(AddPrinterTest, OnTheLocalSpoolerTheQueueIsMadeAndItsDriverRegistered)
{
    // The registry is scoped to this test, so the Driver values written here do not outlast it.
    statwin::test::ScopedRegistry registry;
    QTemporaryDir folder;
    LocalSpooler spooler(folder.filePath(QStringLiteral("spooler.json")));
    AddPrinterRequest request{QStringLiteral("127.0.0.1"), 9105, QStringLiteral("Varnel_C210"),
                              kC210Driver};
    AddPrinterOutcome outcome = addPrinterByAddress(spooler, request, {});
    ASSERT_EQ(outcome.kind, AddPrinterOutcome::Kind::Added) << outcome.message.toStdString();
    // No administrator command when the spooler itself made the queue.
    EXPECT_TRUE(outcome.command.isEmpty());
    PrinterQueueInfo queue;
    ASSERT_TRUE(spooler.queueInfo(request.queueName, queue).ok());
    EXPECT_EQ(queue.driverName, kC210Driver);
    // The port name is built from the host and port as "IP_host_port".
    EXPECT_EQ(queue.portName, QStringLiteral("IP_127.0.0.1_9105"));
    EXPECT_EQ(registeredDriverOf(request.queueName), kC210Driver);

    // Again: the spooler says why, nothing else changes.
    outcome = addPrinterByAddress(spooler, request, {});
    EXPECT_EQ(outcome.kind, AddPrinterOutcome::Kind::Failed);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("exists already")))
        << outcome.message.toStdString();

    // Nothing unchecked reaches the spooler.
    request.queueName = QStringLiteral("Other");
    // The host with a space and an option is refused before the spooler is called, and no "Other"
    // queue appears.
    request.host = QStringLiteral("10.0.0.1 -o x");
    outcome = addPrinterByAddress(spooler, request, {});
    EXPECT_EQ(outcome.kind, AddPrinterOutcome::Kind::Failed);
    EXPECT_FALSE(spooler.queueInfo(QStringLiteral("Other"), queue).ok());
}

TEST(AddPrinterTest, RefusedByCupsItGivesTheAdministratorsCommandAndRegistersTheDriver)
{
    statwin::test::ScopedRegistry registry;
    QTemporaryDir ppds;
    {
        QFile file(ppds.filePath(QStringLiteral("c210.ppd")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("*PPD-Adobe: \"4.3\"\n*NickName: \"" + kC210Driver.toUtf8() + "\"\n");
    }
    RefusingSpooler spooler;
    const AddPrinterRequest request{QStringLiteral("192.168.7.20"), 9100,
                                    QStringLiteral("Varnel_C210"), kC210Driver};
    // The PPD is looked up by the driver's NickName in the given folder.
    const AddPrinterOutcome outcome = addPrinterByAddress(spooler, request, {ppds.path()});
    ASSERT_EQ(outcome.kind, AddPrinterOutcome::Kind::Refused);
    const QString ppd = ppds.filePath(QStringLiteral("c210.ppd"));
    EXPECT_EQ(spooler.ppdGiven, ppd);
    // The command to run as administrator names the queue, the socket URI from host and port, and
    // the PPD found.
    EXPECT_EQ(outcome.command,
              QStringLiteral("lpadmin -p Varnel_C210 -E -v socket://192.168.7.20:9100 -P ") + ppd);
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("Forbidden")));
    // The driver is registered for the queue even though the spooler refused the queue.
    EXPECT_EQ(registeredDriverOf(request.queueName), kC210Driver);
}

// ---- adding a printer: the dialog ------------------------------------------------------------

class AddPrinterDialogTest : public ::testing::Test
{
protected:
    // Registers two drivers in the scoped registry: the C210 driver with model "C210" and the
    // generic driver with an empty model. The m_registry member is built before SetUp runs, so
    // these writes land in it.
    void SetUp() override
    {
        ensureApplication();
        for (const auto &[driver, model] : {std::pair{kC210Driver, QStringLiteral("C210")},
                                            std::pair{kGenericDriver, QString()}}) {
            RegistryKey key;
            ASSERT_TRUE(RegistryKey::create(
                RegistryHive::LocalMachine,
                QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") + driver, {}, key));
            ASSERT_TRUE(key.writeString(QStringLiteral("PrinterModel"), model));
        }
    }

    // Finds a named child widget. It uses EXPECT because ASSERT cannot be used in a function that
    // returns a value, so a missing widget comes back as null.
    template<typename T>
    static T *child(QWidget &dialog, const char *name)
    {
        T *widget = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    statwin::test::ScopedRegistry m_registry;
};

TEST_F(AddPrinterDialogTest, AskingThePrinterFillsDriverAndNameThenAddMakesTheQueue)
{
    QTemporaryDir folder;
    LocalSpooler spooler(folder.filePath(QStringLiteral("spooler.json")));
    // A queue named Varnel_C210 exists already, so the name proposed later must differ from it.
    ASSERT_TRUE(spooler
                    .addSocketQueue(QStringLiteral("Varnel_C210"), QStringLiteral("10.1.1.1"), 9100,
                                    kC210Driver)
                    .ok());
    test::FakePjlPrinter printer("Varnel C210", true);
    ASSERT_TRUE(printer.listen());

    AddPrinterDialog dialog(spooler);
    QString added;
    dialog.setOnAdded([&](const QString &queue, const QString &) { added = queue; });
    dialog.show();
    auto *address = child<QLineEdit>(dialog, "address");
    auto *add = child<QPushButton>(dialog, "add");
    auto *problem = child<QLabel>(dialog, "problem");
    EXPECT_EQ(child<QSpinBox>(dialog, "port")->value(), 9100);

    // An address with shell characters disables both probe and add and shows why.
    address->setText(QStringLiteral("127.0.0.1; reboot"));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, "probe")->isEnabled());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("not a printer address")))
        << problem->text().toStdString();

    address->setText(QStringLiteral("127.0.0.1"));
    child<QSpinBox>(dialog, "port")->setValue(printer.port());
    child<QPushButton>(dialog, "probe")->click();
    auto *result = child<QLabel>(dialog, "probeResult");
    ASSERT_TRUE(waitUntil([&] { return result->text().contains(QStringLiteral("range")); }, 5s))
        << result->text().toStdString();
    // The driver is chosen from the model the fake printer reported.
    EXPECT_EQ(child<QComboBox>(dialog, "driver")->currentText(), kC210Driver);
    // The model's name is taken: the next one is proposed.
    EXPECT_EQ(child<QLineEdit>(dialog, "queueName")->text(), QStringLiteral("Varnel_C210_2"));
    ASSERT_TRUE(add->isEnabled()) << problem->text().toStdString();
    saveShot(dialog, QStringLiteral("add-printer"));

    add->click();
    // setOnAdded's callback receives the queue that was made.
    EXPECT_EQ(added, QStringLiteral("Varnel_C210_2"));
    PrinterQueueInfo queue;
    ASSERT_TRUE(spooler.queueInfo(QStringLiteral("Varnel_C210_2"), queue).ok());
    // The queue's port is the fake printer's address and port.
    EXPECT_EQ(queue.portName, QStringLiteral("IP_127.0.0.1_%1").arg(printer.port()));
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AddPrinterDialogTest, RefusedItShowsTheCommandToCopy)
{
    RefusingSpooler spooler;
    AddPrinterDialog dialog(spooler);
    // With no PPD folders the command below carries no -P part.
    dialog.setPpdFolders({});
    dialog.show();
    child<QLineEdit>(dialog, "address")->setText(QStringLiteral("printer.example.com"));
    child<QComboBox>(dialog, "driver")->setCurrentText(kGenericDriver);
    child<QLineEdit>(dialog, "queueName")->setText(QStringLiteral("Hall_Printer"));
    auto *add = child<QPushButton>(dialog, "add");
    ASSERT_TRUE(add->isEnabled()) << child<QLabel>(dialog, "problem")->text().toStdString();
    add->click();

    auto *command = child<QPlainTextEdit>(dialog, "adminCommand");
    EXPECT_TRUE(command->isVisible());
    // The port spin box keeps its default of 9100, which the command uses.
    EXPECT_EQ(command->toPlainText(),
              QStringLiteral("lpadmin -p Hall_Printer -E -v socket://printer.example.com:9100"));
    child<QPushButton>(dialog, "copyCommand")->click();
    // The copy button puts the command on the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), command->toPlainText());
    // A refused add leaves the dialog open, so the command can be copied.
    EXPECT_TRUE(dialog.isVisible());
    saveShot(dialog, QStringLiteral("add-printer-refused"));
}

} // namespace
} // namespace vn::monitor
