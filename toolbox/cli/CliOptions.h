#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vn::cli {

// What a command-line run of the Tool Box is asked to do.
enum class CliAction
{
    Help,      // --help: the usage text
    Variables, // --variables: the variables --get and --set know
    Status,    // --status: state, errors and toner of one printer, or of every printer
    Get,       // --get VAR...
    Set,       // --set VAR=VALUE...
    Report,    // --report NAME: the printer prints one of its reports
};

struct CliOptions
{
    CliAction action = CliAction::Help;
    QString printerName;                             // "/P:"; empty: every printer (--status only)
    QStringList variables;                           // --get
    std::vector<std::pair<QString, QString>> values; // --set, as given
    QString report;                                  // --report
    QString passwordFile;                            // --password-file
    bool json = false;                               // --json
    bool restart = false;                            // --restart (after --set)
};

// The result of reading the arguments: the options, or the reason they are unusable.
struct CliParse
{
    std::optional<CliOptions> options;
    QString error;
};

// True when the arguments ask for a command-line run rather than the window: an option of the
// command line ("--..." but the window's "--tour", or "-h") is among them.
bool isCommandLineRun(const QStringList &arguments);

// Reads the program's arguments (without the program name). "/P:" takes the rest of its own
// argument as the printer's queue name, in any letter case, as the window's "/P:" does.
CliParse parseCliArguments(const QStringList &arguments);

// The usage text --help prints.
QString usageText();

} // namespace vn::cli
