/*
 * Tests the machine check page by hand-feeding it the messages an exchange would send. A
 * ScriptedPageExchange records requests. deliver() posts a list of PJL answers as WM_TB_PJL_RESULT
 * and returns the page's PageAnswer, and done() posts WM_TB_PJL_DONE with a session result. The
 * message-box hook records each box and returns whatever `answer` currently holds, so a test can
 * cancel one box and accept the next. The tests cover the combo list, the request Start makes, how
 * each answer list decides whether the session continues, and the cleanup when it ends. A derived
 * fixture adds a registry WAVPATH and a sound sink.
 */
#include "toolbox/pages/diag/MachineCheckPage.h"

#include "platform/Registry.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/testsupport/PageTestSupport.h"
#include "toolbox/testsupport/ScriptedPageExchange.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn {
namespace {

using namespace Qt::StringLiterals;
using pagetest::text;

const QString kDriver = u"Varnel C210 Color Laser PCL6"_s;
// Keys of PjlResponse pairs: under kMainMotor the answer is the check's acceptance code, under
// kReport it is report text for the box.
const QString kMainMotor = u"@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n"_s;
const QString kReport = u"@PJL USTATUS IWADIAG\r\n"_s;

class MachineCheckPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pagetest::application();
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages.push_back(request.text);
            // Reads `answer` on every call, so changing it between clicks changes the reply to the
            // next box.
            return answer;
        });
        ASSERT_TRUE(page.CreatePage());
        list = page.control<QComboBox>(MachineCheckPage::kTestList);
        box = page.control<QPlainTextEdit>(MachineCheckPage::kResultBox);
        start = page.control<QAbstractButton>(MachineCheckPage::kStart);
        ASSERT_TRUE(list && box && start);
    }
    void TearDown() override
    {
        setMessageBoxHook({});
        // Clears the running flag that a test may leave set after clicking Start.
        context.testRunning = 0;
    }

    void select(unsigned labelId)
    {
        // Finds the entry by its shown text, so a label absent from the list fails the test rather
        // than picking index -1.
        const int index = list->findText(text(labelId));
        ASSERT_GE(index, 0) << labelId;
        list->setCurrentIndex(index);
    }

    PageAnswer deliver(const PjlResponseList &answers)
    {
        // The list is passed by address in WParam, and the value sendMessage returns is read as
        // the page's PageAnswer.
        return PageAnswer(
            sendMessage(page.handle(), WM_TB_PJL_RESULT, reinterpret_cast<WParam>(&answers), 0));
    }
    // The session result travels in WParam; the page is expected to free itself and report any
    // failure.
    void done(ExchangeResult result) { sendMessage(page.handle(), WM_TB_PJL_DONE, WParam(result)); }

    std::vector<QString> messages;
    MessageAnswer answer = MessageAnswer::Ok;
    QApplication &app = pagetest::application();
    PrinterContext context;
    MachineCheckPage page{context};
    pagetest::ScriptedPageExchange exchange{page};
    QComboBox *list = nullptr;
    QPlainTextEdit *box = nullptr;
    QAbstractButton *start = nullptr;
};

TEST_F(MachineCheckPageTest, ListsTheEightChecksWithTheFirstSelected)
{
    // The eight resource ids in the order the list must show them.
    const unsigned labels[] = {5193, 5194, 5195, 5196, 5199, 5200, 5201, 5202};
    ASSERT_EQ(list->count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list->itemText(i), text(labels[i]));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(start->text(), text(5487));
    EXPECT_EQ(page.control<QAbstractButton>(MachineCheckPage::kPlaySound)->text(), text(5191));
}

TEST_F(MachineCheckPageTest, StartOpensASessionWithTheSelectedCheck)
{
    select(5201);
    start->click();
    ASSERT_EQ(exchange.requests.size(), 1u);
    const PjlRequest &sent = exchange.requests.back();
    EXPECT_EQ(sent.mode, ExchangeMode::Session);
    // Start opens a Session on status group 3 with the selected check's command; while it runs,
    // testRunning is 2, Start is disabled and the box reads "Checking...".
    EXPECT_EQ(sent.statusGroup, 3);
    EXPECT_EQ(sent.option, ExchangeOption::None);
    EXPECT_EQ(sent.commands, u"@PJL IWAIOTCHECK FUNCTION=DISPENCEMTRC\r\n"_s);
    EXPECT_TRUE(sent.extra.isEmpty());
    EXPECT_EQ(context.testRunning, 2);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(box->toPlainText(), text(5192)); // "Checking..."
    EXPECT_TRUE(messages.empty());
}

