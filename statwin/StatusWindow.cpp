/*
 * Runs the status window of one printer. It binds the status-manager library, subscribes to the
 * printer's status items, and turns their change messages into the shown message, job line, toner
 * gauges, status picture, layout and visibility. Control enters through handleMessage, which sends
 * item messages to onItemChanged (the current status goes on to onStatusChanged) and commands to
 * onCommand. create builds everything in a fixed order and deletes the window when a step fails.
 * State lives in the StatusWindowContext. A set of live windows lets handles be checked before
 * use, and a named polling mutex keeps refreshes from overlapping.
 */
#include "statwin/StatusWindow.h"

#include "monitor/libvnsrm/vnsrm.h"
#include "platform/AnsiText.h"
#include "platform/ShellPrintQueue.h"
#include "platform/Spooler.h"
#include "platform/gui/WindowForeground.h"
#include "srmlink/StatusManagerLink.h"
#include "statwin/StatusPictureView.h"
#include "statwin/StatusWindowMessages.h"
#include "statwin/StatusWindowSettings.h"
#include "statwin/StoredSettings.h"
#include "statwin/TonerGauges.h"
#include "statwin/pictures/StatusWindowPictures.h"
#include "statwin/resources/StatusWindowResources.h"
#include "toolbox/widgets/DialogBuilder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMoveEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <pwd.h>
#include <set>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcStatusWindow, "vn.statwin", QtWarningMsg)

namespace vn::statwin {

namespace {

// Printer names are cut to this many UTF-16 units, both at start and when the name item changes.
constexpr int kPrinterNameUnits = 260;
constexpr int kUserNameChars = 32;
constexpr int kUserNameAnsiBytes = 64;
constexpr int kLogoWidth = 80;
constexpr int kMinimumTabWidth = 120;
constexpr int kTitleString = 1001;
constexpr int kStatusTabString = 1002;
constexpr int kConsumablesTabString = 1003;
constexpr int kMessageControl = 201;
constexpr int kJobLineControl = 202;
constexpr int kRecoveryLabel = 121;
constexpr int kRecoveryText = 211;
constexpr int kOrderOnlineButton = 135;
constexpr int kTonerLabel = 122;
// While the status code is this one, showJobLine leaves the job line untouched.
constexpr int kCodeTransferring = 3;

// The mutex is opened by name, so a refresh is skipped while any holder of the same name keeps it
// locked.
const QString kPollingMutexName = QStringLiteral("VNPSP:PollingMutex");
const QString kRefreshRequest = QStringLiteral(VNSRM_REQUEST_REFRESH);

// The exports the window needs, in the order their absence is reported (codes 2 to 11).
constexpr const char *kRequiredExports[] = {
    "OpenManagerExW",          "CloseManager",
    "GetPrinterStatusW",       "SetPrinterStatusDirectW",
    "SetReqPrinterStatusMsgW", "ResSetPrinterStatus",
    "UpdatePrinterStatusW",    "SetNotificationMsgW",
    "SetNotificationMsgExW",   "KillNotificationMsg",
};

// Indexed by the panel constants: buildPanels builds panel i from template i.
constexpr int kPanelDialogs[kPanelCount] = {153, 154, 155, 156, 157, 158};
constexpr int kTonerAlertDialog = 351;
constexpr int kBaseDialog = 151;
constexpr int kTabControl = 159;

// F5 sends the refresh command.
const VnswAccelerator kAccelerators[] = {{Qt::Key_F5, 0, kCmdRefresh}};
const VnswAcceleratorTable kAcceleratorTable = {111, 1, kAccelerators};

// Takes USER, falling back to the password entry of the real user id when it is empty. The name is
// cut to 32 characters, converted to the ANSI code page and cut to at most 32 bytes before being
// converted back. For example, 20 characters of two bytes each give 40 bytes, which end as the
// first 16 characters.
QString currentUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        if (const passwd *entry = ::getpwuid(::getuid()))
            name = QString::fromLocal8Bit(entry->pw_name);
    }
    name.truncate(kUserNameChars);
    // Job owners come through the ANSI code page: compare with the same text.
    std::string ansi = AnsiCodePage::system().fromQString(name);
    if (ansi.size() > kUserNameAnsiBytes)
        ansi.resize(kUserNameAnsiBytes);
    if (ansi.size() > kUserNameChars)
        ansi.resize(kUserNameChars);
    return AnsiCodePage::system().toQString(ansi);
}

// Texts of the string table use "\r" for a line break.
QString displayText(QString text)
{
    // CRLF pairs are replaced first, so each pair becomes one line break, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void setControlText(QWidget *panel, int controlId, const QString &text)
{
    // A label is tried before a button. A control of neither kind, or a missing id, leaves the
    // panel unchanged.
    if (auto *label = dialogItem<QLabel>(panel, controlId))
        label->setText(text);
    else if (auto *button = dialogItem<QPushButton>(panel, controlId))
        button->setText(text);
}

// ICON controls show the icon their template names, as large as the control.
void showIcons(QWidget *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        // Labels without a positive vnResourceId are not icon controls and keep their content.
        const int resource = label->property("vnResourceId").toInt();
        if (resource <= 0)
            continue;
        const QIcon icon = statusWindowIcon(resource);
        // A null icon leaves the label as built. The pixmap is the label's size capped at 48 x 48.
        if (!icon.isNull())
            label->setPixmap(icon.pixmap(label->size().boundedTo(QSize(48, 48))));
    }
}

void setControlVisible(QWidget *panel, int controlId, bool visible)
{
    if (QWidget *control = dialogItem(panel, controlId))
        control->setVisible(visible);
}

// The logo strip.
class PaintedArea : public QWidget
{
public:
    PaintedArea(QWidget *parent, BitmapPalette &palette)
        : QWidget(parent)
        , m_palette(palette)
    {}

protected:
    // The strip is filled white before the logo is drawn at its top-left, so any part the bitmap
    // does not cover stays white.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.drawImage(QPoint(0, 0),
                          m_palette.bitmap(kLogoBitmap, BitmapPalette::displayColours(this)));
    }

private:
    BitmapPalette &m_palette;
};

// Statuses whose picture points at a consumable, and at a paper source.
bool picturesConsumables(int code)
{
    // These are the consumables codes that composeStatusPicture points at; pictureFacts reads the
    // supplies items for them.
    return code == 10 || code == 11 || code == 15 || code == 16 || code == 31 || code == 32;
}

