/*
 * Implements the base of every page. It builds the content widget from a dialog template and
 * scrolls it by moving that widget up by scrollPos under a scroll bar laid over the right edge. It
 * also routes the page's window messages into the PJL exchange. The fields pageHeight,
 * visibleHeight and scrollPos are shared by applySize, VScroll, ScrollToFocus and scrollTo, and
 * pageHeight is recorded by initialisePage, so scrolling only has a meaningful range after
 * CreatePage. WM_TB_PJL_QUERY goes through the availability check to onQuery and runExchange.
 * WM_TB_PJL_RESULT goes through commandAnswer, the completeness check, per-pair filing by
 * storeAnswer, and finally answerFiled.
 */
#include "toolbox/pagekit/ToolPage.h"

#include "resources/LanguageResources.h"
#include "toolbox/exchange/PanelLockDialog.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pjl/PjlResponseList.h"
#include "toolbox/pjl/PjlValues.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vn {

// Messages below warning level are off by default, so the qCInfo line in ShowAvailability only
// appears when this category is enabled.
Q_LOGGING_CATEGORY(lcPage, "vn.toolbox.page", QtWarningMsg)

namespace {

// Used both as the scroll bar's single step and as VScroll's line step, so a bar arrow click and a
// wheel notch move the same distance.
constexpr int kLineStep = 10; // pixels per line request (one wheel notch)
// The bar's page actions are routed through VScroll, so a page click moves 15 pixels; the bar's
// own page step, set to the visible height in applySize, only sizes the thumb.
constexpr int kPageStep = 15; // pixels per page request
// For example, a label whose text measures 80 by 13 pixels is resized to 95 by 17.
constexpr int kFitWidth = 15; // a fitted label: its text plus these pixels
constexpr int kFitHeight = 4;
constexpr int kListExtraWidth = 5;
constexpr unsigned kNoValueText = 5517;        // "--"
constexpr unsigned kAskCancelChanges = 5552;   // "The setting has been changed. ..."
constexpr unsigned kTestRunning = 5559;        // "The operation is not possible while ..."
constexpr unsigned kTcpIpSettingsEntry = 5009; // the entry the option list can hide
constexpr unsigned kNotAvailableText = 5720;   // "This function is not available for ..."
constexpr int kNoticeMargin = 12;
constexpr unsigned kItemColumnText = 5701;
constexpr unsigned kValueColumnText = 5702;

// Both are matched case-insensitively against each answered command in HandlePjlResult, and only
// when the page's query table also holds them.
const QString kDeviceCommand = QStringLiteral("@PJL INFO IWADEVICE\r\n");
const QString kOptionsCommand = QStringLiteral("@PJL INFO IWAOPTIONS\r\n");

// Each call builds a LanguageResources and asks it for the string.
QString text(unsigned stringId)
{
    return LanguageResources().Text(stringId);
}

// The apply ids 50 to 53 are contiguous, so this range covers both apply buttons and both restart
// buttons.
bool isApplyButton(int controlId)
{
    return controlId >= kApplyButton && controlId <= kRestartApplyBottom;
}

// The list's inner width without its frame; the column widths in FillList and FillValueList are
// derived from it.
int clientWidth(const LinkListView *list)
{
    return list->contentsRect().width();
}

} // namespace

