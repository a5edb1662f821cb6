// The printer in process, on a manual clock. How the Tool Box's own PJL code reads its answers is
// checked beside that code (toolbox/pjl/tests/SimulatorAnswersTest.cpp).

#include "SimHarness.h"
#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/PanelPassword.h"
#include "printersim/core/StateFile.h"
#include "printerwire/PanelKey.h"
#include "printerwire/StatusItems.h"
#include "printerwire/StatusModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::printersim::testing;
using namespace vn::status;

// Finds the echoed command (its CR LF included) and the first form feed after it, and returns the
// bytes between them minus the 2-byte CR LF before the form feed. For example, "@PJL DINQUIRE
// LANG\r\nFRENCH\r\n\f" with the 20-byte echo gives mid(20, 6) = "FRENCH". The result is empty if
// the echo or the form feed is missing.
QByteArray bodyOf(const QByteArray &answer, const QByteArray &echo)
{
    const qsizetype start = answer.indexOf(echo);
    if (start < 0)
        return {};
    const qsizetype bodyStart = start + echo.size();
    const qsizetype formFeed = answer.indexOf('\f', bodyStart);
    return formFeed < 0 ? QByteArray() : answer.mid(bodyStart, formFeed - bodyStart - 2);
}

// Each element is one answer or report without its form feed.
QList<QByteArray> blocks(const QByteArray &output)
{
    QList<QByteArray> list = output.split('\f');
    // Dropping the empty piece after the final form feed means an empty take() gives no blocks at
    // all.
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

// Fits exactly the listed options, replacing whatever set the model starts with.
PrinterModel modelWith(const QStringList &options)
{
    PrinterModel model;
    model.options = QSet<QString>(options.begin(), options.end());
    return model;
}

TEST(PrinterSession, AnswersInTheToolBoxFormatAndRefusesUnknownVariables)
{
    Harness harness;
    const QByteArray answer = harness.exchange(job("@PJL DINQUIRE LANG\r\n"));
    EXPECT_EQ(answer, "@PJL DINQUIRE LANG\r\nENGLISH\r\n\f");

    // In a job with two inquiries each one is answered; the unknown one ends with "?" as its body.
    const QByteArray refused =
        harness.exchange(job("@PJL DINQUIRE LANG\r\n@PJL DINQUIRE NOSUCHTHING\r\n"));
    EXPECT_TRUE(refused.endsWith("@PJL DINQUIRE NOSUCHTHING\r\n?\r\n\f"));

    EXPECT_EQ(harness.exchange(job("@PJL ECHO 12 ab\r\n")), "@PJL ECHO 12 ab\r\n\r\n\f");
    EXPECT_EQ(harness.exchange(job("@PJL INFO NOSUCHCATEGORY\r\n")),
              "@PJL INFO NOSUCHCATEGORY\r\n?\r\n\f");
}

TEST(PrinterSession, WiredKeysComeFirstSoThatTheFirstMatchIsTheWiredValue)
{
    Harness harness(modelWith({QStringLiteral("WLAN"), QStringLiteral("IPV6")}));
    // Writing model.tcpip directly sets the active values at once. IWASETTCPIP, by contrast, only
    // takes effect at a restart (see TcpIpSettingsApplyAtTheNextRestart).
    harness.printer.model().tcpip.insert(QStringLiteral("IPADDRESS"), QStringLiteral("0a000005"));
    harness.printer.model().tcpip.insert(QStringLiteral("WLIPADDRESS"), QStringLiteral("0a000006"));
    const QByteArray body =
        bodyOf(harness.exchange(job("@PJL INFO IWATCPIP\r\n")), "@PJL INFO IWATCPIP\r\n");
    // indexOf("IPADDRESS=") would also match inside "WLIPADDRESS=" or "VSIPADDRESS=". The 18 bytes
    // only read "IPADDRESS=0a000005" if the wired key comes before both.
    const qsizetype at = body.indexOf("IPADDRESS=");
    EXPECT_EQ(body.mid(at, 18), "IPADDRESS=0a000005");
    EXPECT_LT(at, body.indexOf("WLIPADDRESS="));
    EXPECT_LT(at, body.indexOf("VSIPADDRESS="));
    EXPECT_TRUE(body.contains("VSSTACKMODE=DUAL"));
}

// ---- Settings survive a restart ----------------------------------------------------------------

TEST(PrinterSession, DefaultSurvivesReboot)
{
    Harness harness;
    // Different restart and warm-up times let the test tell the two phases apart.
    harness.printer.model().timing.reboot = Milliseconds(8000);
    harness.printer.model().timing.warmup = Milliseconds(3000);
    Connection &first = harness.connect();
    // The job is fed directly rather than through exchange(), because REBOOT closes the
    // connection.
    first.session.feed(
        job("@PJL DEFAULT LANG=FRENCH\r\n@PJL DEFAULT POWERSAVETIME=15\r\n@PJL REBOOT\r\n"));
    // Advancing by zero runs what is due now. The connection only closes here, after feed() has
    // returned, so the restart runs as a scheduled step.
    harness.scheduler.advance(Milliseconds::zero());
    EXPECT_TRUE(first.transport.closed) << "the restart drops the connection";
    EXPECT_FALSE(harness.printer.available());

    // 7999 ms and then 1 ms pin availability to exactly timing.reboot after the restart began.
    harness.scheduler.advance(Milliseconds(7999));
    EXPECT_FALSE(harness.printer.available());
    harness.scheduler.advance(Milliseconds(1));
    ASSERT_TRUE(harness.printer.available());
    // Once back, the printer reports warming up for timing.warmup while it already answers
    // inquiries.
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kWarmingUp);

    const QByteArray answer =
        harness.exchange(job("@PJL DINQUIRE LANG\r\n@PJL DINQUIRE POWERSAVETIME\r\n"));
    EXPECT_EQ(bodyOf(answer, "@PJL DINQUIRE LANG\r\n"), "FRENCH");
    EXPECT_EQ(bodyOf(answer, "@PJL DINQUIRE POWERSAVETIME\r\n"), "15");
    harness.scheduler.advance(Milliseconds(3000));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kReady);
}

