/*
 * Turns the Tool Box's arguments into CliOptions, or into the reason they cannot be used.
 * isCommandLineRun first decides whether the arguments belong to the headless command line or to
 * the window. parseCliArguments then walks the arguments once, left to right. It takes "/P:"
 * anywhere, exactly one action option with the words that follow it, and the flags, then checks
 * the combinations after the walk. A failure returns a CliParse with only `error` set; success
 * fills `options` and leaves `error` empty. usageText is the --help text, including the exit
 * statuses.
 */
#include "toolbox/cli/CliOptions.h"

#include "toolbox/app/CommandLine.h"

namespace vn::cli {

namespace {

// "-h" is listed because the "--" prefix test in isCommandLineRun would not catch it. The "--"
// options are listed for the exact match, although the prefix test already covers them.
const QStringList kActionOptions = {
    QStringLiteral("--help"),   QStringLiteral("-h"),    QStringLiteral("--variables"),
    QStringLiteral("--status"), QStringLiteral("--get"), QStringLiteral("--set"),
    QStringLiteral("--report"),
};

// Case-insensitive, so "/p:Office" also counts. The queue name is whatever follows the first three
// characters.
bool isPrinterSwitch(const QString &argument)
{
    return argument.startsWith(u"/P:", Qt::CaseInsensitive);
}

// Sets the action once; a second one is an error.
bool takeAction(CliOptions &options, bool &haveAction, CliAction action, QString &error,
                const QString &argument)
{
    // `haveAction` lives for the whole parse. For example, "--get A --status" fails at --status,
    // and the message names "--status".
    if (haveAction) {
        error = QStringLiteral("Only one of --status, --get, --set, --report, --variables and "
                               "--help may be given (%1).")
                    .arg(argument);
        return false;
    }
    options.action = action;
    haveAction = true;
    return true;
}

} // namespace

// For example, {"/P:Office", "--status"} gives true. {"/P:Office", "--tour", "dir"} gives false,
// because "dir" does not start with "--". {"/G:C210"} also gives false, so it opens the window.
bool isCommandLineRun(const QStringList &arguments)
{
    // The window knows "--tour DIR" only; any other option is the command line's, so that a
    // mistyped one gets a message instead of a window.
    for (const QString &argument : arguments) {
        // A single-dash word other than "-h", such as "-x", does not make a command-line run.
        if (kActionOptions.contains(argument) ||
            (argument.startsWith(u"--") && argument != u"--tour"))
            return true;
    }
    return false;
}

CliParse parseCliArguments(const QStringList &arguments)
{
    CliParse parse;
    CliOptions options;
    bool haveAction = false;
    // Stores the message and returns a copy of `parse` whose `options` are still empty. That empty
    // `options` is what callers test.
    auto fail = [&parse](QString message) {
        parse.error = std::move(message);
        return parse;
    };
    // The words after --get, --set or --report, up to the next option.
    auto operands = [&arguments](qsizetype &at) {
        QStringList words;
        while (at + 1 < arguments.size() && !arguments.at(at + 1).startsWith(u"--") &&
               !isPrinterSwitch(arguments.at(at + 1)))
            words << arguments.at(++at);
        return words;
    };

    for (qsizetype at = 0; at < arguments.size(); ++at) {
        const QString &argument = arguments.at(at);
        // A later "/P:" replaces an earlier one.
        if (isPrinterSwitch(argument)) {
            options.printerName = argument.mid(3);
            if (options.printerName.isEmpty())
                return fail(QStringLiteral("/P: needs the printer's queue name."));
            // The length counts QString units against CommandLine::kMaxPrinterName, the same limit
            // the window uses.
            if (options.printerName.size() > CommandLine::kMaxPrinterName)
                return fail(QStringLiteral("The printer name is longer than %1 characters.")
                                .arg(CommandLine::kMaxPrinterName));
        } else if (argument == u"--help" || argument == u"-h") {
            if (!takeAction(options, haveAction, CliAction::Help, parse.error, argument))
                return parse;
        } else if (argument == u"--variables") {
            if (!takeAction(options, haveAction, CliAction::Variables, parse.error, argument))
                return parse;
        } else if (argument == u"--status") {
            if (!takeAction(options, haveAction, CliAction::Status, parse.error, argument))
                return parse;
        } else if (argument == u"--get") {
            if (!takeAction(options, haveAction, CliAction::Get, parse.error, argument))
                return parse;
            // "--get --json" gives an empty list here, so it fails even though --json is a valid
            // flag.
            options.variables = operands(at);
            if (options.variables.isEmpty())
                return fail(QStringLiteral("--get needs at least one variable name."));
        } else if (argument == u"--set") {
            if (!takeAction(options, haveAction, CliAction::Set, parse.error, argument))
                return parse;
            const QStringList assignments = operands(at);
            if (assignments.isEmpty())
                return fail(QStringLiteral("--set needs at least one VARIABLE=VALUE."));
            for (const QString &assignment : assignments) {
                // equals is -1 when there is no "=" and 0 for an empty name ("=5"); both are
                // rejected. "A=" is accepted with an empty value. "A=B=C" splits at the first "=",
                // giving value "B=C".
                const qsizetype equals = assignment.indexOf(u'=');
                if (equals <= 0)
                    return fail(QStringLiteral("\"%1\" is not VARIABLE=VALUE.").arg(assignment));
                options.values.emplace_back(assignment.left(equals), assignment.mid(equals + 1));
            }
        } else if (argument == u"--report") {
            if (!takeAction(options, haveAction, CliAction::Report, parse.error, argument))
                return parse;
            const QStringList names = operands(at);
            // Exactly one word: "--report X Y" fails, and so does a bare "--report".
            if (names.size() != 1)
                return fail(QStringLiteral("--report needs one report name."));
            options.report = names.first();
        } else if (argument == u"--json") {
            options.json = true;
        } else if (argument == u"--restart") {
            options.restart = true;
        } else if (argument == u"--password-file") {
            // The next argument is taken whatever it looks like, even if it starts with "--".
            if (at + 1 >= arguments.size())
                return fail(QStringLiteral("--password-file needs a file name."));
            options.passwordFile = arguments.at(++at);
        } else if (argument == u"--password" || argument.startsWith(u"--password=")) {
            // Anything on a command line can be read by every user of the machine.
            return fail(QStringLiteral("The panel password is not taken on the command line: "
                                       "put it in VNTOOLBOX_PANEL_PASSWORD or in a file named "
                                       "with --password-file."));
        } else {
            // Anything else lands here, including the window's "/G:", "/T:" and "/D:" switches and
            // a stray bare word.
            return fail(QStringLiteral("Unknown argument \"%1\" (see --help).").arg(argument));
        }
    }
    // Checked after the walk, so a line with only "/P:" or only flags fails here.
    if (!haveAction)
        return fail(QStringLiteral("No action given (see --help)."));
    // Help, Variables and Status run without a printer. Status without "/P:" covers every
    // monitored printer.
    const bool needsPrinter = options.action == CliAction::Get ||
                              options.action == CliAction::Set ||
                              options.action == CliAction::Report;
    if (needsPrinter && options.printerName.isEmpty())
        return fail(QStringLiteral("Name the printer with /P:<queue name>."));
    // --json may go with any action, but --restart only with --set.
    if (options.restart && options.action != CliAction::Set)
        return fail(QStringLiteral("--restart goes with --set only."));
    parse.options = std::move(options);
    return parse;
}

QString usageText()
{
    // Printed as-is by --help. The exit statuses it lists are the codes the runners return, and
    // scripts read them.
    return QStringLiteral(
        "Usage:\n"
        "  vntoolbox /P:<queue>                   open the Tool Box window for a printer\n"
        "  vntoolbox /G:<model> [/T:n] [/D:n]     choose a printer of a model in a window\n"
        "  vntoolbox [/P:<queue>] --status [--json]\n"
        "        state, error code and toner levels of the printer, or of every printer of\n"
        "        the range when no /P: is given\n"
        "  vntoolbox /P:<queue> --get VARIABLE... [--json]\n"
        "        read printer settings (--variables lists them)\n"
        "  vntoolbox /P:<queue> --set VARIABLE=VALUE... [--restart] [--password-file FILE] "
        "[--json]\n"
        "        change printer settings and read them back; --restart restarts the printer\n"
        "        afterwards. A locked operator panel needs its password, taken from the\n"
        "        environment variable VNTOOLBOX_PANEL_PASSWORD or from the first line of FILE,\n"
        "        never from the command line.\n"
        "  vntoolbox /P:<queue> --report NAME [--json]\n"
        "        print a report: PRINTERSETTINGS, PANELSETTINGS, JOBHISTORY, ERRLOG,\n"
        "        PRINTMETER or DEMOPRINT\n"
        "  vntoolbox --variables                  the variables --get and --set know\n"
        "  vntoolbox --help                       this text\n"
        "\n"
        "These commands need no display. Exit status:\n"
        "  0 done\n"
        "  1 the printer could not be read or written (no answer, not ready, failure)\n"
        "  2 the command line is not usable (unknown option, variable or value)\n"
        "  3 the printer is not installed, or the status monitor cannot be reached\n"
        "  4 the status monitor or another exchange kept the printer busy\n"
        "  5 the panel password is missing or was refused\n"
        "  6 a setting did not read back as it was sent\n"
        "  7 the printer lacks the commands the function needs (a PJL printer of another\n"
        "    maker: --status works, --get, --set and --report do not)\n");
}

} // namespace vn::cli
