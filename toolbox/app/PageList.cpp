#include "toolbox/app/PageList.h"

#include "toolbox/app/PageRegistry.h"
#include "toolbox/app/PrinterContext.h"
#include "toolbox/app/ToolBoxMessages.h"
#include "toolbox/app/ToolPage.h"
#include "toolbox/resources/LanguageResources.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/MessageBox.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace vn {

Q_LOGGING_CATEGORY(lcPageList, "vn.toolbox.pagelist", QtWarningMsg)

namespace {

constexpr int kPageListTemplate = 102;
constexpr int kListId = 1200;
constexpr int kServiceTagId = 1201;
constexpr int kPictureButtonId = 1202;
constexpr int kIconId = 1203;
constexpr int kTitleId = 1204;
constexpr int kSeparatorId = 1205;
constexpr int kStatusLineId = 1206;
constexpr int kFocusSinkId = 54;
constexpr int kApplyButtonId = 50;

constexpr unsigned kSettingChangedQuestion = 5552; // "The setting has been changed. ..."
constexpr unsigned kTestRunningWarning = 5559;     // "The operation is not possible while ..."

constexpr int kPageGapRight = 16; // page starts this far right of the list
constexpr int kPageGap = 8;       // below the icon, above the separator
constexpr int kMargin = 10;
constexpr int kTitlePointsAdded = 11;
constexpr int kRetryInterval = 100; // ms between tries of a change put off by a modal window

const std::vector<FunctionEntry> kSettingsReport = {
    {5005, 103}, {5006, 104}, {5007, 105}, {5009, 106}};
const std::vector<FunctionEntry> kMaintenance = {{5010, 107}, {5011, 108}, {5013, 109}, {5012, 110},
                                                 {5014, 111}, {5015, 112}, {5016, 113}, {5017, 115},
                                                 {5009, 114}, {5008, 116}};
const std::vector<FunctionEntry> kDiagnosis = {{5018, 128}, {5019, 130}, {5020, 131},
                                               {5021, 129}, {5022, 132}, {5023, 133}};
const std::vector<FunctionEntry> kNoFunctions;

int pageIdOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

} // namespace

unsigned tabTextId(int tab)
{
    switch (tab) {
    case 0:
        return 5001;
    case 1:
        return 5002;
    case 2:
        return 5003;
    default:
        return 0;
    }
}

const std::vector<FunctionEntry> &tabFunctions(int tab)
{
    switch (tab) {
    case 0:
        return kSettingsReport;
    case 1:
        return kMaintenance;
    case 2:
        return kDiagnosis;
    default:
        return kNoFunctions;
    }
}

PageList::PageList(PrinterContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    const auto dialog = LanguageResources().LoadDialogTemplate(kPageListTemplate);
    if (dialog && DialogBuilder::build(this, *dialog)) {
        m_list = qobject_cast<QTreeWidget *>(item(kListId));
        m_pictureButton = qobject_cast<QPushButton *>(item(kPictureButtonId));
        m_serviceTag = qobject_cast<QLabel *>(item(kServiceTagId));
        m_icon = qobject_cast<QLabel *>(item(kIconId));
        m_title = qobject_cast<QLabel *>(item(kTitleId));
        m_separator = item(kSeparatorId);
        m_statusLine = qobject_cast<QLabel *>(item(kStatusLineId));
        m_focusSink = item(kFocusSinkId);
        m_built = m_list && m_pictureButton && m_serviceTag && m_icon && m_title && m_separator &&
                  m_statusLine && m_focusSink;
    }
    if (!m_built) {
        qCWarning(lcPageList) << "page list template" << kPageListTemplate << "is missing";
        return;
    }

    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &PageList::onCurrentItemChanged);

    m_titleFont = font();
    m_titleFont.setWeight(QFont::Bold);
    m_titleFont.setPointSize(std::max(1, font().pointSize()) + kTitlePointsAdded);
    m_title->setFont(m_titleFont);
    m_title->setTextFormat(Qt::PlainText);
    m_serviceTag->setTextFormat(Qt::PlainText);
    m_serviceTag->setAlignment(Qt::AlignCenter);
    m_statusLine->setTextFormat(Qt::PlainText);
    if (auto *line = qobject_cast<QFrame *>(m_separator))
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Invisible to the eye, but shown: a hidden widget cannot take the focus.
    m_focusSink->setFocusPolicy(Qt::ClickFocus);
    m_focusSink->setGeometry(0, 0, 1, 1);
    m_focusSink->show();
    m_pictureButton->setFlat(true);
    m_pictureButton->setFocusPolicy(Qt::NoFocus);
    connect(m_pictureButton, &QPushButton::clicked, this, &PageList::focusBackground);

    refreshStatusLine();
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