TEST(PrinterSession, DefaultIgnoresValuesThePrinterDoesNotTake)
{
    Harness harness;
    harness.exchange(
        job("@PJL DEFAULT POWERSAVETIME=31\r\n@PJL DEFAULT TIMEOUT=4\r\n@PJL DEFAULT "
            "LANG=KLINGON\r\n@PJL DEFAULT IWAMEMFS_SIZE=550\r\n@PJL DEFAULT TIMEOUT=0\r\n"
            "@PJL DEFAULT iwaaltitude = 2\r\n"));
    const PrinterModel &model = harness.printer.model();
    // Values the printer does not take are dropped and the earlier value stays: POWERSAVETIME=31,
    // TIMEOUT=4, LANG=KLINGON and IWAMEMFS_SIZE=550. TIMEOUT=0 is taken. A lower-case name with
    // spaces around "=" is stored under its upper-case name.
    EXPECT_EQ(model.setting(QStringLiteral("POWERSAVETIME")), QStringLiteral("5"));
    EXPECT_EQ(model.setting(QStringLiteral("LANG")), QStringLiteral("ENGLISH"));
    EXPECT_EQ(model.setting(QStringLiteral("IWAMEMFS_SIZE")), QStringLiteral("100"));
    EXPECT_EQ(model.setting(QStringLiteral("TIMEOUT")), QStringLiteral("0"));
    EXPECT_EQ(model.setting(QStringLiteral("IWAALTITUDE")), QStringLiteral("2"));
}

TEST(PrinterSession, TcpIpSettingsApplyAtTheNextRestart)
{
    Harness harness;
    // A short restart time lets a single advance(100) cover the whole restart.
    harness.printer.model().timing.reboot = Milliseconds(100);
    harness.exchange(job("@PJL IWASETTCPIP IPMODE=MANUAL\r\n@PJL IWASETTCPIP IPADDRESS=C0A80164\r\n"
                         "@PJL IWASETTCPIP GTWADDRESS=nothex!\r\n"));
    // IWASETTCPIP only changes pending values, so before the restart INFO IWATCPIP still shows
    // DHCP.
    QByteArray body =
        bodyOf(harness.exchange(job("@PJL INFO IWATCPIP\r\n")), "@PJL INFO IWATCPIP\r\n");
    EXPECT_TRUE(body.contains("IPMODE=DHCP\r\n"));
    harness.exchange(job("@PJL REBOOT\r\n"));
    harness.scheduler.advance(Milliseconds(100));
    body = bodyOf(harness.exchange(job("@PJL INFO IWATCPIP\r\n")), "@PJL INFO IWATCPIP\r\n");
    EXPECT_TRUE(body.contains("IPMODE=MANUAL\r\n"));
    // After the restart the pending address is active and reads back in lower-case hex.
    EXPECT_TRUE(body.contains("IPADDRESS=c0a80164\r\n"));
    // The malformed gateway "nothex!" is not taken, so the gateway does not take the value sent.
    EXPECT_TRUE(body.contains("GTWADDRESS=c0a80001\r\n"));
}

TEST(PrinterSession, NvminitRestoresFactorySettingsAndRestarts)
{
    Harness harness;
    harness.exchange(
        job("@PJL DEFAULT LANG=GERMAN\r\n@PJL REGIADJUSTMENT DIRECTION=PROCESS ADJM=0x01\r\n"));
    // NVMINIT AUDITRONPV counts a meter reset and does not restart the printer.
    harness.exchange(job("@PJL NVMINIT AUDITRONPV\r\n"));
    EXPECT_EQ(harness.printer.model().counters.meterResets, 1u);
    // NVMINIT EEPROM restores factory settings and starts a restart, so the printer is unavailable
    // right after the answer.
    harness.exchange(job("@PJL NVMINIT EEPROM\r\n"));
    EXPECT_FALSE(harness.printer.available());
    EXPECT_EQ(harness.printer.model().setting(QStringLiteral("LANG")), QStringLiteral("ENGLISH"));
    // Index 1 of process is the ADJM value set to 1 above, now zero again.
    EXPECT_EQ(harness.printer.model().registration.process[1], 0);
}

