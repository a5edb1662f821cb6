/*
 * Implements the page list built from dialog template 102. The constructor finds each control by
 * id and only then marks the list as built; every later step checks m_built first. showTab fills
 * the list from the tab's table, then hides or shows entries that depend on the port. Selecting a
 * row, by the user or through selectRow, replaces m_page with the registered page for that row.
 * The m_refilling flag keeps bulk list changes from creating pages. handleMessage answers the
 * window messages and puts off entry changes while a modal window is open.
 */
#include "toolbox/app/PageList.h"

#include "resources/LanguageResources.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/PageRegistry.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/resources/pictures/ToolBoxPictures.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace vn {

// Defaults to warnings only, so the debug note about unregistered pages stays silent unless the
// category is enabled.
Q_LOGGING_CATEGORY(lcPageList, "vn.toolbox.pagelist", QtWarningMsg)

namespace {

// The title's font for `text` in `width` pixels: the large bold one, a point smaller at a time
// down to `smallestPoints`, so that a long title (French, German) is not cut; what still does
// not fit then wraps.
QFont fittedTitleFont(QFont font, const QString &text, int width, int smallestPoints)
{
    // The font shrinks one point at a time while the title is wider than the width, and never goes
    // below smallestPoints.
    while (font.pointSize() > smallestPoints &&
           QFontMetrics(font).size(Qt::TextSingleLine, text).width() > width)
        font.setPointSize(font.pointSize() - 1);
    return font;
}

constexpr int kPageListTemplate = 102;
constexpr int kListId = 1200;
constexpr int kServiceTagId = 1201;
constexpr int kPictureButtonId = 1202;
constexpr int kIconId = 1203;
constexpr int kTitleId = 1204;
constexpr int kSeparatorId = 1205;
constexpr int kStatusLineId = 1206;
constexpr int kFocusSinkId = 54;

constexpr unsigned kListName = 5700;    // "Functions"
constexpr unsigned kPictureName = 5703; // "Printer picture"
constexpr unsigned kServiceTagName = 5033;

constexpr int kPageGapRight = 16; // page starts this far right of the list
constexpr int kPageGap = 8;       // below the icon, above the separator
constexpr int kMargin = 10;
constexpr int kTitlePointsAdded = 11;
constexpr int kListExtraWidth = 5;
constexpr int kTitleIconSize = 32;
constexpr int kListTextPadding = 12; // room around an entry's text in its column
constexpr int kRetryInterval = 100;  // ms between tries of a change put off by a modal window

// Each pair is a string id and a page id. 5009 appears in two tabs, and hideEntry removes it by
// its text.
const std::vector<FunctionEntry> kSettingsReport = {
    {5005, 103}, {5006, 104}, {5007, 105}, {5009, 106}};
const std::vector<FunctionEntry> kMaintenance = {{5010, 107}, {5011, 108}, {5013, 109}, {5012, 110},
                                                 {5014, 111}, {5015, 112}, {5016, 113}, {5017, 115},
                                                 {5009, 114}, {5008, 116}};
const std::vector<FunctionEntry> kDiagnosis = {{5018, 128}, {5019, 130}, {5020, 131},
                                               {5021, 129}, {5022, 132}, {5023, 133}};
// The tables are namespace statics because tabFunctions returns references to them.
const std::vector<FunctionEntry> kNoFunctions;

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
    // A template that is missing or fails to build leaves m_built false.
    if (dialog && DialogBuilder::build(this, *dialog)) {
        m_list = qobject_cast<LinkListView *>(item(kListId));
        m_pictureButton = qobject_cast<QPushButton *>(item(kPictureButtonId));
        m_serviceTag = qobject_cast<QLabel *>(item(kServiceTagId));
        m_icon = qobject_cast<QLabel *>(item(kIconId));
        m_title = qobject_cast<QLabel *>(item(kTitleId));
        m_separator = item(kSeparatorId);
        m_statusLine = qobject_cast<QLabel *>(item(kStatusLineId));
        m_focusSink = item(kFocusSinkId);
        // A control with the wrong type is null after qobject_cast, so it also leaves the list
        // unbuilt.
        m_built = m_list && m_pictureButton && m_serviceTag && m_icon && m_title && m_separator &&
                  m_statusLine && m_focusSink;
    }
    if (!m_built) {
        qCWarning(lcPageList) << "page list template" << kPageListTemplate << "is missing";
        return;
    }

    // The template's width is read before any resizing, because fitListToContents never makes the
    // list narrower than this.
    m_listMinimumWidth = m_list->width();
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setLinkColumn(0);
    // Leaving the page on show is asked before the selection moves.
    m_list->setSelectionVeto([this](int) { return pageChangeAllowed(); });
    connect(m_list, &LinkListView::selectedRowChanged, this, &PageList::onSelectedRowChanged);