bool picturesPaperSource(int code)
{
    return code == 17 || code == 18 || code == 24;
}

} // namespace

const VnswAcceleratorTable &acceleratorTable()
{
    return kAcceleratorTable;
}

// Returns 0 unless the extended status has its low three bits all set, or both the line bit (0x8
// of current-status word 3) and bit 0 of DualLM are set. Otherwise the result is 1 for a port
// whose name starts with "USB" (case-sensitive) and 2 for any other name, including an empty one.
int connectionStateOf(const StatusItemTable &items)
{
    const std::uint32_t ext = items[kItemPrinterExtStatus].word(0);
    const bool complete = (ext & 0x7) == 0x7;
    const bool lineStatus =
        (items[kItemCurrentStatus].word(3) & 0x8) != 0 && (items[kItemDualLM].word(0) & 0x1) != 0;
    if (!complete && !lineStatus)
        return 0;
    const std::vector<char> &port = items[kItemPort].value;
    QString portName;
    // The first four bytes of the port value are not part of the name. The name is read up to a
    // NUL unit or the end of the value, and an odd trailing byte is dropped. A value of four bytes
    // or fewer gives an empty name.
    if (port.size() > 4) {
        const auto *units = reinterpret_cast<const char16_t *>(port.data() + 4);
        const qsizetype available = static_cast<qsizetype>((port.size() - 4) / 2);
        qsizetype length = 0;
        while (length < available && units[length] != 0)
            ++length;
        portName = QString::fromUtf16(units, length);
    }
    // For example, an extended status of 0x7 with port "USB001" gives 1, and with "LPT1" it gives
    // 2.
    return portName.startsWith(QLatin1String("USB"), Qt::CaseSensitive) ? 1 : 2;
}

namespace {

// The windows alive, so that a stale or foreign handle is refused rather than followed.
std::set<const void *> &liveWindows()
{
    // A function-local static, created on first use and shared by every window in the process.
    static std::set<const void *> windows;
    return windows;
}

} // namespace

// Matches the handle against each live window, its toner alert and all of its descendants
// (findChildren searches recursively). A null handle or one that matches none of these gives
// nullptr.
StatusWindow *ownerOf(VNSW_HWND window)
{
    if (!window)
        return nullptr;
    // Compared, never followed: the handle may be stale.
    for (const void *live : liveWindows()) {
        auto *status =
            static_cast<StatusWindow *>(const_cast<QWidget *>(static_cast<const QWidget *>(live)));
        if (live == window || status->tonerAlert() == reinterpret_cast<QWidget *>(window))
            return status;
        for (const QWidget *child : status->findChildren<QWidget *>())
            if (child == reinterpret_cast<QWidget *>(window))
                return status;
    }
    return nullptr;
}

// Unlike ownerOf, only the top-level windows themselves match: children and toner alerts give
// nullptr.
StatusWindow *statusWindowOf(VNSW_HWND window)
{
    if (!window || liveWindows().count(window) == 0)
        return nullptr;
    return static_cast<StatusWindow *>(reinterpret_cast<QWidget *>(window));
}

StatusWindow::StatusWindow(std::unique_ptr<StatusWindowContext> context)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_context(std::move(context))
    , m_resources(statusWindowResources(), m_context->language)
{
    // The window is registered in the constructor, so handle lookups already work while create is
    // still building it.
    liveWindows().insert(static_cast<QWidget *>(this));
}

StatusWindow::~StatusWindow()
{
    // Children dropping their focus as they go must not reach a window already half gone.
    QObject::disconnect(m_focusWatch);
    // The window leaves the live set before teardown, so lookups made during destroyWindow no
    // longer resolve to it.
    liveWindows().erase(static_cast<QWidget *>(this));
    // This runs at most once: a WM_DESTROY that was already handled has set m_destroyed.
    if (!m_destroyed)
        destroyWindow();
}

QString StatusWindow::text(unsigned stringId) const
{
    return m_resources.Text(stringId);
}

void StatusWindow::updateTitle()
{
    QString title = text(kTitleString);
    // Every "%s" in the title template is replaced with the printer name.
    title.replace(QLatin1String("%s"), m_context->printerName);
    setWindowTitle(title);
}

// result starts as Failed and is then overwritten by bindStatusManager. On any failure the
// half-built window is deleted, nullptr is returned, and result tells why. Registration comes
// before binding and subscription because notifications are posted to the window's handle. Items
// are read before the panels are built, because the panels show the values at once.
StatusWindow *StatusWindow::create(const QString &printerName, StartResult &result)
{
    result = StartResult::Failed;
    auto context = std::make_unique<StatusWindowContext>();
    context->printerName = printerName.left(kPrinterNameUnits);
    context->userName = currentUserName();

    PrinterQueueInfo queue;
    // Without a spooler queue, the driver name stays empty and the language keeps the context's
    // default.
    if (Spooler::system().queueInfo(context->printerName, queue).ok()) {
        context->driverName = AnsiCodePage::system().fromQString(queue.driverName).c_str();
        context->language = chooseStatusWindowLanguage(queue.driverName);
    } else {
        qCInfo(lcStatusWindow) << "no spooler queue" << printerName << "; English texts";
    }

    auto *window = new StatusWindow(std::move(context));
    StatusWindowContext &ctx = *window->m_context;
    window->updateTitle();
    window->setWindowIcon(statusWindowIcon(kWindowIcon));
    window->setFont(QApplication::font());
    // The window is registered under "PSWWndClass " plus the driver name. Messages sent to its
    // handle come back through handleMessage.
    window->m_registration = registerWindow(
        window, [window](const WindowMessage &message) { return window->handleMessage(message); },
        QStringLiteral("PSWWndClass ") + QString::fromLatin1(ctx.driverName));
    if (!window->m_registration.isRegistered()) {
        delete window;
        return nullptr;
    }

    // An export-check or open failure is passed to the caller as it is.
    result = window->bindStatusManager();
    if (result != StartResult::Done) {
        delete window;
        return nullptr;
    }
    window->subscribe();
    window->readAtStart();
    // Binding succeeded and set result to Done, so a build failure must set Failed again.
    if (!window->buildPanels()) {
        result = StartResult::Failed;
        delete window;
        return nullptr;
    }
    ctx.savedPosition = readWindowPosition(ctx.printerName);
    window->layOut();
    window->buildTonerAlert();
    window->prepareTonerAlert();
    // The window starts hidden: display decides later whether and how it shows.
    window->hide();
    // The pop-up decision of start-up runs once the host has the window.
    postMessage(window->handle(), kMsgJobDecision);
    window->setUpLinks();
    return window;
}