// The base classes are constructed before the members, so host() already returns the content
// widget that SettingControls was given.
ToolPage::ToolPage(int pageId, PrinterContext &context, QWidget *parent)
    : QWidget(parent)
    , SettingControls(new QWidget(this), context.infoCache)
    , m_pageId(pageId)
    , m_context(context)
    , m_content(host())
{
    // The content stays hidden until CreatePage builds it. The filter lets left clicks on the
    // content's background move the focus, as in eventFilter.
    m_content->hide();
    m_content->installEventFilter(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->hide();
    m_scrollBar->setSingleStep(kLineStep);
    // Every slider action goes through VScroll, so the bar and the wheel share one clamped path.
    connect(m_scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            VScroll(ScrollLineUp);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            VScroll(ScrollLineDown);
            break;
        case QAbstractSlider::SliderPageStepSub:
            VScroll(ScrollPageUp);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            VScroll(ScrollPageDown);
            break;
        case QAbstractSlider::SliderToMinimum:
            VScroll(ScrollTop);
            break;
        case QAbstractSlider::SliderToMaximum:
            VScroll(ScrollBottom);
            break;
        case QAbstractSlider::SliderMove:
            // While the thumb is dragged, its position is taken as the new scroll offset.
            VScroll(ScrollThumbTrack, m_scrollBar->sliderPosition());
            break;
        default:
            break;
        }
        // The slider would apply its own step next; it shows our position instead.
        m_scrollBar->setSliderPosition(scrollPos);
    });
    // The handler forwards to the virtual handleMessage, so subclasses see the framework messages
    // through their overrides.
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

ToolPage::~ToolPage() = default;

bool ToolPage::CreatePage()
{
    // The template is looked up by the page id.
    const std::optional<DialogTemplate> dialog = LanguageResources().LoadDialogTemplate(m_pageId);
    if (!dialog) {
        qCWarning(lcPage) << "no dialog template" << m_pageId << "in the chosen language";
        return false;
    }
    return CreatePage(*dialog);
}

bool ToolPage::CreatePage(const DialogTemplate &dialog)
{
    // A page built before goes first.
    m_content->hide();
    // The child list is copied first, because each delete removes the child from the content's own
    // list. Only widgets are deleted; other QObject children stay.
    const QObjectList built = m_content->children();
    for (QObject *child : built) {
        if (child->isWidgetType())
            delete child;
    }
    if (!DialogBuilder::build(m_content, dialog)) {
        qCWarning(lcPage) << "dialog template" << dialog.id << "is empty";
        return false;
    }
    m_content->lower(); // under the scroll bar
    setFont(m_content->font());
    makeQuietFocusTarget(control(kBackgroundFocusSink));
    // Buttons 52 and 53 apply with restart 1, and 50 and 51 with 0; ids the template lacks are
    // skipped.
    for (int id = kApplyButton; id <= kRestartApplyBottom; ++id) {
        auto *button = control<QAbstractButton>(id);
        if (!button)
            continue;
        const int restart = id >= kRestartApplyButton ? 1 : 0;
        connect(button, &QAbstractButton::clicked, this,
                [this, restart] { applySettings(restart); });
    }
    m_content->move(0, 0);
    m_content->show();
    // The page takes the content's size before initialisePage records pageHeight. applySize then
    // compares that height with the page's current height.
    resize(m_content->size());
    initialisePage();
    applySize(height());
    // A page for a printer without vendor commands gets the notice right after being built.
    ShowAvailability();
    return true;
}

bool ToolPage::vendorCommandsMissing() const
{
    // A non-zero standardPjl marks a printer with plain PJL; the page is unavailable there unless
    // it declares that it works with standard PJL.
    return m_context.standardPjl.load() != 0 && !worksWithStandardPjl();
}

bool ToolPage::ShowAvailability()
{
    // Once the notice exists, every later call answers true without checking again.
    if (m_notAvailable)
        return true;
    if (!vendorCommandsMissing())
        return false;
    qCInfo(lcPage) << "page" << m_pageId << "needs vendor commands the printer does not have";
    // The page's controls would only fail; the notice takes their place.
    m_content->hide();
    m_notAvailable = new QLabel(text(kNotAvailableText), this);
    m_notAvailable->setObjectName(QStringLiteral("notAvailable"));
    m_notAvailable->setWordWrap(true);
    m_notAvailable->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notAvailable->setFont(m_content->font());
    m_notAvailable->setAccessibleName(m_notAvailable->text());
    // With pageHeight 0, applySize computes a maximum position of 0 and hides the bar. scrollTo(0)
    // puts the content back at the top.
    pageHeight = 0;
    scrollTo(0);
    applySize(height());
    layoutNotice();
    m_notAvailable->show();
    return true;
}

