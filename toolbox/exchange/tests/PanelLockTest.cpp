// The panel-lock prompt against a scripted printer, on a virtual clock.

#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/pjl/PanelPassword.h"
#include "toolbox/testsupport/ExchangeTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vn::test::exchange {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A printer with a panel lock: answers the inquiry and checks the encoded password.
struct LockedPrinter
{
    // Decides both the ON/OFF answer to the lock inquiry and whether a password can fail at all.
    bool locked = true;
    // The printer never sees this text; it compares what arrives with its encoding.
    QString password = QStringLiteral("1234");
    std::vector<QString> passwordsSeen; // the encoded texts that arrived

    void install()
    {
        // The handler gets each job's text and returns the answer blocks for the commands it
        // recognises. An empty vector means the job gets no answer.
        fakesrm::setPrinter([this](const QString &job) {
            std::vector<QByteArray> answers;
            if (job.contains(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK"))) {
                answers.push_back(answerBlock("@PJL DINQUIRE IWAPANELLOCK", locked ? "ON" : "OFF"));
            }
            const qsizetype at = job.indexOf(QStringLiteral("PNLENCRYPTPWD=\""));
            if (at >= 0) {
                // 15 is the length of PNLENCRYPTPWD=" (13 letters, "=" and the quote), so start
                // points at the first encoded character.
                const qsizetype start = at + 15;
                // Takes the text up to the next double quote, which is the encoded value without
                // its quotes.
                const QString encoded = job.mid(start, job.indexOf(u'"', start) - start);
                passwordsSeen.push_back(encoded);
                // An unlocked panel accepts anything. Otherwise the text must equal the encoding,
                // and an empty optional never compares equal.
                const bool ok = !locked || encoded == EncodePanelPassword(password);
                // The answer echoes the encoded text so it can be matched to its request.
                answers.push_back(
                    answerBlock("@PJL IWAPWD PNLENCRYPTPWD=\"" + encoded.toLatin1() + "\"",
                                ok ? "RESULT=OK" : "RESULT=NG"));
            }
            return answers;
        });
    }
};

class PanelLockTest : public ExchangeTest
{
protected:
    PanelLockTest()
    {
        // The printer is installed in the constructor, so every exchange a test makes reaches it.
        printer.install();
        // Every warning is answered, and the typist goes on with its next input.
        boxAnswer = [this](const MessageBoxRequest &) {
            // Tests create the typist after construction, so the hook has to cope with there being
            // none.
            if (typist)
                typist->typeNext();
            return MessageAnswer::Ok;
        };
    }

    // Gives the job texts sent on the read channel, in order. "GetResponse" polls are left out so
    // the counts cover only jobs.
    std::vector<QString> jobs() const
    {
        std::vector<QString> texts;
        for (const fakesrm::Call &call :
             fakesrm::calls("SetPrinterStatusDirectW", "ToolBoxUstatusRead"))
            if (call.text != QLatin1String("GetResponse"))
                texts.push_back(call.text);
        return texts;
    }

    LockedPrinter printer;
    std::unique_ptr<PanelLockTypist> typist;
};

TEST_F(PanelLockTest, UnlockedPanelNeverShowsTheDialogAndIsNotAskedAgain)
{
    printer.locked = false;
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{});

    // With the panel unlocked the call succeeds without the dialog and leaves the state at 1.
    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 0);
    EXPECT_EQ(context.panelLockState, 1);
    ASSERT_THAT(jobs(), SizeIs(1));
    EXPECT_TRUE(jobs()[0].contains(QStringLiteral("@PJL DINQUIRE IWAPANELLOCK\r\n")));
    // The inquiry opens its own session for the status monitor's channel.
    EXPECT_THAT(fakesrm::calls("SetPrinterStatusDirectW", "ToolBoxUstatusStart_MC"), SizeIs(1));

    // A second call while the state is 1 sends no new inquiry, so the job count stays at one.
    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_THAT(jobs(), SizeIs(1));
}

TEST_F(PanelLockTest, AcceptedPasswordIsRememberedEncodedOnly)
{
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{QStringLiteral("1234")});

    EXPECT_TRUE(AskPanelLockPassword(context));

    EXPECT_EQ(typist->shows, 1);
    EXPECT_EQ(context.panelLockState, 1);
    const std::optional<QString> encoded = EncodePanelPassword(QStringLiteral("1234"));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(context.rememberedPassword, *encoded);
    // Only the encoded form reached the printer, and it did so once.
    EXPECT_THAT(printer.passwordsSeen, ElementsAre(*encoded));
    // (The exit sequence that frames every job holds "12345" of its own.)
    for (QString job : jobs())
        EXPECT_FALSE(job.remove(QStringLiteral("\x1b%-12345X")).contains(QStringLiteral("1234")));
    // An accepted password raises no warning box.
    EXPECT_THAT(boxes, IsEmpty());
    // The check uses the session kind that skips the prompt.
    EXPECT_THAT(fakesrm::calls("SetPrinterStatusDirectW", "ToolBoxUstatusStart_Send"), SizeIs(1));
}