PageList::~PageList()
{
    m_registration.unregister();
    m_page.reset();
}

QWidget *PageList::item(int controlId) const
{
    return dialogItem(this, controlId);
}

bool PageList::modalWindowOpen() const
{
    QWidget *modal = QApplication::activeModalWidget();
    return m_context.progressShown || (modal && modal != window());
}

int PageList::currentPageId() const
{
    return m_page ? m_page->pageId() : 0;
}

QStringList PageList::entryTexts() const
{
    QStringList texts;
    if (!m_list)
        return texts;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        texts << m_list->topLevelItem(row)->text(0);
    return texts;
}

QString PageList::statusLineText() const
{
    return m_statusLine ? m_statusLine->text() : QString();
}

QString PageList::serviceTagText() const
{
    return m_serviceTag && !m_serviceTag->isHidden() ? m_serviceTag->text() : QString();
}

QString PageList::titleText() const
{
    return m_title ? m_title->text() : QString();
}

QTreeWidgetItem *PageList::makeEntry(const FunctionEntry &entry) const
{
    auto *row = new QTreeWidgetItem(QStringList{LanguageResources().Text(entry.stringId)});
    row->setData(0, Qt::UserRole, entry.pageId);
    return row;
}

void PageList::showTab(int tab)
{
    if (!m_built || tab < 0 || tab >= kTabCount)
        return;
    m_tab = tab;
    {
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const FunctionEntry &entry : tabFunctions(tab))
            m_list->addTopLevelItem(makeEntry(entry));
        if (m_context.ipv6Seen)
            hideEntry(kTcpIpSettingsText);
        if (m_context.portKind == PortKind::TcpIp)
            showEntry(kNetworkSettingsText);
        else
            hideEntry(kNetworkSettingsText);
    }
    fitListToContents();
    relayout();

    int row = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_functionToSelect > 0 && pageIdOf(m_list->topLevelItem(i)) == m_functionToSelect) {
            row = i;
            break;
        }
    }
    m_functionToSelect = -1;
    // The list was refilled: the old page goes even when the same row is selected again.
    m_page.reset();
    selectRow(row);
}

void PageList::selectRow(int row)
{
    if (row < 0 || row >= m_list->topLevelItemCount())
        return;
    QTreeWidgetItem *target = m_list->topLevelItem(row);
    m_changingSelection = true;
    m_list->setCurrentItem(target);
    m_changingSelection = false;
    if (!m_page || m_page->pageId() != pageIdOf(target))
        showPageOf(target);
}

bool PageList::pageChangeAllowed()
{
    ToolPage *page = m_page.get();
    QPushButton *apply = page ? dialogItem<QPushButton>(page, kApplyButtonId) : nullptr;
    if (apply) {
        if (!apply->isEnabled())
            return true;
        if (showMessageById(window(), kSettingChangedQuestion, MessageIcon::Question,
                            MessageButtons::OkCancel) != MessageAnswer::Ok)
            return false;
        // The user dropped the changes: the page no longer counts as changed.
        for (int id = kApplyButtonId; id <= kApplyButtonId + 3; ++id) {
            if (auto *button = dialogItem<QPushButton>(page, id))
                button->setEnabled(false);
        }
        return true;
    }
    if (m_context.testRunning) {
        showMessageById(window(), kTestRunningWarning, MessageIcon::Warning);
        return false;
    }
    return true;
}

bool PageList::selectFunction(int pageId)
{
    if (!m_built)
        return false;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        if (pageIdOf(m_list->topLevelItem(row)) != pageId)
            continue;
        if (m_page && m_page->pageId() == pageId)
            return true;
        if (!pageChangeAllowed())
            return false;
        selectRow(row);
        return true;
    }
    return false;
}

