#pragma once

#include "monitor/host/vnstatwin.h"
#include "platform/NamedObjects.h"
#include "platform/Window.h"
#include "resources/LanguageResources.h"
#include "statwin/BitmapPalette.h"
#include "statwin/Consumables.h"
#include "statwin/JobCounts.h"
#include "statwin/PopupPolicy.h"
#include "statwin/StatusCodeTable.h"
#include "statwin/StatusItemTable.h"
#include "statwin/StatusPicture.h"
#include "statwin/SupplyOrdering.h"
#include "statwin/TonerAlert.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QTabWidget;

namespace vn {

class StatusManagerLink;

namespace statwin {

class StatusPictureView;
class TonerGauges;

// The panels of the window, in the order the window keeps them.
enum Panel : int
{
    kPanelStatus,      // 153
    kPanelGuide,       // 154
    kPanelOrdering,    // 155
    kPanelRecovery,    // 156
    kPanelConsumables, // 157
    kPanelButtons,     // 158
    kPanelCount
};

// Everything one status window owns; freed with the window.
struct StatusWindowContext
{
    QWidget *baseDialog = nullptr;
    QTabWidget *tab = nullptr;
    std::array<QWidget *, kPanelCount> panels{};
    QWidget *tonerAlert = nullptr; // 351, a top-level dialog of its own
    QPointer<QWidget> focusMemory;
    StatusPictureView *statusPicture = nullptr;
    QWidget *logo = nullptr;
    std::array<TonerGauges *, 2> gauges{}; // on the status and the consumables panel
    BitmapPalette palette;
    QPoint savedPosition{-1, -1};
    QPoint previousPosition{-1, -1};

    std::unique_ptr<StatusManagerLink> link;
    std::uint32_t refreshRequestId = 0;
    std::uint32_t groupNotificationId = 0;

    QString printerName;
    QString userName;
    int statusCode = 0;
    int previousStatusCode = 0;
    StatusItemTable items;
    JobCountState jobs;
    PopupSettings popupSettings;
    bool shownOnRequest = false;
    int suppression = 0;
    bool minimizedShow = false;
    LanguageId language = kEnglishLanguage;
    QByteArray driverName;
    TonerClasses tonerClasses{};
    bool colourToner = false;
    PrinterConfiguration configuration;
    int panelMode = 0;
    int connectionState = 0;
    NamedMutex pollingMutex;
    bool refreshOutstanding = false;
    // Help, the user's guide and the supply-reorder program; empty when there is none.
    QString helpFile;
    QString guideFile;
    QString reorderProgram;
};

// Why a window could not be made; the numbers are the start-up's return codes.
enum class StartResult : int
{
    Done = 0,
    Failed = 1,
    NoOpenManager = 2, // 2 to 11: the first missing export
    OpenFailed = 16,
};

// The "Printer Status for %s" window of one printer. It lives on the host's user-interface
// thread, reads every value from the status manager and is told of changes by its messages.
class StatusWindow : public QWidget
{
public:
    // Makes the window for `printerName` (start-up order of the library): hidden, subscribed,
    // read, laid out. `result` tells why nullptr came back.
    static StatusWindow *create(const QString &printerName, StartResult &result);
    ~StatusWindow() override;

    // The message map; every message of this window goes through it.
    LResult handleMessage(const WindowMessage &message);
    WindowHandle handle() const { return m_registration.handle(); }

    // The exported operations.
    void display(int how);
    void closeWindow(bool byUser);
    void destroyWindow();

    const StatusWindowContext &context() const { return *m_context; }
    QWidget *tonerAlert() const { return m_context->tonerAlert; }
    // The message and recovery texts shown now.
    QString messageText() const;
    QString recoveryText() const;
    // The toner alert's Close or Escape: remembers "do not remind me" when ticked.
    void closeTonerAlert();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    explicit StatusWindow(std::unique_ptr<StatusWindowContext> context);

    StartResult bindStatusManager();
    void subscribe();
    void readAtStart();
    bool buildPanels();
    void buildTonerAlert();
    void layOut();
    QString text(unsigned stringId) const;
    void updateTitle();

    bool readItem(int index);
    void onItemChanged(MessageId message);
    void onStatusChanged();
    void chooseCode();
    void showMessageText();
    void showJobLine();
    void updateConfiguration();
    PictureFacts pictureFacts();
    void describePicture();
    void showTonerLevels();
    void workOutConnectionState();
    void refresh(std::uint16_t mask);
    void onRefreshDone();
    void onCommand(int command);
    void savePosition();
    bool pollingBitsClear() const;
    bool lineStatusBitSet() const;
    void placeBottomRight();
    void placeSaved();
    void bringForward();
    void rememberFocus(QWidget *focused);
    void restoreFocus();

    // Pop-up policy and toner alert (StatusWindowPolicy.cpp).
    void countJobs(int queueItem);
    void runJobDecision(bool queueChanged);
    JobFacts jobFacts() const;
    void updateTonerClasses();
    void showConsumablesText();
    void showPaperSources();
    bool paperCode(int code) const;
    void runTonerCheck(TonerCheck type);
    void showTonerAlert();
    void prepareTonerAlert();
    void showAlertIcon();
    void keepAboveWorkAreaBottom();
    // Help, the user's guide, supply ordering and the telephone lists (StatusWindowLinks.cpp).
    void setUpLinks();
    void fillTelephoneLists();
    void showHelpFile();
    void showGuide(int command);
    std::vector<ReorderOption> reorderOptionsNow();
    void keepReorderCommandLine();
    void orderSupplies();

    std::unique_ptr<StatusWindowContext> m_context;
    LanguageResources m_resources;
    bool m_destroyed = false;
    QMetaObject::Connection m_focusWatch;
    WindowRegistration m_registration; // last: goes before anything its handler uses
};

// The window behind an exported handle; nullptr for null, stale or foreign handles.
StatusWindow *statusWindowOf(VNSW_HWND window);
// The window a handle of it or of one of its children or its toner alert belongs to.
StatusWindow *ownerOf(VNSW_HWND window);
// The accelerator table 111: F5 gives the refresh command.
const VnswAcceleratorTable &acceleratorTable();
// The connection state of the items read: 0 none, 1 a local (USB) port, 2 any other port.
int connectionStateOf(const StatusItemTable &items);

} // namespace statwin
} // namespace vn
