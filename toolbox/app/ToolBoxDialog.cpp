/*
 * The main Tool Box window: it builds itself from a dialog template, binds a shared printer
 * context to the served queue, opens the status manager link and starts the page list, the printer
 * watcher and the status refresher on that context. Threads and other instances reach it through
 * registered window messages, which handleMessage routes to the status, port, rename, bin and
 * instance handlers. Tab switches pass through one approval check, whether they come from clicks,
 * requests or another instance. Teardown runs in a fixed order: relay sessions first, then the
 * watcher and refresher threads, then the pages, and the link last.
 */
#include "toolbox/app/ToolBoxDialog.h"

#include "platform/HelpViewer.h"
#include "platform/NamedObjects.h"
#include "platform/Spooler.h"
#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "toolbox/app/CommandLine.h"
#include "toolbox/app/NotInstalledWarning.h"
#include "toolbox/app/PageList.h"
#include "toolbox/app/PortLookup.h"
#include "toolbox/app/PrinterWatcher.h"
#include "toolbox/app/StatusReader.h"
#include "toolbox/app/StatusRefresh.h"
#include "toolbox/app/ToolBoxApp.h"
#include "toolbox/exchange/PjlExchange.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/pagekit/ToolPage.h"
#include "toolbox/resources/pictures/ToolBoxPictures.h"
#include "toolbox/widgets/AccessibleControls.h"
#include "toolbox/widgets/DialogBuilder.h"
#include "toolbox/widgets/LinkListView.h"
#include "toolbox/widgets/MessageBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>