void ToolPage::layoutNotice()
{
    if (!m_notAvailable)
        return;
    // The width is that of the wider of page and content, less a 12-pixel margin on each side, but
    // at least 50. For example, a 400-pixel page gives 376. The height is whatever the wrapped
    // text needs at that width.
    const int width = std::max(this->width(), m_content->width()) - 2 * kNoticeMargin;
    m_notAvailable->setGeometry(kNoticeMargin, kNoticeMargin, std::max(width, 50),
                                m_notAvailable->heightForWidth(std::max(width, 50)));
}

void ToolPage::initialisePage()
{
    // The current content height becomes the scroll range's basis, and the view returns to the
    // top.
    pageHeight = m_content->height();
    scrollPos = 0;
    m_content->move(0, 0);
    SetApplyButtons(false);
}

void ToolPage::setContentHeight(int height)
{
    // A negative height is treated as 0.
    m_content->resize(m_content->width(), std::max(height, 0));
}

QWidget *ToolPage::control(int controlId) const
{
    return dialogItem(m_content, controlId);
}

bool ToolPage::SetLabels(std::span<const LabelRow> rows)
{
    bool allFound = true;
    // The measurements use the content's font, which CreatePage also gives the page.
    const QFontMetrics metrics(m_content->font());
    for (const LabelRow &row : rows) {
        QWidget *widget = control(row.controlId);
        if (!widget) {
            allFound = false;
            continue;
        }
        if (row.stringId != -1)
            setControlText(widget, text(unsigned(row.stringId)));
        if (row.fit) {
            // The text comes from a label, a button, or otherwise the widget's "text" property.
            QString shown;
            if (auto *label = qobject_cast<QLabel *>(widget))
                shown = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                shown = button->text();
            else
                shown = widget->property("text").toString();
            // TextShowMnemonic measures the text as drawn, so an & marker does not add width.
            const QSize size = metrics.size(Qt::TextShowMnemonic, shown);
            int width = size.width() + kFitWidth;
            // The room kept for a check mark is the system's; the style's mark may be wider.
            if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget))
                width = std::max(width, widget->sizeHint().width());
            widget->resize(width, size.height() + kFitHeight);
        }
    }
    return allFound;
}

bool ToolPage::EnableControls(std::span<const int> controlIds, bool enable)
{
    bool allFound = true;
    for (const int id : controlIds) {
        QWidget *widget = control(id);
        if (!widget) {
            allFound = false;
            continue;
        }
        // Enabling skips the apply buttons, which only SetApplyButtons turns on; disabling
        // includes them.
        if (enable && isApplyButton(id))
            continue;
        widget->setEnabled(enable);
    }
    return allFound;
}

void ToolPage::SetApplyButtons(bool enable)
{
    for (int id = kApplyButton; id <= kRestartApplyBottom; ++id) {
        QWidget *widget = control(id);
        if (!widget)
            continue;
        if (!enable) {
            // Dropping the default mark keeps Enter from triggering a disabled apply button.
            if (auto *button = qobject_cast<QPushButton *>(widget))
                button->setDefault(false);
            // The focus moves to the next control, or to the previous one when there is no next,
            // before the button is disabled.
            if (widget->hasFocus() && !focusNextPrevChild(true))
                focusNextPrevChild(false);
        }
        widget->setEnabled(enable);
    }
}

void ToolPage::setAccessibleTitle(const QString &title)
{
    setAccessibleName(title);
    // A list no label names is the page's own list: it goes by the page's title.
    for (auto *list : m_content->findChildren<LinkListView *>(Qt::FindDirectChildrenOnly)) {
        if (list->accessibleName().isEmpty())
            list->setAccessibleName(title);
        // A single-column list with an empty header shows its accessible name as its header label.
        if (list->columnCount() == 1 && list->headerItem()->text(0).isEmpty())
            list->setHeaderLabels({list->accessibleName()});
    }
}

