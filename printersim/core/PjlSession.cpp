/*
 * Runs one client connection of the simulated printer: a stream parser calls back uel, data,
 * discarded and pjlLine, which group the bytes into a job and run each command. Jobs are filed in
 * the printer's journal when they end, and print data goes on to printJob. Answers go through
 * enqueue and pump as a queue of outputs with optional delay and truncation, written to the
 * transport in order. The printer's fault settings inject refusals, empty answers, garbage, stale
 * replies and dropped connections. After finish or a drop the session ignores further input and
 * output.
 */
#include "printersim/core/PjlSession.h"

#include "platform/AnsiText.h"
#include "printersim/core/PanelPassword.h"
#include "printersim/core/Printer.h"
#include "printersim/core/SettingsCatalog.h"
#include "printerwire/StatusModel.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrinter)

namespace vn::printersim {

using namespace vn::status;

namespace {

// Converts through the system ANSI code page so answer text matches what the client decodes on the
// same machine.
QByteArray ansi(const QString &text)
{
    return QByteArray::fromStdString(AnsiCodePage::system().fromQString(text));
}

// Lines are joined with CRLF and no trailing break, since answerBlock adds the final CRLF.
QByteArray joinLines(const QList<std::pair<QString, QString>> &pairs)
{
    QByteArray body;
    for (const auto &[key, value] : pairs) {
        if (!body.isEmpty())
            body += "\r\n";
        body += ansi(key) + '=' + ansi(value);
    }
    return body;
}

// The command text for matching and logging: "@PJL " removed, blanks collapsed, upper case.
QByteArray normalized(QByteArrayView line)
{
    // Example: "@pjl  info   id" becomes "INFO ID". A line starting "@PJLINFO" also loses its
    // first four characters.
    QByteArray text = line.toByteArray().simplified().toUpper();
    if (text.startsWith("@PJL"))
        text = text.mid(4).trimmed();
    return text;
}

// The same line with a password value masked, for the journal and the log.
QByteArray masked(QByteArrayView raw)
{
    QByteArray copy = raw.toByteArray();
    // The upper-cased copy keeps the same length, so the index found there is valid in the
    // original bytes.
    const qsizetype key = copy.toUpper().indexOf("PNLENCRYPTPWD");
    if (key < 0)
        return copy;
    // The first quote after the name is preferred; only without one does masking start after "=".
    qsizetype open = copy.indexOf('"', key);
    if (open < 0)
        open = copy.indexOf('=', key);
    if (open < 0)
        return copy;
    // Example: PNLENCRYPTPWD="abcdefgh" becomes PNLENCRYPTPWD="********"; unquoted, everything
    // after "=" up to CR, LF or the end is starred.
    for (qsizetype i = open + 1; i < copy.size(); ++i) {
        const char c = copy[i];
        if (c == '"' || c == '\r' || c == '\n')
            break;
        copy[i] = '*';
    }
    return copy;
}

bool isHexAddress(const QByteArray &value)
{
    // Accepts exactly eight hex digits in either case, the form IWASETTCPIP uses for addresses.
    if (value.size() != 8)
        return false;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// A correction byte "0x02" or "0xfd": a signed step of -9 to +9.
std::optional<int> correctionStep(const QByteArray &value)
{
    // The two digits after "0x" are padded to eight so isHexAddress can check them as hex.
    if (value.size() != 4 || !value.toLower().startsWith("0x") ||
        !isHexAddress("000000" + value.mid(2)))
        return std::nullopt;
    bool ok = false;
    const int byte = value.mid(2).toInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // The byte is read as two's complement: "0x02" is +2, "0xfd" is 253 and so -3, and "0x0a" is
    // 10 and is rejected as out of range.
    const int step = byte >= 128 ? byte - 256 : byte;
    if (step < -9 || step > 9)
        return std::nullopt;
    return step;
}

// Maintenance commands have no answer: a printer that cannot start one only logs why.
void requestMaintenance(Printer &printer, std::uint32_t fwStatus, const QString &what)
{
    // The result is deliberately discarded; startMaintenance is left to report a refusal.
    [[maybe_unused]] const bool started = printer.startMaintenance(fwStatus, what);
}

} // namespace

// Holds the job while it is open. hash covers every byte even when job.bytes is truncated, and
// color stays true unless SET RENDERMODE=GRAYSCALE arrives.
struct PjlSession::OpenJob
{
    RecordedJob job;
    bool content = false; // more than UELs and blank lines
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool color = true;
};

PjlSession::PjlSession(Printer &printer, Transport &transport)
    : m_printer(printer)
    , m_transport(transport)
    , m_parser(*this)
{
    // The id returned by attach is the connection number in jobs and log lines and is passed back
    // to detach.
    m_id = m_printer.attach(this);
}

PjlSession::~PjlSession()
{
    // Any open job is filed before detach, while the printer still knows this connection.
    finish(RecordedJob::End::Disconnect);
    if (m_outputTask)
        m_printer.scheduler().cancel(m_outputTask);
    m_printer.detach(m_id);
}

QByteArray PjlSession::answerBlock(QByteArrayView echo, QByteArrayView body)
{
    QByteArray block;
    // Example: echo "@PJL INFO ID" and body "\"M\"" give "@PJL INFO ID\r\n\"M\"\r\n\f", the
    // form-feed marking the end of the answer.
    block.reserve(echo.size() + body.size() + 6);
    block.append(echo.data(), echo.size());
    block.append("\r\n");
    block.append(body.data(), body.size());
    block.append("\r\n\f");
    return block;
}

void PjlSession::feed(QByteArrayView bytes)
{
    if (m_closed)
        return;
    if (!m_fed) {
        m_fed = true;
        // A printer that still holds an answer meant for an earlier client sends it first.
        const Faults &faults = m_printer.model().faults;
        // This happens only on the first feed, so the stale block is queued ahead of any answer to
        // this client's own commands.
        if (faults.staleReplies && !faults.lastAnswer.isEmpty())
            enqueue({faults.lastAnswer, Milliseconds::zero(), -1});
    }
    m_parser.feed(bytes);
}

void PjlSession::finish(RecordedJob::End reason)
{
    // A second call returns early unless a job is still open, so the destructor's call after an
    // explicit finish does nothing more.
    if (m_closed && !m_job)
        return;
    // Closed is set before flushing the parser, so commands the flush produces still reach the
    // journal but their answers are dropped by enqueue.
    m_closed = true;
    m_parser.finish();
    if (m_job)
        endJob(reason);
    m_output.clear();
}

// ---- Job recording -------------------------------------------------------------------------

void PjlSession::beginJob(bool framed)
{
    m_job = std::make_unique<OpenJob>();
    m_job->job.connection = m_id;
    m_job->job.framed = framed;
    m_job->job.received = QDateTime::currentDateTimeUtc();
}

// Requires an open job. Example with a 16 MiB limit: 10 bytes of room and 100 new bytes append 10
// bytes and set truncated, while size and the hash still grow by 100.
void PjlSession::record(QByteArrayView raw)
{
    RecordedJob &job = m_job->job;
    job.size += raw.size();
    m_job->hash.addData(raw);
    const qsizetype room = m_printer.journal().maxJobBytes() - job.bytes.size();
    if (room >= raw.size()) {
        job.bytes.append(raw.data(), raw.size());
    } else {
        if (room > 0)
            job.bytes.append(raw.data(), room);
        job.truncated = true;
    }
}

void PjlSession::endJob(RecordedJob::End reason)
{
    if (!m_job)
        return;
    // Moving the job out leaves m_job null on every path, including the empty-job return below.
    std::unique_ptr<OpenJob> open = std::move(m_job);
    RecordedJob &job = open->job;
    job.end = reason;
    job.sha256 = open->hash.result();
    // A job of nothing but UELs and blank lines is no job.
    if (!open->content)
        return;
    // Undoes the setReceiving(true) from data(); jobs without print data never set it.
    if (job.printData)
        m_printer.setReceiving(false);
    status::JobRecord record;
    record.document = job.name.isEmpty() ? QStringLiteral("Job") : job.name;
    record.owner = job.owner;
    // Sizes over 4 GiB are clamped to 0xFFFFFFFF rather than wrapped.
    record.sizeBytes = static_cast<std::uint32_t>(std::min<qint64>(job.size, 0xFFFFFFFF));
    record.submitted = static_cast<std::uint32_t>(job.received.toSecsSinceEpoch());
    record.totalPages = 1;
    // printData and color are copied first because the job is moved into the journal next.
    const bool printData = job.printData;
    const bool color = open->color;
    const int id = m_printer.journal().add(std::move(job));
    record.jobId = static_cast<std::uint32_t>(id);
    if (printData)
        m_printer.printJob(record, color);
}

void PjlSession::uel(QByteArrayView raw)
{
    if (m_dropped)
        return;
    // With no job, the UEL opens a framed one. After a closing UEL has arrived it opens the next
    // job. Otherwise it is the closing UEL: recorded and marked, with the job left open for a
    // following EOJ.
    if (!m_job) {
        beginJob(true);
    } else if (m_job->job.terminated) {
        endJob(RecordedJob::End::NextJob);
        beginJob(true);
    } else {
        // This UEL closes the job (an implicit job too).
        record(raw);
        m_job->job.terminated = true;
        return;
    }
    record(raw);
}

void PjlSession::data(QByteArrayView raw)
{
    if (m_dropped)
        return;
    // Print data after a closed-out job starts a new unframed one, as a UEL would.
    if (!m_job) {
        beginJob(false);
    } else if (m_job->job.terminated) {
        endJob(RecordedJob::End::NextJob);
        beginJob(false);
    }
    record(raw);
    m_job->content = true;
    // setReceiving(true) is called once per job, at its first print data.
    if (!m_job->job.printData) {
        m_job->job.printData = true;
        m_printer.setReceiving(true);
    }
}

void PjlSession::discarded(QByteArrayView raw, PjlStreamParser::Discard reason)
{
    if (m_dropped)
        return;
    if (!m_job) {
        // Blank lines never open a job, and inside one they are recorded without making it count
        // as content.
        if (reason == PjlStreamParser::Discard::Blank)
            return; // line breaks between jobs
        beginJob(false);
    }
    record(raw);
    if (reason != PjlStreamParser::Discard::Blank)
        m_job->content = true;
    if (reason == PjlStreamParser::Discard::TooLong)
        qCDebug(lcPrinter) << "connection" << m_id << "line too long, dropped" << raw.size();
    else if (reason == PjlStreamParser::Discard::Unterminated)
        qCDebug(lcPrinter) << "connection" << m_id << "unterminated line dropped";
}

void PjlSession::pjlLine(QByteArrayView line, QByteArrayView raw)
{
    if (m_dropped)
        return;
    if (!m_job)
        beginJob(false);
    // The check uses the normalized line, so "@pjl iwapwd" is masked too, both in the journal
    // bytes and in the malformed-command log.
    const bool password = normalized(line).startsWith("IWAPWD");
    if (password) {
        record(masked(raw));
        m_job->job.redacted = true;
    } else {
        record(raw);
    }
    ++m_job->job.commands;
    m_job->content = true;

    const auto command = parsePjlCommand(line);
    if (!command) {
        qCInfo(lcPrinter) << "connection" << m_id << "malformed command ignored:"
                          << (password ? masked(line) : line.toByteArray());
        m_printer.logEvent(QStringLiteral("malformed command ignored"));
        return;
    }
    // Taken before execute: only an EOJ after the closing UEL ends the job as Eoj; an EOJ inside
    // the job leaves it open. m_job is tested again so only a job still open is ended.
    const bool closingEoj = command->verb == "EOJ" && m_job->job.terminated;
    execute(*command, line);
    if (closingEoj && m_job)
        endJob(RecordedJob::End::Eoj);
}

// ---- Commands ------------------------------------------------------------------------------

void PjlSession::execute(const PjlCommand &command, QByteArrayView line)
{
    const QByteArray &verb = command.verb;
    // The order of tests matters: vendor verbs are ignored on a generic printer before anything
    // else, and a refused DEFAULT or IWASETTCPIP is caught before any value is stored.
    if (foreignToGeneric(verb)) {
        // A printer of another maker ignores what it does not know; no answer comes.
        const QString name = QString::fromLatin1(verb.left(64));
        qCInfo(lcPrinter) << "connection" << m_id << "vendor command" << name << "ignored";
        m_printer.logEvent(QStringLiteral("unknown command %1 ignored").arg(name));
    } else if (verb == "INFO") {
        info(command, line);
    } else if (verb == "DINQUIRE" || verb == "INQUIRE") {
        inquire(command, line);
    } else if ((verb == "DEFAULT" || verb == "IWASETTCPIP") && refused(line)) {
        // A printer that will not take this value: nothing is stored, the read-back shows it.
        m_printer.logEvent(QStringLiteral("%1 refused").arg(QString::fromLatin1(normalized(line))));
    } else if (verb == "DEFAULT" && m_printer.model().device.generic) {
        // The range's settings are not this printer's.
        m_printer.logEvent(QStringLiteral("%1 ignored").arg(QString::fromLatin1(normalized(line))));
    } else if (verb == "DEFAULT") {
        setDefault(command);
    } else if (verb == "SET" || verb == "JOB" || verb == "COMMENT") {
        jobAttributes(command);
    } else if (verb == "ENTER") {
        m_parser.enterDataMode();
    } else if (verb == "ECHO") {
        answer(line, {});
    } else if (verb == "USTATUS") {
        if (const auto *item = command.find("DEVICE"))
            m_deviceStatus = item->value.toUpper() != "OFF";
    } else if (verb == "USTATUSOFF") {
        m_deviceStatus = false;
    } else if (verb == "IWASETTCPIP") {
        setTcpip(command);
    } else if (verb == "REBOOT") {
        m_printer.requestRestart(QStringLiteral("REBOOT"));
    } else if (verb == "NVMINIT") {
        nvminit(command);
    } else if (verb == "REPORTPRINT") {
        reportPrint(command);
    } else if (verb == "REGIADJUSTMENT") {
        regiAdjustment(command);
    } else if (verb == "IWAIOTCHECK") {
        engineCheck(command, line);
    } else if (verb == "IWACLEANDEVELOPER") {
        requestMaintenance(m_printer, fw::kDeveloperStir, QStringLiteral("developer stir"));
    } else if (verb == "IWATONERREFRESH") {
        // The colour is the first item's name, as in "@PJL IWATONERREFRESH CYAN".
        const QByteArray colour = command.firstName();
        if (colour == "YELLOW" || colour == "MAGENTA" || colour == "CYAN" || colour == "BLACK")
            requestMaintenance(m_printer, fw::kTonerRefresh,
                               QStringLiteral("toner refresh %1").arg(QLatin1String(colour)));
        else
            m_printer.logEvent(QStringLiteral("toner refresh refused: unknown colour"));
    } else if (verb == "IWADRUMREFRESH") {
        requestMaintenance(m_printer, fw::kDrumRefresh, QStringLiteral("drum refresh"));
    } else if (verb == "IWAPWD") {
        panelPassword(command, line);
    } else if (verb == "EOJ" || verb == "RESET" || verb == "RDYMSG" || verb == "OPMSG" ||
               verb == "STMSG" || verb.isEmpty()) {
        // Nothing for the simulated printer to do.
    } else {
        // A printer ignores what it does not know; the tester learns of it from the event log.
        const QString name = QString::fromLatin1(verb.left(64));
        qCInfo(lcPrinter) << "connection" << m_id << "unknown command" << name << "ignored";
        m_printer.logEvent(QStringLiteral("unknown command %1 ignored").arg(name));
    }
}

bool PjlSession::refused(QByteArrayView line) const
{
    return matches(line, m_printer.model().faults.refuse);
}

bool PjlSession::withheld(QByteArrayView line) const
{
    return matches(line, m_printer.model().faults.withhold);
}

bool PjlSession::matches(QByteArrayView line, const QStringList &patterns) const
{
    if (patterns.isEmpty())
        return false;
    const QString text = QString::fromLatin1(normalized(line));
    for (const QString &pattern : patterns) {
        // Patterns are case-insensitive substrings of the normalized line; "DEFAULT LANG" matches
        // "@PJL DEFAULT  lang=X". Empty patterns never match.
        if (!pattern.isEmpty() && text.contains(pattern, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool PjlSession::foreignToGeneric(const QByteArray &verb) const
{
    if (!m_printer.model().device.generic)
        return false;
    // Only a generic printer ignores these; on other models the verbs run as vendor commands.
    return verb.startsWith("IWA") || verb == "REPORTPRINT" || verb == "REGIADJUSTMENT" ||
           verb == "NVMINIT";
}

void PjlSession::answer(QByteArrayView line, QByteArrayView body)
{
    Faults &faults = m_printer.model().faults;
    // The interleaved status block is queued first, so the client sees it between its command and
    // the answer.
    if (faults.interleaveDeviceStatus && m_deviceStatus)
        enqueue({m_printer.deviceStatusBlock(), Milliseconds::zero(), -1});
    Output output;
    // A refused line answers "?", a withheld line answers with the echo and an empty body,
    // otherwise the real body is sent; refusal wins if both match.
    output.bytes = answerBlock(line, refused(line)    ? QByteArrayView("?")
                                     : withheld(line) ? QByteArrayView()
                                                      : body);
    output.delay = m_printer.model().timing.answerDelay;
    // garbageNext and dropNextAnswerAfter are one-shot: each is consumed by this answer and reset.
    if (!faults.garbageNext.isEmpty()) {
        output.bytes.prepend(faults.garbageNext);
        faults.garbageNext.clear();
    }
    if (faults.dropNextAnswerAfter >= 0) {
        output.dropAfter = faults.dropNextAnswerAfter;
        faults.dropNextAnswerAfter = -1;
    }
    // Every answer except ECHO is kept as lastAnswer, for a later connection's stale replies.
    if (!normalized(line).startsWith("ECHO"))
        faults.lastAnswer = output.bytes;
    enqueue(std::move(output));
}

void PjlSession::info(const PjlCommand &command, QByteArrayView line)
{
    const PrinterModel &model = m_printer.model();
    const QByteArray category = command.firstName();
    QByteArray body;
    // A generic printer answers only standard categories; an unknown category on either path
    // answers "?".
    if (model.device.generic) {
        answer(line, standardInfo(category));
        return;
    }
    if (category == "IWADEVICE") {
        body = joinLines(model.deviceReport());
    } else if (category == "IWAOPTIONS") {
        body = ansi(model.optionReport().join(QStringLiteral("\r\n")));
    } else if (category == "IWATCPIP") {
        body = joinLines(model.tcpipReport());
    } else if (category == "IWAENVIRONMENT") {
        body = joinLines({{QStringLiteral("TEMP"), model.temperature},
                          {QStringLiteral("HUMIDITY"), model.humidity}});
    } else if (category == "IWASTATUS" && model.device.vendorStatusInquiry) {
        body = formatInquiryBody(model.inquiryItems());
    } else if (category == "STATUS") {
        QByteArray display = ansi(model.panelDisplay());
        // Double quotes in the display text become apostrophes so they cannot close the quoted
        // DISPLAY value.
        display.replace('"', '\'');
        body = "CODE=" + QByteArray::number(model.pjlStatusCode()) + "\r\nDISPLAY=\"" + display +
               "\"\r\nONLINE=" + (model.online() ? "TRUE" : "FALSE");
    } else if (category == "ID") {
        body = '"' + ansi(model.device.modelName) + '"';
    } else {
        body = "?";
    }
    answer(line, body);
}

QByteArray PjlSession::standardInfo(const QByteArray &category) const
{
    const PrinterModel &model = m_printer.model();
    if (category == "ID")
        return '"' + ansi(model.device.modelName) + '"';
    if (category == "STATUS") {
        QByteArray display = ansi(model.panelDisplay());
        display.replace('"', '\'');
        return "CODE=" + QByteArray::number(model.pjlStatusCode()) + "\r\nDISPLAY=\"" + display +
               "\"\r\nONLINE=" + (model.online() ? "TRUE" : "FALSE");
    }
    if (category == "CONFIG") {
        const bool tray2 = model.hasOption(QStringLiteral("TRAY2"));
        QByteArray body = tray2 ? "IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1 MP\r\n\tINTRAY2 PC\r\n"
                                : "IN TRAYS [1 ENUMERATED]\r\n\tINTRAY1 MP\r\n";
        body += "OUT TRAYS [1 ENUMERATED]\r\n\tNORMAL FACEDOWN\r\n"
                "LANGUAGES [2 ENUMERATED]\r\n\tPCL\r\n\tPOSTSCRIPT\r\n"
                "USTATUS [4 ENUMERATED]\r\n\tDEVICE\r\n\tJOB\r\n\tPAGE\r\n\tTIMED\r\n";
        if (model.hasOption(QStringLiteral("DUPLEX")))
            body += "DUPLEX\r\n";
        // Memory is counted in qint64 so large sizes do not overflow: 256 MB gives
        // TOTAL=268435456, and LARGEST is half, 134217728.
        body += "MEMORY=" + QByteArray::number(qint64(model.device.memoryMB) * 1024 * 1024) +
                "\r\nDISPLAY LINES=2\r\nDISPLAY CHARACTER SIZE=16";
        return body;
    }
    if (category == "MEMORY")
        return "TOTAL=" + QByteArray::number(qint64(model.device.memoryMB) * 1024 * 1024) +
               "\r\nLARGEST=" + QByteArray::number(qint64(model.device.memoryMB) * 512 * 1024);
    if (category == "PAGECOUNT")
        return QByteArray::number(model.counters.colorPages + model.counters.monoPages);
    if (category == "USTATUS")
        return QByteArray("DEVICE=") + (m_deviceStatus ? "ON" : "OFF") +
               " [3 ENUMERATED]\r\n\tON\r\n\tOFF\r\n\tVERBOSE\r\n"
               "JOB=OFF [2 ENUMERATED]\r\n\tON\r\n\tOFF";
    if (category == "VARIABLES")
        return "COPIES=1 [2 RANGE]\r\n\t1\r\n\t999\r\n"
               "PAPER=LETTER [3 ENUMERATED]\r\n\tLETTER\r\n\tLEGAL\r\n\tA4\r\n"
               "ORIENTATION=PORTRAIT [2 ENUMERATED]\r\n\tPORTRAIT\r\n\tLANDSCAPE\r\n"
               "RESOLUTION=600 [1 ENUMERATED]\r\n\t600";
    return "?";
}

void PjlSession::inquire(const PjlCommand &command, QByteArrayView line)
{
    const PrinterModel &model = m_printer.model();
    const QByteArray name = command.firstName();
    // A generic printer answers only four standard variables; any other name, vendor ones
    // included, gets "?".
    if (model.device.generic) {
        // The standard variables of INFO VARIABLES; a vendor variable is unknown.
        static const QList<std::pair<QByteArray, QByteArray>> standard = {
            {"COPIES", "1"},
            {"PAPER", "LETTER"},
            {"ORIENTATION", "PORTRAIT"},
            {"RESOLUTION", "600"}};
        for (const auto &[variable, value] : standard) {
            if (variable == name) {
                answer(line, value);
                return;
            }
        }
        answer(line, "?");
        return;
    }
    if (name == "IWAPANELLOCK") {
        answer(line, model.panelLock.enabled ? "ON" : "OFF");
        return;
    }
    // Unknown variables answer "?", but known ones from another model get no answer at all.
    const SettingInfo *variable = SettingsCatalog::find(QString::fromLatin1(name));
    if (!variable) {
        answer(line, "?");
        return;
    }
    // A variable of another model of the range (the wired printer's IWAHTTP on a wireless
    // one) gets no answer at all: the pages ask for both and take whichever comes back.
    if (!SettingsCatalog::applies(*variable, model))
        return;
    answer(line, ansi(model.setting(QLatin1String(variable->name))));
}

void PjlSession::setDefault(const PjlCommand &command)
{
    PrinterModel &model = m_printer.model();
    bool changedAny = false;
    // Each item is checked on its own: a bad one is logged and skipped while the rest still apply.
    for (const PjlCommand::Item &item : command.items) {
        if (!item.hasValue)
            continue;
        const QString name = QString::fromLatin1(item.name);
        const SettingInfo *variable = SettingsCatalog::find(name);
        if (!variable || !SettingsCatalog::applies(*variable, model)) {
            m_printer.logEvent(QStringLiteral("DEFAULT %1 ignored: unknown variable").arg(name));
            continue;
        }
        const QString value = AnsiCodePage::system().toQString(item.value.toStdString());
        const auto normal = SettingsCatalog::normalize(*variable, value, model);
        if (!normal) {
            m_printer.logEvent(
                QStringLiteral("DEFAULT %1=%2 ignored: value not accepted").arg(name, value));
            continue;
        }
        const QString key = QLatin1String(variable->name);
        // Every accepted value is logged, but only real changes mark settings for saving and
        // notify once after the loop.
        m_printer.logEvent(QStringLiteral("DEFAULT %1=%2").arg(key, *normal));
        if (model.settings.value(key) != *normal) {
            model.settings.insert(key, *normal);
            changedAny = true;
        }
    }
    if (changedAny) {
        m_printer.persistentChanged();
        m_printer.changed();
    }
}

void PjlSession::setTcpip(const PjlCommand &command)
{
    static const QByteArrayList modes{"AUTONET", "DHCP", "BOOTP", "RARP", "MANUAL"};
    static const QByteArrayList addresses{"IPADDRESS",   "SNMADDRESS",   "GTWADDRESS",
                                          "WLIPADDRESS", "WLSNMADDRESS", "WLGTWADDRESS"};
    PrinterModel &model = m_printer.model();
    bool changedAny = false;
    for (const PjlCommand::Item &item : command.items) {
        if (!item.hasValue)
            continue;
        const QString name = QString::fromLatin1(item.name);
        QByteArray value = item.value;
        bool ok = false;
        // Modes are matched in upper case and addresses stored in lower case; any other item name
        // leaves ok false and is ignored.
        if (item.name == "IPMODE" || item.name == "WLIPMODE") {
            value = value.toUpper();
            ok = modes.contains(value);
        } else if (addresses.contains(item.name)) {
            value = value.toLower();
            ok = isHexAddress(value);
        }
        if (!ok) {
            m_printer.logEvent(QStringLiteral("IWASETTCPIP %1 ignored: not accepted").arg(name));
            continue;
        }
        // Values wait in tcpipPending until a restart; only persistence is signalled, not a change
        // of the live model.
        model.tcpipPending.insert(name, QString::fromLatin1(value));
        m_printer.logEvent(QStringLiteral("IWASETTCPIP %1=%2 (after restart)")
                               .arg(name, QString::fromLatin1(value)));
        changedAny = true;
    }
    if (changedAny)
        m_printer.persistentChanged();
}

void PjlSession::nvminit(const PjlCommand &command)
{
    PrinterModel &model = m_printer.model();
    const QByteArray what = command.firstName();
    if (what == "EEPROM") {
        // Settings and registration are reset and saved before the restart is requested.
        model.restoreFactorySettings();
        model.registration = {};
        m_printer.logEvent(QStringLiteral("NVMINIT EEPROM: factory settings"));
        m_printer.persistentChanged();
        m_printer.requestRestart(QStringLiteral("NVMINIT EEPROM"));
    } else if (what == "AUDITRONPV") {
        model.counters.colorPages = 0;
        model.counters.monoPages = 0;
        // meterResets counts each reset of the two page counters.
        ++model.counters.meterResets;
        m_printer.logEvent(QStringLiteral("NVMINIT AUDITRONPV: print meter reset"));
        m_printer.persistentChanged();
    } else {
        m_printer.logEvent(QStringLiteral("NVMINIT %1 ignored").arg(QLatin1String(what)));
    }
}

void PjlSession::reportPrint(const PjlCommand &command)
{
    static const QByteArrayList reports{"PRINTERSETTINGS", "PANELSETTINGS", "JOBHISTORY", "ERRLOG",
                                        "PRINTMETER",      "DEMOPRINT",     "COLORREGI"};
    const QByteArray name = command.firstName();
    // The report name is the first item, which must be one of the listed reports.
    if (!reports.contains(name)) {
        m_printer.logEvent(
            QStringLiteral("REPORTPRINT %1 ignored: no such report").arg(QLatin1String(name)));
        return;
    }
    m_printer.printReport(QString::fromLatin1(name));
}

void PjlSession::regiAdjustment(const PjlCommand &command)
{
    PrinterModel &model = m_printer.model();
    const auto *direction = command.find("DIRECTION");
    const QByteArray way = direction ? direction->value.toUpper() : QByteArray();
    if (way != "LATERAL" && way != "PROCESS") {
        m_printer.logEvent(QStringLiteral("REGIADJUSTMENT ignored: no direction"));
        return;
    }
    static const char *parts[3] = {"ADJY", "ADJM", "ADJC"};
    std::array<std::optional<int>, 3> steps{};
    bool any = false;
    // Every present step is parsed before any is applied, so one bad step rejects the whole
    // command and changes nothing.
    for (int i = 0; i < 3; ++i) {
        const auto *item = command.find(parts[i]);
        if (!item)
            continue;
        steps[static_cast<std::size_t>(i)] = correctionStep(item->value);
        if (!steps[static_cast<std::size_t>(i)]) {
            m_printer.logEvent(
                QStringLiteral("REGIADJUSTMENT ignored: bad %1").arg(QLatin1String(parts[i])));
            return;
        }
        any = true;
    }
    if (!any) {
        // With no steps, LATERAL runs the automatic adjustment and counts a run only if
        // maintenance started; PROCESS needs at least one step.
        if (way != "LATERAL") {
            m_printer.logEvent(QStringLiteral("REGIADJUSTMENT PROCESS ignored: no correction"));
            return;
        }
        if (m_printer.startMaintenance(fw::kPrinting,
                                       QStringLiteral("auto registration adjustment"))) {
            ++model.registration.autoRuns;
            m_printer.persistentChanged();
        }
        return;
    }
    auto &target = way == "LATERAL" ? model.registration.lateral : model.registration.process;
    QStringList text;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!steps[i])
            continue;
        // Indices 0, 1 and 2 are yellow, magenta and cyan in both arrays. Example log: steps +2
        // for Y and -3 for C give "REGIADJUSTMENT LATERAL Y+2 C-3".
        target[i] += *steps[i];
        text.append(QStringLiteral("%1%2%3")
                        .arg(QLatin1Char("YMC"[i]))
                        .arg(*steps[i] >= 0 ? QStringLiteral("+") : QString())
                        .arg(*steps[i]));
    }
    m_printer.logEvent(QStringLiteral("REGIADJUSTMENT %1 %2")
                           .arg(QLatin1String(way), text.join(QLatin1Char(' '))));
    m_printer.persistentChanged();
}

void PjlSession::engineCheck(const PjlCommand &command, QByteArrayView line)
{
    if (const auto *function = command.find("FUNCTION")) {
        // FUNCTION wins over STOP; the code from startEngineCheck is sent back as the answer.
        const int code =
            m_printer.startEngineCheck(QString::fromLatin1(function->value.toUpper()), m_id);
        answer(line, QByteArray::number(code));
        return;
    }
    // A bare STOP gets no answer; any other form gets the answer 6.
    if (command.firstName() == "STOP") {
        m_printer.stopEngineCheck(1);
        return;
    }
    answer(line, QByteArray::number(6));
}

void PjlSession::panelPassword(const PjlCommand &command, QByteArrayView line)
{
    const PrinterModel &model = m_printer.model();
    const auto *item = command.find("PNLENCRYPTPWD");
    bool accepted = false;
    // With the lock off any answer is accepted, even without PNLENCRYPTPWD; with it on, a missing
    // item is refused.
    if (!model.panelLock.enabled)
        accepted = true;
    else if (item)
        accepted = PanelPassword::verify(model.panelLock, item->value, m_printer.panelKey());
    m_printer.logEvent(accepted ? QStringLiteral("panel password accepted")
                                : QStringLiteral("panel password refused"));
    answer(line, accepted ? "RESULT=OK" : "RESULT=NG");
}

void PjlSession::jobAttributes(const PjlCommand &command)
{
    if (!m_job)
        return;
    RecordedJob &job = m_job->job;
    const auto text = [](const QByteArray &value) {
        // Values are cut to 256 bytes before conversion from the ANSI code page.
        return AnsiCodePage::system().toQString(value.left(256).toStdString());
    };
    if (command.verb == "COMMENT") {
        // rest is used because the name may contain spaces: "@PJL COMMENT DNAME=My Report" gives
        // "My Report".
        if (command.rest.toUpper().startsWith("DNAME="))
            job.name = text(command.rest.mid(6));
        return;
    }
    if (command.verb == "JOB") {
        if (const auto *name = command.find("NAME"))
            job.name = text(name->value);
        return;
    }
    // For SET, JOBNAME overrides a name from JOB or COMMENT, and the last line seen wins.
    if (const auto *user = command.find("USERNAME"))
        job.owner = text(user->value);
    if (const auto *name = command.find("JOBNAME"))
        job.name = text(name->value);
    if (const auto *mode = command.find("RENDERMODE"))
        m_job->color = mode->value.toUpper() != "GRAYSCALE";
}

// ---- Output --------------------------------------------------------------------------------

void PjlSession::deliverUnsolicited(const QByteArray &block)
{
    enqueue({block, Milliseconds::zero(), -1});
}

void PjlSession::enqueue(Output output)
{
    if (m_closed)
        return;
    m_output.push_back(std::move(output));
    // While a delayed pump is pending, new output only waits in the queue; that pump writes it in
    // order.
    if (!m_outputTask)
        pump();
}

void PjlSession::pump()
{
    while (!m_output.empty() && !m_closed) {
        Output &front = m_output.front();
        // The delay is cleared before scheduling, so the rescheduled pump writes this output at
        // once; everything queued behind it waits too.
        if (front.delay > Milliseconds::zero()) {
            const Milliseconds delay = front.delay;
            front.delay = Milliseconds::zero();
            m_outputTask = m_printer.scheduler().after(delay, [this]() {
                m_outputTask = 0;
                pump();
            });
            return;
        }
        Output output = std::move(front);
        m_output.pop_front();
        // A drop writes only the first dropAfter bytes, then closes the transport. m_dropped stops
        // any later parser callbacks from recording or answering.
        if (output.dropAfter >= 0) {
            m_transport.write(output.bytes.left(output.dropAfter));
            m_printer.logEvent(QStringLiteral("connection %1 dropped mid-answer").arg(m_id));
            m_closed = true;
            m_dropped = true;
            m_output.clear();
            m_transport.close();
            return;
        }
        m_transport.write(output.bytes);
    }
}

} // namespace vn::printersim
