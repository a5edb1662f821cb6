// The panel-lock prompt and the exchange engine against the simulated printer's panel lock,
// through the real status monitor.

#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/testsupport/ExchangeTestSupport.h"
#include "toolbox/testsupport/ToolBoxE2eSupport.h"
#include "toolbox/widgets/MessageBox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vn::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Stands in for the main window: status reads come from the monitor's items.
class StatusReadingWindow : public QWidget
{
public:
    // Keeps references to the context and the link, so both must outlive the window; every message
    // it gets goes to handleMessage through the registration.
    StatusReadingWindow(PrinterContext &context, StatusManagerLink &link)
        : m_context(context)
        , m_link(link)
    {
        m_registration = registerWindow(
            this, [this](const WindowMessage &message) { return handleMessage(message); });
    }
    WindowHandle handle() const { return m_registration.handle(); }

private:
    // Answers status reads synchronously from the monitor and returns 0 for every message, so the
    // caller sees the same result whether or not the read succeeded.
    LResult handleMessage(const WindowMessage &message)
    {
        if (message.message != WM_TB_STATUS_READ)
            return 0; // refreshes: the monitor polls every half second anyway
        std::uint32_t words[6] = {};
        std::uint32_t got = 0;
        // The six status words are copied only when the call returns 0 and delivers all 24 bytes,
        // so a failed or short read leaves the previous context.status untouched rather than half
        // updated.
        if (m_link.GetPrinterStatusW(QStringLiteral("CurrentStatus"), words, sizeof words, &got) ==
                0 &&
            got == sizeof words)
            for (int i = 0; i < 6; ++i)
                m_context.status[std::size_t(i)] = words[i];
        std::uint32_t fwStatus = 0;
        got = 0;
        // The firmware status follows the same rule: context.fwStatus changes only on a full
        // 4-byte read.
        if (m_link.GetPrinterStatusW(QStringLiteral("FWStatus"), &fwStatus, sizeof fwStatus,
                                     &got) == 0 &&
            got == sizeof fwStatus)
            m_context.fwStatus = int(fwStatus);
        return 0;
    }

    PrinterContext &m_context;
    StatusManagerLink &m_link;
    WindowRegistration m_registration;
};

class PanelLockE2eTest : public ::testing::Test
{
protected:
    // The link can only be opened on the queue name once world.start has succeeded. A failed
    // ASSERT returns from SetUp early, leaving main and page null.
    void SetUp() override
    {
        toolBoxApplication();
        PrinterSetup printer;
        printer.scenario = R"({"panelLock": {"enabled": true, "password": "4321"},
                               "settings": {"POWERSAVETIME": "15"}})";
        QString error;
        ASSERT_TRUE(world.start(&error, printer)) << error.toStdString();
        ASSERT_EQ(link.Open(world.queueName()), 0);
        context.printerName = world.queueName();
        context.statusLink = &link;
        main = std::make_unique<StatusReadingWindow>(context, link);
        context.mainWindow.set(main->handle());
        page = std::make_unique<exchange::FakePage>(context);
        // Every message box is recorded and answered Ok. When a typist is present, it also types
        // its next entry at that moment, so a warning after a wrong password leads straight into
        // the next attempt.
        setMessageBoxHook([this](const MessageBoxRequest &request) {
            messages.push_back(request.text);
            if (typist)
                typist->typeNext();
            return MessageAnswer::Ok;
        });
    }

    void TearDown() override
    {
        // The hook's lambda captures this, so it is removed before the fixture goes away. Waiting
        // up to 30 s for session workers then fails the test instead of letting a worker outlive
        // it.
        setMessageBoxHook({});
        EXPECT_TRUE(WaitForSessionWorkers(Milliseconds(30000)));
        context.mainWindow.clear();
    }

    // Returns the value after the first line that starts with name and '='. For example,
    // "POWERSAVETIME=15" gives "15". Including the '=' keeps a name that is a prefix of another
    // from matching. The result is empty when the control call fails or no line matches.
    QString setting(const QString &name)
    {
        const auto lines = world.printer().control(QStringLiteral("settings"));
        if (!lines)
            return {};
        for (const QString &line : *lines)
            if (line.startsWith(name + u'='))
                return line.mid(name.size() + 1);
        return {};
    }

    static QString text(unsigned id) { return LanguageResources().Text(id); }

    ToolBoxWorld world;
    StatusManagerLink link;
    PrinterContext context;
    std::unique_ptr<StatusReadingWindow> main;
    std::unique_ptr<exchange::FakePage> page;
    std::unique_ptr<exchange::PanelLockTypist> typist;
    std::vector<QString> messages;
};