    m_titleFont = font();
    m_titleFont.setWeight(QFont::Bold);
    // pointSize() is -1 for a pixel-sized font, hence the floor of 1 before adding 11 points.
    m_titleFont.setPointSize(std::max(1, font().pointSize()) + kTitlePointsAdded);
    m_title->setFont(m_titleFont);
    m_title->setTextFormat(Qt::PlainText);
    m_serviceTag->setTextFormat(Qt::PlainText);
    m_serviceTag->setAlignment(Qt::AlignCenter);
    m_statusLine->setTextFormat(Qt::PlainText);
    if (auto *line = qobject_cast<QFrame *>(m_separator))
        line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // Invisible to the eye and to screen readers, but shown: a hidden widget cannot take the
    // focus.
    makeQuietFocusTarget(m_focusSink);
    m_focusSink->setGeometry(0, 0, 1, 1);
    m_focusSink->show();
    m_list->setAccessibleName(LanguageResources().Text(kListName));
    m_list->setHeaderLabels({m_list->accessibleName()}); // read out, not shown
    m_pictureButton->setAccessibleName(LanguageResources().Text(kPictureName));
    m_pictureButton->setFlat(true);
    // Tab focus only: a click does not focus the button, and clicked sends the focus to the sink
    // instead.
    m_pictureButton->setFocusPolicy(Qt::TabFocus);
    m_picture = transparentBitmap(picture::kPrinterButton);
    // The filter paints m_picture in place of the button's own drawing.
    m_pictureButton->installEventFilter(this);
    const QPixmap titleIcon =
        toolBoxIcon(picture::kTitleIcon).pixmap(kTitleIconSize, kTitleIconSize);
    m_icon->setPixmap(titleIcon);
    m_icon->resize(titleIcon.size());
    connect(m_pictureButton, &QPushButton::clicked, this, &PageList::focusBackground);

    // The status line and service tag are filled before the window is registered and messages can
    // arrive.
    refreshStatusLine();
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); });
}

PageList::~PageList()
{
    // Unregistering first stops messages from reaching handleMessage while the page is torn down.
    // The page, a child of this widget, is then deleted while the rest of the list still exists.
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
    // A modal state of this list's own window does not count.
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
    for (int row = 0; row < m_list->rowCount(); ++row)
        texts << m_list->rowText(row);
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

int PageList::pageIdAt(int row) const
{
    // The row must be valid; the stored row data is the page id.
    return int(m_list->rowData(row));
}

void PageList::showTab(int tab)
{
    // Tabs outside 0 to kTabCount - 1 are ignored.
    if (!m_built || tab < 0 || tab >= kTabCount)
        return;
    m_tab = tab;
    // The rows are cleared and refilled without creating a page for each row.
    m_refilling = true;
    m_list->clearRows();
    const LanguageResources texts;
    for (const FunctionEntry &entry : tabFunctions(tab))
        m_list->appendRow(texts.Text(entry.stringId), entry.pageId);
    // The TCP/IP settings entry is hidden on both tabs that list it once IPv6 has been seen.
    if (m_context.ipv6Seen)
        hideEntry(kTcpIpSettingsText);
    if (m_context.portKind == PortKind::TcpIp)
        showEntry(kNetworkSettingsText);
    else
        hideEntry(kNetworkSettingsText);
    m_refilling = false;
    fitListToContents();
    relayout();

    // The requested function is used once. If it is not listed, row becomes -1 and the first row
    // is chosen. An empty list gets no page.
    const int row = m_functionToSelect > 0 ? m_list->findRowByData(m_functionToSelect) : -1;
    m_functionToSelect = -1;
    // The list was refilled: the old page goes even when the same row is selected again.
    m_page.reset();
    selectRow(std::max(row, 0));
}

void PageList::selectRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    // This selection is made in code and the page is shown below, so the change handler must skip
    // it.
    m_refilling = true;
    m_list->selectRow(row, false);
    m_refilling = false;
    // Selecting the row whose page is already shown keeps that page and its unsaved state.
    if (!m_page || m_page->pageId() != pageIdAt(row))
        showPageOf(row);
}

bool PageList::pageChangeAllowed()
{
    return !m_page || m_page->PageChangeCheck();
}

bool PageList::selectFunction(int pageId)
{
    if (!m_built)
        return false;
    // The order matters: an unknown entry gives false, the same page gives true without a check,
    // and a refused check gives false.
    const int row = m_list->findRowByData(pageId);
    if (row < 0)
        return false;
    if (m_page && m_page->pageId() == pageId)
        return true;
    if (!pageChangeAllowed())
        return false;
    selectRow(row);
    return true;
}