namespace vn {

// The category's threshold is warnings, so the qCInfo lines below stay silent unless the category
// is enabled at run time.
Q_LOGGING_CATEGORY(lcToolBox, "vn.toolbox", QtWarningMsg)

namespace {

// Control ids are looked up in the built template; initialize gives up with the not-installed
// warning when any of the four is missing.
constexpr int kMainTemplate = 101;
constexpr int kLogoId = 1100;
constexpr int kStripId = 1101;
constexpr int kHelpLinkId = 1102;
constexpr int kTabControlId = 1103;

constexpr unsigned kHelpText = 5000;
constexpr unsigned kLogoName = 5704;  // "Varnel logo"
constexpr unsigned kStripName = 5705; // "Banner"
constexpr unsigned kToolBoxText = 5551;
constexpr unsigned kTestRunningWarning = 5559;
constexpr unsigned kCannotCloseWarning = 5560;
constexpr unsigned kExitQuestion = 5563; // "Are you sure you want to exit %s?"

// How soon an unknown printer status is read again.
constexpr std::chrono::milliseconds kUnknownStatusRetry{1000};

// Sizing limits for the helpers below: the width never drops under the minimum, and the height
// range is clamped between the smallest work area and the lowest or highest maximum.
constexpr int kMinimumWidth = 700;
constexpr int kSmallestWorkArea = 550;
constexpr int kLowestMaximum = 600;
constexpr int kHighestMaximum = 1000;
constexpr int kInitialHeight = 600;
constexpr int kSizingFrame = 4; // what a sizing border takes from the client height
constexpr int kTabGap = 3;
constexpr int kHelpRightGap = 16;
constexpr int kHelpBottomGap = 8;
constexpr int kHelpClickReach = 21;
constexpr int kSmallIconGap = 37;
constexpr int kSmallIconSize = 16;

// The settle time blocks the GUI thread after a port change. The session end wait bounds
// closeForGonePrinter. The workers wait bounds the destructor.
constexpr Milliseconds kPortSettleTime{1000};
constexpr Milliseconds kSessionEndWait{5000};
constexpr Milliseconds kSessionWorkersWait{10000}; // real time
// The port item buffer is measured in bytes and is read into char16_t units, hence the halving
// where the array is declared.
constexpr int kPortItemBytes = 516;
constexpr int kRetryInterval = 100; // ms between tries of a switch put off by a modal window

// Reads a 32-bit status item. A nonzero answer from the link resets size to 0, so a failed or
// short read returns 0 with *complete false. For example, an answer of 2 bytes gives 0 and
// incomplete.
std::uint32_t readWord(StatusManagerLink &link, const QString &item, bool *complete = nullptr)
{
    std::uint32_t value = 0;
    std::uint32_t size = 0;
    if (link.GetPrinterStatusW(item, &value, sizeof value, &size) != 0)
        size = 0;
    if (complete)
        *complete = size >= sizeof value;
    return size >= sizeof value ? value : 0;
}

} // namespace

ToolBoxDialog::ToolBoxDialog(const ToolBoxStartInfo &start, QWidget *parent)
    : ToolBoxDialog(start, ToolBoxConnections{}, parent)
{}

ToolBoxDialog::ToolBoxDialog(const ToolBoxStartInfo &start, const ToolBoxConnections &connections,
                             QWidget *parent)
    : QDialog(parent)
    , m_connections(connections)
    , m_helpPath(start.helpPath)
{
    // The handler is live as soon as registration returns, before initialize runs. The destructor
    // unregisters it first, so no message reaches members that are being torn down.
    m_registration = registerWindow(
        this, [this](const WindowMessage &message) { return handleMessage(message); },
        QString::fromUtf16(kToolBoxWindowClass));
    // initialize may stop early and leave m_initialized false. exec then returns Rejected without
    // showing the window.
    initialize(start);
}

ToolBoxDialog::~ToolBoxDialog()
{
    m_registration.unregister();
    // Whatever closed the window, the program is closing: a relay session still running ends
    // at its next check.
    m_context.closing = 1;
    m_context.mainWindow.clear();
    // A relay session uses the context and the link: it ends first. The watcher and refresh
    // threads go next, then the link.
    waitForSessionWorkers();
    // stop() comes before reset so the thread ends before its object goes.
    if (m_watcher)
        m_watcher->stop();
    m_watcher.reset();
    if (m_refresher)
        m_refresher->stop();
    m_refresher.reset();
    stopNotifications();
    delete m_pageList; // pages go while the context and the link still exist
    m_pageList = nullptr;
    // The context's pointer is cleared before the link is destroyed, so code holding the context
    // sees null rather than a freed link.
    m_context.statusLink = nullptr;
    m_statusLink.reset();
}

void ToolBoxDialog::waitForSessionWorkers()
{
    // The workers' messages to the pages are handled meanwhile.
    if (!WaitForSessionWorkers(kSessionWorkersWait))
        qCWarning(lcToolBox) << "a relay session with" << m_context.printerName
                             << "was still running after" << kSessionWorkersWait.count()
                             << "ms; the window closes without it";
}

void ToolBoxDialog::initialize(const ToolBoxStartInfo &start)
{
    const auto dialog = LanguageResources().LoadDialogTemplate(kMainTemplate);
    // A missing template and a failed build are treated alike: the window stays uninitialized.
    if (!dialog || !DialogBuilder::build(this, *dialog)) {
        qCWarning(lcToolBox) << "main window template" << kMainTemplate << "is missing";
        showNotInstalledWarning(this);
        return;
    }
    // The template's own width is recorded before any resizing. applyWindowSize widens it to the
    // minimum when needed.
    m_templateWidth = width();
    m_logoLabel = dialogItem<QLabel>(this, kLogoId);
    m_strip = dialogItem(this, kStripId);
    m_helpLink = dialogItem<QLabel>(this, kHelpLinkId);
    m_tabs = dialogItem<QTabWidget>(this, kTabControlId);
    if (!m_logoLabel || !m_strip || !m_helpLink || !m_tabs) {
        qCWarning(lcToolBox) << "main window template lacks its controls";
        showNotInstalledWarning(this);
        return;
    }

    // 1. Icons and pictures.
    m_bigIcon = toolBoxIcon(picture::kBigIcon);
    // The small icon is kept as a 16-pixel pixmap for paintStrip, not as a window icon.
    m_smallIcon = toolBoxIcon(picture::kSmallIcon).pixmap(kSmallIconSize, kSmallIconSize);
    m_logo = transparentBitmap(picture::kLogo);
    m_stripLeft = transparentBitmap(picture::kStripLeft);
    m_stripRight = transparentBitmap(picture::kStripRight);
    if (!m_bigIcon.isNull())
        setWindowIcon(m_bigIcon);
    if (!m_logo.isNull())
        m_logoLabel->setPixmap(m_logo);
    m_logoLabel->setAccessibleName(LanguageResources().Text(kLogoName));
    m_strip->setAccessibleName(LanguageResources().Text(kStripName));
    // The filter lets eventFilter paint the strip and take clicks near the help link.
    m_strip->installEventFilter(this);

    // 2. The printer this window serves.
    m_context.printerName = start.printerName;
    m_context.portAddress = start.portAddress;
    m_context.portKind = start.portKind;
    // Publishes the window handle to code sharing the context. The destructor and
    // closeForGonePrinter clear it.
    m_context.mainWindow.set(handle());

    // 3. The tabs; the first one from the command line.
    for (int tab = 0; tab < kTabCount; ++tab)
        m_tabs->addTab(new QWidget(m_tabs), LanguageResources().Text(tabTextId(tab)));
    m_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->installEventFilter(this);
    // Only 1 through kTabCount-1 are taken from the command line. A value such as -1 or kTabCount
    // falls back to tab 0.
    m_tab = start.firstTab > 0 && start.firstTab < kTabCount ? start.firstTab : 0;
    m_tabs->setCurrentIndex(m_tab);
    // The signal is connected after the first selection, so the initial setCurrentIndex never
    // reaches onTabChanged.
    connect(m_tabs, &QTabWidget::currentChanged, this, &ToolBoxDialog::onTabChanged);

    // 4. The status manager for this printer.
    if (m_connections.statusManager) {
        // An empty library name uses the link's default constructor.
        m_statusLink = m_connections.statusLibrary.isEmpty()
                           ? std::make_unique<StatusManagerLink>()
                           : std::make_unique<StatusManagerLink>(m_connections.statusLibrary);
        // Zero means success. On success the call also fills m_notificationId, which
        // stopNotifications later passes to KillNotificationMsg.
        const int opened = OpenStatusLink(m_context, *m_statusLink, handle(), &m_notificationId);
        if (opened != 0) {
            qCWarning(lcToolBox) << "no status manager for" << m_context.printerName << opened
                                 << m_statusLink->lastError();
            m_context.statusLink = nullptr;
            showNotInstalledWarning(this);
            return;
        }
        m_notificationActive = true;
        // The refresher is created idle. It starts only when WM_TB_STATUS_REFRESH arrives.
        m_refresher = std::make_unique<StatusRefresher>(m_context);
    }

    // 5, 6. Title and help link.
    updateTitle();
    m_helpLink->setText(LanguageResources().Text(kHelpText));
    m_helpLink->setTextFormat(Qt::PlainText);
    // The plain-text label is made to look like a link: underline, the palette's link colour and a
    // pointing cursor.
    QFont linkFont = m_helpLink->font();
    linkFont.setUnderline(true);
    m_helpLink->setFont(linkFont);
    QPalette linkPalette = m_helpLink->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    m_helpLink->setPalette(linkPalette);
    m_helpLink->setCursor(Qt::PointingHandCursor);
    m_helpLink->adjustSize();
    makeLabelLink(m_helpLink, [this] { openHelp(); });
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &ToolBoxDialog::openHelp);

