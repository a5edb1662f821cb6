#pragma once

#include <QStringList>

class QTextStream;

namespace vn::cli {

// The exit status of a command-line run (the usage text lists them for the user).
enum ExitCode : int
{
    kExitDone = 0,
    kExitPrinterFailed = 1,  // no answer, printer not ready, communication failed
    kExitUsage = 2,          // unusable arguments, unknown variable or value
    kExitNotInstalled = 3,   // no such printer queue, or no status monitor for it
    kExitBusy = 4,           // the status monitor or another exchange kept the printer busy
    kExitAuthentication = 5, // panel password missing or refused
    kExitReadBack = 6,       // a setting did not read back as sent
    kExitNotAvailable = 7,   // the printer lacks the vendor commands (another maker's PJL printer)
};

// The environment variable the panel password may come from.
inline constexpr const char *kPasswordVariable = "VNTOOLBOX_PANEL_PASSWORD";

// Runs the command-line action the arguments (without the program name) ask for: results go to
// `out`, messages to `err`. Needs a QCoreApplication, never a display. Returns the exit status.
int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace vn::cli