TEST_F(PanelLockE2eTest, UnlockedPanelGoesOnWithoutTheDialog)
{
    ASSERT_TRUE(world.printer().control(QStringLiteral("panel-lock off")));
    typist = std::make_unique<exchange::PanelLockTypist>(std::vector<QString>{});

    // With the lock off, the call succeeds without showing the dialog and records state 1.
    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 0);
    EXPECT_EQ(context.panelLockState, 1);
    EXPECT_THAT(messages, IsEmpty());
}

TEST_F(PanelLockE2eTest, RightPasswordSendsTheSettingAndReadsItBack)
{
    typist =
        std::make_unique<exchange::PanelLockTypist>(std::vector<QString>{QStringLiteral("4321")});
    std::vector<LParam> marks;
    // Every response list's mark is recorded. The exchange is accepted only once the
    // device-information reply is present; otherwise the page asks for more.
    page->answer = [&](const PjlResponseList &list, LParam mark) {
        marks.push_back(mark);
        return list.find(u"@PJL INFO IWADEVICE\r\n") ? PageAnswer::Accepted : PageAnswer::NeedMore;
    };
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");
    request.extra = QStringLiteral("@PJL INFO IWADEVICE\r\n");

    EXPECT_TRUE(PjlExchange(*page, request));

    EXPECT_EQ(typist->shows, 1);
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_EQ(setting(QStringLiteral("POWERSAVETIME")), QStringLiteral("5"));
    EXPECT_THAT(marks, Contains(kVerifyAnswers));
    EXPECT_EQ(context.panelLockState, 1);
    EXPECT_FALSE(context.rememberedPassword.isEmpty());
    // A password is remembered after success, but its text does not contain the typed digits.
    EXPECT_FALSE(context.rememberedPassword.contains(QStringLiteral("4321")));

    // Accepted once: not asked again in this run.
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=30\r\n");
    // The second exchange sends the new value with no read-back request.
    request.extra.clear();
    EXPECT_TRUE(PjlExchange(*page, request));
    EXPECT_EQ(typist->shows, 1);
    EXPECT_EQ(setting(QStringLiteral("POWERSAVETIME")), QStringLiteral("30"));
}

TEST_F(PanelLockE2eTest, ThreeWrongPasswordsFailTheAuthenticationAndSendNothing)
{
    // Three wrong entries: each refusal shows a warning, whose hook call types the next entry;
    // after the third, one final box follows.
    typist = std::make_unique<exchange::PanelLockTypist>(
        std::vector<QString>{QStringLiteral("1111"), QStringLiteral("12"), QStringLiteral("9999")});
    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.commands = QStringLiteral("@PJL DEFAULT POWERSAVETIME=5\r\n");

    EXPECT_FALSE(PjlExchange(*page, request));

    EXPECT_THAT(messages, ElementsAre(text(5558), text(5558), text(5558), text(5654)));
    // The printer keeps its scenario value of 15, so nothing was sent.
    EXPECT_EQ(setting(QStringLiteral("POWERSAVETIME")), QStringLiteral("15"));
    EXPECT_TRUE(context.rememberedPassword.isEmpty());
    EXPECT_EQ(context.panelLockState, -1);
}

TEST_F(PanelLockE2eTest, RememberedPasswordIsUsedSilentlyUntilThePrinterRefusesIt)
{
    // The first entry matches the scenario's lock; the second matches the password set later in
    // the test.
    typist = std::make_unique<exchange::PanelLockTypist>(
        std::vector<QString>{QStringLiteral("4321"), QStringLiteral("2468")});
    ASSERT_TRUE(AskPanelLockPassword(context));
    ASSERT_EQ(typist->shows, 1);

    // A later exchange after a failure asks again: the remembered password does it unseen.
    context.panelLockState = -1;
    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 1);

    // The printer's password changed: the dialog waits for input without a warning.
    ASSERT_TRUE(world.printer().control(QStringLiteral("panel-lock on 2468")));
    context.panelLockState = -1;
    EXPECT_TRUE(AskPanelLockPassword(context));
    EXPECT_EQ(typist->shows, 2);
    // Both entries were typed with no failure counted and no automatic attempt pending, so the
    // refused remembered password produced no warning.
    EXPECT_THAT(typist->failuresWhenTyped, ElementsAre(0, 0));
    EXPECT_THAT(typist->autoAttemptWhenTyped, ElementsAre(false, false));
    EXPECT_THAT(messages, IsEmpty());
}

} // namespace
} // namespace vn::test