// Each export is checked in table order. The first one missing returns the NoOpenManager code plus
// its position, so a missing "CloseManager" gives NoOpenManager plus 1. The status manager is
// opened only when every export is present, and a nonzero return from Open counts as failure.
StartResult StatusWindow::bindStatusManager()
{
    StatusWindowContext &ctx = *m_context;
    ctx.link = std::make_unique<StatusManagerLink>();
    if (!ctx.link->isLoaded())
        return StartResult::Failed;
    int code = static_cast<int>(StartResult::NoOpenManager);
    for (const char *name : kRequiredExports) {
        if (!ctx.link->hasExport(name)) {
            qCWarning(lcStatusWindow) << "the status-manager library lacks" << name;
            return static_cast<StartResult>(code);
        }
        ++code;
    }
    if (ctx.link->Open(ctx.printerName, VNSRM_MODE_STATUS_WINDOW) != 0) {
        qCWarning(lcStatusWindow) << "cannot open the status manager for" << ctx.printerName
                                  << ctx.link->lastError() << ctx.link->bindError();
        return StartResult::OpenFailed;
    }
    return StartResult::Done;
}

void StatusWindow::subscribe()
{
    StatusWindowContext &ctx = *m_context;
    // Any earlier group subscription is ended first, so at most one stays active. The id is reset
    // even when ending it fails.
    if (ctx.groupNotificationId != 0) {
        if (ctx.link->KillNotificationMsg(ctx.groupNotificationId) != 0)
            qCWarning(lcStatusWindow) << "cannot end the earlier subscription";
        ctx.groupNotificationId = 0;
    }
    // Group 1's item names are subscribed, with their messages posted to this window. On success
    // the new id is stored in groupNotificationId.
    if (ctx.link->SetNotificationMsgExW(ctx.items.names(1), handle(), ctx.items.messages(1),
                                        &ctx.groupNotificationId) != 0)
        qCWarning(lcStatusWindow) << "cannot subscribe to the status items of" << ctx.printerName
                                  << ctx.link->lastError();
}

// Reads the item's current value into the table; pictureFacts treats a false return as a failed
// read.
bool StatusWindow::readItem(int index)
{
    return m_context->items.readItem(*m_context->link, index);
}

void StatusWindow::readAtStart()
{
    StatusWindowContext &ctx = *m_context;
    readItem(kItemPrinterName);
    readItem(kItemCurrentStatus);
    // This first code comes from the current status alone, before the queues are counted. It seeds
    // previousStatusCode.
    chooseCode();
    ctx.previousStatusCode = ctx.statusCode;
    readItem(kItemPort);
    // At this point the tab does not exist and the window is hidden, so this only sets
    // connectionState.
    workOutConnectionState();
    for (const int index :
         {kItemSendingJobInfo, kItemPrintingJobInfo, kItemPrinterQueue, kItemSpoolerQueue,
          kItemCompulsivePolling, kItemLMStatus, kItemErrSupplies, kItemTonerRemain,
          kItemErrPeriodicChange, kItemPrinterBinConfig, kItemPrinterOptConfig, kItemUserAuthority,
          kItemServiceTag, kItemDisplayLang, kItemErrHWError, kItemErrHWErrorDetail,
          kItemErrCoverOpen, kItemDualLM, kItemSpoolerStatus})
        readItem(index);
    countJobs(kItemPrinterQueue);
    countJobs(kItemSpoolerQueue);
    // Deleting jobs is shown only with jobs of the user's own, known only now.
    chooseCode();
    // The previous code starts equal to the current one, so the first status message compares
    // against the start-up code.
    ctx.previousStatusCode = ctx.statusCode;
    updateTonerClasses();
    ctx.popupSettings = readPopupSettings();
    updateConfiguration();
}

// The stored values are passed, never null. An empty or too-short value yields configuration 0, as
// printerConfigurationOf's rules give.
void StatusWindow::updateConfiguration()
{
    StatusWindowContext &ctx = *m_context;
    ctx.configuration = printerConfigurationOf(&ctx.items[kItemPrinterBinConfig].value,
                                               &ctx.items[kItemPrinterOptConfig].value);
}

// Called by the picture view at every paint, so each paint rereads the one error item that the
// current code pictures through the link. For example, code 14 reads only ErrPaperJam. A failed
// read leaves that fact empty. A configuration that drawnConfiguration replaced stays replaced
// until updateConfiguration reads new values.
PictureFacts StatusWindow::pictureFacts()
{
    StatusWindowContext &ctx = *m_context;
    // The configuration drawn is the one kept from now on.
    ctx.configuration = drawnConfiguration(ctx.configuration);
    PictureFacts facts;
    facts.statusCode = ctx.statusCode;
    facts.configuration = ctx.configuration;
    const auto word = [this](int index) -> std::optional<std::uint32_t> {
        if (!readItem(index))
            return std::nullopt;
        return m_context->items[index].word(0);
    };
    if (ctx.statusCode == 8) {
        facts.coverOpen = word(kItemErrCoverOpen);
    } else if (ctx.statusCode == 14) {
        facts.paperJam = word(kItemErrPaperJam);
    } else if (picturesConsumables(ctx.statusCode)) {
        facts.supplies = word(kItemErrSupplies);
        facts.periodicChange = word(kItemErrPeriodicChange);
    } else if (picturesPaperSource(ctx.statusCode)) {
        // Only the low 16 bits of ErrNoPaper2's first word are kept.
        if (const auto first = word(kItemErrNoPaper2))
            facts.paperSource = static_cast<std::uint16_t>(*first & 0xFFFF);
    }
    return facts;
}

void StatusWindow::describePicture()
{
    if (m_context->statusPicture)
        m_context->statusPicture->describe(m_context->printerName, messageText());
}

// Both gauge sets get the same word 0 of TonerRemain. Null entries are skipped.
void StatusWindow::showTonerLevels()
{
    for (TonerGauges *gauges : m_context->gauges)
        if (gauges)
            gauges->setTonerRemain(m_context->items[kItemTonerRemain].word(0));
}

