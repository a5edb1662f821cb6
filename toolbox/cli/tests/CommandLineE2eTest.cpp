// The command line for scripts against a real status monitor and simulated printers: the real
// vntoolbox program, run with no display at all, reads and changes settings through the
// exchange engine (with the panel password and the read-back), reports the status of every
// printer, and fails with a clear message and its own exit status.

#include "platform/NamedObjects.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace vn::test {
namespace {

// The exit statuses the usage text documents.
constexpr int kDone = 0;
// Each status is produced by one test below: a printer that stops answering gives 1, bad arguments
// or values give 2, an unknown queue gives 3, an open progress event gives 4, the panel lock gives
// 5, a value not kept gives 6, and vendor commands to another maker's printer give 7.
constexpr int kPrinterFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotInstalled = 3;
constexpr int kBusy = 4;
constexpr int kAuthentication = 5;
constexpr int kReadBack = 6;
constexpr int kNotAvailable = 7;

struct CliRun
{
    // Stays -1 when the program had to be killed for not ending.
    int exitCode = -1;
    QString out;
    QString err;

    // Output that is not a JSON object gives an empty object, so a key that is missing reads as
    // the default of toBool or toInt. That is why tests pass `true` to toBool when they expect
    // false.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

class CommandLineE2eTest : public ::testing::Test
{
protected:
    void SetUp() override { toolBoxApplication(); }

    // Runs the program in the world without any display; the engine's waits go ten times
    // faster.
    CliRun run(const QStringList &arguments, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing these variables leaves the program no display to open, so a run that tried to
        // show a window would fail.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("VN_TIME_SCALE"), QStringLiteral("0.1"));
        // Entries from `extra` are inserted last, so they override the system environment.
        for (const QString &name : extra.keys())
            environment.insert(name, extra.value(name));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(world.toolBoxProgram(), arguments);
        CliRun result;
        // A run still going after 180 s is killed and waited for, so no program outlives the test,
        // and the test records a failure.
        if (!process.waitForFinished(180000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "vntoolbox did not end: " << arguments.join(u' ').toStdString();
            return result;
        }
        // A crash would end the run abnormally, even though it might leave an exit code that looks
        // expected.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << arguments.join(u' ').toStdString();
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString printerSwitch(int index = 0) const
    {
        // QProcess passes each argument separately, so a queue name with blanks stays inside one
        // "/P:" argument.
        return QStringLiteral("/P:") + world.queueName(index);
    }

    // The printer's stored value of a setting.
    QString setting(const QString &name, int index = 0)
    {
        const std::optional<QStringList> lines =
            world.printer(index).control(QStringLiteral("settings"));
        if (!lines)
            return {};
        for (const QString &line : *lines) {
            // Matching `name` followed by "=" keeps TIMEOUT from matching a longer name that
            // starts with it.
            if (line.startsWith(name + u'='))
                return line.mid(name.size() + 1);
        }
        // An empty result also stands for "not found", so the expected values checked against it
        // are never empty.
        return {};
    }

    // The restarts in the printer's event log.
    qsizetype restarts()
    {
        const std::optional<QStringList> events = world.printer().control(QStringLiteral("events"));
        // -1 when the event log cannot be read, so a comparison with a count taken earlier fails.
        return events ? events->filter(QStringLiteral("restart (")).size() : -1;
    }

    void start()
    {
        QString error;
        ASSERT_TRUE(world.start(&error)) << error.toStdString();
    }

    ToolBoxWorld world;
};

TEST_F(CommandLineE2eTest, HelpPrintsWithoutADisplay)
{
    QString error;
    ASSERT_TRUE(world.setUp(&error)) << error.toStdString();
    // --help must succeed and list the actions with no display available.
    const CliRun help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, kDone) << help.err.toStdString();
    for (const char *option : {"--status", "--get", "--set", "--report", "--json"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option;
}

TEST_F(CommandLineE2eTest, SetReadsBackAndGetReadsTheNewValues)
{
    start();
    // The variable name and value are given in lower case; the printer keeps the value in
    // capitals.
    const CliRun set = run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("TIMEOUT=45"),
                            QStringLiteral("lang=german"), QStringLiteral("--json")});
    ASSERT_EQ(set.exitCode, kDone) << set.err.toStdString() << set.out.toStdString();
    EXPECT_TRUE(set.json().value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"45");
    EXPECT_EQ(setting(QStringLiteral("LANG")), u"GERMAN");

    // The get mixes settable variables with a read-only identity value and a network value, all in
    // one run.
    const CliRun get = run({printerSwitch(), QStringLiteral("--get"), QStringLiteral("TIMEOUT"),
                            QStringLiteral("LANG"), QStringLiteral("SERVICETAG"),
                            QStringLiteral("IPADDRESS"), QStringLiteral("--json")});
    ASSERT_EQ(get.exitCode, kDone) << get.err.toStdString();
    const QJsonObject values = get.json().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("TIMEOUT")).toString(), u"45");
    EXPECT_EQ(values.value(QStringLiteral("LANG")).toString(), u"GERMAN");
    EXPECT_FALSE(values.value(QStringLiteral("SERVICETAG")).toString().isEmpty());
    EXPECT_EQ(values.value(QStringLiteral("IPADDRESS")).toString(), u"192.168.0.10");

