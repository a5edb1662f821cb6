// The simulated printer answers the Tool Box's real queries, and the Tool Box's own parser reads
// those answers: every page's query table, refusals, engine-check reports and the panel password.

#include "printersim/core/PanelPassword.h"
#include "printersim/tests/SimHarness.h"
#include "printersim/tests/SimProcess.h"
#include "printerwire/PanelKey.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlJob.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

// Readable test parameters (found by argument-dependent lookup in QList's namespace).
void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QLatin1Char(',')).toStdString() << ']';
}

namespace vn::printersim {
namespace {

using namespace vn::printersim::testing;

// Parses an answer as the Tool Box does.
PjlJob parsed(const QByteArray &answer, bool *complete = nullptr)
{
    // The flag SetResponse returns is what these tests call complete; it is passed out only when
    // the caller gives a pointer.
    PjlJob job;
    const bool done = job.SetResponse(QString::fromLatin1(answer), true);
    if (complete)
        *complete = done;
    return job;
}

PrinterModel modelWith(const QStringList &options)
{
    PrinterModel model;
    // Only the option set is filled; everything else keeps PrinterModel's defaults.
    model.options = QSet<QString>(options.begin(), options.end());
    return model;
}

// ---- Every page's query ----------------------------------------------------------------------

class PageQueries : public ::testing::TestWithParam<QStringList>
{};

TEST_P(PageQueries, EveryPageQueryTableIsAnsweredInFull)
{
    const QStringList options = GetParam();
    // WLAN decides which network check table applies and which web server variable the simulator
    // should answer.
    const bool wireless = options.contains(QStringLiteral("WLAN"));
    for (const auto &named : PageQueryTables::all()) {
        const QString name = QString::fromUtf16(named.name.data(), qsizetype(named.name.size()));
        // A table whose name starts with "Network Settings" is sent as networkSettings(), which
        // asks both web server variables. The answer is then judged by the wired or wireless check
        // table.
        const bool network = name.startsWith(QStringLiteral("Network Settings"));
        // The network page sends both web server queries and checks with one of two tables.
        const PjlQueryTable sent = network ? PageQueryTables::networkSettings() : named.table();
        // A new harness for each page, so no page's exchange affects the next.
        Harness harness(modelWith(options));
        PjlJob job;
        const QByteArray answer = harness.exchange(job.Build(sent.joinedCommands()).toLatin1());
        bool complete = false;
        const PjlJob reply = parsed(answer, &complete);
        // ASSERT ends the whole test at the first incomplete page and prints the raw answer.
        ASSERT_TRUE(complete) << name.toStdString() << "\n" << answer.toStdString();
        if (network) {
            const PjlQueryTable check = wireless ? PageQueryTables::networkSettingsWirelessCheck()
                                                 : PageQueryTables::networkSettingsWiredCheck();
            EXPECT_TRUE(ValidateResponses(reply.Responses(), check)) << name.toStdString();
            // Only one of the two web server variables is answered.
            EXPECT_EQ(answer.contains("DINQUIRE IWAHTTP"), !wireless);
            EXPECT_EQ(answer.contains("DINQUIRE IWAWIRELESSHTTP"), wireless);
        } else {
            EXPECT_TRUE(ValidateResponses(reply.Responses(), sent)) << name.toStdString() << "\n"
                                                                    << answer.toStdString();
        }
    }
}

// Four option sets: none, trays and duplex, wireless alone, and all of them.
INSTANTIATE_TEST_SUITE_P(
    Models, PageQueries,
    ::testing::Values(QStringList{}, QStringList{QStringLiteral("TRAY2"), QStringLiteral("DUPLEX")},
                      QStringList{QStringLiteral("WLAN")},
                      QStringList{QStringLiteral("TRAY2"), QStringLiteral("DUPLEX"),
                                  QStringLiteral("WLAN"), QStringLiteral("IPV6")}),
    [](const auto &testInfo) {
        // Joined with '_' because test names may hold only letters, digits and underscores.
        return testInfo.param.isEmpty() ? std::string("NoOptions")
                                        : testInfo.param.join(QLatin1Char('_')).toStdString();
    });

TEST(SimulatorAnswers, AnUnknownVariableMakesTheWholeAnswerIncomplete)
{
    Harness harness;
    bool complete = true;
    // Only LANG is known, and the answer for NOSUCHTHING alone must make the whole parse
    // incomplete.
    parsed(harness.exchange(job("@PJL DINQUIRE LANG\r\n@PJL DINQUIRE NOSUCHTHING\r\n")), &complete);
    EXPECT_FALSE(complete) << "a \"?\" makes the whole answer incomplete for the Tool Box";
}

TEST(SimulatorAnswers, EngineCheckAcceptanceAndReportsParse)
{
    Harness harness;
    // Sets diagStep to 1000 ms. The loop below advances the scheduler 20 × 500 ms = 10 s, taking
    // the connection's output before each step so reports sent along the way are collected.
    harness.printer.model().timing.diagStep = Milliseconds(1000);
    Connection &connection = harness.connect();
    connection.session.feed(job("@PJL IWAIOTCHECK FUNCTION=FUSERMTR\r\n"));
    QByteArray output;
    for (int i = 0; i < 20; ++i) {
        output += connection.take();
        harness.scheduler.advance(Milliseconds(500));
    }
    // One last take picks up what the final advance produced.
    output += connection.take();

    bool complete = false;
    const PjlJob reply = parsed(output, &complete);
    ASSERT_TRUE(complete) << output.toStdString();
    // At least the acceptance pair and one IWADIAG status report must be parsed, in that order.
    ASSERT_GE(reply.Responses().size(), 2);
    EXPECT_EQ(reply.Responses().at(0).command, QStringLiteral("@PJL IWAIOTCHECK FUNCTION"));
    EXPECT_EQ(reply.Responses().at(0).response, QStringLiteral("0"));
    // The parsed command of the status report keeps its CR LF, unlike the acceptance pair's
    // command above.
    EXPECT_EQ(reply.Responses().at(1).command, QStringLiteral("@PJL USTATUS IWADIAG\r\n"));
}

TEST(SimulatorAnswers, PanelPasswordResultParses)
{
    PrinterModel model;
    // The lock is built from 0042, so only that password should be accepted.
    model.panelLock = *PanelPassword::makeLock(u"0042");
    Harness harness(std::move(model));
    const auto answerTo = [&harness](const char16_t *password) {
        const QByteArray command = "@PJL IWAPWD PNLENCRYPTPWD=\"" +
                                   EncodePanelPassword(password, DefaultPanelKey())->toLatin1() +
                                   "\"\r\n";
        return harness.exchange(job(command));
    };

    bool complete = false;
    const PjlJob accepted = parsed(answerTo(u"0042"), &complete);
    ASSERT_TRUE(complete);
    EXPECT_EQ(accepted.Responses().at(0).command, QStringLiteral("@PJL IWAPWD PNLENCRYPTPWD"));
    EXPECT_EQ(accepted.Responses().at(0).response, QStringLiteral("RESULT=OK"));
    // A wrong password still yields a parsed pair, with RESULT=NG as its response.
    EXPECT_EQ(parsed(answerTo(u"0043")).Responses().at(0).response, QStringLiteral("RESULT=NG"));
}

TEST(SimulatorProcess, StartsAndAnswersTheSystemSettingsQuery)
{
    SimProcess sim;
    // The simulator runs as its own process here, and a failed start prints what the process
    // wrote.
    ASSERT_TRUE(sim.start()) << sim.output().toStdString();
    PjlJob query;
    const PjlQueryTable table = PageQueryTables::systemSettings();
    const QByteArray answer =
        sim.exchange(query.Build(table.joinedCommands()).toLatin1(), int(table.size()));
    ASSERT_TRUE(query.SetResponse(QString::fromLatin1(answer), true));
    EXPECT_TRUE(ValidateResponses(query.Responses(), table));
}

} // namespace
} // namespace vn::printersim