TEST(PrinterSession, StateFileKeepsSettingsAndNeverThePassword)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const StateFile file(folder.filePath(QStringLiteral("state.json")));
    PrinterModel model;
    model.settings.insert(QStringLiteral("LANG"), QStringLiteral("DUTCH"));
    model.tcpipPending.insert(QStringLiteral("IPMODE"), QStringLiteral("BOOTP"));
    // The model keeps only the lock that makeLock derives from the digits, never the digits
    // themselves.
    model.panelLock = *PanelPassword::makeLock(u"4321");
    model.counters.colorPages = 12;
    model.registration.lateral = {2, 0, -3};
    QString error;
    ASSERT_TRUE(file.save(model, &error)) << error.toStdString();

    QFile raw(file.path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Neither the digits nor that longer form may appear anywhere in the saved JSON text.
    EXPECT_FALSE(text.contains("4321"));
    EXPECT_FALSE(text.contains("432100"));
    // The state file must not be readable by group or others.
    EXPECT_EQ(raw.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    PrinterModel loaded;
    bool wasLoaded = false;
    // wasLoaded reports that a file was actually read, as opposed to load() succeeding with no
    // file present.
    ASSERT_TRUE(file.load(loaded, &error, &wasLoaded)) << error.toStdString();
    EXPECT_TRUE(wasLoaded);
    EXPECT_EQ(loaded.setting(QStringLiteral("LANG")), QStringLiteral("DUTCH"));
    EXPECT_EQ(loaded.tcpipPending.value(QStringLiteral("IPMODE")), QStringLiteral("BOOTP"));
    EXPECT_EQ(loaded.counters.colorPages, 12u);
    EXPECT_EQ(loaded.registration.lateral[2], -3);
    // The check uses the first 4 bytes of the default panel key, and an encoding made the way a
    // client makes it, so a restored lock still accepts the right password.
    const PanelKey key = DefaultPanelKey();
    const QByteArray keyBytes(reinterpret_cast<const char *>(key.data()), 4);
    EXPECT_TRUE(PanelPassword::verify(loaded.panelLock,
                                      EncodePanelPassword(u"4321", key)->toLatin1(), keyBytes));

    // The file is overwritten with truncated JSON. load() then fails, names the path in its
    // message, and the target model keeps its default LANG.
    QFile broken(file.path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{\"version\": 1, \"settings\": [");
    broken.close();
    PrinterModel untouched;
    EXPECT_FALSE(file.load(untouched, &error));
    EXPECT_TRUE(error.contains(file.path()));
    EXPECT_EQ(untouched.setting(QStringLiteral("LANG")), QStringLiteral("ENGLISH"));
}

// ---- Engine checks -----------------------------------------------------------------------------

TEST(PrinterSession, EngineCheckYieldsItsReportSequence)
{
    Harness harness;
    // Reports are spaced one diagStep apart, so 1000 ms with 500 ms polls makes every gap exact.
    harness.printer.model().timing.diagStep = Milliseconds(1000);
    Connection &connection = harness.connect();
    // The job is fed directly, so the reports that follow arrive on this connection after
    // exchange-style reading would have ended.
    connection.session.feed(job("@PJL IWAIOTCHECK FUNCTION=FUSERMTR\r\n"));

    QList<QByteArray> seen;
    QList<qint64> times;
    // Polling every 500 ms for 10 s records each block with the clock time at which it was taken.
    for (int i = 0; i < 20; ++i) {
        for (const QByteArray &block : blocks(connection.take())) {
            seen.append(block);
            times.append(harness.scheduler.now().count());
        }
        harness.scheduler.advance(Milliseconds(500));
    }
    // The immediate answer 0 accepts the check. The reports follow: DIAGSTATUS=6, three ON/OFF
    // readings of the function, DIAGSTATUS=7, then DIAGSTATUS=0.
    const QList<QByteArray> expected{
        "@PJL IWAIOTCHECK FUNCTION=FUSERMTR\r\n0\r\n",
        "@PJL USTATUS IWADIAG\r\nDIAGSTATUS=6\r\n",
        "@PJL USTATUS IWADIAG\r\nID=FUSERMTR\r\nSTATUS=ON\r\n",
        "@PJL USTATUS IWADIAG\r\nID=FUSERMTR\r\nSTATUS=ON\r\n",
        "@PJL USTATUS IWADIAG\r\nID=FUSERMTR\r\nSTATUS=OFF\r\n",
        "@PJL USTATUS IWADIAG\r\nDIAGSTATUS=7\r\n",
        "@PJL USTATUS IWADIAG\r\nDIAGSTATUS=0\r\n",
    };
    EXPECT_EQ(seen, expected);
    // The comparison starts at index 2, so only the gaps from the DIAGSTATUS=6 report onward are
    // checked; the gap between the answer and the first report is not.
    for (qsizetype i = 2; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 1000) << "reports are one step apart";
    // After the last report the firmware status is back to ready.
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kReady);
}

TEST(PrinterSession, EngineCheckShowsInTheFirmwareStatusWhileItRuns)
{
    Harness harness;
    harness.exchange(job("@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n"));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kEngineCheck);
    // 60 s is enough for the check to finish with the default timing used here.
    harness.scheduler.advance(Milliseconds(60000));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kReady);
}

struct Refusal
{
    const char *name;
    const char *control; // a control command that sets the printer up, or ""
    const char *function;
    // The expected number in the answer body.
    int code;
};

