#pragma once

#include "platform/Window.h"
#include "toolbox/app/ToolBoxStartInfo.h"
#include "toolbox/exchange/PrinterContext.h"

#include <QDialog>
#include <QIcon>
#include <QPixmap>

#include <cstdint>
#include <memory>

class QLabel;
class QTabWidget;
class QTimer;

namespace vn {

class PageList;
class PrinterWatcher;
class StatusManagerLink;
class StatusRefresher;

// What the main window connects to when it starts. Tests that look at the window alone switch
// the status manager and the printer-change watcher off; the program always has both.
struct ToolBoxConnections
{
    bool statusManager = true;
    bool printerWatcher = true;
    QString statusLibrary; // the status-manager library to load; empty: the system's
};

// The Tool Box's main window (template 101, window class "VNToolBoxWndClass"): the logo and
// picture strip with the help link, the three tabs and the page list laid over them. It owns the
// PrinterContext and the status-manager link of the printer, keeps the printer status current,
// answers the requests of a second instance and of other programs, and decides when the program
// may close. Start-up runs it modally; the UI thread owns it.
class ToolBoxDialog : public QDialog
{
public:
    explicit ToolBoxDialog(const ToolBoxStartInfo &start, QWidget *parent = nullptr);
    ToolBoxDialog(const ToolBoxStartInfo &start, const ToolBoxConnections &connections,
                  QWidget *parent = nullptr);
    ~ToolBoxDialog() override;

    // False when the window could not start (no template, no status manager for the printer:
    // the user has been told); exec() then returns Rejected at once.
    bool isInitialized() const { return m_initialized; }
    int exec() override;
    // Escape and the window's close button: the closing checks and question.
    void reject() override;

    PrinterContext &context() { return m_context; }
    WindowHandle handle() const { return m_registration.handle(); }
    PageList *pageList() const { return m_pageList; }
    QTabWidget *tabs() const { return m_tabs; }
    int currentTab() const { return m_tab; }
    QString helpPath() const { return m_helpPath; }

    // Switches to `tab` as a click on it does: refused (false) while a test runs or when the
    // page on show keeps its changed settings.
    bool requestTab(int tab);
    // The tab `tab` and within it the function with page id `pageId` (its first function when
    // the tab has none such), after the same checks as a click.
    bool showFunction(int tab, int pageId);

    // Width of the window and the limits of its height on the screen it is on.
    static int windowWidth(int templateWidth);
    static int minimumWindowHeight(int workAreaHeight);
    static int maximumWindowHeight(int workAreaHeight);
    static int initialWindowHeight(int workAreaHeight);

    // The question closing asks: 5563 with the program's name.
    static QString exitQuestion();

    // Closes the program without a question, as for a printer that is gone (1127).
    void closeForGonePrinter();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initialize(const ToolBoxStartInfo &start);
    LResult handleMessage(const WindowMessage &message);
    bool tabChangeAllowed();
    void onTabChanged(int index);
    void layoutControls();
    void applyWindowSize();
    void updateTitle();
    void paintStrip();
    void openHelp();
    void startStatusRefresh();
    // Reads the printer's status into the status line; while it is unknown, again a second later.
    void readStatusLine();
    // Ends the status notifications of the link (once).
    void stopNotifications();
    void readBinConfig();
    void onPortChanged();
    void onPrinterRenamed();
    void onSecondInstance(const QString &commandLine);
    bool usableAfterPortChange();
    void quit();
    // Waits, for a limited time, until the relay sessions started from the pages have ended.
    void waitForSessionWorkers();

    PrinterContext m_context;
    ToolBoxConnections m_connections;
    std::unique_ptr<StatusManagerLink> m_statusLink;
    std::uint32_t m_notificationId = 0;
    bool m_notificationActive = false;
    bool m_initialized = false;
    bool m_sized = false;
    int m_tab = 0;
    bool m_tabApproved = false;
    bool m_revertingTab = false;
    int m_templateWidth = 0;
    QString m_helpPath;
    QIcon m_bigIcon;
    QPixmap m_smallIcon;
    QPixmap m_logo;                // bitmap 150
    QPixmap m_stripLeft;           // bitmap 154
    QPixmap m_stripRight;          // bitmap 155
    QLabel *m_logoLabel = nullptr; // 1100
    QWidget *m_strip = nullptr;    // 1101
    QLabel *m_helpLink = nullptr;  // 1102
    QTabWidget *m_tabs = nullptr;  // 1103
    PageList *m_pageList = nullptr;
    QTimer *m_unknownStatusRetry = nullptr;
    std::unique_ptr<StatusRefresher> m_refresher;
    std::unique_ptr<PrinterWatcher> m_watcher;
    WindowRegistration m_registration; // last: goes before anything the handler uses
};

} // namespace vn