    // Plain output: one VARIABLE=VALUE line each.
    const CliRun plain = run({printerSwitch(), QStringLiteral("--get"), QStringLiteral("timeout")});
    ASSERT_EQ(plain.exitCode, kDone) << plain.err.toStdString();
    // A name asked for in lower case is printed in capitals, one line per variable, each followed
    // by a newline.
    EXPECT_EQ(plain.out, u"TIMEOUT=45\n");
}

TEST_F(CommandLineE2eTest, AValueThePrinterDoesNotKeepFailsTheReadBack)
{
    start();
    // The simulated printer ignores this one DEFAULT command, so the value stays "OFF" and only
    // the read-back can notice.
    ASSERT_TRUE(world.printer().control(QStringLiteral("refuse DEFAULT IWASPSE")));
    const CliRun set =
        run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("IWASPSE=BIG1")});
    EXPECT_EQ(set.exitCode, kReadBack) << set.err.toStdString();
    EXPECT_TRUE(set.err.contains(u"IWASPSE reads back as \"OFF\", not \"BIG1\""))
        << set.err.toStdString();
}

TEST_F(CommandLineE2eTest, ALockedPanelTakesThePasswordFromTheEnvironmentOrAFile)
{
    start();
    // From here on, every protected exchange needs the panel password 1234.
    ASSERT_TRUE(world.printer().control(QStringLiteral("panel-lock on 1234")));
    const QStringList setTimeout{printerSwitch(), QStringLiteral("--set"),
                                 QStringLiteral("TIMEOUT=60")};

    // No password: nothing is sent, and the message says where a password goes.
    const CliRun none = run(setTimeout);
    // With no password, the run fails with status 5 and the message names the environment variable
    // to set.
    EXPECT_EQ(none.exitCode, kAuthentication);
    EXPECT_TRUE(none.err.contains(u"VNTOOLBOX_PANEL_PASSWORD")) << none.err.toStdString();

    // A wrong one is refused by the printer.
    QProcessEnvironment wrong;
    wrong.insert(QStringLiteral("VNTOOLBOX_PANEL_PASSWORD"), QStringLiteral("9999"));
    // --json still prints an object on failure, with "ok" false and the exit status repeated in
    // it.
    const CliRun refused = run(setTimeout + QStringList{QStringLiteral("--json")}, wrong);
    EXPECT_EQ(refused.exitCode, kAuthentication);
    EXPECT_TRUE(refused.err.contains(u"Authentication failed.")) << refused.err.toStdString();
    EXPECT_FALSE(refused.json().value(QStringLiteral("ok")).toBool(true));
    EXPECT_EQ(refused.json().value(QStringLiteral("exitCode")).toInt(), kAuthentication);
    // TIMEOUT still holds the simulated printer's starting value of 30, so the refused password
    // stopped the set.
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"30");

    // The right one, from a file.
    const QString file = world.root() + QStringLiteral("/panel-password");
    QFile password(file);
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    // The password file ends with a newline; the run still succeeds, so the newline does not
    // become part of the password.
    password.write("1234\n");
    password.close();
    const CliRun accepted = run(setTimeout + QStringList{QStringLiteral("--password-file"), file});
    EXPECT_EQ(accepted.exitCode, kDone) << accepted.err.toStdString();
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"60");
}

