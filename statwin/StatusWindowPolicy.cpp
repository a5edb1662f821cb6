// The status window's pop-up policy, consumables texts and toner alert: the glue between the
// window's items and the decisions of PopupPolicy, Consumables and TonerAlert.

#include "statwin/StatusWindow.h"
#include "statwin/StatusWindowMessages.h"
#include "statwin/pictures/StatusWindowPictures.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

Q_LOGGING_CATEGORY(lcStatusPolicy, "vn.statwin.policy", QtWarningMsg)

namespace vn::statwin {

namespace {

// Control ids looked up with dialogItem inside the panels and the toner alert.
constexpr int kConsumablesText = 131;
constexpr int kDoNotRemindBox = 352;
constexpr int kAlertPicture = 353;
constexpr int kAlertIconSize = 32;
constexpr int kAlertHeading = 134;
constexpr int kOrderOnlineLabel = 137;
constexpr int kOrderByPhoneLabel = 138;

// Set on the consumables labels each time their text is shown.
const QColor kWarningColour(Qt::red);

// Falls back to the primary screen when the widget has no screen yet.
QScreen *screenOf(const QWidget *widget)
{
    QScreen *screen = widget->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

void StatusWindow::countJobs(int queueItem)
{
    StatusWindowContext &ctx = *m_context;
    // Any item other than the printer queue is counted as the spooler queue.
    const JobQueue queue = queueItem == kItemPrinterQueue ? JobQueue::Printer : JobQueue::Spooler;
    updateJobCounts(ctx.jobs, queue, countQueueJobs(ctx.items[queueItem].value, ctx.userName));
}

JobFacts StatusWindow::jobFacts() const
{
    const StatusWindowContext &ctx = *m_context;
    JobFacts facts;
    facts.jobs = ctx.jobs;
    // `error` is true only when the current code's severity in the table equals Error.
    facts.error = statusCodeTable()[static_cast<std::size_t>(ctx.statusCode)].severity ==
                  static_cast<std::uint16_t>(Severity::Error);
    facts.pollingBit = !pollingBitsClear();
    facts.printerWide = isPrinterWide(ctx.statusCode);
    facts.suppression = ctx.suppression;
    return facts;
}

void StatusWindow::runJobDecision(bool queueChanged)
{
    StatusWindowContext &ctx = *m_context;
    // Runs on every path out of this method, so suppression always follows a queue change, using
    // the new job count.
    const auto afterQueueChange = [&] {
        if (queueChanged)
            ctx.suppression = suppressionAfterQueueChange(ctx.suppression, ctx.jobs.now);
    };
    // A window the user opened is neither closed nor popped up by the policy; only the toner check
    // runs.
    if (ctx.shownOnRequest) {
        runTonerCheck(TonerCheck::Normal);
        afterQueueChange();
        return;
    }
    JobFacts facts = jobFacts();
    // The pop-up settings are read again only when popupSettingsDue says so, and otherwise kept
    // from the last read.
    if (popupSettingsDue(ctx.jobs, facts.error))
        ctx.popupSettings = readPopupSettings();
    // State 0 means no item showed a port, so neither a pop-up nor a toner check runs.
    if (ctx.connectionState == 0) {
        afterQueueChange();
        return;
    }
    if (isVisible()) {
        if (decideAutoClose(ctx.popupSettings, facts) == CloseDecision::Close) {
            qCInfo(lcStatusPolicy) << "closes by itself for" << ctx.printerName;
            closeWindow(false);
        } else
            runTonerCheck(TonerCheck::Normal);
    } else {
        // Cleared before every decision, so a minimized request from an earlier pop-up does not
        // carry into this display(0).
        ctx.minimizedShow = false;
        const PopupDecision decision = decidePopup(ctx.popupSettings, facts);
        if (decision.show) {
            qCInfo(lcStatusPolicy)
                << "pops up for" << ctx.printerName << (decision.minimized ? "minimized" : "");
            ctx.minimizedShow = decision.minimized;
            display(0);
        } else if (decision.tonerCheck) {
            runTonerCheck(TonerCheck::Normal);
        }
    }
    afterQueueChange();
}

void StatusWindow::updateTonerClasses()
{
    StatusWindowContext &ctx = *m_context;
    const TonerBytes levels = tonerBytesOf(ctx.items[kItemTonerRemain].value);
    ctx.tonerClasses = tonerClassesOf(levels);
    // Colour toner is judged from the remaining levels together with the supplies-error bytes.
    ctx.colourToner = colourTonerOut(levels, tonerBytesOf(ctx.items[kItemErrSupplies].value));
}

void StatusWindow::showConsumablesText()
{
    StatusWindowContext &ctx = *m_context;
    const unsigned id = consumablesTextId(
        ctx.tonerClasses, tonerBytesOf(ctx.items[kItemErrSupplies].value), ctx.colourToner);
    // The guide and ordering panels show the same warning; text id 0 clears it.
    for (QWidget *panel : {ctx.panels[kPanelGuide], ctx.panels[kPanelOrdering]}) {
        auto *label = panel ? dialogItem<QLabel>(panel, kConsumablesText) : nullptr;
        if (!label)
            continue;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kWarningColour);
        label->setPalette(palette);
        label->setText(id != 0 ? text(id) : QString());
    }
    // The gauges and the alert's icon follow the classes.
    for (QWidget *panel : {ctx.panels[kPanelStatus], ctx.panels[kPanelConsumables]})
        if (panel)
            panel->update();
    showAlertIcon();
}

bool StatusWindow::paperCode(int code) const
{
    // These three status codes count as paper codes; any other code gives false.
    return code == 17 || code == 18 || code == 24;
}

void StatusWindow::showPaperSources()
{
    QWidget *panel = m_context->panels[kPanelConsumables];
    if (!panel)
        return;
    const auto lines = paperSourceLines(m_context->items[kItemPrinterBinConfig].value,
                                        [this](unsigned id) { return text(id); });
    // Each line names its own label; a label that is missing from the panel is skipped.
    for (const PaperSourceLine &line : lines)
        if (auto *label = dialogItem<QLabel>(panel, line.control))
            label->setText(line.text);
}

void StatusWindow::prepareTonerAlert()
{
    QWidget *alert = m_context->tonerAlert;
    if (!alert)
        return;
    // The heading and the two section labels stand out: bold, a quarter larger.
    QFont heading = alert->font();
    heading.setBold(true);
    // For example, 8 pt becomes 10 pt.
    heading.setPointSizeF(heading.pointSizeF() * 5 / 4);
    for (const int id : {kAlertHeading, kOrderOnlineLabel, kOrderByPhoneLabel})
        if (QWidget *label = dialogItem(alert, id))
            label->setFont(heading);
    showAlertIcon();
}

void StatusWindow::showAlertIcon()
{
    auto *alert = m_context->tonerAlert
                      ? dialogItem<QPushButton>(m_context->tonerAlert, kAlertPicture)
                      : nullptr;
    if (!alert)
        return;
    bool empty = false;
    // A single empty class is enough to choose the colour alert icon.
    for (const std::uint8_t tonerClass : m_context->tonerClasses)
        empty = empty || tonerClass == kClassEmpty;
    // A picture, not a control: drawn in full colour although the button is disabled.
    const QPixmap picture = statusWindowIcon(empty ? kColourAlertIcon : kAlertIcon)
                                .pixmap(kAlertIconSize, kAlertIconSize);
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    // The same pixmap for both modes, so the disabled button does not grey it.
    icon.addPixmap(picture, QIcon::Disabled);
    alert->setIcon(icon);
    alert->setIconSize(QSize(kAlertIconSize, kAlertIconSize));
    // What the picture warns of, in words.
    const unsigned textId = consumablesTextId(
        m_context->tonerClasses, tonerBytesOf(m_context->items[kItemErrSupplies].value),
        m_context->colourToner);
    const auto *heading = dialogItem<QLabel>(m_context->tonerAlert, kAlertHeading);
    // The accessible name is the consumables warning, else the heading's text, else empty.
    alert->setAccessibleName(textId != 0 ? text(textId) : heading ? heading->text() : QString());
}

void StatusWindow::runTonerCheck(TonerCheck type)
{
    StatusWindowContext &ctx = *m_context;
    const TonerCheckOutcome outcome =
        checkTonerClasses(type, ctx.tonerClasses, readTonerReminder(ctx.printerName));
    [[maybe_unused]] const bool stored = writeTonerReminder(ctx.printerName, outcome.remembered);
    // A check while hidden only updates the reminder; the panel mode and the alert stay as they
    // are.
    if (type == TonerCheck::WhileHidden)
        return;
    const Severity severity = alertSeverity(ctx.statusCode, ctx.items[kItemErrHWError].word(0));
    const bool alertShown = ctx.tonerAlert && ctx.tonerAlert->isVisible();
    const int previous = ctx.panelMode;
    // The layout is redone only when the mode changes. Mode 2 also keeps the frame above the
    // bottom of the work area.
    ctx.panelMode = choosePanelMode(ctx.connectionState, severity, outcome, alertShown);
    if (ctx.panelMode != previous) {
        layOut();
        if (ctx.panelMode == 2)
            keepAboveWorkAreaBottom();
    }
    // The alert offers ordering through a local connection only.
    if (type == TonerCheck::Normal && modeShowsTonerAlert(ctx.panelMode) &&
        ctx.connectionState == 1)
        showTonerAlert();
}

void StatusWindow::keepAboveWorkAreaBottom()
{
    if (!isVisible())
        return;
    const QRect area = screenOf(this)->availableGeometry();
    const QRect frame = frameGeometry();
    // Example: with the area bottom at 1039, the frame bottom at 1100 and y at 500, the window
    // moves up 61 to 439, but never above the area's top.
    if (frame.bottom() > area.bottom())
        move(x(), std::max(area.top(), y() - (frame.bottom() - area.bottom())));
}

void StatusWindow::showTonerAlert()
{
    QWidget *alert = m_context->tonerAlert;
    if (!alert)
        return;
    // Centred on the work area only when it appears; an alert that is already visible keeps its
    // place.
    if (!alert->isVisible()) {
        const QRect area = screenOf(this)->availableGeometry();
        alert->move(area.center() - alert->rect().center());
    }
    alert->show();
    alert->raise();
    alert->activateWindow();
}

void StatusWindow::closeTonerAlert()
{
    StatusWindowContext &ctx = *m_context;
    if (!ctx.tonerAlert)
        return;
    // Close becomes the default button, so Enter closes the alert when it is next shown.
    if (auto *close = dialogItem<QPushButton>(ctx.tonerAlert, kCmdClose))
        close->setDefault(true);
    // The reminder is written only when the box is ticked, then the box is unticked so the next
    // showing starts clear.
    if (auto *box = dialogItem<QCheckBox>(ctx.tonerAlert, kDoNotRemindBox);
        box && box->isChecked()) {
        [[maybe_unused]] const bool stored =
            writeTonerReminder(ctx.printerName, dismissedReminder(ctx.tonerClasses));
        box->setChecked(false);
    }
    ctx.tonerAlert->hide();
    // Runs after hide, so the recomputed panel mode sees the alert as no longer shown.
    runTonerCheck(TonerCheck::Dismissed);
}

} // namespace vn::statwin