// Returns false when the base dialog, the tab control or any panel template fails to build; create
// then deletes the window together with the children made so far. Panels are built before the
// gauges because the gauges are their children. The show calls at the end fill the controls from
// the values readAtStart read.
bool StatusWindow::buildPanels()
{
    StatusWindowContext &ctx = *m_context;
    ctx.baseDialog = new QWidget(this);
    if (!DialogBuilder::build(ctx.baseDialog, m_resources, kBaseDialog))
        return false;
    ctx.tab = dialogItem<QTabWidget>(ctx.baseDialog, kTabControl);
    if (!ctx.tab)
        return false;
    // The tabs carry only their titles: the panels are children of the base dialog, placed by
    // the layout, as the template's tab control is.
    ctx.tab->addTab(new QWidget, text(kStatusTabString));
    ctx.tab->addTab(new QWidget, text(kConsumablesTabString));
    ctx.tab->setStyleSheet(
        QStringLiteral("QTabBar::tab { min-width: %1px; }").arg(kMinimumTabWidth));
    for (int i = 0; i < kPanelCount; ++i) {
        ctx.panels[i] = new QWidget(ctx.baseDialog);
        if (!DialogBuilder::build(ctx.panels[i], m_resources, kPanelDialogs[i]))
            return false;
        // Panels paint no background of their own, so the tab frame beneath shows through.
        ctx.panels[i]->setAutoFillBackground(false);
    }
    // Long status messages wrap inside the fixed panel width rather than being cut.
    if (auto *message = dialogItem<QLabel>(ctx.panels[kPanelStatus], kMessageControl))
        message->setWordWrap(true);
    if (auto *recovery = dialogItem<QLabel>(ctx.panels[kPanelRecovery], kRecoveryText)) {
        recovery->setWordWrap(true);
        recovery->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    if (auto *message = dialogItem<QLabel>(ctx.panels[kPanelStatus], kMessageControl))
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget *panel : ctx.panels) {
        for (QPushButton *button : panel->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly)) {
            const int id = controlId(button);
            // Buttons whose vnStyle has any of the bits 0x0B set, and buttons without a positive
            // id, are not connected. A click on any other button goes through handleMessage as a
            // WM_COMMAND carrying the button's id.
            if (id > 0 && !(button->property("vnStyle").toUInt() & 0x0B))
                QObject::connect(button, &QPushButton::clicked, this, [this, id] {
                    handleMessage({WM_COMMAND, WParam(id), 0, {}});
                });
        }
    }
    // Switching tabs relays the panels out, because each tab shows a different set.
    QObject::connect(ctx.tab, &QTabWidget::currentChanged, this, [this] { layOut(); });
    // The connection is kept so the destructor can drop it before the children are destroyed.
    m_focusWatch = QObject::connect(qApp, &QApplication::focusChanged, this,
                                    [this](QWidget *, QWidget *now) { rememberFocus(now); });
    // The ordering pictures of the panels.
    for (QWidget *panel : ctx.panels)
        showIcons(panel);
    ctx.logo = new PaintedArea(this, ctx.palette);
    // The picture composes from pictureFacts at every paint. It stays hidden until layOut shows it
    // in recovery mode.
    ctx.statusPicture = new StatusPictureView(this, ctx.palette, [this] { return pictureFacts(); });
    ctx.statusPicture->hide();
    const auto loader = [this](unsigned id) { return text(id); };
    // One gauge set sits on the status panel and one on the consumables panel. Both share the
    // palette and load texts through this window.
    ctx.gauges = {
        new TonerGauges(ctx.panels[kPanelStatus], ctx.palette, ctx.language, loader),
        new TonerGauges(ctx.panels[kPanelConsumables], ctx.palette, ctx.language, loader)};
    showTonerLevels();
    showJobLine();
    showMessageText();
    showConsumablesText();
    showPaperSources();
    return true;
}

// The dialog has no parent, so it is not deleted with the window: destroyWindow deletes it. When
// its template fails to build, tonerAlert stays unset, and every user of tonerAlert checks it
// first.
void StatusWindow::buildTonerAlert()
{
    StatusWindowContext &ctx = *m_context;
    auto *dialog = new QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!DialogBuilder::build(dialog, m_resources, kTonerAlertDialog)) {
        delete dialog;
        return;
    }
    dialog->setWindowTitle(ctx.printerName);
    showIcons(dialog);
    if (auto *close = dialogItem<QPushButton>(dialog, kCmdClose))
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    // Close, Escape and the system Close all end here.
    QObject::connect(dialog, &QDialog::rejected, this, [this] { closeTonerAlert(); });
    dialog->hide();
    ctx.tonerAlert = dialog;
}