TEST_F(CommandLineE2eTest, StatusWithoutAPrinterReportsEveryPrinterOfTheRange)
{
    start();
    PrinterSetup second;
    second.queueName = QStringLiteral("Varnel C210 Second");
    QString error;
    ASSERT_GE(world.addPrinter(second, &error), 0) << error.toStdString();
    // The second printer gets low black toner and an open front cover, which should make it need
    // attention and report an error.
    ASSERT_TRUE(world.printer(1).control(QStringLiteral("toner black 4")));
    ASSERT_TRUE(world.printer(1).control(QStringLiteral("cover open front")));
    // Waiting until the monitor knows the new queue keeps the status run from finding no data for
    // it.
    ASSERT_TRUE(world.waitForMonitor(second.queueName));

    // With no /P:, the status run reports every printer of the range in one "printers" array.
    const CliRun status = run({QStringLiteral("--status"), QStringLiteral("--json")});
    ASSERT_EQ(status.exitCode, kDone) << status.err.toStdString() << status.out.toStdString();
    const QJsonArray printers = status.json().value(QStringLiteral("printers")).toArray();
    ASSERT_EQ(printers.size(), 2) << status.out.toStdString();
    QJsonObject first;
    QJsonObject troubled;
    // Each printer is found by its name, so the test does not depend on the order of the array.
    for (const QJsonValue &printer : printers) {
        const QJsonObject object = printer.toObject();
        if (object.value(QStringLiteral("printer")).toString() == second.queueName)
            troubled = object;
        else
            first = object;
    }
    EXPECT_EQ(first.value(QStringLiteral("status")).toString(), u"Ready");
    EXPECT_FALSE(first.value(QStringLiteral("attention")).toBool(true));
    EXPECT_TRUE(troubled.value(QStringLiteral("attention")).toBool());
    EXPECT_EQ(troubled.value(QStringLiteral("error")).toString(), u"077-300");
    const QJsonObject black = troubled.value(QStringLiteral("toner"))
                                  .toObject()
                                  .value(QStringLiteral("black"))
                                  .toObject();
    EXPECT_EQ(black.value(QStringLiteral("level")).toInt(), 4);
    // A level of 4 with the supply state "low" shows that level and supply code are reported
    // separately.
    EXPECT_EQ(black.value(QStringLiteral("state")).toString(), u"low");

    // Text for a terminal, one printer.
    const CliRun text = run({printerSwitch(1), QStringLiteral("--status")});
    ASSERT_EQ(text.exitCode, kDone) << text.err.toStdString();
    // The text form starts with the queue name and puts the low toner in the "black 4% (low)"
    // form.
    EXPECT_TRUE(text.out.startsWith(second.queueName + QStringLiteral(": ")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(u"black 4% (low)")) << text.out.toStdString();
}

TEST_F(CommandLineE2eTest, APrinterThatStopsAnsweringFailsWithAMessage)
{
    start();
    world.printer().stop();
    const CliRun get = run({printerSwitch(), QStringLiteral("--get"), QStringLiteral("TIMEOUT"),
                            QStringLiteral("--json")});
    // The failure is reported by the exit status and on stderr, and the JSON object carries the
    // same status.
    EXPECT_EQ(get.exitCode, kPrinterFailed) << get.out.toStdString();
    EXPECT_TRUE(get.err.contains(u"Failed to acquire the information.")) << get.err.toStdString();
    EXPECT_EQ(get.json().value(QStringLiteral("exitCode")).toInt(), kPrinterFailed);

    const CliRun status =
        run({printerSwitch(), QStringLiteral("--status"), QStringLiteral("--json")});
    // The status run still reports the stopped printer, flagged for attention and not "Ready".
    const QJsonObject printer =
        status.json().value(QStringLiteral("printers")).toArray().at(0).toObject();
    EXPECT_TRUE(printer.value(QStringLiteral("attention")).toBool()) << status.out.toStdString();
    EXPECT_NE(printer.value(QStringLiteral("status")).toString(), u"Ready");
}

TEST_F(CommandLineE2eTest, UnusableRequestsFailBeforeAnythingIsSent)
{
    start();
    struct
    {
        QStringList arguments;
        int exitCode;
        const char16_t *message;
    } cases[] = {
        {{printerSwitch(), QStringLiteral("--get"), QStringLiteral("NOSUCHVARIABLE")},
         kUsage,
         u"Unknown variable \"NOSUCHVARIABLE\""},
        {{printerSwitch(), QStringLiteral("--set"), QStringLiteral("TIMEOUT=999")},
         kUsage,
         u"TIMEOUT cannot be \"999\""},
        {{printerSwitch(), QStringLiteral("--set"), QStringLiteral("SERVICETAG=X")},
         kUsage,
         u"SERVICETAG cannot be changed"},
        {{QStringLiteral("/P:No Such Queue"), QStringLiteral("--get"), QStringLiteral("LANG")},
         kNotInstalled,
         u"No printer queue \"No Such Queue\""},
        {{printerSwitch(), QStringLiteral("--report"), QStringLiteral("EVERYTHING")},
         kUsage,
         u"Unknown report \"EVERYTHING\""},
    };
    for (const auto &c : cases) {
        const CliRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf16(c.message))) << result.err.toStdString();
    }
    // TIMEOUT keeps its starting value of 30, so the refused TIMEOUT=999 reached the printer in no
    // form.
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"30");
}