TEST_F(MachineCheckPageTest, TheFeedRollCheckAsksFirstAndCancelLeavesThePageIdle)
{
    // This check asks before it starts; cancelling sends nothing and leaves the page exactly as it
    // was, and a second click answered Ok proceeds.
    select(5195);
    answer = MessageAnswer::Cancel;
    start->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), text(5571));
    EXPECT_TRUE(exchange.requests.empty());
    EXPECT_EQ(context.testRunning, 0);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(box->toPlainText().isEmpty());

    answer = MessageAnswer::Ok;
    start->click();
    ASSERT_EQ(exchange.requests.size(), 1u);
    EXPECT_EQ(exchange.requests.back().commands, u"@PJL IWAIOTCHECK FUNCTION=FEEDROLL\r\n"_s);
}

TEST_F(MachineCheckPageTest, TheAnswersDecideWhetherTheSessionGoesOn)
{
    struct Case
    {
        const char *name;
        std::vector<PjlResponse> answers;
        PageAnswer expected;
        QString shown; // the result box afterwards
    };
    // Acceptance "0" keeps the session and clears the box; a nonzero code ends it and shows NG(n);
    // an empty code ends it with an empty box. DIAGSTATUS 6 or 7 keeps it open and any other value
    // ends it, but a trailing ID/STATUS pair keeps it going. CRLF is shown as LF.
    const Case cases[] = {
        {"accepted", {{kMainMotor, u"0"_s}}, PageAnswer::NeedMore, u""_s},
        {"refused3", {{kMainMotor, u"3"_s}}, PageAnswer::Accepted, u"NG(3)"_s},
        {"refused7", {{kMainMotor, u"7"_s}}, PageAnswer::Accepted, u"NG(7)"_s},
        {"emptyAcceptance", {{kMainMotor, u""_s}}, PageAnswer::Accepted, u""_s},
        {"running6", {{kReport, u"DIAGSTATUS=6"_s}}, PageAnswer::NeedMore, u"DIAGSTATUS=6"_s},
        {"running7", {{kReport, u"DIAGSTATUS=7\r\n"_s}}, PageAnswer::NeedMore, u"DIAGSTATUS=7\n"_s},
        {"ended", {{kReport, u"DIAGSTATUS=2"_s}}, PageAnswer::Accepted, u"DIAGSTATUS=2"_s},
        {"statusPair",
         {{kReport, u"ID=MAINMTR\r\nSTATUS=ON"_s}},
         PageAnswer::NeedMore,
         u"ID=MAINMTR\nSTATUS=ON"_s},
        {"endedButStatusFollows",
         {{kReport, u"DIAGSTATUS=2\r\nID=A\r\nSTATUS=OFF"_s}},
         PageAnswer::NeedMore,
         u"DIAGSTATUS=2\nID=A\nSTATUS=OFF"_s},
        // An ID followed by another ID before any STATUS is no report of its own.
        {"idWithoutStatus",
         {{kReport, u"DIAGSTATUS=2\r\nID=A\r\nID=B"_s}},
         PageAnswer::Accepted,
         u"DIAGSTATUS=2\nID=A\nID=B"_s},
        {"acceptedThenRunning",
         {{kMainMotor, u"0"_s}, {kReport, u"DIAGSTATUS=6"_s}},
         PageAnswer::NeedMore,
         u"DIAGSTATUS=6"_s},
        // The last entry that decides is the answer.
        {"runningThenEnded",
         {{kReport, u"DIAGSTATUS=6"_s}, {kReport, u"DIAGSTATUS=0"_s}},
         PageAnswer::Accepted,
         u"DIAGSTATUS=6\nDIAGSTATUS=0"_s},
        // Another answer is not shown but may still end the session.
        {"otherEcho",
         {{u"@PJL USTATUS DEVICE\r\n"_s, u"DIAGSTATUS=1"_s}},
         PageAnswer::Accepted,
         u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from "Checking..." so that the table shows whether the page replaces
        // the box's text or clears it.
        box->setPlainText(text(5192));
        PjlResponseList answers;
        for (const PjlResponse &pair : c.answers)
            answers.append(pair);
        EXPECT_EQ(deliver(answers), c.expected);
        EXPECT_EQ(box->toPlainText(), c.shown);
    }
}

TEST_F(MachineCheckPageTest, ReportsAreJoinedWithOneLineBreak)
{
    // The first report ends in CRLF, yet "A\r\n" then "B" gives "A\nB": a trailing break is not
    // doubled.
    box->setPlainText(text(5192));
    PjlResponseList first;
    first.append({kReport, u"A\r\n"_s});
    deliver(first);
    PjlResponseList second;
    second.append({kReport, u"B"_s});
    deliver(second);
    EXPECT_EQ(box->toPlainText(), u"A\nB"_s);
}

TEST_F(MachineCheckPageTest, TheDeviceAnswerIsHandledAsThePagesQuery)
{
    PjlResponseList answers;
    // The device answer is stored under slot::ServiceTag as the text after "SERVICETAG=".
    answers.append({u"@PJL INFO IWADEVICE\r\n"_s, u"SERVICETAG=7XK2Q4J"_s});
    EXPECT_EQ(deliver(answers), PageAnswer::Accepted);
    EXPECT_EQ(context.infoCache.value(slot::ServiceTag), u"7XK2Q4J"_s);
}

TEST_F(MachineCheckPageTest, TheEndOfASessionFreesThePageAndReportsFailures)
{
    struct Case
    {
        const char *name;
        ExchangeResult result;
        int panelLockState;
        QString message; // empty: none
        bool keepsResult;
        int panelLockAfter;
    };
    // Only Done keeps the result. A panel lock state of 1 survives Done, 0 becomes -1, and each
    // failure leaves -1. Failed with lock state 3 shows the authentication message in place of the
    // communication one.
    const Case cases[] = {
        {"done", ExchangeResult::Done, 1, {}, true, 1},
        {"doneNotAsked", ExchangeResult::Done, 0, {}, true, -1},
        {"failed", ExchangeResult::Failed, -1, text(5557), false, -1},
        {"busy", ExchangeResult::Busy, -1, text(5569), false, -1},
        {"authentication", ExchangeResult::Failed, 3, text(5654), false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Each case opens a new session first, so testRunning is 2 when done() arrives.
        start->click();
        ASSERT_EQ(context.testRunning, 2);
        // A report in the box makes it visible whether the end keeps the result or clears it.
        box->setPlainText(u"DIAGSTATUS=0"_s);
        context.panelLockState = c.panelLockState;
        done(c.result);
        EXPECT_EQ(context.testRunning, 0);
        EXPECT_TRUE(start->isEnabled());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.empty());
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages.front(), c.message);
        }
        EXPECT_EQ(box->toPlainText().isEmpty(), !c.keepsResult);
        EXPECT_EQ(context.panelLockState, c.panelLockAfter);
    }
}