    // 7, 8. The page list, on the first function from the command line.
    m_pageList = new PageList(m_context, this);
    if (!m_pageList->isBuilt()) {
        showNotInstalledWarning(this);
        return;
    }
    // Only a positive function id is passed on; otherwise the page list chooses its own first
    // function.
    if (start.firstFunction > 0)
        m_pageList->setFunctionToSelect(start.firstFunction);
    m_pageList->show();
    m_pageList->raise();
    m_pageList->functionList()->setFocus(); // not the help link, first in the template
    // Raised after the page list so the help link stays on top of it.
    m_helpLink->raise();

    // 9. The printer-change watcher.
    if (m_connections.printerWatcher) {
        // The watcher's actions target this window and the page list by handle.
        m_watcher = std::make_unique<PrinterWatcher>(
            m_context.printerName,
            PrinterWatcher::mainWindowActions(m_context, handle(), m_pageList->handle()));
        m_watcher->start();
    }
    // Set before layout so that requestTab, showFunction and onSecondInstance accept calls from
    // here on.
    m_initialized = true;
    layoutControls();
    m_pageList->showTab(m_tab);
}

int ToolBoxDialog::exec()
{
    if (!m_initialized)
        return QDialog::Rejected;
    return QDialog::exec();
}

// Example: a template 520 wide gives 700; one 820 wide stays 820.
int ToolBoxDialog::windowWidth(int templateWidth)
{
    return std::max(templateWidth, kMinimumWidth);
}

