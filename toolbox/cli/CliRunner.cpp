/*
 * Carries out a parsed command-line run without a window. runCommandLine parses the arguments,
 * then dispatches on the action. Each action function returns the process exit status. The printer
 * actions share one path: find the queue and open a status-monitor link (openPrinter), build a PJL
 * request, and run a HeadlessExchange whose callback decides when the answers suffice. Reporter
 * sends results to `out` and failures to `err`, repeating a failure as JSON on `out` under --json.
 * Texts that scripts might compare come from the Tool Box's English message resources.
 */
#include "toolbox/cli/CliRunner.h"

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "resources/LanguageResources.h"
#include "srmlink/StatusManagerLink.h"
#include "status/StatusItem.h"
#include "toolbox/app/ToolBoxApp.h"
#include "toolbox/cli/CliOptions.h"
#include "toolbox/cli/CliVariables.h"
#include "toolbox/cli/HeadlessExchange.h"
#include "toolbox/cli/PrinterStatusReport.h"
#include "toolbox/exchange/PrinterContext.h"
#include "toolbox/pjl/PjlResponseList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <map>

namespace vn::cli {

namespace {

// The Windows locale identifier of US English, passed to LanguageResources so every message comes
// out in English whatever the system language.
constexpr int kEnglish = 1033;
// Its subkeys are read as driver names; monitoredQueues keeps only queues using one of them.
const QString kPrintersKey = QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers");

// The canonical spellings. runReport matches the user's word against these case-insensitively and
// sends the spelling from this table.
constexpr const char16_t *kReports[] = {u"PRINTERSETTINGS", u"PANELSETTINGS", u"JOBHISTORY",
                                        u"ERRLOG",          u"PRINTMETER",    u"DEMOPRINT"};

// The Tool Box's own message texts, in English as every text of the command line: scripts
// compare them.
QString toolBoxText(unsigned id)
{
    // A fresh LanguageResources object is built for each text looked up.
    return LanguageResources().Text(id, kEnglish);
}

void writeJson(QTextStream &out, const QJsonObject &object)
{
    // Flushed at once, so the JSON is out before the process returns its status.
    out << QJsonDocument(object).toJson(QJsonDocument::Indented);
    out.flush();
}

// One run's reporting: results to `out`, failures to `err` (and, with --json, as an object with
// "error" on `out` too, so that a script reading JSON always gets some).
class Reporter
{
public:
    Reporter(const CliOptions &options, QTextStream &out, QTextStream &err)
        : m_options(options)
        , m_out(out)
        , m_err(err)
    {}

    // Under --json, the given details get "printer" (when one was named), "ok": false, "error" and
    // "exitCode" added. For example, "--status --json /P:X" with no such queue gives an object
    // with printer "X" and exit code kExitNotInstalled. Returning `code` lets callers write
    // `return reporter.fail(...)`.
    int fail(int code, const QString &message, QJsonObject details = {})
    {
        m_err << "vntoolbox: " << message << '\n';
        m_err.flush();
        if (m_options.json) {
            if (!m_options.printerName.isEmpty())
                details.insert(QStringLiteral("printer"), m_options.printerName);
            details.insert(QStringLiteral("ok"), false);
            details.insert(QStringLiteral("error"), message);
            details.insert(QStringLiteral("exitCode"), code);
            writeJson(m_out, details);
        }
        return code;
    }

