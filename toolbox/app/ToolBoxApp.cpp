/*
 * Drives one Tool Box run from the command line to the end of the main window. start gives back
 * queues that a crashed run left switched off and picks the printer from /P: or the selection
 * dialog. It reads the printer's queue, selects the driver's language resources, takes the
 * single-instance mutex, finds the help file and switches off sibling queues. Only then does it
 * run m_runner (runMainWindow by default) under a SignalGuard, and run afterwards releases the
 * mutex and restores the siblings whatever start returned. Signals reach the event loop through a
 * pipe and end the run through requestQuit, which the main window turns into a graceful close.
 */
#include "toolbox/app/ToolBoxApp.h"

#include "platform/AnsiText.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/SwitchedOffQueues.h"
#include "platform/gui/WindowForeground.h"
#include "resources/LanguageResources.h"
#include "toolbox/app/NotInstalledWarning.h"
#include "toolbox/app/PrinterSelectionDialog.h"
#include "toolbox/app/ToolBoxDialog.h"
#include "toolbox/app/Tour.h"
#include "toolbox/exchange/ToolBoxMessages.h"
#include "toolbox/widgets/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace vn {

namespace {

Q_LOGGING_CATEGORY(lcStartup, "vn.toolbox", QtWarningMsg)

const QString kPrintersKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\");
// The buffer size in bytes passed to readString for the help folder.
constexpr std::size_t kHelpPathBufferBytes = 260;

struct HelpFile
{
    LanguageId language;
    const char *file;
};

// The first row also serves any language not listed.
constexpr std::array<HelpFile, 11> kHelpFiles = {{
    {1033, "VNTBHLPE.CHM"},
    {1036, "VNTBHLPF.CHM"},
    {1040, "VNTBHLPI.CHM"},
    {1031, "VNTBHLPG.CHM"},
    {3082, "VNTBHLPS.CHM"},
    {1043, "VNTBHLPNL.CHM"},
    {1030, "VNTBHLPDA.CHM"},
    {1044, "VNTBHLPNO.CHM"},
    {1053, "VNTBHLPSV.CHM"},
    {1049, "VNTBHLPRU.CHM"},
    {1046, "VNTBHLPBP.CHM"},
}};

// The ToolBoxApp constructed last, cleared by its destructor; the signal notifier and
// runMainWindow reach the app through it.
ToolBoxApp *g_current = nullptr;

// How long a message box may keep a signalled main window open.
constexpr std::chrono::milliseconds kQuitGrace{3000};

// Ends every dialog shown but `keep`, the modal ones on top first. Leaving the event loops with
// QCoreApplication::exit instead would make every later loop of the process return at once.
void closeDialogs(const QWidget *keep)
{
    // At most eight dialogs are closed per call. Each pass takes the active modal dialog, else the
    // first visible top-level dialog, skipping `keep`.
    for (int pass = 0; pass < 8; ++pass) {
        QDialog *top = nullptr;
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            modal && modal != keep)
            top = modal;
        if (!top) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog != keep && dialog->isVisible()) {
                    top = dialog;
                    break;
                }
            }
        }
        if (!top)
            return;
        // done() ends just this dialog's own event loop; the next pass finds whatever is on top
        // now.
        top->done(QDialog::Rejected);
    }
}

// SIGINT, SIGTERM and SIGHUP end the run from the event loop itself.
int g_signalPipe[2] = {-1, -1};