// The work area height, raised to at least 550 and capped at 600. Example: 500 gives 550, and 900
// gives 600.
int ToolBoxDialog::minimumWindowHeight(int workAreaHeight)
{
    return std::min(std::max(workAreaHeight, kSmallestWorkArea), kLowestMaximum);
}

// The same lower bound, capped at 1000. Example: 500 gives 550, and 1200 gives 1000.
int ToolBoxDialog::maximumWindowHeight(int workAreaHeight)
{
    return std::min(std::max(workAreaHeight, kSmallestWorkArea), kHighestMaximum);
}

// Example: a work area 500 high gives 500, which applyWindowSize then clamps up to 550; a work
// area 900 high gives 600.
int ToolBoxDialog::initialWindowHeight(int workAreaHeight)
{
    return std::min(workAreaHeight, kInitialHeight);
}

void ToolBoxDialog::applyWindowSize()
{
    // Falls back to the primary screen, and to a fixed 1024x768 area when there is no screen at
    // all.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = windowWidth(m_templateWidth);
    const int low = minimumWindowHeight(workArea.height());
    const int high = maximumWindowHeight(workArea.height());
    setMinimumSize(width, low);
    setMaximumSize(width, high);
    resize(width, std::clamp(initialWindowHeight(workArea.height()), low, high));
    // Centres the window using the height after the resize, not the height before it.
    move(workArea.center() - QPoint(width / 2, height() / 2));
}

void ToolBoxDialog::showEvent(QShowEvent *event)
{
    // Sizing happens once, at the first show; later shows keep whatever size the window has.
    if (!m_sized) {
        m_sized = true;
        applyWindowSize();
    }
    QDialog::showEvent(event);
}

void ToolBoxDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void ToolBoxDialog::layoutControls()
{
    // Nothing is laid out until the template has supplied the tab control.
    if (!m_tabs)
        return;
    const int logoHeight = toolBoxBitmapSize(picture::kLogo).height();
    const int stripHeight = toolBoxBitmapSize(picture::kStripLeft).height();
    const int top = logoHeight + stripHeight;

    m_logoLabel->setGeometry(0, 0, toolBoxBitmapSize(picture::kLogo).width(), logoHeight);
    m_strip->setGeometry(0, logoHeight, width(), stripHeight);
    m_helpLink->adjustSize();
    m_helpLink->move(width() - kHelpRightGap - m_helpLink->width(),
                     top - kHelpBottomGap - m_helpLink->height());
    // The tabs fill the height below the logo and strip, less the sizing frame and gap. Example:
    // with a top of 100 in a window 600 high, the tabs get 600-100-4-3 = 493.
    m_tabs->setGeometry(0, top, width(), std::max(0, height() - top - kSizingFrame - kTabGap));

    if (m_pageList) {
        // The tab's display area: below the tab row, inside the frame.
        const int bar = m_tabs->tabBar()->sizeHint().height();
        // The page list sits one pixel inside the tab frame, directly below the tab row, so it
        // covers the empty placeholder widgets.
        const QRect area(1, top + bar + 1, width() - 4, std::max(0, m_tabs->height() - bar - 3));
        m_pageList->setGeometry(area);
    }
    m_strip->update();
}