// Each case gets a fresh harness so no setup leaks into the next. A refusal answers with its code,
// and no DIAGSTATUS report follows, even 60 s later.
TEST(PrinterSession, EngineCheckRefusesWithTheDocumentedCodes)
{
    const Refusal cases[] = {
        {"on demand", "diag refuse 7", "MAINMTR", 7},
        {"unknown function", "", "NOSUCHMOTOR", 6},
        {"cover open", "cover open side", "MAINMTR", 2},
        {"consumable missing", "supply cyan missing", "DISPENCEMTRC", 4},
        {"other error", "jam tray1", "FEEDROLL", 3},
        {"printing", "printing on", "REGICLUTCH", 1},
    };
    for (const Refusal &c : cases) {
        Harness harness;
        ControlInterpreter control(harness.printer);
        // An empty control string means the case needs no setup.
        if (*c.control) {
            ASSERT_TRUE(control.execute(QLatin1String(c.control)).ok) << c.name;
        }
        const QByteArray line = QByteArray("@PJL IWAIOTCHECK FUNCTION=") + c.function + "\r\n";
        const QByteArray answer = harness.exchange(job(line));
        EXPECT_EQ(answer, line + QByteArray::number(c.code) + "\r\n\f") << c.name;
        harness.scheduler.advance(Milliseconds(60000));
        // The whole output of the harness's last connection is searched, not only the answer.
        EXPECT_FALSE(harness.connections.back()->transport.output.contains("DIAGSTATUS")) << c.name;
    }

    // A check accepted through exchange() keeps running after that exchange, so the second request
    // hits a running check and is refused with 5.
    Harness harness;
    harness.exchange(job("@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n"));
    EXPECT_EQ(harness.exchange(job("@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n")),
              "@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n5\r\n\f")
        << "a second check while one runs";
}

TEST(PrinterSession, EngineCheckEndsEarlyOnStopAndOnAnError)
{
    Harness harness;
    Connection &connection = harness.connect();
    connection.session.feed(job("@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n"));
    // 1.5 s into the check, STOP ends it: the last block carries DIAGSTATUS=1 and the printer no
    // longer reports a running check.
    harness.scheduler.advance(Milliseconds(1500));
    connection.session.feed(job("@PJL IWAIOTCHECK STOP\r\n"));
    EXPECT_TRUE(connection.take().endsWith("DIAGSTATUS=1\r\n\f"));
    EXPECT_FALSE(harness.printer.engineCheckRunning());

    Connection &second = harness.connect();
    second.session.feed(job("@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n"));
    harness.scheduler.advance(Milliseconds(1500));
    ControlInterpreter control(harness.printer);
    control.execute(QStringLiteral("cover open front"));
    // Opening the cover while a check runs ends it within the next 1000 ms, with DIAGSTATUS=2 as
    // the last report.
    harness.scheduler.advance(Milliseconds(1000));
    EXPECT_TRUE(second.take().endsWith("@PJL USTATUS IWADIAG\r\nDIAGSTATUS=2\r\n\f"));
}

// ---- Panel lock --------------------------------------------------------------------------------

TEST(PrinterSession, PanelPasswordIsCheckedWithTheSharedKey)
{
    // A locked panel makes DINQUIRE IWAPANELLOCK answer ON.
    PrinterModel model;
    model.panelLock = *PanelPassword::makeLock(u"0042");
    Harness harness(std::move(model));
    EXPECT_EQ(bodyOf(harness.exchange(job("@PJL DINQUIRE IWAPANELLOCK\r\n")),
                     "@PJL DINQUIRE IWAPANELLOCK\r\n"),
              "ON");

    const auto command = [](const QString &encoded) {
        return "@PJL IWAPWD PNLENCRYPTPWD=\"" + encoded.toLatin1() + "\"\r\n";
    };
    // Returns only the body of the IWAPWD answer, found by its own echoed line.
    const auto result = [&harness, &command](const QString &encoded) {
        return bodyOf(harness.exchange(job(command(encoded))), command(encoded));
    };
    // Passwords are encoded with the default shared key, as a client would send them; the printer
    // decodes them with its own key.
    const PanelKey key = DefaultPanelKey();
    const QString right = *EncodePanelPassword(u"0042", key);
    const QString wrong = *EncodePanelPassword(u"0043", key);

    EXPECT_EQ(result(right), "RESULT=OK");
    EXPECT_EQ(result(wrong), "RESULT=NG");
    // Empty, malformed and well-formed but non-matching encodings all answer RESULT=NG rather than
    // producing an error or no answer.
    for (const char *garbage : {"", "AAAAAAAA", "not base64", "QUJDREVGR0hJ"})
        EXPECT_EQ(result(QLatin1String(garbage)), "RESULT=NG") << garbage;

    // Another key: the right digits no longer decode.
    harness.printer.setPanelKey("Wxyz");
    // After the printer's key changes, the same encoded string no longer matches.
    EXPECT_EQ(result(right), "RESULT=NG");

    // Nothing of the password reaches the journal.
    for (const RecordedJob &recorded : harness.printer.journal().jobs()) {
        if (recorded.bytes.contains("IWAPWD")) {
            EXPECT_TRUE(recorded.redacted);
            EXPECT_FALSE(recorded.bytes.contains(right.toLatin1()));
        }
    }
}

TEST(PrinterSession, UnlockedPanelAcceptsAnyPassword)
{
    Harness harness;
    EXPECT_EQ(bodyOf(harness.exchange(job("@PJL DINQUIRE IWAPANELLOCK\r\n")),
                     "@PJL DINQUIRE IWAPANELLOCK\r\n"),
              "OFF");
    // With no lock set, any password is answered RESULT=OK.
    const QByteArray answer = harness.exchange(job("@PJL IWAPWD PNLENCRYPTPWD=\"AAAAAAAA\"\r\n"));
    EXPECT_TRUE(answer.endsWith("RESULT=OK\r\n\f"));
}