bool ToolPage::SetControlText(int controlId, const QString &value)
{
    QWidget *widget = control(controlId);
    return widget && setControlText(widget, value);
}

bool ToolPage::AskPanelLockPassword()
{
    return vn::AskPanelLockPassword(m_context, this);
}

bool ToolPage::PageChangeCheck()
{
    // An enabled button 50 marks unsaved changes. Answering OK disables the apply buttons, so the
    // page counts as unchanged from then on.
    if (QWidget *apply = control(kApplyButton)) {
        if (!apply->isEnabled())
            return true;
        // Any answer but OK keeps the user on the page.
        if (showMessageById(this, kAskCancelChanges, MessageIcon::Question,
                            MessageButtons::OkCancel) != MessageAnswer::Ok)
            return false;
        SetApplyButtons(false);
        return true;
    }
    // The running-test refusal is reached only by pages without button 50.
    if (m_context.testRunning.load() != 0) {
        showMessageById(this, kTestRunning, MessageIcon::Warning);
        return false;
    }
    return true;
}

// ---- link lists ----------------------------------------------------------------------------

bool ToolPage::FillList(int listId, std::span<const ListRow> rows)
{
    return FillList(control<LinkListView>(listId), rows);
}

bool ToolPage::FillValueList(int listId, std::span<const ValueRow> rows, QPoint position,
                             int widthOffset)
{
    return FillValueList(control<LinkListView>(listId), rows, position, widthOffset);
}

bool ToolPage::SetRowValue(int listId, unsigned labelId, const QString &value, bool clear)
{
    return SetRowValue(control<LinkListView>(listId), labelId, value, clear);
}

bool ToolPage::RemoveEntry(int listId, unsigned stringId)
{
    return RemoveEntry(control<LinkListView>(listId), stringId);
}

bool ToolPage::InsertEntry(int listId, std::span<const ListRow> rows, unsigned stringId)
{
    return InsertEntry(control<LinkListView>(listId), rows, stringId);
}

bool ToolPage::FillList(LinkListView *list, std::span<const ListRow> rows)
{
    if (!list)
        return false;
    // Repainting is suspended during the refill so the rows do not redraw one by one.
    list->setUpdatesEnabled(false);
    list->clearRows();
    list->setColumnCount(1);
    list->header()->setStretchLastSection(false);
    // Column 0 spans the client width before fitToContents sizes the list to its rows plus 5
    // pixels.
    list->setColumnWidth(0, clientWidth(list));
    for (const ListRow &row : rows)
        list->appendRow(text(row.stringId), row.itemData);
    list->setUpdatesEnabled(true);
    list->fitToContents(kListExtraWidth);
    return true;
}

bool ToolPage::FillValueList(LinkListView *list, std::span<const ValueRow> rows, QPoint position,
                             int widthOffset)
{
    if (!list)
        return false;
    list->setUpdatesEnabled(false);
    list->clearRows();
    list->setColumnCount(2);
    list->setHeaderLabels({text(kItemColumnText), text(kValueColumnText)}); // read out, not shown
    list->header()->setStretchLastSection(false);
    // For example, a client width of 300 with an offset of 20 gives columns of 130 and 170.
    const int half = clientWidth(list) / 2;
    list->setColumnWidth(0, half - widthOffset);
    list->setColumnWidth(1, half + widthOffset);
    for (const ValueRow &row : rows)
        list->setRowText(list->appendRow(text(row.labelId)), 1, text(row.valueId));
    list->setUpdatesEnabled(true);
    list->fitToContents(0);
    // (-1, -1) keeps the list where it is; any other position is used 3 pixels lower.
    if (position != QPoint(-1, -1))
        list->move(position.x(), position.y() + 3);
    return true;
}