void PageList::onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_changingSelection || !current)
        return;
    if (m_page && m_page->pageId() == pageIdOf(current))
        return;
    const bool approved = std::exchange(m_selectionApproved, false);
    if (!approved && !pageChangeAllowed()) {
        // Refused: the entry of the page on show stays selected.
        m_changingSelection = true;
        m_list->setCurrentItem(previous);
        m_changingSelection = false;
        return;
    }
    showPageOf(current);
}

bool PageList::eventFilter(QObject *watched, QEvent *event)
{
    // Asks before the list moves its selection, so that a refused click never shows another
    // entry selected, not even for a moment.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        QTreeWidgetItem *target = m_list->itemAt(press->position().toPoint());
        if (target && target != m_list->currentItem() &&
            !(m_page && m_page->pageId() == pageIdOf(target))) {
            if (!pageChangeAllowed())
                return true;
            m_selectionApproved = true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageList::showPageOf(QTreeWidgetItem *entry)
{
    const int pageId = pageIdOf(entry);
    std::unique_ptr<ToolPage> page = createRegisteredPage(pageId, m_context, this);
    if (!page) {
        qCDebug(lcPageList) << "no page registered for" << pageId << "- showing an empty page";
        page = std::make_unique<ToolPage>(pageId, m_context, this);
    }
    m_page = std::move(page);
    m_title->setText(entry->text(0));
    relayout();
    m_page->show();

    if (m_page->queriesOnShow())
        postMessage(m_page->handle(), WM_TB_PJL_QUERY);
    else
        postMessage(m_context.mainWindow.get(), WM_TB_STATUS_REFRESH);
}

bool PageList::hasEntryText(const QString &text) const
{
    return !m_list->findItems(text, Qt::MatchExactly).isEmpty();
}

void PageList::hideEntry(unsigned stringId)
{
    const QString text = LanguageResources().Text(stringId);
    for (QTreeWidgetItem *found : m_list->findItems(text, Qt::MatchExactly))
        delete m_list->takeTopLevelItem(m_list->indexOfTopLevelItem(found));
}

void PageList::showEntry(unsigned stringId)
{
    const QString text = LanguageResources().Text(stringId);
    if (text.isEmpty() || hasEntryText(text))
        return;
    const auto &entries = tabFunctions(m_tab);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FunctionEntry &e) { return e.stringId == stringId; });
    if (found == entries.end())
        return;
    // The table position, counted among the entries now shown.
    int row = 0;
    for (auto it = entries.begin(); it != found; ++it) {
        if (hasEntryText(LanguageResources().Text(it->stringId)))
            ++row;
    }
    m_list->insertTopLevelItem(row, makeEntry(*found));
}

void PageList::fitListToContents()
{
    const QFontMetrics metrics(m_list->font());
    int textWidth = 0;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        textWidth =
            std::max(textWidth, metrics.horizontalAdvance(m_list->topLevelItem(row)->text(0)));
    const int frame = 2 * m_list->frameWidth();
    const int rowHeight =
        m_list->topLevelItemCount() > 0 ? m_list->sizeHintForRow(0) : metrics.height() + 4;
    const int width = std::max(m_list->width(), textWidth + 2 * 6 + frame + 5);
    const int height = rowHeight * std::max(1, m_list->topLevelItemCount()) + frame + 2;
    m_list->resize(width, height);
    m_list->setColumnWidth(0, width - frame);
}