// ---- Jobs --------------------------------------------------------------------------------------

// The paper wrinkle check job: header, 92-byte page description, UEL, "@PJL EOJ".
QByteArray wrinkleCheckJob()
{
    // Each header line ends in CR LF; ENTER LANGUAGE is last, so the page description follows it
    // directly.
    QByteArray header;
    for (const char *line : {"@PJL JOB MODE=PRINTER",
                             "@PJL COMMENT DNAME=Paper Wrinkle Check Mode",
                             "@PJL IWAIOTCHECK STOP",
                             "@PJL SET COPIES=1",
                             "@PJL SET QTY=1",
                             "@PJL SET DUPLEX=OFF",
                             "@PJL SET BINDING=LONGEDGE",
                             "@PJL SET IWAJAMRECOVERY=OFF",
                             "@PJL SET IWASTOPRSV=ON",
                             "@PJL SET JOBATTR=\"@MSIP=NORMAL\"",
                             "@PJL SET RENDERMODE=GRAYSCALE",
                             "@PJL SET OUTBIN=FACEDOWN",
                             "@PJL SET PAPERDIRECTION=LEF",
                             "@PJL SET JOBATTR=\"@APSP=RECYCLEREV\"",
                             "@PJL SET JOBATTR=\"@INPT=INTRAY1\"",
                             "@PJL SET RESOLUTION=600",
                             "@PJL SET BITSPERPIXEL=8",
                             "@PJL SET JOBATTR=\"@DRDM=RASTER\"",
                             "@PJL SET JOBATTR=\"@BSPM=OFF\"",
                             "@PJL SET JOBATTR=\"@TCPR=17\"",
                             "@PJL SET JOBATTR=\"@TUCR=17\"",
                             "@PJL SET JOBATTR=\"@TTRC=17\"",
                             "@PJL SET JOBATTR=\"@TSCR=17\"",
                             "@PJL SET JOBATTR=\"@GCPR=40\"",
                             "@PJL SET JOBATTR=\"@GUCR=17\"",
                             "@PJL SET JOBATTR=\"@GTRC=17\"",
                             "@PJL SET JOBATTR=\"@GSCR=17\"",
                             "@PJL SET JOBATTR=\"@ICPR=18\"",
                             "@PJL SET JOBATTR=\"@IUCR=18\"",
                             "@PJL SET JOBATTR=\"@ITRC=18\"",
                             "@PJL SET JOBATTR=\"@ISCR=18\"",
                             "@PJL SET JOBATTR=\"@TDFT=0\"",
                             "@PJL SET JOBATTR=\"@GDFT=0\"",
                             "@PJL SET JOBATTR=\"@IDFT=0\"",
                             "@PJL ENTER LANGUAGE=HBPL"})
        header += QByteArray(line) + "\r\n";
    // DL LEF: size code 9 at offset 24, direction flag 1 at offset 15.
    const QByteArray block = QByteArray::fromHex("41"
                                                 "81a100"
                                                 "82a20100"
                                                 "83a20100"
                                                 "43"
                                                 "91a101"
                                                 "92a102"
                                                 "93a101"
                                                 "94a109"
                                                 "95c200000000"
                                                 "96a100"
                                                 "97c300000000"
                                                 "98a100"
                                                 "99a401000000"
                                                 "9ac40004000000040000"
                                                 "9ba101"
                                                 "9ca101"
                                                 "9da111"
                                                 "9ea100"
                                                 "9fa101"
                                                 "a0a108"
                                                 "a1a100"
                                                 "a2c40004000000040000"
                                                 "44"
                                                 "42");
    // These checks catch an edit to the hex that would shift the two offsets described above.
    EXPECT_EQ(block.size(), 92);
    EXPECT_EQ(block[24], '\x09');
    EXPECT_EQ(block[15], '\x01');
    // The job is a UEL, the header, the page description, a closing UEL and EOJ; the EOJ ends the
    // job in the journal.
    return QByteArray(kUel) + header + block + QByteArray(kUel) + "@PJL EOJ\r\n";
}