void PageList::onSelectedRowChanged(int row)
{
    // The user's change (the veto has run) or the list's own after a removed row.
    if (m_refilling || row < 0)
        return;
    if (!m_page || m_page->pageId() != pageIdAt(row))
        showPageOf(row);
}

void PageList::showPageOf(int row)
{
    const int pageId = pageIdAt(row);
    // The registry gives the page for this id. Assigning it to m_page deletes the previous page.
    std::unique_ptr<ToolPage> page = createRegisteredPage(pageId, m_context, this);
    if (!page) {
        qCDebug(lcPageList) << "no page registered for" << pageId << "- showing an empty page";
        page = std::make_unique<ToolPage>(pageId, m_context, this);
    }
    page->setParentWindow(handle());
    m_page = std::move(page);
    m_title->setText(m_list->rowText(row));
    m_icon->setAccessibleName(m_title->text());
    m_page->setAccessibleTitle(m_title->text());
    relayout();
    m_page->show();

    // The query or refresh is posted, so it runs after this page is fully placed and shown.
    if (m_page->queriesOnShow())
        postMessage(m_page->handle(), WM_TB_PJL_QUERY);
    else
        postMessage(m_context.mainWindow.get(), WM_TB_STATUS_REFRESH);
}

void PageList::hideEntry(unsigned stringId)
{
    const QString text = LanguageResources().Text(stringId);
    // A missing string removes nothing. Otherwise an empty text would match blank rows.
    if (text.isEmpty())
        return;
    // The search starts over from row 0 after each removal, so every row with this text goes.
    for (int row = m_list->findRow(text, 0, Qt::CaseSensitive); row >= 0;
         row = m_list->findRow(text, 0, Qt::CaseSensitive))
        m_list->removeRow(row);
}

void PageList::showEntry(unsigned stringId)
{
    const QString text = LanguageResources().Text(stringId);
    // Nothing happens if the text is already listed or is not in the current tab's table.
    if (text.isEmpty() || m_list->findRow(text, 0, Qt::CaseSensitive) >= 0)
        return;
    const auto &entries = tabFunctions(m_tab);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const FunctionEntry &e) { return e.stringId == stringId; });
    if (found == entries.end())
        return;
    // Its table position, counted among the entries shown.
    int row = 0;
    // On the maintenance tab with 5009 hidden, 5008 has nine entries ahead of it in the table, but
    // only eight are listed, so it goes in at row 8.
    for (auto it = entries.begin(); it != found; ++it) {
        if (m_list->findRowByData(it->pageId) >= 0)
            ++row;
    }
    m_list->insertRow(row, text, found->pageId);
}

void PageList::fitListToContents()
{
    // As wide as the template made it, wider only for a longer text.
    const QFontMetrics metrics(m_list->font());
    int textWidth = 0;
    for (int row = 0; row < m_list->rowCount(); ++row)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(m_list->rowText(row)));
    const int frame = 2 * m_list->frameWidth();
    m_list->setColumnWidth(
        0, std::max(m_listMinimumWidth - frame - kListExtraWidth, textWidth + kListTextPadding));
    m_list->fitToContents(kListExtraWidth);
}