void PageList::relayout()
{
    if (!m_built)
        return;
    const QRect area = rect();
    const QFontMetrics metrics(font());

    // Bottom: status line under the separator.
    const int statusHeight = metrics.height() + 4;
    m_statusLine->setGeometry(kMargin, area.height() - kMargin / 2 - statusHeight,
                              area.width() - 2 * kMargin, statusHeight);
    m_separator->setGeometry(kMargin, m_statusLine->y() - 6, area.width() - 2 * kMargin, 2);
    const int separatorTop = m_separator->y();

    // Left: the list, the picture centred below it (cut where it would reach the separator),
    // the service tag under the picture (hidden where it would reach the separator).
    const QRect list = m_list->geometry();
    const QSize picture = m_pictureButton->sizeHint().isValid() && !m_pictureButton->icon().isNull()
                              ? m_pictureButton->iconSize() + QSize(4, 4)
                              : m_pictureButton->size();
    const int pictureTop = list.bottom() + 1 + kPageGap;
    const int pictureHeight = std::min(picture.height(), separatorTop - pictureTop);
    m_pictureButton->setGeometry(list.center().x() - picture.width() / 2, pictureTop,
                                 picture.width(), std::max(0, pictureHeight));
    m_pictureButton->setVisible(pictureHeight > 0);

    const QString tag = m_serviceTag->text();
    const int tagWidth = std::max(list.width(), metrics.horizontalAdvance(tag) + 4);
    const int tagHeight = metrics.height() + 4;
    const int tagTop = pictureTop + std::max(0, pictureHeight) + 4;
    m_serviceTag->setGeometry(list.center().x() - tagWidth / 2, tagTop, tagWidth, tagHeight);
    m_serviceTag->setVisible(!tag.isEmpty() && tagTop + tagHeight <= separatorTop);

    // Right: icon and bold title, the page below them.
    const QRect icon = m_icon->geometry();
    const int titleLeft = icon.right() + 1 + kPageGap;
    const int titleHeight = QFontMetrics(m_titleFont).height() + 4;
    m_title->setGeometry(titleLeft, icon.center().y() - titleHeight / 2,
                         std::max(0, area.width() - titleLeft - kMargin), titleHeight);
    if (m_page) {
        const int left = list.right() + 1 + kPageGapRight;
        const int top = std::max(icon.bottom(), m_title->geometry().bottom()) + 1 + kPageGap;
        m_page->setGeometry(left, top, std::max(0, area.width() - left - 4),
                            std::max(0, separatorTop - kPageGap - top));
    }
}

void PageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PageList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        focusBackground();
    QWidget::mousePressEvent(event);
}

void PageList::focusBackground()
{
    if (m_focusSink)
        m_focusSink->setFocus(Qt::MouseFocusReason);
}

void PageList::refreshStatusLine()
{
    if (!m_built)
        return;
    m_statusLine->setText(m_context.statusTextId > 0
                              ? LanguageResources().Text(unsigned(m_context.statusTextId))
                              : QString());
    QString tag = m_context.infoCache.value(slot::ServiceTag);
    if (tag.endsWith(QLatin1String("\r\n")))
        tag.chop(2);
    if (!tag.isEmpty())
        m_serviceTag->setText(tag);
    relayout();
}

LResult PageList::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    case WM_TB_STATUS_LINE:
        refreshStatusLine();
        return 0;
    case WM_TB_REQUERY:
        if (m_page && m_page->queriesOnShow())
            postMessage(m_page->handle(), WM_TB_PJL_QUERY);
        return 0;
    case WM_TB_PAGE_HIDE:
    case WM_TB_PAGE_SHOW: {
        if (!m_built || m_tab < 0)
            return 0;
        if (modalWindowOpen()) {
            // The page may be replaced, and its code may be below the modal window on the
            // stack (an exchange's progress dialog): try again once it has closed.
            QTimer::singleShot(kRetryInterval, this, [this, message] { handleMessage(message); });
            return 0;
        }
        QTreeWidgetItem *selected = m_list->currentItem();
        const int selectedPage = pageIdOf(selected);
        const int selectedRow = selected ? m_list->indexOfTopLevelItem(selected) : 0;
        {
            const QSignalBlocker blocker(m_list);
            if (message.message == WM_TB_PAGE_HIDE)
                hideEntry(unsigned(message.wParam));
            else
                showEntry(unsigned(message.wParam));
        }
        fitListToContents();
        relayout();
        // The entry on show keeps its selection; when it was the one removed, the entry now
        // at its position (or the last one) takes over.
        int row = -1;
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            if (selectedPage != 0 && pageIdOf(m_list->topLevelItem(i)) == selectedPage)
                row = i;
        }
        if (row < 0)
            row = std::min(selectedRow, m_list->topLevelItemCount() - 1);
        selectRow(row);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace vn