TEST(PrinterSession, RecordedJobMatchesTheBytesSentWhateverTheReads)
{
    const QByteArray sent = wrinkleCheckJob();
    // Reads of 1, 5 and 4096 bytes; the last is larger than the job, so that run feeds it in one
    // piece.
    for (qsizetype chunk : {qsizetype(1), qsizetype(5), qsizetype(4096)}) {
        Harness harness;
        // Fixing the print time lets advance(3000) below bring the status back to ready exactly.
        harness.printer.model().timing.printJob = Milliseconds(3000);
        Connection &connection = harness.connect();
        for (qsizetype i = 0; i < sent.size(); i += chunk)
            connection.session.feed(
                QByteArrayView(sent).sliced(i, std::min(chunk, sent.size() - i)));
        // The job is recorded as soon as EOJ arrives, with no disconnect needed.
        ASSERT_EQ(harness.printer.journal().jobs().size(), 1u) << "EOJ ends the job";
        const RecordedJob &recorded = harness.printer.journal().jobs().back();
        EXPECT_EQ(recorded.bytes, sent);
        EXPECT_EQ(recorded.size, sent.size());
        // The hash covers every byte sent, so it matches even when the stored bytes would be cut
        // short.
        EXPECT_EQ(recorded.sha256, QCryptographicHash::hash(sent, QCryptographicHash::Sha256));
        EXPECT_TRUE(recorded.framed && recorded.terminated && recorded.printData);
        EXPECT_EQ(recorded.end, RecordedJob::End::Eoj);
        // The job name comes from the COMMENT DNAME line.
        EXPECT_EQ(recorded.name, QStringLiteral("Paper Wrinkle Check Mode"));
        EXPECT_TRUE(connection.transport.output.isEmpty()) << "a print job is not answered";

        // It prints (black only) for the print time.
        EXPECT_EQ(harness.printer.model().fwStatus(), fw::kPrinting);
        // One page is counted as monochrome.
        EXPECT_EQ(harness.printer.model().counters.monoPages, 1u);
        harness.scheduler.advance(Milliseconds(3000));
        EXPECT_EQ(harness.printer.model().fwStatus(), fw::kReady);
    }
}

TEST(PrinterSession, JobsEndAtTheNextJobAtADisconnectAndAtTheSizeLimit)
{
    Harness harness;
    Connection &connection = harness.connect();
    // Two framed jobs, then a CR LF after the second one's closing UEL.
    connection.session.feed(job("@PJL INFO ID\r\n") + job("@PJL ECHO x\r\n") + "\r\n");
    // Only the first job is closed; the second stays open until another job starts or the
    // connection ends.
    EXPECT_EQ(harness.printer.journal().jobs().size(), 1u);
    connection.session.feed(QByteArray(kUel) + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1B"
                                               "E raster");
    connection.session.finish(RecordedJob::End::Disconnect);
    const auto &jobs = harness.printer.journal().jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].bytes, job("@PJL INFO ID\r\n"));
    EXPECT_EQ(jobs[0].end, RecordedJob::End::NextJob);
    // The trailing CR LF is recorded as part of the second job.
    EXPECT_EQ(jobs[1].bytes, job("@PJL ECHO x\r\n") + "\r\n")
        << "what follows the closing UEL belongs to the job";
    // The raw PCL job ends at the disconnect: it counts as print data but is not terminated.
    EXPECT_EQ(jobs[2].end, RecordedJob::End::Disconnect);
    EXPECT_FALSE(jobs[2].terminated);
    EXPECT_TRUE(jobs[2].printData);

    // Raw print data without any PJL, larger than the journal keeps of a job.
    Harness big;
    Connection &raw = big.connect();
    // ESC E followed by 10 bytes more than the journal keeps of a job, with no UEL or PJL around
    // it.
    const QByteArray data =
        QByteArray(1, '\x1B') + "E" + QByteArray(JobJournal::kDefaultMaxJobBytes + 10, 'z');
    raw.session.feed(data);
    raw.session.finish(RecordedJob::End::Disconnect);
    const RecordedJob &kept = big.printer.journal().jobs().back();
    EXPECT_TRUE(kept.truncated);
    EXPECT_FALSE(kept.framed);
    EXPECT_EQ(kept.size, data.size());
    // The stored bytes stop at the limit, while size and the hash still cover the whole input and
    // truncated is set.
    EXPECT_EQ(kept.bytes.size(), JobJournal::kDefaultMaxJobBytes);
    EXPECT_EQ(kept.sha256, QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

TEST(PrinterSession, ReportsPrintAndAreLogged)
{
    Harness harness;
    harness.exchange(job("@PJL REPORTPRINT PRINTMETER\r\n@PJL REPORTPRINT NOSUCHREPORT\r\n"));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kPrinting);
    const QStringList events = harness.printer.events();
    // A known report starts printing and is logged once; the unknown one is logged once as
    // ignored.
    EXPECT_TRUE(events.filter(QStringLiteral("report PRINTMETER")).size() == 1);
    EXPECT_TRUE(events.filter(QStringLiteral("NOSUCHREPORT ignored")).size() == 1);
}

TEST(PrinterSession, UnknownCommandsAreIgnoredButLogged)
{
    Harness harness;
    const QByteArray answer = harness.exchange(job("@PJL FROBNICATE NOW\r\n@PJL ECHO after\r\n"));
    EXPECT_TRUE(answer.contains("@PJL ECHO after")) << "the job goes on";
    const QStringList events = harness.printer.events();
    // An unknown verb gets no answer and does not end the job; it is logged once.
    EXPECT_EQ(events.filter(QStringLiteral("unknown command FROBNICATE ignored")).size(), 1)
        << events.join(u'|').toStdString();
}