void PageList::relayout()
{
    if (!m_built)
        return;
    // The layout works from the bottom up, because the separator's top limits the picture, the tag
    // and the page. The list keeps its template position.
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
    const QSize picture = m_picture.isNull() ? m_pictureButton->size() : m_picture.size();
    const int pictureTop = list.bottom() + 1 + kPageGap;
    // With a list bottom of 200 and the separator at 300, the picture starts at 209 and may be at
    // most 91 tall. A 120-row bitmap is cut to 91, and at 0 or less the button is hidden.
    const int pictureHeight = std::min(picture.height(), separatorTop - pictureTop);
    m_pictureButton->setGeometry(list.center().x() - picture.width() / 2, pictureTop,
                                 picture.width(), std::max(0, pictureHeight));
    m_pictureButton->setVisible(pictureHeight > 0);

    const QString tag = m_serviceTag->text();
    const int tagWidth = std::max(list.width(), metrics.horizontalAdvance(tag) + 4);
    const int tagHeight = metrics.height() + 4;
    const int tagTop = pictureTop + std::max(0, pictureHeight) + 4;
    m_serviceTag->setGeometry(list.center().x() - tagWidth / 2, tagTop, tagWidth, tagHeight);
    // The tag is hidden when it is empty or would reach past the separator.
    m_serviceTag->setVisible(!tag.isEmpty() && tagTop + tagHeight <= separatorTop);

    // Right: icon and bold title, the page below them.
    const QRect icon = m_icon->geometry();
    const int titleLeft = icon.right() + 1 + kPageGap;
    const int titleWidth = std::max(0, area.width() - titleLeft - kMargin);
    const QString title = m_title->text();
    const QFont titleFont =
        fittedTitleFont(m_titleFont, title, titleWidth, std::max(1, font().pointSize()) + 1);
    m_title->setFont(titleFont);
    const QFontMetrics titleMetrics(titleFont);
    // Wrapping is turned on only when the text is still too wide at the smallest size allowed.
    const bool titleWraps = titleMetrics.size(Qt::TextSingleLine, title).width() > titleWidth;
    m_title->setWordWrap(titleWraps);
    // INT_MAX / 2 serves as an unbounded height, so the wrapped text's full height is measured.
    const int titleHeight = (titleWraps ? titleMetrics
                                              .boundingRect(QRect(0, 0, titleWidth, INT_MAX / 2),
                                                            Qt::TextWordWrap, title)
                                              .height()
                                        : titleMetrics.height()) +
                            4;
    // The title is centred on the icon's middle but never placed above the top edge.
    m_title->setGeometry(titleLeft, std::max(0, icon.center().y() - titleHeight / 2), titleWidth,
                         titleHeight);
    if (m_page) {
        const int left = list.right() + 1 + kPageGapRight;
        // The page starts below whichever of the icon and the title reaches lower.
        const int top = std::max(icon.bottom(), m_title->geometry().bottom()) + 1 + kPageGap;
        m_page->setGeometry(left, top, std::max(0, area.width() - left - kMargin),
                            std::max(0, separatorTop - kPageGap - top));
    }
}

bool PageList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pictureButton && event->type() == QEvent::Paint) {
        // Drawn from the top; what does not fit above the separator is cut off.
        QPainter painter(m_pictureButton);
        painter.drawPixmap(0, 0, m_picture);
        // Returning true skips the button's own painting, so no frame or flat background is drawn.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PageList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PageList::mousePressEvent(QMouseEvent *event)
{
    // A left click on the background takes the focus away from the list and the page.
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
    m_statusLine->setText(vn::statusLineText(m_context, LanguageResources()));
    QString tag = m_context.infoCache.value(slot::ServiceTag);
    // Values in the info cache may end in CRLF; it is removed before display.
    if (tag.endsWith(QLatin1String("\r\n")))
        tag.chop(2);
    // An empty value keeps the tag already shown.
    if (!tag.isEmpty())
        m_serviceTag->setText(tag);
    const QString printer = m_context.printerName;
    m_pictureButton->setAccessibleDescription(
        m_serviceTag->text().isEmpty()
            ? printer
            : u"%1, %2 %3"_s.arg(printer, LanguageResources().Text(kServiceTagName),
                                 m_serviceTag->text()));
    relayout();
}

LResult PageList::handleMessage(const WindowMessage &message)
{
    switch (message.message) {
    // The status line is refreshed first, so the page's availability check sees the new state.
    case WM_TB_STATUS_LINE:
        refreshStatusLine();
        // The status may have just told that the printer has no vendor commands.
        if (m_page)
            m_page->ShowAvailability();
        return 0;
    case WM_TB_REQUERY:
        if (m_page && m_page->queriesOnShow())
            postMessage(m_page->handle(), WM_TB_PJL_QUERY);
        return 0;
    case WM_TB_PAGE_HIDE:
    case WM_TB_PAGE_SHOW: {
        // Entry changes before any tab has been shown have no list to work on.
        if (!m_built || m_tab < 0)
            return 0;
        if (modalWindowOpen()) {
            // The page may be replaced, and its code may be below the modal window on the
            // stack (an exchange's progress dialog): try again once it has closed.
            QTimer::singleShot(kRetryInterval, this, [this, message] { handleMessage(message); });
            return 0;
        }
        // A removed entry on show hands the selection to the one now at its place (or the
        // last one), whose page then shows; any other keeps its selection.
        if (message.message == WM_TB_PAGE_HIDE)
            hideEntry(unsigned(message.wParam));
        else
            showEntry(unsigned(message.wParam));
        fitListToContents();
        relayout();
        // Running the current selection through selectRow shows a new page only when the selected
        // row now holds a different page id. With no selection, nothing changes.
        selectRow(m_list->selectedRow());
        return 0;
    }
    default:
        // Every other message is answered with 0.
        return 0;
    }
}

} // namespace vn