void StatusWindow::layOut()
{
    StatusWindowContext &ctx = *m_context;
    if (!ctx.tab)
        return;
    // Panel modes 3, 4 and 6 put the recovery panel in the middle, mode 2 the ordering panel, and
    // any other mode the guide panel.
    const bool recoveryMode = ctx.panelMode == 3 || ctx.panelMode == 4 || ctx.panelMode == 6;
    const int middle =
        recoveryMode ? kPanelRecovery : (ctx.panelMode == 2 ? kPanelOrdering : kPanelGuide);
    const bool statusTab = ctx.tab->currentIndex() == 0;

    QWidget *status = ctx.panels[kPanelStatus];
    for (int id = 203; id <= 210; ++id)
        setControlVisible(status, id, !recoveryMode);
    setControlVisible(status, kTonerLabel, !recoveryMode);
    // The order-online button is shown for connection states 0 and 1 and hidden for 2.
    setControlVisible(ctx.panels[kPanelConsumables], kOrderOnlineButton, ctx.connectionState != 2);

    // Panel widths agree (290 dialog units); heights stack.
    const int panelWidth = status->width();
    const QRect tabBar = ctx.tab->tabBar()->geometry();
    // Panels stack from 4 pixels below the tab bar.
    const int top = tabBar.height() + 4;
    int y = top;
    const auto place = [&](QWidget *panel) {
        panel->move(4, y);
        panel->show();
        panel->raise();
        y += panel->height();
    };
    // All panels are hidden first, so none from the other tab or mode remains visible.
    for (QWidget *panel : ctx.panels)
        panel->hide();
    if (statusTab) {
        place(status);
        place(ctx.panels[middle]);
    } else {
        place(ctx.panels[kPanelConsumables]);
    }
    place(ctx.panels[kPanelButtons]);

    // The taller tab decides the size, so switching tabs does not resize the window.
    const int tallest = std::max(status->height() + ctx.panels[middle]->height(),
                                 ctx.panels[kPanelConsumables]->height()) +
                        ctx.panels[kPanelButtons]->height();
    // The 8 extra pixels give 4-pixel margins on each side. For example, a status panel of 150, a
    // recovery panel of 100, consumables of 200 and buttons of 30 give a tallest of 280, and a tab
    // height of top + 284.
    const QSize tabSize(panelWidth + 8, top + tallest + 4);
    ctx.tab->setGeometry(0, 0, tabSize.width(), tabSize.height());
    // The tab widget is lowered, so the panels, its siblings in the base dialog, draw over its
    // frame.
    ctx.tab->lower();
    // The base dialog sits right of the 80-pixel logo strip, which spans its full height.
    ctx.baseDialog->setGeometry(kLogoWidth, 0, tabSize.width(), tabSize.height());
    ctx.logo->setGeometry(0, 0, kLogoWidth, tabSize.height());

    if (recoveryMode && statusTab) {
        // The picture takes the gauges' place, under the toner label.
        const QWidget *label = dialogItem(status, kTonerLabel);
        const QPoint below = label ? status->mapTo(this, label->geometry().bottomLeft())
                                   : status->mapTo(this, QPoint(0, 0));
        // The picture is 170 pixels wide, so subtracting 85 from the label's centre centres the
        // picture under the label. Without the label, the picture starts at the panel's origin.
        const int x = label ? status->mapTo(this, label->geometry().center()).x() - 85 : below.x();
        ctx.statusPicture->move(x, below.y() + 2);
        ctx.statusPicture->show();
        ctx.statusPicture->raise();
    } else {
        ctx.statusPicture->hide();
    }
    // The window's size is fixed to the logo strip plus the tab, so the user cannot resize it.
    setFixedSize(kLogoWidth + tabSize.width(), tabSize.height());
}

// Both bit 0 of LMStatus and bit 0 of CompulsivePolling must be clear.
bool StatusWindow::pollingBitsClear() const
{
    const StatusItemTable &items = m_context->items;
    return (items[kItemLMStatus].word(0) & 1) == 0 &&
           (items[kItemCompulsivePolling].word(0) & 1) == 0;
}

bool StatusWindow::lineStatusBitSet() const
{
    return (m_context->items[kItemCurrentStatus].word(3) & 0x8) != 0;
}

void StatusWindow::chooseCode()
{
    StatusWindowContext &ctx = *m_context;
    std::array<std::uint32_t, 6> words{};
    for (int i = 0; i < 6; ++i)
        words[static_cast<std::size_t>(i)] = ctx.items[kItemCurrentStatus].word(i);
    // The code depends on the six current-status words and on whether the user has any job of
    // their own.
    ctx.statusCode = chooseStatusCode(words, ctx.jobs.now.ownTotal > 0);
}

QString StatusWindow::messageText() const
{
    const auto *label = dialogItem<QLabel>(m_context->panels[kPanelStatus], kMessageControl);
    return label ? label->text() : QString();
}

QString StatusWindow::recoveryText() const
{
    const auto *label = dialogItem<QLabel>(m_context->panels[kPanelRecovery], kRecoveryText);
    // The text is empty while the recovery label is hidden, that is, when the current code has no
    // recovery text.
    return label && !label->isHidden() ? label->text() : QString();
}

void StatusWindow::showMessageText()
{
    StatusWindowContext &ctx = *m_context;
    QWidget *status = ctx.panels[kPanelStatus];
    QWidget *recovery = ctx.panels[kPanelRecovery];
    if (!status || !recovery)
        return;
    // The hardware error items are reread on every call, so the message uses their latest values.
    readItem(kItemErrHWError);
    readItem(kItemErrHWErrorDetail);
    StatusFacts facts;
    facts.hwError = ctx.items[kItemErrHWError].word(0);
    facts.hwErrorDetail = ctx.items[kItemErrHWErrorDetail].word(0);
    const std::vector<char> &paper = ctx.items[kItemErrNoPaper2].value;
    // The paper size is little-endian in bytes 2 and 3 of ErrNoPaper2, and the type is in byte 4.
    // For example, bytes 0x09, 0x00 give size 9. Shorter values leave the defaults of StatusFacts.
    if (paper.size() >= 5) {
        facts.paperSize = static_cast<std::uint16_t>(static_cast<unsigned char>(paper[2]) |
                                                     (static_cast<unsigned char>(paper[3]) << 8));
        facts.paperType = static_cast<std::uint8_t>(paper[4]);
    }
    facts.colourToner = ctx.colourToner;
    // The recovery controls are hidden first and shown again only when the composed message has
    // recovery text.
    for (const int id : {kRecoveryLabel, kRecoveryText, kCmdShowMeHow})
        setControlVisible(recovery, id, false);
    const StatusMessage shown =
        composeStatusMessage(ctx.statusCode, facts, [this](unsigned id) { return text(id); });
    // An empty message leaves the previous text in place.
    if (!shown.message.isEmpty())
        setControlText(status, kMessageControl, displayText(shown.message));
    if (!shown.recovery.isEmpty()) {
        setControlText(recovery, kRecoveryText, displayText(shown.recovery));
        for (const int id : {kRecoveryLabel, kRecoveryText, kCmdShowMeHow})
            setControlVisible(recovery, id, true);
    }
    // The accessible description follows the newly set message.
    describePicture();
}

void StatusWindow::showJobLine()
{
    StatusWindowContext &ctx = *m_context;
    // While the code is the transferring one, or before the panels exist, the job line keeps its
    // text.
    if (ctx.statusCode == kCodeTransferring || !ctx.panels[kPanelStatus])
        return;
    // The first text of the job record: UTF-16 from its start.
    const std::vector<char> &job = ctx.items[kItemPrintingJobInfo].value;
    // The job record is read as UTF-16 up to a NUL unit or the end of the value. An empty value
    // gives an empty line.
    const auto *units = reinterpret_cast<const char16_t *>(job.data());
    const qsizetype available = static_cast<qsizetype>(job.size() / 2);
    qsizetype length = 0;
    while (length < available && units[length] != 0)
        ++length;
    setControlText(ctx.panels[kPanelStatus], kJobLineControl, QString::fromUtf16(units, length));
}

