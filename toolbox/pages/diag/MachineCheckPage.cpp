/*
 * Runs one engine check, chosen from a list, as a relay session and shows the printer's reports as
 * they arrive. startCheck sets PrinterContext::testRunning, disables Start and sends the check's
 * command. Each batch of responses goes through commandAnswer, which decides whether the session
 * needs more. onPjlDone then re-enables Start, clears the mark, shows at most one failure message
 * and resets panelLockState. playSound does not depend on the session: it finds the check's sound
 * file and hands the path to a replaceable player.
 */
#include "toolbox/pages/diag/MachineCheckPage.h"

#include "platform/SoundPlayer.h"
#include "resources/LanguageResources.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pages/diag/DiagText.h"
#include "toolbox/pjl/PageQueryTables.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLoggingCategory>
#include <QPlainTextEdit>

namespace vn {

// Only warnings and above are on by default, so the qCInfo for an unplayed sound stays silent
// unless the category is enabled.
Q_LOGGING_CATEGORY(lcMachineCheck, "vn.toolbox.machinecheck", QtWarningMsg)

namespace {

constexpr LabelRow kLabels[] = {
    {4200, 5190, true},  // "&Machine Check"
    {4202, 5191, false}, // "&Play of Sound"
    {4203, 5487, false}, // "&Start"
    {4201, 5523, false}, // "&Result"
    {MachineCheckPage::kTestList, -1, false},
    {MachineCheckPage::kResultBox, -1, false},
};

// Named because only the feed roll check first asks for the tray to be removed (startCheck).
constexpr unsigned kFeedRoll = 5195;
// The rows fill the test list in this order, and selectedTest finds a row again by its label text,
// so the first row whose label matches wins.
constexpr MachineCheckPage::DiagnosticTest kTests[] = {
    {5193, u"@PJL IWAIOTCHECK FUNCTION=MAINMTR\r\n", u"MAIN.WAV"},
    {5194, u"@PJL IWAIOTCHECK FUNCTION=FUSERMTR\r\n", u"FUSER.WAV"},
    {kFeedRoll, u"@PJL IWAIOTCHECK FUNCTION=FEEDROLL\r\n", u"FEED.WAV"},
    {5196, u"@PJL IWAIOTCHECK FUNCTION=REGICLUTCH\r\n", u"REGI.WAV"},
    // The four dispense motors sound alike: one file.
    {5199, u"@PJL IWAIOTCHECK FUNCTION=DISPENCEMTRY\r\n", u"MOTORT.WAV"},
    {5200, u"@PJL IWAIOTCHECK FUNCTION=DISPENCEMTRM\r\n", u"MOTORT.WAV"},
    {5201, u"@PJL IWAIOTCHECK FUNCTION=DISPENCEMTRC\r\n", u"MOTORT.WAV"},
    {5202, u"@PJL IWAIOTCHECK FUNCTION=DISPENCEMTRK\r\n", u"MOTORT.WAV"},
};

constexpr unsigned kChecking = 5192;       // "Checking..."
constexpr unsigned kToolBoxCaption = 5551; // "Tool Box"
constexpr unsigned kRemoveTray = 5571;     // "Remove the tray from the printer. ..."
constexpr unsigned kAuthenticationFailed = 5654;
constexpr unsigned kCommunicationFailed = 5557;
constexpr unsigned kMonitorRunning = 5569;
constexpr int kSessionStatusGroup = 3;
// Written into testRunning while a check runs; onPjlDone and a cancelled confirmation set it back
// to 0.
constexpr int kRunningMark = 2;

// Compared with each response pair's command: the device echo must match exactly, ignoring case;
// the check echo need only be contained; the report echo must match exactly, with case.
const QString kDeviceEcho = QStringLiteral("@PJL INFO IWADEVICE\r\n");
const QString kCheckEcho = QStringLiteral("@PJL IWAIOTCHECK");
const QString kReportEcho = QStringLiteral("@PJL USTATUS IWADIAG\r\n");
const QString kSoundFolder = QStringLiteral("WAVPATH");

QString qs(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

// Whether a report body names a device with its state: an "ID=" followed by a "STATUS=" before
// the next "ID=".
bool hasStatusPair(const QString &body)
{
    // Each search starts three units past the current "ID=" so that it skips that match. Example:
    // for "ID=1 ID=2 STATUS=0" the first ID finds its STATUS after the next ID and moves on; the
    // second ID has no next ID and does find a STATUS, so the result is true.
    for (qsizetype id = body.indexOf(u"ID="); id >= 0;) {
        const qsizetype next = body.indexOf(u"ID=", id + 3);
        const qsizetype status = body.indexOf(u"STATUS=", id + 3);
        if (status >= 0 && (next < 0 || status < next))
            return true;
        id = next;
    }
    return false;
}

constexpr CommandPageSpec kSpec{.pageId = MachineCheckPage::kPageId,
                                .query = &PageQueryTables::machineCheck,
                                .labels = kLabels};

} // namespace

// The default sink forwards to the shared SoundPlayer; setSoundSink replaces it.
MachineCheckPage::MachineCheckPage(PrinterContext &context, QWidget *parent)
    : CommandPage(kSpec, context, parent)
    , m_playSound([](const QString &path) { return SoundPlayer::instance().play(path); })
{}

void MachineCheckPage::initialisePage()
{
    if (auto *list = control<QComboBox>(kTestList)) {
        // Clearing first keeps a repeated initialisePage from listing each check twice; index 0
        // selects the first row of kTests.
        list->clear();
        for (const DiagnosticTest &test : kTests)
            list->addItem(text(test.labelId));
        list->setCurrentIndex(0);
    }
    if (auto *button = control<QAbstractButton>(kStart))
        connect(button, &QAbstractButton::clicked, this, [this] { startCheck(); });
    if (auto *button = control<QAbstractButton>(kPlaySound))
        connect(button, &QAbstractButton::clicked, this, [this] { playSound(); });
    CommandPage::initialisePage();
}

// Compares the list's visible text, ignoring case, with each check's label read afresh from the
// language resources. It returns null when the list is missing or no label matches, and both
// buttons then do nothing.
const MachineCheckPage::DiagnosticTest *MachineCheckPage::selectedTest() const
{
    const auto *list = control<QComboBox>(kTestList);
    if (!list)
        return nullptr;
    const QString label = list->currentText();
    for (const DiagnosticTest &test : kTests) {
        if (text(test.labelId).compare(label, Qt::CaseInsensitive) == 0)
            return &test;
    }
    return nullptr;
}

QPlainTextEdit *MachineCheckPage::resultBox() const
{
    return control<QPlainTextEdit>(kResultBox);
}

void MachineCheckPage::startCheck()
{
    const DiagnosticTest *test = selectedTest();
    if (!test)
        return;
    PrinterContext &printer = context();
    // The mark is set before the feed roll confirmation, so the page stays held while that dialog
    // is open; cancelling clears it again.
    printer.testRunning = kRunningMark;
    if (test->labelId == kFeedRoll &&
        ShowMessageById(kRemoveTray, kToolBoxCaption, MessageIcon::Warning,
                        MessageButtons::OkCancel) != MessageAnswer::Ok) {
        printer.testRunning = 0;
        return;
    }
    if (QPlainTextEdit *box = resultBox()) {
        box->setPlainText(text(kChecking));
        box->setFocus();
    }
    // Start stays disabled until onPjlDone, so the button cannot start a second session meanwhile.
    if (QWidget *start = control(kStart))
        start->setEnabled(false);
    const PjlRequest request{ExchangeMode::Session, kSessionStatusGroup, false,
                             ExchangeOption::None,  qs(test->command),   {}};
    // A session that cannot start ends at once, so that the page does not stay locked.
    if (!runExchange(request))
        onPjlDone(int(ExchangeResult::Failed));
}

void MachineCheckPage::playSound()
{
    if (QWidget *button = control(kPlaySound))
        button->setFocus();
    const DiagnosticTest *test = selectedTest();
    if (!test)
        return;
    QString path;
    if (!FindPrinterFile(kSoundFolder, qs(test->soundFile), path))
        return; // "Cannot find file." was shown
    // Where the desktop has no audio the sound is missed quietly, as with no sound card.
    if (!m_playSound(path))
        qCInfo(lcMachineCheck) << "sound not played:" << path;
}

// Keeps earlier reports: trailing line breaks are trimmed and exactly one newline separates old
// and new text. Example: a box holding "A\n\n" and a body "B\r\nC" give "A\nB\nC".
void MachineCheckPage::appendReport(const QString &body)
{
    QPlainTextEdit *box = resultBox();
    if (!box)
        return;
    QString shown = box->toPlainText();
    while (shown.endsWith(u'\n') || shown.endsWith(u'\r'))
        shown.chop(1);
    if (!shown.isEmpty())
        shown += u'\n';
    box->setPlainText(shown + diag::shownLines(body));
}

// Walks the pairs in order, and the last step that sets the decision wins. Example: a response
// carrying DIAGSTATUS=3 sets Accepted, but if it also holds a STATUS= after an ID=, the result is
// NeedMore.
std::optional<PageAnswer> MachineCheckPage::commandAnswer(const PjlResponseList &list, LParam)
{
    QPlainTextEdit *box = resultBox();
    if (box && box->toPlainText() == text(kChecking))
        box->clear();
    QString working;
    PageAnswer decision = PageAnswer::NeedMore;
    for (const PjlResponse &pair : list) {
        if (pair.command.compare(kDeviceEcho, Qt::CaseInsensitive) == 0)
            return std::nullopt; // the page's query
        if (pair.command.contains(kCheckEcho)) {
            // The printer's acceptance of the test: 0 accepted, 1 to 7 refused.
            const int code = FormatResultCode(pair.response, working);
            // For a refusal code, working holds the text that FormatResultCode made for it, and
            // that text replaces the box's content.
            if (code == 0) {
                decision = PageAnswer::NeedMore;
            } else {
                decision = PageAnswer::Accepted;
                if (box)
                    box->setPlainText(working);
            }
            continue;
        }
        // Status values 6 and 7 keep asking for more; any other value, an empty one included,
        // answers Accepted.
        if (pair.response.contains(u"DIAGSTATUS=")) {
            working = ExtractValue(pair.response, u"DIAGSTATUS=", u"\r\n");
            decision =
                working == u"6" || working == u"7" ? PageAnswer::NeedMore : PageAnswer::Accepted;
        }
        if (pair.command == kReportEcho)
            appendReport(pair.response);
        if (hasStatusPair(pair.response))
            decision = PageAnswer::NeedMore;
    }
    diag::scrollToEnd(box);
    return decision;
}

// At most one message is shown, chosen in this order: panel lock state 3, then a failed exchange,
// then a busy one. Any result but Done also empties the box, removing partial reports. Last,
// panelLockState keeps the value 1, and every other value, 3 included, becomes -1.
void MachineCheckPage::onPjlDone(int result)
{
    if (QWidget *start = control(kStart))
        start->setEnabled(true);
    PrinterContext &printer = context();
    printer.testRunning = 0;
    if (printer.panelLockState == 3)
        ShowMessageById(kAuthenticationFailed, kToolBoxCaption, MessageIcon::Warning);
    else if (result == int(ExchangeResult::Failed))
        ShowMessageById(kCommunicationFailed, kToolBoxCaption, MessageIcon::Warning);
    else if (result == int(ExchangeResult::Busy))
        ShowMessageById(kMonitorRunning, kToolBoxCaption, MessageIcon::Warning);
    if (result != int(ExchangeResult::Done)) {
        if (QPlainTextEdit *box = resultBox())
            box->clear();
    }
    if (printer.panelLockState != 1)
        printer.panelLockState = -1;
}

} // namespace vn