class MachineCheckSoundTest : public MachineCheckPageTest
{
protected:
    // Runs the base SetUp, then points the hive at the temporary directory, sets the driver name
    // and writes WAVPATH as that directory with a trailing '/'. The sink records the file name it
    // is given and reports success according to playerWorks.
    void SetUp() override
    {
        MachineCheckPageTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine,
                                      m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
        m_previousDriver = LanguageResources::driverName();
        LanguageResources::setDriverName(kDriver);
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                        u"SOFTWARE\\Varnel\\Status Monitor\\Printers\\"_s + kDriver,
                                        QString(), key)
                        .ok());
        ASSERT_TRUE(key.writeString(u"WAVPATH"_s, m_dir.path() + u'/').ok());
        page.setSoundSink([this](const QString &path) {
            played.push_back(QFileInfo(path).fileName());
            return playerWorks;
        });
    }
    // Undoes this fixture's state before the base TearDown runs.
    void TearDown() override
    {
        LanguageResources::setDriverName(m_previousDriver);
        RegistryLocation::setHiveFile(RegistryHive::LocalMachine, QString());
        MachineCheckPageTest::TearDown();
    }
    void install(const QString &name)
    {
        // Creates an empty file, since only its presence is checked.
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
    QString m_previousDriver;
    std::vector<QString> played;
    bool playerWorks = true;
};

TEST_F(MachineCheckSoundTest, EachCheckPlaysItsSoundAndTheDispenseMotorsShareOne)
{
    for (const char *file : {"MAIN.WAV", "FUSER.WAV", "FEED.WAV", "REGI.WAV", "MOTORT.WAV"})
        install(QString::fromLatin1(file));
    // The four dispense motor entries, 5199 to 5202, all map to MOTORT.WAV.
    const std::pair<unsigned, QString> cases[] = {
        {5193, u"MAIN.WAV"_s},   {5194, u"FUSER.WAV"_s},  {5195, u"FEED.WAV"_s},
        {5196, u"REGI.WAV"_s},   {5199, u"MOTORT.WAV"_s}, {5200, u"MOTORT.WAV"_s},
        {5201, u"MOTORT.WAV"_s}, {5202, u"MOTORT.WAV"_s},
    };
    auto *play = page.control<QAbstractButton>(MachineCheckPage::kPlaySound);
    for (const auto &[label, file] : cases) {
        SCOPED_TRACE(label);
        played.clear();
        select(label);
        play->click();
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played.front(), file);
    }
    // A desktop without sound: nothing to tell the user, the page goes on.
    playerWorks = false;
    // The sink now reports failure, yet the page raises no box and sends no request.
    play->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(exchange.requests.empty());
}

TEST_F(MachineCheckSoundTest, AMissingSoundFileShowsCannotFindFileAndPlaysNothing)
{
    // Only MAIN.WAV exists, so 5199, which needs MOTORT.WAV, finds nothing: one box and no call to
    // the sink.
    install(u"MAIN.WAV"_s);
    select(5199);
    page.control<QAbstractButton>(MachineCheckPage::kPlaySound)->click();
    EXPECT_TRUE(played.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), text(5658)); // "Cannot find file."
}

} // namespace
} // namespace vn