// Rereads the four items, recomputes the state, relays out and hides the toner alert unless the
// state is 1. Further action happens only when the state changed while the window is visible. A
// connected state runs the toner check. State 0 closes the window, counted as a user close unless
// the line bit and DualLM bit 0 are both set.
void StatusWindow::workOutConnectionState()
{
    StatusWindowContext &ctx = *m_context;
    for (const int index : {kItemPort, kItemPrinterExtStatus, kItemDualLM, kItemCurrentStatus})
        readItem(index);
    const int previous = ctx.connectionState;
    ctx.connectionState = connectionStateOf(ctx.items);
    if (ctx.tab)
        layOut();
    // The alert offers ordering through a local connection only.
    if (ctx.tonerAlert && ctx.connectionState != 1)
        ctx.tonerAlert->hide();
    // An unchanged state, or a hidden window, needs nothing more.
    if (previous == ctx.connectionState || !isVisible())
        return;
    if (ctx.connectionState != 0) {
        runTonerCheck(TonerCheck::Normal);
        return;
    }
    const bool lineStatus = lineStatusBitSet() && (ctx.items[kItemDualLM].word(0) & 1) != 0;
    closeWindow(!lineStatus);
}

// Creates the mutex on first use, then tries to lock it without waiting, so a refresh that is
// already held elsewhere is dropped rather than queued. On success the lock and refreshOutstanding
// stay set until onRefreshDone. When the request is refused, both are undone here. The item names
// requested come from mask.
void StatusWindow::refresh(std::uint16_t mask)
{
    StatusWindowContext &ctx = *m_context;
    if (!ctx.pollingMutex.isOpen() && !ctx.pollingMutex.create(kPollingMutexName)) {
        qCWarning(lcStatusWindow) << "cannot open the polling mutex";
        return;
    }
    if (ctx.pollingMutex.tryLock(Milliseconds(0)) != WaitResult::Signaled) {
        qCInfo(lcStatusWindow) << "another refresh runs; this one is skipped";
        return;
    }
    ctx.refreshOutstanding = true;
    const QString names = ctx.items.refreshNames(mask);
    if (ctx.link->SetReqPrinterStatusMsgW(kRefreshRequest, names, handle(), kMsgRefreshDone,
                                          &ctx.refreshRequestId) != 0) {
        qCWarning(lcStatusWindow) << "the refresh request was refused" << ctx.link->lastError();
        ctx.refreshOutstanding = false;
        ctx.pollingMutex.unlock();
    }
}

void StatusWindow::onRefreshDone()
{
    StatusWindowContext &ctx = *m_context;
    std::int32_t outcome = 0;
    // The request is released only when an id was issued. Its outcome is read but not used.
    if (ctx.refreshRequestId != 0 &&
        ctx.link->ResSetPrinterStatus(ctx.refreshRequestId, &outcome) != 0)
        qCWarning(lcStatusWindow) << "cannot release refresh request" << ctx.refreshRequestId;
    ctx.refreshRequestId = 0;
    ctx.refreshOutstanding = false;
    if (ctx.pollingMutex.isLocked())
        ctx.pollingMutex.unlock();
    // Rereading everything posts three messages, so toner, bin configuration and status are reread
    // and redrawn after this returns.
    handleMessage({kMsgRereadAll, 0, 0, {}});
}

void StatusWindow::onStatusChanged()
{
    StatusWindowContext &ctx = *m_context;
    // The line bit is taken before the reread, so a toggle of it can be detected.
    const std::uint32_t oldLineBits = ctx.items[kItemCurrentStatus].word(3) & 0x8;
    readItem(kItemCurrentStatus);
    ctx.previousStatusCode = ctx.statusCode;
    chooseCode();
    // A line-bit toggle while polling is clear requests a full refresh. If a refresh is already
    // outstanding, the method returns here, and this change's redraw is skipped.
    if (((ctx.items[kItemCurrentStatus].word(3) & 0x8) != oldLineBits) && pollingBitsClear()) {
        if (ctx.refreshOutstanding)
            return;
        refresh(kRefreshAll);
    }
    // Panels, picture and job decision are updated only when the code actually changed.
    if (ctx.statusCode != ctx.previousStatusCode) {
        showMessageText();
        if (paperCode(ctx.statusCode) || paperCode(ctx.previousStatusCode))
            showPaperSources();
        layOut();
        ctx.statusPicture->update();
        runJobDecision(false);
    }
}