TEST(PrinterSession, RegistrationCorrectionsAreSignedSteps)
{
    Harness harness;
    // Values are read as signed bytes: 0xfd is -3 and 0xf7 is -9. ADJY, ADJM and ADJC fill indexes
    // 0, 1 and 2.
    harness.exchange(job("@PJL REGIADJUSTMENT DIRECTION=LATERAL ADJY=0x02 ADJC=0xfd\r\n"
                         "@PJL REGIADJUSTMENT DIRECTION=PROCESS ADJM=0xf7\r\n"
                         "@PJL REGIADJUSTMENT DIRECTION=PROCESS ADJY=0x0a\r\n"));
    const Registration &r = harness.printer.model().registration;
    EXPECT_EQ(r.lateral, (std::array<int, 3>{2, 0, -3}));
    // 0x0a (+10) is outside the accepted steps, so process[0] stays 0.
    EXPECT_EQ(r.process, (std::array<int, 3>{0, -9, 0})) << "+10 is no step and is ignored";
    // A DIRECTION with no values counts as an automatic run and sets the maintenance bit in status
    // word 2.
    harness.exchange(job("@PJL REGIADJUSTMENT DIRECTION=LATERAL\r\n"));
    EXPECT_EQ(r.autoRuns, 1);
    EXPECT_TRUE(harness.printer.model().statusWords()[2] & status2::kMaintenance);
}

TEST(PrinterSession, MaintenanceRunsOneAtATime)
{
    Harness harness;
    harness.printer.model().timing.maintenance = Milliseconds(5000);
    harness.exchange(job("@PJL IWATONERREFRESH CYAN\r\n"));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kTonerRefresh);
    // A second maintenance task requested during the 5 s one is refused, so the status does not
    // change.
    harness.exchange(job("@PJL IWADRUMREFRESH\r\n"));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kTonerRefresh)
        << "busy: the second is refused";
    // Once the first task has finished, a new one is accepted and its own status shows.
    harness.scheduler.advance(Milliseconds(5000));
    harness.exchange(job("@PJL IWACLEANDEVELOPER\r\n"));
    EXPECT_EQ(harness.printer.model().fwStatus(), fw::kDeveloperStir);
}

// ---- Status inquiry -------------------------------------------------------------------------

TEST(PrinterSession, StatusInquiryFollowsTheControlChannel)
{
    Harness harness;
    ControlInterpreter control(harness.printer);
    // Parses the IWASTATUS body into named items, failing the test if the body does not parse.
    const auto inquire = [&harness]() {
        const QByteArray body =
            bodyOf(harness.exchange(job("@PJL INFO IWASTATUS\r\n")), "@PJL INFO IWASTATUS\r\n");
        QMap<QString, QByteArray> items;
        const auto parsedItems = parseInquiryBody(body);
        EXPECT_TRUE(parsedItems);
        for (const InquiryItem &item : *parsedItems)
            items.insert(item.name, item.bytes);
        return items;
    };
    auto items = inquire();
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kFWStatus))), fw::kReady);

    // The control commands set a tray 2 jam, black toner at 3 and a service tag; each one shows in
    // the next inquiry.
    ASSERT_TRUE(control.execute(QStringLiteral("jam tray2")).ok);
    ASSERT_TRUE(control.execute(QStringLiteral("toner black 3")).ok);
    ASSERT_TRUE(control.execute(QStringLiteral("device serviceTag ABC1234")).ok);
    items = inquire();
    const auto words = decodeCurrentStatus(items.value(QLatin1String(kCurrentStatus)));
    ASSERT_TRUE(words);
    EXPECT_TRUE((*words)[2] & status2::kPaperJam);
    EXPECT_TRUE((*words)[2] & status2::kTonerLow);
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kErrPaperJam))), jam::kTray2);
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kErrHWError))), errorCode(72, 100));
    // Index 3 of the four-byte toner and supplies fields holds black here.
    EXPECT_EQ(decodeBytes4(items.value(QLatin1String(kTonerRemain)))->at(3), 3);
    EXPECT_EQ(decodeBytes4(items.value(QLatin1String(kErrSupplies)))->at(3), supply::kLow);
    EXPECT_EQ(decodeUtf16Field(items.value(QLatin1String(kServiceTag))), QStringLiteral("ABC1234"));

    ASSERT_TRUE(control.execute(QStringLiteral("jam clear")).ok);
    items = inquire();
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kErrPaperJam))), 0u);
    // With the jam cleared, the firmware status shows low toner at kTonerLowY offset by 3, the
    // same slot as black in the four-byte fields.
    EXPECT_EQ(decodeWord(items.value(QLatin1String(kFWStatus))), fw::kTonerLowY + 3);

    // A printer of another make does not know the inquiry.
    harness.printer.model().device.vendorStatusInquiry = false;
    // Switching vendorStatusInquiry off on the live model takes effect for the next job: IWASTATUS
    // is answered "?".
    EXPECT_EQ(harness.exchange(job("@PJL INFO IWASTATUS\r\n")), "@PJL INFO IWASTATUS\r\n?\r\n\f");
    // The standard STATUS still answers, now with a code other than the ready 10001.
    EXPECT_TRUE(harness.exchange(job("@PJL INFO STATUS\r\n")).contains("CODE=10006"));
}

TEST(PrinterSession, DeviceStatusReportsGoToConnectionsThatAskedForThem)
{
    Harness harness;
    Connection &watcher = harness.connect();
    watcher.session.feed(job("@PJL USTATUS DEVICE=ON\r\n"));
    Connection &other = harness.connect();
    ControlInterpreter control(harness.printer);
    control.execute(QStringLiteral("cover open front"));
    // Only the connection that sent USTATUS DEVICE=ON gets the unsolicited report when the cover
    // opens.
    EXPECT_EQ(watcher.take(), "@PJL USTATUS DEVICE\r\nCODE=40021\r\nDISPLAY=\"077-300 Close "
                              "Cover\"\r\nONLINE=TRUE\r\n\f");
    EXPECT_TRUE(other.take().isEmpty());
    control.execute(QStringLiteral("status"));
    // A control command that changes no state sends no report.
    EXPECT_TRUE(watcher.take().isEmpty()) << "no report without a change";
}

