// The simulated printer as a PJL printer of another maker: standard PJL only, stale answers from
// an earlier connection and device reports mixed into the answers.

#include "SimHarness.h"
#include "printersim/core/ControlInterpreter.h"
#include "printersim/core/Scenario.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vn::printersim {
namespace {

using namespace vn::printersim::testing;

// Starts from a default PrinterModel and makes its device generic, passing false as it stands; the
// tests below rely on the result answering as "Generic PJL Laser Printer" and answering "?" to the
// vendor inquiries.
PrinterModel genericModel()
{
    PrinterModel model;
    model.device.becomeGeneric(false);
    return model;
}

TEST(GenericPrinter, AnswersStandardQueriesAndNoVendorOnes)
{
    Harness harness(genericModel());
    // Each case checks either the whole answer body or only a fragment of it, so STATUS and CONFIG
    // can be checked piece by piece without fixing their full text.
    struct Case
    {
        const char *command;
        QByteArray expectedBody; // exact, or the text it must contain when `contains`
        bool contains;
    };
    const Case cases[] = {
        {"@PJL INFO ID", "\"Generic PJL Laser Printer\"", false},
        {"@PJL INFO STATUS", "CODE=10001\r\nDISPLAY=\"Ready", true},
        {"@PJL INFO STATUS", "\"\r\nONLINE=TRUE", true},
        {"@PJL INFO CONFIG", "IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC", true},
        {"@PJL INFO CONFIG", "\r\nDUPLEX\r\nMEMORY=536870912\r\n", true},
        {"@PJL INFO USTATUS", "DEVICE=OFF", true},
        {"@PJL INFO VARIABLES", "COPIES=1", true},
        {"@PJL INFO MEMORY", "TOTAL=536870912", true},
        {"@PJL DINQUIRE COPIES", "1", false},
        // The range's own inquiries are unknown to it.
        {"@PJL INFO IWASTATUS", "?", false},
        {"@PJL INFO IWADEVICE", "?", false},
        {"@PJL INFO IWAOPTIONS", "?", false},
        {"@PJL DINQUIRE IWASPSE", "?", false},
        {"@PJL DINQUIRE POWERSAVETIME", "?", false},
    };
    // Every answer is framed as the echoed command, CR LF, the body, CR LF and a form feed, so the
    // body is found by cutting the frame off both ends.
    for (const Case &c : cases) {
        const QByteArray command = c.command;
        const QByteArray answer = harness.exchange(job(command + "\r\n"));
        // ASSERT rather than EXPECT, so that a wrongly framed answer stops the test before the
        // mid() arithmetic below works on the wrong lengths.
        ASSERT_TRUE(answer.startsWith(command + "\r\n")) << c.command << answer.toStdString();
        ASSERT_TRUE(answer.endsWith("\r\n\f")) << c.command;
        // The body starts after the command and its CR LF. Its length is the answer size minus the
        // command and 5 framing bytes (2 after the echo, 3 at the end). For example, "@PJL
        // DINQUIRE COPIES" is 20 bytes and its 26-byte answer "...\r\n1\r\n\f" gives mid(22, 1),
        // which is "1".
        const QByteArray body = answer.mid(command.size() + 2, answer.size() - command.size() - 5);
        if (c.contains)
            EXPECT_TRUE(body.contains(c.expectedBody)) << c.command << "\n" << body.toStdString();
        else
            EXPECT_EQ(body, c.expectedBody) << c.command;
    }
}

// Four vendor commands sit in one job ahead of a plain ECHO. The test checks three things: none of
// them is answered, the power-save default does not change, and no engine check starts.
TEST(GenericPrinter, IgnoresVendorCommandsWithoutAnswerOrEffect)
{
    Harness harness(genericModel());
    // The setting is read before the job, so the comparison below holds whatever the generic
    // default value is.
    const QString before = harness.printer.model().setting(QStringLiteral("POWERSAVETIME"));
    const QByteArray answer =
        harness.exchange(job("@PJL IWAPWD PNLENCRYPTPWD=\"1234\"\r\n@PJL IWAIOTCHECK "
                             "FUNCTION=ENGINE\r\n@PJL DEFAULT POWERSAVETIME=60\r\n"
                             "@PJL REPORTPRINT PRINTERSETTINGS\r\n@PJL ECHO done\r\n"));
    // Only the ECHO produces a block, so any answer to a vendor line, even "?", would show up in
    // front of it and break the equality.
    EXPECT_EQ(answer, "@PJL ECHO done\r\n\r\n\f") << "only the echo answers";
    EXPECT_EQ(harness.printer.model().setting(QStringLiteral("POWERSAVETIME")), before);
    EXPECT_FALSE(harness.printer.engineCheckRunning());
}

// Clearing every fitted option shrinks the CONFIG answer to one tray with no INTRAY2 and no DUPLEX
// line, so those lines follow model.options rather than being fixed text.
TEST(GenericPrinter, ConfigFollowsTheFittedOptions)
{
    PrinterModel model = genericModel();
    model.options.clear();
    Harness harness(std::move(model));
    const QByteArray answer = harness.exchange(job("@PJL INFO CONFIG\r\n"));
    EXPECT_TRUE(answer.contains("IN TRAYS [1 ENUMERATED]\r\n\tINTRAY1 MP\r\n"));
    EXPECT_FALSE(answer.contains("INTRAY2"));
    EXPECT_FALSE(answer.contains("DUPLEX"));
}

TEST(GenericPrinter, ANewConnectionFirstGetsTheAnswerAnEarlierOneLeft)
{
    Harness harness(genericModel());
    // The interpreter works on the same printer object the harness talks to, so each control
    // command changes what the next exchange sees.
    ControlInterpreter control(harness.printer);
    ASSERT_TRUE(control.execute(QStringLiteral("stale-replies on")).ok);
    // Right after the switch, the first connection gets only its own answer, because no earlier
    // connection has left anything behind.
    EXPECT_EQ(harness.exchange(job("@PJL ECHO first\r\n")), "@PJL ECHO first\r\n\r\n\f")
        << "nothing was answered before";
    ASSERT_TRUE(control.execute(QStringLiteral("cover open front")).ok);
    // This status is taken while the cover is open; its code 40021 marks the stale block that
    // should appear in the next connection.
    const QByteArray earlier = harness.exchange(job("@PJL INFO STATUS\r\n@PJL ECHO a\r\n"));
    ASSERT_TRUE(earlier.contains("CODE=40021"));
    ASSERT_TRUE(control.execute(QStringLiteral("cover close")).ok);

    // The echo comes first and STATUS second, so the stale block and the fresh one can be told
    // apart by their position around the echo.
    const QByteArray next = harness.exchange(job("@PJL ECHO b\r\n@PJL INFO STATUS\r\n"));
    // The stale answer (the open cover) comes before the echo; the fresh one after it.
    const qsizetype echo = next.indexOf("@PJL ECHO b");
    // The bound is greater than 0, not greater than or equal to 0, because the stale block must
    // take up bytes in front of the echo.
    ASSERT_GT(echo, 0) << next.toStdString();
    EXPECT_TRUE(next.left(echo).contains("CODE=40021"));
    EXPECT_TRUE(next.mid(echo).contains("CODE=10001"));

    // Once the switch is off, a new connection again gets only its own answer.
    ASSERT_TRUE(control.execute(QStringLiteral("stale-replies off")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL ECHO c\r\n")), "@PJL ECHO c\r\n\r\n\f");
}

TEST(GenericPrinter, InterleavesDeviceReportsOnceTurnedOn)
{
    Harness harness(genericModel());
    ControlInterpreter control(harness.printer);
    // Turning the fault on adds nothing by itself; reports start only after a job sends USTATUS
    // DEVICE=ON.
    ASSERT_TRUE(control.execute(QStringLiteral("interleave-status on")).ok);
    EXPECT_EQ(harness.exchange(job("@PJL ECHO x\r\n")), "@PJL ECHO x\r\n\r\n\f")
        << "no reports before USTATUS DEVICE=ON";
    const QByteArray answer =
        harness.exchange(job("@PJL USTATUS DEVICE=ON\r\n@PJL INFO ID\r\n@PJL ECHO y\r\n"));
    // The expected report is taken from the printer itself, so its text is not fixed here. It
    // comes before the INFO ID answer and before the echo, but not before the USTATUS line, which
    // has no answer of its own.
    const QByteArray report = harness.printer.deviceStatusBlock();
    EXPECT_EQ(answer, report + "@PJL INFO ID\r\n\"Generic PJL Laser Printer\"\r\n\f" + report +
                          "@PJL ECHO y\r\n\r\n\f");
}

TEST(GenericPrinter, ScenarioKeysAndTheirErrors)
{
    PrinterModel model;
    QStringList commands;
    QString error;
    const auto parse = [](const char *text) {
        return QJsonDocument::fromJson(QByteArray(text)).object();
    };
    // "generic": true does more than set the flag. The checks below show that it also sets the
    // generic model name and turns vendorStatusInquiry off.
    ASSERT_TRUE(Scenario::apply(parse(R"({"device": {"generic": true},
        "faults": {"staleReplies": true, "interleaveDeviceStatus": true}})"),
                                model, commands, &error))
        << error.toStdString();
    EXPECT_TRUE(model.device.generic);
    EXPECT_FALSE(model.device.vendorStatusInquiry);
    EXPECT_EQ(model.device.modelName, QStringLiteral("Generic PJL Laser Printer"));
    EXPECT_TRUE(model.faults.staleReplies);
    EXPECT_TRUE(model.faults.interleaveDeviceStatus);

    // An explicit modelName next to "generic" wins over the generic name.
    PrinterModel named;
    ASSERT_TRUE(Scenario::apply(parse(R"({"device": {"generic": true, "modelName": "Acme 9"}})"),
                                named, commands, &error));
    EXPECT_EQ(named.device.modelName, QStringLiteral("Acme 9"));

    // commands and error are reused from the earlier calls. After the failure, error only has to
    // contain the dotted key path of the bad value.
    PrinterModel wrong;
    EXPECT_FALSE(
        Scenario::apply(parse(R"({"faults": {"staleReplies": "yes"}})"), wrong, commands, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("faults.staleReplies"))) << error.toStdString();
}

} // namespace
} // namespace vn::printersim