void StatusWindow::onItemChanged(MessageId message)
{
    StatusWindowContext &ctx = *m_context;
    const StatusItem *row = ctx.items.byMessage(message);
    if (!row)
        return;
    const int index = row->index;
    // The current status is read by onStatusChanged itself, which must see the old value first.
    if (message == kMsgCurrentStatus) {
        onStatusChanged();
        return;
    }
    // Every other known item is stored before the switch, so each case works on the fresh value.
    readItem(index);
    switch (message) {
    case kMsgPort:
        // With polling bits set, only the connection state is reworked. With them clear, a status
        // refresh is also requested, unless one is outstanding; in that case nothing more is done.
        if (!pollingBitsClear()) {
            workOutConnectionState();
        } else if (!ctx.refreshOutstanding) {
            refresh(kRefreshStatus);
            workOutConnectionState();
        }
        break;
    case kMsgPrinterExtStatus:
    case kMsgSpoolerStatus:
        workOutConnectionState();
        break;
    case kMsgPrintingJobInfo:
        showJobLine();
        break;
    case kMsgSpoolerQueue:
    case kMsgPrinterQueue:
        countJobs(index);
        runJobDecision(true);
        break;
    case kMsgUserAuthority:
        // A cleared authority bit hides a visible window as a user close.
        if ((ctx.items[kItemUserAuthority].word(0) & 1) == 0 && isVisible())
            closeWindow(true);
        break;
    case kMsgPrinterName: {
        const std::vector<char> &value = ctx.items[kItemPrinterName].value;
        const auto *units = reinterpret_cast<const char16_t *>(value.data());
        qsizetype length = 0;
        // The name ends at a NUL unit or at the end of the value. An empty name changes nothing.
        while (length < static_cast<qsizetype>(value.size() / 2) && units[length] != 0)
            ++length;
        if (length > 0) {
            // The position is saved under the old name first. moveStoredSettings then carries the
            // stored settings to the new name.
            savePosition();
            const QString oldName = ctx.printerName;
            ctx.printerName = QString::fromUtf16(units, length).left(kPrinterNameUnits);
            updateTitle();
            describePicture();
            if (ctx.tonerAlert)
                ctx.tonerAlert->setWindowTitle(ctx.printerName);
            if (oldName != ctx.printerName)
                moveStoredSettings(oldName, ctx.printerName, ctx.savedPosition);
        }
        break;
    }
    case kMsgErrSupplies:
    case kMsgErrPeriodicChange:
        if (message == kMsgErrSupplies) {
            updateTonerClasses();
            showConsumablesText();
        }
        // Code 16 pictures consumables but takes no message refresh here. The printing code
        // refreshes its message although it has no consumables picture.
        if (ctx.statusCode == 10 || ctx.statusCode == 11 || ctx.statusCode == 15 ||
            ctx.statusCode == 31 || ctx.statusCode == 32 || ctx.statusCode == kCodePrinting)
            showMessageText();
        if (picturesConsumables(ctx.statusCode))
            ctx.statusPicture->update();
        if (message == kMsgErrSupplies)
            runTonerCheck(isVisible() ? TonerCheck::Normal : TonerCheck::WhileHidden);
        break;
    case kMsgTonerRemain:
        showTonerLevels();
        updateTonerClasses();
        showConsumablesText();
        if (ctx.statusCode == kCodePrinting)
            showMessageText();
        runTonerCheck(isVisible() ? TonerCheck::Normal : TonerCheck::WhileHidden);
        keepReorderCommandLine();
        break;
    case kMsgPrinterBinConfig:
    case kMsgPrinterOptConfig:
        // Both configuration items rebuild the configuration; only the bin item changes the paper
        // sources.
        updateConfiguration();
        if (message == kMsgPrinterBinConfig)
            showPaperSources();
        break;
    case kMsgCurrentFeeder:
        if (picturesPaperSource(ctx.statusCode))
            ctx.statusPicture->update();
        if (paperCode(ctx.statusCode))
            showPaperSources();
        break;
    case kMsgErrNoPaper2:
        if (picturesPaperSource(ctx.statusCode) || paperCode(ctx.statusCode)) {
            showMessageText();
            ctx.statusPicture->update();
            showPaperSources();
        }
        break;
    case kMsgErrHWError:
    case kMsgErrHWErrorDetail:
        showMessageText();
        break;
    default:
        break; // stored
    }
    // These messages, 1041, 1042 and the two configuration messages, repaint the picture after the
    // switch.
    if (message == 1041 || message == 1042 || message == kMsgPrinterBinConfig ||
        message == kMsgPrinterOptConfig)
        ctx.statusPicture->update();
}

void StatusWindow::onCommand(int command)
{
    switch (command) {
    case kCmdClose:
        handleMessage({WM_CLOSE, 0, 0, {}});
        break;
    case kCmdRefresh:
        // A refresh already outstanding makes F5 or the refresh button do nothing.
        if (!m_context->refreshOutstanding)
            refresh(kRefreshAll);
        break;
    case kCmdHelp:
        postMessage(handle(), kMsgHelp);
        break;
    case kCmdShowMeHow:
    case kCmdUsersGuide:
        showGuide(command);
        break;
    case kCmdOrderSupplies:
        orderSupplies();
        break;
    case kCmdPrintQueue:
        if (!ShellPrintQueue::show(m_context->printerName))
            qCWarning(lcStatusWindow) << "cannot show the print queue of" << m_context->printerName;
        break;
    default:
        break;
    }
}

LResult StatusWindow::handleMessage(const WindowMessage &message)
{
    // After destruction, every message is ignored and answered with 0.
    if (m_destroyed)
        return 0;
    const MessageId id = message.message;
    // Item messages are matched by range before the switch, so the specific cases below never see
    // them.
    if (id >= kFirstItemMessage && id <= kLastItemMessage) {
        onItemChanged(id);
        return 0;
    }
    switch (id) {
    case kMsgRefreshDone:
        onRefreshDone();
        return 0;
    case kMsgJobDecision:
        runJobDecision(false);
        return 0;
    case kMsgHelp:
    case WM_HELP:
        showHelpFile();
        return 0;
    case kMsgRereadAll:
        postMessage(handle(), kMsgTonerRemain);
        postMessage(handle(), kMsgPrinterBinConfig);
        postMessage(handle(), kMsgCurrentStatus);
        return 0;
    case WM_COMMAND:
        // Only the low 16 bits of wParam name the command. For example, 0x10087 gives command 135.
        onCommand(static_cast<int>(message.wParam & 0xFFFF));
        return 0;
    case WM_CLOSE:
        closeWindow(true);
        return 0;
    case WM_MOVE:
    case WM_QUERYENDSESSION:
        // Move and end-session messages answer 1, and every other message answers 0. A minimized
        // window's position is not saved.
        if (!isMinimized())
            savePosition();
        return 1;
    case WM_DESTROY:
        destroyWindow();
        return 0;
    case WM_DISPLAYCHANGE:
        // The palette was made for the old display.
        m_context->palette.drop();
        update();
        return 0;
    default:
        return 0;
    }
}

void StatusWindow::closeEvent(QCloseEvent *event)
{
    // The window is hidden, never closed by the user: the host destroys it.
    event->ignore();
    // After destruction, close requests have no effect beyond being ignored.
    if (!m_destroyed)
        handleMessage({WM_CLOSE, 0, 0, {}});
}

void StatusWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // On activation, focus returns to the control remembered last, or to Close.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        restoreFocus();
}

// Ignores null widgets and widgets of other windows, such as the toner alert.
void StatusWindow::rememberFocus(QWidget *focused)
{
    if (!focused || focused->window() != this)
        return;
    // Only the controls a user moves between are remembered: the buttons, the tab, the
    // ordering link and the telephone list.
    const int id = controlId(focused);
    const bool remembered = qobject_cast<QPushButton *>(focused) ||
                            qobject_cast<QTabBar *>(focused) || id == 141 || id == 132;
    if (remembered)
        m_context->focusMemory = focused;
}

void StatusWindow::restoreFocus()
{
    QWidget *target = m_context->focusMemory;
    // Close is the fallback when nothing is remembered or the remembered control is hidden.
    if (!target || !target->isVisible())
        target = dialogItem<QPushButton>(m_context->panels[kPanelButtons], kCmdClose);
    if (target)
        target->setFocus(Qt::ActiveWindowFocusReason);
}

void StatusWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible() && !isMinimized())
        savePosition();
}