    QTextStream &out() { return m_out; }

private:
    // All three are references, so a Reporter must not outlive the options or streams.
    // runCommandLine keeps them alive for the whole dispatch.
    const CliOptions &m_options;
    QTextStream &m_out;
    QTextStream &m_err;
};

// The message and exit status of an exchange that did not succeed.
int reportExchangeFailure(Reporter &reporter, const ExchangeOutcome &outcome, bool query)
{
    // The first match decides, in this order: another exchange, then the panel-lock result, then
    // the end code.
    if (outcome.anotherRunning)
        return reporter.fail(kExitBusy,
                             QStringLiteral("Another exchange with the printer is running."));
    switch (outcome.panelLock) {
    case PanelLockOutcome::NoPassword:
        return reporter.fail(kExitAuthentication,
                             QStringLiteral("The printer's operator panel is locked: give its "
                                            "password in %1 or with --password-file.")
                                 .arg(QString::fromLatin1(kPasswordVariable)));
    case PanelLockOutcome::Refused:
        return reporter.fail(kExitAuthentication, toolBoxText(5654)); // "Authentication failed."
    case PanelLockOutcome::Busy:
        return reporter.fail(kExitBusy, toolBoxText(5569));
    case PanelLockOutcome::NoAnswer:
    // These panel results say nothing about the failure, so the end code decides instead.
    case PanelLockOutcome::NotAsked:
    case PanelLockOutcome::NotLocked:
    case PanelLockOutcome::Accepted:
        break;
    }
    if (outcome.endCode == 2) // "... because the Status Monitor was running."
        return reporter.fail(kExitBusy, toolBoxText(query ? 5568 : 5569));
    // "Failed to acquire the information." / "Communication to printer failed."
    return reporter.fail(kExitPrinterFailed, toolBoxText(query ? 5556 : 5557));
}

// Whether the status monitor reads the printer with the standard commands only, so that the
// range's vendor commands would fail; known once the monitor's first poll of the printer ended.
bool lacksVendorCommands(StatusManagerLink &link)
{
    constexpr std::uint32_t kStandardPjl = 0x100;
    // Waits for the monitor's first poll, because before it the extended status item cannot tell
    // which commands the printer takes.
    WaitForFirstPoll(link);
    const StatusItem item = ReadStatusItem(link, QStringLiteral("PrinterExtStatus"), 4);
    // An incomplete item counts as having the vendor commands, so in that case the exchange is
    // still tried.
    return item.complete() && (item.word(0) & kStandardPjl) != 0;
}

// The printer's queue and a status link open for it.
struct OpenPrinter
{
    // `context.statusLink` points at `link`. Both therefore live in one OpenPrinter that must stay
    // where it is while an exchange uses the context.
    PrinterContext context;
    StatusManagerLink link;
};

// Looks the queue up and opens the status link; the exit status on failure.
std::optional<int> openPrinter(Reporter &reporter, const QString &printerName, OpenPrinter &open)
{
    ServedPrinter printer;
    // A missing queue fails before any link is opened; the message adds resource text 5561 after
    // the queue name.
    if (!lookUpServedPrinter(printerName, printer, Spooler::system()))
        return reporter.fail(
            kExitNotInstalled,
            QStringLiteral("No printer queue \"%1\". %2").arg(printerName, toolBoxText(5561)));
    LanguageResources::setDriverName(printer.driverName);
    open.context.printerName = printer.printerName;
    open.context.portAddress = printer.port.addressText;
    open.context.portKind = printer.port.kind;
    // Any non-zero result from Open is a failure. The message shows lastError, or bindError when
    // lastError is empty.
    if (const int opened = open.link.Open(printer.printerName); opened != 0)
        return reporter.fail(kExitNotInstalled,
                             QStringLiteral("The status monitor cannot be reached for \"%1\" "
                                            "(%2).")
                                 .arg(printer.printerName, open.link.lastError().isEmpty()
                                                               ? open.link.bindError()
                                                               : open.link.lastError()));
    // Set only once the link is open, so the context never carries a link that failed to open.
    open.context.statusLink = &open.link;
    // "This function is not available for this printer. ..."
    if (lacksVendorCommands(open.link))
        return reporter.fail(kExitNotAvailable, toolBoxText(5720));
    return std::nullopt;
}

// The panel password from the environment or the file; the exit status when the file cannot
// be read.
std::optional<int> readPassword(Reporter &reporter, const CliOptions &options,
                                std::optional<QString> &password)
{
    // A password file takes precedence: when one is named, the environment variable is not
    // consulted.
    if (!options.passwordFile.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return reporter.fail(kExitUsage, QStringLiteral("Cannot read the password file "
                                                            "\"%1\": %2")
                                                 .arg(options.passwordFile, file.errorString()));
        // Only the first line is used, read with a 256 limit and trimmed. An empty first line
        // gives an empty password rather than none.
        password = QString::fromUtf8(file.readLine(256)).trimmed();
        return std::nullopt;
    }
    // A variable that is set but empty gives an empty password. Only when neither source exists
    // does `password` stay nullopt.
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        password = qEnvironmentVariable(kPasswordVariable).trimmed();
    return std::nullopt;
}

// The variables named, each known; the exit status of the first unknown one.
std::optional<int> resolveVariables(Reporter &reporter, const QStringList &names,
                                    std::vector<const CliVariable *> &variables)
{
    // Stops at the first unknown name, so nothing is sent when any name is wrong.
    for (const QString &name : names) {
        const CliVariable *variable = findVariable(name);
        if (!variable)
            return reporter.fail(kExitUsage, QStringLiteral("Unknown variable \"%1\" "
                                                            "(--variables lists the known ones).")
                                                 .arg(name));
        variables.push_back(variable);
    }
    return std::nullopt;
}

// The query lines for the variables, each once, in order.
QString queryCommands(const std::vector<const CliVariable *> &variables)
{
    QStringList commands;
    for (const CliVariable *variable : variables) {
        // Several variables can share one query command; each command is sent once, in first-seen
        // order. The commands are joined with nothing between them.
        if (!commands.contains(variable->queryCommand()))
            commands << variable->queryCommand();
    }
    return commands.join(QString());
}

// Reads each variable's value from the answers; false while an answer is missing.
bool collectValues(const PjlResponseList &answers,
                   const std::vector<const CliVariable *> &variables,
                   std::map<const CliVariable *, QString> &values)
{
    // Returns false at the first variable without an answer. Values already filled in stay, and a
    // later call overwrites them.
    for (const CliVariable *variable : variables) {
        const PjlResponse *pair = answers.find(variable->queryCommand());
        if (!pair)
            return false;
        values[variable] = variable->valueFromAnswer(pair->response);
    }
    return true;
}

int runGet(Reporter &reporter, const CliOptions &options)
{
    std::vector<const CliVariable *> variables;
    // Names are resolved before the printer is opened, so a typo fails without waiting on the
    // status monitor.
    if (auto failed = resolveVariables(reporter, options.variables, variables))
        return *failed;
    OpenPrinter open;
    if (auto failed = openPrinter(reporter, options.printerName, open))
        return *failed;

    std::map<const CliVariable *, QString> values;
    PjlRequest request;
    request.mode = ExchangeMode::Query;
    request.commands = queryCommands(variables);
    HeadlessExchange exchange(open.context);
    const ExchangeOutcome outcome =
        exchange.run(request, [&](const PjlResponseList &answers, bool) {
            return collectValues(answers, variables, values) ? PageAnswer::Accepted
                                                             : PageAnswer::NeedMore;
        });
    if (!outcome.succeeded)
        return reportExchangeFailure(reporter, outcome, true);

    if (options.json) {
        QJsonObject object;
        // Keys are variable names, so a variable asked for twice under --get gives one JSON key.
        // Text output prints it twice.
        for (const CliVariable *variable : variables)
            object.insert(variable->nameText(), values[variable]);
        writeJson(reporter.out(), QJsonObject{{QStringLiteral("printer"), open.context.printerName},
                                              {QStringLiteral("ok"), true},
                                              {QStringLiteral("values"), object}});
    } else {
        for (const CliVariable *variable : variables)
            reporter.out() << variable->nameText() << '=' << values[variable] << '\n';
    }
    return kExitDone;
}

int runSet(Reporter &reporter, const CliOptions &options)
{
    // Every value is checked before anything goes to the printer.
    std::vector<const CliVariable *> variables;
    QStringList sent;
    for (const auto &[name, value] : options.values) {
        const CliVariable *variable = findVariable(name);
        if (!variable)
            return reporter.fail(kExitUsage, QStringLiteral("Unknown variable \"%1\" "
                                                            "(--variables lists the known ones).")
                                                 .arg(name));
        if (!variable->settable())
            return reporter.fail(kExitUsage,
                                 QStringLiteral("%1 cannot be changed.").arg(variable->nameText()));
        // Pointers are compared, so the same variable named twice is refused, however findVariable
        // matched each name.
        if (std::find(variables.begin(), variables.end(), variable) != variables.end())
            return reporter.fail(kExitUsage,
                                 QStringLiteral("%1 is given twice.").arg(variable->nameText()));
        // canonicalValue returns nullopt for a value the variable does not take. `sent` keeps the
        // canonical form at the same index as `variables`.
        const std::optional<QString> canonical = canonicalValue(*variable, value);
        if (!canonical)
            return reporter.fail(kExitUsage,
                                 QStringLiteral("%1 cannot be \"%2\"; it takes %3.")
                                     .arg(variable->nameText(), value, variable->allowedText()));
        variables.push_back(variable);
        sent << *canonical;
    }
    // The password is read only after every value has checked out, and before the printer is
    // opened.
    std::optional<QString> password;
    if (auto failed = readPassword(reporter, options, password))
        return *failed;
    OpenPrinter open;
    if (auto failed = openPrinter(reporter, options.printerName, open))
        return *failed;

    PjlRequest request;
    request.mode = ExchangeMode::Set;
    request.restartAfter = options.restart;
    // The set commands go out in the order given. `extra` carries the query commands used to read
    // the values back.
    for (std::size_t i = 0; i < variables.size(); ++i)
        request.commands += variables[i]->setCommand(sent.at(qsizetype(i)));
    request.extra = queryCommands(variables);

    std::map<const CliVariable *, QString> readBack;
    HeadlessExchange exchange(open.context);
    // Left as nullopt when neither the file nor the environment supplied a password.
    exchange.setPanelPassword(password);
    bool mismatch = false;
    const ExchangeOutcome outcome =
        exchange.run(request, [&](const PjlResponseList &answers, bool) {
            if (!collectValues(answers, variables, readBack))
                return PageAnswer::NeedMore;
            // Reset on each call, so only the latest complete set of answers decides `mismatch`.
            mismatch = false;
            for (std::size_t i = 0; i < variables.size(); ++i)
                mismatch |=
                    !sameValue(*variables[i], sent.at(qsizetype(i)), readBack[variables[i]]);
            return mismatch ? PageAnswer::ReadBackFailed : PageAnswer::Accepted;
        });

    QJsonObject values;
    QStringList differing;
    bool restartNeeded = false;
    // Runs whether or not the exchange succeeded. Only variables that were actually read back can
    // appear in `differing`.
    for (std::size_t i = 0; i < variables.size(); ++i) {
        const CliVariable *variable = variables[i];
        values.insert(variable->nameText(), sent.at(qsizetype(i)));
        restartNeeded |= variable->needsRestart;
        if (readBack.count(variable) &&
            !sameValue(*variable, sent.at(qsizetype(i)), readBack[variable]))
            differing << QStringLiteral("%1 reads back as \"%2\", not \"%3\"")
                             .arg(variable->nameText(), readBack[variable], sent.at(qsizetype(i)));
    }
    if (!outcome.succeeded) {
        // `mismatch` is true only when a complete read-back was seen and some value differed. The
        // message then lists each difference, for example `X reads back as "ON", not "OFF"`.
        if (mismatch)
            return reporter.fail(kExitReadBack,
                                 QStringLiteral("The printer did not take every setting: %1.")
                                     .arg(differing.join(QStringLiteral("; "))));
        return reportExchangeFailure(reporter, outcome, false);
    }
    if (options.json) {
        writeJson(reporter.out(), QJsonObject{{QStringLiteral("printer"), open.context.printerName},
                                              {QStringLiteral("ok"), true},
                                              {QStringLiteral("values"), values},
                                              {QStringLiteral("restartNeeded"),
                                               restartNeeded && !options.restart}});
    } else {
        for (std::size_t i = 0; i < variables.size(); ++i)
            reporter.out() << variables[i]->nameText() << '=' << sent.at(qsizetype(i)) << '\n';
        if (restartNeeded && !options.restart)
            reporter.out() << "The new settings take effect after the printer restarts "
                              "(--restart).\n";
    }
    return kExitDone;
}

int runReport(Reporter &reporter, const CliOptions &options)
{
    QString report;
    // There is no break, but the names are distinct, so at most one matches. For example, "errlog"
    // becomes "ERRLOG".
    for (const char16_t *name : kReports) {
        if (options.report.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
            report = QString::fromUtf16(name);
    }
    // The report name is checked before the printer is opened.
    if (report.isEmpty())
        return reporter.fail(kExitUsage,
                             QStringLiteral("Unknown report \"%1\"; one of PRINTERSETTINGS, "
                                            "PANELSETTINGS, JOBHISTORY, ERRLOG, PRINTMETER, "
                                            "DEMOPRINT.")
                                 .arg(options.report));
    OpenPrinter open;
    if (auto failed = openPrinter(reporter, options.printerName, open))
        return *failed;
    PjlRequest request;
    request.mode = ExchangeMode::Send;
    request.option = ExchangeOption::NoPassword;
    request.commands = QStringLiteral("@PJL REPORTPRINT %1\r\n").arg(report);
    HeadlessExchange exchange(open.context);
    // The callback is empty: this request is sent without any answer being checked.
    const ExchangeOutcome outcome = exchange.run(request, {});
    if (!outcome.succeeded)
        return reportExchangeFailure(reporter, outcome, false);
    if (options.json)
        writeJson(reporter.out(), QJsonObject{{QStringLiteral("printer"), open.context.printerName},
                                              {QStringLiteral("ok"), true},
                                              {QStringLiteral("report"), report}});
    else
        reporter.out() << "The printer prints " << report << ".\n";
    return kExitDone;
}

// The queues whose driver the status monitor serves, in the spooler's order.
QStringList monitoredQueues()
{
    QStringList drivers;
    RegistryKey printers;
    // If the key cannot be opened, `drivers` stays empty, no queue matches, and runStatus reports
    // that nothing is installed.
    if (RegistryKey::open(RegistryHive::LocalMachine, kPrintersKey, RegistryKey::Access::Read,
                          printers))
        printers.subkeys(drivers);
    QList<PrinterQueueInfo> queues;
    QStringList names;
    // Failing to list the queues also gives an empty list, with the same result.
    if (!Spooler::system().enumQueues(queues))
        return names;
    for (const PrinterQueueInfo &queue : std::as_const(queues)) {
        // Driver names are matched case-insensitively against the registry subkeys.
        if (drivers.contains(queue.driverName, Qt::CaseInsensitive))
            names << queue.printerName;
    }
    return names;
}

int runStatus(Reporter &reporter, const CliOptions &options)
{
    QStringList printers;
    if (!options.printerName.isEmpty()) {
        ServedPrinter printer;
        if (!lookUpServedPrinter(options.printerName, printer, Spooler::system()))
            return reporter.fail(kExitNotInstalled,
                                 QStringLiteral("No printer queue \"%1\". %2")
                                     .arg(options.printerName, toolBoxText(5561)));
        // Uses the name the lookup returned, not the argument as typed.
        printers << printer.printerName;
    } else {
        printers = monitoredQueues();
        if (printers.isEmpty())
            return reporter.fail(kExitNotInstalled, toolBoxText(5561));
    }

    int exitCode = kExitDone;
    QJsonArray reports;
    for (const QString &printerName : std::as_const(printers)) {
        PrinterStatusReport report;
        StatusManagerLink link;
        // A link that fails to open does not stop the loop. That printer gets a report naming the
        // problem, and the next printer is still tried.
        if (const int opened = link.Open(printerName); opened != 0) {
            report.printerName = printerName;
            report.problem = QStringLiteral("the status monitor cannot be reached");
        } else {
            report = ReadStatusReport(link, printerName);
        }
        // One printer whose report was not read makes the whole run return kExitPrinterFailed,
        // while the others are still reported.
        if (!report.read)
            exitCode = kExitPrinterFailed;
        if (options.json)
            reports.append(statusJson(report));
        else
            reporter.out() << formatStatusText(report);
    }
    // JSON mode collects every report and writes one object at the end; text mode writes each
    // printer as it goes.
    if (options.json)
        writeJson(reporter.out(), QJsonObject{{QStringLiteral("printers"), reports}});
    reporter.out().flush();
    return exitCode;
}

int listVariables(QTextStream &out)
{
    for (const CliVariable &variable : allVariables())
        out << variable.nameText().leftJustified(24) << ' ' << variable.allowedText()
            << (variable.needsRestart ? " (after a restart)" : "") << '\n';
    return kExitDone;
}

} // namespace

int runCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const CliParse parse = parseCliArguments(arguments);
    // Parse errors go only to `err`, even under --json, because no options exist yet to build a
    // Reporter from.
    if (!parse.options) {
        err << "vntoolbox: " << parse.error << '\n';
        err.flush();
        return kExitUsage;
    }
    const CliOptions &options = *parse.options;
    Reporter reporter(options, out, err);
    int result = kExitDone;
    switch (options.action) {
    // Help writes the usage text and leaves the result at kExitDone.
    case CliAction::Help:
        out << usageText();
        break;
    case CliAction::Variables:
        result = listVariables(out);
        break;
    case CliAction::Status:
        result = runStatus(reporter, options);
        break;
    case CliAction::Get:
        result = runGet(reporter, options);
        break;
    case CliAction::Set:
        result = runSet(reporter, options);
        break;
    case CliAction::Report:
        result = runReport(reporter, options);
        break;
    }
    // Both streams are flushed before returning, so everything written reaches the console before
    // the caller exits with the status.
    out.flush();
    err.flush();
    return result;
}

} // namespace vn::cli