// Only a write happens inside the handler; the byte is read back and acted on in the event loop.
void onSignal(int)
{
    const char byte = 1;
    // The pipe is non-blocking, so a full pipe loses the byte instead of blocking the handler.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

class SignalGuard
{
public:
    SignalGuard()
    {
        // Nothing is installed without an application object, while another guard's pipe is open,
        // or when the pipe cannot be made; signals then keep their default actions.
        if (!QCoreApplication::instance() || g_signalPipe[0] >= 0 ||
            ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, [] {
            char byte = 0;
            // Drains every waiting byte, so several signals that arrive together lead to one quit
            // request.
            while (::read(g_signalPipe[0], &byte, 1) > 0) {
            }
            qCInfo(lcStartup) << "ending on a signal";
            if (ToolBoxApp *app = ToolBoxApp::current())
                app->requestQuit();
            else
                closeDialogs(nullptr);
        });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART, system calls interrupted by these signals resume rather than fail.
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(signal, &action, nullptr);
        m_installed = true;
    }
    ~SignalGuard()
    {
        // Only a guard that installed the handlers puts the defaults back and closes the pipe.
        if (!m_installed)
            return;
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            ::signal(signal, SIG_DFL);
        delete m_notifier;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

private:
    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace

QString helpFileName(LanguageId language)
{
    for (const HelpFile &row : kHelpFiles) {
        if (row.language == language)
            return QString::fromLatin1(row.file);
    }
    // An unknown language falls back to the first row's file.
    return QString::fromLatin1(kHelpFiles.front().file);
}

QString helpFilePath(const QString &driverName, LanguageId language)
{
    RegistryKey key;
    // A missing key or an empty HELPPATH value gives an empty path, which start logs as no help
    // file.
    if (!RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey + driverName,
                           RegistryKey::Access::Read, key))
        return {};
    QString folder;
    if (!key.readString(QStringLiteral("HELPPATH"), folder, kHelpPathBufferBytes) ||
        folder.isEmpty())
        return {};
    // The value names a folder; it may come with or without its closing separator.
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    // Example: a folder of "C:\Help" becomes "C:\Help/" before the file name is added.
    return folder + helpFileName(language);
}

bool lookUpServedPrinter(const QString &printerName, ServedPrinter &printer, Spooler &spooler)
{
    PrinterHandle handle;
    if (const SpoolerStatus status = handle.open(printerName, PrinterHandle::Access::Use, spooler);
        !status) {
        qCInfo(lcStartup) << "cannot open the queue" << printerName << status.message;
        return false;
    }
    PrinterQueueInfo info;
    if (const SpoolerStatus status = handle.info(info); !status) {
        qCWarning(lcStartup) << "cannot read the queue" << printerName << status.message;
        return false;
    }
    // The queue handle is closed before the port is looked up.
    handle.close();
    // Takes the queue's name as the spooler gives it, not the command-line text.
    printer.printerName = info.printerName;
    printer.driverName = info.driverName;
    printer.port = lookUpQueuePort(info.portName, spooler);
    return true;
}

ToolBoxApp::ToolBoxApp(const QString &commandLine)
    : m_commandLine(CommandLine::parse(commandLine))
    , m_runner(runMainWindow)
{
    // Becomes current so that the signal notifier and runMainWindow can reach this app.
    g_current = this;
}

ToolBoxApp::~ToolBoxApp()
{
    if (g_current == this)
        g_current = nullptr;
}

ToolBoxApp *ToolBoxApp::current()
{
    return g_current;
}

bool ToolBoxApp::recheckInstance(const QString &printerName)
{
    return m_instance.check(printerName);
}

void ToolBoxApp::requestQuit()
{
    // With no main window up yet, for example while the selection dialog is shown, the open
    // dialogs are simply closed.
    if (m_quitHandler)
        m_quitHandler();
    else
        closeDialogs(nullptr);
}

int ToolBoxApp::run()
{
    const int result = start();
    // Runs after every return from start, including the early ones; both calls do nothing when
    // nothing was taken.
    m_instance.release();
    m_siblings.restore();
    return result;
}

int ToolBoxApp::start()
{
    // A Tool Box that died left other queues without bidirectional support: give it back.
    restoreAbandonedQueues(Spooler::system());
    QString printerName;
    switch (m_commandLine.kind) {
    case CommandLine::Kind::None:
        qCInfo(lcStartup) << "no /P: or /G: on the command line; nothing to do";
        return NoCommand;
    case CommandLine::Kind::Printer:
        if (m_commandLine.printerNameTooLong()) {
            showMessageById(nullptr, kPrinterNameTooLongText, MessageIcon::Warning);
            return Failed;
        }
        printerName = m_commandLine.printerName;
        break;
    case CommandLine::Kind::SelectModel: {
        PrinterSelectionDialog dialog(m_commandLine.model);
        dialog.exec();
        // A cancelled or unusable choice ends the run as Done, not Failed.
        if (dialog.chosenPrinter().isEmpty() || !dialog.chosenUsable())
            return Done;
        printerName = dialog.chosenPrinter();
        // The first tab and first function come only from a model-selection start.
        m_startInfo.firstTab = m_commandLine.firstTab;
        m_startInfo.firstFunction = m_commandLine.firstFunction;
        break;
    }
    }

    ServedPrinter printer;
    if (!lookUpServedPrinter(printerName, printer, Spooler::system())) {
        showNotInstalledWarning(nullptr);
        return Failed;
    }
    m_driverName = printer.driverName;
    LanguageResources::setDriverName(m_driverName);
    // Texts of that language (chart names as document names) go out in its own code page.
    AnsiCodePage::selectForLanguage(LanguageResources().Language());
    m_startInfo.printerName = printer.printerName;
    m_startInfo.portAddress = printer.port.addressText;
    m_startInfo.portKind = printer.port.kind;

    // False both when another instance serves the printer and when the mutex cannot be made; the
    // run ends without a main window either way.
    if (!m_instance.check(printer.printerName, selectByModel(), m_commandLine.text))
        return Done;

    const QString help = vn::helpFilePath(m_driverName, LanguageResources().Language());
    if (!help.isEmpty())
        m_startInfo.helpPath = help;
    else
        qCInfo(lcStartup) << "no help file for" << m_driverName;

    // The result is not checked; failures are logged inside switchOff.
    m_siblings.switchOff(printer.printerName, printer.port.portName);

    // The guard covers only the main window's run and puts the default signal actions back when
    // start returns.
    SignalGuard signals;
    if (m_runner)
        m_runner(m_startInfo);
    return Done;
}

void runMainWindow(const ToolBoxStartInfo &info)
{
    ToolBoxDialog dialog(info);
    // Returns before the key filter, tour or quit handler are set up.
    if (!dialog.isInitialized()) {
        qCInfo(lcStartup) << "the main window could not start for" << info.printerName;
        return;
    }
    // Every key press inside the window asks the page on show to bring the focused control
    // into view.
    gui::installKeyMessageFilter(&dialog, dialog.handle(), WM_TB_FORWARD_TO_PAGE,
                                 WM_TB_SCROLL_TO_FOCUS);
    ToolBoxApp *app = ToolBoxApp::current();
    if (app && !app->tourDirectory().isEmpty())
        startTour(dialog, app->tourDirectory());
    if (app) {
        // On a signal the program closes: a running exchange ends at its next check, and the
        // window closes once no exchange runs and no other modal window is up. A message box
        // still up after a while is closed; an exchange is waited for, since ending its dialog
        // under a running worker would leave the worker's messages unanswered for good.
        app->setQuitHandler([&dialog] {
            PrinterContext &context = dialog.context();
            // Set first, so a running exchange stops at its next check while the timer waits.
            context.closing = 1;
            auto *poll = new QTimer(&dialog);
            // Held by shared pointer, so the timer's lambda keeps the start time alive.
            const auto since = std::make_shared<QElapsedTimer>();
            since->start();
            QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, &context, poll, since] {
                // While a progress window is shown an exchange is running, so the close waits
                // without counting against the grace time's effect.
                if (context.progressShown.load() != 0)
                    return;
                const QWidget *modal = QApplication::activeModalWidget();
                if (modal && modal != &dialog) {
                    // After kQuitGrace (3000 ms) the other modal windows are ended, and the window
                    // closes on a later tick.
                    if (since->elapsed() >= kQuitGrace.count())
                        closeDialogs(&dialog);
                    return;
                }
                poll->stop();
                dialog.closeForGonePrinter();
            });
            // Checks every 50 ms until the window can close.
            poll->start(50);
        });
    }
    dialog.exec();
    // Cleared because the handler refers to the local dialog, which goes away on return; a later
    // signal then falls back to closing dialogs.
    if (app)
        app->setQuitHandler({});
}

} // namespace vn