// Saves only while the window is visible and only when the position differs from the one saved.
// The former position is kept in previousPosition. A failed write is ignored.
void StatusWindow::savePosition()
{
    StatusWindowContext &ctx = *m_context;
    if (!isVisible())
        return;
    const QPoint position = pos();
    if (position == ctx.savedPosition)
        return;
    ctx.previousPosition = ctx.savedPosition;
    ctx.savedPosition = position;
    [[maybe_unused]] const bool saved = writeWindowPosition(ctx.printerName, position);
}

void StatusWindow::placeBottomRight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame size, at least as large as the client size, is used, so the whole frame fits the
    // available area.
    const QSize outer = frameGeometry().size().expandedTo(size());
    // QRect's right and bottom are inclusive, hence the +1. For example, an area right of 1919 and
    // a frame 500 wide give x 1420, with the frame ending at 1919.
    move(area.right() - outer.width() + 1, area.bottom() - outer.height() + 1);
}

void StatusWindow::placeSaved()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QPoint saved = m_context->savedPosition;
    // A saved position of (-1, -1) counts as none saved, and the window is centred. Without a
    // screen area, the window is not moved.
    if (saved == QPoint(-1, -1) || area.isEmpty()) {
        if (!area.isEmpty())
            move(area.center() - rect().center());
        return;
    }
    // Kept on screen.
    const int x = std::clamp(saved.x(), area.left(), std::max(area.left(), area.right() - width()));
    // Each coordinate is clamped so the window starts inside the area. For example, an area from 0
    // to 1919, a width of 500 and a saved x of 1800 give x 1419.
    const int y = std::clamp(saved.y(), area.top(), std::max(area.top(), area.bottom() - height()));
    move(x, y);
}

void StatusWindow::bringForward()
{
    if (!gui::bringToForeground(this))
        qCInfo(lcStatusWindow) << "the window could not be brought forward";
}

void StatusWindow::display(int how)
{
    StatusWindowContext &ctx = *m_context;
    readItem(kItemUserAuthority);
    // Without authority the window is not shown. When how is nonzero, a UserAuthority message is
    // posted, and it hides the window if it is visible.
    if ((ctx.items[kItemUserAuthority].word(0) & 1) == 0) {
        if (how != 0)
            postMessage(handle(), kMsgUserAuthority, 1);
        return;
    }
    // How values 1 and 2 mean shown on request. Any other value is the automatic pop-up.
    const bool asked = how == 1 || how == 2;
    ctx.shownOnRequest = asked;
    // A request for an already visible window only restores and raises it.
    if (asked && isVisible()) {
        if (isMinimized())
            showNormal();
        bringForward();
        return;
    }
    // The guard runs at every return below, so the toner check follows any showing that left the
    // window visible.
    const auto checkToner = qScopeGuard([this] {
        if (isVisible())
            runTonerCheck(TonerCheck::Normal);
    });
    if (asked) {
        // The refresh is posted as an F5 command, so it runs after display returns.
        if (pollingBitsClear() && lineStatusBitSet())
            postMessage(handle(), WM_COMMAND, kCmdRefresh);
        workOutConnectionState();
        // With no connection, a requested window is not shown at all.
        if (ctx.connectionState == 0) {
            ctx.shownOnRequest = false;
            return;
        }
        placeSaved();
        showNormal();
        bringForward();
        ctx.tab->setCurrentIndex(0);
    } else if (ctx.minimizedShow) {
        // The automatic pop-up shows minimized when minimizedShow is set, and otherwise in the
        // bottom-right corner.
        showMinimized();
    } else {
        showNormal();
        placeBottomRight();
        bringForward();
        ctx.tab->setCurrentIndex(0);
    }
}

void StatusWindow::closeWindow(bool byUser)
{
    StatusWindowContext &ctx = *m_context;
    if (!ctx.shownOnRequest) {
        // A window shown on request always hides. For an automatic one, a user close sets
        // suppression 3, and any other close sets 0.
        ctx.suppression = byUser ? 3 : 0;
        if (ctx.suppression == 0) {
            readItem(kItemPrinterExtStatus);
            readItem(kItemDualLM);
            // A non-user close is refused, and the window stays, when the extended status's low
            // three bits are clear and DualLM bit 0 is set.
            if ((ctx.items[kItemPrinterExtStatus].word(0) & 0x7) == 0 &&
                (ctx.items[kItemDualLM].word(0) & 1) != 0)
                return;
        }
    }
    if (auto *close = dialogItem<QPushButton>(ctx.panels[kPanelButtons], kCmdClose)) {
        close->setDefault(true);
        // The window shows again with Close focused, whatever had the focus.
        close->setFocus(Qt::OtherFocusReason);
    }
    // The remembered focus is dropped, so restoreFocus falls back to Close.
    ctx.focusMemory.clear();
    hide();
    ctx.shownOnRequest = false;
}

void StatusWindow::destroyWindow()
{
    if (m_destroyed)
        return;
    StatusWindowContext &ctx = *m_context;
    // The subscription is ended only while the link is open. Its id is cleared either way.
    if (ctx.link && ctx.link->isOpen()) {
        if (ctx.groupNotificationId != 0 &&
            ctx.link->KillNotificationMsg(ctx.groupNotificationId) != 0)
            qCWarning(lcStatusWindow) << "cannot end the subscription of" << ctx.printerName;
        ctx.groupNotificationId = 0;
    }
    // The alert has no parent, so it is deleted here.
    if (ctx.tonerAlert) {
        delete ctx.tonerAlert;
        ctx.tonerAlert = nullptr;
    }
    // The position is saved while the window may still be visible, because savePosition skips
    // hidden windows.
    savePosition();
    // m_destroyed is set before unregistering, so messages arriving during the rest of teardown
    // are ignored.
    m_destroyed = true;
    m_registration.unregister();
    // A lock still held from an unfinished refresh is released, so other holders of the mutex are
    // not kept waiting.
    if (ctx.pollingMutex.isLocked())
        ctx.pollingMutex.unlock();
    ctx.pollingMutex.close();
    if (ctx.link && ctx.link->isOpen() && ctx.link->Close() != 0)
        qCWarning(lcStatusWindow) << "cannot close the status manager of" << ctx.printerName;
    // The link is released after it is closed, and a later refresh or read must not use it.
    ctx.link.reset();
    ctx.palette.drop();
    hide();
}

} // namespace vn::statwin