bool ToolPage::SetRowValue(LinkListView *list, unsigned labelId, const QString &value, bool clear)
{
    if (!list)
        return false;
    // Rows are found by their text in the current language.
    const int row = list->findRow(text(labelId));
    if (row < 0)
        return false;
    // A non-empty value is shown whatever `clear` says.
    if (!value.isEmpty())
        return list->setRowText(row, 1, value);
    return list->setRowText(row, 1, clear ? QString() : text(kNoValueText));
}

bool ToolPage::RemoveEntry(LinkListView *list, unsigned stringId)
{
    if (!list)
        return false;
    const int row = list->findRow(text(stringId));
    if (row < 0)
        return false;
    list->removeRow(row);
    list->fitToContents(kListExtraWidth);
    return true;
}

bool ToolPage::InsertEntry(LinkListView *list, std::span<const ListRow> rows, unsigned stringId)
{
    if (!list)
        return false;
    // The insert index is the row's position in the table: a table row at index 3 goes in at list
    // row 3.
    const auto found = std::find_if(rows.begin(), rows.end(), [stringId](const ListRow &row) {
        return row.stringId == stringId;
    });
    if (found == rows.end())
        return false;
    const QString entry = text(stringId);
    // A row whose text is already shown is not inserted again, but the list is still refitted.
    if (list->findRow(entry) < 0)
        list->insertRow(int(found - rows.begin()), entry, found->itemData);
    list->fitToContents(kListExtraWidth);
    return true;
}

// ---- scrolling -----------------------------------------------------------------------------

void ToolPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize re-clamps the scroll position and re-lays out the bar and the notice.
    applySize(height());
    layoutNotice();
}

void ToolPage::applySize(int newHeight)
{
    // For example, a 600-pixel page shown 400 high has a maximum position of 200. A scrollPos of
    // 250 is pulled back to 200.
    const int maxPosition = std::max(pageHeight - newHeight, 0);
    visibleHeight = newHeight;
    if (scrollPos > maxPosition)
        scrollTo(maxPosition); // no gap below the page's end
    // Blocking keeps the range and value updates from emitting the bar's signals.
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setRange(0, maxPosition);
    m_scrollBar->setPageStep(std::max(newHeight, 1));
    m_scrollBar->setValue(scrollPos);
    // The bar shows only when the page is taller than the area it gets.
    m_scrollBar->setVisible(pageHeight > newHeight);
    layoutScrollBar();
}

void ToolPage::layoutScrollBar()
{
    const int barWidth = m_scrollBar->sizeHint().width();
    // The bar overlaps the page's right edge instead of narrowing the content. raise keeps it
    // above the content, which CreatePage lowered.
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->raise();
}

// This does not clamp; every caller clamps the position before calling it.
void ToolPage::scrollTo(int position)
{
    scrollPos = position;
    m_content->move(m_content->x(), -position);
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setValue(position);
}

void ToolPage::VScroll(ScrollRequest request, int thumbPosition)
{
    // Uses the visibleHeight that applySize recorded last.
    const int maxPosition = std::max(pageHeight - visibleHeight, 0);
    int position = scrollPos;
    switch (request) {
    case ScrollLineUp:
        position -= kLineStep;
        break;
    case ScrollLineDown:
        position += kLineStep;
        break;
    case ScrollPageUp:
        position -= kPageStep;
        break;
    case ScrollPageDown:
        position += kPageStep;
        break;
    case ScrollThumbPosition:
    case ScrollThumbTrack:
        position = thumbPosition;
        break;
    case ScrollTop:
        position = 0;
        break;
    case ScrollBottom:
        position = maxPosition;
        break;
    }
    // For example, a scrollPos of 195 with a maximum of 200 plus one line down gives 205, which is
    // clamped to 200.
    position = std::clamp(position, 0, maxPosition);
    if (position != scrollPos)
        scrollTo(position);
}