TEST_F(CommandLineE2eTest, AnExchangeRunningInAToolBoxWindowMakesTheScriptBusy)
{
    start();
    // What a Tool Box window holds while its progress dialog is open.
    NamedEvent progress;
    // Creates the same named event a window's progress dialog holds for this queue. While it
    // exists, the script must back off with status 4 and change nothing.
    ASSERT_TRUE(
        progress.create(progressEventName(world.queueName()), NamedEvent::Reset::Automatic, false));
    const CliRun set =
        run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("TIMEOUT=90")});
    EXPECT_EQ(set.exitCode, kBusy);
    EXPECT_TRUE(set.err.contains(u"Another exchange with the printer is running."))
        << set.err.toStdString();
    // Once the event is closed, the same set goes through and the value becomes 90.
    progress.close();
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"30");
    EXPECT_EQ(
        run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("TIMEOUT=90")}).exitCode,
        kDone);
    EXPECT_EQ(setting(QStringLiteral("TIMEOUT")), u"90");
}

TEST_F(CommandLineE2eTest, RestartAfterTheSettingsRestartsThePrinterAndStillReadsBack)
{
    start();
    ASSERT_TRUE(world.printer().control(QStringLiteral("timing reboot 200")));
    ASSERT_TRUE(world.printer().control(QStringLiteral("timing warmup 200")));
    // Without --restart the run says that the setting waits for one.
    const CliRun waiting =
        run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("IWAAUTOLOG=ON")});
    // A setting that takes effect only after a restart still ends with status 0, and the output
    // says it waits for a restart.
    ASSERT_EQ(waiting.exitCode, kDone) << waiting.err.toStdString();
    EXPECT_TRUE(waiting.out.contains(u"after the printer restarts")) << waiting.out.toStdString();

    // The restart count is taken just before the run, so exactly one more restart must appear
    // afterwards.
    const qsizetype restartsBefore = restarts();
    const CliRun set =
        run({printerSwitch(), QStringLiteral("--set"), QStringLiteral("IWAAUTOLOG=OFF"),
             QStringLiteral("--restart"), QStringLiteral("--json")});
    ASSERT_EQ(set.exitCode, kDone) << set.err.toStdString();
    // With --restart the run reports that no restart is needed any more, and the read-back after
    // the restart finds OFF.
    EXPECT_FALSE(set.json().value(QStringLiteral("restartNeeded")).toBool(true));
    EXPECT_EQ(setting(QStringLiteral("IWAAUTOLOG")), u"OFF");
    EXPECT_EQ(restarts(), restartsBefore + 1);
}