// ---- Faults on demand ---------------------------------------------------------------------------

TEST(PrinterSession, FaultsDelayRefuseCutAndSpoilAnswers)
{
    Harness harness;
    ControlInterpreter control(harness.printer);

    // Each answer waits 2500 ms: the first arrives at 2500 and the second at 5000, in order.
    ASSERT_TRUE(control.execute(QStringLiteral("delay 2500")).ok);
    Connection &slow = harness.connect();
    slow.session.feed(job("@PJL ECHO a\r\n@PJL ECHO b\r\n"));
    harness.scheduler.advance(Milliseconds(2499));
    EXPECT_TRUE(slow.transport.output.isEmpty());
    harness.scheduler.advance(Milliseconds(1));
    EXPECT_EQ(slow.take(), "@PJL ECHO a\r\n\r\n\f");
    harness.scheduler.advance(Milliseconds(2500));
    EXPECT_EQ(slow.take(), "@PJL ECHO b\r\n\r\n\f") << "answers keep their order";
    ASSERT_TRUE(control.execute(QStringLiteral("delay 0")).ok);

    // A refused inquiry is answered "?" until the refusal is cleared.
    ASSERT_TRUE(control.execute(QStringLiteral("refuse DINQUIRE IWASPSE")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL DINQUIRE IWASPSE\r\n")),
              "@PJL DINQUIRE IWASPSE\r\n?\r\n\f");
    ASSERT_TRUE(control.execute(QStringLiteral("refuse clear")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL DINQUIRE IWASPSE\r\n")),
              "@PJL DINQUIRE IWASPSE\r\nOFF\r\n\f");

    // A refused change is not stored: the setting reads back as it was.
    ASSERT_TRUE(control.execute(QStringLiteral("refuse DEFAULT IWASPSE")).ok);
    // Only the refused DEFAULT is dropped; IWACBANNER from the same job is stored.
    harness.exchange(job("@PJL DEFAULT IWASPSE=NEAR2\r\n@PJL DEFAULT IWACBANNER=END\r\n"));
    ASSERT_TRUE(control.execute(QStringLiteral("refuse clear")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL DINQUIRE IWASPSE\r\n@PJL DINQUIRE IWACBANNER\r\n")),
              "@PJL DINQUIRE IWASPSE\r\nOFF\r\n\f@PJL DINQUIRE IWACBANNER\r\nEND\r\n\f");

    // A printer that answers the question without a value.
    ASSERT_TRUE(control.execute(QStringLiteral("withhold DINQUIRE IWASPSE")).ok);
    // The withheld inquiry gets an empty body, while other inquiries in the job answer as usual.
    EXPECT_EQ(harness.exchange(job("@PJL DINQUIRE IWASPSE\r\n@PJL DINQUIRE IWALENGTHUNIT\r\n")),
              "@PJL DINQUIRE IWASPSE\r\n\r\n\f@PJL DINQUIRE IWALENGTHUNIT\r\nMILLIMETER\r\n\f");
    ASSERT_TRUE(control.execute(QStringLiteral("withhold clear")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL DINQUIRE IWASPSE\r\n")),
              "@PJL DINQUIRE IWASPSE\r\nOFF\r\n\f");

    // Only the first 10 bytes of the next answer are sent, then the connection closes, so the
    // later ECHO is never answered.
    ASSERT_TRUE(control.execute(QStringLiteral("drop-next 10")).ok);
    Connection &cut = harness.connect();
    cut.session.feed(job("@PJL INFO IWADEVICE\r\n@PJL ECHO after\r\n"));
    EXPECT_EQ(cut.take(), "@PJL INFO ");
    EXPECT_TRUE(cut.transport.closed);

    // The hex bytes are sent in front of the next answer only.
    ASSERT_TRUE(control.execute(QStringLiteral("garbage 00ff1b45")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL ECHO g\r\n")),
              QByteArray::fromHex("00ff1b45") + "@PJL ECHO g\r\n\r\n\f");
    EXPECT_EQ(harness.exchange(job("@PJL ECHO h\r\n")), "@PJL ECHO h\r\n\r\n\f")
        << "only the next answer";
}

TEST(PrinterSession, ControlRejectsMalformedCommandsWithAMessage)
{
    Harness harness;
    ControlInterpreter control(harness.printer);
    // Every malformed control command is refused with ok false and a non-empty first message line.
    for (const char *bad :
         {"cover open roof", "toner black 101", "toner purple 5", "jam tray9", "jam tray1 77-300",
          "error 16316", "raise status9:0x1", "set LANG KLINGON", "panel-lock on 12345",
          "garbage 0g", "timing reboot -1", "frobnicate"}) {
        const auto reply = control.execute(QLatin1String(bad));
        EXPECT_FALSE(reply.ok) << bad;
        EXPECT_FALSE(reply.lines.value(0).isEmpty()) << bad;
    }
    // The status words still equal a fresh model's, so none of the refused commands applied part
    // of itself.
    EXPECT_EQ(harness.printer.model().statusWords(), PrinterModel().statusWords())
        << "nothing changed";
}

} // namespace
} // namespace vn::printersim