void ToolPage::ScrollToFocus()
{
    // The control that holds the focus, as a child of the page (the field of an address
    // control counts as the address control).
    QWidget *focused = QApplication::focusWidget();
    // Walks up to the content's direct child. Focus outside the content ends the walk at null and
    // nothing scrolls.
    while (focused && focused->parentWidget() != m_content)
        focused = focused->parentWidget();
    if (!focused)
        return;
    const QRect area = focused->geometry(); // in page content coordinates
    // A control taller than the visible area is left where it is.
    if (area.height() > visibleHeight)
        return;
    // For example, a control at top 500 that is 30 high, with scrollPos 100 and 400 visible, gives
    // top 400 and bottom 430. That exceeds 400, so the position becomes 500 + 30 - 400 = 130.
    const int top = area.top() - scrollPos;
    const int bottom = top + area.height();
    int position = scrollPos;
    if (top < 0)
        position = area.top();
    else if (bottom > visibleHeight)
        position = area.top() + area.height() - visibleHeight;
    position = std::clamp(position, 0, std::max(pageHeight - visibleHeight, 0));
    if (position != scrollPos)
        scrollTo(position);
}

void ToolPage::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    // A wheel event without vertical movement is ignored, so the parent can take it.
    if (delta == 0) {
        event->ignore();
        return;
    }
    const ScrollRequest request = delta > 0 ? ScrollLineUp : ScrollLineDown;
    // Each event scrolls one line whatever the size of the delta. The scroll runs from the event
    // loop after this handler returns.
    QMetaObject::invokeMethod(
        this, [this, request] { VScroll(request); }, Qt::QueuedConnection);
    event->accept();
}

void ToolPage::mousePressEvent(QMouseEvent *event)
{
    // A left click on the page's background takes the focus away from the control that held it.
    if (event->button() == Qt::LeftButton)
        focusBackground();
    QWidget::mousePressEvent(event);
}

bool ToolPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses that reach the content widget itself are seen here. The event is not consumed.
    if (watched == m_content && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        focusBackground();
    return QWidget::eventFilter(watched, event);
}

void ToolPage::focusBackground()
{
    if (QWidget *sink = control(kBackgroundFocusSink))
        sink->setFocus(Qt::MouseFocusReason);
    else
        setFocus(Qt::MouseFocusReason);
}