bool ToolBoxDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_strip && watched == m_strip) {
        if (event->type() == QEvent::Paint) {
            // The strip is painted entirely here; returning true keeps its default painting out.
            paintStrip();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && m_helpLink) {
            // The help link answers a little further left than its text reaches.
            const int x = static_cast<QMouseEvent *>(event)->position().toPoint().x();
            const QRect link = m_helpLink->geometry();
            // The click x is in strip coordinates and the link's geometry in dialog coordinates.
            // They agree horizontally because layoutControls puts the strip at x 0. The reach runs
            // from 21 pixels left of the link to its right edge.
            if (x >= link.left() - kHelpClickReach && x <= link.right()) {
                openHelp();
                return true;
            }
        }
    }
    if (m_tabs && watched == m_tabs->tabBar()) {
        if (event->type() == QEvent::Wheel)
            return true; // tabs change by a click only
        if (event->type() == QEvent::MouseButtonPress) {
            auto *press = static_cast<QMouseEvent *>(event);
            const int target = m_tabs->tabBar()->tabAt(press->position().toPoint());
            if (press->button() == Qt::LeftButton && target >= 0 && target != m_tab) {
                // Ask before the tab bar moves, so that a refused switch never shows.
                if (!tabChangeAllowed())
                    return true;
                // The approval is consumed by onTabChanged, so the user is not asked a second
                // time.
                m_tabApproved = true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ToolBoxDialog::paintStrip()
{
    QPainter painter(m_strip);
    const QRect area = m_strip->rect();
    // The two ends, and the band between them on a window wider than both.
    const int rightStart = area.width() - m_stripRight.width();
    // The middle band is painted only when the two ends leave a gap. The left end is drawn last,
    // so it covers the right end when the window is narrow.
    if (rightStart > m_stripLeft.width())
        paintPictureStripMiddle(painter, QRect(m_stripLeft.width(), 0,
                                               rightStart - m_stripLeft.width(), area.height()));
    if (!m_stripRight.isNull())
        painter.drawPixmap(rightStart, 0, m_stripRight);
    if (!m_stripLeft.isNull())
        painter.drawPixmap(0, 0, m_stripLeft);
    if (!m_smallIcon.isNull() && m_helpLink) {
        // Converts the link's position into strip coordinates. The icon sits 37 pixels left of the
        // link and is centred vertically.
        const QPoint link = m_helpLink->geometry().topLeft() - m_strip->geometry().topLeft();
        painter.drawPixmap(QRect(link.x() - kSmallIconGap, (area.height() - kSmallIconSize) / 2,
                                 kSmallIconSize, kSmallIconSize),
                           m_smallIcon);
    }
}

void ToolBoxDialog::openHelp()
{
    if (m_helpPath.isEmpty()) {
        qCInfo(lcToolBox) << "no help file configured";
        return;
    }
    if (!HelpViewer::open(m_helpPath))
        qCWarning(lcToolBox) << "cannot open the help file" << m_helpPath;
}

void ToolBoxDialog::updateTitle()
{
    // The title is "printer - port address". It is refreshed after a rename or a port change.
    setWindowTitle(QStringLiteral("%1 - %2").arg(m_context.printerName, m_context.portAddress));
}

bool ToolBoxDialog::tabChangeAllowed()
{
    // A running test blocks every switch. Otherwise the page list decides, and a switch is allowed
    // when there is no page list.
    if (m_context.testRunning) {
        showMessageById(this, kTestRunningWarning, MessageIcon::Warning);
        return false;
    }
    return !m_pageList || m_pageList->pageChangeAllowed();
}

void ToolBoxDialog::onTabChanged(int index)
{
    // m_revertingTab stops the recursion caused by setting the tab back. Changes that were not
    // approved, such as keyboard ones, are checked here.
    if (m_revertingTab || index == m_tab || index < 0)
        return;
    const bool approved = std::exchange(m_tabApproved, false);
    if (!approved && !tabChangeAllowed()) {
        m_revertingTab = true;
        m_tabs->setCurrentIndex(m_tab);
        m_revertingTab = false;
        return;
    }
    m_tab = index;
    if (m_pageList)
        m_pageList->showTab(index);
}

// Returns whether the tab really changed. The flag is cleared again after the call in case no
// signal fired.
bool ToolBoxDialog::requestTab(int tab)
{
    if (!m_initialized || tab < 0 || tab >= kTabCount)
        return false;
    if (tab == m_tab)
        return true;
    if (!tabChangeAllowed())
        return false;
    m_tabApproved = true;
    m_tabs->setCurrentIndex(tab);
    m_tabApproved = false;
    return m_tab == tab;
}

bool ToolBoxDialog::showFunction(int tab, int pageId)
{
    if (!m_initialized || tab < 0 || tab >= kTabCount)
        return false;
    if (tab == m_tab) {
        // On the current tab no approval is needed; only the function changes.
        if (m_pageList->selectFunction(pageId))
            return true;
        // Not a function of this tab: its first function, as a fresh start on it would show.
        const auto &functions = tabFunctions(tab);
        return !functions.empty() && m_pageList->selectFunction(functions.front().pageId);
    }
    if (!tabChangeAllowed())
        return false;
    // The function is stored before switching so that showTab, reached through onTabChanged,
    // selects it.
    m_pageList->setFunctionToSelect(pageId);
    m_tabApproved = true;
    m_tabs->setCurrentIndex(tab);
    m_tabApproved = false;
    return m_tab == tab;
}

void ToolBoxDialog::reject()
{
    // A running test blocks closing unless closing is already under way. When it is, the window
    // closes without asking.
    if (m_context.testRunning && !m_context.closing) {
        showMessageById(this, kCannotCloseWarning, MessageIcon::Warning);
        return;
    }
    if (m_context.closing) {
        quit();
        return;
    }
    if (showMessage(this, exitQuestion(), MessageIcon::Question, MessageButtons::OkCancel) !=
        MessageAnswer::Ok)
        return;
    m_context.closing = 1;
    quit();
}

QString ToolBoxDialog::exitQuestion()
{
    const LanguageResources texts;
    QString question = texts.Text(kExitQuestion);
    // Only the first "%s" is replaced, with the program's name text. A text without one is shown
    // as it is.
    if (const qsizetype at = question.indexOf(QLatin1String("%s")); at >= 0)
        question.replace(at, 2, texts.Text(kToolBoxText));
    return question;
}

void ToolBoxDialog::quit()
{
    // Closes through done directly, bypassing the questions in reject.
    QDialog::done(QDialog::Rejected);
}

void ToolBoxDialog::closeForGonePrinter()
{
    m_context.closing = 1;
    m_context.mainWindow.clear();
    // The progress window, if any, is told to end with a wParam of -1 before the session wait.
    const WindowHandle progress = m_context.progressWindow.get();
    if (!progress.isNull())
        sendMessage(progress, WM_TB_PROGRESS_END, static_cast<WParam>(-1));
    NamedEvent session;
    // The wait happens only when the printer's session event exists, and lasts at most five
    // seconds.
    if (session.open(sessionEventName(m_context.printerName)))
        session.wait(kSessionEndWait);
    stopNotifications();
    quit();
}

void ToolBoxDialog::stopNotifications()
{
    // Notifications are stopped at most once. The flag is cleared even without a link, so
    // closeForGonePrinter followed by the destructor does not stop them twice.
    if (m_statusLink && m_notificationActive) {
        if (const int killed = m_statusLink->KillNotificationMsg(m_notificationId); killed != 0)
            qCInfo(lcToolBox) << "stopping the status notifications answered" << killed;
    }
    m_notificationActive = false;
}

void ToolBoxDialog::startStatusRefresh()
{
    if (m_refresher)
        m_refresher->start();
}

void ToolBoxDialog::readBinConfig()
{
    if (!m_statusLink)
        return;
    const QString item = QStringLiteral("PrinterBinConfig");
    std::uint32_t needed = 0;
    // A first call with no buffer asks for the record's size. A failure or a size of zero leaves
    // the bin configuration unchanged.
    if (m_statusLink->GetPrinterStatusW(item, nullptr, 0, &needed) != 0 || needed == 0)
        return;
    QByteArray record(qsizetype(needed), '\0');
    std::uint32_t read = 0;
    // A read longer than the size asked for is rejected rather than trusted.
    if (m_statusLink->GetPrinterStatusW(item, record.data(), needed, &read) != 0 || read == 0 ||
        read > needed)
        return;
    record.truncate(qsizetype(read));
    m_context.binConfig.set(parseBinConfig(record));
}

bool ToolBoxDialog::usableAfterPortChange()
{
    // A shown progress window counts as usable without reading anything.
    if (m_context.progressShown)
        return true;
    if (!m_statusLink)
        return false;
    const std::uint32_t dual = readWord(*m_statusLink, QStringLiteral("DualLM"));
    bool extComplete = false;
    const std::uint32_t ext =
        readWord(*m_statusLink, QStringLiteral("PrinterExtStatus"), &extComplete);
    const bool extAll = (ext & 0x7) == 0x7;
    // When DualLM bit 0 is clear, or the three low PrinterExtStatus bits are all set, the answer
    // is those bits being all set and fully read. Otherwise SpoolerStatus bit 3 decides; for
    // example DualLM 1, ext 0x3 and spooler 0x8 give true.
    if (!(dual & 0x1) || extAll)
        return extAll && extComplete;
    bool spoolerRead = false;
    const std::uint32_t spooler =
        readWord(*m_statusLink, QStringLiteral("SpoolerStatus"), &spoolerRead);
    return spoolerRead && (spooler & 0x8);
}

void ToolBoxDialog::onPortChanged()
{
    if (!m_statusLink)
        return;
    std::array<char16_t, kPortItemBytes / 2> portItem{};
    std::uint32_t size = 0;
    if (m_statusLink->GetPrinterStatusW(QStringLiteral("Port"), portItem.data(), kPortItemBytes,
                                        &size) != 0) {
        qCWarning(lcToolBox) << "the status link cannot read the new port";
        size = 0;
    }
    // A word of port kind, then the port name.
    QString portName;
    // Answers of 4 bytes or less leave the name empty. Example: 20 bytes give (20-4)/2 = 8 units
    // after the two-unit kind word, cut at the first NUL.
    if (size > 4) {
        const qsizetype units = qsizetype(std::min<std::uint32_t>(size, kPortItemBytes) - 4) / 2;
        portName = QString::fromUtf16(portItem.data() + 2, units);
        portName.truncate(portName.indexOf(QChar(0)) >= 0 ? portName.indexOf(QChar(0))
                                                          : portName.size());
    }
    const QueuePort port = lookUpQueuePort(portName);
    const QString address = port.addressText;
    const QString previous = m_context.portAddress;
    // The new address is stored before the settle sleep, which blocks this thread for a second.
    m_context.portAddress = address;
    Clock::system().sleep(kPortSettleTime);
    if (!usableAfterPortChange()) {
        closeForGonePrinter();
        return;
    }
    // An address equal to the old one, ignoring case, needs nothing more once the printer is known
    // to be usable.
    if (!m_pageList || address.compare(previous, Qt::CaseInsensitive) == 0)
        return;
    updateTitle();
    m_context.ClearCachedInfo();
    m_context.stopRequested = 1;
    postMessage(m_pageList->handle(), WM_TB_REQUERY);
    const PortKind kind = port.kind;
    // Only a change of port kind shows or hides the network settings page: it is shown for TCP/IP
    // and hidden for anything else.
    if (kind != m_context.portKind) {
        m_context.portKind = kind;
        postMessage(m_pageList->handle(),
                    kind == PortKind::TcpIp ? WM_TB_PAGE_SHOW : WM_TB_PAGE_HIDE,
                    kNetworkSettingsText);
    }
}

void ToolBoxDialog::onPrinterRenamed()
{
    // Renames are handled only while the context has a status link.
    if (!m_context.statusLink)
        return;
    // Another Tool Box may serve a printer of the new name already: then that one keeps it.
    const auto mayKeep = [](const QString &newName) {
        ToolBoxApp *app = ToolBoxApp::current();
        // Without a running application the window keeps the printer.
        return !app || app->recheckInstance(newName);
    };
    switch (HandlePrinterRenamed(m_context, mayKeep)) {
    case PrinterRenameResult::Kept:
        updateTitle();
        break;
    case PrinterRenameResult::Close:
        m_context.closing = 1;
        quit();
        break;
    case PrinterRenameResult::Unreadable:
        break;
    }
}

void ToolBoxDialog::onSecondInstance(const QString &commandLine)
{
    if (!m_initialized || m_context.closing)
        return;
    // Retries every 100 ms for as long as a modal window stays open. The command line is kept
    // unchanged across the retries.
    if (m_pageList->modalWindowOpen()) {
        // An exchange or a question is open: switch once it has closed.
        QTimer::singleShot(kRetryInterval, this,
                           [this, commandLine] { onSecondInstance(commandLine); });
        return;
    }
    // An unparsable command line is ignored.
    if (const std::optional<InstanceRequest> request = parseInstanceRequest(commandLine))
        showFunction(request->tab, request->function);
}

void ToolBoxDialog::readStatusLine()
{
    if (!m_context.statusLink)
        return;
    // Status words go to the page list's handle when there is one, and to a null handle otherwise.
    const int text =
        UpdatePrinterStatus(m_context, m_pageList ? m_pageList->handle() : WindowHandle());
    // Nothing is notified when an unknown state ends without a change of the printer's words
    // (a status monitor that came back and finds the printer as it was): look again.
    if (text != statustext::kUnknown || m_context.closing.load() != 0)
        return;
    // The retry timer is made once, as a one-second single shot. It is not restarted while it is
    // active, so repeated unknown readings share one retry.
    if (!m_unknownStatusRetry) {
        m_unknownStatusRetry = new QTimer(this);
        m_unknownStatusRetry->setSingleShot(true);
        m_unknownStatusRetry->setInterval(kUnknownStatusRetry);
        connect(m_unknownStatusRetry, &QTimer::timeout, this, [this] { readStatusLine(); });
    }
    if (!m_unknownStatusRetry->isActive())
        m_unknownStatusRetry->start();
}

LResult ToolBoxDialog::handleMessage(const WindowMessage &message)
{
    // Most messages answer 0. WM_TB_INSTANCE_NAME answers 1 for a printer name matching this
    // window's, ignoring case, and WM_TB_INSTANCE_QUERY always answers 1.
    switch (message.message) {
    case WM_TB_STATUS_READ:
        readStatusLine();
        return 0;
    case WM_TB_PRINTER_RENAMED:
        onPrinterRenamed();
        return 0;
    case WM_TB_PORT_CHANGED:
        onPortChanged();
        return 0;
    case WM_TB_STATUS_IGNORED:
        return 0;
    case WM_TB_BIN_CONFIG:
        readBinConfig();
        return 0;
    case WM_TB_OPEN_QUEUE: {
        PrinterHandle queue;
        // The queue is only opened to prove it still exists; failing that, the window closes.
        if (!queue.open(m_context.printerName))
            closeForGonePrinter();
        return 0;
    }
    case WM_TB_PRINTER_GONE:
        closeForGonePrinter();
        return 0;
    case WM_TB_INSTANCE_NAME:
        return message.text.compare(m_context.printerName, Qt::CaseInsensitive) == 0 ? 1 : 0;
    case WM_TB_INSTANCE_QUERY:
        // The second instance waits for this answer: the switch, which may ask the user,
        // happens after it.
        QTimer::singleShot(0, this, [this, text = message.text] { onSecondInstance(text); });
        return 1;
    case WM_TB_STATUS_REFRESH:
        startStatusRefresh();
        return 0;
    case WM_TB_FORWARD_TO_PAGE:
        // wParam carries the id of the message forwarded to the current page, and lParam is passed
        // on with a wParam of 0.
        if (m_pageList && m_pageList->currentPage())
            postMessage(m_pageList->currentPage()->handle(), MessageId(message.wParam), 0,
                        message.lParam);
        return 0;
    default:
        return 0;
    }
}

} // namespace vn