TEST_F(CommandLineE2eTest, AReportIsPrinted)
{
    start();
    // The report name is given in lower case; the printer's event log must still show ERRLOG.
    const CliRun report =
        run({printerSwitch(), QStringLiteral("--report"), QStringLiteral("errlog")});
    ASSERT_EQ(report.exitCode, kDone) << report.err.toStdString();
    const std::optional<QStringList> events = world.printer().control(QStringLiteral("events"));
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->join(u'\n').contains(u"ERRLOG")) << events->join(u'\n').toStdString();
}

TEST_F(CommandLineE2eTest, APjlPrinterOfAnotherMakerHasAStatusButNoVendorCommands)
{
    PrinterSetup printer;
    printer.queueName = QStringLiteral("Office PJL Printer");
    printer.driverName = QStringLiteral("Generic PJL Printer");
    printer.model = QStringLiteral("PJL");
    // The scenario makes the simulated printer a generic PJL device rather than one of the range.
    printer.scenario = R"({"device": {"generic": true}})";
    QString error;
    ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
    ASSERT_TRUE(world.printer().control(QStringLiteral("cover open front")));

    const CliRun status =
        run({printerSwitch(), QStringLiteral("--status"), QStringLiteral("--json")});
    EXPECT_EQ(status.exitCode, kDone) << status.err.toStdString();
    const QJsonObject state =
        status.json().value(QStringLiteral("printers")).toArray().at(0).toObject();
    // The status is read through the monitor like any other printer's, and the open cover raises
    // attention.
    EXPECT_TRUE(state.value(QStringLiteral("attention")).toBool()) << status.out.toStdString();

    const QString notAvailable = QStringLiteral("This function is not available for this printer.");
    const QList<QStringList> vendorOnly = {
        {QStringLiteral("--get"), QStringLiteral("TIMEOUT"), QStringLiteral("--json")},
        {QStringLiteral("--set"), QStringLiteral("TIMEOUT=45")},
        {QStringLiteral("--report"), QStringLiteral("ERRLOG")},
    };
    for (const QStringList &arguments : vendorOnly) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun refused = run(QStringList{printerSwitch()} + arguments);
        // Get, set and report all end with status 7 and a message saying the function is not
        // available.
        EXPECT_EQ(refused.exitCode, kNotAvailable) << refused.out.toStdString();
        EXPECT_TRUE(refused.err.contains(notAvailable)) << refused.err.toStdString();
    }
    // Nothing of the range's was sent to the printer.
    const auto events = world.printer().control(QStringLiteral("events"));
    ASSERT_TRUE(events);
    // The printer's log has no "ignored" entry, so no vendor command reached it.
    EXPECT_FALSE(events->join(u'\n').contains(QStringLiteral("ignored")))
        << events->join(u'\n').toStdString();
}

} // namespace
} // namespace vn::test