void ToolPage::keyPressEvent(QKeyEvent *event)
{
    // Only an unmodified Escape is taken. The main window's close is queued; a page that is its
    // own window is not closed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The main window asks whether to exit.
        if (QWidget *mainWindow = window(); mainWindow && mainWindow != this)
            QMetaObject::invokeMethod(mainWindow, &QWidget::close, Qt::QueuedConnection);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the exchange --------------------------------------------------------------------------

void ToolPage::HandlePjlQuery()
{
    // While the notice is shown, no query is started.
    if (ShowAvailability())
        return;
    onQuery();
}

void ToolPage::onQuery()
{
    // When the exchange does not run, the values are shown as invalid.
    if (!runPageQuery()) {
        dataValid = false;
        showValues();
    }
}

bool ToolPage::runPageQuery()
{
    return RunPageQuery(ExchangeMode::Query, 0, false, ExchangeOption::None, queryTable());
}

bool ToolPage::runExchange(const PjlRequest &request)
{
    // Vendor commands to a printer without them would fail each step; the notice says why.
    if (ShowAvailability())
        return false;
    // A runner, when set, replaces PjlExchange.
    if (m_runner)
        return m_runner(*this, request);
    return PjlExchange(*this, request);
}

bool ToolPage::RunPageQuery(ExchangeMode mode, int statusGroup, bool restartAfter,
                            ExchangeOption option, const PjlQueryTable &table)
{
    return runExchange(PageQueryRequest(mode, statusGroup, restartAfter, option, table));
}

bool ToolPage::SendPageCommands(ExchangeMode mode, int statusGroup, bool restartAfter,
                                ExchangeOption option, const PjlQueryTable *table,
                                const QString &commands)
{
    return runExchange(
        PageCommandsRequest(mode, statusGroup, restartAfter, option, table, commands));
}

PageAnswer ToolPage::HandlePjlResult(const PjlResponseList *list, LParam marker)
{
    InfoCache &cache = m_context.infoCache;
    // The tag is read before any answers are filed, so a changed service tag can be detected
    // afterwards.
    const QString shownTag = cache.value(slot::ServiceTag);
    if (!list)
        return PageAnswer::Stop;
    // An answer from commandAnswer ends the handling before anything is filed into the cache.
    if (const std::optional<PageAnswer> own = commandAnswer(*list, marker))
        return *own;
    const PjlQueryTable table = queryTable();
    // An incomplete list files nothing and asks for more.
    if (!answersComplete(*list))
        return PageAnswer::NeedMore;

    for (const PjlResponse &pair : *list) {
        // Pairs for commands outside the page's query table are skipped.
        if (!table.find(pair.command))
            continue;
        if (pair.command.compare(kDeviceCommand, Qt::CaseInsensitive) == 0)
            cache.setValue(slot::ServiceTag, ExtractValue(pair.response, u"SERVICETAG=", u"\r\n"));
        else if (pair.command.compare(kOptionsCommand, Qt::CaseInsensitive) == 0)
            cache.setValue(slot::OptionList, pair.response);
        // Any answer but Accepted stops the walk. Later pairs are not filed, no messages are
        // posted, and answerFiled is not called.
        if (const PageAnswer answer = storeAnswer(pair, marker); answer != PageAnswer::Accepted)
            return answer;
    }

    if (cache.value(slot::ServiceTag).compare(shownTag, Qt::CaseInsensitive) != 0)
        postMessage(m_parentWindow, WM_TB_STATUS_LINE);

    // The check for "IPV6" is case-sensitive. ipv6Seen makes each transition post once: the first
    // answer with IPv6 hides entry 5009, and a later answer without it shows the entry again.
    const bool ipv6 = cache.value(slot::OptionList).contains(u"IPV6");
    if (ipv6 && !m_context.ipv6Seen) {
        m_context.ipv6Seen = 1;
        postMessage(m_parentWindow, WM_TB_PAGE_HIDE, kTcpIpSettingsEntry);
    } else if (!ipv6 && m_context.ipv6Seen) {
        m_context.ipv6Seen = 0;
        postMessage(m_parentWindow, WM_TB_PAGE_SHOW, kTcpIpSettingsEntry);
    }
    // What answerFiled returns is the page's answer to the result.
    return answerFiled(marker);
}

bool ToolPage::answersComplete(const PjlResponseList &list) const
{
    return ValidateResponses(list, queryTable());
}

PageAnswer ToolPage::storeAnswer(const PjlResponse &, LParam)
{
    return PageAnswer::Accepted;
}

std::optional<PageAnswer> ToolPage::commandAnswer(const PjlResponseList &, LParam)
{
    return std::nullopt;
}

PageAnswer ToolPage::answerFiled(LParam)
{
    dataValid = true;
    showValues();
    return PageAnswer::Accepted;
}

void ToolPage::onPjlDone(int) {}

void ToolPage::applySettings(int) {}

LResult ToolPage::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    case WM_TB_PJL_QUERY:
        HandlePjlQuery();
        return 0;
    case WM_TB_PJL_RESULT:
        // wParam carries the answer list's pointer; the PageAnswer is returned as the message
        // result.
        return LResult(HandlePjlResult(reinterpret_cast<const PjlResponseList *>(message.wParam),
                                       message.lParam));
    case WM_TB_PJL_DONE:
        onPjlDone(int(message.wParam));
        return 0;
    case WM_TB_SCROLL_TO_FOCUS:
        ScrollToFocus();
        return 0;
    default:
        // Unhandled messages return 0.
        return 0;
    }
}

} // namespace vn