TEST_F(PanelLockTest, RememberedPasswordIsTriedWithoutShowingTheDialog)
{
    // The remembered value is kept in encoded form, as the previous test shows.
    context.rememberedPassword = *EncodePanelPassword(QStringLiteral("1234"));
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{});

    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 0);
    // The remembered password made the only try.
    EXPECT_THAT(printer.passwordsSeen, SizeIs(1));
}

TEST_F(PanelLockTest, RefusedRememberedPasswordWaitsForInputWithoutAWarning)
{
    // A remembered password the printer refuses, followed by the right one typed in.
    context.rememberedPassword = *EncodePanelPassword(QStringLiteral("1111"));
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{QStringLiteral("1234")});

    EXPECT_TRUE(AskPanelLockPassword(context));

    EXPECT_EQ(typist->shows, 1);
    // The refusal was forgotten before the user typed.
    EXPECT_THAT(typist->failuresWhenTyped, ElementsAre(0));
    EXPECT_THAT(typist->autoAttemptWhenTyped, ElementsAre(false));
    EXPECT_THAT(boxes, IsEmpty());
    // Two tries reached the printer: the remembered password first, then the typed one.
    EXPECT_EQ(printer.passwordsSeen.size(), 2u);
    // The accepted typed password replaces the refused one.
    EXPECT_EQ(context.rememberedPassword, *EncodePanelPassword(QStringLiteral("1234")));
}

TEST_F(PanelLockTest, ThreeBadInputsFailTheAuthentication)
{
    // Too short and not digits are refused here; a wrong one by the printer.
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{
        QStringLiteral("123"), QStringLiteral("12a4"), QStringLiteral("9999")});

    EXPECT_FALSE(AskPanelLockPassword(context));

    // State 3 follows a failed authentication, here and in the cancel test.
    EXPECT_EQ(context.panelLockState, 3);
    // Each bad input gives one message, with the same text every time.
    EXPECT_THAT(messages(), ElementsAre(text(5558), text(5558), text(5558)));
    // Only "9999" passes the local checks, so only it reaches the printer.
    EXPECT_THAT(printer.passwordsSeen, SizeIs(1));
    // A failed authentication leaves nothing remembered.
    EXPECT_TRUE(context.rememberedPassword.isEmpty());
}

TEST_F(PanelLockTest, CancelFailsTheAuthentication)
{
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{});
    EXPECT_FALSE(AskPanelLockPassword(context));
    // An empty input list closes the dialog on its first showing without any password.
    EXPECT_EQ(typist->shows, 1);
    EXPECT_EQ(context.panelLockState, 3);
}

TEST_F(PanelLockTest, BusyStatusMonitorDuringTheInquiryEndsWithoutTheDialog)
{
    // Makes the monitor-channel session start fail with the scripted code, so the lock inquiry
    // cannot run.
    fakesrm::scriptCodes("ToolBoxUstatusStart_MC", {}, -38);
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{});

    EXPECT_FALSE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 0);
    // State 2 marks this outcome, which differs from the 3 of a refused or cancelled password.
    EXPECT_EQ(context.panelLockState, 2);
}

TEST_F(PanelLockTest, SettingsAreNotSentWhenTheAuthenticationFails)
{
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{
        QStringLiteral("1111"), QStringLiteral("2222"), QStringLiteral("3333")});
    PjlRequest request;
    // A Set exchange is protected, so the prompt runs before anything goes out.
    request.mode = ExchangeMode::Set;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");

    EXPECT_FALSE(PjlExchange(*page, request));

    EXPECT_THAT(messages(), ElementsAre(text(5558), text(5558), text(5558),
                                        text(5654))); // "Authentication failed."
    // No TBValue2 call is recorded, which means the settings were never sent.
    EXPECT_THAT(fakesrm::calls("SetPrinterStatusDirectW", "TBValue2"), IsEmpty());
    // The next protected exchange asks again.
    EXPECT_EQ(context.panelLockState, -1);
}

TEST_F(PanelLockTest, SettingsGoOutAfterTheRightPasswordAndLaterExchangesDoNotAsk)
{
    typist = std::make_unique<PanelLockTypist>(std::vector<QString>{QStringLiteral("1234")});
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");

    // The first exchange shows the prompt and succeeds.
    EXPECT_TRUE(PjlExchange(*page, request));
    // The second exchange finds the panel already unlocked and goes straight out.
    EXPECT_TRUE(PjlExchange(*page, request));

    EXPECT_EQ(typist->shows, 1);
    // Both exchanges sent their settings.
    EXPECT_THAT(fakesrm::calls("SetPrinterStatusDirectW", "TBValue2"), SizeIs(2));
    EXPECT_THAT(boxes, IsEmpty());
}

} // namespace
} // namespace vn::test::exchange
