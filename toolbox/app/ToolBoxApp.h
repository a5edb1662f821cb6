#pragma once

#include "resources/ResourceBundle.h"
#include "toolbox/app/CommandLine.h"
#include "toolbox/app/PortLookup.h"
#include "toolbox/app/SiblingQueues.h"
#include "toolbox/app/SingleInstance.h"
#include "toolbox/app/ToolBoxStartInfo.h"

#include <QString>

#include <functional>

namespace vn {

class Spooler;

// Text of the message that refuses a printer name longer than the name buffer.
inline constexpr unsigned kPrinterNameTooLongText = 5690;
// Text when no printer of the range is installed (or the named one is missing).

// The driver name the Tool Box assumes until it knows the queue's own.
inline constexpr const char16_t *kDefaultDriverName = u"Varnel C210 Color Laser PCL6";

// The help file of each user-interface language, and the one used for any other.
QString helpFileName(LanguageId language);
// The program's help file for a printer driver: the driver's "HELPPATH" (at most 129
// characters) followed by the help file name of `language`. Empty when the value is missing.
QString helpFilePath(const QString &driverName, LanguageId language);

// What start-up learns about the queue it serves.
struct ServedPrinter
{
    QString printerName; // as the spooler spells it
    QString driverName;
    QueuePort port;
};

// Opens the queue `printerName` and reads its driver and port (address text and kind). False
// when the queue cannot be opened or read.
bool lookUpServedPrinter(const QString &printerName, ServedPrinter &printer, Spooler &spooler);

// The application: reads the command line, fixes the printer for the whole run, keeps one Tool
// Box per printer, switches off the bidirectional support of the printer's sibling queues
// while it runs, and runs the main window modally.
class ToolBoxApp
{
public:
    enum ExitCode
    {
        Done = 0,      // the main window closed, or another instance took the request
        Failed = 1,    // the printer cannot be served (a message said why)
        NoCommand = 2, // no usable switch on the command line
    };

    // Runs the main window for the printer; returns when it has closed. The program installs
    // one that builds the real main window; tests install their own.
    using MainWindowRunner = std::function<void(const ToolBoxStartInfo &)>;

    explicit ToolBoxApp(const QString &commandLine);
    ~ToolBoxApp();
    ToolBoxApp(const ToolBoxApp &) = delete;
    ToolBoxApp &operator=(const ToolBoxApp &) = delete;

    // The running application (the last constructed); nullptr when none.
    static ToolBoxApp *current();

    void setMainWindowRunner(MainWindowRunner runner) { m_runner = std::move(runner); }
    // A tour to run in the main window (`--tour DIR`); empty for none.
    void setTourDirectory(const QString &directory) { m_tourDirectory = directory; }
    QString tourDirectory() const { return m_tourDirectory; }

    // The whole run. SIGINT, SIGTERM and SIGHUP end a running main window through its quit
    // handler, so that the sibling queues get their support back then as well.
    int run();

    // What ending on a signal does while the main window runs; without one, every event loop
    // is left at once. The program's main window installs a gentler one.
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }
    // Ends the run as a signal does.
    void requestQuit();

    const CommandLine &commandLine() const { return m_commandLine; }
    QString printerName() const { return m_startInfo.printerName; }
    QString driverName() const { return m_driverName; }
    bool selectByModel() const { return m_commandLine.kind == CommandLine::Kind::SelectModel; }
    QString helpFilePath() const { return m_startInfo.helpPath; }
    const ToolBoxStartInfo &startInfo() const { return m_startInfo; }
    // The instance check, for the main window when the printer's name changes: true when this
    // instance may go on serving the printer under `printerName`.
    bool recheckInstance(const QString &printerName);
    const SiblingQueues &siblingQueues() const { return m_siblings; }
    int siblingCount() const { return m_siblings.count(); }

private:
    int start();

    CommandLine m_commandLine;
    QString m_driverName = QString::fromUtf16(kDefaultDriverName);
    ToolBoxStartInfo m_startInfo;
    SingleInstance m_instance;
    SiblingQueues m_siblings;
    MainWindowRunner m_runner;
    QString m_tourDirectory;
    std::function<void()> m_quitHandler;
};

// The runner of the real program: builds the main window with the key filter (and the tour the
// application was given) and runs it modally.
void runMainWindow(const ToolBoxStartInfo &info);

} // namespace vn
